#include "aim/UserPrefs.h"

#include "aim/PreferenceStore.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "base/Guarded.h"
#include "base/PasswordProtection.h"

#include <new>
#include <string>
#include <vector>

namespace {

std::wstring NameOf(BSTR name)
{
    return name ? std::wstring(name, SysStringLen(name)) : std::wstring();
}

// The value as the text it is stored as. Booleans come out as "-1" / "0":
// without VARIANT_ALPHABOOL that is what the conversion gives, and it is the
// form the layer reads back.
bool ToText(const VARIANT& value, std::wstring& text)
{
    ScopedVariant converted;
    // The API takes the source as non-const but does not change it.
    if (FAILED(VariantChangeType(converted.Receive(), const_cast<VARIANT*>(&value), 0, VT_BSTR))
        || converted.value().vt != VT_BSTR)
        return false;
    text = NameOf(converted.value().bstrVal);
    return true;
}

HRESULT MakeText(const std::wstring& text, VARIANT* out)
{
    BSTR str = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!str)
        return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    out->bstrVal = str;
    return S_OK;
}

// A VT_ARRAY | VT_VARIANT of texts, the form the layer takes lists in.
HRESULT MakeTextArray(const std::vector<std::wstring>& items, VARIANT* out)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
    if (!array)
        return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) {
        ScopedVariant element;
        HRESULT hr = MakeText(items[i], element.Receive());
        if (SUCCEEDED(hr))
            hr = SafeArrayPutElement(array, &i, element.get());
        if (FAILED(hr)) {
            SafeArrayDestroy(array);
            return E_FAIL;
        }
    }
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = array;
    return S_OK;
}

// Element `index` of a one-dimensional array as a VARIANT of its own.
HRESULT ArrayElement(SAFEARRAY* array, VARTYPE type, LONG index, VARIANT* element)
{
    if (type == VT_VARIANT)
        return SafeArrayGetElement(array, &index, element);
    if (type == VT_DECIMAL) {
        // A DECIMAL covers the whole VARIANT, its type field included.
        HRESULT hr = SafeArrayGetElement(array, &index, &element->decVal);
        element->vt = VT_DECIMAL;
        return hr;
    }
    if (type == VT_RECORD || type == VT_EMPTY)
        return DISP_E_TYPEMISMATCH;
    HRESULT hr = SafeArrayGetElement(array, &index, &element->llVal);
    if (SUCCEEDED(hr))
        element->vt = type;
    return hr;
}

// Every element as text, or E_INVALIDARG at the first that is none.
HRESULT ArrayTexts(SAFEARRAY* array, std::vector<std::wstring>& items)
{
    if (!array || SafeArrayGetDim(array) != 1)
        return E_FAIL;
    VARTYPE type = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(array, &type)))
        return E_FAIL;
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
        return E_FAIL;
    for (LONG i = lower; i <= upper; ++i) {
        ScopedVariant element;
        std::wstring text;
        if (FAILED(ArrayElement(array, type, i, element.Receive())) || !ToText(element.value(), text))
            return E_INVALIDARG;
        items.push_back(std::move(text));
    }
    return S_OK;
}

// A portable installation keeps what it fetches beside its settings, so the
// folder moves (or goes on a stick) as one piece: the expression items the
// layer caches go to "Expressions" in the data folder until the user names
// a folder. Worked out at each read rather than stored, so a portable
// folder that moved to another drive still finds its cache. A normal
// installation leaves the layer its own default under the application data.
std::wstring PortableDefault(const std::wstring& name)
{
    if (!App().portable || name != CUserPrefs::kBartCacheFolder)
        return {};
    const std::wstring data = DataFolder();
    return data.empty() ? std::wstring() : data + L"Expressions";
}

} // namespace

const wchar_t CUserPrefs::kBartCacheFolder[] = L"aimcc.folders.bartCache";

Microsoft::WRL::ComPtr<CUserPrefs> CUserPrefs::Create()
{
    // The new object's one reference goes to the pointer as it is: mingw-w64's
    // ComPtr::Attach adds a reference of its own, which would leak it.
    Microsoft::WRL::ComPtr<CUserPrefs> prefs;
    *prefs.GetAddressOf() = new (std::nothrow) CUserPrefs();
    return prefs;
}

