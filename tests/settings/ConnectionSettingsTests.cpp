// The connection page's settings: the accounts that sign on with the
// primary, kept in the layer's layout, and the server address and port, all
// on the local OSCAR server through the real acccore.dll and the main
// window's sign-on pane, the way a user signs on after changing them.
#include <winsock2.h>

#include "aim/AIMConnection.h"
#include "aim/AccValues.h"
#include "aim/Accounts.h"
#include "aim/PreferenceStore.h"
#include "base/AppState.h"
#include "base/Ini.h"
#include "base/LangStrings.h"
#include "base/PasswordProtection.h"
#include "base/ScopedHandle.h"
#include "buddylist/MainWnd.h"
#include "settings/AdditionalAccounts.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsPrefs.h"
#include "settings/SettingsWnd.h"
#include "dialogs/OwnBuddyIcon.h"
#include "tests/common/PictureFiles.h"
#include "tests/common/LiveMainWindowTest.h"
#include "tests/common/LiveServer.h"
#include "tests/common/TestSupport.h"
#include "tools/oscar-server/OscarServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(AdditionalAccounts, AreListedUnderThePrimaryWithProtectedPasswords)
{
    TempFolder folder;
    CIni ini(folder.File(L"Velmora.ini").c_str());
    // Add and Remove are called on a const object; their changes land in the settings file, as the
    // store reads below show.
    const CAdditionalAccounts accounts(ini, L"Alice Demo");

    struct Case {
        const wchar_t* name;
        const wchar_t* password;
        AddAccountResult result;
    };
    // Names are compared in a normalised form, so bobdemo matches Bob Demo and ALICE demo matches
    // the primary. A blank name, one with brackets or line breaks, and one with a dot are refused.
    // Carol is refused first for her empty password and then added, so a refused add lists
    // nothing.
    const Case cases[] = {
        {L"Bob Demo", L"welcome2", AddAccountResult::Added},
        {L"bobdemo", L"x", AddAccountResult::AlreadyListed},
        {L"ALICE demo", L"x", AddAccountResult::SameAsPrimary},
        {L"   ", L"x", AddAccountResult::BadName},
        {L"Eve]\r\n[General", L"x", AddAccountResult::BadName},
        {L"Eve.Dots", L"x", AddAccountResult::BadName},
        {L"Carol", L"", AddAccountResult::NoPassword},
        {L"Carol", L"pw3", AddAccountResult::Added},
    };
    // The wide name is narrowed code unit by code unit only for the failure message.
    for (const Case& c : cases)
        EXPECT_EQ(c.result, accounts.Add(c.name, c.password)) << std::string(c.name, c.name + wcslen(c.name));
    // Names keeps the order of adding and each name as it was typed.
    EXPECT_EQ((std::vector<std::wstring>{L"Bob Demo", L"Carol"}), accounts.Names());

    // The layer's names: the primary's list, the password under the
    // account's normalised name, protected.
    const CPreferenceStore store(ini);
    std::vector<std::wstring> listed;
    // The list key ends with the primary's normalised name, alicedemo.
    ASSERT_TRUE(store.ReadList(L"aimcc.accounts.additional.alicedemo", listed));
    EXPECT_EQ(2u, listed.size());
    std::wstring secret;
    ASSERT_TRUE(store.ReadValue(L"aimcc.accounts.password.bobdemo", secret));
    EXPECT_NE(L"welcome2", secret);
    // The stored text differs from the password, and ProtectText with false turns it back into the
    // plain text in place.
    ASSERT_TRUE(ProtectText(secret, false));
    EXPECT_EQ(L"welcome2", secret);

    // Removal also matches on the normalised name, so the second call finds nothing; the account's
    // password key goes with it.
    EXPECT_TRUE(accounts.Remove(L"BOB DEMO"));
    EXPECT_FALSE(accounts.Remove(L"Bob Demo"));
    EXPECT_EQ(std::vector<std::wstring>{L"Carol"}, accounts.Names());
    EXPECT_FALSE(store.ReadValue(L"aimcc.accounts.password.bobdemo", secret));
    EXPECT_EQ(AddAccountResult::NoPrimary, CAdditionalAccounts(ini, L"").Add(L"Bob", L"pw"));
}

// Accounts of the fixture's server: Alice, with Bob in her Buddies group, and Bob. Each block
// starts with an account line, and a blank line parts them.
const char kAccounts[] =
    "account Alice Demo\n"
    "password welcome1\n"
    "group Buddies\n"
    "buddy Bob Demo\n"
    "\n"
    "account Bob Demo\n"
    "password welcome2\n";

// Carol exists only on the second server, so her signing on shows which server was reached.
const char kOtherServerAccounts[] =
    "account Carol Demo\n"
    "password welcome3\n";

