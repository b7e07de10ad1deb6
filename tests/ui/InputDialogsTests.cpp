/*
 * Tests the link-completion helper and the modal link and password dialogs. AskLink and
 * AskPassword run their own message loop and return only when the dialog ends, so each test first
 * arms a one-millisecond thread timer through WhenDialogRuns. The timer fires inside that loop,
 * finds the dialog by its window kind and runs the test's action on it, which reads fields, types,
 * presses buttons or posts a quit. The globals hold one pending action at a time, so each
 * WhenDialogRuns must come right before the call it drives.
 */
#include "ui/InputDialogs.h"

#include "tests/ui/UiTestWindows.h"
#include "ui/WindowKinds.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// What a test does to the dialog once its loop runs: a one-shot thread
// timer fires inside the dialog's own message loop.
std::function<void(HWND)> g_onDialog;
// Window kind the timer looks for; set together with g_onDialog.
int g_dialogKind = 0;

void CALLBACK ActOnDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    const std::vector<HWND> dialogs = CSubclsWnd::WindowsOfKinds({g_dialogKind});
    if (dialogs.empty())
        return; // not up yet: the timer comes again
    // Killed before acting, so the action, which usually ends the dialog, runs only once.
    KillTimer(nullptr, timer);
    g_onDialog(dialogs.front());
}

void WhenDialogRuns(int kind, std::function<void(HWND)> act)
{
    g_dialogKind = kind;
    g_onDialog = std::move(act);
    // A thread timer with no window fires in whatever message loop runs on this thread, the
    // dialog's included.
    SetTimer(nullptr, 0, 1, ActOnDialog);
}

void Press(HWND dialog, int id)
{
    // Sends the click as the button itself would, with its handle in lParam.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::wstring Text(HWND dialog, int id)
{
    // Reads at most 299 characters plus the terminator.
    wchar_t text[300] = {};
    GetDlgItemTextW(dialog, id, text, 300);
    return text;
}

} // namespace

TEST(InputDialogsTest, CompletingALinkAddsTheSchemeOnlyWhereNoneIsTypedAndUsesTheAddressAsMissingText)
{
    const struct {
        const wchar_t* address;
        const wchar_t* text;
        bool completed;
        const wchar_t* href;
        const wchar_t* shown;
    } cases[] = {
        {L"example.com/a?b=1", L"", true, L"http://example.com/a?b=1", L"http://example.com/a?b=1"},
        {L"www.example.com", L"Example", true, L"http://www.example.com", L"Example"},
        {L"ftp://files.example.com", L"", true, L"ftp://files.example.com", L"ftp://files.example.com"},
        {L"mailto:bob@example.com", L"mail", true, L"mailto:bob@example.com", L"mail"},
        {L"aim:goim?screenname=Bob", L"", true, L"aim:goim?screenname=Bob", L"aim:goim?screenname=Bob"},
        {L"", L"text only", false, L"kept", L"kept"},
    };
    for (const auto& c : cases) {
        std::wstring href = L"kept";
        std::wstring shown = L"kept";
        // href and shown start as kept so the empty-address case proves nothing is written when
        // completion fails.
        EXPECT_EQ(c.completed, CompleteLink(c.address, c.text, &href, &shown)) << c.address;
        EXPECT_EQ(c.href, href) << c.address;
        EXPECT_EQ(c.shown, shown) << c.address;
    }
}

