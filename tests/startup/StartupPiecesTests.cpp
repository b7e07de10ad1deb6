// The pieces of start-up that take plain data: command-line hand-offs, the
// text check for WM_COPYDATA records, the portable log-folder repair, the
// tray menu's states and the main window's colour and placement rules.
#include "app/AppMessages.h"
#include "app/CommandLine.h"
#include "app/Program.h"
#include "app/Startup.h"
#include "base/CopyData.h"
#include "buddylist/MainWnd.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The cases show the rules: the prefix is case-insensitive, the text ends at the first space ("bob
// smith" gives "bob"), text is required only when withText is set, and an empty text, a non-hex
// handle or trailing junk after the hex ("12x") fails.
TEST(CommandLineTest, WindowHandoffsAreParsedAndBounded)
{
    struct Case {
        const wchar_t* argument;
        bool withText;
        bool ok;
        ULONG_PTR window;
        std::wstring text;
    } cases[] = {
        {L"IM|1A2B|alice", true, true, 0x1A2B, L"alice"},
        {L"im|ff|bob smith", true, true, 0xFF, L"bob"},
        {L"IM|1A2B", true, false, 0x1A2B, L""},
        {L"IM|1A2B|", true, false, 0x1A2B, L""},
        {L"IM|zz|alice", true, false, 0, L""},
        {L"IM|", true, false, 0, L""},
        {L"SG|BEEF", false, true, 0xBEEF, L""},
        {L"EX|12x", false, false, 0x12, L""},
        {L"IM|10|", true, false, 0x10, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.argument)));
        HWND window = nullptr;
        std::wstring text;
        EXPECT_EQ(c.ok, ParseWindowHandoff(c.argument, c.withText, window, text));
        // For failing cases the outputs are not checked, so the window and text fields there
        // document intent only.
        if (c.ok) {
            EXPECT_EQ(c.window, reinterpret_cast<ULONG_PTR>(window));
            EXPECT_EQ(c.text, text);
        }
    }
    // A name longer than the hand-off can carry is cut, not overrun.
    HWND window = nullptr;
    std::wstring text;
    ASSERT_TRUE(ParseWindowHandoff(L"IM|1|" + std::wstring(300, L'n'), true, window, text));
    // 300 characters of text are cut to 126, the same limit the process-level IM test sees.
    EXPECT_EQ(126u, text.size());
}

