/*
 * Parameterized tests of the notifications that the superclassed tab, list box, edit and combo box
 * controls send their parent. CTestParent records each command's code, id and lParam and can be
 * given an answer per code. Mouse messages are sent straight to each control, and the first code
 * in the mouse range is compared with a table where 0 means none expected. Left-press tests set
 * the parent's answer to kNotifyLButtonDown and check whether the clicked item gets selected;
 * combo tests press keys in the combo's edit and check that only Delete asks the parent.
 */
#include "tests/ui/UiTestWindows.h"
#include "ui/ControlNotifications.h"
#include "ui/SubclsWnd.h"
#include "ui/SuperComboBoxWnd.h"
#include "ui/SuperEditWnd.h"
#include "ui/SuperListBoxWnd.h"
#include "ui/TabWnd.h"

#include <gtest/gtest.h>

#include <windowsx.h>

#include <string>
#include <vector>

namespace {

constexpr int kTabId = 100;
constexpr int kListId = 101;
constexpr int kEditId = 102;
constexpr int kComboId = 2;

void AddTabs(HWND tab, int count)
{
    for (int i = 0; i < count; ++i) {
        std::wstring text = L"tab " + std::to_wstring(i);
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        // &text[0] gives the non-const pointer pszText needs; text lives until after the insert.
        item.pszText = &text[0];
        TabCtrl_InsertItem(tab, i, &item);
    }
}

void AddRows(HWND list, int count)
{
    for (int i = 0; i < count; ++i)
        ListBox_AddString(list, (L"row " + std::to_wstring(i)).c_str());
}

POINT Center(const RECT& rect)
{
    // Integer halves; a rectangle {0, 0, 100, 21} gives (50, 10).
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

LPARAM At(POINT point)
{
    // Low word x, high word y, both in the control's client coordinates.
    return MAKELPARAM(point.x, point.y);
}

// The first mouse notification (codes 0x6 to 0xE) the parent got, 0 if none.
WORD FirstMouseCode(const CTestParent& parent, HWND control)
{
    for (const RecordedCommand& command : parent.commands) {
        // Only the first code in range counts; the command must also carry the control's id and
        // handle.
        if (command.code >= kNotifyMouseHover && command.code <= kNotifyScrollBarHidden) {
            EXPECT_EQ(GetDlgCtrlID(control), command.id);
            EXPECT_EQ(reinterpret_cast<LPARAM>(control), command.lParam);
            return command.code;
        }
    }
    return 0;
}

struct MouseCase {
    const char* name;
    UINT message;
    WORD tabCode;
    WORD listCode;
    WORD editCode;
    // Right and middle buttons would open the edit control's context menu.
    bool sendToEdit;
};

// A 0 means that control must send no mouse code; the list box gives 0 for right double-click and
// middle-up where the tab gives 0xB and 0xD, and the edit reports only hover and leave.
const MouseCase kMouseCases[] = {
    {"Hover", WM_MOUSEHOVER, 0x6, 0x6, 0x6, true},
    {"Leave", WM_MOUSELEAVE, 0x7, 0x7, 0x7, true},
    {"Move", WM_MOUSEMOVE, 0x8, 0x8, 0, true},
    {"LeftDown", WM_LBUTTONDOWN, 0x9, 0x9, 0, true},
    {"LeftDoubleClick", WM_LBUTTONDBLCLK, 0x9, 0x9, 0, true},
    {"LeftUp", WM_LBUTTONUP, 0xA, 0xA, 0, true},
    {"RightDown", WM_RBUTTONDOWN, 0xB, 0xB, 0, false},
    {"RightDoubleClick", WM_RBUTTONDBLCLK, 0xB, 0, 0, false},
    {"RightUp", WM_RBUTTONUP, 0xC, 0xC, 0, false},
    {"MiddleUp", WM_MBUTTONUP, 0xD, 0, 0, false},
};

class MouseNotificationTest : public ::testing::TestWithParam<MouseCase> {
protected:
    WORD CodeFor(HWND control)
    {
        parent_.commands.clear();
        // (8, 8) lies inside every control; ReleaseCapture keeps a capture taken by a button-down
        // from redirecting the next case.
        SendMessageW(control, GetParam().message, 0, MAKELPARAM(8, 8));
        ReleaseCapture();
        return FirstMouseCode(parent_, control);
    }

    CTestParent parent_;
};

TEST_P(MouseNotificationTest, EachControlTellsItsParent)
{
    const MouseCase& c = GetParam();
    CTabWnd tab;
    CSuperListBoxWnd list;
    CSuperEditWnd edit;
    ASSERT_TRUE(tab.Create(parent_.Hwnd(), kTabId, WS_VISIBLE, 0, {10, 10, 300, 50}));
    // LBS_NOTIFY lets the list box send its parent notifications.
    ASSERT_TRUE(list.Create(parent_.Hwnd(), kListId, WS_VISIBLE | LBS_NOTIFY, 0, {10, 60, 200, 160}));
    ASSERT_TRUE(edit.Create(parent_.Hwnd(), kEditId, WS_VISIBLE, 0, {10, 170, 200, 190}));
    AddTabs(tab.Hwnd(), 2);
    AddRows(list.Hwnd(), 2);

    EXPECT_EQ(c.tabCode, CodeFor(tab.Hwnd()));
    EXPECT_EQ(c.listCode, CodeFor(list.Hwnd()));
    if (c.sendToEdit) {
        EXPECT_EQ(c.editCode, CodeFor(edit.Hwnd()));
    }
    DestroyWindow(tab.Hwnd());
    DestroyWindow(list.Hwnd());
    DestroyWindow(edit.Hwnd());
}

INSTANTIATE_TEST_SUITE_P(Cases, MouseNotificationTest, ::testing::ValuesIn(kMouseCases),
                         [](const ::testing::TestParamInfo<MouseCase>& info) { return info.param.name; });

enum ControlKind { kTab, kList };

struct PressCase {
    ControlKind kind;
    LRESULT answer;
    bool selects;
};

const PressCase kPressCases[] = {
    {kTab, 0, true},
    {kTab, 1, false},
    {kList, 0, true},
    {kList, 1, false},
};

class LeftPressTest : public ::testing::TestWithParam<PressCase> {};

// The parent sees the press before the control and can keep it from
// selecting what was clicked.
TEST_P(LeftPressTest, ANonZeroAnswerKeepsTheControlFromHandlingIt)
{
    const PressCase& c = GetParam();
    CTestParent parent;
    // The parent returns c.answer for the left-press notification: 0 lets the press through, 1
    // refuses it.
    parent.answers[kNotifyLButtonDown] = c.answer;
    CTabWnd tab;
    CSuperListBoxWnd list;
    HWND control = nullptr;
    RECT target = {};
    int before = 0;
    if (c.kind == kTab) {
        ASSERT_TRUE(tab.Create(parent.Hwnd(), kTabId, WS_VISIBLE, 0, {10, 10, 390, 50}));
        control = tab.Hwnd();
        AddTabs(control, 3);
        TabCtrl_GetItemRect(control, 2, &target);
        before = TabCtrl_GetCurSel(control);
    } else {
        ASSERT_TRUE(list.Create(parent.Hwnd(), kListId, WS_VISIBLE, 0, {10, 10, 200, 150}));
        control = list.Hwnd();
        AddRows(control, 3);
        ListBox_GetItemRect(control, 2, &target);
        before = ListBox_GetCurSel(control);
    }
    // The target item 2 must not already be selected, or a refused press would look like an
    // allowed one.
    ASSERT_NE(2, before);
    parent.commands.clear();

    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, At(Center(target)));
    SendMessageW(control, WM_LBUTTONUP, 0, At(Center(target)));
    ReleaseCapture();

    const int after = c.kind == kTab ? TabCtrl_GetCurSel(control) : ListBox_GetCurSel(control);
    // Answer 0 moves the selection to item 2; answer 1 leaves it at before.
    EXPECT_EQ(c.selects ? 2 : before, after);
    ASSERT_FALSE(parent.commands.empty());
    // The left-press notification is the first thing the parent records, so it is asked before
    // anything else is sent.
    EXPECT_EQ(kNotifyLButtonDown, parent.commands.front().code);
    DestroyWindow(control);
}

INSTANTIATE_TEST_SUITE_P(Cases, LeftPressTest, ::testing::ValuesIn(kPressCases),
                         [](const ::testing::TestParamInfo<PressCase>& info) {
                             // Gives names such as TabRefused and ListBoxAllowed.
                             return std::string(info.param.kind == kTab ? "Tab" : "ListBox") +
                                    (info.param.answer ? "Refused" : "Allowed");
                         });

struct ComboKeyCase {
    const char* name;
    UINT key;
    LRESULT answer;
    bool asks;
    const wchar_t* textAfter;
};

// Only an answer of 1 swallows Delete; 0 and 2 both let it clear the text. Other keys are never
// asked about, even with answer 1.
const ComboKeyCase kComboKeyCases[] = {
    {"DeleteAnsweredOneIsSwallowed", VK_DELETE, 1, true, L"joe blow"},
    {"DeleteAnsweredZeroDeletes", VK_DELETE, 0, true, L""},
    {"DeleteAnsweredTwoDeletes", VK_DELETE, 2, true, L""},
    {"OtherKeysAreNotAskedAbout", VK_LEFT, 1, false, L"joe blow"},
};

class ComboEditKeyTest : public ::testing::TestWithParam<ComboKeyCase> {};

TEST_P(ComboEditKeyTest, TheParentMayClaimTheDeleteKey)
{
    const ComboKeyCase& c = GetParam();
    CTestParent parent;
    parent.answers[kNotifyComboDeleteKey] = c.answer;
    CSuperComboBoxWnd combo;
    ASSERT_TRUE(combo.Create(parent.Hwnd(), kComboId, WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0,
                             {10, 10, 200, 160}));
    // The combo's edit is found by kComboEditId and must already be subclassed, or the Delete
    // notification could not be sent.
    HWND edit = GetDlgItem(combo.Hwnd(), kComboEditId);
    ASSERT_NE(nullptr, edit);
    EXPECT_EQ(edit, combo.EditHwnd());
    EXPECT_NE(nullptr, CSubclsWnd::FromHandle(edit));

    SetWindowTextW(combo.Hwnd(), L"joe blow");
    // Selecting all text makes Delete clear it to an empty string.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    parent.commands.clear();
    // lParam 1 is a repeat count of one.
    SendMessageW(edit, WM_KEYDOWN, c.key, 1);

    wchar_t text[64] = {};
    GetWindowTextW(edit, text, ARRAYSIZE(text));
    EXPECT_STREQ(c.textAfter, text);
    const RecordedCommand* asked = parent.Last(kNotifyComboDeleteKey);
    ASSERT_EQ(c.asks, asked != nullptr);
    if (asked) {
        EXPECT_EQ(kComboId, asked->id);
        // The notification carries the combo's id and handle, not the edit's.
        EXPECT_EQ(reinterpret_cast<LPARAM>(combo.Hwnd()), asked->lParam);
    }
    DestroyWindow(combo.Hwnd());
    // Destroying the combo also clears its remembered edit handle.
    EXPECT_EQ(nullptr, combo.EditHwnd());
}

INSTANTIATE_TEST_SUITE_P(Cases, ComboEditKeyTest, ::testing::ValuesIn(kComboKeyCases),
                         [](const ::testing::TestParamInfo<ComboKeyCase>& info) { return info.param.name; });

} // namespace
