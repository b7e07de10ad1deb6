// The status line editor and the profile editor live: Alice signs on to the
// local OSCAR server in this process through the real acccore.dll, edits her
// status message and link, her profile and her icon, and Bob, signed on
// beside her, sees the status and the icon in her presence and gets the
// profile when he asks for her information.
#include <winsock2.h>

#include "aim/Accounts.h"
#include "aim/AIMConnection.h"
#include "conversation/IEInputWnd.h"
#include "dialogs/BuddyIconPickerMenu.h"
#include "dialogs/EditProfileWnd.h"
#include "dialogs/EditStatusText.h"
#include "dialogs/OwnBuddyIcon.h"
#include "tests/common/LiveServer.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/common/PictureFiles.h"

#include "tools/oscar-server/OscarServer.h"

using Microsoft::WRL::ComPtr;
using namespace AIMCC;

namespace {

// Two accounts, each with the other as a buddy, so each session can look up the other's user and
// see the other's presence; SetUp signs on with these passwords.
const char kAccounts[] =
    "account Alice Demo\n"
    "password welcome1\n"
    "group Buddies\n"
    "buddy Bob Demo\n"
    "\n"
    "account Bob Demo\n"
    "password welcome2\n"
    "group Buddies\n"
    "buddy Alice Demo\n";

class AccountEditorsLiveTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // An ASSERT inside the base SetUp returns only from that call, so its failure is checked
        // here before the server starts in its folder.
        ASSERT_FALSE(HasFatalFailure());
        server.Start(folder, kAccounts);
        ASSERT_FALSE(HasFatalFailure());
        CAIMConnection* alice = server.SignOn(L"Alice Demo", L"welcome1");
        CAIMConnection* bob = server.SignOn(L"Bob Demo", L"welcome2");
        // Both sign-ons must succeed before either session is used; Bob's view of Alice is fetched
        // once here and read by every test.
        ASSERT_TRUE(alice && bob);
        aliceSession = alice->Session();
        bobSession = bob->Session();
        ASSERT_HRESULT_SUCCEEDED(bobSession->GetUser(ScopedBstr(L"Alice Demo").get(), &aliceAsBobSeesHer));
    }
    // The COM references are released before the server stops and before the base fixture tears
    // down its folder.
    void TearDown() override
    {
        aliceAsBobSeesHer.Reset();
        aliceSession.Reset();
        bobSession.Reset();
        server.Stop();
        DialogTest::TearDown();
    }

    // Reads the content of one of Alice's items as Bob's session has it, or an empty string while
    // that item has not arrived, so PumpUntil can poll it.
    std::wstring SeenByBob(long property)
    {
        ComPtr<IAccBartItem> item = ReadObject<IAccBartItem>(aliceAsBobSeesHer.Get(), property);
        return item ? ReadText(item.Get(), AccBartProp::Content, AccRead::Exact) : std::wstring();
    }

    CLiveServer server;
    ComPtr<IAccSession> aliceSession;
    ComPtr<IAccSession> bobSession;
    ComPtr<IAccUser> aliceAsBobSeesHer;
};

