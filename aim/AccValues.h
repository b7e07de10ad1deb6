// Reading and writing the numbered properties of the AIM layer's objects as
// plain values: every caller converts the layer's variants the same way.
#pragma once

#include "aimcc/include/AccCore.h"

#include <string>

// The property as a number; false when it has none or is no number.
bool ReadLong(AIMCC::IAccObject* object, long property, long& number);
long LongOr(AIMCC::IAccObject* object, long property, long def);
// The property as text; empty when it has none.
std::wstring ReadText(AIMCC::IAccObject* object, long property);

// Each write answers E_POINTER without an object.
HRESULT PutText(AIMCC::IAccObject* object, long property, const wchar_t* text);
// The whole text, even with a NUL inside.
HRESULT PutText(AIMCC::IAccObject* object, long property, const std::wstring& text);
HRESULT PutLong(AIMCC::IAccObject* object, long property, long number);
HRESULT PutBool(AIMCC::IAccObject* object, long property, bool flag);
// A date as the variant type DATE (days since 30 December 1899).
HRESULT PutDate(AIMCC::IAccObject* object, long property, double date);
HRESULT PutEmpty(AIMCC::IAccObject* object, long property);