TEST(CopyDataTest, OnlyWholeTerminatedTextsAreRead)
{
    // good holds 23 characters plus a terminator, 48 bytes in all; the failing cases are a null
    // pointer, zero size, an odd size (7 bytes), no terminator, a terminator before the end
    // ("ab\0cd" is 12 bytes with a NUL at index 2), and 6 bytes, which cuts off the terminator.
    const wchar_t good[] = L"aim:goim?screenname=bob";
    const wchar_t unterminated[4] = {L'a', L'b', L'c', L'd'};
    const wchar_t early[] = L"ab\0cd";
    struct Case {
        const char* name;
        const void* data;
        unsigned long size;
        bool ok;
    } cases[] = {
        {"whole text", good, sizeof(good), true},
        {"null pointer", nullptr, 8, false},
        {"empty", good, 0, false},
        {"odd size", good, 7, false},
        {"no terminator", unterminated, sizeof(unterminated), false},
        {"terminator before the end", early, sizeof(early), false},
        {"size short of the text", good, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring text;
        EXPECT_EQ(c.ok, ReadCopyDataText(c.data, c.size, text));
        if (c.ok) {
            EXPECT_EQ(good, text);
        }
    }
}

// The cases show the rule: a stored drive letter follows the settings file's drive (E: becomes
// F:); the same letter in another case is kept as stored; UNC paths on either side, or a stored
// bare drive, are left as they are.
TEST(StartupTest, PortableLogFolderFollowsTheDrive)
{
    struct Case {
        const wchar_t* stored;
        const wchar_t* settings;
        const wchar_t* expected;
    } cases[] = {
        {L"E:\\Velmora\\Logs", L"F:\\Velmora\\Velmora.ini", L"F:\\Velmora\\Logs"},
        {L"f:\\Velmora\\Logs", L"F:\\Velmora\\Velmora.ini", L"f:\\Velmora\\Logs"},
        {L"\\\\server\\share\\Logs", L"F:\\Velmora\\Velmora.ini", L"\\\\server\\share\\Logs"},
        {L"E:\\Logs", L"\\\\server\\Velmora\\Velmora.ini", L"E:\\Logs"},
        {L"E:", L"F:\\Velmora.ini", L"E:"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, RepairLogFolderDrive(c.stored, c.settings)) << testing::PrintToString(std::wstring(c.stored));
}

TEST(TrayMenuTest, ItemsGreyWhenLockedOrOffline)
{
    struct Case {
        bool locked;
        bool online;
        // The expected enabled states of each item, in the order of the checks below.
        bool signOff, status, settings, show, lock, exit;
    } cases[] = {
        {false, false, false, false, true, true, true, true},
        {false, true, true, true, true, true, true, true},
        {true, true, false, false, false, false, true, false},
    };
    // With every feature built, only the situation greys items.
    CFeatureSet all;
    for (int f = 0; f < static_cast<int>(Feature::Count); ++f)
        all.Add(static_cast<Feature>(f));
    for (const Case& c : cases) {
        HMENU menu = BuildTrayMenu(c.locked, c.online, all);
        auto enabled = [&](UINT id) { return !(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED); };
        EXPECT_EQ(c.signOff, enabled(7002));
        EXPECT_EQ(c.status, enabled(7001));
        EXPECT_EQ(c.settings, enabled(7003));
        EXPECT_EQ(c.show, enabled(7004));
        EXPECT_EQ(c.lock, enabled(7005));
        EXPECT_EQ(c.exit, enabled(7006));
        // The tray menu always has 10 entries, whatever greys, so positions such as the status
        // item at index 2 stay fixed.
        EXPECT_EQ(10, GetMenuItemCount(menu));
        DestroyMenu(menu);
    }
}

TEST(TrayMenuTest, ItemsOfMissingFeaturesAreGreyed)
{
    // Online and unlocked, so only the missing features can grey items: without StatusMenu and the
    // lock feature those two items are grey.
    HMENU menu = BuildTrayMenu(false, true, CFeatureSet{Feature::Settings});
    auto enabled = [&](UINT id) { return !(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED); };
    EXPECT_FALSE(enabled(CAppMessages::kTrayStatus)) << "no status menu";
    EXPECT_FALSE(enabled(CAppMessages::kTrayLock)) << "no application lock";
    EXPECT_TRUE(enabled(CAppMessages::kTraySettings));
    EXPECT_TRUE(enabled(CAppMessages::kTraySignOff));
    EXPECT_TRUE(enabled(CAppMessages::kTrayShowList));
    EXPECT_TRUE(enabled(CAppMessages::kTrayExit));
    DestroyMenu(menu);

    // What the program is built with today: every item of the tray leads
    // somewhere.
    menu = BuildTrayMenu(false, true, CProgram::BuiltFeatures());
    for (UINT id : {CAppMessages::kTrayStatus, CAppMessages::kTraySignOff, CAppMessages::kTrayShowList,
                    CAppMessages::kTrayLock, CAppMessages::kTrayExit, CAppMessages::kTraySettings})
        EXPECT_TRUE(enabled(id)) << id;
    DestroyMenu(menu);
}

TEST(TrayMenuTest, TheStatusItemCarriesTheStatusMenuOnlyWhileEnabled)
{
    const CFeatureSet status{Feature::StatusMenu};
    struct Case {
        bool locked;
        bool online;
        bool carried;
    } cases[] = {{false, true, true}, {false, false, false}, {true, true, false}};
    for (const Case& c : cases) {
        HMENU statusMenu = CreatePopupMenu();
        AppendMenuW(statusMenu, MF_STRING, CAppMessages::kStatusCommandOffset + 1, L"Available");
        // The status item is enabled only when online and unlocked; when it can't carry the
        // submenu, BuildTrayMenu destroys it, which IsMenu confirms.
        HMENU menu = BuildTrayMenu(c.locked, c.online, status, statusMenu);
        // The status item is the third; a greyed one holds no submenu, and
        // the submenu it did not take is gone rather than leaked.
        EXPECT_EQ(c.carried, GetSubMenu(menu, 2) == statusMenu) << c.locked << c.online;
        EXPECT_EQ(c.carried, IsMenu(statusMenu) != FALSE);
        DestroyMenu(menu);
    }
}

// COLORREF stores red in its low byte, so GetRValue reads 0x80 from the dark colour and 0x81 from
// the light one; for 0xF9F6EC red is 0xEC, and the result must be darker than that.
TEST(MainWindowRulesTest, GradientLightensDarkAndDarkensLight)
{
    // 0x808080 counts as dark, 0x808081 as light.
    const COLORREF dark = 0x808080;
    const COLORREF light = 0x808081;
    EXPECT_GT(GetRValue(GradientFor(dark)), GetRValue(dark));
    EXPECT_LT(GetRValue(GradientFor(light)), GetRValue(light));
    EXPECT_LT(GetRValue(GradientFor(0xF9F6EC)), 0xEC);
}

TEST(MainWindowRulesTest, PlacementOffEveryMonitorComesBack)
{
    const RECT onScreen = {100, 100, 300, 470};
    // A rectangle already on a monitor keeps its top-left corner.
    const RECT got = KeepOnScreen(onScreen);
    EXPECT_EQ(onScreen.left, got.left);
    EXPECT_EQ(onScreen.top, got.top);

    const RECT gone = {3000, 2000, 3200, 2370};
    // A rectangle on no monitor is moved inside the primary work area while keeping its 200 × 370
    // size.
    const RECT back = KeepOnScreen(gone);
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_GE(back.left, work.left);
    EXPECT_LE(back.right, work.right);
    EXPECT_LE(back.bottom, work.bottom);
    EXPECT_EQ(200, back.right - back.left);
    EXPECT_EQ(370, back.bottom - back.top);
}

} // namespace
