/*
 * Drives CMainSignOnPane and CMainSignOnStatePane inside a hidden popup, against a fresh settings
 * file and the language DLL. The tests check how remembered names, sealed passwords and the auto
 * sign-on flag in the Users, General and AutoSignOn sections fill the pane and are updated by it.
 * A hook on this thread answers each dialog the pane opens and keeps its text, so questions and
 * warnings can be asserted without a user. SetUp installs the settings path, language module and
 * hook before any pane exists. TearDown releases every session that SignOn started before it
 * destroys the parent and removes the hook.
 */
#include "aim/Accounts.h"
#include "aim/SignOnPane.h"
#include "base/AppState.h"
#include "base/LangStrings.h"
#include "base/PasswordProtection.h"
#include "base/ScopedHandle.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Answers every message box of this thread with a chosen button and keeps
// its text, so the pane's questions and warnings can be checked.
struct BoxAnswers {
    // The button ID posted back as WM_COMMAND. It defaults to IDYES, and tests switch it to IDNO
    // to decline.
    int answer = IDYES;
    // Texts of the answered dialogs, in the order they opened.
    std::vector<std::wstring> texts;
};
// These are globals because the hook procedure receives no context pointer; g_hook is also needed
// for CallNextHookEx.
BoxAnswers g_boxes;
HHOOK g_hook = nullptr;

