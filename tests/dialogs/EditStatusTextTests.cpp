// The status line editor over a window of its own: what Enter stores, what
// Escape and a lost focus throw away, the drop-down menu's items, and what
// happens when the AIM layer refuses a text.
#include "base/LangIds.h"
#include "dialogs/EditStatusText.h"
#include "tests/dialogs/DialogTestSupport.h"

#include <commctrl.h>

#include <functional>

using namespace AIMCC;

namespace {

// Opens a CEditStatusText editor over a session inside a host window, with a second focusable
// button beside it to take the focus away, and records each session the closed handler reports.
// Each test calls Begin to open the field in a fixed rectangle, drives it through Type and Press,
// and then waits in Settle for the posted close. Afterwards it checks the session's stored texts,
// the recorded closes and Boxes(). Tests that loop over cases share one fixture, so every case has
// to leave the editor closed before the next Begin.
class EditStatusTextTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // A fatal failure in the base SetUp only returns from that call, so this stops the fixture
        // from building windows over a host that failed.
        ASSERT_FALSE(HasFatalFailure());
        // A focus target outside the editor, so that SetFocus(other) plays a click elsewhere.
        other = CreateWindowExW(0, WC_BUTTONW, L"elsewhere", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 100, 80, 24,
                                host.Hwnd(), nullptr, nullptr, nullptr);
        // One entry per reported close, which lets tests count closes when several ways out happen
        // at once.
        editor.SetClosedHandler([this](IAccSession* closed) { closedFor.push_back(closed); });
    }
    void TearDown() override
    {
        // Some tests end with the edit still open, so its window goes before the base teardown.
        if (editor.Hwnd())
            DestroyWindow(editor.Hwnd());
        DialogTest::TearDown();
    }

    void Begin()
    {
        const RECT place = {10, 10, 250, 30};
        ASSERT_TRUE(editor.BeginStatusEdit(host.Hwnd(), session.Get(), place));
        ASSERT_TRUE(editor.EditHwnd());
        // The focus must be in the field, because losing it is one of the ways an edit ends.
        ASSERT_EQ(editor.EditHwnd(), GetFocus());
    }

    // Sets the text directly without key messages, so only the keys sent through Press reach the
    // editor's key handling.
    void Type(const std::wstring& text) { SetWindowTextW(editor.EditHwnd(), text.c_str()); }
    // Sends only WM_KEYDOWN, synchronously, with no WM_CHAR following.
    void Press(UINT key) { SendMessageW(editor.EditHwnd(), WM_KEYDOWN, key, 0); }
    std::wstring Field() const
    {
        // Large enough for the 200-character text used in the refusal test.
        wchar_t text[512] = {};
        GetWindowTextW(editor.EditHwnd(), text, ARRAYSIZE(text));
        return text;
    }
    // Runs the posted close, when one is on its way.
    void Settle() { PumpUntil([&] { return editor.Hwnd() == nullptr; }, 2000); }

    TestWindow host{300, 200};
    HWND other = nullptr;
    CEditStatusText editor;
    std::vector<IAccSession*> closedFor;
};

