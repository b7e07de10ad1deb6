// The log writer as the connection objects and the conversation windows
// call it: the layer's accounts, buddies and messages turned into the plain
// values CLogWriter takes.
#pragma once

#include "aimcc/include/AccCore.h"
#include "logs/LogWriter.h"

class CAIMConnection;

// A buddy's property changed (event 209): logs it when it is an event the
// buddy's mask asks for, once however many accounts list the buddy.
// `before` is the buddy as it was, `now` as it is.
BuddyEvent LogBuddyChange(CAIMConnection* connection, AIMCC::IAccUser* before, AIMCC::IAccUser* now,
                          long property);

// The change as the event decision (DecideBuddyEvent) takes it: false when
// there is no connection or buddy.
bool DescribeBuddyChange(CAIMConnection* connection, AIMCC::IAccUser* before, AIMCC::IAccUser* now, long property,
                         BuddyChange& change);

// The conversation window's call for each message it shows, with
// MessageLogFlags: logs the message when logging is on for the conversation
// (the buddy's mask and "LogIMs" for IMs and direct IMs, "LogChatRooms" for
// chats). `sender` is the user a received message came from, or null;
// `files` the local paths of the conversation's files in the message's
// direction. `filesFolder` receives the day's "Files\" folder when a direct
// IM's files are to be copied there.
bool LogConversationMessage(const std::wstring& account, AIMCC::IAccImSession* conversation,
                            AIMCC::IAccIm* message, AIMCC::IAccUser* sender, UINT flags,
                            const std::vector<std::wstring>& files, LogSession& session,
                            std::wstring* filesFolder = nullptr);

// A notice the conversation window showed (a sent message that failed, a
// buddy who left a room): logged as the program's own line ("SYSTEM") when
// logging is on for the conversation. `html` is the notice as shown.
bool LogConversationNotice(const std::wstring& account, AIMCC::IAccImSession* conversation,
                           const std::wstring& html, LogSession& session);

// A buddy's real-time text, kept in the view as an ordinary block once the
// buddy's turn ended: logged as the buddy's message when logging is on for
// the conversation. `html` goes through the layer's conversion first, as a
// message the buddy sent would.
bool LogFrozenRealTimeText(const std::wstring& account, AIMCC::IAccImSession* conversation,
                           AIMCC::IAccUser* buddy, const std::wstring& html, LogSession& session);
// The same text as the log writer takes it; nothing when the layer made no
// message of it.
std::optional<LoggedMessage> DescribeFrozenRealTimeText(const std::wstring& account,
                                                        AIMCC::IAccImSession* conversation, AIMCC::IAccUser* buddy,
                                                        const std::wstring& html);

// The message as the log writer takes it.
LoggedMessage DescribeMessage(const std::wstring& account, AIMCC::IAccImSession* conversation,
                              AIMCC::IAccIm* message, AIMCC::IAccUser* sender, UINT flags,
                              const std::vector<std::wstring>& files);

// The log folder preference changed.
void RereadLogRoot();

// The log root from the preference "aimcc.folders.logs" (the data folder
// while it is not set), while at least one account is signed on; empty
// otherwise.
std::wstring SignedOnLogRoot();

// Registers the writer with the connection objects (buddy events, the log
// folder preference), or takes it back.
void RegisterBuddyEventLog(bool registered);
