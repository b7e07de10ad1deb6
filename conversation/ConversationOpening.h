// What the rest of the program needs of the conversation windows: opening
// one, and making them reachable from the connection objects.
#pragma once

#include "base/Features.h"
#include "base/LockState.h"

#include <string>

class CAIMConnection;
class CChatInviteWnd;
class CChatWnd;
class CSoundManager;
class IMessageNotices;

// Opens (or brings up) the one-to-one conversation of `connection` with
// `screenName`; an empty name opens a new, empty IM window. A non-empty
// `initialText` fills the editor as plain text, for the user to send.
CChatWnd* OpenConversation(CAIMConnection* connection, const std::wstring& screenName, bool activate = true,
                           const std::wstring& initialText = {});

// A new chat invitation window of `account`, shown with `roomName` (a fresh
// name when empty) and the screen names `names` ("," or a line between
// them); null when it cannot open.
CChatInviteWnd* OpenChatInvitation(CAIMConnection* account, const std::wstring& roomName = {},
                                   const std::wstring& names = {});

// Whether the user is looking at the conversation: its own window is the
// active one, or it is the tab in front of the tabbed message window and
// that window is the active one. A tab behind another is not in view.
bool IsConversationInView(const CChatWnd* window);

// Makes the conversation windows reachable from the connection objects;
// false unregisters them and closes every conversation (at shut-down).
void RegisterConversationWindows(bool registered);

// The features this build has, as the conversation windows' menus and
// drops see them: the commands of a missing one are greyed. Nothing but the
// windows' own commands until the program says otherwise.
void SetConversationFeatures(const CFeatureSet& features);
const CFeatureSet& ConversationFeatures();

// The application lock: while it holds, conversations that open start
// hidden and the away switch does not bring any back. None means never
// locked.
void SetConversationLock(const ILockState* lock);
// The sound manager the conversation windows play their message sounds
// through; none (silence) until the program hands it in.
void SetConversationSounds(CSoundManager* sounds);
CSoundManager* ConversationSounds();
// Who hears of each received message the windows show (the toasts); none
// until the program hands one in.
void SetConversationNotices(IMessageNotices* notices);
IMessageNotices* ConversationNotices();
