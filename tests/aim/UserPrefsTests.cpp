// The preferences hook on a settings file of its own, called the way the AIM
// layer calls it: through the hook interfaces with BSTRs and VARIANTs.
#include "aim/PreferenceStore.h"
#include "aim/UserPrefs.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// An object that is nothing but IUnknown: no text can be made of it.
class PlainObject : public IUnknown {
public:
    // Only IUnknown is answered. Any other interface, such as one for converting to text, fails,
    // and that is what makes a value holding this object unconvertible.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // The count never frees anything, because the object lives on the test's stack. It starts at 1
    // for that owner.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    ULONG refs = 1;
};

// A VT_ARRAY | VT_VARIANT list; the elements are copied in.
void MakeList(VARIANT& out, const std::vector<const VARIANT*>& elements)
{
    // SafeArrayPutElement stores a copy of each VARIANT, so callers keep ownership of what they
    // pass in and must clear their own.
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(elements.size()));
    for (LONG i = 0; i < static_cast<LONG>(elements.size()); ++i)
        SafeArrayPutElement(array, &i, const_cast<VARIANT*>(elements[i]));
    // The out VARIANT takes over the array, so clearing `out` frees the list and its copied
    // elements.
    out.vt = VT_ARRAY | VT_VARIANT;
    out.parray = array;
}

// Builds a list of BSTR elements. The local elements are cleared once the list holds its own
// copies.
void MakeTextList(VARIANT& out, const std::vector<std::wstring>& texts)
{
    std::vector<VARIANT> elements(texts.size());
    std::vector<const VARIANT*> pointers;
    for (size_t i = 0; i < texts.size(); ++i) {
        elements[i].vt = VT_BSTR;
        elements[i].bstrVal = SysAllocString(texts[i].c_str());
        pointers.push_back(&elements[i]);
    }
    MakeList(out, pointers);
    for (VARIANT& element : elements)
        VariantClear(&element);
}

// The texts of a VT_ARRAY | VT_VARIANT list, or {"<not a list>"}.
std::vector<std::wstring> ListTexts(const VARIANT& value)
{
    // Any other type yields the single marker text, so a comparison with the expected list fails
    // with a readable value.
    if (value.vt != (VT_ARRAY | VT_VARIANT))
        return {L"<not a list>"};
    // With these defaults, bounds calls that fail leave the loop with no iterations.
    LONG lower = 0;
    LONG upper = -1;
    SafeArrayGetLBound(value.parray, 1, &lower);
    SafeArrayGetUBound(value.parray, 1, &upper);
    std::vector<std::wstring> texts;
    for (LONG i = lower; i <= upper; ++i) {
        ScopedVariant element;
        SafeArrayGetElement(value.parray, &i, element.Receive());
        // An element that is not a BSTR becomes a marker text rather than being skipped, so the
        // list keeps its length.
        texts.push_back(element.value().vt == VT_BSTR ? std::wstring(element.value().bstrVal) : L"<not a text>");
    }
    return texts;
}

// Each test gets a fresh settings file in a temporary folder and a new CUserPrefs. TearDown
// releases the preferences object before the settings are detached.
class UserPrefsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings().SetPath(folder.File(L"Velmora.ini").c_str());
        prefs = CUserPrefs::Create();
        ASSERT_TRUE(prefs);
    }
    void TearDown() override
    {
        prefs.Reset();
        Settings().SetPath(nullptr);
    }

    HRESULT Read(const wchar_t* name, ScopedVariant& out)
    {
        return prefs->ReadPreference(ScopedBstr(name).get(), out.Receive());
    }
    std::vector<std::wstring> ReadList(const wchar_t* name)
    {
        ScopedVariant value;
        // A failed read is reported here but still returns what ListTexts makes of the value,
        // usually the "<not a list>" marker.
        EXPECT_EQ(S_OK, Read(name, value)) << name;
        return ListTexts(value.value());
    }
    std::wstring ReadText(const wchar_t* name)
    {
        ScopedVariant value;
        EXPECT_EQ(S_OK, Read(name, value)) << name;
        return value.value().vt == VT_BSTR ? std::wstring(value.value().bstrVal) : L"<not a text>";
    }
    // The list is built into a ScopedVariant, so it is freed after WritePreference returns.
    HRESULT WriteTextList(const wchar_t* name, const std::vector<std::wstring>& texts)
    {
        ScopedVariant list;
        MakeTextList(*list.get(), texts);
        return prefs->WritePreference(ScopedBstr(name).get(), list.value());
    }

    TempFolder folder;
    ComPtr<CUserPrefs> prefs;
};

