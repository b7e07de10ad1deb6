// The two rules by which the client reads the AIM layer's properties: one
// value of each kind the layer or a fake might hand over, and what each
// reader makes of it under AccRead::Convert and AccRead::Exact.
#include "aim/AccValues.h"
#include "tests/common/FakeAccObject.h"

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>

namespace {

// Any id works here: each object built in this file holds only this one property.
constexpr long kProperty = 7;

// Default means the flag read has to return whatever default it was passed; ExpectFlag tries it
// with both false and true.
enum Flag { False, True, Default };

// One row gives the value handed over (its type plus whichever of number, real or text that type
// uses), the HRESULT the object answers with, and what each reader must return under Convert and
// under Exact.
struct ReadCase {
    const char* what;
    VARTYPE type;
    long number;         // VT_I4, VT_UI1, VT_BOOL (as VARIANT_BOOL)
    double real;         // VT_R8, VT_DATE
    const wchar_t* text; // VT_BSTR
    HRESULT answer;
    long longConvert;    // kDefault where the default comes back
    long longExact;
    Flag flagConvert;
    Flag flagExact;
    const wchar_t* textConvert;
    const wchar_t* textExact;
    bool timeConvert;
    bool timeExact;
};

// No row's value converts to this default, so getting it back means the read fell back.
constexpr long kDefault = 4242;

// Under Convert, VARIANT_TRUE reads as -1 and the text 12 reads as 12. Under Exact, a value is
// only read in its own type, so true gives 1 and text gives the default. Exact text is empty for
// anything that is not a string, and only a date counts as a time under Exact.
const ReadCase kCases[] = {
    {"I4 12", VT_I4, 12, 0, nullptr, S_OK, 12, 12, True, True, L"12", L"", true, false},
    {"I4 0", VT_I4, 0, 0, nullptr, S_OK, 0, 0, False, False, L"0", L"", true, false},
    {"text 12", VT_BSTR, 0, 0, L"12", S_OK, 12, kDefault, True, Default, L"12", L"12", false, false},
    {"text abc", VT_BSTR, 0, 0, L"abc", S_OK, kDefault, kDefault, Default, Default, L"abc", L"abc", false, false},
    {"bool true", VT_BOOL, VARIANT_TRUE, 0, nullptr, S_OK, -1, 1, True, True, L"-1", L"", true, false},
    {"bool false", VT_BOOL, VARIANT_FALSE, 0, nullptr, S_OK, 0, 0, False, False, L"0", L"", true, false},
    {"UI1 7", VT_UI1, 7, 0, nullptr, S_OK, 7, 7, True, Default, L"7", L"", true, false},
    {"R8 3", VT_R8, 0, 3.0, nullptr, S_OK, 3, kDefault, True, Default, L"3", L"", true, false},
    {"date", VT_DATE, 0, 45000.5, nullptr, S_OK, 45000, kDefault, True, Default, nullptr, L"", true, true},
    {"empty", VT_EMPTY, 0, 0, nullptr, S_OK, 0, kDefault, False, Default, L"", L"", true, false},
    // Only the converting number read insists on S_OK.
    {"I4 5, S_FALSE", VT_I4, 5, 0, nullptr, S_FALSE, kDefault, 5, True, True, L"5", L"", true, false},
    {"no property", VT_I4, 5, 0, nullptr, DISP_E_MEMBERNOTFOUND, kDefault, kDefault, Default, Default, L"", L"",
     false, false},
};

Microsoft::WRL::ComPtr<AIMCC::IAccObject> ObjectOf(const ReadCase& c)
{
    ScopedVariant value;
    VARIANT& v = *value.get();
    v.vt = c.type;
    if (c.type == VT_I4)
        v.lVal = c.number;
    else if (c.type == VT_UI1)
        v.bVal = static_cast<BYTE>(c.number);
    else if (c.type == VT_BOOL)
        v.boolVal = static_cast<VARIANT_BOOL>(c.number);
    else if (c.type == VT_R8)
        v.dblVal = c.real;
    else if (c.type == VT_DATE)
        v.date = c.real;
    else if (c.type == VT_BSTR)
        v.bstrVal = SysAllocString(c.text);
    auto* fake = new CFakeAccObject<AIMCC::IAccObject>();
    // For DISP_E_MEMBERNOTFOUND the property is never stored, so the object has nothing to return.
    if (c.answer != DISP_E_MEMBERNOTFOUND)
        fake->Set(kProperty, value.value());
    fake->SetAnswer(c.answer);
    Microsoft::WRL::ComPtr<AIMCC::IAccObject> object;
    // Attach adopts the reference the new object starts with and adds none.
    object.Attach(fake);
    return object;
}

void ExpectFlag(Flag expected, AIMCC::IAccObject* object, AccRead rule, const char* what)
{
    for (bool def : {false, true}) {
        // Under Default the read must echo def; otherwise it must give the fixed value whatever
        // def is.
        const bool wanted = expected == Default ? def : expected == True;
        EXPECT_EQ(wanted, FlagOr(object, kProperty, def, rule)) << what << (rule == AccRead::Exact ? " exact" : "");
    }
}

class AccValuesTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(AccValuesTest, EachRuleReadsTheValueItsOwnWay)
{
    const ReadCase& c = GetParam();
    const Microsoft::WRL::ComPtr<AIMCC::IAccObject> object = ObjectOf(c);

