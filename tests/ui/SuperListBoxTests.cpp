/*
 * Tests CSuperListBoxWnd's reports to its parent. Each test builds the list box inside a
 * CTestParent, drives it with messages and reads the WM_COMMAND codes the parent recorded. A table
 * of list changes checks three things: each reported change arrives once, it arrives after the row
 * count has already changed, and failed changes and selection report nothing. Further tests cover
 * the scroll bar show and hide codes, the top-row code posted after a paint, and how the space
 * below the last row is filled. That last test reads back pixels painted into a memory bitmap.
 */
#include "tests/ui/UiTestWindows.h"
#include "ui/ControlNotifications.h"
#include "ui/SuperListBoxWnd.h"

#include <gtest/gtest.h>

#include <windowsx.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kListId = 5;

// Each LB_ADDSTRING goes through the list's own window procedure, so these rows can raise insert
// codes of their own; callers clear or filter them afterwards.
void AddRows(HWND list, int count)
{
    for (int i = 0; i < count; ++i)
        ListBox_AddString(list, (L"row " + std::to_wstring(i)).c_str());
}

// One row of the change table: the message and its arguments, the single code expected (none when
// zero) and the row count expected afterwards.
struct ChangeCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    const wchar_t* text; // lParam for the string messages
    LPARAM lParam;
    WORD code; // 0: nothing is reported
    int countAfter;
};

// The list holds three rows before each case.
const ChangeCase kChangeCases[] = {
    {"AddingIsInserting", LB_ADDSTRING, 0, L"new", 0, kNotifyStringInserted, 4},
    {"InsertingAtTheTop", LB_INSERTSTRING, 0, L"new", 0, kNotifyStringInserted, 4},
    {"InsertingAtTheEnd", LB_INSERTSTRING, static_cast<WPARAM>(-1), L"new", 0, kNotifyStringInserted, 4},
    {"InsertingPastTheEndFails", LB_INSERTSTRING, 9, L"new", 0, 0, 3},
    {"Deleting", LB_DELETESTRING, 1, nullptr, 0, kNotifyStringDeleted, 2},
    {"DeletingANonexistentRowFails", LB_DELETESTRING, 3, nullptr, 0, 0, 3},
    {"SettingTheItemHeight", LB_SETITEMHEIGHT, 0, nullptr, 24, kNotifyItemHeightSet, 3},
    {"AnItemHeightBeyond255Fails", LB_SETITEMHEIGHT, 0, nullptr, 256, 0, 3},
    {"SelectingChangesNothing", LB_SETCURSEL, 1, nullptr, 0, 0, 3},
};

// With three rows, index 9 and row 3 are both out of range, so those cases expect no code and an
// unchanged count. An item height of 256 is likewise expected to be refused.
class ListChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ListChangeTest, TheParentHearsAfterTheListChanged)
{
    const ChangeCase& c = GetParam();
    CTestParent parent;
    CSuperListBoxWnd list;
    ASSERT_TRUE(list.Create(parent.Hwnd(), kListId, WS_VISIBLE, 0, {10, 10, 200, 150}));
    AddRows(list.Hwnd(), 3);
    std::vector<int> countWhenTold;
    // Reading the count inside the callback shows when the parent was told. For LB_ADDSTRING on
    // three rows the callback must already see 4, so a report sent before the row was stored would
    // fail the check below.
    parent.onCommand = [&](const RecordedCommand&) { countWhenTold.push_back(ListBox_GetCount(list.Hwnd())); };
    // Drops the insert codes raised by AddRows, so only the case's own message is judged.
    parent.commands.clear();

    // The string messages take the text pointer as lParam; the others take the number from the
    // table.
    const LPARAM lParam = c.text ? reinterpret_cast<LPARAM>(c.text) : c.lParam;
    SendMessageW(list.Hwnd(), c.message, c.wParam, lParam);