// The object answers IUnknown and both hook interfaces; IDispatch is refused, and a refused query
// leaves the out pointer null without adding a reference.
TEST_F(UserPrefsTest, AnswersOnlyTheHookInterfaces)
{
    ComPtr<IUnknown> unknown;
    ComPtr<AIMCC::IAccPreferencesHook> hook;
    ComPtr<AIMCC::IAccPreferencesHook2> hook2;
    ASSERT_EQ(S_OK, prefs.As(&unknown));
    ASSERT_EQ(S_OK, prefs.As(&hook));
    ASSERT_EQ(S_OK, prefs.As(&hook2));
    // IAccPreferencesHook2 converts to IAccPreferencesHook by static_cast, and both queries give
    // the same pointer, so one interface pointer serves both.
    EXPECT_EQ(static_cast<AIMCC::IAccPreferencesHook*>(hook2.Get()), hook.Get());
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(E_NOINTERFACE, prefs.As(&dispatch));
    EXPECT_EQ(nullptr, dispatch.Get());
    // The fixture's reference and one for each interface answered.
    EXPECT_EQ(5u, prefs->AddRef());
    // The fixture's 1 plus three answered interfaces gives 4. AddRef shows 5 and Release brings it
    // back to 4. Once the three ComPtrs are reset, the count is back to the fixture's 1.
    EXPECT_EQ(4u, prefs->Release());
    unknown.Reset();
    hook.Reset();
    hook2.Reset();
    EXPECT_EQ(2u, prefs->AddRef());
    EXPECT_EQ(1u, prefs->Release());
}

// A list lives in a section named after the whole preference name, one key per element, numbered
// from "0". Writing a shorter list removes the longer one's extra keys, so only "0" and "1"
// remain.
TEST_F(UserPrefsTest, AListReplacesTheWholeSectionWithNumberedKeys)
{
    const wchar_t kName[] = L"aimcc.privacy.deniedUsers";
    ASSERT_EQ(S_OK, WriteTextList(kName, {L"x", L"y", L"z"}));
    ASSERT_EQ(S_OK, WriteTextList(kName, {L"a", L"b"}));

    EXPECT_EQ((std::vector<std::wstring>{L"0", L"1"}), Settings().KeyNames(kName));
    // The stored value is the hex of the text's bytes in UTF-16 little-endian: "a" is 61 00, so
    // "6100". Test WhatWasNeverWrittenIsNotSet shows that text which is not hex reads back as not
    // set.
    EXPECT_EQ(L"6100", Settings().GetString(kName, L"0"));
    EXPECT_EQ(L"6200", Settings().GetString(kName, L"1"));
    // A list does not also leave a single value under the name split at its last dot.
    EXPECT_FALSE(Settings().KeyExists(L"aimcc.privacy", L"deniedUsers"));
}

// A single value lives in the section named before the last dot, under the key after it. Both
// forms can exist at once; reads and the list of children take the list.
TEST_F(UserPrefsTest, AListWinsOverASingleValueOfTheSameName)
{
    ASSERT_EQ(S_OK, WriteTextList(L"aimcc.privacy.deniedUsers", {L"a", L"b"}));
    const std::wstring single = L"single";
    // Written as raw bytes, so the store keeps it in the same hex form that WritePreference would.
    Settings().WriteBinary(L"aimcc.privacy", L"deniedUsers", single.data(),
                           static_cast<DWORD>(single.size() * sizeof(wchar_t)));

    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b"}), ReadList(L"aimcc.privacy.deniedUsers"));

    ScopedVariant children;
    // The children of a list are its element names, the list name plus ".0", ".1" and so on.
    ASSERT_EQ(S_OK, prefs->ListPreferenceChildren(ScopedBstr(L"aimcc.privacy.deniedUsers").get(), children.Receive()));
    EXPECT_EQ((std::vector<std::wstring>{L"aimcc.privacy.deniedUsers.0", L"aimcc.privacy.deniedUsers.1"}),
              ListTexts(children.value()));

    // Erasing takes the list; the single value shows again.
    EXPECT_EQ(S_OK, prefs->ErasePreference(ScopedBstr(L"aimcc.privacy.deniedUsers").get()));
    // Erasing removed only the list section; the single value under "aimcc.privacy" is untouched
    // and is read as text.
    EXPECT_EQ(single, ReadText(L"aimcc.privacy.deniedUsers"));
}

