/*
 * Carries out status changes through the AIMCC session's properties: the away message, the
 * invisible flag, and the away-message limit used in the length checks. SessionOfIdentity and
 * StatusTargets pick the sessions a change goes to, and the settings key
 * "General"/"SetGlobalStatus" decides between one account and all of them. The session builds each
 * away message as an IAccIm, and also converts it to plain text for the client's length check.
 */
#include "status/StatusChanges.h"

#include "aim/AccountSettings.h"
#include "aim/Accounts.h"
#include "aim/AccValues.h"
#include "aim/AIMConnection.h"
#include "base/ComTypes.h"
#include "base/Ini.h"
#include "conversation/IEInputWnd.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr wchar_t kGeneral[] = L"General";
constexpr wchar_t kGlobalKey[] = L"SetGlobalStatus";

// A connection counts only with a session and in the Online state, so StatusTargets skips accounts
// that are signing on or are off.
bool IsOnline(CAIMConnection* connection)
{
    return connection && connection->Session() && connection->State() == AIMCC::AccState::Online;
}

ComPtr<AIMCC::IAccIm> MakeMessage(AIMCC::IAccSession* session, const std::wstring& text, const wchar_t* mimeType)
{
    ComPtr<AIMCC::IAccIm> message;
    ScopedBstr body(text);
    ScopedBstr type(mimeType);
    // Null when there is no session, when a BSTR could not be made, or when CreateIm fails.
    if (!session || !body.get() || !type.get() || FAILED(session->CreateIm(body.get(), type.get(), &message)))
        return nullptr;
    return message;
}

} // namespace

AIMCC::IAccSession* SessionOfIdentity(const std::wstring& identity)
{
    // Names are compared case-insensitively after CompactScreenName on both sides, and the first
    // match wins.
    const std::wstring wanted = CompactScreenName(identity);
    for (const auto& connection : Connections()) {
        if (connection && _wcsicmp(CompactScreenName(connection->Identity()).c_str(), wanted.c_str()) == 0)
            return connection->Session();
    }
    return nullptr;
}

bool GlobalStatusOn(const CIni& ini)
{
    return ini.GetBool(kGeneral, kGlobalKey, false);
}

void SetGlobalStatus(const CIni& ini, bool on)
{
    ini.WriteBool(kGeneral, kGlobalKey, on);
}

std::vector<CAIMConnection*> StatusTargets(CAIMConnection* connection, bool global)
{
    std::vector<CAIMConnection*> targets;
    if (!global) {
        if (IsOnline(connection))
            targets.push_back(connection);
        return targets;
    }
    // With the global switch on, `connection` itself plays no part.
    for (const auto& each : Connections()) {
        if (IsOnline(each.Get()))
            targets.push_back(each.Get());
    }
    return targets;
}

HRESULT SetAwayMessage(AIMCC::IAccSession* session, const std::wstring& text, const wchar_t* mimeType)
{
    ComPtr<AIMCC::IAccIm> message = MakeMessage(session, text, mimeType);
    // A message that could not be built, including one for a null session, gives E_FAIL.
    if (!message)
        return E_FAIL;
    // The VARIANT borrows the pointer without AddRef and is never cleared. `message` keeps the
    // object alive until put_Property returns.
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    value.pdispVal = message.Get();
    return session->put_Property(AIMCC::AccSessionProp::AwayMessage, value);
}

HRESULT SetAvailable(AIMCC::IAccSession* session)
{
    if (!session)
        return E_POINTER;
    HRESULT hr = S_OK;
    // Invisible is cleared first; the away message is cleared only if that worked. The first
    // failure is returned, and a session already available gives S_OK.
    if (SessionIsInvisible(session))
        hr = PutBool(session, AIMCC::AccSessionProp::Invisible, false);
    if (SUCCEEDED(hr) && SessionIsAway(session))
        hr = PutEmpty(session, AIMCC::AccSessionProp::AwayMessage);
    return hr;
}

HRESULT SetInvisible(AIMCC::IAccSession* session)
{
    if (!session)
        return E_POINTER;
    // The property is not written when the session is already invisible.
    return SessionIsInvisible(session) ? S_OK : PutBool(session, AIMCC::AccSessionProp::Invisible, true);
}

bool SessionIsAway(AIMCC::IAccSession* session)
{
    ScopedVariant value;
    // An away message that cannot be read counts as not away.
    if (FAILED(ReadVariant(session, AIMCC::AccSessionProp::AwayMessage, value)))
        return false;
    const VARIANT& v = value.value();
    // An object counts as away when its pointer is non-null, and a BSTR when it is non-empty. Any
    // other type counts as away unless it is empty or null.
    if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN)
        return v.punkVal != nullptr;
    return v.vt == VT_BSTR ? SysStringLen(v.bstrVal) > 0 : v.vt != VT_EMPTY && v.vt != VT_NULL;
}

bool SessionIsInvisible(AIMCC::IAccSession* session)
{
    return FlagOr(session, AIMCC::AccSessionProp::Invisible, false);
}

std::wstring ConvertMessage(AIMCC::IAccSession* session, const std::wstring& html, const wchar_t* mimeType)
{
    // The message is always built from HTML; `mimeType` is only the type it is converted to.
    ComPtr<AIMCC::IAccIm> message = MakeMessage(session, html, L"text/html");
    ScopedBstr type(mimeType);
    ScopedBstr converted;
    if (!message || !type.get() || FAILED(message->GetConvertedText(type.get(), converted.Receive())))
        return {};
    return converted.Text();
}

bool FitsAwayLimit(AIMCC::IAccSession* session, const std::wstring& html)
{
    // A missing, zero or negative limit lets any message pass.
    const long limit = LongOr(session, AIMCC::AccSessionProp::AwayMessageLimit, 0);
    if (limit <= 0)
        return true;
    const std::wstring plain = ConvertMessage(session, html, L"text/plain");
    // Example: with a limit of 1024, a plain text of 512 characters passes and one of 513 fails.
    // The long long keeps the doubling from overflowing.
    return 2 * static_cast<long long>(plain.size()) <= limit;
}

bool FitsLayerAwayLimit(AIMCC::IAccSession* session, const std::wstring& html)
{
    const long limit = LongOr(session, AIMCC::AccSessionProp::AwayMessageLimit, 0);
    // This counts the raw HTML, tags included, so a short text with much markup can fail here and
    // still pass FitsAwayLimit.
    return limit <= 0 || static_cast<long long>(html.size()) <= limit;
}

DWORD AwayEditorButtons()
{
    // Button n shows when bit 0x10 << (n - 1) is set.
    DWORD mask = 0;
    // Example: button 1 sets 0x10 and button 3 sets 0x40. The bits of the four excluded buttons
    // stay clear.
    for (int button = 1; button <= CIEInputWnd::kFormatButtonCount; ++button) {
        if (button != CIEInputWnd::kDirectImButton && button != CIEInputWnd::kBuddyInfoButton
            && button != CIEInputWnd::kWarnButton && button != CIEInputWnd::kPictureButton)
            mask |= 0x10u << (button - 1);
    }
    return mask;
}