class ConnectionSettingsLiveTest : public LiveMainWindowTest {
protected:
    ConnectionSettingsLiveTest() : LiveMainWindowTest(kAccounts) {}

    // Types the connection page's address and port into the settings
    // window and presses OK, while no account is on line.
    void ApplyServer(const std::wstring& address, const std::wstring& port)
    {
        CSettingsWnd window;
        ASSERT_TRUE(window.Open(200));
        COptionsRows& rows = window.Pane(200)->Options().Rows();
        // Row 103 takes the address and row 104 the port; each text change is followed by its
        // notification, as a user's typing would bring.
        rows.SetItemText(103, address);
        rows.NotifyItemChanged(103);
        rows.SetItemText(104, port);
        rows.NotifyItemChanged(104);
        // OK is pressed by sending the button's WM_COMMAND, so the values go through the same path
        // as a click.
        SendMessageW(window.Hwnd(), WM_COMMAND, MAKEWPARAM(CSettingsWnd::kOkId, BN_CLICKED), 0);
        EXPECT_EQ(nullptr, window.Hwnd()) << "OK applied and closed";
    }

    bool NoticeSays(const std::wstring& text)
    {
        const std::vector<std::wstring> notices = main.NoticeTexts();
        return std::any_of(notices.begin(), notices.end(),
                           [&](const std::wstring& notice) { return notice.find(text) != std::wstring::npos; });
    }

};

// A loopback port nothing listens on.
uint16_t ClosedPort()
{
    // Winsock must be started before a socket is made; if it cannot be, 0 comes back, which the
    // caller rejects.
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 0;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    uint16_t port = 0;
    // Binding to port 0 lets the system pick a free port, which getsockname reads back; closing
    // the socket then leaves nothing listening on it. If either call fails the port stays 0.
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    closesocket(s);
    WSACleanup();
    return port;
}

TEST_F(ConnectionSettingsLiveTest, AChangedAddressAndPortSignOnToAnotherServerAndAWrongOneSaysWhy)
{
    std::vector<oscar::server::Account> accounts;
    std::string error;
    ASSERT_TRUE(oscar::server::ParseAccounts(kOtherServerAccounts, accounts, &error)) << error;
    oscar::server::OscarServer other(accounts, oscar::server::OscarServer::Options());
    ASSERT_TRUE(other.Start(&error)) << error;

    const uint16_t closed = ClosedPort();
    ASSERT_NE(0, closed);
    // The address and port go in while no account is on line, then Carol signs on to the closed
    // port.
    ApplyServer(L"127.0.0.1", std::to_wstring(closed));
    SignOnAs(L"Carol Demo", L"welcome3");
    // The notice is matched against language string 20, waited for up to 20 seconds.
    EXPECT_TRUE(PumpUntil([&] { return NoticeSays(LoadLangString(20)); }, 20000))
        << "a server that does not answer is named as the reason";
    EXPECT_FALSE(IsPrimaryOnline());

    // This time the address is a host name rather than a dotted address, with the second server's
    // login port.
    ApplyServer(L"localhost", std::to_wstring(other.LoginPort()));
    SignOnAs(L"Carol Demo", L"welcome3");
    ASSERT_TRUE(PumpUntil([] { return IsPrimaryOnline(); }, 20000));
    EXPECT_TRUE(PumpUntil([&] { return other.IsOnline("Carol Demo"); }));
    // The fixture's own server never sees Carol, so the sign-on went to the address and port just
    // applied.
    EXPECT_FALSE(server->IsOnline("Carol Demo"));

    // Carol's session is on the second server, so it is signed off and released while that server
    // still runs.
    SignOffAllSessions();
    PumpUntil([] { return !IsPrimaryOnline(); }, 5000);
    ReleaseAllSessions();
    other.Stop();
}

TEST_F(ConnectionSettingsLiveTest, AnAccountAddedInTheSettingsSignsOnWithThePrimary)
{
    // The account is added through the fixture's settings before the primary signs on; signing on
    // the primary alone is expected to bring it up too.
    ASSERT_EQ(AddAccountResult::Added, CAdditionalAccounts(Settings(), L"Alice Demo").Add(L"Bob Demo", L"welcome2"));
    SignOnAs(L"Alice Demo", L"welcome1");
    ASSERT_TRUE(PumpUntil([&] {
        const auto& connections = Connections();
        // Both connections must be Online at once, the primary first and the added account second.
        return connections.size() == 2 && connections[0]->State() == AIMCC::AccState::Online
            && connections[1]->State() == AIMCC::AccState::Online;
    }, 20000));
    EXPECT_EQ(L"Bob Demo", Connections()[1]->Identity());
    EXPECT_TRUE(PumpUntil([&] { return server->IsOnline("Bob Demo"); }));
}

} // namespace

