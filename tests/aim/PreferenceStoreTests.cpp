/*
 * Checks how CPreferenceStore maps dotted preference names onto an INI file through CIni, and how
 * the account-settings helpers choose between per-account and plain sections. A single value is
 * split at its last dot into section and key, and is stored as hex of its UTF-16 code units. A
 * list gets a section of its own, keyed 0, 1, 2 and so on. The fixture gives each test a fresh INI
 * in a temporary folder, so tests can plant raw entries through ini and check what the store makes
 * of them.
 */
#include "aim/AccountSettings.h"
#include "aim/PreferenceStore.h"
#include "base/Ini.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Members are initialized in declaration order: the folder exists before the INI path is taken
// from it, and the INI exists before the store is built over it.
class PreferenceStoreTest : public ::testing::Test {
protected:
    TempFolder folder;
    CIni ini{folder.File(L"Velmora.ini").c_str()};
    CPreferenceStore store{ini};
};

TEST_F(PreferenceStoreTest, SingleValuesAreUtf16HexAtTheSplitName)
{
    // Each character becomes four hex digits, low byte first. 'C' (0x0043) gives "4300" and ':'
    // gives "3A00", so the seven characters of C:\Logs give 28 digits.
    ASSERT_TRUE(store.WriteValue(L"aimcc.folders.logs", L"C:\\Logs"));
    EXPECT_EQ(L"43003A005C004C006F0067007300", ini.GetString(L"aimcc.folders", L"logs"));
    std::wstring value;
    ASSERT_TRUE(store.ReadValue(L"aimcc.folders.logs", value));
    EXPECT_EQ(L"C:\\Logs", value);

    EXPECT_FALSE(store.ReadValue(L"aimcc.never.written", value));
    // The 'G' is not a hex digit, so decoding fails and ReadValue reports the value as absent
    // rather than returning part of it.
    ini.WriteString(L"aimcc.connect", L"port", L"12G4");
    EXPECT_FALSE(store.ReadValue(L"aimcc.connect.port", value)) << "a stray character reads as missing";
    // With no dot the whole name serves as both section and key, and "x" is stored as "7800".
    ASSERT_TRUE(store.WriteValue(L"nodot", L"x"));
    EXPECT_EQ(L"7800", ini.GetString(L"nodot", L"nodot"));
}

TEST_F(PreferenceStoreTest, ListsAreSectionsAndWinOverSingleValues)
{
    // A stale key "5" is planted to show that WriteList replaces the whole section rather than
    // merging into it.
    ini.WriteString(L"aimcc.privacy.deniedUsers", L"5", L"7A00");
    ASSERT_TRUE(store.WriteList(L"aimcc.privacy.deniedUsers", {L"a", L"b"}));
    EXPECT_EQ(L"6100", ini.GetString(L"aimcc.privacy.deniedUsers", L"0"));
    EXPECT_EQ(L"6200", ini.GetString(L"aimcc.privacy.deniedUsers", L"1"));
    EXPECT_FALSE(ini.KeyExists(L"aimcc.privacy.deniedUsers", L"5"));

    // A single value under the same dotted name is written after the list, yet ReadList still
    // returns the list.
    ini.WriteString(L"aimcc.privacy", L"deniedUsers", L"6300");
    std::vector<std::wstring> items;
    ASSERT_TRUE(store.ReadList(L"aimcc.privacy.deniedUsers", items));
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b"}), items);

    std::vector<std::wstring> children;
    // Children gives the full dotted name of each list index in order, and false when no list
    // section exists.
    ASSERT_TRUE(store.Children(L"aimcc.privacy.deniedUsers", children));
    EXPECT_EQ((std::vector<std::wstring>{L"aimcc.privacy.deniedUsers.0", L"aimcc.privacy.deniedUsers.1"}), children);
    EXPECT_FALSE(store.Children(L"aimcc.privacy.permittedUsers", children));
}

