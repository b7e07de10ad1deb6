// The main window in this process, on a settings file of its own.
#include "base/AppState.h"
#include "base/MediaLibrary.h"
#include "base/ScopedHandle.h"
#include "base/WindowPlacement.h"
#include "buddylist/MainWnd.h"
#include "tests/common/MenuClicker.h"
#include "tests/common/TestSupport.h"
#include "ui/ColourPickerMenu.h"

#include <gtest/gtest.h>

namespace {

// Lets a test put the window into the docked state that docking will set.
class TestMainWnd : public CMainWnd {
public:
    // Writes the inherited flag directly and changes nothing else, so the close test can reach the
    // docked branch without going through docking.
    void SetDocked(bool docked) { docked_ = docked; }
};

class MainWndTest : public ::testing::Test {
protected:
    // Every test gets its own settings file inside a fresh temporary folder, so it starts with no
    // stored keys unless it writes them before Create.
    void SetUp() override { Settings().SetPath(folder.File(L"Velmora.ini").c_str()); }
    void TearDown() override
    {
        // Guarded so that a test that never got a window does not destroy a null handle.
        if (main.Hwnd())
            DestroyWindow(main.Hwnd());
        // Cleared only after the window is destroyed, so any settings the window writes while
        // going down still land in this test's own file.
        Settings().SetPath(nullptr);
    }

    // Declared before the window, so members are destroyed in reverse order and the window goes
    // before its settings folder.
    TempFolder folder;
    TestMainWnd main;
};

TEST_F(MainWndTest, StartsOnTheSignOnPaneWithItsMenuBar)
{
    ASSERT_TRUE(main.Create(nullptr));
    // WM_USER with both parameters zero answers the id of the pane currently shown.
    EXPECT_EQ(kSignOnPaneId, SendMessageW(main.Hwnd(), WM_USER, 0, 0));
    ASSERT_NE(nullptr, main.MenuBar());
    // One toolbar button for each title of the main menu.
    EXPECT_EQ(4, static_cast<int>(SendMessageW(main.MenuBar()->ToolbarHwnd(), TB_BUTTONCOUNT, 0, 0)));
    // The pane fills what the menu bar leaves.
    RECT pane;
    GetWindowRect(main.SignOnPane()->Hwnd(), &pane);
    // Converts both corners of the screen rectangle to main-window client coordinates, so the
    // pane's top can be compared with the bar's height.
    MapWindowPoints(nullptr, main.Hwnd(), reinterpret_cast<POINT*>(&pane), 2);
    EXPECT_EQ(main.MenuBar()->Height(), pane.top);

    // Once the buddy list pane is up, the query answers 0 rather than a pane id.
    CPaneWnd::ShowPane(main.BuddyListPane(), false);
    EXPECT_EQ(0, SendMessageW(main.Hwnd(), WM_USER, 0, 0));
    CPaneWnd::ShowPane(main.SignOnProgressPane(), false);
    EXPECT_EQ(kSignOnProgressPaneId, SendMessageW(main.Hwnd(), WM_USER, 0, 0));
}

TEST_F(MainWndTest, MenuBarFollowsTheSetting)
{
    // Written before Create, so the window is built without a menu bar and the pane area starts at
    // 0.
    Settings().WriteBool(L"General", L"ShowMainMenu", false);
    ASSERT_TRUE(main.Create(nullptr));
    EXPECT_EQ(nullptr, main.MenuBar());
    EXPECT_EQ(0, main.PaneArea().top);
    // Adding the bar later pushes the pane area down by exactly the bar's height.
    main.ShowMenuBar(1);
    ASSERT_NE(nullptr, main.MenuBar());
    EXPECT_EQ(main.MenuBar()->Height(), main.PaneArea().top);
}

TEST_F(MainWndTest, ColoursAreKeptAndWritten)
{
    Settings().WriteUInt(L"General", L"WndBGCol", 0x102030);
    ASSERT_TRUE(main.Create(nullptr));
    EXPECT_EQ(0x102030u, main.BackgroundColor());
    // Taking the stored colours in writes nothing: the default stays unwritten.
    EXPECT_FALSE(Settings().KeyExists(L"General", L"WndTextCol"));
    // The setter writes the new colour through to the settings at once and derives the gradient
    // from it.
    main.SetBackgroundColor(0x808080);
    EXPECT_EQ(0x808080u, Settings().GetUInt(L"General", L"WndBGCol", 0));
    EXPECT_EQ(GradientFor(0x808080), main.GradientColor());
    main.SetTextColor(0x0000FF);
    EXPECT_EQ(0x0000FFu, Settings().GetUInt(L"General", L"WndTextCol", 0));
}

TEST_F(MainWndTest, TheColourSubmenuColoursTheBackgroundAndTheText)
{
    // Loaded as a data file only, so its resources can be read without running any of its code.
    ScopedModule media(LoadLibraryExW((ExeFolder() + L"VLMMedia.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    SetMediaModule(media.get());
    main.SetFeatures(CFeatureSet{Feature::ColourPicker});
    ASSERT_TRUE(main.Create(nullptr));
    CColourPickerMenu* picker = main.ColourPicker();
    ASSERT_NE(nullptr, picker);
    // The View menu carries it as its colour submenu, with the target boxes
    // and the default entry.
    HMENU view = GetSubMenu(main.Menu(), 2);
    bool found = false;
    for (int i = 0; i < GetMenuItemCount(view); ++i)
        found = found || GetSubMenu(view, i) == picker->Menu();
    EXPECT_TRUE(found);
    EXPECT_EQ(4, GetMenuItemCount(picker->Menu()));
    EXPECT_EQ(0xF9F6ECu, picker->Default(0));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), picker->Default(1));

    // Target 0 (the background) from the palette: its bottom right is black.
    CColourPickerMenu::SetCurrentTarget(0);
    // For this 120 by 101 item, the point 2 px left of and 3 px above the palette's bottom-right
    // corner falls in the bottom-right (black) cell; the pick is only recorded here and applied by
    // the palette command below.
    const RECT item = {0, 0, 120, 101};
    const RECT palette = CColourPickerMenu::PaletteRect(item);
    ASSERT_TRUE(picker->PickFromPalette(item, {palette.right - 2, palette.bottom - 3}));
    main.OnCommand(kColourPaletteItem);
    EXPECT_EQ(0u, main.BackgroundColor());
    // The fallback of 1 makes a missing key fail, where a fallback of 0 could not be told apart
    // from black.
    EXPECT_EQ(0u, Settings().GetUInt(L"General", L"WndBGCol", 1));
    EXPECT_EQ(GradientFor(0), main.GradientColor());

    // Target 1 (the text) has nothing picked: the palette command leaves it.
    main.SetTextColor(0x123456);
    main.OnCommand(kColourSelectorItem); // from the keyboard: the other target
    EXPECT_EQ(1, CColourPickerMenu::CurrentTarget());
    main.OnCommand(kColourPaletteItem);
    EXPECT_EQ(0x123456u, main.TextColor());
    // The default entry resets only the current target, which is now the text, so the background
    // stays black.
    main.OnCommand(kColourDefaultItem);
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), main.TextColor());
    EXPECT_EQ(0u, main.BackgroundColor());