namespace {

// With an account on line, the layer's preferences go through its session:
// the layer hears of the change, and the settings file holds it.
TEST_F(ConnectionSettingsLiveTest, WithAnAccountOnLinePreferencesGoThroughItsSession)
{
    // The primary must be on line, so that the settings window's model belongs to Alice and
    // preferences go through her session.
    SignOnAs(L"Alice Demo", L"welcome1");
    ASSERT_TRUE(PumpUntil([] { return IsPrimaryOnline(); }, 20000));

    CSettingsWnd window;
    ASSERT_TRUE(window.Open(203));
    ASSERT_NE(nullptr, window.Model());
    EXPECT_EQ(L"Alice Demo", window.Model()->Account());
    COptionsRows& rows = window.Pane(203)->Options().Rows();
    rows.SetItemChoice(100, 3); // the fourth position: mode 2
    rows.NotifyItemChanged(100);
    // Row 103 of page 201 is ShowAlias, set to yes; it lands in Alice's own buddy list section.
    window.Pane(201)->Options().Rows().SetItemYesNo(103, kOptionYes);
    window.Pane(201)->Options().Rows().NotifyItemChanged(103);
    SendMessageW(window.Hwnd(), WM_COMMAND, MAKEWPARAM(CSettingsWnd::kOkId, BN_CLICKED), 0);
    EXPECT_EQ(nullptr, window.Hwnd());

    std::wstring mode;
    EXPECT_TRUE(CPreferenceStore(Settings()).ReadValue(L"aimcc.privacy.mode", mode));
    EXPECT_EQ(L"2", mode);
    // The account's own section, not the plain one.
    EXPECT_EQ(L"1", Settings().GetString(L"Settings.BL.AliceDemo", L"ShowAlias"));
    EXPECT_FALSE(Settings().KeyExists(L"Settings.BL", L"ShowAlias"));
}

TEST_F(ConnectionSettingsLiveTest, APictureChosenOnTheExpressionsPageBecomesTheOwnIconAtOnce)
{
    SignOnAs(L"Alice Demo", L"welcome1");
    ASSERT_TRUE(PumpUntil([] { return IsPrimaryOnline(); }, 20000));
    AIMCC::IAccSession* alice = Connections()[0]->Session();
    // The layer preference aimcc.folders.bartCache is pointed at the test's temporary folder
    // before any picture is chosen.
    ASSERT_HRESULT_SUCCEEDED(WritePreference(alice, L"aimcc.folders.bartCache", ScopedVariant(folder.Path()).value()));
    const std::wstring picture = folder.File(L"me.gif");
    ASSERT_TRUE(WriteGif(picture, 48, RGB(200, 40, 40)));
    // tiny.gif is a header alone, 10 by 10, and is the picture refused below.
    WriteGifHeader(folder.File(L"tiny.gif"), 10, 10, 100);

    CSettingsWnd window;
    ASSERT_TRUE(window.Open(210));
    COptionsRows& rows = window.Pane(210)->Options().Rows();
    // The picture row is enabled only while an account is on line.
    ASSERT_TRUE(rows.FindItem(100) && rows.FindItem(100)->Enabled()) << "with an account on line";
    rows.SetItemText(100, picture);
    rows.NotifyItemChanged(100);
    // The own icon is compared as hex of the file's bytes, and it changes on the row's change,
    // before any Apply.
    EXPECT_EQ(HexText(ReadFileBytes(picture)), OwnIconHex(alice)) << "set before Apply";
    EXPECT_EQ(picture, RecentIcon(0));

    // A picture that cannot be an icon is refused and the icon stays.
    static std::vector<std::wstring> boxes;
    // The vector is static so the capture-free lambda can reach it, and it is cleared because it
    // outlives each run of the test.
    boxes.clear();
    SetMessageBoxFunction([](HWND, const std::wstring& text, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    rows.SetItemText(100, folder.File(L"tiny.gif"));
    rows.NotifyItemChanged(100);
    // The message box hook is reset before the checks, so a failed expectation leaves no hook
    // behind for later tests.
    SetMessageBoxFunction(nullptr);
    // Exactly one box is shown, with language string 174, and both the icon and the recent list
    // keep the earlier picture.
    EXPECT_EQ(std::vector<std::wstring>{LoadLangString(174)}, boxes);
    EXPECT_EQ(HexText(ReadFileBytes(picture)), OwnIconHex(alice));
    EXPECT_EQ(picture, RecentIcon(0));
    SendMessageW(window.Hwnd(), WM_COMMAND, MAKEWPARAM(CSettingsWnd::kCancelId, BN_CLICKED), 0);
}

} // namespace