    EXPECT_EQ(c.longConvert, LongOr(object.Get(), kProperty, kDefault)) << c.what;
    EXPECT_EQ(c.longExact, LongOr(object.Get(), kProperty, kDefault, AccRead::Exact)) << c.what;
    long number = kDefault;
    // ReadLong must succeed exactly where LongOr did not fall back, and its out value must equal
    // LongOr's result in both cases.
    EXPECT_EQ(c.longConvert != kDefault, ReadLong(object.Get(), kProperty, number)) << c.what;
    EXPECT_EQ(c.longConvert, number) << c.what;

    ExpectFlag(c.flagConvert, object.Get(), AccRead::Convert, c.what);
    ExpectFlag(c.flagExact, object.Get(), AccRead::Exact, c.what);

    // A date's text depends on the system's locale; that it converts is enough.
    if (c.textConvert)
        EXPECT_EQ(c.textConvert, ReadText(object.Get(), kProperty)) << c.what;
    else
        EXPECT_FALSE(ReadText(object.Get(), kProperty).empty()) << c.what;
    EXPECT_EQ(c.textExact, ReadText(object.Get(), kProperty, AccRead::Exact)) << c.what;

    SYSTEMTIME time = {};
    // The same SYSTEMTIME is reused for both reads; only their success results are compared.
    EXPECT_EQ(c.timeConvert, ReadTime(object.Get(), kProperty, time, AccRead::Convert)) << c.what;
    EXPECT_EQ(c.timeExact, ReadTime(object.Get(), kProperty, time, AccRead::Exact)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Values, AccValuesTest, ::testing::ValuesIn(kCases));

// With no object, every read returns its default and a write fails with E_POINTER.
TEST(AccValuesNoObjectTest, ReadsAsTheDefaults)
{
    long number = kDefault;
    EXPECT_FALSE(ReadLong(nullptr, kProperty, number));
    EXPECT_EQ(kDefault, LongOr(nullptr, kProperty, kDefault, AccRead::Exact));
    EXPECT_TRUE(FlagOr(nullptr, kProperty, true, AccRead::Convert));
    EXPECT_EQ(L"", ReadText(nullptr, kProperty));
    EXPECT_TRUE(ReadTextList(nullptr, kProperty).empty());
    EXPECT_EQ(E_POINTER, PutLong(nullptr, kProperty, 1));
}

} // namespace