    CColourPickerMenu::SetCurrentTarget(0);
    main.OnCommand(kColourDefaultItem);
    // Back on target 0, the default entry restores the background's own default.
    EXPECT_EQ(0xF9F6ECu, main.BackgroundColor());

    // Hiding the menu bar lets the picker go with the menu.
    main.ShowMenuBar(0);
    EXPECT_EQ(nullptr, main.ColourPicker());
    // The window goes while the media module is still set; the module is then unset before the
    // ScopedModule frees it at scope end.
    DestroyWindow(main.Hwnd());
    SetMediaModule(nullptr);
}

TEST_F(MainWndTest, APaletteClickInTheViewMenuColoursTheText)
{
    ScopedModule media(LoadLibraryExW((ExeFolder() + L"VLMMedia.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    SetMediaModule(media.get());
    main.SetFeatures(CFeatureSet{Feature::ColourPicker});
    ASSERT_TRUE(main.Create(nullptr));
    // The current target is static and shared between tests, so each test sets it and puts it back
    // before it ends.
    CColourPickerMenu::SetCurrentTarget(0);
    HMENU colours = main.ColourPicker()->Menu();
    // The submenu opened as the menu bar opens it, owned by the main window:
    // the second target box, then the palette's white cell.
    CMenuClicker clicker({
        [](HWND, HMENU menu) {
            const RECT item = MenuItemOnScreen(menu, kColourSelectorItem);
            // 12 px right of the selector item's centre and 11 px below its top lands on the
            // second target box.
            return POINT{(item.left + item.right) / 2 + 12, item.top + 11};
        },
        [](HWND, HMENU menu) {
            const RECT palette = CColourPickerMenu::PaletteRect(MenuItemOnScreen(menu, kColourPaletteItem));
            // 2 px in from the palette's left and 3 px up from its bottom lands on the white cell.
            return POINT{palette.left + 2, palette.bottom - 3};
        },
    });
    // The owner must be foreground for the popup to take the simulated clicks.
    SetForegroundWindow(main.Hwnd());
    TrackPopupMenuEx(colours, TPM_LEFTALIGN | TPM_TOPALIGN, 100, 100, main.Hwnd(), nullptr);
    // Runs the commands the menu posted while it was open, so the colour is applied before the
    // checks.
    PumpPending();
    EXPECT_EQ(2u, clicker.Clicks());
    EXPECT_EQ(1, CColourPickerMenu::CurrentTarget());
    EXPECT_EQ(RGB(255, 255, 255), main.TextColor());
    EXPECT_EQ(0xF9F6ECu, main.BackgroundColor());
    CColourPickerMenu::SetCurrentTarget(0);
    DestroyWindow(main.Hwnd());
    SetMediaModule(nullptr);
}

TEST_F(MainWndTest, ClosingHidesAndSavesUnlessDocked)
{
    ASSERT_TRUE(main.Create(nullptr));
    ASSERT_TRUE(IsWindowVisible(main.Hwnd()));
    SendMessageW(main.Hwnd(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(main.Hwnd()));
    EXPECT_TRUE(IsWindow(main.Hwnd()));
    WINDOWPLACEMENT saved;
    ASSERT_TRUE(ReadWindowPlacement(Settings(), L"Main", saved));

    // Removed so the next check shows whether a docked close writes the placement again.
    Settings().DeleteKey(L"WndPos", L"Main");
    main.SetDocked(true);
    ShowWindow(main.Hwnd(), SW_SHOWNORMAL);
    SendMessageW(main.Hwnd(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(Settings().KeyExists(L"WndPos", L"Main"));
}

TEST_F(MainWndTest, ViewSwitchesFlipTheirSettings)
{
    ASSERT_TRUE(main.Create(nullptr));
    SendMessageW(main.Hwnd(), WM_COMMAND, 310, 0);
    // Each read's fallback is the opposite of the expected value, so a key that was never written
    // fails the check.
    EXPECT_TRUE(Settings().GetBool(L"Settings.BL", L"SortAlpha", false));
    SendMessageW(main.Hwnd(), WM_COMMAND, 310, 0);
    EXPECT_FALSE(Settings().GetBool(L"Settings.BL", L"SortAlpha", true));

    SendMessageW(main.Hwnd(), WM_COMMAND, 312, 0);
    EXPECT_TRUE(GetWindowLongPtrW(main.Hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    SendMessageW(main.Hwnd(), WM_COMMAND, 301, 0);
    // Dropping the app-window style leaves the window visible; a second toggle puts the style
    // back.
    EXPECT_FALSE(GetWindowLongPtrW(main.Hwnd(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_TRUE(IsWindowVisible(main.Hwnd()));
    SendMessageW(main.Hwnd(), WM_COMMAND, 301, 0);
    EXPECT_TRUE(GetWindowLongPtrW(main.Hwnd(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
}

TEST_F(MainWndTest, ClosingWithAutomaticHeightKeepsTheSavedPlacement)
{
    const INT32 autoHeight[3] = {1, 0, 80};
    // With this block stored, closing must not write a placement.
    Settings().WriteBinary(L"Settings.BL", L"AutoAdjustHeight", autoHeight, sizeof(autoHeight));
    ASSERT_TRUE(main.Create(nullptr));
    SendMessageW(main.Hwnd(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(Settings().KeyExists(L"WndPos", L"Main"));
}

TEST_F(MainWndTest, SnapsToTheWorkAreaEdges)
{
    ASSERT_TRUE(main.Create(nullptr));
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT rect;
    GetWindowRect(main.Hwnd(), &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;

    // SWP_NOSIZE moves the window without resizing it.
    SetWindowPos(main.Hwnd(), nullptr, work.left + 10, work.top + 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    GetWindowRect(main.Hwnd(), &rect);
    EXPECT_EQ(work.left + 10, rect.left) << "no snapping while the setting is off";

    // Takes effect at the next move, with no need to recreate the window.
    Settings().WriteBool(L"Settings.BL", L"SnapToScreen", true);
    struct Case {
        int x, y;
        int wantX, wantY;
    } cases[] = {
        {work.left + 10, work.top + 100, work.left, work.top + 100},
        {work.right - width - 12, work.top + 5, work.right - width, work.top},
        {work.left + 40, work.bottom - height - 7, work.left + 40, work.bottom - height},
        {work.left + 40, work.top + 13, work.left + 40, work.top + 13},
    };
    for (const Case& c : cases) {
        // Width and height are passed explicitly, so the right and bottom cases keep the measured
        // size.
        SetWindowPos(main.Hwnd(), nullptr, c.x, c.y, width, height, SWP_NOZORDER);
        GetWindowRect(main.Hwnd(), &rect);
        EXPECT_EQ(c.wantX, rect.left) << c.x << "," << c.y;
        EXPECT_EQ(c.wantY, rect.top) << c.x << "," << c.y;
    }
}

TEST_F(MainWndTest, NoticesOpenAndCloseTheNoticeBar)
{
    ASSERT_TRUE(main.Create(nullptr));
    const int before = main.PaneArea().top;
    main.AddNotice(LoadIconW(nullptr, IDI_ERROR), L"Sign-on failed: the server did not answer in time. (0x80040213)");
    EXPECT_GT(main.PaneArea().top, before);
    main.ClearNotices();
    // Clearing the notices gives back exactly the pane top the window had before.
    EXPECT_EQ(before, main.PaneArea().top);
}

TEST_F(MainWndTest, ShortLivedInstancesReachItThroughCopyData)
{
    ASSERT_TRUE(main.Create(nullptr));
    COPYDATASTRUCT exit = {};
    exit.dwData = 28;
    // The record carries no payload; SendMessageW returns only after the window has handled it.
    SendMessageW(main.Hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&exit));
    MSG msg;
    bool quit = false;
    // The record posts the exit command, which posts the quit message.
    while (!quit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            quit = true;
        else
            DispatchMessageW(&msg);
    }
    EXPECT_TRUE(quit);
}

} // namespace
