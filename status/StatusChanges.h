// Changing the user's own status on the AIM layer: away with a message,
// back, invisible, idle on purpose. A change made from the status menu goes
// to the account whose menu it was or, with "General"/"SetGlobalStatus" on,
// to every signed-on account in turn.
//
// The layer answers each change; a change it refuses leaves that account
// as it was, and the caller learns which result came back so that the user
// hears of a refusal instead of nothing happening.
#pragma once

#include "aimcc/include/AccCore.h"

#include <windows.h>

#include <string>
#include <vector>

class CAIMConnection;
class CIni;

// The session of the account `identity` names (spaces and case aside);
// null when it has none.
AIMCC::IAccSession* SessionOfIdentity(const std::wstring& identity);

// "General"/"SetGlobalStatus".
bool GlobalStatusOn(const CIni& ini);
void SetGlobalStatus(const CIni& ini, bool on);

// The accounts a status change of `connection`'s menu reaches: every
// signed-on one with the global switch on, else `connection` alone when it
// is signed on.
std::vector<CAIMConnection*> StatusTargets(CAIMConnection* connection, bool global);

// Away with `text` of the MIME type `mimeType` ("text/html" or
// "text/plain"). The layer's result: E_INVALIDARG when the message is over
// its limit.
HRESULT SetAwayMessage(AIMCC::IAccSession* session, const std::wstring& text, const wchar_t* mimeType);
// Back from away and visible again.
HRESULT SetAvailable(AIMCC::IAccSession* session);
HRESULT SetInvisible(AIMCC::IAccSession* session);

// What the session is now, as the client reads it.
bool SessionIsAway(AIMCC::IAccSession* session);
bool SessionIsInvisible(AIMCC::IAccSession* session);

// The message's text converted by the layer, in the MIME type asked for;
// empty when the layer cannot convert it.
std::wstring ConvertMessage(AIMCC::IAccSession* session, const std::wstring& html, const wchar_t* mimeType);

// Whether a message fits the session's away-message limit as the editors
// check it before storing or sending: twice the plain text's length within
// the limit the session reports (a limit of 0 or none lets anything pass).
bool FitsAwayLimit(AIMCC::IAccSession* session, const std::wstring& html);
// The format buttons of the away-message editors: the formatting, links and
// smileys, without the buttons that act on a conversation (direct IM, buddy
// info, warning) or put pictures in, which an away message cannot carry.
DWORD AwayEditorButtons();

// Whether the layer takes the message as it measures it: the HTML's
// characters within the same limit.
bool FitsLayerAwayLimit(AIMCC::IAccSession* session, const std::wstring& html);
