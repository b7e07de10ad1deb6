// Which theme folder and style sheet a conversation view uses, from
// settings anybody may have edited.
#include "conversation/ChatTheme.h"
#include "conversation/IEChatWnd.h"

#include "base/AppState.h"
#include "base/Folders.h"
#include "base/Ini.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ChatThemeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings file lives in the temporary folder, so every WriteString and DeleteSection
        // below changes only this test's copy.
        ini.SetPath(folder.File(L"Velmora.ini").c_str());
        // Only these three names exist on disk as themes, so any other name in a case has no
        // folder behind it.
        for (const wchar_t* theme : {L"Default", L"Blue", L"Green"})
            AddTheme(theme);
    }

    // A theme counts as present once its folder holds Base.htm. An ASSERT failing here returns
    // only from this helper, and gtest still marks the test as failed.
    void AddTheme(const std::wstring& name)
    {
        const std::wstring theme = ThemeFolder(name);
        ASSERT_TRUE(CreateFolderPath(theme));
        ASSERT_TRUE(WriteFileBytes(theme + L"Base.htm", "<html></html>"));
    }

    // The expected folder ends in a backslash, as ChooseThemeFolder's result does, so whole
    // strings can be compared.
    std::wstring ThemeFolder(const std::wstring& name) const { return folder.Path() + L"Themes\\Msgs\\" + name + L"\\"; }

    TempFolder folder;
    CIni ini;
};

} // namespace

// The account's Theme key wins, then the global one, then Default. An empty value counts as unset:
// in {L"Blue", L""} the empty account key lets "Blue" through. A name must also be a plain folder
// directly under Themes\Msgs, so parent steps, drive paths and the 300-character name all fall
// back to Default.
TEST_F(ChatThemeTest, AccountThenGlobalThenDefault)
{
    struct Case {
        const wchar_t* global;  // null: no key
        const wchar_t* account; // null: no key
        const wchar_t* theme;
    };
    const std::wstring tooLong(300, L'x');
    const Case cases[] = {
        {nullptr, nullptr, L"Default"},
        {L"", L"", L"Default"},
        {L"Blue", nullptr, L"Blue"},
        {L"Blue", L"Green", L"Green"},
        {nullptr, L"Green", L"Green"},
        {L"Blue", L"", L"Blue"},
        // Not there, or not a plain name inside the themes folder.
        {L"Missing", nullptr, L"Default"},
        {L"..\\..\\Windows", nullptr, L"Default"},
        {L"Blue\\..\\..", nullptr, L"Default"},
        {L"C:\\Themes\\Blue", nullptr, L"Default"},
        {L"..", nullptr, L"Default"},
        {tooLong.c_str(), nullptr, L"Default"},
    };
    const std::wstring data = folder.Path();
    for (const Case& c : cases) {
        // Both sections are cleared on every pass, so a key written for one case cannot carry over
        // into the next.
        ini.DeleteSection(L"Settings.MSG");
        // The account section is "Settings.MSG." followed by the account name without its space:
        // "Alice Demo" becomes "AliceDemo".
        ini.DeleteSection(L"Settings.MSG.AliceDemo");
        if (c.global)
            ini.WriteString(L"Settings.MSG", L"Theme", c.global);
        if (c.account)
            ini.WriteString(L"Settings.MSG.AliceDemo", L"Theme", c.account);
        // The streamed text names the failing case by its global and account values, with "-" for
        // a missing key.
        EXPECT_EQ(ThemeFolder(c.theme), ChooseThemeFolder(ini, data, L"Alice Demo", false))
            << (c.global ? c.global : L"-") << " / " << (c.account ? c.account : L"-");
    }
    // With the expression flag set, the global "Blue" is ignored and the folder is always
    // Themes\Expression under the data folder.
    ini.WriteString(L"Settings.MSG", L"Theme", L"Blue");
    EXPECT_EQ(data + L"Themes\\Expression\\", ChooseThemeFolder(ini, data, L"Alice Demo", true));
}

