/*
 * Builds owned VARIANTs of each kind as CVariant values and copies them out to callers. It also
 * converts caller-supplied VARIANTs into C++ strings, numbers, flags, lists and bytes. Factories
 * that fail to allocate return the default CVariant instead of an error. Conversions coerce other
 * types through the OLE automation functions; numbers and flags use the invariant locale, so the
 * result does not depend on the machine's settings.
 */
#include "aimcc/src/Variant.h"

#include <cstring>

namespace AIMCC {

CVariant CVariant::Int(long value)
{
    CVariant v;
    v.v_.vt = VT_I4;
    v.v_.lVal = value;
    return v;
}

CVariant CVariant::Bool(bool value)
{
    CVariant v;
    v.v_.vt = VT_BOOL;
    v.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

CVariant CVariant::Text(std::wstring_view text)
{
    CVariant v;
    // If SysAllocStringLen fails, the default CVariant is returned rather than an error.
    BSTR s = MakeBstr(text);
    if (s) {
        v.v_.vt = VT_BSTR;
        v.v_.bstrVal = s;
    }
    return v;
}

CVariant CVariant::Object(IDispatch* object)
{
    CVariant v;
    v.v_.vt = VT_DISPATCH;
    v.v_.pdispVal = object;
    // The variant holds its own reference. A null object yields VT_DISPATCH with a null pointer.
    if (object)
        object->AddRef();
    return v;
}

CVariant CVariant::Date(const SYSTEMTIME& time)
{
    CVariant v;
    DATE date = 0;
    // SystemTimeToVariantTime returns nonzero on success; an invalid time leaves the default
    // CVariant.
    if (SystemTimeToVariantTime(const_cast<SYSTEMTIME*>(&time), &date)) {
        v.v_.vt = VT_DATE;
        v.v_.date = date;
    }
    return v;
}

namespace {

// A one-dimensional VT_VARIANT array filled from `count` CVariants.
template <typename MakeElement>
CVariant VariantArray(size_t count, MakeElement make)
{
    CVariant result;
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
    if (!array)
        return result;
    for (size_t i = 0; i < count; ++i) {
        CVariant element = make(i);
        LONG index = static_cast<LONG>(i);
        // SafeArrayPutElement stores a copy, so each temporary element can be destroyed after the
        // call. A failed put discards the whole array, not just the remaining elements.
        if (FAILED(SafeArrayPutElement(array, &index, const_cast<VARIANT*>(&element.Get())))) {
            SafeArrayDestroy(array);
            return result;
        }
    }
    // The array is handed to the result only once it is complete.
    VARIANT* out = result.Out();
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = array;
    return result;
}

} // namespace

CVariant CVariant::TextArray(const std::vector<std::wstring>& texts)
{
    return VariantArray(texts.size(), [&](size_t i) { return Text(texts[i]); });
}

CVariant CVariant::ObjectArray(const std::vector<IDispatch*>& objects)
{
    return VariantArray(objects.size(), [&](size_t i) { return Object(objects[i]); });
}

CVariant CVariant::Bytes(const std::vector<uint8_t>& bytes)
{
    CVariant v;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (!array)
        return v;
    void* data = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
        // An empty vector gives a zero-length array, not an empty variant.
        if (!bytes.empty())
            memcpy(data, bytes.data(), bytes.size());
        SafeArrayUnaccessData(array);
    }
    v.v_.vt = VT_ARRAY | VT_UI1;
    v.v_.parray = array;
    return v;
}

HRESULT CVariant::CopyTo(VARIANT* out) const
{
    if (!out)
        return E_POINTER;
    // VariantInit overwrites out without freeing it, so out must not hold anything owned.
    // VariantCopy then duplicates BSTRs and AddRefs interfaces.
    VariantInit(out);
    return VariantCopy(out, const_cast<VARIANT*>(&v_));
}

bool VariantToTextList(const VARIANT& value, std::vector<std::wstring>& texts)
{
    texts.clear();
    const VARTYPE element = value.vt & ~VT_ARRAY;
    // Only one-dimensional arrays of BSTR or VARIANT pass, and by-reference arrays are refused.
    // The bounds are read from the array, so a nonzero lower bound works; an empty array leaves
    // upper at lower - 1 and returns true with no texts.
    if (!(value.vt & VT_ARRAY) || (value.vt & VT_BYREF) || (element != VT_VARIANT && element != VT_BSTR) ||
        !value.parray || SafeArrayGetDim(value.parray) != 1)
        return false;
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(SafeArrayGetLBound(value.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(value.parray, 1, &upper)))
        return false;
    for (LONG i = lower; i <= upper; ++i) {
        std::wstring text;
        if (element == VT_BSTR) {
            BSTR item = nullptr;
            if (FAILED(SafeArrayGetElement(value.parray, &i, &item)))
                return false;
            // SafeArrayGetElement hands back its own copy of the BSTR, freed once the text is
            // copied.
            text.assign(BstrView(item));
            SysFreeString(item);
        } else {
            CVariant item;
            // VARIANT elements go through VariantToText, so a number element becomes its text. On
            // failure, texts keeps the elements read so far.
            if (FAILED(SafeArrayGetElement(value.parray, &i, item.Out())) || !VariantToText(item.Get(), text))
                return false;
        }
        texts.push_back(std::move(text));
    }
    return true;
}

bool VariantToText(const VARIANT& value, std::wstring& text)
{
    if (value.vt == VT_BSTR) {
        text.assign(BstrView(value.bstrVal));
        return true;
    }
    CVariant converted;
    // Non-string values are coerced with VariantChangeType, which uses the user's locale; the
    // number and flag conversions below use LOCALE_INVARIANT.
    if (FAILED(VariantChangeType(converted.Out(), const_cast<VARIANT*>(&value), 0, VT_BSTR)))
        return false;
    text.assign(BstrView(converted.Get().bstrVal));
    return true;
}

bool VariantToLong(const VARIANT& value, long& number)
{
    if (value.vt == VT_I4) {
        number = value.lVal;
        return true;
    }
    CVariant converted;
    if (FAILED(VariantChangeTypeEx(converted.Out(), const_cast<VARIANT*>(&value), LOCALE_INVARIANT, 0, VT_I4)))
        return false;
    number = converted.Get().lVal;
    return true;
}

bool VariantToBool(const VARIANT& value, bool& flag)
{
    if (value.vt == VT_BOOL) {
        // Any nonzero boolVal counts as true, not just VARIANT_TRUE.
        flag = value.boolVal != VARIANT_FALSE;
        return true;
    }
    CVariant converted;
    if (FAILED(VariantChangeTypeEx(converted.Out(), const_cast<VARIANT*>(&value), LOCALE_INVARIANT, 0, VT_BOOL)))
        return false;
    flag = converted.Get().boolVal != VARIANT_FALSE;
    return true;
}

BSTR MakeBstr(std::wstring_view text)
{
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

HRESULT CopyToBstr(std::wstring_view text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = MakeBstr(text);
    // A zero-length text still yields a non-null BSTR, so empty text gives S_OK.
    return *out ? S_OK : E_OUTOFMEMORY;
}

bool VariantToBytes(const VARIANT& value, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (!(value.vt & VT_ARRAY) || (value.vt & VT_BYREF) || !value.parray || SafeArrayGetDim(value.parray) != 1)
        return false;
    SAFEARRAY* array = value.parray;
    LONG low = 0, high = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &low)) || FAILED(SafeArrayGetUBound(array, 1, &high)))
        return false;
    const LONG count = high - low + 1;
    // An empty array returns true before its element type is checked.
    if (count <= 0)
        return true;
    VARTYPE type = value.vt & VT_TYPEMASK;
    // Byte arrays, signed or unsigned, are copied raw, so an I1 value of -1 becomes 0xFF.
    if (type == VT_UI1 || type == VT_I1) {
        void* data = nullptr;
        if (FAILED(SafeArrayAccessData(array, &data)))
            return false;
        const auto* first = static_cast<const uint8_t*>(data);
        bytes.assign(first, first + count);
        SafeArrayUnaccessData(array);
        return true;
    }
    if (type != VT_VARIANT)
        return false;
    for (LONG i = low; i <= high; ++i) {
        CVariant element;
        long number = -1;
        // Each VARIANT element must coerce to a number from 0 to 255: an element of 256 clears the
        // bytes and fails.
        if (FAILED(SafeArrayGetElement(array, &i, element.Out())) || !VariantToLong(element.Get(), number)
            || number < 0 || number > 0xFF) {
            bytes.clear();
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(number));
    }
    return true;
}

} // namespace AIMCC
