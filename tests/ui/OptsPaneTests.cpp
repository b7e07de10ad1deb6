/*
 * Tests the options pane: a list box of typed option rows, built by OptsPaneTest in a top-level
 * host that records every WM_NOTIFY the pane sends. Round trips go through the COptionsRows
 * setters and getters and check the text each row shows. The other tests drive the list with
 * messages sent directly, such as clicks, keys, typed characters and selection changes, and check
 * which in-place editor opens, when it commits, what the host is told, and how dependent and
 * greyed rows react. The setters exercised here raise no notification; user actions do.
 */
#include "base/LangStrings.h"
#include "base/ScopedHandle.h"
#include "tests/common/TestSupport.h"
#include "ui/OptsPane.h"
#include "ui/WindowKinds.h"
#include "ui/WindowText.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <windowsx.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Row IDs come back as the idFrom of each notification; kMissing matches no row and exercises the
// getters' defaults.
enum RowId : int {
    kHeader = 10,
    kYesNo = 11,
    kSpin = 12,
    kChoice = 13,
    kList = 14,
    kText = 15,
    kPassword = 16,
    kFile = 17,
    kFolder = 18,
    kColour = 19,
    kFont = 20,
    kStatic = 21,
    kClick = 22,
    kInfo = 23,
    kMissing = 999,
};

// One WM_NOTIFY as the host received it: wParam carries the pane's control ID and hdr.idFrom the
// row ID.
struct Notice {
    WPARAM controlId;
    UINT_PTR rowId;
    UINT code;
    COptionsItem* item;
};

// A top-level window that holds the options pane and a button after it (the
// next tab stop), and records the pane's notifications.
class COptionsHost {
public:
    // Passes this as the create parameter so Proc can store it at WM_NCCREATE; registering again
    // for a later fixture fails only because the class already exists.
    COptionsHost()
    {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &COptionsHost::Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VlmOptionsTestHost";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        RegisterClassExW(&wc);
        // WS_EX_CONTROLPARENT lets tab navigation pass from the pane's children to the button.
        hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, wc.lpszClassName, L"", WS_POPUP | WS_CLIPCHILDREN, 20, 20, 420,
                               460, nullptr, nullptr, wc.hInstance, this);
        // The next tab stop after the pane, which the Tab key test expects to receive focus.
        button = CreateWindowExW(0, L"Button", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 420, 80, 24, hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(5)), wc.hInstance, nullptr);
        ShowWindow(hwnd, SW_SHOW);
    }
    ~COptionsHost() { DestroyWindow(hwnd); }

    std::vector<UINT> Codes() const
    {
        std::vector<UINT> codes;
        for (const Notice& notice : notices)
            codes.push_back(notice.code);
        return codes;
    }

    HWND hwnd = nullptr;
    HWND button = nullptr;
    std::vector<Notice> notices;
    // Read from the rows while the notification is being handled.
    std::function<void(const Notice&)> onNotice;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Until WM_NCCREATE stores the pointer the user data is zero, so messages before it skip
        // the host.
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        auto* host = reinterpret_cast<COptionsHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (host && message == WM_NOTIFY) {
            const auto* notice = reinterpret_cast<const NMOPTIONSITEM*>(lParam);
            // Recorded before onNotice runs so the callback sees it as notices.back().
            host->notices.push_back({wParam, notice->hdr.idFrom, notice->hdr.code, notice->item});
            if (host->onNotice)
                host->onNotice(host->notices.back());
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
};