// The style follows the same order of account, global and default. The name becomes
// Styles/<name>.css, with its UTF-8 bytes percent-encoded where needed: "50%#1" turns into
// "50%25%231", and each é becomes %C3%A9. A name holding a slash or backslash falls back to
// Default.
TEST_F(ChatThemeTest, StyleSheetHref)
{
    struct Case {
        const wchar_t* global;
        const wchar_t* account;
        const wchar_t* href;
    };
    const Case cases[] = {
        {nullptr, nullptr, L"Styles/Default.css"},
        {L"", L"", L"Styles/Default.css"},
        {L"Night", nullptr, L"Styles/Night.css"},
        {L"Night", L"Compact", L"Styles/Compact.css"},
        {L"My Style", nullptr, L"Styles/My%20Style.css"},
        {L"50%#1", nullptr, L"Styles/50%25%231.css"},
        {L"\x00E9t\x00E9", nullptr, L"Styles/%C3%A9t%C3%A9.css"},
        {L"../../x", nullptr, L"Styles/Default.css"},
        {L"a\\b", nullptr, L"Styles/Default.css"},
    };
    for (const Case& c : cases) {
        ini.DeleteSection(L"Settings.MSG");
        ini.DeleteSection(L"Settings.MSG.AliceDemo");
        if (c.global)
            ini.WriteString(L"Settings.MSG", L"Style", c.global);
        if (c.account)
            ini.WriteString(L"Settings.MSG.AliceDemo", L"Style", c.account);
        EXPECT_EQ(c.href, ChooseStyleSheet(ini, L"Alice Demo", false)) << (c.global ? c.global : L"-");
    }
    // In expression mode the style is always Base.css, whatever the settings say.
    EXPECT_EQ(L"Base.css", ChooseStyleSheet(ini, L"Alice Demo", true));
}

TEST(ChatThemeFilesTest, FileUrlsOfLocalPaths)
{
    EXPECT_EQ(L"file:///C:/Program%20Files/Velmora/Themes/Msgs/Default/",
              FileUrlOfPath(L"C:\\Program Files\\Velmora\\Themes\\Msgs\\Default\\"));
    EXPECT_EQ(L"file:///D:/a%23b/c%27d%28e%29.png", FileUrlOfPath(L"D:\\a#b\\c'd(e).png"));
    EXPECT_EQ(L"C:\\data\\", DataFolderOf(L"C:\\data\\Velmora.ini"));
}

// A leading UTF-8 byte-order mark is dropped and the rest is decoded as UTF-8. An empty file and a
// missing file both give an empty string.
TEST(ChatThemeFilesTest, TemplatesAreUtf8WithOrWithoutMark)
{
    TempFolder folder;
    struct Case {
        const char* bytes;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF<p>caf\xC3\xA9</p>", L"<p>caf\x00E9</p>"},
        {"<p>$message$</p>", L"<p>$message$</p>"},
        {"", L""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteFileBytes(folder.File(L"t.htm"), c.bytes));
        EXPECT_EQ(c.text, ReadTemplateFile(folder.File(L"t.htm")));
    }
    EXPECT_EQ(L"", ReadTemplateFile(folder.File(L"missing.htm")));
}

// Only a file that exists inside the cache folder is accepted, given either as a path or as its
// file URL. Anything that leaves the folder through "..", names the folder itself, is remote, a
// UNC share, a script, relative or empty is refused.
TEST(ChatThemeFilesTest, WallpaperMoviesOnlyFromTheCache)
{
    TempFolder folder;
    const std::wstring cache = folder.Path() + L"cache\\";
    ASSERT_TRUE(CreateFolderPath(cache));
    ASSERT_TRUE(WriteFileBytes(cache + L"movie.swf", "FWS"));
    ASSERT_TRUE(WriteFileBytes(folder.File(L"elsewhere.swf"), "FWS"));
    struct Case {
        std::wstring path;
        bool accepted;
    };
    const Case cases[] = {
        {cache + L"movie.swf", true},
        {FileUrlOfPath(cache + L"movie.swf"), true},
        {cache + L"missing.swf", false},
        {folder.File(L"elsewhere.swf"), false},
        {cache + L"..\\elsewhere.swf", false},
        {cache, false},
        {L"http://example.com/movie.swf", false},
        {L"\\\\server\\share\\movie.swf", false},
        {L"javascript:alert(1)", false},
        {L"movie.swf", false},
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.accepted, IsCachedLocalFile(c.path, cache)) << c.path;
    // With an empty cache folder nothing is accepted, not even a file that exists.
    EXPECT_FALSE(IsCachedLocalFile(cache + L"movie.swf", L""));
}
