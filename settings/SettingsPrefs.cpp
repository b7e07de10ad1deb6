/*
 * Provides the two preference back ends. CStoreSettingsPrefs opens a CPreferenceStore on the
 * settings file for each call. CSessionSettingsPrefs turns each call into GetValue, SetValue or
 * Reset on the account's preferences object. In both, booleans and numbers go through WriteText as
 * text, so a flag is stored as "-1" or "0" whichever way it travels, and PreferenceTextIsOn reads
 * it back.
 */
#include "settings/SettingsPrefs.h"

#include "aim/PreferenceStore.h"
#include "base/ComTypes.h"

#include <cwchar>
#include <cwctype>

namespace {

// -1 is the VARIANT_BOOL value for true.
std::wstring FlagText(bool value)
{
    return value ? L"-1" : L"0";
}

// A VT_ARRAY | VT_VARIANT of texts, the form the layer takes lists in.
HRESULT MakeTextArray(const std::vector<std::wstring>& items, VARIANT* out)
{
    // Builds a zero-based vector of VARIANTs. SafeArrayPutElement copies each element, so the
    // wrapper may release its own copy after each pass.
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
    if (!array)
        return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
        ScopedVariant element(items[static_cast<size_t>(i)]);
        HRESULT hr = SafeArrayPutElement(array, &i, element.get());
        if (FAILED(hr)) {
            // The partly filled array is destroyed, and out is left untouched.
            SafeArrayDestroy(array);
            return hr;
        }
    }
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = array;
    return S_OK;
}

} // namespace

// "true" and "yes" match in any case. Otherwise the leading decimal number decides: "-1" and "5"
// are on, "0", "" and "abc" are off, and "2x" is on because wcstol stops after the 2.
bool PreferenceTextIsOn(const std::wstring& text)
{
    if (_wcsicmp(text.c_str(), L"true") == 0 || _wcsicmp(text.c_str(), L"yes") == 0)
        return true;
    wchar_t* end = nullptr;
    const long number = wcstol(text.c_str(), &end, 10);
    return end != text.c_str() && number != 0;
}

// A name missing from the file reports the layer's not-set code, so callers can treat both back
// ends alike.
HRESULT CStoreSettingsPrefs::Read(const std::wstring& name, std::wstring& text)
{
    if (!CPreferenceStore(ini_).ReadValue(name, text))
        return AIMCC::ACC_E_PREFERENCE_NOT_SET;
    return S_OK;
}

HRESULT CStoreSettingsPrefs::WriteBool(const std::wstring& name, bool value)
{
    return WriteText(name, FlagText(value));
}

HRESULT CStoreSettingsPrefs::WriteNumber(const std::wstring& name, long value)
{
    return WriteText(name, std::to_wstring(value));
}

HRESULT CStoreSettingsPrefs::WriteText(const std::wstring& name, const std::wstring& text)
{
    return CPreferenceStore(ini_).WriteValue(name, text) ? S_OK : E_FAIL;
}

HRESULT CStoreSettingsPrefs::WriteList(const std::wstring& name, const std::vector<std::wstring>& items)
{
    return CPreferenceStore(ini_).WriteList(name, items) ? S_OK : E_FAIL;
}

// Without a preferences object every call fails with E_POINTER.
HRESULT CSessionSettingsPrefs::Read(const std::wstring& name, std::wstring& text)
{
    if (!prefs_)
        return E_POINTER;
    ScopedBstr bstrName(name);
    ScopedVariant value;
    const HRESULT hr = prefs_->GetValue(bstrName.get(), value.Receive());
    // Not set: the layer hands its default over, which the caller's own
    // default stands for.
    if (hr == AIMCC::ACC_E_PREFERENCE_NOT_SET || FAILED(hr))
        return hr;
    // Whatever VARIANT type the layer returns is converted to text; the vt check covers a
    // conversion that succeeds without giving a BSTR.
    ScopedVariant converted;
    if (FAILED(VariantChangeType(converted.get(), value.get(), 0, VT_BSTR)) || converted.value().vt != VT_BSTR)
        return DISP_E_TYPEMISMATCH;
    // The BSTR's own length is used, so embedded NULs are kept.
    text.assign(converted.value().bstrVal, SysStringLen(converted.value().bstrVal));
    return S_OK;
}

HRESULT CSessionSettingsPrefs::Set(const std::wstring& name, VARIANT& value)
{
    if (!prefs_)
        return E_POINTER;
    ScopedBstr bstrName(name);
    return prefs_->SetValue(bstrName.get(), value);
}

HRESULT CSessionSettingsPrefs::WriteBool(const std::wstring& name, bool value)
{
    // As text: the form the settings file keeps flags in.
    return WriteText(name, FlagText(value));
}

HRESULT CSessionSettingsPrefs::WriteNumber(const std::wstring& name, long value)
{
    return WriteText(name, std::to_wstring(value));
}

HRESULT CSessionSettingsPrefs::WriteText(const std::wstring& name, const std::wstring& text)
{
    ScopedVariant value(text);
    return Set(name, *value.get());
}

// An empty list resets the preference rather than setting an empty array.
HRESULT CSessionSettingsPrefs::WriteList(const std::wstring& name, const std::vector<std::wstring>& items)
{
    if (items.empty()) {
        ScopedBstr bstrName(name);
        return prefs_ ? prefs_->Reset(bstrName.get()) : E_POINTER;
    }
    ScopedVariant value;
    const HRESULT hr = MakeTextArray(items, value.Receive());
    if (FAILED(hr))
        return hr;
    return Set(name, *value.get());
}