// Creates the pane in the host and adds one row of each kind in RowId order, then clears the
// notices so adding rows is not counted.
class OptsPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loaded as a data file for its strings; TearDown clears the language module before the
        // handle is closed.
        lang_.reset(LoadLibraryExW((ExeFolder() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        SetLangModule(lang_.get());
        ASSERT_TRUE(pane.Create(host.hwnd, {0, 0, 400, 400}));
        COptionsRows& rows = pane.Rows();
        rows.AddItem(std::make_unique<COptionsHeaderItem>(kHeader, L"Group"));
        rows.AddItem(std::make_unique<COptionsYesNoItem>(kYesNo, L"Switch"));
        rows.AddItem(std::make_unique<COptionsUpDownItem>(kSpin, L"Number", 0, 100));
        rows.AddItem(std::make_unique<COptionsCBoxItem>(kChoice, L"Choice"));
        // Choices get indexes 0, 1 and 2 in the order added.
        for (const wchar_t* choice : {L"red", L"green", L"blue"})
            rows.AddItemChoice(kChoice, choice);
        rows.AddItem(std::make_unique<COptionsCBoxEditItem>(
            kList, L"Names",
            [this](HWND, bool add, const std::wstring& text, COptionsCBoxEditItem&) {
                checked.push_back((add ? L"+" : L"-") + text);
                return text != L"refused";
            }));
        rows.AddItem(std::make_unique<COptionsEditItem>(kText, L"Text"));
        rows.AddItem(std::make_unique<COptionsEditItem>(kPassword, L"Password", true));
        // The filter holds an embedded null, so its length of 7 is given explicitly.
        rows.AddItem(std::make_unique<COptionsFileEditItem>(kFile, L"File", std::wstring(L"All\0*.*", 7), true));
        rows.AddItem(std::make_unique<COptionsFolderEditItem>(kFolder, L"Folder"));
        rows.AddItem(std::make_unique<COptionsColourItem>(kColour, L"Colour"));
        rows.AddItem(std::make_unique<COptionsFontItem>(kFont, L"Font"));
        rows.AddItem(std::make_unique<COptionsStaticItem>(kStatic, L"Static", L"value"));
        rows.AddItem(std::make_unique<COptionsClickItem>(kClick, L"Click me", 0));
        rows.AddItem(std::make_unique<COptionsInfoTipItem>(kInfo, L"Some words of explanation"));
        host.notices.clear();
    }
    void TearDown() override { SetLangModule(nullptr); }

    HWND List() const { return pane.List(); }
    // Only for IDs that exist, since FindItem's result is dereferenced.
    int IndexOf(int id) const { return pane.IndexOf(*pane.Rows().FindItem(id)); }
    RECT RowRect(int id) const
    {
        RECT rect = {};
        ListBox_GetItemRect(List(), IndexOf(id), &rect);
        return rect;
    }
    void Click(POINT point) const
    {
        SendMessageW(List(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
        SendMessageW(List(), WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
    }
    // The middle of a row's value cell, or of its label cell.
    POINT ValuePoint(int id) const
    {
        const RECT rect = RowRect(id);
        // The value cell starts LabelWidth pixels from the row's left; a row from 0 to 400 with a
        // label width of 100 gives x = 250.
        return {(rect.left + pane.LabelWidth() + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    POINT LabelPoint(int id) const
    {
        const RECT rect = RowRect(id);
        // Same example: the label cell's middle is at x = 50.
        return {rect.left + pane.LabelWidth() / 2, (rect.top + rect.bottom) / 2};
    }
    void Select(int id) const { ListBox_SetCurSel(List(), IndexOf(id)); }
    // lParam 0: no repeat count or scan code is passed.
    void Key(HWND window, WPARAM key) const { SendMessageW(window, WM_KEYDOWN, key, 0); }
    void Type(HWND field, const std::wstring& text) const
    {
        // One WM_CHAR per character, so the edit handles them as typed keys.
        for (wchar_t c : text)
            SendMessageW(field, WM_CHAR, c, 0);
    }
    // Looks among the list's direct children; null means no editor of that class is open.
    HWND Editor(const wchar_t* className) const { return FindWindowExW(List(), nullptr, className, nullptr); }

    ScopedModule lang_;
    COptionsHost host;
    COptsPane pane;
    // Every ask the list row's callback received, in order.
    std::vector<std::wstring> checked;
};

TEST_F(OptsPaneTest, IsAnOptionsPaneHoldingItsOwnList)
{
    EXPECT_EQ(kKindOptionsPane, pane.Kind());
    EXPECT_EQ(kOptsPaneControlId, GetDlgCtrlID(pane.Hwnd()));
    wchar_t className[64] = {};
    GetClassNameW(List(), className, ARRAYSIZE(className));
    EXPECT_STREQ(kOptionsListClassName, className);
    EXPECT_EQ(pane.Rows().Count(), ListBox_GetCount(List()));
    // The label column fits the longest label that counts ("Password").
    EXPECT_GT(pane.LabelWidth(), 0);
}

// number is compared with get's result; rows with no typed getter use NothingOf and expect 0, so
// only their shown text matters.
struct RoundTrip {
    const char* name;
    std::function<void(COptionsRows&)> set;
    int id;
    int number; // what the row's typed getter returns
    std::function<int(const COptionsRows&, int)> get;
    const wchar_t* shown;
};

int YesNoOf(const COptionsRows& rows, int id) { return rows.GetItemYesNo(id); }
int NumberOf(const COptionsRows& rows, int id) { return rows.GetItemNumber(id); }
int ChoiceOf(const COptionsRows& rows, int id) { return rows.GetItemChoice(id); }
// The COLORREF has red in the low byte, so RGB(1, 2, 3) reads back as 0x030201.
int ColourOf(const COptionsRows& rows, int id) { return static_cast<int>(rows.GetItemColour(id)); }
int NothingOf(const COptionsRows&, int) { return 0; }

// A yes/no row stores 2 for yes and 1 for no, and zero becomes no. Numbers are clamped to the spin
// row's 0 to 100, so 150 reads 100 and -5 reads 0. A choice outside the list keeps its index but
// shows nothing.
const RoundTrip kRoundTrips[] = {
    {"YesIsTwo", [](COptionsRows& r) { r.SetItemYesNo(kYesNo, kOptionYes); }, kYesNo, 2, YesNoOf, L"Yes"},
    {"NoIsOne", [](COptionsRows& r) { r.SetItemYesNo(kYesNo, kOptionNo); }, kYesNo, 1, YesNoOf, L"No"},
    {"YesNoNeverHoldsZero", [](COptionsRows& r) { r.SetItemYesNo(kYesNo, 0); }, kYesNo, 1, YesNoOf, L"No"},
    {"NumberInRange", [](COptionsRows& r) { r.SetItemNumber(kSpin, 42); }, kSpin, 42, NumberOf, L"42"},
    {"NumberAboveRange", [](COptionsRows& r) { r.SetItemNumber(kSpin, 150); }, kSpin, 100, NumberOf, L"100"},
    {"NumberBelowRange", [](COptionsRows& r) { r.SetItemNumber(kSpin, -5); }, kSpin, 0, NumberOf, L"0"},
    {"ChoiceByIndex", [](COptionsRows& r) { r.SetItemChoice(kChoice, 1); }, kChoice, 1, ChoiceOf, L"green"},
    {"ChoiceByTextIgnoresCase", [](COptionsRows& r) { r.SelectItemChoice(kChoice, L"BLUE"); }, kChoice, 2,
     ChoiceOf, L"blue"},
    {"ChoiceOutsideShowsNothing", [](COptionsRows& r) { r.SetItemChoice(kChoice, 7); }, kChoice, 7, ChoiceOf,
     L""},
    {"ListEntriesCounted",
     [](COptionsRows& r) {
         r.AddItemListEntry(kList, L"a");
         r.AddItemListEntry(kList, L"b");
     },
     kList, 0, NothingOf, L"2 entries"},
    {"OneListEntry", [](COptionsRows& r) { r.AddItemListEntry(kList, L"a"); }, kList, 0, NothingOf, L"1 entry"},
    {"Text", [](COptionsRows& r) { r.SetItemText(kText, L"hello"); }, kText, 0, NothingOf, L"hello"},
    {"PasswordHidden", [](COptionsRows& r) { r.SetItemText(kPassword, L"secret"); }, kPassword, 0, NothingOf,
     L"(saved)"},
    {"PasswordEmpty", [](COptionsRows& r) { r.SetItemText(kPassword, L""); }, kPassword, 0, NothingOf,
     L"(not set)"},
    {"FilePath", [](COptionsRows& r) { r.SetItemText(kFile, L"C:\\a.wav"); }, kFile, 0, NothingOf, L"C:\\a.wav"},
    {"FolderPath", [](COptionsRows& r) { r.SetItemText(kFolder, L"C:\\Logs"); }, kFolder, 0, NothingOf,
     L"C:\\Logs"},
    {"Colour", [](COptionsRows& r) { r.SetItemColour(kColour, RGB(1, 2, 3)); }, kColour, 0x030201, ColourOf,
     L"R:1, G:2, B:3"},
    {"StaticValue", [](COptionsRows& r) { r.SetItemValueText(kStatic, L"shown"); }, kStatic, 0, NothingOf,
     L"shown"},
    // Setters of another row type change nothing.
    {"NumberOnAYesNoRow", [](COptionsRows& r) { r.SetItemNumber(kYesNo, 2); }, kYesNo, 1, YesNoOf, L"No"},
    {"TextOnAChoiceRow", [](COptionsRows& r) { r.SetItemText(kChoice, L"x"); }, kChoice, -1, ChoiceOf, L""},
    // Getters of a missing row give the defaults.
    {"MissingYesNo", [](COptionsRows&) {}, kMissing, 1, YesNoOf, L""},
    {"MissingNumber", [](COptionsRows&) {}, kMissing, 0, NumberOf, L""},
    {"MissingChoice", [](COptionsRows&) {}, kMissing, -1, ChoiceOf, L""},
    {"MissingColour", [](COptionsRows&) {}, kMissing, 0xFFFFFF, ColourOf, L""},
};

class OptsRoundTripTest : public OptsPaneTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(OptsRoundTripTest, ValueComesBackAndIsShown)
{
    const RoundTrip& c = GetParam();
    c.set(pane.Rows());
    EXPECT_EQ(c.number, c.get(pane.Rows(), c.id));
    EXPECT_EQ(c.shown, pane.Rows().GetItemValueText(c.id));
    // Setting a value is not a change by the user.
    EXPECT_TRUE(host.notices.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, OptsRoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) { return info.param.name; });

TEST_F(OptsPaneTest, TextAndFontValuesComeBack)
{
    pane.Rows().SetItemText(kText, L"first");
    EXPECT_EQ(L"first", pane.Rows().GetItemText(kText));
    LOGFONTW font = {};
    wcscpy_s(font.lfFaceName, L"Tahoma");
    font.lfHeight = -13;
    pane.Rows().SetItemFont(kFont, font);
    LOGFONTW back = {};
    ASSERT_TRUE(pane.Rows().GetItemFont(kFont, back));
    EXPECT_STREQ(L"Tahoma", back.lfFaceName);
    EXPECT_EQ(-13, back.lfHeight);
    // The font's shown text starts with the face name and a comma.
    EXPECT_EQ(0u, pane.Rows().GetItemValueText(kFont).find(L"Tahoma, "));
    // A missing row answers false.
    EXPECT_FALSE(pane.Rows().GetItemFont(kMissing, back));
}

TEST_F(OptsPaneTest, SeveralFilesAreJoinedWithCommas)
{
    // With the flag set a non-empty old value gets the new one joined after a comma; without it,
    // or when the old is empty, the new value replaces it.
    EXPECT_EQ(L"b", COptionsFileEditItem::CombineForTest(L"a", L"b", false));
    EXPECT_EQ(L"a,b", COptionsFileEditItem::CombineForTest(L"a", L"b", true));
    EXPECT_EQ(L"b", COptionsFileEditItem::CombineForTest(L"", L"b", true));
}

TEST_F(OptsPaneTest, DependentRowsFollowTheirControllingRow)
{
    COptionsRows& rows = pane.Rows();
    rows.SetItemDependsOn(kSpin, kYesNo);
    // The choice row follows the spin row's number; so it follows the switch
    // too, through the spin row.
    rows.SetItemDependsOn(kChoice, kSpin, 5);
    rows.SetItemNumber(kSpin, 5);
    // The switch starts at No, so the spin row greys and the choice row with it.
    EXPECT_FALSE(rows.FindItem(kSpin)->Enabled());
    EXPECT_FALSE(rows.FindItem(kChoice)->Enabled());

    rows.SetItemYesNo(kYesNo, kOptionYes);
    EXPECT_TRUE(rows.FindItem(kSpin)->Enabled());
    EXPECT_TRUE(rows.FindItem(kChoice)->Enabled());

    // 6 is not the required 5, so only the choice row greys.
    rows.SetItemNumber(kSpin, 6);
    EXPECT_FALSE(rows.FindItem(kChoice)->Enabled());
    rows.SetItemNumber(kSpin, 5);

    // The user switching it off greys both again.
    Select(kYesNo);
    // Enter on a selected switch row flips it, here from Yes to No, and the dependents follow.
    Key(List(), VK_RETURN);
    EXPECT_EQ(kOptionNo, rows.GetItemYesNo(kYesNo));
    EXPECT_FALSE(rows.FindItem(kSpin)->Enabled());
    EXPECT_FALSE(rows.FindItem(kChoice)->Enabled());

    // Greying the controlling row greys what depends on it whatever its value.
    rows.SetItemYesNo(kYesNo, kOptionYes);
    rows.SetItemEnabled(kYesNo, false);
    EXPECT_FALSE(rows.FindItem(kSpin)->Enabled());
}

TEST_F(OptsPaneTest, EnterRunsEachRowsQuickActionAndNotifies)
{
    struct Step {
        int id;
        std::function<int()> value;
        std::vector<int> after; // the value after each Enter
    };
    COptionsRows& rows = pane.Rows();
    // Starting at 99 shows the wrap: Enter raises it to 100, then wraps to 0, then goes to 1.
    rows.SetItemNumber(kSpin, 99);
    // The choice cycles the same way: 0 to 1, 2, then back to 0.
    rows.SetItemChoice(kChoice, 0);
    const Step steps[] = {
        {kYesNo, [&] { return rows.GetItemYesNo(kYesNo); }, {kOptionYes, kOptionNo}},
        {kSpin, [&] { return rows.GetItemNumber(kSpin); }, {100, 0, 1}},
        {kChoice, [&] { return rows.GetItemChoice(kChoice); }, {1, 2, 0}},
    };
    for (const Step& step : steps) {
        Select(step.id);
        for (int expected : step.after) {
            host.notices.clear();
            std::vector<int> valueWhenTold;
            // Captures the row's value at the moment the notification arrives.
            host.onNotice = [&](const Notice&) { valueWhenTold.push_back(step.value()); };
            Key(List(), VK_RETURN);
            EXPECT_EQ(expected, step.value()) << step.id;
            ASSERT_EQ(1u, host.notices.size()) << step.id;
            const Notice& notice = host.notices[0];
            EXPECT_EQ(static_cast<WPARAM>(kOptsPaneControlId), notice.controlId);
            EXPECT_EQ(static_cast<UINT_PTR>(step.id), notice.rowId);
            EXPECT_EQ(kOptionsNotifyChanged, notice.code);
            EXPECT_EQ(rows.FindItem(step.id), notice.item);
            // The row holds its new value when the parent hears of it.
            EXPECT_EQ(std::vector<int>{expected}, valueWhenTold);
        }
    }
    // Cleared so the lambda, which refers to this test's locals, is not left on the host.
    host.onNotice = nullptr;
}

TEST_F(OptsPaneTest, GreyedRowsIgnoreTheUserButNotTheSetters)
{
    COptionsRows& rows = pane.Rows();
    rows.SetItemEnabled(kYesNo, false);
    rows.SetItemEnabled(kText, false);
    Select(kYesNo);
    Key(List(), VK_RETURN);
    const POINT point = ValuePoint(kYesNo);
    // A double-click on the value cell is ignored too, like the Enter key before it.
    SendMessageW(List(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(point.x, point.y));
    Click(ValuePoint(kText));
    EXPECT_EQ(kOptionNo, rows.GetItemYesNo(kYesNo));
    EXPECT_EQ(nullptr, Editor(L"Edit"));
    EXPECT_TRUE(host.notices.empty());

    rows.SetItemYesNo(kYesNo, kOptionYes);
    // The setter still changes a greyed row.
    EXPECT_EQ(L"Yes", rows.GetItemValueText(kYesNo));
}

TEST_F(OptsPaneTest, OnlyTheValueCellOpensTheEditor)
{
    Click(LabelPoint(kText));
    EXPECT_EQ(nullptr, pane.EditedRow());
    EXPECT_EQ(nullptr, Editor(L"Edit"));

    Click(ValuePoint(kText));
    EXPECT_EQ(pane.Rows().FindItem(kText), pane.EditedRow());
    EXPECT_NE(nullptr, Editor(L"Edit"));
    // Opening the editor also selects its row.
    EXPECT_EQ(IndexOf(kText), ListBox_GetCurSel(List()));
}

TEST_F(OptsPaneTest, TypedTextIsCommittedByEnter)
{
    pane.Rows().SetItemText(kText, L"old");
    Click(ValuePoint(kText));
    HWND field = Editor(L"Edit");
    ASSERT_NE(nullptr, field);
    EXPECT_EQ(L"old", WindowText(field));
    EXPECT_EQ(field, GetFocus());
    SendMessageW(field, EM_SETSEL, 0, -1);
    Type(field, L"new");
    Key(field, VK_RETURN);
    // Pumped until the host hears of the commit, as it need not arrive during the Enter key send.
    ASSERT_TRUE(PumpUntil([&] { return !host.notices.empty(); }));
    EXPECT_EQ(L"new", pane.Rows().GetItemText(kText));
    EXPECT_EQ(static_cast<UINT_PTR>(kText), host.notices[0].rowId);
    // Committing destroys the field and gives the focus back to the list.
    EXPECT_FALSE(IsWindow(field));
    EXPECT_EQ(List(), GetFocus());
}

TEST_F(OptsPaneTest, OpeningAPasswordFieldDoesNotWipeThePassword)
{
    pane.Rows().SetItemText(kPassword, L"secret");
    Click(ValuePoint(kPassword));
    HWND field = Editor(L"Edit");
    ASSERT_NE(nullptr, field);
    // The field opens empty instead of showing the stored password.
    EXPECT_EQ(L"", WindowText(field));
    EXPECT_TRUE(GetWindowLongPtrW(field, GWL_STYLE) & ES_PASSWORD);
    Key(field, VK_ESCAPE);
    PumpUntil([&] { return !IsWindow(field); });
    EXPECT_FALSE(IsWindow(field));
    // Escape closes the field without changing the password or notifying.
    EXPECT_EQ(L"secret", pane.Rows().GetItemText(kPassword));
    EXPECT_TRUE(host.notices.empty());

    // A typed one replaces it.
    Click(ValuePoint(kPassword));
    field = Editor(L"Edit");
    ASSERT_NE(nullptr, field);
    Type(field, L"other");
    Key(field, VK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return !host.notices.empty(); }));
    EXPECT_EQ(L"other", pane.Rows().GetItemText(kPassword));
}

TEST_F(OptsPaneTest, ASpinFieldCommitsItsNumberClamped)
{
    Click(ValuePoint(kSpin));
    HWND field = Editor(L"Edit");
    ASSERT_NE(nullptr, field);
    // The spin row opens an up-down control beside its edit field.
    EXPECT_NE(nullptr, Editor(UPDOWN_CLASSW));
    SendMessageW(field, EM_SETSEL, 0, -1);
    Type(field, L"250");
    // Moving to another row ends the edit.
    Select(kYesNo);
    // ListBox_SetCurSel raises no LBN_SELCHANGE, so the pane is told of the selection change by
    // hand.
    SendMessageW(pane.Hwnd(), WM_COMMAND, MAKEWPARAM(kOptionsListControlId, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(List()));
    EXPECT_FALSE(IsWindow(field));
    // The typed 250 is clamped to the row's maximum of 100, with one change notice.
    EXPECT_EQ(100, pane.Rows().GetItemNumber(kSpin));
    EXPECT_EQ(std::vector<UINT>{kOptionsNotifyChanged}, host.Codes());
}

TEST_F(OptsPaneTest, AChoiceMadeInTheBoxIsCommitted)
{
    Click(ValuePoint(kChoice));
    HWND box = Editor(L"ComboBox");
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(3, ComboBox_GetCount(box));
    ComboBox_SetCurSel(box, 2);
    // ComboBox_SetCurSel raises no CBN_SELENDOK, so the message the list expects from its choice
    // box is sent to it directly.
    SendMessageW(List(), WM_COMMAND, MAKEWPARAM(kOptionsChoiceBoxId, CBN_SELENDOK), reinterpret_cast<LPARAM>(box));
    EXPECT_EQ(2, pane.Rows().GetItemChoice(kChoice));
    EXPECT_EQ(std::vector<UINT>{kOptionsNotifyChanged}, host.Codes());
}

TEST_F(OptsPaneTest, TheListRowAddsAndRemovesOnlyWhatTheOwnerApproves)
{
    Click(ValuePoint(kList));
    HWND box = Editor(L"ComboBox");
    ASSERT_NE(nullptr, box);
    auto* row = static_cast<COptionsCBoxEditItem*>(pane.Rows().FindItem(kList));
    for (const wchar_t* text : {L"alice", L"ALICE", L"refused"}) {
        SetWindowTextW(box, text);
        row->AddTyped();
    }
    // "ALICE" is already there; "refused" is asked about and refused.
    EXPECT_EQ((std::vector<std::wstring>{L"+alice", L"+refused"}), checked);
    EXPECT_EQ(std::vector<std::wstring>{L"alice"}, pane.Rows().GetItemListEntries(kList));
    // The box holds the single accepted entry.
    EXPECT_EQ(1, ComboBox_GetCount(box));

    SetWindowTextW(box, L"Alice");
    // Removal matches regardless of case and empties the box.
    row->RemoveTyped();
    EXPECT_TRUE(pane.Rows().GetItemListEntries(kList).empty());
    EXPECT_EQ(L"", WindowText(box));
    EXPECT_EQ(L"0 entries", pane.Rows().GetItemValueText(kList));
}

TEST_F(OptsPaneTest, StaticAndClickRowsReportClicks)
{
    Click(LabelPoint(kStatic)); // the label cell of a static row does nothing
    EXPECT_TRUE(host.notices.empty());
    Click(ValuePoint(kStatic));
    const RECT click = RowRect(kClick);
    // A click row reacts anywhere, here just inside its label cell.
    Click({click.left + 4, (click.top + click.bottom) / 2}); // anywhere on a click row
    ASSERT_EQ(2u, host.notices.size());
    EXPECT_EQ(kOptionsNotifyClicked, host.notices[0].code);
    EXPECT_EQ(static_cast<UINT_PTR>(kStatic), host.notices[0].rowId);
    EXPECT_EQ(kOptionsNotifyClicked, host.notices[1].code);
    EXPECT_EQ(static_cast<UINT_PTR>(kClick), host.notices[1].rowId);
    // Only the click row counts, not the value cell of a static row.
    EXPECT_TRUE(pane.IsClickRowAt({click.left + 4, click.top + 2}));
    EXPECT_FALSE(pane.IsClickRowAt(ValuePoint(kStatic)));
}

TEST_F(OptsPaneTest, RowsThatOpenADialogShowTheirButtonWhileEdited)
{
    for (int id : {kYesNo, kColour, kFont}) {
        Click(ValuePoint(id));
        HWND button = Editor(L"Button");
        ASSERT_NE(nullptr, button) << id;
        RECT rect;
        GetWindowRect(button, &rect);
        EXPECT_EQ(19, rect.right - rect.left) << id;
    }
    // Only one row is edited at a time.
    EXPECT_EQ(pane.Rows().FindItem(kFont), pane.EditedRow());
    // No second Button child remains, so opening a row ends the edit of the one before.
    EXPECT_EQ(nullptr, FindWindowExW(List(), Editor(L"Button"), L"Button", nullptr));
}

TEST_F(OptsPaneTest, KeysMoveThroughTheRowsAndOutOfTheList)
{
    SetFocus(List());
    Select(kYesNo);
    Click(ValuePoint(kYesNo));
    ASSERT_NE(nullptr, pane.EditedRow());
    SetFocus(List());
    // Moving down selects the next row and ends the edit of the one left.
    Key(List(), VK_DOWN);
    EXPECT_EQ(IndexOf(kSpin), ListBox_GetCurSel(List()));
    // The edit of the row left behind is over.
    EXPECT_EQ(nullptr, pane.EditedRow());

    Key(List(), VK_TAB);
    EXPECT_EQ(host.button, GetFocus());
    // The list asks for all keys and handles Tab itself, moving focus to the next tab stop.
    EXPECT_EQ(static_cast<LRESULT>(DLGC_WANTALLKEYS), SendMessageW(List(), WM_GETDLGCODE, 0, 0));
}

TEST_F(OptsPaneTest, FocusLeavingTheListEndsTheEdit)
{
    pane.Rows().SetItemText(kText, L"a");
    Click(ValuePoint(kText));
    HWND field = Editor(L"Edit");
    ASSERT_NE(nullptr, field);
    // Caret after the a, so the typed b is appended.
    SendMessageW(field, EM_SETSEL, 1, 1);
    Type(field, L"b");
    SetFocus(host.button);
    // Focus moving out commits the typed text, giving ab.
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(field); }));
    EXPECT_EQ(L"ab", pane.Rows().GetItemText(kText));
}

TEST_F(OptsPaneTest, ResizingMovesTheOpenEditor)
{
    Click(ValuePoint(kText));
    HWND field = Editor(L"Edit");
    ASSERT_NE(nullptr, field);
    MoveWindow(pane.Hwnd(), 0, 0, 300, 400, TRUE);
    RECT rect;
    GetWindowRect(field, &rect);
    // Converted to list client coordinates; the editor's right edge must follow the list's new
    // width.
    MapWindowPoints(nullptr, List(), reinterpret_cast<POINT*>(&rect), 2);
    RECT client;
    GetClientRect(List(), &client);
    EXPECT_EQ(client.right, rect.right);
}

} // namespace
