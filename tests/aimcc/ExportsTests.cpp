// acccore.dll as the client sees it: loaded from beside the program, its
// exports bound by ordinal, and the string and variant helpers with the
// failures that the client-side wrappers turn into CAccException.
#include "aimcc/include/AccHelpers.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>

using namespace AIMCC;
using Microsoft::WRL::ComPtr;

namespace {

// Each test gets its own CAccLibrary, so the helpers reached through AccApi() find the DLL loaded
// unless the test unloads it itself.
class ExportsTest : public ::testing::Test {
protected:
    // The DLL is loaded from the folder of the test program, not from the search path. ASSERT ends
    // the test when the load fails, so no test body runs with nothing bound.
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(library_.Load((ExeFolder() + L"acccore.dll").c_str())); }

    CAccLibrary library_;
};

// The text is built from the pointer and the stored length, not up to the first zero. A wrong
// length therefore shows in the comparison, and embedded zeros would be kept.
std::wstring Text(const CAccString& s)
{
    return std::wstring(s.Text(), s.Length());
}

TEST_F(ExportsTest, EveryOrdinalIsExportedUnderItsNumber)
{
    // These are the ordinals the header names, and each must resolve by number. The ordinal is
    // streamed into the failure message, so a missing one is named.
    const WORD ordinals[] = {111, 130, 140, 141, 142, 143, 144, 151, 152, 160, 161, 163, 167, 168, 169};
    for (WORD ordinal : ordinals)
        EXPECT_NE(GetProcAddress(library_.Module(), MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
    // Nothing is exported by a number the header does not name.
    EXPECT_EQ(GetProcAddress(library_.Module(), MAKEINTRESOURCEA(112)), nullptr);
}

TEST_F(ExportsTest, CarriesAFileVersion)
{
    wchar_t path[MAX_PATH] = {};
    // The path is read back from the loaded module, so the version is checked on the very file the
    // tests use.
    ASSERT_GT(GetModuleFileNameW(library_.Module(), path, ARRAYSIZE(path)), 0u);
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &handle);
    ASSERT_GT(size, 0u);
    // The std::string serves as a byte buffer of the size the first call reports, and the second
    // call fills it.
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
    wchar_t* version = nullptr;
    UINT length = 0;
    // FileVersion is read from the string table for language and code page 040904B0. A resource
    // that has only another block fails this assertion.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\FileVersion",
                               reinterpret_cast<void**>(&version), &length));
    EXPECT_STREQ(version, L"0.1.0.0");
}

TEST_F(ExportsTest, MakesFillsMeasuresAndFreesStrings)
{
    CAccString made(L"Velmora");
    EXPECT_EQ(Text(made), L"Velmora");
    EXPECT_EQ(made.Length(), 7u);

    // Assigning a text longer than the first checks that Assign copes with growth, not only with
    // replacement.
    made.Assign(L"a longer text than before");
    EXPECT_EQ(Text(made), L"a longer text than before");
    made.Assign(nullptr);
    EXPECT_TRUE(made.Empty());

    // Constructing from null still gives a real string of length 0, not a null BSTR.
    CAccString fromNull(nullptr);
    ASSERT_NE(fromNull.Get(), nullptr);
    EXPECT_EQ(fromNull.Length(), 0u);

    // 141 on an empty slot makes a new string.
    BSTR slot = nullptr;
    AccFillString(&slot, L"fresh");
    EXPECT_STREQ(slot, L"fresh");
    AccApi().StringFree2(slot);

    // 160 keeps embedded zeros and counts them; 143 of null is 0.
    BSTR withZero = nullptr;
    // The length is passed as 3, so the zero in the middle is copied and counted rather than
    // ending the string.
    ASSERT_HRESULT_SUCCEEDED(AccApi().StringAllocLen(L"a\0b", 3, &withZero));
    EXPECT_EQ(AccApi().StringLen(withZero), 3u);
    AccApi().StringFree(withZero);
    EXPECT_EQ(AccApi().StringLen(nullptr), 0u);
    AccApi().StringFree(nullptr);
}

struct CompareCase {
    const wchar_t* a;
    const wchar_t* b;
    int sign;     // -1, 0, 1
};

TEST_F(ExportsTest, ComparesScreenNamesIgnoringCaseAndSpaces)
{
    // For example, " f o o " against "FOO" reads "foo" on both sides once spaces are dropped and
    // case is folded, so the sign is 0. "foo" against "foo1" gives -1, because the shorter name
    // runs out first.
    const CompareCase cases[] = {
        {L"Foo Bar", L"foobar", 0},
        {L"FOOBAR", L"foo bar", 0},
        {L" f o o ", L"FOO", 0},
        {L"Foo Bar Baz", L"foobarbaz", 0},
        {L"abc", L"abd", -1},
        {L"abd", L"abc", 1},
        {L"foo", L"foo1", -1},
        {L"a", L"", 1},
        {L"", nullptr, 0},
        {L"   ", L"", 0},
        {L"alice", L"Alice2", -1},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        CAccString a(c.a);
        // Only the sign of the result is checked, since the table gives no magnitudes.
        int result = AccApi().StringCompare(a.Get(), c.b);
        int sign = result < 0 ? -1 : result > 0 ? 1 : 0;
        EXPECT_EQ(sign, c.sign);
        // AccSameScreenName must agree with the comparison: true for exactly the cases whose sign
        // is 0.
        EXPECT_EQ(AccSameScreenName(a.Get(), c.b), c.sign == 0);
    }
    // A null string is the empty name.
    EXPECT_EQ(AccApi().StringCompare(nullptr, L""), 0);
    EXPECT_NE(AccApi().StringCompare(nullptr, L"x"), 0);
}

