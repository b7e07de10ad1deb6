// The buddy list pane live: the main window signs an account on to the local
// OSCAR server in this process through the real acccore.dll, and scripted
// buddies coming, going away, going idle and leaving change their rows; a
// buddy's status text and icon, set from his own session, show in his row.
#include <winsock2.h>

#include "aim/Accounts.h"
#include "aim/AIMConnection.h"
#include "aim/PreferenceStore.h"
#include "aimcc/include/AccHelpers.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "buddylist/MainWnd.h"
#include "tests/buddylist/TestCanvas.h"
#include "tests/common/LiveServer.h"
#include "tests/common/TestSupport.h"

#include <commctrl.h>
#include <windowsx.h>

#include "tools/oscar-server/Accounts.h"
#include "tools/oscar-server/OscarServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Server accounts in the format the local server reads: Alice's list has Buddies (Bob, Carol) then
// Co-Workers (Dave), and the other accounts have none. The tests rely on that group order, on
// Co-Workers being Alice's last group, and on the password given to each sign-on.
const char kAccounts[] =
    "account Alice Demo\n"
    "password welcome1\n"
    "group Buddies\n"
    "buddy Bob Demo\n"
    "buddy Carol Smith\n"
    "group Co-Workers\n"
    "buddy Dave Jones\n"
    "\n"
    "account Bob Demo\n"
    "password welcome2\n"
    "\n"
    "account Carol Smith\n"
    "password welcome3\n"
    "\n"
    "account Dave Jones\n"
    "password welcome4\n";

// A 48 x 48 picture of one colour, as a .bmp file: small enough for the
// network to take as a buddy icon.
std::vector<uint8_t> OneColourBitmap(COLORREF color)
{
    // Each row is 48 * 3 = 144 bytes, a multiple of four, so the pixels need no row padding and
    // total 48 * 48 * 3 = 6912 bytes.
    const int side = 48;
    const DWORD pixels = side * side * 3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    // The type field carries the bitmap file signature; pixel data starts right after both
    // headers, 14 + 40 = 54 bytes in, making a 6966-byte file.
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + pixels;
    info.biSize = sizeof(info);
    info.biWidth = side;
    // A positive height stores rows bottom-up, which makes no difference for a single colour.
    info.biHeight = side;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = pixels;
    std::vector<uint8_t> bytes(file.bfSize);
    memcpy(bytes.data(), &file, sizeof(file));
    memcpy(bytes.data() + sizeof(file), &info, sizeof(info));
    // 24-bit pixels are stored blue, green, red; the bound stops at the last full triple.
    for (DWORD i = file.bfOffBits; i + 2 < bytes.size(); i += 3) {
        bytes[i] = GetBValue(color);
        bytes[i + 1] = GetGValue(color);
        bytes[i + 2] = GetRValue(color);
    }
    return bytes;
}

// Wraps the bytes in a one-dimensional VT_UI1 SAFEARRAY inside a VT_ARRAY | VT_UI1 variant, sets
// it as the named preference and returns what SetValue returns.
HRESULT PutBytes(AIMCC::IAccPreferences* prefs, const wchar_t* name, const std::vector<uint8_t>& bytes)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    if (!array)
        return E_OUTOFMEMORY;
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
    ScopedVariant value;
    VARIANT* out = value.Receive();
    out->vt = VT_ARRAY | VT_UI1;
    out->parray = array;
    return prefs->SetValue(ScopedBstr(name).get(), value.value());
}

