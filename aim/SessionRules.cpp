/*
 * Holds the sign-on rules as functions with no window or settings access. A state or HRESULT
 * becomes a language string id, the id and the code become error text, presence flags become an
 * icon id, and the listed extra accounts are filtered against the ones already signed on.
 */
#include "aim/SessionRules.h"

#include "aim/AccountSettings.h"
#include "aimcc/include/AccCore.h"
#include "base/LangStrings.h"
#include "html/LinkPolicy.h"

#include <cwchar>

UINT SessionStateString(long state, HRESULT result, bool& error)
{
    // error is reset first, so it stays false on every success path and for the reconnect result.
    error = false;
    if (result == S_OK) {
        switch (state) {
        case AIMCC::AccState::SigningOff: return 8;
        case AIMCC::AccState::Connecting:
        case AIMCC::AccState::Challenge: return 9;
        case AIMCC::AccState::Authorizing: return 10;
        case AIMCC::AccState::Verifying:
        case AIMCC::AccState::Verifying2:
        case AIMCC::AccState::Redirecting: return 351;
        case AIMCC::AccState::ConnectingService:
        case AIMCC::AccState::ServiceSetup: return 11;
        case AIMCC::AccState::Online: return 12;
        // A success in any other state has no string, and the caller gets 0.
        default: return 0;
        }
    }
    const unsigned long code = static_cast<unsigned long>(result);
    // A lost connection is reported as progress: the layer reconnects.
    if (code == 0x8004023FUL)
        return 18;
    error = true;
    if (code >= 0x80040240UL && code <= 0x80040245UL)
        return static_cast<UINT>(19 + (code - 0x80040240UL));
    if (code >= 0x80040410UL && code <= 0x80040413UL)
        return static_cast<UINT>(29 + (code - 0x80040410UL));
    switch (code) {
    case 0x80040210UL: return 27;
    case 0x80040213UL: return 26;
    case 0x80040214UL:
    case 0x80040231UL:
    case 0x80040233UL:
    case 0x80040236UL: return 14;
    case 0x80040215UL: return 28;
    case 0x80040222UL: return 25;
    case 0x80040230UL: return 13;
    case 0x80040232UL: return 15;
    case 0x80040235UL: return 17;
    case 0x80040237UL: return 16;
    // Any other failure gets the general string 282, including a success code other than S_OK such
    // as S_FALSE.
    default: return 282;
    }
}

std::wstring SessionErrorText(UINT stringId, HRESULT result, const std::wstring& screenName)
{
    // Only string 26 takes the screen name as an argument; every other id loads as it is.
    std::wstring text = stringId == 26 ? FormatLangString(26, {screenName}) : LoadLangString(stringId);
    wchar_t code[16];
    // The code is written as eight upper-case hex digits, so 0x80040230 becomes "80040230".
    swprintf(code, ARRAYSIZE(code), L"%08X", static_cast<unsigned>(result));
    // String 282 carries a printf-style field for the code; every other
    // notice names it at the end, so the user can quote it.
    const size_t field = stringId == 282 ? text.find(L"%08X") : std::wstring::npos;
    // If string 282 has no %08X field, the code is appended like any other.
    if (field != std::wstring::npos)
        text.replace(field, 4, code);
    else
        text += std::wstring(L" (0x") + code + L")";
    return text;
}

int PresenceIconId(bool forwarding, bool away, bool invisible)
{
    // Forwarding outranks away, and away outranks invisible, so with all three set the result is
    // 139.
    if (forwarding)
        return kPresenceIconForwarding;
    if (away)
        return kPresenceIconAway;
    return invisible ? kPresenceIconInvisible : kPresenceIconAvailable;
}

bool IsOpenableServerAddress(const std::wstring& url)
{
    return IsWebPageAddress(url);
}

std::vector<std::wstring> AdditionalAccountsToSignOn(const std::vector<std::wstring>& listed,
                                                     const std::vector<std::wstring>& signedOn)
{
    std::vector<std::wstring> names;
    for (const std::wstring& name : listed) {
        // Names that compact to nothing, such as all spaces, are skipped.
        if (CompactScreenName(name).empty())
            continue;
        bool known = false;
        // A name is dropped if it matches a signed-on account or a name already kept, so "Ab C"
        // listed after "abc" is left out.
        for (const std::wstring& other : signedOn)
            known = known || SameScreenName(name, other);
        for (const std::wstring& other : names)
            known = known || SameScreenName(name, other);
        if (!known)
            names.push_back(name);
    }
    return names;
}
