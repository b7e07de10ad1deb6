/*
 * Reads and writes numbered properties of the layer's objects, and the session's preferences,
 * through ScopedVariant holders that free each variant when the function returns. Every property
 * read starts at ReadVariant. The typed readers then either pass the value to VariantChangeType
 * (Convert) or inspect its vt (Exact), and answer the caller's default or an empty result when
 * anything fails. Each writer builds a variant of one fixed type and hands it to the file-local
 * Put. Preference reads go through ReadPreference, with PreferenceConverted in front of the typed
 * ones.
 */
#include "aim/AccValues.h"

HRESULT ReadVariant(AIMCC::IAccObject* object, long property, ScopedVariant& value)
{
    if (!object)
        return E_POINTER;
    return object->get_Property(property, value.Receive());
}

bool ReadConverted(AIMCC::IAccObject* object, long property, VARTYPE type, ScopedVariant& value)
{
    ScopedVariant read;
    // The conversion is tried only after the read succeeds; read stays a separate holder, so the
    // source is intact while VariantChangeType writes the caller's value.
    return SUCCEEDED(ReadVariant(object, property, read))
        && SUCCEEDED(VariantChangeType(value.Receive(), read.get(), 0, type));
}

bool ReadLong(AIMCC::IAccObject* object, long property, long& number)
{
    ScopedVariant value;
    ScopedVariant converted;
    // S_FALSE is a success code, yet it makes this false as well.
    if (ReadVariant(object, property, value) != S_OK
        || FAILED(VariantChangeType(converted.Receive(), value.get(), 0, VT_I4)))
        return false;
    // number is written only here, so on every false path the caller's variable keeps what it
    // held.
    number = converted.value().lVal;
    return true;
}

long LongOr(AIMCC::IAccObject* object, long property, long def, AccRead rule)
{
    if (rule == AccRead::Convert) {
        long number = def;
        return ReadLong(object, property, number) ? number : def;
    }
    ScopedVariant value;
    if (FAILED(ReadVariant(object, property, value)))
        return def;
    const VARIANT& v = value.value();
    switch (v.vt) {
    // intVal shares storage and size with lVal, so reading lVal covers VT_INT too.
    case VT_I4:
    case VT_INT:
        return v.lVal;
    case VT_UI4:
    case VT_UINT:
        // The value is reinterpreted, not range-checked: 4294967295 reads as -1.
        return static_cast<long>(v.ulVal);
    case VT_I2:
        return v.iVal;
    case VT_UI2:
        return v.uiVal;
    case VT_BOOL:
        // VARIANT_TRUE is -1, so under Exact true reads as 1, while the Convert path gives -1.
        return v.boolVal != VARIANT_FALSE ? 1 : 0;
    case VT_I1:
        return v.cVal;
    case VT_UI1:
        return v.bVal;
    default:
        return def;
    }
}

bool FlagOr(AIMCC::IAccObject* object, long property, bool def, AccRead rule)
{
    if (rule == AccRead::Convert) {
        ScopedVariant flag;
        return ReadConverted(object, property, VT_BOOL, flag) ? flag.value().boolVal != VARIANT_FALSE : def;
    }
    ScopedVariant value;
    if (FAILED(ReadVariant(object, property, value)))
        return def;
    const VARIANT& v = value.value();
    if (v.vt == VT_BOOL)
        return v.boolVal != VARIANT_FALSE;
    if (v.vt == VT_I4 || v.vt == VT_INT)
        return v.lVal != 0;
    return def;
}

std::wstring ReadText(AIMCC::IAccObject* object, long property, AccRead rule)
{
    ScopedVariant value;
    // Convert asks for a BSTR, so a number 12 comes back as "12"; Exact takes the layer's value as
    // given, and the vt check below rejects anything but a BSTR.
    if (rule == AccRead::Convert ? !ReadConverted(object, property, VT_BSTR, value)
                                 : FAILED(ReadVariant(object, property, value)))
        return {};
    const VARIANT& v = value.value();
    // By BSTR convention a null bstrVal is an empty string, so it also gives the empty result.
    if (v.vt != VT_BSTR || !v.bstrVal)
        return {};
    // The length comes from SysStringLen, not from a NUL scan, so embedded NULs survive.
    return std::wstring(v.bstrVal, SysStringLen(v.bstrVal));
}

bool ReadTime(AIMCC::IAccObject* object, long property, SYSTEMTIME& time, AccRead rule)
{
    ScopedVariant value;
    if (rule == AccRead::Convert ? !ReadConverted(object, property, VT_DATE, value)
                                 : FAILED(ReadVariant(object, property, value)))
        return false;
    // The vt check only matters under Exact; a date that VariantTimeToSystemTime rejects also
    // gives false.
    return value.value().vt == VT_DATE && VariantTimeToSystemTime(value.value().date, &time);
}

