// The session's rules that need no window: which language string reports a
// state and its result, how a failure reads, which icon shows the primary
// account's presence, which server addresses may be opened, and which of the
// listed additional accounts still have to sign on.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The notification icons of the primary account's state (media library).
constexpr int kPresenceIconAvailable = 136;
constexpr int kPresenceIconInvisible = 137;
constexpr int kPresenceIconAway = 138;
constexpr int kPresenceIconForwarding = 139;

// The language string that reports a session state and its result (0 when
// there is none), and whether it reports an error.
UINT SessionStateString(long state, HRESULT result, bool& error);
// The text an error string becomes: the screen name filled in where the
// string takes one, and the result code (in its field, or at the end).
std::wstring SessionErrorText(UINT stringId, HRESULT result, const std::wstring& screenName);
// The notification icon for the primary account: 139 messages forwarded to
// a mobile device, 138 away, 137 invisible, 136 available.
int PresenceIconId(bool forwarding, bool away, bool invisible);
// Only web pages that the server hands back are opened: the link policy's
// IsWebPageAddress.
bool IsOpenableServerAddress(const std::wstring& url);
// The additional accounts to sign on from the primary's list: each
// non-empty name once, none that is already signed on (compared ignoring
// case and spaces).
std::vector<std::wstring> AdditionalAccountsToSignOn(const std::vector<std::wstring>& listed,
                                                     const std::vector<std::wstring>& signedOn);
