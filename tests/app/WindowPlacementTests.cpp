/*
 * Saves a real window's placement into an ini value under kWndPosSection, then reads it back and
 * applies it to a second window of the same class. The tests check that position and size come
 * back and that a minimized window returns normal and visible. They also check that records are
 * refused when cut short, hidden, given an unknown show state, an empty rectangle or a wrong
 * length field. The fixture gives each test its own temporary folder and ini file. Each TestWindow
 * destroys its window when it leaves scope.
 */
#include "base/Ini.h"
#include "base/WindowPlacement.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Owns one top-level window, created without WS_VISIBLE at 100,100 with size 300 by 200, so it
// starts hidden. Copying is deleted, so the handle is destroyed once, by the destructor.
class TestWindow {
public:
    TestWindow()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VlmPlacementTestWnd";
        // The class is registered on every construction. After the first one, RegisterClassW fails
        // because the class already exists. Its result is not checked, and creation still uses the
        // class registered the first time.
        RegisterClassW(&wc);
        hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"placement", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200,
                                nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~TestWindow() { DestroyWindow(hwnd_); }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    HWND hwnd() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

// GetWindowPlacement needs length set before the call. rcNormalPosition is the restored rectangle,
// which stays meaningful while a window is minimized or hidden.
RECT NormalRect(HWND hwnd)
{
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    GetWindowPlacement(hwnd, &placement);
    return placement.rcNormalPosition;
}

// Members are built in declaration order, so folder exists before file is taken from it, and file
// is set before ini is opened on its path. Reordering them would use file before it holds a value.
class WindowPlacementTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::wstring file = folder.File(L"Velmora.ini");
    CIni ini{file.c_str()};
};

TEST_F(WindowPlacementTest, SavedPlacementComesBackOnAnotherWindow)
{
    TestWindow saved;
    ASSERT_TRUE(saved.hwnd());
    // The window is moved to 150,120 and sized 420 by 310, away from the 100,100 and 300 by 200
    // every fresh TestWindow has. A restore that did nothing would then fail the rectangle
    // comparisons below.
    SetWindowPos(saved.hwnd(), nullptr, 150, 120, 420, 310, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(saved.hwnd(), SW_SHOWNORMAL);
    ASSERT_TRUE(SaveWindowPlacement(ini, saved.hwnd(), L"Chat"));
    // The stored value's length, 88, is twice the 44 bytes a WINDOWPLACEMENT takes.
    EXPECT_EQ(88u, ini.GetString(kWndPosSection, L"Chat").size());

    TestWindow restored;
    ASSERT_TRUE(RestoreWindowPlacement(ini, restored.hwnd(), L"Chat"));
    const RECT want = NormalRect(saved.hwnd());
    const RECT got = NormalRect(restored.hwnd());
    EXPECT_EQ(want.left, got.left);
    EXPECT_EQ(want.top, got.top);
    EXPECT_EQ(want.right, got.right);
    EXPECT_EQ(want.bottom, got.bottom);
    EXPECT_TRUE(IsWindowVisible(restored.hwnd()));
}

TEST_F(WindowPlacementTest, MinimizedWindowComesBackNormal)
{
    TestWindow saved;
    ShowWindow(saved.hwnd(), SW_SHOWNORMAL);
    // Minimizing after showing gives SW_SHOWMINIMIZED in the saved record. Restoring that record
    // must still leave the new window neither iconic nor hidden.
    ShowWindow(saved.hwnd(), SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(saved.hwnd()));
    ASSERT_TRUE(SaveWindowPlacement(ini, saved.hwnd(), L"Main"));
    WINDOWPLACEMENT stored;
    ASSERT_TRUE(ReadWindowPlacement(ini, L"Main", stored));
    EXPECT_EQ(static_cast<UINT>(SW_SHOWMINIMIZED), stored.showCmd);

    TestWindow restored;
    ASSERT_TRUE(RestoreWindowPlacement(ini, restored.hwnd(), L"Main"));
    EXPECT_FALSE(IsIconic(restored.hwnd()));
    EXPECT_TRUE(IsWindowVisible(restored.hwnd()));
}

TEST_F(WindowPlacementTest, IncompleteOrNonsenseRecordsAreNotApplied)
{
    WINDOWPLACEMENT good = {};
    // 44 is sizeof(WINDOWPLACEMENT). Each variant below differs from this record in one field
    // only, so a refusal points at that field.
    good.length = 44;
    good.showCmd = SW_SHOWNORMAL;
    good.rcNormalPosition = {10, 20, 310, 220};

    WINDOWPLACEMENT hidden = good;
    hidden.showCmd = SW_HIDE;
    WINDOWPLACEMENT bogusShow = good;
    bogusShow.showCmd = 4711;
    WINDOWPLACEMENT emptyRect = good;
    emptyRect.rcNormalPosition = {0, 0, 0, 0};
    WINDOWPLACEMENT wrongLength = good;
    wrongLength.length = 40;

    struct Case {
        const char* name;
        const void* bytes;
        DWORD size;
        bool usable;
    } cases[] = {
        {"complete", &good, 44, true},
        {"length field only", &good, 4, false},
        {"one byte short", &good, 43, false},
        {"hidden", &hidden, 44, false},
        {"unknown show state", &bogusShow, 44, false},
        {"empty rectangle", &emptyRect, 44, false},
        {"wrong length field", &wrongLength, 44, false},
    };
    // Every case overwrites the same Prefs value, so each result depends only on that case's
    // bytes. Sizes 4 and 43 show that a record shorter than 44 bytes is refused even when its
    // leading bytes match the good record.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ini.WriteBinary(kWndPosSection, L"Prefs", c.bytes, c.size);
        WINDOWPLACEMENT read;
        EXPECT_EQ(c.usable, ReadWindowPlacement(ini, L"Prefs", read));
    }

    // A value written as a plain string is refused by RestoreWindowPlacement. The window keeps its
    // normal rectangle and stays hidden, as a fresh TestWindow is.
    ini.WriteString(kWndPosSection, L"Prefs", L"2C000000");
    TestWindow window;
    const RECT before = NormalRect(window.hwnd());
    EXPECT_FALSE(RestoreWindowPlacement(ini, window.hwnd(), L"Prefs"));
    EXPECT_EQ(before.left, NormalRect(window.hwnd()).left);
    EXPECT_FALSE(IsWindowVisible(window.hwnd()));
}

} // namespace
