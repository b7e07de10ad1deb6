// What the theme and style combos list: theme folders that hold what a
// theme needs, and the style sheets of a message theme, sorted.
#include "settings/ThemeChoices.h"

#include "base/Folders.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "loose.xml" is a file, not a folder, so it is never listed. When a required file name is given,
// "Empty" is left out; with nullptr, every folder is listed. Sorting ignores case, giving "Blue",
// "Empty", "night". A missing folder or an empty path yields an empty list.
TEST(ThemeChoices, ListTheThemeFoldersAndTheirStyleSheets)
{
    TempFolder folder;
    const std::wstring app = folder.File(L"Themes\\App\\");
    for (const wchar_t* name : {L"night\\", L"Blue\\", L"Empty\\"})
        ASSERT_TRUE(CreateFolderPath(app + name));
    ASSERT_TRUE(WriteFileBytes(app + L"night\\config.xml", "<theme/>"));
    ASSERT_TRUE(WriteFileBytes(app + L"Blue\\config.xml", "<theme/>"));
    ASSERT_TRUE(WriteFileBytes(app + L"loose.xml", "<theme/>"));
    EXPECT_EQ((std::vector<std::wstring>{L"Blue", L"night"}), ThemeFolderNames(app, L"config.xml"));
    EXPECT_EQ((std::vector<std::wstring>{L"Blue", L"Empty", L"night"}), ThemeFolderNames(app, nullptr));
    EXPECT_TRUE(ThemeFolderNames(folder.File(L"Missing\\"), nullptr).empty());
    EXPECT_TRUE(ThemeFolderNames(L"", nullptr).empty());

    const std::wstring theme = folder.File(L"Themes\\Msgs\\Plain\\");
    ASSERT_TRUE(CreateFolderPath(theme + L"Styles\\"));
    ASSERT_TRUE(WriteFileBytes(theme + L"Styles\\Zebra.css", "p{}"));
    ASSERT_TRUE(WriteFileBytes(theme + L"Styles\\apple.CSS", "p{}"));
    ASSERT_TRUE(WriteFileBytes(theme + L"Styles\\notes.cssx", "p{}"));
    ASSERT_TRUE(WriteFileBytes(theme + L"Styles\\readme.txt", "hi"));
    // Only ".css" files count, matched without regard to case, so ".cssx" and ".txt" are left out.
    // The extension is stripped, and the names are sorted without regard to case, so "apple" comes
    // before "Zebra".
    EXPECT_EQ((std::vector<std::wstring>{L"apple", L"Zebra"}), ThemeStyleNames(theme));
}

} // namespace
