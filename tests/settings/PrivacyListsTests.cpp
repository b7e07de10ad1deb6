// The privacy page's lists in the settings file: names numbered from 0 as
// they are added, the network's limit kept, a removal leaving the rest.
#include "settings/PrivacyLists.h"

#include "aim/PreferenceStore.h"
#include "base/Ini.h"
#include "settings/SettingsPrefs.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PrivacyLists, NamesAreNumberedFromZeroKeptWithinTheLimitAndRemovedAlone)
{
    TempFolder folder;
    CIni ini(folder.File(L"Velmora.ini").c_str());
    // The prefs write and the store reads, both on the same settings file.
    CStoreSettingsPrefs prefs(ini);
    const CPreferenceStore store(ini);
    const std::wstring list = L"aimcc.privacy.deniedUsers";
    // The list is read back from the file before each call, so every edit starts from what is
    // stored now.
    auto names = [&] {
        std::vector<std::wstring> read;
        store.ReadList(list, read);
        return read;
    };

    EXPECT_EQ(PrivacyEdit::Done, AddPrivacyName(prefs, list, names(), L"Spam Bot", 2));
    EXPECT_EQ(PrivacyEdit::Done, AddPrivacyName(prefs, list, names(), L"Troll", 2));
    // With a limit of 2 and two names stored, the third is refused as Full.
    EXPECT_EQ(PrivacyEdit::Full, AddPrivacyName(prefs, list, names(), L"Third", 2));
    // A limit of 0 would refuse any name, yet blank and bracketed names come back BadName, so the
    // name is checked before the limit.
    EXPECT_EQ(PrivacyEdit::BadName, AddPrivacyName(prefs, list, names(), L"  ", 0));
    EXPECT_EQ(PrivacyEdit::BadName, AddPrivacyName(prefs, list, names(), L"x]\r\n[General", 0));
    EXPECT_EQ((std::vector<std::wstring>{L"Spam Bot", L"Troll"}), names());
    std::wstring first;
    EXPECT_TRUE(store.ReadValue(list + L".0", first)) << "the first name is element 0";
    EXPECT_EQ(L"Spam Bot", first);

    EXPECT_EQ(PrivacyEdit::NotListed, RemovePrivacyName(prefs, list, names(), L"Nobody"));
    // Removal matches the normalised name: spambot removes Spam Bot and TROLL removes Troll, and
    // the other name stays listed.
    EXPECT_EQ(PrivacyEdit::Done, RemovePrivacyName(prefs, list, names(), L"spambot"));
    EXPECT_EQ(std::vector<std::wstring>{L"Troll"}, names());
    EXPECT_EQ(PrivacyEdit::Done, RemovePrivacyName(prefs, list, names(), L"TROLL"));
    EXPECT_TRUE(names().empty());
}

} // namespace