TEST(InputDialogsTest, TheLinkDialogOffersTheCallersValuesAndHandsBackWhatWasTyped)
{
    CTestParent owner;
    std::wstring offeredAddress;
    std::wstring offeredText;
    bool ownerWasDisabled = false;
    WhenDialogRuns(kKindInsertLink, [&](HWND dialog) {
        EXPECT_EQ(0x534B0068, SendMessageW(dialog, WM_USER, 0, 0));
        offeredAddress = Text(dialog, CInsertHyperlinkWnd::kAddressId);
        offeredText = Text(dialog, CInsertHyperlinkWnd::kTextId);
        ownerWasDisabled = !IsWindowEnabled(owner.Hwnd());
        EXPECT_EQ(LRESULT{259}, SendDlgItemMessageW(dialog, CInsertHyperlinkWnd::kAddressId, EM_GETLIMITTEXT, 0, 0));
        SetDlgItemTextW(dialog, CInsertHyperlinkWnd::kAddressId, L"example.org/page");
        SetDlgItemTextW(dialog, CInsertHyperlinkWnd::kTextId, L"");
        Press(dialog, CInsertHyperlinkWnd::kOkId);
    });
    std::wstring address = L"http://old.example/";
    std::wstring text = L"old";
    ASSERT_TRUE(AskLink(owner.Hwnd(), &address, &text));
    EXPECT_EQ(L"http://old.example/", offeredAddress);
    EXPECT_EQ(L"old", offeredText);
    // The owner is disabled while the dialog runs and enabled again once it has ended.
    EXPECT_TRUE(ownerWasDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner.Hwnd()));
    EXPECT_TRUE(CSubclsWnd::WindowsOfKinds({kKindInsertLink}).empty());
    EXPECT_EQ(L"http://example.org/page", address);
    // The emptied text box is filled with the completed address.
    EXPECT_EQ(L"http://example.org/page", text);

    // OK with the address box emptied keeps what came in; Cancel answers false.
    WhenDialogRuns(kKindInsertLink, [&](HWND dialog) {
        SetDlgItemTextW(dialog, CInsertHyperlinkWnd::kAddressId, L"");
        Press(dialog, CInsertHyperlinkWnd::kOkId);
    });
    // OK with an empty address still answers true.
    EXPECT_TRUE(AskLink(owner.Hwnd(), &address, &text));
    EXPECT_EQ(L"http://example.org/page", address);
    WhenDialogRuns(kKindInsertLink, [&](HWND dialog) {
        SetDlgItemTextW(dialog, CInsertHyperlinkWnd::kAddressId, L"changed.example");
        // WM_CLOSE acts as Cancel: false, and the typed address is not handed back.
        SendMessageW(dialog, WM_CLOSE, 0, 0);
    });
    EXPECT_FALSE(AskLink(owner.Hwnd(), &address, &text));
    EXPECT_EQ(L"http://example.org/page", address);
}

TEST(InputDialogsTest, ThePasswordDialogTakesOnlyAPasswordThatIsThere)
{
    CTestParent owner;
    bool okGreyedWhileEmpty = false;
    bool stayedOpenOnEmptyEnter = false;
    WhenDialogRuns(kKindPasswordPrompt, [&](HWND dialog) {
        EXPECT_EQ(0x534B0066, SendMessageW(dialog, WM_USER, 0, 0));
        EXPECT_EQ(LRESULT{259}, SendDlgItemMessageW(dialog, CInputPWWnd::kPasswordId, EM_GETLIMITTEXT, 0, 0));
        // OK is greyed while the password box is empty.
        okGreyedWhileEmpty = !IsWindowEnabled(GetDlgItem(dialog, CInputPWWnd::kOkId));
        // Enter in the empty box must not end the dialog.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        // Both the handle and the window-kind lookup must still show the dialog.
        stayedOpenOnEmptyEnter = IsWindow(dialog) && !CSubclsWnd::WindowsOfKinds({kKindPasswordPrompt}).empty();
        SetDlgItemTextW(dialog, CInputPWWnd::kPasswordId, L"p@ss word");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, CInputPWWnd::kOkId)));
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    std::wstring password;
    ASSERT_TRUE(AskPassword(owner.Hwnd(), &password));
    EXPECT_TRUE(okGreyedWhileEmpty);
    EXPECT_TRUE(stayedOpenOnEmptyEnter);
    EXPECT_EQ(L"p@ss word", password);

    WhenDialogRuns(kKindPasswordPrompt, [&](HWND dialog) { Press(dialog, CInputPWWnd::kCancelId); });
    password.clear();
    EXPECT_FALSE(AskPassword(owner.Hwnd(), &password));
    // Cancel leaves the password as it was.
    EXPECT_TRUE(password.empty());
}

TEST(InputDialogsTest, AQuitMessageEndsTheDialogAndStillReachesTheApplication)
{
    CTestParent owner;
    // The quit is posted inside the dialog's loop; AskPassword must answer false, re-enable the
    // owner and leave a WM_QUIT with the same code for the outer loop.
    WhenDialogRuns(kKindPasswordPrompt, [](HWND) { PostQuitMessage(7); });
    std::wstring password;
    EXPECT_FALSE(AskPassword(owner.Hwnd(), &password));
    EXPECT_TRUE(IsWindowEnabled(owner.Hwnd()));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(WPARAM{7}, msg.wParam);
}
