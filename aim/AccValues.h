// Reading and writing the numbered properties of the AIM layer's objects as
// plain values: the one place where the client turns the layer's variants
// into numbers, flags, texts, times and objects.
//
// A value whose type is not the one asked for is read by one of two rules,
// and each caller names the one it relies on:
//   AccRead::Convert  VariantChangeType makes it the wanted type: "12" reads
//                     as 12, true as the number -1, a number as its text, an
//                     empty value as 0 or "". Only what does not convert
//                     reads as the default.
//   AccRead::Exact    only a value of the wanted kind counts, anything else
//                     reads as the default: for a number every integer type
//                     and a bool (as 1 or 0); for a flag a bool or a 4-byte
//                     integer (non-zero is true); for text a BSTR; for a
//                     time a DATE.
// A read that fails, or finds no object, reads as the default too.
#pragma once

#include "aimcc/include/AccCore.h"
#include "base/ComTypes.h"

#include <wrl/client.h>

#include <string>
#include <vector>

enum class AccRead { Convert, Exact };

// The hash of the picture the network gives buddies who chose none: such a
// buddy shows the program's own picture instead.
constexpr wchar_t kDefaultBuddyIconHash[] = L"0201D20472";

// The property as the layer gives it, with the layer's answer (E_POINTER
// without an object).
HRESULT ReadVariant(AIMCC::IAccObject* object, long property, ScopedVariant& value);
// The property converted to `type`; false when the read fails or the value
// does not convert.
bool ReadConverted(AIMCC::IAccObject* object, long property, VARTYPE type, ScopedVariant& value);

// The property as a number by AccRead::Convert, taken only when the layer
// answers S_OK; false when it has none or is no number.
bool ReadLong(AIMCC::IAccObject* object, long property, long& number);
// Convert takes the value as ReadLong does (S_OK only); Exact on any success.
long LongOr(AIMCC::IAccObject* object, long property, long def, AccRead rule = AccRead::Convert);
bool FlagOr(AIMCC::IAccObject* object, long property, bool def, AccRead rule = AccRead::Convert);
// The property as text; empty when it has none.
std::wstring ReadText(AIMCC::IAccObject* object, long property, AccRead rule = AccRead::Convert);
// A time property as local time; false when it has none.
bool ReadTime(AIMCC::IAccObject* object, long property, SYSTEMTIME& time, AccRead rule);
// A one-dimensional array of texts, of BSTRs or of VARIANTs holding them,
// in its order; empty texts are kept, elements of another type skipped.
std::vector<std::wstring> ReadTextList(AIMCC::IAccObject* object, long property);

// An object-valued property (VT_DISPATCH or VT_UNKNOWN) as `T`; null when
// the read fails, is empty or is another type. `result` receives the read's
// result (ACC_E_PENDING tells that the value must be requested).
template <typename T>
Microsoft::WRL::ComPtr<T> ReadObject(AIMCC::IAccObject* object, long property, HRESULT* result = nullptr)
{
    Microsoft::WRL::ComPtr<T> out;
    ScopedVariant value;
    const HRESULT hr = ReadVariant(object, property, value);
    if (result)
        *result = hr;
    if (FAILED(hr))
        return out;
    const VARIANT& v = value.value();
    IUnknown* unknown = nullptr;
    if (v.vt == VT_DISPATCH)
        unknown = v.pdispVal;
    else if (v.vt == VT_UNKNOWN)
        unknown = v.punkVal;
    if (unknown)
        unknown->QueryInterface(__uuidof(T), reinterpret_cast<void**>(out.GetAddressOf()));
    return out;
}

// Each write answers E_POINTER without an object.
HRESULT PutText(AIMCC::IAccObject* object, long property, const wchar_t* text);
// The whole text, even with a NUL inside.
HRESULT PutText(AIMCC::IAccObject* object, long property, const std::wstring& text);
HRESULT PutLong(AIMCC::IAccObject* object, long property, long number);
HRESULT PutBool(AIMCC::IAccObject* object, long property, bool flag);
// A date as the variant type DATE (days since 30 December 1899).
HRESULT PutDate(AIMCC::IAccObject* object, long property, double date);
HRESULT PutEmpty(AIMCC::IAccObject* object, long property);

// A preference of the session: the stored value, or the layer's default when
// none is stored (the layer hands that over with ACC_E_PREFERENCE_NOT_SET);
// false when it has neither or the session has no preferences.
bool ReadPreference(AIMCC::IAccSession* session, const wchar_t* name, ScopedVariant& value);
// The preference by AccRead::Convert's rule: the "-1" and "0" the settings
// file keeps read as flags and numbers; `def` when it has no value, or one
// that does not convert.
bool PreferenceFlag(AIMCC::IAccSession* session, const wchar_t* name, bool def);
long PreferenceLong(AIMCC::IAccSession* session, const wchar_t* name, long def);
// The preference as text; empty when it has none.
std::wstring PreferenceText(AIMCC::IAccSession* session, const wchar_t* name);
// Sets the preference; E_FAIL when the session has no preferences.
HRESULT WritePreference(AIMCC::IAccSession* session, const wchar_t* name, const VARIANT& value);
// Written as the text "-1" or "0", the form the settings file keeps flags in.
HRESULT WritePreferenceFlag(AIMCC::IAccSession* session, const wchar_t* name, bool flag);
