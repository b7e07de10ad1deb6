// The settings window as a user drives it: its pages and panes, a changed
// row enabling Apply and reaching the settings file, dependent rows greyed,
// OK keeping its placement, Cancel writing nothing, and the lock password
// left alone behind its placeholder.
#include "settings/SettingsWnd.h"

#include "base/AppState.h"
#include "base/Ini.h"
#include "base/LangStrings.h"
#include "base/PasswordProtection.h"
#include "base/ScopedHandle.h"
#include "settings/AdditionalAccounts.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text of each message box the window tries to show, captured by RecordBox instead of a real
// box. SetUp clears it, so each test sees only its own boxes.
std::vector<std::wstring> g_boxes;

// Shows nothing and answers IDOK, so code that waits on the user's answer carries on as if
// confirmed, and tests never block.
int RecordBox(HWND, const std::wstring& text, UINT)
{
    g_boxes.push_back(text);
    return IDOK;
}

class SettingsWndTest : public ::testing::Test {
protected:
    // Order matters here. The language resources are loaded before anything reads strings, and the
    // settings path is pointed at this test's temporary folder before the window reads or writes.
    // The applied callback is installed before any test opens the window.
    void SetUp() override
    {
        // LOAD_LIBRARY_AS_DATAFILE maps the module for its resources only; none of its code is
        // run.
        lang.reset(LoadLibraryExW((ExeFolder() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(lang);
        SetLangModule(lang.get());
        Settings().SetPath(folder.File(L"Velmora.ini").c_str());
        SetMessageBoxFunction(&RecordBox);
        g_boxes.clear();
        SettingsWindowServices services;
        services.applied = [this] { ++applied; };
        window.SetServices(services);
    }
    // Closes the window first, while the language module and settings path are still in place,
    // then undoes the SetUp hooks.
    void TearDown() override
    {
        window.Close();
        SetMessageBoxFunction(nullptr);
        Settings().SetPath(nullptr);
        SetLangModule(nullptr);
    }

    HWND Control(int id) const { return GetDlgItem(window.Hwnd(), id); }
    void Command(int id) { SendMessageW(window.Hwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Reaches a page's option rows through the pane for that page id. The page need not be the one
    // on show.
    COptionsRows& Rows(int page) { return window.Pane(page)->Options().Rows(); }
    // A change as the options list reports one the user made.
    void UserSetsYesNo(int page, int id, bool yes)
    {
        Rows(page).SetItemYesNo(id, yes ? kOptionYes : kOptionNo);
        Rows(page).NotifyItemChanged(id);
    }

    ScopedModule lang;
    TempFolder folder;
    CSettingsWnd window;
    // Counts calls to the applied service: 1 after one Apply, 0 after Cancel.
    int applied = 0;
};

// Opens at page 209 rather than the first page, so CurrentPage proves that the requested page is
// the one shown. The title must be language string 53 followed by " Velmora".
TEST_F(SettingsWndTest, OpensWithEveryPageAndShowsTheOneAskedFor)
{
    ASSERT_TRUE(window.Open(209));
    RECT client;
    GetClientRect(window.Hwnd(), &client);
    EXPECT_EQ(CSettingsWnd::kClientWidth, client.right);
    EXPECT_EQ(CSettingsWnd::kClientHeight, client.bottom);
    EXPECT_EQ(LoadLangString(53) + L" Velmora", [&] {
        wchar_t title[128] = {};
        GetWindowTextW(window.Hwnd(), title, ARRAYSIZE(title));
        return std::wstring(title);
    }());

    HWND list = Control(CSettingsWnd::kPageListId);
    // One list entry for each of the eleven pages in SettingsPages().
    ASSERT_EQ(11, SendMessageW(list, LB_GETCOUNT, 0, 0));
    EXPECT_EQ(209, window.CurrentPage());
    for (const SettingsPage& page : SettingsPages()) {
        CSettingsPaneWnd* pane = window.Pane(page.page);
        ASSERT_NE(nullptr, pane) << page.page;
        // Each pane's control id is its page id, and it holds one options row per table row,
        // headers included.
        EXPECT_EQ(page.page, GetDlgCtrlID(pane->Hwnd()));
        EXPECT_EQ(static_cast<int>(page.rows.size()), pane->Options().Rows().Count()) << page.page;
    }
    EXPECT_FALSE(IsWindowEnabled(Control(CSettingsWnd::kApplyId))) << "nothing changed yet";

    // Choosing a page in the list shows its pane alone.
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    // LB_SETCURSEL does not send a notification, so the test sends LBN_SELCHANGE itself, as a
    // user's click would. Index 1 is the second page, 201.
    SendMessageW(window.Hwnd(), WM_COMMAND, MAKEWPARAM(CSettingsWnd::kPageListId, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
    EXPECT_EQ(201, window.CurrentPage());
    EXPECT_FALSE(IsWindowVisible(window.Pane(209)->Hwnd()));
}

TEST_F(SettingsWndTest, AChangedRowEnablesApplyAndReachesTheFile)
{
    // An AutoHide value with no matching entry. It must display as choice 0, yet stay "7" in the
    // file, because Apply only writes rows that were changed.
    ASSERT_TRUE(Settings().WriteString(L"Settings.BL", L"AutoHide", L"7"));
    ASSERT_TRUE(window.Open(201));
    EXPECT_EQ(0, Rows(201).GetItemChoice(115)) << "an unknown AutoHide shows the first entry";

    // Row 117 on page 201 is "OnTop" in "Settings.BL", so yes is written as "1".
    UserSetsYesNo(201, 117, true);
    EXPECT_TRUE(IsWindowEnabled(Control(CSettingsWnd::kApplyId)));
    Command(CSettingsWnd::kApplyId);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(L"1", Settings().GetString(L"Settings.BL", L"OnTop"));
    EXPECT_EQ(L"7", Settings().GetString(L"Settings.BL", L"AutoHide")) << "not written back unasked";
    EXPECT_FALSE(IsWindowEnabled(Control(CSettingsWnd::kApplyId)));
    EXPECT_EQ(1, applied);
    EXPECT_TRUE(IsWindow(window.Hwnd())) << "Apply keeps the window open";

    // OK applies and closes, keeping the placement.
    Rows(209).SetItemNumber(110, 15);
    Rows(209).NotifyItemChanged(110);
    Command(CSettingsWnd::kOkId);
    EXPECT_EQ(L"15000", Settings().GetString(L"Settings.NOTIFY", L"Duration"));
    EXPECT_EQ(nullptr, window.Hwnd());
    // OK writes the window placement under "WndPos"/"Prefs"; the test pins its text length at 88
    // characters.
    EXPECT_EQ(88u, Settings().GetString(L"WndPos", L"Prefs").size());
}

TEST_F(SettingsWndTest, CancelWritesNothing)
{
    ASSERT_TRUE(window.Open(200));
    UserSetsYesNo(200, 112, true);
    Command(CSettingsWnd::kCancelId);
    EXPECT_EQ(nullptr, window.Hwnd());
    // Cancel after a change leaves the key absent, not merely unchanged.
    EXPECT_FALSE(Settings().KeyExists(L"General", L"AllowClones"));
    EXPECT_EQ(0, applied);
}

TEST_F(SettingsWndTest, DependentRowsFollowTheRowTheyDependOn)
{
    ASSERT_TRUE(window.Open(200));
    // Row 102 follows row 101, whose default is on, and row 106 follows row 105, whose default is
    // off. Flipping both swaps which row is enabled.
    EXPECT_TRUE(Rows(200).FindItem(102)->Enabled()) << "reconnecting is on by default";
    EXPECT_FALSE(Rows(200).FindItem(106)->Enabled()) << "no proxy by default";
    UserSetsYesNo(200, 101, false);
    UserSetsYesNo(200, 105, true);
    EXPECT_FALSE(Rows(200).FindItem(102)->Enabled());
    EXPECT_TRUE(Rows(200).FindItem(106)->Enabled());

    // A sound file row waits for its combo to choose a file.
    EXPECT_FALSE(Rows(206).FindItem(102)->Enabled());
    // On the sounds page, the sound file row 102 stays greyed until its combo, row 101, is set to
    // choice 2.
    Rows(206).SetItemChoice(101, 2);
    Rows(206).NotifyItemChanged(101);
    EXPECT_TRUE(Rows(206).FindItem(102)->Enabled());

    // What this program cannot do is greyed, whatever it depends on.
    EXPECT_FALSE(Rows(202).FindItem(125)->Enabled()) << "certificate import";
    EXPECT_FALSE(Rows(204).FindItem(103)->Enabled()) << "shared folders";
}

TEST_F(SettingsWndTest, OkLeavesTheLockPasswordBehindItsPlaceholder)
{
    // The lock password is written as sealed binary. Its stored string form is captured so that it
    // can be compared after OK.
    const std::vector<BYTE> sealed = SealSecret(L"hunter2");
    ASSERT_TRUE(Settings().WriteBinary(L"General", L"AppLock", sealed.data(), static_cast<DWORD>(sealed.size())));
    const std::wstring stored = Settings().GetString(L"General", L"AppLock");
    ASSERT_TRUE(window.Open(200));
    // The password row shows language string 574 instead of any form of the secret.
    EXPECT_EQ(LoadLangString(574), Rows(200).GetItemValueText(114)) << "a stored password shows as saved";
    UserSetsYesNo(200, 113, true);
    Command(CSettingsWnd::kOkId);
    EXPECT_EQ(L"1", Settings().GetString(L"General", L"ProcessAIMURLS"));
    // OK rewrote another key on the same page, yet "AppLock" keeps exactly its earlier stored
    // text.
    EXPECT_EQ(stored, Settings().GetString(L"General", L"AppLock"));
}

// The connection page's list of accounts, edited the way a user does: the
// password typed in the row below, then the name added in the list's field.
TEST_F(SettingsWndTest, AccountsAddedOnTheConnectionPageAreListedForThePrimary)
{
    // "RecentUser" names the primary account that the additional accounts are kept under.
    ASSERT_TRUE(Settings().WriteString(L"General", L"RecentUser", L"AliceDemo"));
    ASSERT_TRUE(window.Open(200));
    COptsPane& options = window.Pane(200)->Options();
    COptionsRows& rows = options.Rows();
    auto* list = dynamic_cast<COptionsCBoxEditItem*>(rows.FindItem(116));
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(list->Enabled());

    RECT row = {};
    SendMessageW(options.List(), LB_GETITEMRECT, static_cast<WPARAM>(options.IndexOf(*list)),
                 reinterpret_cast<LPARAM>(&row));
    // A click 20 pixels into the value column, past the label width, and 4 pixels below the row's
    // top opens the list's own edit field.
    options.OnListLeftClick({options.LabelWidth() + 20, row.top + 4});
    HWND box = GetDlgItem(options.List(), kOptionsListEditBoxId);
    ASSERT_NE(nullptr, box) << "the list's field is open";
    // Built before any change is made. Its Names() still reflects the later additions and
    // removals.
    const CAdditionalAccounts accounts(Settings(), L"AliceDemo");

    // Without a password the name is not taken, and the user is told why.
    SetWindowTextW(box, L"Carol");
    // With the password row empty, the name is refused. One message box is recorded, and its text
    // contains the typed name.
    list->AddTyped();
    EXPECT_TRUE(accounts.Names().empty());
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_NE(std::wstring::npos, g_boxes[0].find(L"Carol"));

    rows.SetItemText(117, L"welcome2");
    SetWindowTextW(box, L"Bob Demo");
    list->AddTyped();
    EXPECT_EQ(std::vector<std::wstring>{L"Bob Demo"}, accounts.Names());
    // A successful add clears the password row, so the next name needs its own password.
    EXPECT_EQ(L"", rows.GetItemText(117)) << "the password is not left for the next name";
    EXPECT_EQ(std::vector<std::wstring>{L"Bob Demo"}, list->Entries());

    // Removal matches without regard to case, so "bob demo" removes "Bob Demo".
    SetWindowTextW(box, L"bob demo");
    list->RemoveTyped();
    EXPECT_TRUE(accounts.Names().empty());
}

} // namespace
