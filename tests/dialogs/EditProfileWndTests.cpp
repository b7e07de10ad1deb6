// The profile editor over the fake browser control (or its plain-text
// stand-in when the page cannot load): what it loads from the account, what
// Enter does, what OK stores, and what it refuses.
#include "base/LangIds.h"
#include "conversation/IEInputWnd.h"
#include "dialogs/EditProfileWnd.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/html/FakeDocument.h"

using Microsoft::WRL::ComPtr;
using namespace AIMCC;

namespace {

// TearDown destroys any editor window a test left open and removes the fake browser's configure
// hook before the shared teardown runs.
class EditProfileTest : public DialogTest {
protected:
    void TearDown() override
    {
        if (profile.Hwnd())
            DestroyWindow(profile.Hwnd());
        FakeBrowserRegistration::SetConfigure(nullptr);
        DialogTest::TearDown();
    }

    // Makes the fake browser fail navigations, which sends the editor to its plain-text box.
    void UsePlainText()
    {
        FakeBrowserRegistration::SetConfigure([](FakeBrowser& fake) { fake.failNavigations = true; });
    }

    std::wstring StoredProfile() const
    {
        ComPtr<IAccIm> content = ReadObject<IAccIm>(session.Get(), AccSessionProp::Profile);
        ScopedBstr text;
        if (!content || FAILED(content->GetConvertedText(ScopedBstr(L"text/html").get(), text.Receive())))
            return L"<none>";
        return text.Text();
    }

    // Reads the plain-text box into a 4096-character buffer; longer text comes back cut short.
    std::wstring PlainBoxText() const
    {
        HWND box = GetDlgItem(profile.Editor()->Hwnd(), CIEInputWnd::kPlainTextId);
        wchar_t text[4096] = {};
        GetWindowTextW(box, text, ARRAYSIZE(text));
        return text;
    }

