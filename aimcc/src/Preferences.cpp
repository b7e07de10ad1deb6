/*
 * Implements the client's preferences object. Each call first checks that a session is still
 * attached and that the name is one of the layer's "aimcc." names. It then hands the read, write
 * or erase to the session, which uses the client's hook or, without one, its own store, with the
 * defaults table behind both. A write passes the session's check and preparation steps before it
 * is stored. Every write or reset, whether it worked or not, is reported back through
 * OnPreferenceChanged. Defaults come from the table alone and need no session.
 */
#include "aimcc/src/Preferences.h"

#include "aimcc/src/PreferenceDefaults.h"
#include "aimcc/src/Session.h"

#include <shlwapi.h>

namespace AIMCC {

namespace {

// Every preference of the layer is named "aimcc.<something>".
bool IsLayerPreference(std::wstring_view name)
{
    const std::wstring_view prefix = L"aimcc.";
    // The name must be longer than the prefix, so "aimcc." alone is refused; the comparison
    // ignores case, so "AIMCC.connect.host.port" is accepted.
    return name.size() > prefix.size()
        && CompareStringOrdinal(name.data(), static_cast<int>(prefix.size()), prefix.data(),
                                static_cast<int>(prefix.size()), TRUE)
        == CSTR_EQUAL;
}

} // namespace

HRESULT STDMETHODCALLTYPE CAccPreferences::QueryInterface(REFIID riid, void** object)
{
    static const QITAB table[] = {AIMCC_QI_ENTRIES(CAccPreferences, IAccPreferences), {}};
    return QISearch(this, table, riid, object);
}

HRESULT STDMETHODCALLTYPE CAccPreferences::GetValue(BSTR name, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    VariantInit(value);
    if (!session_)
        return E_UNEXPECTED;
    return ComBoundary([&]() -> HRESULT {
        std::wstring_view key = BstrView(name);
        if (!IsLayerPreference(key))
            return E_INVALIDARG;
        CVariant read;
        // The value is handed over even when the read fails: for a name nothing holds, the session
        // fills in the table's default text (or leaves it empty) and returns
        // ACC_E_PREFERENCE_NOT_SET, which reaches the client unchanged.
        HRESULT hr = session_->ReadPreference(key, read);
        *value = read.Detach();
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE CAccPreferences::SetValue(BSTR name, VARIANT value)
{
    if (!session_)
        return E_UNEXPECTED;
    return ComBoundary([&]() -> HRESULT {
        std::wstring_view key = BstrView(name);
        if (!IsLayerPreference(key))
            return E_INVALIDARG;
        HRESULT hr = session_->CheckPreference(key, value);
        if (FAILED(hr))
            return hr;
        CVariant stored;
        hr = session_->PreparePreference(key, value, stored);
        if (FAILED(hr))
            return hr;
        hr = session_->WritePreference(key, stored.Get());
        // Called with the write's own result, so the client hears of a failed write as well as a
        // successful one.
        session_->OnPreferenceChanged(key, hr);
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE CAccPreferences::GetDefaultValue(BSTR name, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    VariantInit(value);
    // Needs no session, so it still answers after Detach; a name outside the layer finds no entry
    // in the table and gets ACC_E_PREFERENCE_NOT_SET.
    return ComBoundary([&]() -> HRESULT {
        std::wstring text;
        if (!FindPreferenceDefault(BstrView(name), text))
            return ACC_E_PREFERENCE_NOT_SET;
        *value = CVariant::Text(text).Detach();
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CAccPreferences::Reset(BSTR name)
{
    if (!session_)
        return E_UNEXPECTED;
    return ComBoundary([&]() -> HRESULT {
        std::wstring_view key = BstrView(name);
        if (!IsLayerPreference(key))
            return E_INVALIDARG;
        HRESULT hr = session_->ErasePreference(key);
        session_->OnPreferenceChanged(key, hr);
        return hr;
    });
}

HRESULT CAccPreferences::GetProperty(long, VARIANT*)
{
    // The object has no dispatch properties of its own, so every id is unknown.
    return DISP_E_MEMBERNOTFOUND;
}

} // namespace AIMCC