// WH_CALLWNDPROCRET runs after the dialog procedure has handled the message, so on WM_INITDIALOG
// the text is already set. Text longer than 511 characters is cut.
LRESULT CALLBACK AnswerBoxes(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    // Any dialog created on this thread is answered, not only message boxes.
    if (code == HC_ACTION && call->message == WM_INITDIALOG) {
        wchar_t text[512] = {};
        GetDlgItemTextW(call->hwnd, 0xFFFF, text, ARRAYSIZE(text));
        g_boxes.texts.push_back(text);
        // The answer is posted rather than sent, so the dialog finishes initializing before the
        // button press reaches it.
        PostMessageW(call->hwnd, WM_COMMAND, g_boxes.answer, 0);
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

class SignOnPaneTest : public ::testing::Test {
protected:
    // The settings path must be set before a pane reads the settings. Resetting g_boxes drops
    // answers and texts left over from the previous test.
    void SetUp() override
    {
        Settings().SetPath(folder.File(L"Velmora.ini").c_str());
        lang.reset(LoadLibraryExW((ExeFolder() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(lang);
        SetLangModule(lang.get());
        g_boxes = {};
        g_hook = SetWindowsHookExW(WH_CALLWNDPROCRET, AnswerBoxes, nullptr, GetCurrentThreadId());
        parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 220, 400, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        // SignOn sets this flag, so it is cleared so that each test starts unsigned.
        SetSignOnStartedByUser(false);
    }
    void TearDown() override
    {
        // Signing on from the pane starts a real session; none outlives its test.
        ReleaseAllSessions();
        DestroyWindow(parent);
        UnhookWindowsHookEx(g_hook);
        Settings().SetPath(nullptr);
        SetLangModule(nullptr);
    }

    // An empty password still writes a Users entry, of length zero. A dummy byte is passed because
    // an empty vector's data() may be null.
    void Remember(const wchar_t* name, const std::wstring& password)
    {
        const std::vector<BYTE> sealed = password.empty() ? std::vector<BYTE>() : SealSecret(password);
        static const BYTE nothing = 0;
        Settings().WriteBinary(L"Users", name, sealed.empty() ? &nothing : sealed.data(),
                               static_cast<DWORD>(sealed.size()));
    }
    bool Checked(CMainSignOnPane& pane, int id) { return IsDlgButtonChecked(pane.Hwnd(), id) == BST_CHECKED; }
    void Click(CMainSignOnPane& pane, int id)
    {
        SendDlgItemMessageW(pane.Hwnd(), id, BM_CLICK, 0, 0);
    }
    // Reads at most 255 characters; longer window text is cut.
    std::wstring Text(HWND hwnd)
    {
        wchar_t text[256] = {};
        GetWindowTextW(hwnd, text, ARRAYSIZE(text));
        return text;
    }

    TempFolder folder;
    ScopedModule lang;
    HWND parent = nullptr;
};

TEST_F(SignOnPaneTest, RecentUserIsSelectedWithItsSavedPassword)
{
    Remember(L"alice", L"wonder land");
    Remember(L"joeblow", L"");
    // "ALICE" still selects the stored "alice", so the RecentUser match ignores case and the box
    // shows the stored spelling.
    Settings().WriteString(L"General", L"RecentUser", L"ALICE");
    Settings().WriteBool(L"AutoSignOn", L"alice", true);
    CMainSignOnPane pane;
    ASSERT_TRUE(pane.Create(parent));
    EXPECT_EQ(2, SendMessageW(pane.NameBox(), CB_GETCOUNT, 0, 0));
    EXPECT_EQ(L"alice", Text(pane.NameBox()));
    // The stored password is opened once the window is up.
    EXPECT_EQ(L"", Text(pane.PasswordBox()));
    // The password box stays empty until CompleteSelectedUser opens the sealed password.
    pane.CompleteSelectedUser();
    EXPECT_EQ(L"wonder land", Text(pane.PasswordBox()));
    EXPECT_TRUE(Checked(pane, CMainSignOnPane::kRememberName));
    EXPECT_TRUE(Checked(pane, CMainSignOnPane::kRememberPassword));
    EXPECT_TRUE(Checked(pane, CMainSignOnPane::kAutoSignOn));

    // Choosing the name without a saved password empties the field.
    SendMessageW(pane.NameBox(), CB_SETCURSEL, 1, 0);
    SendMessageW(pane.Hwnd(), WM_COMMAND, MAKEWPARAM(CMainSignOnPane::kNameBox, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(pane.NameBox()));
    EXPECT_EQ(L"", Text(pane.PasswordBox()));
    EXPECT_TRUE(Checked(pane, CMainSignOnPane::kRememberName));
    EXPECT_FALSE(Checked(pane, CMainSignOnPane::kRememberPassword));
    EXPECT_FALSE(Checked(pane, CMainSignOnPane::kAutoSignOn));
}

TEST_F(SignOnPaneTest, ACorruptSavedPasswordIsNotPutIntoTheField)
{
    // This value was not produced by SealSecret, so opening it fails and the field stays empty.
    Settings().WriteString(L"Users", L"mallory", L"564C4D31DEADBEEFDEADBEEF");
    Settings().WriteString(L"General", L"RecentUser", L"mallory");
    CMainSignOnPane pane;
    ASSERT_TRUE(pane.Create(parent));
    pane.CompleteSelectedUser();
    EXPECT_EQ(L"", Text(pane.PasswordBox()));
    EXPECT_FALSE(Checked(pane, CMainSignOnPane::kRememberPassword));
}

TEST_F(SignOnPaneTest, SigningOnRemembersTheNameWithoutSpacesAndThePassword)
{
    CMainSignOnPane pane;
    ASSERT_TRUE(pane.Create(parent));
    // Leading, inner and trailing spaces are all removed before the name is stored, giving
    // "joeblow".
    SetWindowTextW(pane.NameBox(), L"  joe blow ");
    SetWindowTextW(pane.PasswordBox(), L"secret");
    Click(pane, CMainSignOnPane::kRememberPassword);
    EXPECT_TRUE(Checked(pane, CMainSignOnPane::kRememberName)) << "remembering a password remembers the name";
    pane.SignOn();
    EXPECT_TRUE(g_boxes.texts.empty());
    EXPECT_TRUE(SignOnStartedByUser());
    EXPECT_EQ(L"joeblow", Settings().GetString(L"General", L"RecentUser"));
    std::wstring stored;
    ASSERT_TRUE(OpenSecret(Settings().GetBinary(L"Users", L"joeblow"), stored));
    EXPECT_EQ(L"secret", stored);
    EXPECT_EQ(L"secret", Text(pane.PasswordBox())) << "the field keeps the plain password";

    // Both boxes off: the name stays, the password goes.
    Click(pane, CMainSignOnPane::kRememberName);
    EXPECT_FALSE(Checked(pane, CMainSignOnPane::kRememberPassword));
    pane.SignOn();
    EXPECT_TRUE(Settings().KeyExists(L"Users", L"joeblow"));
    EXPECT_EQ(L"", Settings().GetString(L"Users", L"joeblow"));
}

TEST_F(SignOnPaneTest, MissingOrUnstorableInputIsRefusedWithAWarning)
{
    CMainSignOnPane pane;
    ASSERT_TRUE(pane.Create(parent));
    struct Case {
        const wchar_t* name;
        const wchar_t* password;
        UINT stringId;
    } cases[] = {
        {L"", L"pw", 33},
        {L"bob", L"   ", 34},
        {L"bad=name", L"pw", 0},
    };
    for (const Case& c : cases) {
        g_boxes.texts.clear();
        SetWindowTextW(pane.NameBox(), c.name);
        SetWindowTextW(pane.PasswordBox(), c.password);
        pane.SignOn();
        ASSERT_EQ(1u, g_boxes.texts.size()) << c.stringId;
        const std::wstring expected = c.stringId ? LoadLangString(c.stringId) : FormatLangString(1000, {c.name});
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(expected, g_boxes.texts[0]);
        EXPECT_FALSE(SignOnStartedByUser());
        EXPECT_TRUE(Settings().KeyNames(L"Users").empty());
    }
}

TEST_F(SignOnPaneTest, DeleteForgetsTheWholeSelectedNameOnly)
{
    Remember(L"alice", L"pw");
    Settings().WriteBool(L"AutoSignOn", L"alice", true);
    Settings().WriteString(L"General", L"RecentUser", L"alice");
    CMainSignOnPane pane;
    ASSERT_TRUE(pane.Create(parent));
    pane.CompleteSelectedUser();
    // Selects characters start through end of the name box's edit text, then sends the pane the
    // name box's WM_COMMAND with code 0x2718. A result of 1 means the pane took the key; 0 leaves
    // it as an ordinary Delete.
    auto pressDelete = [&](DWORD start, DWORD end) {
        SendMessageW(pane.NameBox(), CB_SETEDITSEL, 0, MAKELPARAM(start, end));
        return SendMessageW(pane.Hwnd(), WM_COMMAND, MAKEWPARAM(CMainSignOnPane::kNameBox, 0x2718),
                            reinterpret_cast<LPARAM>(pane.NameBox()));
    };
    // A selection of 1..3 covers only part of the five-letter "alice", so nothing is forgotten and
    // no question is asked.
    EXPECT_EQ(0, pressDelete(1, 3)) << "part of the name: an ordinary Delete";
    EXPECT_TRUE(Settings().KeyExists(L"Users", L"alice"));

    // With the whole name selected the pane asks first, and declining keeps the entry.
    g_boxes.answer = IDNO;
    EXPECT_EQ(1, pressDelete(0, 5));
    EXPECT_TRUE(Settings().KeyExists(L"Users", L"alice"));

    g_boxes.answer = IDYES;
    // Agreeing removes both the Users and the AutoSignOn entries, empties the list and clears the
    // password.
    EXPECT_EQ(1, pressDelete(0, 5));
    EXPECT_FALSE(Settings().KeyExists(L"Users", L"alice"));
    EXPECT_FALSE(Settings().KeyExists(L"AutoSignOn", L"alice"));
    EXPECT_EQ(0, SendMessageW(pane.NameBox(), CB_GETCOUNT, 0, 0));
    EXPECT_EQ(L"", Text(pane.PasswordBox()));
}

TEST_F(SignOnPaneTest, AutomaticSignOnWaitsForAllThreeBoxes)
{
    Remember(L"alice", L"pw");
    Settings().WriteString(L"General", L"RecentUser", L"alice");
    CMainSignOnPane pane;
    ASSERT_TRUE(pane.Create(parent));
    pane.CompleteSelectedUser();
    // The auto sign-on box is still unchecked, so no kAutoSignOnTimer message should be queued for
    // the pane.
    pane.StartAutoSignOn();
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, pane.Hwnd(), WM_TIMER, WM_TIMER, PM_NOREMOVE) &&
                 msg.wParam == CMainSignOnPane::kAutoSignOnTimer);

    // The click writes the AutoSignOn flag for the selected name straight away.
    Click(pane, CMainSignOnPane::kAutoSignOn);
    EXPECT_TRUE(Settings().GetBool(L"AutoSignOn", L"alice", false));
    pane.StartAutoSignOn();
    // The timer fires once and posts the sign-on command.
    while (!SignOnStartedByUser() && GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    EXPECT_TRUE(SignOnStartedByUser());
}

TEST_F(SignOnPaneTest, ProgressPaneShowsTextsById)
{
    CMainSignOnStatePane pane;
    ASSERT_TRUE(pane.Create(parent));
    // A new state pane shows string 5. SetProgressText accepts either a string ID or literal text.
    EXPECT_EQ(LoadLangString(5), pane.ProgressText());
    pane.SetProgressText(10);
    EXPECT_EQ(LoadLangString(10), pane.ProgressText());
    pane.SetProgressText(L"Connecting to 127.0.0.1...");
    EXPECT_EQ(L"Connecting to 127.0.0.1...", pane.ProgressText());
    EXPECT_EQ(kSignOnStatePaneKindId, pane.PaneId());
}

} // namespace