// Not set covers several cases: a name never written, a zero-length stored value, a stored value
// that is not valid hex, and a name with no dot. All of them make both reads return
// ACC_E_PREFERENCE_NOT_SET with an empty VARIANT, and make listing the children fail with E_FAIL.
TEST_F(UserPrefsTest, WhatWasNeverWrittenIsNotSet)
{
    const std::wstring empty;
    Settings().WriteBinary(L"aimcc.connect", L"proxy", empty.data(), 0);
    Settings().WriteString(L"aimcc.folders", L"logs", L"not hex");
    for (const wchar_t* name : {L"aimcc.im.showTimeStamps", L"aimcc.connect.proxy", L"aimcc.folders.logs",
                                L"nodots"}) {
        ScopedVariant value;
        EXPECT_EQ(AIMCC::ACC_E_PREFERENCE_NOT_SET, Read(name, value)) << name;
        EXPECT_EQ(VT_EMPTY, value.value().vt) << name;
        ScopedVariant fallback;
        EXPECT_EQ(AIMCC::ACC_E_PREFERENCE_NOT_SET, prefs->ReadPreferenceDefault(ScopedBstr(name).get(), fallback.Receive()))
            << name;
        ScopedVariant children;
        EXPECT_EQ(E_FAIL, prefs->ListPreferenceChildren(ScopedBstr(name).get(), children.Receive())) << name;
    }
    // Erasing something that was never written is an error, not a silent success.
    EXPECT_EQ(E_FAIL, prefs->ErasePreference(ScopedBstr(L"aimcc.im.showTimeStamps").get()));
}

// Booleans, numbers and texts are all stored as text. VARIANT_TRUE is -1, so it is kept as "-1".
// Reading returns that text as a BSTR whatever type was written, and the raw store value read
// through CPreferenceStore matches it.
TEST_F(UserPrefsTest, SingleValuesAreStoredAsTheirText)
{
    struct Case {
        VARTYPE type;
        LONG number;
        const wchar_t* text;
        const wchar_t* stored;
    } cases[] = {
        {VT_BOOL, VARIANT_TRUE, nullptr, L"-1"},
        {VT_BOOL, VARIANT_FALSE, nullptr, L"0"},
        {VT_I4, 5190, nullptr, L"5190"},
        {VT_I4, -7, nullptr, L"-7"},
        {VT_BSTR, 0, L"C:\\Logs\\J\u00f6rg", L"C:\\Logs\\J\u00f6rg"},
    };
    // Each case overwrites the same name, so every read shows only that case's value.
    for (const Case& c : cases) {
        ScopedVariant value;
        value.get()->vt = c.type;
        if (c.type == VT_BOOL)
            value.get()->boolVal = static_cast<VARIANT_BOOL>(c.number);
        else if (c.type == VT_I4)
            value.get()->lVal = c.number;
        else
            value.get()->bstrVal = SysAllocString(c.text);
        ASSERT_EQ(S_OK, prefs->WritePreference(ScopedBstr(L"aimcc.test.value").get(), value.value())) << c.stored;
        EXPECT_EQ(c.stored, ReadText(L"aimcc.test.value"));
        std::wstring raw;
        ASSERT_TRUE(CPreferenceStore(Settings()).ReadValue(L"aimcc.test.value", raw));
        EXPECT_EQ(c.stored, raw);
    }
}

// If any element of a list cannot be converted, WritePreference returns E_INVALIDARG and writes
// nothing, so the earlier list survives whole. A lone object that is neither text nor list gives
// E_FAIL.
TEST_F(UserPrefsTest, AListWithAnUnconvertibleElementLeavesTheStoredList)
{
    ASSERT_EQ(S_OK, WriteTextList(L"aimcc.privacy.permittedUsers", {L"x", L"y"}));

    PlainObject object;
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(L"z");
    VARIANT unknown;
    unknown.vt = VT_UNKNOWN;
    unknown.punkVal = &object;
    ScopedVariant list;
    MakeList(*list.get(), {&text, &unknown});
    // The list holds its own copy of the text, so the local one is cleared here. The unknown is
    // not cleared, because the object is on the stack.
    VariantClear(&text);

    EXPECT_EQ(E_INVALIDARG, prefs->WritePreference(ScopedBstr(L"aimcc.privacy.permittedUsers").get(), list.value()));
    EXPECT_EQ((std::vector<std::wstring>{L"x", L"y"}), ReadList(L"aimcc.privacy.permittedUsers"));

    // Neither a text nor a list.
    EXPECT_EQ(E_FAIL, prefs->WritePreference(ScopedBstr(L"aimcc.privacy.permittedUsers").get(), unknown));
    // After both refusals, the stored list is still the one written first.
    EXPECT_EQ((std::vector<std::wstring>{L"x", L"y"}), ReadList(L"aimcc.privacy.permittedUsers"));
}

