// Where the connection objects hand AIM events to windows and managers that
// later features of the program provide. Until a feature lands, its
// functions here do nothing and answer "none" (ConnectionSeams.cpp); the
// feature then replaces their bodies. The connection decides whether and
// when to call them (settings, request map, window kinds), so that logic is
// in place and tested before its targets exist.
#pragma once

#include "aimcc/include/AccCore.h"

#include <windows.h>

#include <string>

class CAIMConnection;

// Conversation windows, one per IM, direct-IM or chat session.
// The window holding `imSession`; with `create`, opened when there is none
// (null when it cannot be).
HWND ConversationWindowFor(CAIMConnection* connection, AIMCC::IAccImSession* imSession, bool create);
// The window of the one-to-one conversation with `buddy`, if open.
HWND ConversationWindowWithBuddy(CAIMConnection* connection, AIMCC::IAccUser* buddy);
// An event of the window's session (502-613), its arguments as received.
void PassImEvent(HWND conversation, DISPID event, AIMCC::IAccUser* user, AIMCC::IAccIm* message, long value,
                 HRESULT result);
// A request the window (or its message editor) started was answered: a
// warning (104), an expression item (120), a session request (507).
void PassRequestResult(HWND window, DISPID event, long requestId, long value, HRESULT result);
// `screenName` answered the chat invitation the window sent (506).
void PassInviteAnswer(HWND window, long requestId, const std::wstring& screenName, HRESULT result);
// The buddy's state changed (209).
void PassBuddyChange(HWND conversation, AIMCC::IAccUser* buddy, long property);
// Own expression items changed: every conversation window hears `code`.
void TellConversationWindows(long code);
// The first conversation window (or the tabbed window's active one) redraws.
void RefreshActiveConversation();
// Away with "Status"/"HideIMsWhenAway": hide or show them all.
void HideConversationWindows(bool hide);
// Whether the user is looking at that conversation: it is the active window,
// or the visible tab of the active tabbed message window.
bool IsConversationInView(HWND conversation);

// The new-session prompt for an offered session: none is open while the
// prompt does not exist.
bool CloseNewSessionPromptFor(AIMCC::IAccObject* offered);