std::vector<std::wstring> ReadTextList(AIMCC::IAccObject* object, long property)
{
    std::vector<std::wstring> texts;
    ScopedVariant value;
    if (FAILED(ReadVariant(object, property, value)))
        return texts;
    const VARIANT& v = value.value();
    // VT_BYREF is refused because parray shares its slot with pparray, which a by-reference array
    // fills; more than one dimension is refused because the loop indexes dimension 1 only.
    if (!(v.vt & VT_ARRAY) || (v.vt & VT_BYREF) || !v.parray || SafeArrayGetDim(v.parray) != 1)
        return texts;
    // Starting at low 0 and high -1, the range is empty, so the loop runs zero times unless the
    // bounds are written.
    LONG low = 0;
    LONG high = -1;
    SafeArrayGetLBound(v.parray, 1, &low);
    SafeArrayGetUBound(v.parray, 1, &high);
    // For example, VT_ARRAY|VT_BSTR masks to VT_BSTR; any element type other than BSTR or VARIANT
    // leaves the list empty.
    const VARTYPE type = v.vt & VT_TYPEMASK;
    for (LONG i = low; i <= high; ++i) {
        if (type == VT_BSTR) {
            ScopedBstr text;
            // SafeArrayGetElement hands back a copy of the BSTR that text then owns; a null
            // element is skipped, while an empty one is kept.
            if (SUCCEEDED(SafeArrayGetElement(v.parray, &i, text.Receive())) && text.get())
                texts.push_back(text.Text());
        } else if (type == VT_VARIANT) {
            ScopedVariant element;
            if (SUCCEEDED(SafeArrayGetElement(v.parray, &i, element.Receive())) && element.value().vt == VT_BSTR
                && element.value().bstrVal)
                texts.emplace_back(element.value().bstrVal, SysStringLen(element.value().bstrVal));
        }
    }
    return texts;
}

namespace {

HRESULT Put(AIMCC::IAccObject* object, long property, const VARIANT& value)
{
    // Every writer goes through here, so a null object gives E_POINTER before the layer is
    // touched.
    return object ? object->put_Property(property, value) : E_POINTER;
}

} // namespace

HRESULT PutText(AIMCC::IAccObject* object, long property, const wchar_t* text)
{
    // A null pointer writes an empty text instead of failing.
    return PutText(object, property, std::wstring(text ? text : L""));
}

HRESULT PutText(AIMCC::IAccObject* object, long property, const std::wstring& text)
{
    const ScopedVariant value(text);
    if (!value.value().bstrVal)
        return E_OUTOFMEMORY;
    return Put(object, property, value.value());
}

HRESULT PutLong(AIMCC::IAccObject* object, long property, long number)
{
    ScopedVariant value;
    value.get()->vt = VT_I4;
    value.get()->lVal = number;
    return Put(object, property, value.value());
}

HRESULT PutBool(AIMCC::IAccObject* object, long property, bool flag)
{
    return Put(object, property, ScopedVariant(flag).value());
}

HRESULT PutDate(AIMCC::IAccObject* object, long property, double date)
{
    ScopedVariant value;
    value.get()->vt = VT_DATE;
    value.get()->date = date;
    return Put(object, property, value.value());
}

HRESULT PutEmpty(AIMCC::IAccObject* object, long property)
{
    return Put(object, property, ScopedVariant().value());
}

bool ReadPreference(AIMCC::IAccSession* session, const wchar_t* name, ScopedVariant& value)
{
    Microsoft::WRL::ComPtr<AIMCC::IAccPreferences> prefs;
    // This gives false when there is no session, when get_Prefs fails, or when it succeeds but
    // hands back null.
    if (!session || FAILED(session->get_Prefs(prefs.GetAddressOf())) || !prefs)
        return false;
    const ScopedBstr key(name);
    if (!key.get())
        return false;
    const HRESULT hr = prefs->GetValue(key.get(), value.Receive());
    return SUCCEEDED(hr) || hr == AIMCC::ACC_E_PREFERENCE_NOT_SET;
}

namespace {

bool PreferenceConverted(AIMCC::IAccSession* session, const wchar_t* name, VARTYPE type, ScopedVariant& converted)
{
    // An empty value is no value: converted, it would read as false, 0 or "".
    ScopedVariant value;
    // The conversion runs only after ReadPreference succeeds; for example, a stored "-1" converts
    // to VARIANT_TRUE as VT_BOOL and to -1 as VT_I4.
    return ReadPreference(session, name, value) && value.value().vt != VT_EMPTY
        && SUCCEEDED(VariantChangeType(converted.Receive(), value.get(), 0, type));
}

} // namespace

bool PreferenceFlag(AIMCC::IAccSession* session, const wchar_t* name, bool def)
{
    ScopedVariant flag;
    return PreferenceConverted(session, name, VT_BOOL, flag) ? flag.value().boolVal != VARIANT_FALSE : def;
}

long PreferenceLong(AIMCC::IAccSession* session, const wchar_t* name, long def)
{
    ScopedVariant number;
    return PreferenceConverted(session, name, VT_I4, number) ? number.value().lVal : def;
}

std::wstring PreferenceText(AIMCC::IAccSession* session, const wchar_t* name)
{
    ScopedVariant text;
    // A converted BSTR can still be null, which is treated as empty.
    if (!PreferenceConverted(session, name, VT_BSTR, text) || !text.value().bstrVal)
        return {};
    return std::wstring(text.value().bstrVal, SysStringLen(text.value().bstrVal));
}

HRESULT WritePreference(AIMCC::IAccSession* session, const wchar_t* name, const VARIANT& value)
{
    Microsoft::WRL::ComPtr<AIMCC::IAccPreferences> prefs;
    if (!session || FAILED(session->get_Prefs(prefs.GetAddressOf())) || !prefs)
        return E_FAIL;
    const ScopedBstr key(name);
    // A null key is reported as a failed allocation, while ReadPreference reports the same case
    // only as false.
    if (!key.get())
        return E_OUTOFMEMORY;
    return prefs->SetValue(key.get(), value);
}

HRESULT WritePreferenceFlag(AIMCC::IAccSession* session, const wchar_t* name, bool flag)
{
    // The flag is stored as text rather than VT_BOOL; PreferenceFlag's conversion turns "-1" back
    // into true and "0" into false.
    const ScopedVariant text(flag ? L"-1" : L"0");
    if (!text.value().bstrVal)
        return E_OUTOFMEMORY;
    return WritePreference(session, name, text.value());
}