TEST_F(PreferenceStoreTest, WritingAValueRemovesTheListThatWouldHideIt)
{
    ASSERT_TRUE(store.WriteList(L"aimcc.general.profile", {L"old", L"list"}));
    ASSERT_TRUE(store.WriteValue(L"aimcc.general.profile", L"<b>hi</b>"));
    EXPECT_FALSE(store.IsList(L"aimcc.general.profile"));
    std::wstring value;
    ASSERT_TRUE(store.ReadValue(L"aimcc.general.profile", value));
    EXPECT_EQ(L"<b>hi</b>", value);
}

TEST_F(PreferenceStoreTest, EraseTakesTheListOrTheValue)
{
    store.WriteList(L"aimcc.a.list", {L"x"});
    store.WriteValue(L"aimcc.a.value", L"y");
    // Erase removes whichever form the name has, and returns false once nothing is left to remove.
    EXPECT_TRUE(store.Erase(L"aimcc.a.list"));
    EXPECT_FALSE(store.IsList(L"aimcc.a.list"));
    EXPECT_TRUE(store.Erase(L"aimcc.a.value"));
    std::wstring value;
    EXPECT_FALSE(store.ReadValue(L"aimcc.a.value", value));
    EXPECT_FALSE(store.Erase(L"aimcc.a.value"));
}

TEST(AccountSettingsTest, SectionsAreNamedAfterTheScreenNameWithoutSpaces)
{
    // The screen name is appended after a dot with its spaces removed; an empty or all-space name
    // leaves the plain section.
    EXPECT_EQ(L"Settings.BL.JohnSmith", AccountSection(L"Settings.BL", L"John Smith"));
    EXPECT_EQ(L"Settings.BL", AccountSection(L"Settings.BL", L""));
    EXPECT_EQ(L"Settings.BL", AccountSection(L"Settings.BL", L"   "));

    // Only names that could break an INI line are refused: '=' anywhere, a leading '[' or ';', a
    // trailing ']', or a line break. A ';' inside a name passes.
    struct Case {
        const wchar_t* name;
        bool storable;
    } cases[] = {
        {L"John Smith", true}, {L"alice@example.com", true}, {L"a=b", false}, {L"[x", false},
        {L"x]", false},        {L";comment", false},         {L"a;b", true},  {L"line\nbreak", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.storable, IsStorableScreenName(c.name)) << testing::PrintToString(std::wstring(c.name));
}

TEST(AccountSettingsTest, AccountValuesFallBackToThePlainSection)
{
    TempFolder folder;
    CIni ini(folder.File(L"Velmora.ini").c_str());
    ini.WriteUInt(L"Settings.BL", L"SortAlpha", 1);
    ini.WriteUInt(L"Settings.BL.JohnSmith", L"ShowAlias", 0);
    ini.WriteString(L"Settings.MSG", L"Theme", L"Dusk");
    // Lookup tries the account section first, then the plain section, then the caller's default,
    // which is why a missing key gives 7.
    EXPECT_EQ(1u, ReadAccountUInt(ini, L"Settings.BL", L"John Smith", L"SortAlpha", 7));
    EXPECT_EQ(0u, ReadAccountUInt(ini, L"Settings.BL", L"John Smith", L"ShowAlias", 7));
    EXPECT_EQ(7u, ReadAccountUInt(ini, L"Settings.BL", L"John Smith", L"Missing", 7));
    EXPECT_FALSE(ReadAccountBool(ini, L"Settings.BL", L"John Smith", L"ShowAlias", true));
    // Alice has no section of her own, so SortAlpha=1 comes from the plain section.
    EXPECT_TRUE(ReadAccountBool(ini, L"Settings.BL", L"Alice", L"SortAlpha", false));
    EXPECT_EQ(L"Dusk", ReadAccountString(ini, L"Settings.MSG", L"Alice", L"Theme", L"Default"));
    // An empty string in the account section still counts as present, so it wins over both the
    // plain section and the default.
    ini.WriteString(L"Settings.MSG.Alice", L"Theme", L"");
    EXPECT_EQ(L"", ReadAccountString(ini, L"Settings.MSG", L"Alice", L"Theme", L"Default"));
}

} // namespace
