#include "aim/AccValues.h"

#include "base/ComTypes.h"

bool ReadLong(AIMCC::IAccObject* object, long property, long& number)
{
    ScopedVariant value;
    ScopedVariant converted;
    if (!object || object->get_Property(property, value.Receive()) != S_OK
        || FAILED(VariantChangeType(converted.Receive(), value.get(), 0, VT_I4)))
        return false;
    number = converted.value().lVal;
    return true;
}

long LongOr(AIMCC::IAccObject* object, long property, long def)
{
    long number = def;
    return ReadLong(object, property, number) ? number : def;
}

std::wstring ReadText(AIMCC::IAccObject* object, long property)
{
    ScopedVariant value;
    ScopedVariant converted;
    if (!object || FAILED(object->get_Property(property, value.Receive()))
        || FAILED(VariantChangeType(converted.Receive(), value.get(), 0, VT_BSTR)) || !converted.value().bstrVal)
        return {};
    return std::wstring(converted.value().bstrVal, SysStringLen(converted.value().bstrVal));
}

namespace {

// Hands `value` to the object and clears it afterwards.
HRESULT PutVariant(AIMCC::IAccObject* object, long property, VARIANT& value)
{
    const HRESULT hr = object ? object->put_Property(property, value) : E_POINTER;
    VariantClear(&value);
    return hr;
}

} // namespace

HRESULT PutText(AIMCC::IAccObject* object, long property, const wchar_t* text)
{
    return PutText(object, property, std::wstring(text ? text : L""));
}

HRESULT PutText(AIMCC::IAccObject* object, long property, const std::wstring& text)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!value.bstrVal)
        return E_OUTOFMEMORY;
    return PutVariant(object, property, value);
}

HRESULT PutLong(AIMCC::IAccObject* object, long property, long number)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = number;
    return PutVariant(object, property, value);
}

HRESULT PutBool(AIMCC::IAccObject* object, long property, bool flag)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BOOL;
    value.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return PutVariant(object, property, value);
}

HRESULT PutDate(AIMCC::IAccObject* object, long property, double date)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DATE;
    value.date = date;
    return PutVariant(object, property, value);
}

HRESULT PutEmpty(AIMCC::IAccObject* object, long property)
{
    VARIANT value;
    VariantInit(&value);
    return PutVariant(object, property, value);
}