TEST_F(ExportsTest, NormalisesScreenNames)
{
    // Normalising folds case and drops every space; for example, "  x  y " becomes "xy" and the
    // empty name stays empty.
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {{L"Foo Bar", L"foobar"}, {L"ALICE", L"alice"}, {L"", L""}, {L"  x  y ", L"xy"}};
    for (const auto& c : cases) {
        CAccString out;
        ASSERT_HRESULT_SUCCEEDED(AccApi().StringNormalize(c.in, out.Out()));
        EXPECT_EQ(Text(out), c.out);
    }
}

TEST_F(ExportsTest, ClearsCopiesAndConvertsVariants)
{
    VARIANT text;
    AccApi().VariantInit(&text);
    EXPECT_EQ(text.vt, VT_EMPTY);
    ASSERT_HRESULT_SUCCEEDED(AccApi().VariantFromString(&text, L"-1"));
    ASSERT_EQ(text.vt, VT_BSTR);

    // A copy is deep: its own string with the same text.
    VARIANT copy;
    VariantInit(&copy);
    AccCopyVariant(&copy, &text);
    ASSERT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_STREQ(copy.bstrVal, L"-1");

    // Text "-1" is the stored form of true.
    VARIANT flag;
    VariantInit(&flag);
    // Converting into VT_BOOL must read the stored text "-1" as VARIANT_TRUE.
    ASSERT_HRESULT_SUCCEEDED(AccApi().VariantChangeType(&flag, &text, 0, VT_BOOL));
    EXPECT_EQ(flag.vt, VT_BOOL);
    EXPECT_EQ(flag.boolVal, VARIANT_TRUE);

    // And back: booleans become "-1"/"0", numbers decimal text.
    CAccString asText;
    ASSERT_HRESULT_SUCCEEDED(AccApi().VariantToString(&flag, asText.Out()));
    EXPECT_EQ(Text(asText), L"-1");
    VARIANT number;
    VariantInit(&number);
    // This VT_I4 is set by hand, without the DLL, so VariantToString is checked on a plain number
    // as well as on a boolean.
    number.vt = VT_I4;
    number.lVal = 5190;
    ASSERT_HRESULT_SUCCEEDED(AccApi().VariantToString(&number, asText.Out()));
    EXPECT_EQ(Text(asText), L"5190");

    VARIANT word;
    VariantInit(&word);
    ASSERT_HRESULT_SUCCEEDED(AccApi().VariantFromString(&word, L"abc"));
    VARIANT notNumber;
    VariantInit(&notNumber);
    // Text that is not a number fails with DISP_E_TYPEMISMATCH rather than converting to zero.
    EXPECT_EQ(AccApi().VariantChangeType(&notNumber, &word, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_HRESULT_SUCCEEDED(AccApi().VariantClear(&word));

    EXPECT_HRESULT_SUCCEEDED(AccApi().VariantClear(&copy));
    EXPECT_EQ(copy.vt, VT_EMPTY);
    EXPECT_HRESULT_SUCCEEDED(AccApi().VariantClear(&text));
    // Null is refused with E_POINTER.
    EXPECT_EQ(AccApi().VariantClear(nullptr), E_POINTER);
}

// The wrappers of 140, 141 and 152 throw what the DLL returned.
TEST_F(ExportsTest, WrappersThrowTheResultOfAFailedCall)
{
    // If the call returns normally, ADD_FAILURE marks the test. The caught CAccException must
    // carry the exact HRESULT the DLL gave.
    try {
        AccFillString(nullptr, L"x");
        ADD_FAILURE() << "no exception";
    } catch (const CAccException& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }

    VARIANT bad;
    VariantInit(&bad);
    bad.vt = 0x0FFF;   // not a type any variant can have
    VARIANT copy;
    VariantInit(&copy);
    try {
        AccCopyVariant(&copy, &bad);
        ADD_FAILURE() << "no exception";
    } catch (const CAccException& e) {
        EXPECT_EQ(e.Error(), DISP_E_BADVARTYPE);
    }
    // The failed copy leaves the target VT_EMPTY, so the caller has nothing to clear.
    EXPECT_EQ(copy.vt, VT_EMPTY);
}

TEST_F(ExportsTest, WrappersThrowWhenTheLayerIsNotLoaded)
{
    // After unloading, Bound() reports no bindings. The string wrapper then throws
    // CO_E_DLLNOTFOUND, while AccCreateSession returns that code instead of throwing.
    library_.Unload();
    EXPECT_FALSE(AccApi().Bound());
    try {
        AccMakeString(L"x");
        ADD_FAILURE() << "no exception";
    } catch (const CAccException& e) {
        EXPECT_EQ(e.Error(), CO_E_DLLNOTFOUND);
    }
    ComPtr<IAccSession> session;
    EXPECT_EQ(AccCreateSession(session.GetAddressOf()), CO_E_DLLNOTFOUND);
}

TEST(ExportsLoad, AMissingLibraryIsReportedNotThrown)
{
    CAccLibrary library;
    // The load fails on a folder that does not exist, and the failure is an HRESULT of the Win32
    // facility, not an exception.
    HRESULT hr = library.Load(L"Z:\\no\\such\\folder\\acccore.dll");
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(HRESULT_FACILITY(hr), FACILITY_WIN32);
    // A failed load leaves nothing bound.
    EXPECT_FALSE(AccApi().Bound());
}

} // namespace