// Protected values are stored in a form that differs from the plain text and read back exactly,
// including non-ASCII text and text with spaces. Erasing them makes them not set again.
TEST_F(UserPrefsTest, ProtectedValuesRoundTripAndAreNotStoredPlain)
{
    const wchar_t kName[] = L"aimcc.security.certPassword";
    for (const wchar_t* secret : {L"welcome1", L"p\u00e4ss w\u00f6rd!", L"x"}) {
        ScopedVariant value;
        value.get()->vt = VT_BSTR;
        value.get()->bstrVal = SysAllocString(secret);
        ASSERT_EQ(S_OK, prefs->WriteProtectedPreference(ScopedBstr(kName).get(), value.value())) << secret;

        std::wstring stored;
        ASSERT_TRUE(CPreferenceStore(Settings()).ReadValue(kName, stored));
        EXPECT_NE(std::wstring(secret), stored);
        ScopedVariant plain;
        ASSERT_EQ(S_OK, prefs->ReadProtectedPreference(ScopedBstr(kName).get(), plain.Receive())) << secret;
        ASSERT_EQ(VT_BSTR, plain.value().vt);
        // The comparison uses SysStringLen, so the whole BSTR is checked and not just the part up
        // to its first zero.
        EXPECT_EQ(std::wstring(secret), std::wstring(plain.value().bstrVal, SysStringLen(plain.value().bstrVal)));
    }
    EXPECT_EQ(S_OK, prefs->EraseProtectedPreference(ScopedBstr(kName).get()));
    ScopedVariant gone;
    EXPECT_EQ(AIMCC::ACC_E_PREFERENCE_NOT_SET, prefs->ReadProtectedPreference(ScopedBstr(kName).get(), gone.Receive()));

    // A secret is one text: a list under the name is an error.
    ASSERT_EQ(S_OK, WriteTextList(kName, {L"a"}));
    // A list stored under the protected name through the plain interface makes the protected read
    // fail instead of returning an element.
    ScopedVariant list;
    EXPECT_EQ(E_FAIL, prefs->ReadProtectedPreference(ScopedBstr(kName).get(), list.Receive()));
}

} // namespace

// A portable installation reading bartCache with nothing chosen gets the data folder's
// "Expressions". That default is computed on read and never stored. A folder the user chose wins
// in both modes, and another folder name gets no default.
TEST_F(UserPrefsTest, APortableInstallationKeepsExpressionsBesideItsSettings)
{
    const std::wstring expressions = DataFolder() + L"Expressions";
    // The data folder is the settings file's folder, with a trailing separator.
    ASSERT_EQ(folder.Path() + L"Expressions", expressions);
    const wchar_t* const kCache = CUserPrefs::kBartCacheFolder;
    const struct {
        const char* what;
        bool portable;
        const wchar_t* name;
        const wchar_t* stored;    // null: never written
        const wchar_t* expected;  // null: not set, the layer's default applies
        bool inDataFolder;        // expected is the data folder's "Expressions"
    } cases[] = {
        {"portable, no folder chosen", true, kCache, nullptr, nullptr, true},
        {"portable, a folder chosen", true, kCache, L"E:\\Pictures\\Icons", L"E:\\Pictures\\Icons", false},
        {"normal installation", false, kCache, nullptr, nullptr, false},
        {"normal installation, a folder chosen", false, kCache, L"E:\\Icons", L"E:\\Icons", false},
        {"portable, another folder", true, L"aimcc.folders.logs", nullptr, nullptr, false},
    };
    // Put back as it was whichever way the test ends.
    struct PortableFlag {
        // Saves the global flag when the test starts, and the destructor puts it back even if an
        // ASSERT leaves the test early.
        bool saved = App().portable;
        ~PortableFlag() { App().portable = saved; }
    } restore;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the section keeps a folder chosen in one case from showing up in the next.
        Settings().DeleteSection(L"aimcc.folders");
        if (c.stored) {
            ScopedVariant chosen(c.stored);
            ASSERT_EQ(S_OK, prefs->WritePreference(ScopedBstr(c.name).get(), chosen.value()));
        }
        App().portable = c.portable;
        ScopedVariant value;
        const HRESULT hr = Read(c.name, value);
        // A case expects a value when it names one or expects the data-folder default; otherwise
        // the read must be not set with an empty VARIANT. The check that follows confirms the
        // bartCache key exists only when the case stored it.
        if (c.expected || c.inDataFolder) {
            EXPECT_EQ(S_OK, hr);
            ASSERT_EQ(VT_BSTR, value.value().vt);
            EXPECT_EQ(c.inDataFolder ? expressions : std::wstring(c.expected), value.value().bstrVal);
        } else {
            EXPECT_EQ(AIMCC::ACC_E_PREFERENCE_NOT_SET, hr);
            EXPECT_EQ(VT_EMPTY, value.value().vt);
        }
        // The folder follows the settings wherever they are: nothing is
        // written for it.
        EXPECT_EQ(c.stored != nullptr, Settings().KeyExists(L"aimcc.folders", L"bartCache"));
    }
}