TEST_F(AccountEditorsLiveTest, BobSeesTheStatusAliceCommitsInTheStatusLine)
{
    TestWindow host(300, 100);
    CEditStatusText editor;
    const RECT place = {5, 5, 280, 25};
    ASSERT_TRUE(editor.BeginStatusEdit(host.Hwnd(), aliceSession.Get(), place));
    SetWindowTextW(editor.EditHwnd(), L"At the library");
    // The first text is the status message; after this menu item the same edit field takes the
    // link, and Enter commits, after which Bob must see both.
    editor.RunMenuItem(CEditStatusText::kMenuOtherText);
    SetWindowTextW(editor.EditHwnd(), L"https://library.example/");
    SendMessageW(editor.EditHwnd(), WM_KEYDOWN, VK_RETURN, 0);
    const bool seen = PumpUntil([&] {
        return SeenByBob(AccUserProp::StatusText) == L"At the library" &&
               SeenByBob(AccUserProp::StatusLink) == L"https://library.example/";
    }, 20000);
    const std::wstring text = SeenByBob(AccUserProp::StatusText);
    // The status text is read again only so the failure message can show what Bob has instead.
    ASSERT_TRUE(seen) << "Bob sees \"" << std::string(text.begin(), text.end()) << "\"";
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(AccountEditorsLiveTest, BobsInfoRequestReturnsTheProfileAliceSaved)
{
    // As on this machine's Wine: the editor is the plain-text stand-in.
    FakeBrowserRegistration::SetConfigure([](FakeBrowser& fake) { fake.failNavigations = true; });
    CEditProfileWnd profile;
    ASSERT_TRUE(profile.OpenProfileEditor(aliceSession.Get()));
    ASSERT_TRUE(profile.Editor()->PlainText());
    profile.Editor()->SetMessageText(L"Alice likes chess & tea");
    const bool saved = profile.Save();
    // The hook is cleared before the save is asserted, so a failed save does not leave failing
    // navigations for later tests.
    FakeBrowserRegistration::SetConfigure(nullptr);
    ASSERT_TRUE(saved);
    long request = 0;
    // Bob's side must ask for the profile explicitly; it arrives later and is polled for.
    ASSERT_HRESULT_SUCCEEDED(aliceAsBobSeesHer->RequestProperty(AccUserProp::Profile, &request));
    ComPtr<IAccIm> fetched;
    ASSERT_TRUE(PumpUntil([&] {
        fetched = ReadObject<IAccIm>(aliceAsBobSeesHer.Get(), AccUserProp::Profile);
        return fetched != nullptr;
    }, 20000));
    ScopedBstr html;
    ASSERT_HRESULT_SUCCEEDED(fetched->GetConvertedText(ScopedBstr(L"text/html").get(), html.Receive()));
    const std::wstring text = html.Text();
    // The profile comes back as HTML, so the ampersand Alice typed appears escaped.
    EXPECT_NE(std::wstring::npos, text.find(L"Alice likes chess &amp; tea")) << std::string(text.begin(), text.end());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(AccountEditorsLiveTest, APictureAliceBrowsesToBecomesTheIconBobSees)
{
    const std::wstring path = folder.File(L"alice.gif");
    ASSERT_TRUE(WriteGif(path, 48, RGB(30, 90, 160)));
    const std::string file = ReadFileBytes(path);
    // An older entry goes into the recent-icon list first, so the browse must move the new file to
    // the front and push the old one to second place.
    AddRecentIcon(folder.File(L"older.gif"));

    // Both keep their copies of icons in the test's folder.
    for (IAccSession* account : {aliceSession.Get(), bobSession.Get()})
        ASSERT_HRESULT_SUCCEEDED(WritePreference(account, L"aimcc.folders.bartCache",
                                                 ScopedVariant(folder.Path()).value()));
    CBuddyIconPickerMenu picker;
    // The browse dialog is replaced by a callback that picks the written picture and reports
    // success, so no window opens.
    picker.SetBrowseDialog([&](HWND, std::wstring* chosen) {
        *chosen = path;
        return true;
    });
    ASSERT_EQ(CBuddyIconPickerMenu::kNewFile, picker.Choose(nullptr, CBuddyIconPickerMenu::kBrowseItem, -1));
    EXPECT_EQ(path, RecentIcon(0));
    EXPECT_EQ(folder.File(L"older.gif"), RecentIcon(1));
    ASSERT_TRUE(SetBuddyIconFromFile(nullptr, aliceSession.Get(), kOwnBuddyIconPreference, picker.Path()));

    // Bob hears of the icon with her presence and fetches its bytes.
    ComPtr<IAccBartItem> icon;
    ASSERT_TRUE(PumpUntil([&] {
        icon = ReadObject<IAccBartItem>(aliceAsBobSeesHer.Get(), AccUserProp::BuddyIcon);
        return icon != nullptr;
    }, 20000));
    long request = 0;
    // Alice's presence brings only the icon item; its bytes must be requested and then polled for
    // separately.
    ASSERT_HRESULT_SUCCEEDED(icon->RequestProperty(AccBartProp::Data, &request));
    ScopedVariant data;
    ASSERT_TRUE(PumpUntil([&] { return SUCCEEDED(icon->get_Property(AccBartProp::Data, data.Receive())); }, 20000));
    ASSERT_EQ(VT_ARRAY | VT_UI1, data.value().vt);
    SAFEARRAY* array = data.value().parray;
    void* bytes = nullptr;
    ASSERT_HRESULT_SUCCEEDED(SafeArrayAccessData(array, &bytes));
    // The byte count comes from the array's single dimension, and the copy is made before the data
    // is unlocked.
    const std::string seen(static_cast<const char*>(bytes), array->rgsabound[0].cElements);
    SafeArrayUnaccessData(array);
    EXPECT_EQ(file, seen) << "Bob's copy is Alice's picture";
    EXPECT_TRUE(Boxes().empty());
}

} // namespace