// Bob on a session of his own straight from the layer, without the client's
// preferences hook: his preferences (and his copy of his own icon) stay in
// the layer's memory and his own cache folder, so what Alice's list shows of
// him has to come over the network.
class BareAccount {
public:
    // Signs off whenever a session was created, even when a later sign-on step failed.
    ~BareAccount()
    {
        if (session_)
            session_->SignOff();
    }
    // The steps run in order: host, port and cache folder go into the preferences and the client
    // description onto the client info before the identity is set and SignOn is called, so the
    // session connects to the local server with its own cache. On success the caller still waits
    // for Online.
    HRESULT SignOn(const wchar_t* name, const wchar_t* password, uint16_t port, const std::wstring& cache)
    {
        HRESULT hr = AIMCC::AccCreateSession(session_.GetAddressOf());
        if (FAILED(hr) || FAILED(hr = session_->get_Prefs(&prefs_)))
            return hr;
        const std::pair<const wchar_t*, std::wstring> values[] = {
            {L"aimcc.connect.host.address", L"127.0.0.1"},
            {L"aimcc.connect.host.port", std::to_wstring(port)},
            {L"aimcc.folders.bartCache", cache},
        };
        for (const auto& value : values) {
            if (FAILED(hr = prefs_->SetValue(ScopedBstr(value.first).get(), ScopedVariant(value.second).value())))
                return hr;
        }
        Microsoft::WRL::ComPtr<AIMCC::IAccClientInfo> info;
        if (FAILED(hr = session_->get_ClientInfo(&info))
            || FAILED(hr = info->put_Property(AIMCC::AccClientInfoProp::Description,
                                              ScopedVariant(L"Velmora (Key:Qm7TfR2xWp9LbZc4)").value()))
            || FAILED(hr = session_->put_Identity(ScopedBstr(name).get())))
            return hr;
        return session_->SignOn(ScopedBstr(password).get());
    }
    // False when no session exists, the state cannot be read, or it is anything but online.
    bool Online() const
    {
        long value = 0;
        return session_ && SUCCEEDED(session_->get_State(&value)) && value == AIMCC::AccState::Online;
    }
    AIMCC::IAccSession* Session() const { return session_.Get(); }
    AIMCC::IAccPreferences* Prefs() const { return prefs_.Get(); }

private:
    Microsoft::WRL::ComPtr<AIMCC::IAccSession> session_;
    Microsoft::WRL::ComPtr<AIMCC::IAccPreferences> prefs_;
};