HRESULT STDMETHODCALLTYPE CUserPrefs::QueryInterface(REFIID riid, void** object)
{
    if (object && IsEqualIID(riid, AIMCC::IID_IAccPreferencesHook)) {
        *object = static_cast<AIMCC::IAccPreferencesHook2*>(this);
        AddRef();
        return S_OK;
    }
    return CAccObject::QueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE CUserPrefs::ReadPreference(BSTR name, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    VariantInit(value);
    return GuardedHr([&]() -> HRESULT {
        const CPreferenceStore store(Settings());
        const std::wstring key = NameOf(name);
        std::vector<std::wstring> items;
        if (store.ReadList(key, items))
            return MakeTextArray(items, value);
        std::wstring text;
        if (store.ReadValue(key, text))
            return MakeText(text, value);
        if (const std::wstring folder = PortableDefault(key); !folder.empty())
            return MakeText(folder, value);
        return AIMCC::ACC_E_PREFERENCE_NOT_SET;
    }, E_FAIL);
}

HRESULT STDMETHODCALLTYPE CUserPrefs::ReadPreferenceDefault(BSTR, VARIANT* value)
{
    // The layer's own defaults are the only ones there are.
    if (value)
        VariantInit(value);
    return AIMCC::ACC_E_PREFERENCE_NOT_SET;
}

HRESULT STDMETHODCALLTYPE CUserPrefs::WritePreference(BSTR name, VARIANT value)
{
    return GuardedHr([&]() -> HRESULT {
        const CPreferenceStore store(Settings());
        const std::wstring key = NameOf(name);
        std::wstring text;
        if (ToText(value, text))
            return store.WriteValue(key, text) ? S_OK : E_FAIL;
        if (!(value.vt & VT_ARRAY))
            return E_FAIL;
        SAFEARRAY* array = (value.vt & VT_BYREF) ? (value.pparray ? *value.pparray : nullptr) : value.parray;
        // All elements are converted before anything is erased, so a list
        // with one bad element leaves the stored list as it was.
        std::vector<std::wstring> items;
        const HRESULT hr = ArrayTexts(array, items);
        if (FAILED(hr))
            return hr;
        return store.WriteList(key, items) ? S_OK : E_FAIL;
    }, E_FAIL);
}

HRESULT STDMETHODCALLTYPE CUserPrefs::ErasePreference(BSTR name)
{
    return GuardedHr([&]() -> HRESULT {
        return CPreferenceStore(Settings()).Erase(NameOf(name)) ? S_OK : E_FAIL;
    }, E_FAIL);
}

HRESULT STDMETHODCALLTYPE CUserPrefs::ListPreferenceChildren(BSTR name, VARIANT* children)
{
    if (!children)
        return E_POINTER;
    VariantInit(children);
    return GuardedHr([&]() -> HRESULT {
        std::vector<std::wstring> names;
        if (!CPreferenceStore(Settings()).Children(NameOf(name), names))
            return E_FAIL;
        return MakeTextArray(names, children);
    }, E_FAIL);
}

HRESULT STDMETHODCALLTYPE CUserPrefs::ReadProtectedPreference(BSTR name, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    VariantInit(value);
    return GuardedHr([&]() -> HRESULT {
        const CPreferenceStore store(Settings());
        const std::wstring key = NameOf(name);
        // A secret is one text; a list under its name is nothing we wrote.
        if (store.IsList(key))
            return E_FAIL;
        std::wstring text;
        if (!store.ReadValue(key, text))
            return AIMCC::ACC_E_PREFERENCE_NOT_SET;
        if (!ProtectText(text, false))
            return E_FAIL;
        return MakeText(text, value);
    }, E_FAIL);
}

HRESULT STDMETHODCALLTYPE CUserPrefs::WriteProtectedPreference(BSTR name, VARIANT value)
{
    return GuardedHr([&]() -> HRESULT {
        std::wstring text;
        if (!ToText(value, text))
            return E_FAIL;
        return CPreferenceStore(Settings()).WriteProtected(NameOf(name), text) ? S_OK : E_FAIL;
    }, E_FAIL);
}

HRESULT STDMETHODCALLTYPE CUserPrefs::EraseProtectedPreference(BSTR name)
{
    return ErasePreference(name);
}