TEST_F(EditStatusTextTest, EnterStoresTheMessageAndTheLink)
{
    ASSERT_HRESULT_SUCCEEDED(PutText(session.Get(), AccSessionProp::StatusText, L"at home"));
    ASSERT_HRESULT_SUCCEEDED(PutText(session.Get(), AccSessionProp::StatusLink, L"http://old.example/"));
    struct Case {
        const char* what;
        bool switchToLink;
        const wchar_t* typed;
        const wchar_t* message;
        const wchar_t* link;
    } cases[] = {
        {"the message", false, L"reading a book", L"reading a book", L"http://old.example/"},
        // Switching keeps what the field had; only the link changes.
        {"the link", true, L"http://new.example/", L"reading a book", L"http://new.example/"},
    };
    // The second case begins only after the first has closed, so closedFor ends with two entries,
    // one per case.
    for (const Case& c : cases) {
        Begin();
        // Every Begin starts in message mode, even after the previous case left the editor in link
        // mode.
        EXPECT_EQ(CEditStatusText::kMessageMode, editor.CurrentMode()) << c.what;
        if (c.switchToLink) {
            editor.RunMenuItem(CEditStatusText::kMenuOtherText);
            EXPECT_EQ(CEditStatusText::kLinkMode, editor.CurrentMode()) << c.what;
            EXPECT_EQ(L"http://old.example/", Field()) << c.what;
        }
        Type(c.typed);
        Press(VK_RETURN);
        // Enter hides the field at once, while the window itself goes only when the posted close
        // runs.
        EXPECT_FALSE(IsWindowVisible(editor.EditHwnd())) << c.what;
        Settle();
        EXPECT_EQ(nullptr, editor.Hwnd()) << c.what;
        EXPECT_EQ(c.message, Presence(AccSessionProp::StatusText)) << c.what;
        EXPECT_EQ(c.link, Presence(AccSessionProp::StatusLink)) << c.what;
    }
    EXPECT_EQ((std::vector<IAccSession*>{session.Get(), session.Get()}), closedFor);
    // Neither case showed a box.
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(EditStatusTextTest, EscapeOrLeavingTheFieldThrowsTheEditAwayOnce)
{
    ASSERT_HRESULT_SUCCEEDED(PutText(session.Get(), AccSessionProp::StatusText, L"unchanged"));
    struct Case {
        const char* what;
        std::function<void()> leave;
    } cases[] = {
        {"escape", [this] { Press(VK_ESCAPE); }},
        {"a click elsewhere", [this] { SetFocus(other); }},
        // Every way out at once, before the posted close has run.
        {"escape, enter and a click", [this] {
             Press(VK_ESCAPE);
             Press(VK_RETURN);
             SetFocus(other);
             editor.Cancel();
         }},
    };
    for (const Case& c : cases) {
        // Cleared per case, so the count below covers this case alone.
        closedFor.clear();
        Begin();
        Type(L"not this");
        c.leave();
        Settle();
        EXPECT_EQ(nullptr, editor.Hwnd()) << c.what;
        // Exactly one close, even in the case that uses every way out before pumping, so the exits
        // after the first one add none.
        EXPECT_EQ(1u, closedFor.size()) << c.what;
        // The typed "not this" is never stored by any of the exits.
        EXPECT_EQ(L"unchanged", Presence(AccSessionProp::StatusText)) << c.what;
    }
}

TEST_F(EditStatusTextTest, AnEditBegunAgainOutlivesTheCloseOfTheOneBefore)
{
    // The first edit is escaped, which queues its close, and a second Begin follows before that
    // close runs.
    Begin();
    Press(VK_ESCAPE);
    // The user clicks the status line again before the close has run.
    Begin();
    Type(L"second try");
    // Runs the first edit's queued close, which must leave the second edit open with its text.
    PumpPending();
    ASSERT_TRUE(editor.Editing());
    EXPECT_EQ(L"second try", Field());
    Press(VK_RETURN);
    Settle();
    EXPECT_EQ(L"second try", Presence(AccSessionProp::StatusText));
}

TEST_F(EditStatusTextTest, FocusMovingInsideItsComboBoxKeepsTheEdit)
{
    Begin();
    Type(L"still typing");
    // The combo box counts as part of the editor, so focus moving to it neither ends the edit nor
    // reports a close.
    SetFocus(editor.ComboHwnd());
    PumpPending();
    EXPECT_TRUE(editor.Editing());
    EXPECT_TRUE(closedFor.empty());
}

TEST_F(EditStatusTextTest, TheMenuSwitchesTextsAndClearsBoth)
{
    ASSERT_HRESULT_SUCCEEDED(PutText(session.Get(), AccSessionProp::StatusText, L"message"));
    ASSERT_HRESULT_SUCCEEDED(PutText(session.Get(), AccSessionProp::StatusLink, L"http://link/"));
    Begin();
    // Each lambda builds a fresh menu, so it reflects the editor's current mode.
    auto itemText = [&](UINT item) {
        ScopedMenu menu = editor.BuildMenu();
        wchar_t text[128] = {};
        GetMenuStringW(menu.get(), item, text, ARRAYSIZE(text), MF_BYCOMMAND);
        return std::wstring(text);
    };
    auto greyed = [&](UINT item) {
        ScopedMenu menu = editor.BuildMenu();
        return (GetMenuState(menu.get(), item, MF_BYCOMMAND) & MF_GRAYED) != 0;
    };
    EXPECT_EQ(LoadLangString(IDS_EDIT_STATUS_LINK), itemText(CEditStatusText::kMenuOtherText));
    // Nothing to open the web page window with: its item is grey.
    EXPECT_TRUE(greyed(CEditStatusText::kMenuWebPage));
    editor.RunMenuItem(CEditStatusText::kMenuOtherText);
    EXPECT_EQ(LoadLangString(IDS_EDIT_STATUS_MESSAGE), itemText(CEditStatusText::kMenuOtherText));
    EXPECT_EQ(L"http://link/", Field());

    // Clear empties the field and both stored texts at once, and the edit stays open afterwards.
    editor.RunMenuItem(CEditStatusText::kMenuClear);
    EXPECT_EQ(L"", Field());
    EXPECT_EQ(L"", Presence(AccSessionProp::StatusText));
    EXPECT_EQ(L"", Presence(AccSessionProp::StatusLink));
    EXPECT_TRUE(editor.Editing());
}

TEST_F(EditStatusTextTest, TheDropDownKeysNeverDropTheList)
{
    Begin();
    // F4 and Alt+Down are the keys that would normally drop a combo box's list.
    SendMessageW(editor.EditHwnd(), WM_KEYDOWN, VK_F4, 0);
    SendMessageW(editor.EditHwnd(), WM_SYSKEYDOWN, VK_DOWN, 0);
    EXPECT_FALSE(SendMessageW(editor.ComboHwnd(), CB_GETDROPPEDSTATE, 0, 0));
    // The menu they asked for is modal: the editor goes before it would open.
    DestroyWindow(editor.Hwnd());
}

TEST_F(EditStatusTextTest, TheWebPageItemHandsTheAccountOnAndEndsTheEdit)
{
    std::vector<IAccSession*> opened;
    editor.SetWebPageOpener([&](IAccSession* account) { opened.push_back(account); });
    Begin();
    ScopedMenu menu = editor.BuildMenu();
    // With an opener set, the web page item is enabled.
    EXPECT_FALSE(GetMenuState(menu.get(), CEditStatusText::kMenuWebPage, MF_BYCOMMAND) & MF_GRAYED);
    editor.RunMenuItem(CEditStatusText::kMenuWebPage);
    EXPECT_EQ((std::vector<IAccSession*>{session.Get()}), opened);
    Settle();
    EXPECT_EQ(nullptr, editor.Hwnd());
}

TEST_F(EditStatusTextTest, ATextTheLayerRefusesIsToldAndStaysInTheField)
{
    ASSERT_HRESULT_SUCCEEDED(PutText(session.Get(), AccSessionProp::StatusText, L"kept"));
    Begin();
    // The field takes 300 characters; the network takes fewer bytes.
    EXPECT_EQ(CEditStatusText::kMaxChars, static_cast<int>(SendMessageW(editor.EditHwnd(), EM_GETLIMITTEXT, 0, 0)));
    // 200 copies of é fit under kMaxChars, so the field accepts them and the refusal comes from
    // the session layer.
    const std::wstring tooLong(200, L'\x00E9');
    Type(tooLong);
    Press(VK_RETURN);
    PumpPending();
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(LoadLangString(IDS_TEXT_TOO_LONG), Boxes()[0]);
    // After the refusal the edit stays open with the text unchanged, the session keeps "kept" and
    // no close is reported, so the user can shorten the text and press Enter again.
    EXPECT_TRUE(editor.Editing());
    EXPECT_EQ(tooLong, Field());
    EXPECT_EQ(L"kept", Presence(AccSessionProp::StatusText));
    EXPECT_TRUE(closedFor.empty());
    // Shortened, it goes.
    Type(L"short");
    Press(VK_RETURN);
    Settle();
    EXPECT_EQ(L"short", Presence(AccSessionProp::StatusText));
}

TEST_F(EditStatusTextTest, TheFieldLeavesRoomForItsMarker)
{
    Begin();
    RECT window;
    RECT client;
    GetWindowRect(editor.EditHwnd(), &window);
    GetClientRect(editor.EditHwnd(), &client);
    POINT origin = {0, 0};
    ClientToScreen(editor.EditHwnd(), &origin);
    // The client origin lies at least kIconMargin to the right of the window's left edge.
    EXPECT_GE(origin.x - window.left, CCBoxIconEditWnd::kIconMargin);
    // The margin is no place to click into the text.
    const LPARAM inMargin = MAKELPARAM(window.left + 4, (window.top + window.bottom) / 2);
    EXPECT_EQ(HTTRANSPARENT, SendMessageW(editor.EditHwnd(), WM_NCHITTEST, 0, inMargin));
}

} // namespace