    CEditProfileWnd profile;
};

// The stored body's text and its bgcolor reach the fake document's body, and the title joins the
// editor title string with the identity set in DialogTest::SetUp.
TEST_F(EditProfileTest, TheStoredProfileAndItsPageColourAreLoaded)
{
    ASSERT_HRESULT_SUCCEEDED(PutText(session.Get(), AccSessionProp::Profile,
                                     L"<html><body bgcolor=\"#FFEECC\"><b>Hello</b> there</body></html>"));
    ASSERT_TRUE(profile.OpenProfileEditor(session.Get()));
    ASSERT_FALSE(profile.Editor()->PlainText());
    FakeElement* body = Fake()->Document()->Body();
    ASSERT_NE(nullptr, body);
    EXPECT_NE(std::wstring::npos, body->innerHtml.find(L"Hello")) << body->innerHtml;
    EXPECT_EQ(L"#FFEECC", body->bgColor);
    // The title names the account.
    wchar_t title[128] = {};
    GetWindowTextW(profile.Hwnd(), title, ARRAYSIZE(title));
    EXPECT_EQ(LoadLangString(IDS_EDIT_PROFILE_TITLE) + L" - Alice Demo", title);
}

TEST_F(EditProfileTest, EnterIsALineBreakAndNeverClosesTheWindow)
{
    ASSERT_TRUE(profile.OpenProfileEditor(session.Get()));
    EditorKey enter = {VK_RETURN, FALSE, FALSE};
    // wParam names the editor and lParam points at the key; an answer of 1 means the window took
    // the key itself, here by pasting a line break, while 0 for Escape leaves it to the editor.
    EXPECT_EQ(1, SendMessageW(profile.Hwnd(), CIEInputWnd::kUnhandledKey, CEditProfileWnd::kEditorId,
                              reinterpret_cast<LPARAM>(&enter)));
    ASSERT_FALSE(Fake()->Document()->rangeLog.empty());
    EXPECT_EQ(L"pasteHTML:<BR><SPAN></SPAN>", Fake()->Document()->rangeLog.back());
    EXPECT_NE(nullptr, profile.Hwnd());
    // Other keys are the editor's own.
    EditorKey escape = {VK_ESCAPE, FALSE, FALSE};
    EXPECT_EQ(0, SendMessageW(profile.Hwnd(), CIEInputWnd::kUnhandledKey, CEditProfileWnd::kEditorId,
                              reinterpret_cast<LPARAM>(&escape)));
}

// In the plain-text box the markup is stripped to 'Old words', Enter adds CRLF at the end instead
// of closing, and saving escapes <, > and & as HTML, stores the text and closes the window without
// any box.
TEST_F(EditProfileTest, WithoutAnHtmlEngineThePlainTextIsEditedAndStored)
{
    ASSERT_HRESULT_SUCCEEDED(PutText(session.Get(), AccSessionProp::Profile, L"<html><body>Old <b>words</b></body></html>"));
    UsePlainText();
    ASSERT_TRUE(profile.OpenProfileEditor(session.Get()));
    ASSERT_TRUE(profile.Editor()->PlainText());
    EXPECT_EQ(L"Old words", PlainBoxText());
    HWND box = GetDlgItem(profile.Editor()->Hwnd(), CIEInputWnd::kPlainTextId);
    SetFocus(box);
    SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    SendMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(L"Old words\r\n", PlainBoxText());
    EXPECT_NE(nullptr, profile.Hwnd());
    profile.Editor()->SetMessageText(L"New <profile> & more");
    ASSERT_TRUE(profile.Save());
    EXPECT_EQ(nullptr, profile.Hwnd());
    const std::wstring stored = StoredProfile();
    EXPECT_NE(std::wstring::npos, stored.find(L"New &lt;profile&gt; &amp; more")) << stored;
    EXPECT_TRUE(Boxes().empty());
}

// A text exactly as long as the account's ProfileLimit is already refused: one box, the window
// stays open and the stored profile still holds 'kept'.
TEST_F(EditProfileTest, AProfileOverTheLimitIsRefusedAndTheWindowStays)
{
    ASSERT_HRESULT_SUCCEEDED(PutText(session.Get(), AccSessionProp::Profile, L"<html><body>kept</body></html>"));
    UsePlainText();
    ASSERT_TRUE(profile.OpenProfileEditor(session.Get()));
    // The limit comes from the session itself; it must be positive before a text of that length is
    // built.
    const long limit = LongOr(session.Get(), AccSessionProp::ProfileLimit, 0);
    ASSERT_GT(limit, 0);
    profile.Editor()->SetMessageText(std::wstring(static_cast<size_t>(limit), L'a'));
    EXPECT_FALSE(profile.Save());
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(LoadLangString(IDS_TEXT_TOO_LONG), Boxes()[0]);
    EXPECT_NE(nullptr, profile.Hwnd());
    EXPECT_NE(std::wstring::npos, StoredProfile().find(L"kept"));
}

// Both the dialog's own Cancel id and IDCANCEL close the window and leave 'kept' stored; the
// editor is reopened on each pass because the previous one closed.
TEST_F(EditProfileTest, CancelAndTheDialogKeysCloseWithoutStoring)
{
    ASSERT_HRESULT_SUCCEEDED(PutText(session.Get(), AccSessionProp::Profile, L"<html><body>kept</body></html>"));
    UsePlainText();
    // IDCANCEL is what Escape sends through the dialog keys.
    for (int command : {static_cast<int>(CEditProfileWnd::kCancelId), IDCANCEL}) {
        ASSERT_TRUE(profile.OpenProfileEditor(session.Get()));
        profile.Editor()->SetMessageText(L"thrown away");
        // Sent as a button click: the id in the low word, BN_CLICKED in the high word, and no
        // control handle.
        SendMessageW(profile.Hwnd(), WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
        EXPECT_EQ(nullptr, profile.Hwnd()) << command;
        EXPECT_NE(std::wstring::npos, StoredProfile().find(L"kept")) << command;
    }
}

} // namespace