    // Only codes from kNotifyStringInserted to kNotifyItemHeightSet are compared, so other reports
    // the list may send do not disturb the check.
    const std::vector<WORD> changes = parent.CodesBetween(kNotifyStringInserted, kNotifyItemHeightSet);
    if (c.code) {
        // ASSERT rather than EXPECT: once exactly one code is confirmed, Last below cannot return
        // null.
        ASSERT_EQ(std::vector<WORD>{c.code}, changes);
        const RecordedCommand* told = parent.Last(c.code);
        EXPECT_EQ(kListId, told->id);
        // As with any WM_COMMAND from a control, lParam carries the control's own window.
        EXPECT_EQ(reinterpret_cast<LPARAM>(list.Hwnd()), told->lParam);
        EXPECT_EQ(c.countAfter, countWhenTold.back());
    } else {
        EXPECT_TRUE(changes.empty());
    }
    // Checked in every case, so a failed insert or delete must also leave the rows as they were.
    EXPECT_EQ(c.countAfter, ListBox_GetCount(list.Hwnd()));
    DestroyWindow(list.Hwnd());
}

INSTANTIATE_TEST_SUITE_P(Cases, ListChangeTest, ::testing::ValuesIn(kChangeCases),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

TEST(SuperListBoxTest, ReportsTheScrollBarComingAndGoing)
{
    CTestParent parent;
    parent.itemHeight = 16;
    CSuperListBoxWnd list;
    // The window is 64 pixels high (74 - 10), and LBS_NOINTEGRALHEIGHT keeps that height. Three
    // 16-pixel rows need 48 pixels and fit; ten rows need 160 and do not.
    ASSERT_TRUE(list.Create(parent.Hwnd(), kListId, WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT,
                            0, {10, 10, 200, 74}));
    const auto scrollCodes = [&] { return parent.CodesBetween(kNotifyScrollBarShown, kNotifyScrollBarHidden); };

    AddRows(list.Hwnd(), 3);
    // Three rows fit, so no scroll code yet.
    EXPECT_TRUE(scrollCodes().empty());
    AddRows(list.Hwnd(), 7);
    EXPECT_EQ(std::vector<WORD>{kNotifyScrollBarShown}, scrollCodes());
    // The style bit confirms the bar is really present, not only reported.
    EXPECT_TRUE(GetWindowLongPtrW(list.Hwnd(), GWL_STYLE) & WS_VSCROLL);

    while (ListBox_GetCount(list.Hwnd()) > 2)
        ListBox_DeleteString(list.Hwnd(), 0);
    // Only one hide code comes while deleting from ten rows down to two: the list reports changes
    // of state, not each deletion.
    EXPECT_EQ((std::vector<WORD>{kNotifyScrollBarShown, kNotifyScrollBarHidden}), scrollCodes());
    DestroyWindow(list.Hwnd());
}

TEST(SuperListBoxTest, ReportsANewFirstVisibleRowByPostingAfterPaint)
{
    CTestParent parent;
    CSuperListBoxWnd list;
    ASSERT_TRUE(list.Create(parent.Hwnd(), kListId, WS_VISIBLE | WS_VSCROLL, 0, {10, 10, 200, 110}));
    AddRows(list.Hwnd(), 30);
    UpdateWindow(list.Hwnd());
    PumpPending();
    // The first paint and pump flush any report caused by showing the list, so only the scroll
    // below is counted.
    parent.commands.clear();

    ListBox_SetTopIndex(list.Hwnd(), 12);
    // UpdateWindow paints at once, but the report it causes is still queued, as the next check
    // shows.
    UpdateWindow(list.Hwnd());
    const auto topCodes = [&] { return parent.CodesBetween(kNotifyTopIndexChanged, kNotifyTopIndexChanged); };
    // Posted from the paint, not sent: it arrives through the queue.
    EXPECT_TRUE(topCodes().empty());
    // Dispatches queued messages until the parent has the code.
    EXPECT_TRUE(PumpUntil([&] { return !topCodes().empty(); }));
    EXPECT_EQ(1u, topCodes().size());

    // A paint without scrolling reports nothing new.
    InvalidateRect(list.Hwnd(), nullptr, TRUE);
    UpdateWindow(list.Hwnd());
    PumpPending();
    // The top row is still 12, so the test expects no second report: only a change of top row is
    // reported, not each paint.
    EXPECT_EQ(1u, topCodes().size());
    DestroyWindow(list.Hwnd());
}

// Paints the list box into a 32-bit picture of its client area, first
// filled with green so that unpainted pixels show.
std::vector<DWORD> PaintInto(HWND list, SIZE size)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size.cx;
    // A negative height makes the DIB top-down, so pixel (x, y) sits at index y * cx + x, which is
    // how callers index the result.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    ScopedGdiObject bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap.get());
    RECT all = {0, 0, size.cx, size.cy};
    ScopedGdiObject green(CreateSolidBrush(RGB(0, 255, 0)));
    FillRect(dc, &all, static_cast<HBRUSH>(green.get()));
    // The memory DC goes in wParam; the test relies on the list painting into that DC instead of
    // its on-screen window.
    SendMessageW(list, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    // GDI may batch drawing, so it is flushed before the bits are read.
    GdiFlush();
    const auto* first = static_cast<const DWORD*>(bits);
    std::vector<DWORD> pixels(first, first + size.cx * size.cy);
    SelectObject(dc, previous);
    DeleteDC(dc);
    // The top byte of 32-bit DIB pixels is not kept meaningful by GDI drawing, so it is cleared
    // and only RGB is compared.
    for (DWORD& pixel : pixels)
        pixel &= 0x00FFFFFF;
    return pixels;
}

constexpr DWORD kRed = 0x00FF0000; // as 32-bit DIB pixels: 0x00RRGGBB
constexpr DWORD kBlue = 0x000000FF;
constexpr DWORD kWhite = 0x00FFFFFF;

TEST(SuperListBoxTest, FillsBelowTheLastRowWithTheParentsBrushAlignedToTheBackground)
{
    // An 8x8 pattern with one red pixel at its origin: where the red pixels
    // land shows where the brush's origin is.
    std::vector<DWORD> pattern(64, kBlue);
    // biHeight of -8 makes the bitmap top-down, so pattern[0] is the top-left pixel, the brush's
    // origin.
    pattern[0] = kRed;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = 8;
    info.bmiHeader.biHeight = -8;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    ScopedGdiObject patternBitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    std::copy(pattern.begin(), pattern.end(), static_cast<DWORD*>(bits));
    ScopedGdiObject brush(CreatePatternBrush(static_cast<HBITMAP>(patternBitmap.get())));

    CTestParent parent;
    parent.itemHeight = 20;
    // The parent returns this brush for WM_CTLCOLORLISTBOX and paints every row white in
    // WM_DRAWITEM.
    parent.listBrush = static_cast<HBRUSH>(brush.get());
    CSuperListBoxWnd list;
    // At (13, 21) in the parent, so the pattern's origin falls at (3, 3)
    // modulo 8 in the list box.
    ASSERT_TRUE(list.Create(parent.Hwnd(), kListId, WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT, 0,
                            {13, 21, 113, 121}));
    // Two 20-pixel rows cover y 0 to 39, so from y 40 down is the space below the last row.
    AddRows(list.Hwnd(), 2);
    const SIZE size = {100, 100};
    const std::vector<DWORD> pixels = PaintInto(list.Hwnd(), size);
    const auto at = [&](int x, int y) { return pixels[y * size.cx + x]; };

    EXPECT_EQ(kWhite, at(50, 10)) << "a row, drawn by the parent";
    EXPECT_EQ(kWhite, at(50, 30)) << "a row, drawn by the parent";
    // Worked check: 3 % 8 == 3 and 43 % 8 == 3, so (3, 43) holds the pattern's red pixel; (11, 51)
    // and (91, 99) follow the same rule.
    EXPECT_EQ(kRed, at(3, 43));
    EXPECT_EQ(kRed, at(11, 51));
    EXPECT_EQ(kRed, at(91, 99));
    EXPECT_EQ(kBlue, at(4, 43));
    EXPECT_EQ(kBlue, at(3, 44));
    // Red would fall at (0, 40) if the brush were aligned to the list box's own corner, since 40 %
    // 8 == 0; blue there shows the alignment follows the parent.
    EXPECT_EQ(kBlue, at(0, 40));
    DestroyWindow(list.Hwnd());
}

} // namespace