// Each test gets a temporary folder, the local server loaded with kAccounts, and a real main
// window registered as the application's main window.
class BLPaneLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language and media libraries are loaded as data only, from the program's folder, and
        // registered before the main window is created.
        lang.reset(LoadLibraryExW((ExeFolder() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        media.reset(LoadLibraryExW((ExeFolder() + L"VLMMedia.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        SetLangModule(lang.get());
        SetMediaModule(media.get());
        server.Start(folder, kAccounts);
        // Fatal assertions inside Start only end Start itself; this check stops SetUp before a
        // window is made.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(main.Create(nullptr));
        SetMainWindow(&main);
    }
    void TearDown() override
    {
        // The server stops first, then the main window is unregistered and destroyed, and the
        // libraries are unregistered last, once no window is left to use them.
        server.Stop();
        SetMainWindow(nullptr);
        if (main.Hwnd())
            DestroyWindow(main.Hwnd());
        SetMediaModule(nullptr);
        SetLangModule(nullptr);
    }

    CMainBLPane& Pane() { return *static_cast<CMainBLPane*>(main.BuddyList()); }

    // First row of that kind and text, or -1. Because -1 is below every index, a check such as ">
    // 0" also requires the row to exist.
    int Row(BLRowKind kind, const std::wstring& text)
    {
        for (int i = 0; i < Pane().RowCount(); ++i) {
            if (Pane().RowKind(i) == kind && Pane().RowText(i) == text)
                return i;
        }
        return -1;
    }

    // The group row a buddy's row stands under, by name ("" when unlisted).
    std::wstring GroupOf(const std::wstring& buddy)
    {
        const int row = Row(BLRowKind::Buddy, buddy);
        // GroupRowOf maps the buddy row to its group row; a collapsed group or a missing buddy
        // gives "".
        return row < 0 ? std::wstring() : Pane().RowText(Pane().GroupRowOf(row));
    }

    // Asks the session of row 0, Alice's header, for the user; the result is the icon number the
    // pane gives that user, or 0 when no user comes back.
    int IconOf(const std::wstring& buddy)
    {
        AIMCC::IAccSession* session = Pane().SessionOfRow(0);
        Microsoft::WRL::ComPtr<AIMCC::IAccUser> user;
        session->GetUser(ScopedBstr(buddy).get(), user.GetAddressOf());
        return user ? Pane().PresenceOf(session, user.Get()).icon : 0;
    }

    std::vector<std::wstring> Rows()
    {
        std::vector<std::wstring> rows;
        for (int i = 0; i < Pane().RowCount(); ++i)
            rows.push_back(Pane().RowText(i));
        return rows;
    }

    // Exports the server's accounts and formats only the named one in the kAccounts format, so
    // tests can search it for group and buddy lines; empty for an unknown name.
    std::string ServerListOf(const std::string& name)
    {
        for (const oscar::server::Account& account : server->ExportAccounts()) {
            if (account.screenName == name)
                return oscar::server::FormatAccounts({account});
        }
        return std::string();
    }

    // Fills the sign-on pane's boxes and signs on, then pumps messages for up to 20 seconds until
    // Co-Workers, Alice's last group, has a row below the header, which is taken as the whole list
    // having arrived.
    bool SignOnAlice()
    {
        SetWindowTextW(main.SignOnPane()->NameBox(), L"Alice Demo");
        SetWindowTextW(main.SignOnPane()->PasswordBox(), L"welcome1");
        main.SignOnPane()->SignOn();
        return PumpUntil([&] { return Row(BLRowKind::Group, L"Co-Workers") > 0; }, 20000);
    }

    // Members are destroyed in reverse order: the main window before the server, the server before
    // the libraries, and the folder last.
    TempFolder folder;
    ScopedModule lang;
    ScopedModule media;
    CLiveServer server;
    CMainWnd main;
};

TEST_F(BLPaneLiveTest, BuddiesComeGoAwayIdleAndLeave)
{
    ASSERT_TRUE(SignOnAlice());
    EXPECT_EQ(BLRowKind::Header, Pane().RowKind(0));
    // The header shows the screen name without its space.
    EXPECT_EQ(L"AliceDemo", Pane().RowText(0));
    // Group rows follow the list's order as the server sent it.
    EXPECT_LT(Row(BLRowKind::Group, L"Buddies"), Row(BLRowKind::Group, L"Co-Workers")) << "the server's order";

    ASSERT_TRUE(server->SignOn("Bob Demo"));
    // Bob's row must land in Buddies with icon 102; each later step in this test waits for the
    // different icon number the pane gives that state.
    ASSERT_TRUE(PumpUntil([&] { return GroupOf(L"BobDemo") == L"Buddies" && IconOf(L"BobDemo") == 102; }))
        << "signed on: " << Row(BLRowKind::Buddy, L"BobDemo");
    ASSERT_TRUE(server->SetAway("Bob Demo", "out to lunch"));
    EXPECT_TRUE(PumpUntil([&] { return IconOf(L"BobDemo") == 100; })) << "away";

    ASSERT_TRUE(server->SignOn("Carol Smith"));
    ASSERT_TRUE(server->SetIdle("Carol Smith", 15));
    EXPECT_TRUE(PumpUntil([&] { return GroupOf(L"CarolSmith") == L"Buddies" && IconOf(L"CarolSmith") == 103; }))
        << "idle";

    ASSERT_TRUE(server->SignOff("Bob Demo"));
    // Once signed off, Bob leaves Buddies; the message prints the group he is shown under instead.
    EXPECT_TRUE(PumpUntil([&] { return GroupOf(L"BobDemo") != L"Buddies" && IconOf(L"BobDemo") == 101; }))
        << "signed off: now under " << testing::PrintToString(GroupOf(L"BobDemo"));
}

TEST_F(BLPaneLiveTest, GroupsCollapseForGoodAndBuddiesMoveOnTheServer)
{
    ASSERT_TRUE(SignOnAlice());
    ASSERT_TRUE(server->SignOn("Carol Smith"));
    ASSERT_TRUE(PumpUntil([&] { return GroupOf(L"CarolSmith") == L"Buddies"; }));
    const std::vector<std::wstring> rows = Rows();
    // An online buddy is listed once, not also under the offline group.
    EXPECT_EQ(1, std::count(rows.begin(), rows.end(), L"CarolSmith")) << "on line, no longer under the offline group";

    // Collapsing takes the group's buddy rows away at once, so GroupOf finds no row for Carol.
    Pane().ToggleGroup(Row(BLRowKind::Group, L"Buddies"));
    EXPECT_EQ(L"", GroupOf(L"CarolSmith")) << "collapsed";
    std::wstring kept;
    EXPECT_TRUE(PumpUntil([&] {
        // The key joins the account's compact lower-case name and the group name; the write may
        // lag the toggle, so it is polled.
        return CPreferenceStore(Settings()).ReadValue(L"aimcc.buddyList.expanded.alicedemo.Buddies", kept) && kept == L"0";
    })) << "the expanded state is kept in the settings file";
    Pane().ToggleGroup(Row(BLRowKind::Group, L"Buddies"));
    ASSERT_EQ(L"Buddies", GroupOf(L"CarolSmith"));

    // Dropping a buddy row on a group row moves the buddy there; the server's list then shows
    // Carol appended after Dave.
    Pane().DropRow(Row(BLRowKind::Buddy, L"CarolSmith"), Row(BLRowKind::Group, L"Co-Workers"));
    EXPECT_TRUE(PumpUntil([&] { return GroupOf(L"CarolSmith") == L"Co-Workers"; })) << "the pane follows";
    EXPECT_TRUE(PumpUntil([&] {
        return ServerListOf("Alice Demo").find("group Co-Workers\nbuddy Dave Jones\nbuddy Carol Smith\n") !=
               std::string::npos;
    })) << ServerListOf("Alice Demo");

    // A group dropped on another takes its place on the server, where the
    // next sign-on reads it from.
    Pane().DropRow(Row(BLRowKind::Group, L"Co-Workers"), Row(BLRowKind::Group, L"Buddies"));
    EXPECT_TRUE(PumpUntil([&] {
        const std::string list = ServerListOf("Alice Demo");
        return list.find("group Co-Workers") < list.find("group Buddies");
    })) << ServerListOf("Alice Demo");
    EXPECT_TRUE(PumpUntil([&] { return Row(BLRowKind::Group, L"Co-Workers") < Row(BLRowKind::Group, L"Buddies"); }))
        << "the pane follows";

    // Signed off and on again, as after a restart: the order comes back from
    // the server.
    SignOffPrimary();
    // Waits for the account to be offline and the pane to be empty before signing on again, so
    // rows left from the first sign-on cannot satisfy SignOnAlice's check.
    ASSERT_TRUE(PumpUntil([&] { return !IsPrimaryOnline() && Pane().RowCount() == 0; }));
    ASSERT_TRUE(SignOnAlice());
    EXPECT_LT(Row(BLRowKind::Group, L"Co-Workers"), Row(BLRowKind::Group, L"Buddies"));
}

TEST_F(BLPaneLiveTest, TwoAccountsShowTwoHeadersEachWithItsGroups)
{
    ASSERT_TRUE(SignOnAlice());
    // Bob signs on through the client's own connection, so the pane shows him as a second account.
    CAIMConnection* bob = server.SignOn(L"Bob Demo", L"welcome2");
    ASSERT_TRUE(bob);
    ASSERT_TRUE(PumpUntil([&] { return Row(BLRowKind::Header, L"BobDemo") > 0; }));

    // Alice's rows, then Bob's: each header followed by that account's
    // groups in the server's order.
    const int alice = Row(BLRowKind::Header, L"AliceDemo");
    const int bobHeader = Row(BLRowKind::Header, L"BobDemo");
    EXPECT_EQ(0, alice);
    // Co-Workers is Alice's last group, so finding it before Bob's header puts all her rows first;
    // Bob's list has no groups, so the row found is Alice's.
    EXPECT_LT(Row(BLRowKind::Group, L"Co-Workers"), bobHeader);
    EXPECT_EQ(Pane().SessionOfRow(bobHeader), bob->Session());
    EXPECT_EQ(Pane().SessionOfRow(Pane().RowCount() - 1), bob->Session()) << "Bob's rows come last";

    // Bob signing off takes only his rows away.
    bob->SignOffAccount();
    // Waits until Bob's header is gone, then checks that Alice's rows stayed.
    EXPECT_TRUE(PumpUntil([&] { return Row(BLRowKind::Header, L"BobDemo") < 0; }));
    EXPECT_EQ(0, Row(BLRowKind::Header, L"AliceDemo"));
    EXPECT_GT(Row(BLRowKind::Group, L"Co-Workers"), 0);
}

TEST_F(BLPaneLiveTest, ABuddysStatusTextAndIconShowInItsRow)
{
    const COLORREF kIconColour = RGB(200, 30, 160);
    // Turns on showing status messages and buddy icons in the list.
    ASSERT_TRUE(Settings().WriteBool(L"Settings.BL", L"ShowPMsg", true));
    ASSERT_TRUE(Settings().WriteBool(L"Settings.BL", L"ShowBuddyIcons", true));
    // Settings beside the program: fetched icons are kept beside them.
    struct PortableFlag {
        // Restores the portable flag on every way out of the test, also when an ASSERT returns
        // early.
        bool saved = App().portable;
        ~PortableFlag() { App().portable = saved; }
    } restore;
    App().portable = true;
    ASSERT_TRUE(SignOnAlice());

    TempFolder bobCache;
    BareAccount bob;
    // Bob's bare session gets a cache folder of its own, so his icon cannot reach Alice's list
    // through a shared folder.
    ASSERT_HRESULT_SUCCEEDED(bob.SignOn(L"Bob Demo", L"welcome2", server->LoginPort(), bobCache.Path()));
    ASSERT_TRUE(PumpUntil([&] { return bob.Online(); }, 20000));
    // Status text set from Bob's own session reaches Alice's list only over the network.
    ASSERT_HRESULT_SUCCEEDED(bob.Session()->put_Property(AIMCC::AccSessionProp::StatusText,
                                                         ScopedVariant(L"Gone fishing").value()));

    // The status text gives Bob's row its second line.
    ASSERT_TRUE(PumpUntil([&] {
        const int row = Row(BLRowKind::Buddy, L"BobDemo");
        // Reaching the two-line height is the sign that the status text arrived.
        return GroupOf(L"BobDemo") == L"Buddies" && Pane().RowHeight(row) == Pane().BuddyHeight(true);
    })) << GroupOf(L"BobDemo");
    ASSERT_GT(Pane().BuddyHeight(true), Pane().BuddyHeight(false));

    const int width = 220;
    // Sends the pane the WM_DRAWITEM the list box would send for Bob's row, but with the canvas's
    // DC and a rectangle at its origin, so row coordinates are canvas coordinates.
    auto paint = [&](TestCanvas& canvas) {
        const int row = Row(BLRowKind::Buddy, L"BobDemo");
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_LISTBOX;
        item.CtlID = kBuddyListControlId;
        item.itemID = static_cast<UINT>(row);
        item.itemAction = ODA_DRAWENTIRE;
        item.hwndItem = Pane().ListHwnd();
        item.hDC = canvas.Dc();
        item.rcItem = {0, 0, width, canvas.Height()};
        SendMessageW(Pane().Hwnd(), WM_DRAWITEM, kBuddyListControlId, reinterpret_cast<LPARAM>(&item));
    };
    // The icon sits at the left, centred on the first line; the status text
    // is the only thing drawn below that line.
    const int iconSize = 16;
    // With the 16-pixel icon, its centre lies at x = 3 + 8 = 11 and y = (BuddyHeight(false) - 16)
    // / 2 + 8; a 20-pixel first line gives y = 10.
    const int iconX = 3 + iconSize / 2;
    const int iconY = (Pane().BuddyHeight(false) - iconSize) / 2 + iconSize / 2;
    // Takes the bottom-right pixel as background and counts the pixels that differ from it below
    // the first line and right of the icon column, from x = 22.
    auto messageInk = [&](TestCanvas& canvas) {
        const COLORREF background = canvas.At(width - 1, canvas.Height() - 1);
        int ink = 0;
        for (int y = Pane().BuddyHeight(false); y < canvas.Height(); ++y) {
            for (int x = iconSize + 6; x < width; ++x)
                ink += canvas.At(x, y) != background;
        }
        return ink;
    };

    // Without an icon of his own, the stand-in picture.
    TestCanvas first(width, Pane().BuddyHeight(true), RGB(1, 2, 3));
    // The canvas was filled with RGB(1, 2, 3), so any pixel the row leaves unpainted keeps that
    // colour.
    paint(first);
    EXPECT_NE(kIconColour, first.At(iconX, iconY));
    EXPECT_NE(RGB(1, 2, 3), first.At(iconX, iconY)) << "something was drawn there";
    EXPECT_GT(messageInk(first), 0) << "the status text is drawn";

    // Bob picks an icon. Alice's row asks for its bytes; when they come the
    // list draws the row again by itself, now with them, and they are kept
    // beside the settings. What the list draws is read back from its own
    // drawing.
    ASSERT_HRESULT_SUCCEEDED(PutBytes(bob.Prefs(), L"aimcc.personalityDefault.1.data", OneColourBitmap(kIconColour)));
    // Bob's icon, set through his own preferences just above, can reach Alice's list only through
    // the server; the watch holds the row, the icon centre and the colour the subclass looks for.
    struct Watch {
        int row = -1;
        POINT icon = {};
        COLORREF colour = 0;
        bool drewIcon = false;
    } watch{Row(BLRowKind::Buddy, L"BobDemo"), {iconX, iconY}, kIconColour, false};
    // DefSubclassProc runs first so the pane has drawn the item before its pixel is read. lParam
    // is a DRAWITEMSTRUCT only for WM_DRAWITEM, and it is read only after the message check, since
    // && stops at the first false test.
    auto watcher = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) -> LRESULT {
        const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
        auto* watch = reinterpret_cast<Watch*>(data);
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (message == WM_DRAWITEM && static_cast<int>(item->itemID) == watch->row
            && GetPixel(item->hDC, item->rcItem.left + watch->icon.x, item->rcItem.top + watch->icon.y) == watch->colour)
            watch->drewIcon = true;
        return result;
    };
    // watch lives on the stack, so the subclass is removed right after the wait, before watch goes
    // out of scope.
    ASSERT_TRUE(SetWindowSubclass(Pane().Hwnd(), watcher, 1, reinterpret_cast<DWORD_PTR>(&watch)));
    const bool drawn = PumpUntil([&] { return watch.drewIcon; }, 20000);
    RemoveWindowSubclass(Pane().Hwnd(), watcher, 1);
    EXPECT_TRUE(drawn) << "the list drew the real icon by itself";
    std::error_code error;
    // In portable mode fetched icons go to an Expressions folder beside the settings, here inside
    // the fixture's temporary folder.
    const std::filesystem::path cacheFolder(folder.Path() + L"Expressions");
    EXPECT_TRUE(std::filesystem::exists(cacheFolder, error) && !std::filesystem::is_empty(cacheFolder, error))
        << "cached beside the settings: " << error.message();
    // The server counts icon downloads; at least one shows the bytes came over its icon service.
    EXPECT_GE(server->BartDownloads(), 1u) << "fetched over the icon service";

    TestCanvas fetched(width, Pane().BuddyHeight(true), RGB(1, 2, 3));
    paint(fetched);
    EXPECT_EQ(kIconColour, fetched.At(iconX, iconY)) << "the real icon";
    // A pixel one in from the icon's top-left corner checks that the picture fills its 16-pixel
    // square, not just the centre.
    EXPECT_EQ(kIconColour, fetched.At(3 + 1, iconY - iconSize / 2 + 1)) << "filling its place";
    EXPECT_GT(messageInk(fetched), 0);

    // Without a status text the row is one line again.
    ASSERT_HRESULT_SUCCEEDED(bob.Session()->put_Property(AIMCC::AccSessionProp::StatusText, ScopedVariant(L"").value()));
    // With the status text emptied, Bob's row has to drop back to the one-line height.
    EXPECT_TRUE(PumpUntil([&] {
        return Pane().RowHeight(Row(BLRowKind::Buddy, L"BobDemo")) == Pane().BuddyHeight(false);
    }));
}

} // namespace
