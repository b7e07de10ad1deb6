// The buddy list pane over a fake buddy list: which rows it makes, in which
// order, how it follows the list's events, and what it asks the list to do.
#include "base/AppState.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "buddylist/MainBLPane.h"
#include "tests/buddylist/FakeAccList.h"
#include "tests/buddylist/TestCanvas.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace AIMCC;

namespace {

// It holds the text ids of the questions the pane asked, in order. SetUp clears it, and so do the
// tests before each step they check.
std::vector<UINT> g_asked;

// It is installed through SetPaneMessageBox, so no real box is shown. It records the id and always
// answers IDYES, so every asked action goes ahead.
int RecordQuestion(HWND, UINT textId, UINT)
{
    g_asked.push_back(textId);
    return IDYES;
}

// This fixture also loads the language and media modules from the executable's folder, because
// captions, questions and icons come from them.
class BLPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings().SetPath(folder.File(L"Velmora.ini").c_str());
        // LOAD_LIBRARY_AS_DATAFILE maps the module for its resources only, and none of its code
        // runs.
        lang_.reset(LoadLibraryExW((ExeFolder() + L"VLMLang.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        media_.reset(LoadLibraryExW((ExeFolder() + L"VLMMedia.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        SetLangModule(lang_.get());
        SetMediaModule(media_.get());
        g_asked.clear();
        // Every question the pane asks goes to RecordQuestion for the whole test.
        SetPaneMessageBox(&RecordQuestion);
        HideState() = BLHideState();
        parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 220, 500, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(pane.Create(parent));
        SetWindowPos(pane.Hwnd(), nullptr, 0, 0, 220, 500, SWP_NOZORDER | SWP_SHOWWINDOW);
        *session.ReleaseAndGetAddressOf() = new fake::Session(L"Alice Demo");
    }
    // It undoes SetUp's global hooks, the message box and both modules, before detaching the
    // settings file.
    void TearDown() override
    {
        pane.Reset();
        DestroyWindow(parent);
        SetPaneMessageBox(nullptr);
        SetMediaModule(nullptr);
        SetLangModule(nullptr);
        Settings().SetPath(nullptr);
    }

    // It writes to the shared "Settings.BL" section. The pane reads it when a session is added or
    // ReloadSettings is called.
    void SetSwitch(const wchar_t* key, bool on) { Settings().WriteBool(L"Settings.BL", key, on); }

    // The rows as "H:name", "G:name", "B:name".
    std::vector<std::wstring> Rows() const
    {
        std::vector<std::wstring> rows;
        for (int i = 0; i < pane.RowCount(); ++i) {
            // Any kind other than Header or Group is written as "B:".
            const wchar_t* kind = pane.RowKind(i) == BLRowKind::Header  ? L"H:"
                                  : pane.RowKind(i) == BLRowKind::Group ? L"G:"
                                                                        : L"B:";
            rows.push_back(kind + pane.RowText(i));
        }
        return rows;
    }

    // It returns the index of the exact "H:", "G:" or "B:" string from Rows, or -1.
    int Row(const std::wstring& described) const
    {
        const auto rows = Rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i] == described)
                return static_cast<int>(i);
        }
        return -1;
    }

    // Buddies: Bob available, Amy away, Zoe available, Carl idle; an empty
    // "Family"; the layer's offline group with Olga.
    void MakeList()
    {
        buddies = session->AddGroup(L"Buddies");
        session->AddBuddy(buddies, L"Bob", AccPresence::Available);
        session->AddBuddy(buddies, L"Amy", AccPresence::Away);
        session->AddBuddy(buddies, L"Zoe", AccPresence::Available);
        session->AddBuddy(buddies, L"Carl", AccPresence::Idle);
        family = session->AddGroup(L"Family");
        offline = session->AddGroup(L"Offline", true);
        session->AddBuddy(offline, L"Olga", AccPresence::Offline);
    }

    TempFolder folder;
    ScopedModule lang_;
    ScopedModule media_;
    HWND parent = nullptr;
    CMainBLPane pane;
    Microsoft::WRL::ComPtr<fake::Session> session;
    fake::Group* buddies = nullptr;
    fake::Group* family = nullptr;
    fake::Group* offline = nullptr;
};

using RowList = std::vector<std::wstring>;

// BuddyInsertPosition returns the index at which a new key goes into an already ordered list. For
// example, with state then name on, Kim of state 1 goes after amy and before zed, so index 1. With
// state only, zzz of state 1 goes before every row of state 1, so index 0.
TEST(BuddyOrderTest, InsertPositionFollowsTheRules)
{
    // Each key holds a state, a name and a list index. byState is ordered by state then name,
    // byKey by name ignoring case, and byIndex by list index with gaps between the indexes.
    const std::vector<BuddySortKey> byState = {{1, L"amy", 0}, {1, L"zed", 1}, {3, L"bob", 2}};
    const std::vector<BuddySortKey> byKey = {{1, L"Amy", 0}, {1, L"bob", 1}, {1, L"Zed", 2}};
    const std::vector<BuddySortKey> byIndex = {{1, L"a", 0}, {1, L"b", 2}, {1, L"c", 5}};
    struct Case {
        const char* what;
        const std::vector<BuddySortKey>* rows;
        BuddySortKey added;
        // By the case names, the three flags are the state sort, the name sort, and the buddy's
        // group being the offline group.
        BuddyOrderRules rules;
        size_t want;
    } cases[] = {
        {"state then name: inside its state", &byState, {1, L"Kim", 9}, {true, true, false}, 1},
        {"state then name: last of its state", &byState, {3, L"cat", 9}, {true, true, false}, 3},
        {"state then name: a state of its own", &byState, {2, L"x", 9}, {true, true, false}, 2},
        {"state then name: lowest state first", &byState, {0, L"q", 9}, {true, true, false}, 0},
        {"state only: first among its state", &byState, {1, L"zzz", 9}, {true, false, false}, 0},
        {"state only: first among the away", &byState, {3, L"aaa", 9}, {true, false, false}, 2},
        {"state only: above every row", &byState, {4, L"a", 9}, {true, false, false}, 3},
        {"name only: after an equal name", &byKey, {1, L"BOB", 9}, {false, true, false}, 2},
        {"name only: ignores case", &byKey, {1, L"carl", 9}, {false, true, false}, 2},
        {"name only: first", &byKey, {1, L"aaron", 9}, {false, true, false}, 0},
        {"list order: before the next index", &byIndex, {1, L"z", 3}, {false, false, false}, 2},
        {"list order: offline group at the end", &byIndex, {1, L"z", 1}, {false, false, true}, 3},
        {"list order: unknown index at the end", &byIndex, {1, L"z", -1}, {false, false, false}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, BuddyInsertPosition(*c.rows, c.added, c.rules)) << c.what;
}

// With no sort switches, groups and buddies keep the fake list's order. The empty Family group
// still gets its row, and the header shows "Alice Demo" as "AliceDemo".
TEST_F(BLPaneTest, AnAccountListsItsGroupsInListOrder)
{
    MakeList();
    pane.AddSession(session.Get(), true);
    EXPECT_EQ((RowList{L"H:AliceDemo", L"G:Buddies", L"B:Bob", L"B:Amy", L"B:Zoe", L"B:Carl", L"G:Family",
                    L"G:Offline", L"B:Olga"}),
              Rows());
    // Row 8 is Olga, who maps back to the session. Row 3 is Amy, whose group row is 1, Buddies.
    EXPECT_EQ(session.Get(), pane.SessionOfRow(8));
    EXPECT_EQ(1, pane.GroupRowOf(3));
}

TEST_F(BLPaneTest, SortingByStateThenName)
{
    MakeList();
    SetSwitch(L"SortStatus", true);
    SetSwitch(L"SortAlpha", true);
    pane.AddSession(session.Get(), true);
    // The available buddies Bob and Zoe come first by name, then Carl who is idle, then Amy who is
    // away.
    EXPECT_EQ((RowList{L"H:AliceDemo", L"G:Buddies", L"B:Bob", L"B:Zoe", L"B:Carl", L"B:Amy", L"G:Family",
                    L"G:Offline", L"B:Olga"}),
              Rows());
}

TEST_F(BLPaneTest, WithStateOnlyAChangedBuddyGoesFirstAmongItsState)
{
    MakeList();
    SetSwitch(L"SortStatus", true);
    pane.AddSession(session.Get(), true);
    // One by one in list order, each first among its state.
    EXPECT_EQ((RowList{L"H:AliceDemo", L"G:Buddies", L"B:Zoe", L"B:Bob", L"B:Carl", L"B:Amy", L"G:Family",
                    L"G:Offline", L"B:Olga"}),
              Rows());
    fake::User* amy = session->FindUser(L"Amy");
    amy->Set(AccUserProp::Presence, AccPresence::Available);
    pane.BuddyChanged(session.Get(), amy, AccUserProp::Presence);
    // Amy becomes available and goes before Zoe and Bob, at index 2.
    EXPECT_EQ(L"B:Amy", Rows()[2]);
    // A change that keeps the state keeps the place.
    fake::User* bob = session->FindUser(L"Bob");
    pane.BuddyChanged(session.Get(), bob, AccUserProp::UserClass);
    // UserClass does not touch presence. Bob stays after Amy and Zoe, at index 4.
    EXPECT_EQ(L"B:Bob", Rows()[4]);
}

TEST_F(BLPaneTest, FollowsBuddyAndGroupEvents)
{
    MakeList();
    SetSwitch(L"SortAlpha", true);
    pane.AddSession(session.Get(), true);
    ASSERT_EQ((RowList{L"H:AliceDemo", L"G:Buddies", L"B:Amy", L"B:Bob", L"B:Carl", L"B:Zoe", L"G:Family",
                    L"G:Offline", L"B:Olga"}),
              Rows());

    fake::User* ben = session->AddBuddy(buddies, L"Ben", AccPresence::Available);
    pane.BuddyAdded(session.Get(), buddies, ben);
    EXPECT_EQ(L"B:Ben", Rows()[3]) << "inserted in name order";
    // The same buddy is reported a second time. The count stays at 9 plus Ben.
    pane.BuddyAdded(session.Get(), buddies, ben);
    EXPECT_EQ(10, pane.RowCount()) << "a listed buddy is not listed twice";

    fake::User* bob = session->FindUser(L"Bob");
    buddies->Remove(bob);
    pane.BuddyRemoved(session.Get(), buddies, bob);
    EXPECT_EQ(-1, Row(L"B:Bob"));

    fake::User* zoe = session->FindUser(L"Zoe");
    buddies->Remove(zoe);
    family->Add(zoe);
    // The fake is updated before the pane is told, and Zoe then sits directly under Family.
    pane.BuddyMoved(session.Get(), buddies, family, zoe);
    EXPECT_EQ(Row(L"G:Family") + 1, Row(L"B:Zoe"));

    // Only the pane drops Family and Zoe with it; the fake list still holds Family.
    pane.GroupRemoved(session.Get(), family);
    EXPECT_EQ((RowList{L"H:AliceDemo", L"G:Buddies", L"B:Amy", L"B:Ben", L"B:Carl", L"G:Offline", L"B:Olga"}), Rows());

    // The layer moved "Offline" before "Buddies".
    std::swap(session->list->groups[0], session->list->groups[2]);
    pane.GroupChanged(session.Get(), offline, AccGroupChange::Moved);
    EXPECT_EQ((RowList{L"H:AliceDemo", L"G:Offline", L"B:Olga", L"G:Buddies", L"B:Amy", L"B:Ben", L"B:Carl"}), Rows());

    session->AddBuddy(family, L"Dan", AccPresence::Available);
    // The rebuild rereads the fake, so Family comes back in its place in the swapped order, with
    // Dan and Zoe sorted by name.
    pane.RebuildSession(session.Get());
    EXPECT_EQ((RowList{L"H:AliceDemo", L"G:Offline", L"B:Olga", L"G:Family", L"B:Dan", L"B:Zoe", L"G:Buddies",
                    L"B:Amy", L"B:Ben", L"B:Carl"}),
              Rows());
}

TEST_F(BLPaneTest, WithoutAHideModeOfflineBuddiesComeAndGo)
{
    // With both hide settings stored as "-1", the pane sets no hide mode. Offline buddies are then
    // left out and are added or removed as their presence changes.
    session->prefs->values[L"aimcc.buddyList.hideOfflineGroup"] = L"-1";
    session->prefs->values[L"aimcc.buddyList.hideOfflineBuddies"] = L"-1";
    MakeList();
    session->AddBuddy(buddies, L"Gone", AccPresence::Offline);
    pane.AddSession(session.Get(), true);
    EXPECT_EQ(HideMode::None, HideState().mode);
    EXPECT_EQ(-1, Row(L"B:Gone"));
    fake::User* gone = session->FindUser(L"Gone");
    gone->Set(AccUserProp::Presence, AccPresence::Available);
    pane.BuddyChanged(session.Get(), gone, AccUserProp::Presence);
    EXPECT_NE(-1, Row(L"B:Gone"));
    // Presence -1 drops the row just as Offline kept it out at first.
    gone->Set(AccUserProp::Presence, -1);
    pane.BuddyChanged(session.Get(), gone, AccUserProp::Presence);
    EXPECT_EQ(-1, Row(L"B:Gone"));
}

TEST_F(BLPaneTest, MobileBuddiesShowOfflineUnlessAskedFor)
{
    MakeList();
    // Max is added Available with one more argument. Unless ShowMobileBuddies is on, he gets the
    // icon the Offline case of the next test gets and is not counted as on line.
    fake::User* max = session->AddBuddy(buddies, L"Max", AccPresence::Available, 0x0080);
    pane.AddSession(session.Get(), true);
    const CMainBLPane::PresenceIcons hidden = pane.PresenceOf(session.Get(), max);
    EXPECT_EQ(101, hidden.icon);
    EXPECT_EQ(0, hidden.overlay);
    // Bob, Zoe and Carl on line; Amy away counts; Max does not.
    EXPECT_EQ(L"Buddies (4/5)", pane.GroupCaption(session.Get(), buddies));

    // The switch only takes effect after ReloadSettings.
    SetSwitch(L"ShowMobileBuddies", true);
    pane.ReloadSettings();
    const CMainBLPane::PresenceIcons shown = pane.PresenceOf(session.Get(), max);
    EXPECT_EQ(102, shown.icon);
    EXPECT_EQ(131, shown.overlay);
    EXPECT_EQ(L"Buddies (5/5)", pane.GroupCaption(session.Get(), buddies));
    // The offline group counts its own and everybody else's buddies.
    EXPECT_EQ(L"Offline (1/5)", pane.GroupCaption(session.Get(), offline));
}

TEST_F(BLPaneTest, PresenceIconsAndIdleText)
{
    MakeList();
    fake::User* pat = session->AddBuddy(buddies, L"Pat", AccPresence::Away);
    fake::User* own = session->AddBuddy(buddies, L"AliceDemo", AccPresence::Available);
    pane.AddSession(session.Get(), true);
    struct Case {
        long state;
        long idle;
        bool blocked;
        fake::User* who;
        int icon;
        bool idleText;
    } cases[] = {
        {AccPresence::Available, 0, false, pat, 102, false}, {AccPresence::Idle, 0, false, pat, 103, true},
        {AccPresence::Away, 599, false, pat, 100, false},     {AccPresence::Away, 600, false, pat, 100, true},
        {AccPresence::Offline, 0, false, pat, 101, false},    {AccPresence::Available, 0, true, pat, 118, false},
        {AccPresence::Available, 0, true, own, 102, false},
    };
    // Every case sets all three properties, so no earlier case leaks into a later one.
    for (const Case& c : cases) {
        // Away gives the idle text at 600 but not at 599. Blocked changes the icon except for the
        // buddy whose name is the account's own.
        c.who->Set(AccUserProp::Presence, c.state);
        c.who->Set(AccUserProp::IdleTime, c.idle);
        c.who->SetFlag(AccUserProp::Blocked, c.blocked);
        const CMainBLPane::PresenceIcons icons = pane.PresenceOf(session.Get(), c.who);
        EXPECT_EQ(c.icon, icons.icon) << c.state << " " << c.idle << " " << c.blocked;
        EXPECT_EQ(c.idleText, icons.idleText) << c.state << " " << c.idle;
    }
}

// Drawing Bob's row with buddy icons on asks his pending icon for its data. The one hash in the
// first two cases is never asked for, in upper or lower case letters.
TEST_F(BLPaneTest, TheNetworksDefaultIconIsNeverFetched)
{
    SetSwitch(L"ShowBuddyIcons", true);
    MakeList();
    pane.AddSession(session.Get(), true);
    struct Case {
        const wchar_t* hash;
        bool fetched;
    } cases[] = {{L"0201D20472", false}, {L"0201d20472", false}, {L"8A3F00C1", true}};
    for (const Case& c : cases) {
        Microsoft::WRL::ComPtr<fake::Item> icon;
        *icon.ReleaseAndGetAddressOf() = new fake::Item();
        icon->Set(AccBartProp::Id, c.hash);
        icon->SetPending(AccBartProp::Data);
        session->FindUser(L"Bob")->SetObject(AccUserProp::BuddyIcon, icon.Get());

        const int row = Row(L"B:Bob");
        // The canvas is filled with RGB(1, 2, 3), so a changed pixel at (2, 2) shows the row was
        // painted.
        TestCanvas canvas(220, pane.RowHeight(row), RGB(1, 2, 3));
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_LISTBOX;
        item.CtlID = kBuddyListControlId;
        item.itemID = static_cast<UINT>(row);
        item.itemAction = ODA_DRAWENTIRE;
        item.hwndItem = pane.ListHwnd();
        item.hDC = canvas.Dc();
        item.rcItem = {0, 0, 220, pane.RowHeight(row)};
        // The WM_DRAWITEM goes to the pane, which owns the list box, with the list's control id,
        // as the list box would send it.
        SendMessageW(pane.Hwnd(), WM_DRAWITEM, kBuddyListControlId, reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(c.fetched, !icon->requests.empty()) << c.hash;
        EXPECT_NE(RGB(1, 2, 3), canvas.At(2, 2)) << "the row was painted";
    }
}

TEST_F(BLPaneTest, RowHeightsFollowFontsAndSwitches)
{
    MakeList();
    session->FindUser(L"Bob")->SetStatusMessage(L"out to lunch");
    pane.AddSession(session.Get(), true);
    const int bob = Row(L"B:Bob");
    // Row 0 is the header, and its height is HeaderHeight. Row 1 is the Buddies group.
    EXPECT_EQ(pane.HeaderHeight(), pane.RowHeight(0));
    EXPECT_GE(pane.RowHeight(0), 41);
    EXPECT_GE(pane.RowHeight(1), 19);
    // BuddyHeight(false) is the height without the message line, which is what Bob gets while
    // ShowPMsg is off.
    EXPECT_EQ(pane.BuddyHeight(false), pane.RowHeight(bob));
    EXPECT_GE(pane.RowHeight(bob), 22);

    SetSwitch(L"ShowPMsg", true);
    SetSwitch(L"ShowMyBuddyIcon", true);
    pane.ReloadSettings();
    EXPECT_GT(pane.RowHeight(bob), pane.RowHeight(Row(L"B:Zoe"))) << "a status message gets its line";
    EXPECT_GE(pane.RowHeight(0), 54);

    Settings().WriteInt(L"Settings.BL", L"BuddyIconSize", 40);
    SetSwitch(L"ShowBuddyIcons", true);
    SetSwitch(L"ShowPMsg", false);
    pane.ReloadSettings();
    // A 40-pixel icon with the message line off gives rows exactly 46 high.
    EXPECT_EQ(46, pane.RowHeight(bob));
}

TEST_F(BLPaneTest, SettingsOfTheAccountComeFirst)
{
    Settings().WriteBool(L"Settings.BL", L"SortAlpha", true);
    // The account's own section overrides the shared one, so sortAlpha reads false.
    Settings().WriteBool(L"Settings.BL.AliceDemo", L"SortAlpha", false);
    Settings().WriteBool(L"Settings.BL", L"ShowAlias", true);
    // BuddyIconPos 7 and TBarPos -1 both read back as 0.
    Settings().WriteInt(L"Settings.BL", L"BuddyIconPos", 7);
    Settings().WriteInt(L"Settings.BL", L"TBarPos", -1);
    const BLSettings s = ReadBLSettings(L"AliceDemo");
    EXPECT_FALSE(s.sortAlpha);
    EXPECT_TRUE(s.showAlias);
    EXPECT_EQ(0, s.buddyIconPos);
    EXPECT_EQ(0, s.tbarPos);
}

TEST_F(BLPaneTest, StoredColoursAndFontsOfAWrongLengthReset)
{
    BLColsFonts defaults;
    ResetColsFonts(defaults);
    struct Case {
        size_t length;
        bool firstColourTaken;
    } cases[] = {{0, false}, {337, false}, {4, true}, {336, true}};
    for (const Case& c : cases) {
        // Lengths 0 and 337 are rejected and the defaults stay. Lengths 4 and 336 are taken, and
        // the first four 0x11 bytes make the list background 0x11111111.
        std::vector<BYTE> stored(c.length, 0x11);
        // WriteBinary is only used for a non-empty record; the zero-length case is stored as an
        // empty string instead.
        if (c.length)
            Settings().WriteBinary(L"Settings.BL.AliceDemo", L"ColsFonts", stored.data(), static_cast<DWORD>(c.length));
        else
            Settings().WriteString(L"Settings.BL.AliceDemo", L"ColsFonts", L"");
        BLColsFonts read;
        ReadColsFonts(L"AliceDemo", read);
        EXPECT_EQ(c.firstColourTaken ? 0x11111111u : defaults.listBackground, read.listBackground) << c.length;
        if (!c.firstColourTaken) {
            EXPECT_EQ(defaults.groupBackground, read.groupBackground) << c.length;
        }
    }
}

TEST_F(BLPaneTest, CollapsingPersists)
{
    MakeList();
    pane.AddSession(session.Get(), true);
    pane.ToggleGroup(Row(L"G:Buddies"));
    // Collapsing is written to the fake group's Expanded property, which is why it survives the
    // rebuild below.
    EXPECT_FALSE(buddies->GetBool(AccGroupProp::Expanded, true)) << "kept by the layer";
    EXPECT_EQ((RowList{L"H:AliceDemo", L"G:Buddies", L"G:Family", L"G:Offline", L"B:Olga"}), Rows());
    pane.RebuildSession(session.Get());
    EXPECT_EQ(-1, Row(L"B:Bob")) << "still collapsed after a rebuild";
    pane.ToggleGroup(Row(L"G:Buddies"));
    EXPECT_NE(-1, Row(L"B:Bob"));

    pane.ToggleIdentity(0);
    // Collapsing an account writes 0 under its name in the "ViewIdentity" section.
    EXPECT_EQ(0, Settings().GetInt(L"ViewIdentity", L"AliceDemo", 1));
    EXPECT_EQ(RowList{L"H:AliceDemo"}, Rows());
    pane.RemoveSession(session.Get());
    pane.AddSession(session.Get(), true);
    // The account comes back collapsed, to its header alone.
    EXPECT_EQ(RowList{L"H:AliceDemo"}, Rows()) << "an account collapsed stays so when it comes back";
    pane.ToggleIdentity(0);
    // Expanding the account gives back all 9 rows.
    EXPECT_EQ(9, pane.RowCount());
}

TEST_F(BLPaneTest, EnterTogglesGroupsAndAccounts)
{
    MakeList();
    pane.AddSession(session.Get(), true);
    // Enter acts on the row that is both selected and holding the caret, so both are set before
    // the key is sent.
    auto pressEnterOn = [&](int row) {
        SendMessageW(pane.ListHwnd(), LB_SETSEL, FALSE, -1);
        SendMessageW(pane.ListHwnd(), LB_SETSEL, TRUE, row);
        SendMessageW(pane.ListHwnd(), LB_SETCARETINDEX, row, FALSE);
        SendMessageW(pane.ListHwnd(), WM_KEYDOWN, VK_RETURN, 0);
    };
    pressEnterOn(Row(L"G:Buddies"));
    EXPECT_EQ(-1, Row(L"B:Bob"));
    pressEnterOn(Row(L"G:Buddies"));
    EXPECT_NE(-1, Row(L"B:Bob"));
    pressEnterOn(0);
    // Enter on the header collapses the whole account, leaving only its header.
    EXPECT_EQ(1, pane.RowCount());
}

TEST_F(BLPaneTest, TheStatusMessageIsEditedInPlace)
{
    MakeList();
    pane.AddSession(session.Get(), true);
    // IsWindowVisible is false for any child of a hidden window. The parent is therefore shown,
    // without being activated, so the editor can count as visible.
    ShowWindow(parent, SW_SHOWNA);
    struct Case {
        UINT key;
        const wchar_t* typed;
        bool written;
    } cases[] = {{VK_ESCAPE, L"not this", false}, {VK_RETURN, L"reading a book", true}};
    for (const Case& c : cases) {
        RECT header;
        SendMessageW(pane.ListHwnd(), LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&header));
        // A click 60 pixels in and 6 above the header's bottom opens the in-place message editor.
        // The real cursor is also moved to that point before the mouse messages are sent.
        POINT point = {header.left + 60, header.bottom - 6};
        ClientToScreen(pane.ListHwnd(), &point);
        SetCursorPos(point.x, point.y);
        ScreenToClient(pane.ListHwnd(), &point);
        SendMessageW(pane.ListHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
        SendMessageW(pane.ListHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
        HWND edit = pane.StatusEditor().EditHwnd();
        ASSERT_TRUE(edit && IsWindowVisible(edit)) << c.typed;
        EXPECT_EQ(pane.Hwnd(), GetParent(pane.StatusEditor().Hwnd())) << c.typed;
        SetWindowTextW(edit, c.typed);
        // Escape drops the typed text and Return writes it to the session's StatusText. Either key
        // hides the editor at once.
        SendMessageW(edit, WM_KEYDOWN, c.key, 0);
        EXPECT_FALSE(IsWindowVisible(edit)) << c.typed;
        // The editor's window goes by a message it posted itself.
        EXPECT_TRUE(PumpUntil([&] { return pane.StatusEditor().Hwnd() == nullptr; }, 2000)) << c.typed;
        // Only a BSTR value equal to the typed text counts as written.
        const VARIANT* status = session->Find(AccSessionProp::StatusText);
        const bool written = status && status->vt == VT_BSTR && std::wstring(status->bstrVal) == c.typed;
        EXPECT_EQ(c.written, written) << c.typed;
    }
}

TEST_F(BLPaneTest, TheActionsMenuOpensTheAccountsProfileEditor)
{
    MakeList();
    pane.AddSession(session.Get(), true);
    pane.SetFeatures(CFeatureSet{Feature::ProfileEditor});
    // The item counts as enabled only if it exists, since GetMenuState gives -1 for a missing id,
    // and is not greyed.
    auto profileItemEnabled = [&] {
        HMENU menu = pane.Menus().BuildActionsMenu();
        const UINT state = GetMenuState(menu, CBuddyListMenus::kActionProfile, MF_BYCOMMAND);
        DestroyMenu(menu);
        return state != static_cast<UINT>(-1) && !(state & MF_GRAYED);
    };
    // Without a profile editor handed in, the item cannot do anything.
    EXPECT_FALSE(profileItemEnabled());
    std::vector<IAccSession*> opened;
    AccountWindows windows;
    windows.profile = [&](IAccSession* account) { opened.push_back(account); };
    pane.SetAccountWindows(windows);
    // Handing in a profile callback enables the item, and the command passes that account's
    // session to it.
    EXPECT_TRUE(profileItemEnabled());
    pane.Menus().OnActionsCommand(0, CBuddyListMenus::kActionProfile);
    EXPECT_EQ((std::vector<IAccSession*>{session.Get()}), opened);
}

TEST_F(BLPaneTest, FindingABuddyOpensItsGroup)
{
    MakeList();
    pane.AddSession(session.Get(), true);
    // Buddies is collapsed first, so finding Carl has to reopen it.
    pane.ToggleGroup(Row(L"G:Buddies"));
    // The search "car l" finds Carl. His row appears and is selected, while an unknown name
    // returns false.
    ASSERT_TRUE(pane.FindBuddy(L"car l"));
    const int carl = Row(L"B:Carl");
    ASSERT_NE(-1, carl);
    EXPECT_GT(SendMessageW(pane.ListHwnd(), LB_GETSEL, carl, 0), 0);
    EXPECT_FALSE(pane.FindBuddy(L"nobody"));
}

TEST_F(BLPaneTest, DroppingRows)
{
    MakeList();
    fake::User* ann = session->AddBuddy(family, L"Ann", AccPresence::Available);
    (void)ann;
    pane.AddSession(session.Get(), true);
    struct Case {
        const char* what;
        bool sorted;
        const wchar_t* source;
        const wchar_t* target;
        fake::Group* movedIn;   // where MoveBuddy was asked, or null
        long position;
        bool refused;           // the sorted-list notice
    } cases[] = {
        {"within its group, unsorted", false, L"B:Carl", L"B:Amy", nullptr, 1, false},
        {"within its group, sorted", true, L"B:Carl", L"B:Amy", nullptr, 0, true},
        {"onto another group's buddy", true, L"B:Carl", L"B:Ann", nullptr, 0, false},
        {"onto another group", false, L"B:Bob", L"G:Family", nullptr, -1, false},
        {"onto its own group", false, L"B:Bob", L"G:Buddies", nullptr, 0, false},
        {"into the offline group", false, L"B:Bob", L"B:Olga", nullptr, 0, false},
    };
    // All three moves are recorded on Buddies, the group the dragged buddy comes from.
    cases[0].movedIn = buddies;
    cases[2].movedIn = buddies;
    cases[3].movedIn = buddies;
    for (const Case& c : cases) {
        SetSwitch(L"SortAlpha", c.sorted);
        pane.ReloadSettings();
        buddies->moves.clear();
        family->moves.clear();
        g_asked.clear();
        // DropRow takes the source row and the target row. Only cases 0, 2 and 3 ask for
        // MoveBuddy. In the sorted case the only effect is question 188 being asked.
        pane.DropRow(Row(c.source), Row(c.target));
        if (c.movedIn) {
            ASSERT_EQ(1u, c.movedIn->moves.size()) << c.what;
            const fake::MoveCall& move = c.movedIn->moves.front();
            EXPECT_EQ(c.position, move.position) << c.what;
            const std::wstring target = c.target;
            // A drop onto Amy moves within Buddies; every other recorded move goes into Family.
            fake::Group* into = target == L"B:Amy" ? buddies : family;
            EXPECT_EQ(static_cast<IAccGroup*>(into), move.target) << c.what;
        } else {
            EXPECT_TRUE(buddies->moves.empty() && family->moves.empty()) << c.what;
        }
        EXPECT_EQ(c.refused, g_asked == std::vector<UINT>{188}) << c.what;
    }
}

TEST_F(BLPaneTest, DroppingAGroupMovesItAndCopiesToAnotherAccount)
{
    MakeList();
    pane.AddSession(session.Get(), true);
    // Dropping Family onto Buddies records a group move of Family to position 0 in the fake list.
    pane.DropRow(Row(L"G:Family"), Row(L"G:Buddies"));
    ASSERT_EQ(1u, session->list->groupMoves.size());
    EXPECT_EQ(L"Family", session->list->groupMoves[0].first);
    EXPECT_EQ(0, session->list->groupMoves[0].second);
    // The offline group cannot be dropped anywhere, even onto a normal group.
    EXPECT_FALSE(pane.IsValidDropTarget(Row(L"G:Offline"), Row(L"G:Buddies"))) << "the offline group stays put";

    Microsoft::WRL::ComPtr<fake::Session> other;
    *other.ReleaseAndGetAddressOf() = new fake::Session(L"Bob Demo");
    fake::Group* friends = other->AddGroup(L"Friends");
    pane.AddSession(other.Get(), false);
    fake::User* amy = session->FindUser(L"Amy");
    amy->Set(AccUserProp::Alias, L"Amy from work");
    amy->Set(AccUserProp::Note, L"met at the fair");
    // A buddy dropped onto another account's group is added there as a copy, with its alias and
    // note.
    pane.DropRow(Row(L"B:Amy"), Row(L"G:Friends"));
    ASSERT_EQ(std::vector<std::wstring>{L"Amy"}, friends->added);
    fake::User* copy = other->FindUser(L"Amy");
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(nullptr, copy->Find(AccUserProp::Alias));
    EXPECT_NE(nullptr, copy->Find(AccUserProp::Note));

    // A whole group dropped onto another account is made there, and its buddies are added in list
    // order.
    pane.DropRow(Row(L"G:Buddies"), Row(L"G:Friends"));
    fake::Group* made = nullptr;
    for (auto& group : other->list->groups) {
        if (group->name == L"Buddies")
            made = group.Get();
    }
    ASSERT_NE(nullptr, made) << "the group is made in the other account";
    EXPECT_EQ((std::vector<std::wstring>{L"Bob", L"Amy", L"Zoe", L"Carl"}), made->added);
    pane.RemoveSession(other.Get());
}

TEST_F(BLPaneTest, TwoAccountsEachHaveTheirHeader)
{
    MakeList();
    Microsoft::WRL::ComPtr<fake::Session> other;
    *other.ReleaseAndGetAddressOf() = new fake::Session(L"Bob Demo");
    other->AddBuddy(other->AddGroup(L"Friends"), L"Alice Demo", AccPresence::Available);
    pane.AddSession(session.Get(), true);
    pane.AddSession(other.Get(), false);
    const RowList all = Rows();
    // The first account's 9 rows come before the second account's header, group and buddy.
    ASSERT_EQ(12u, all.size());
    EXPECT_EQ(L"H:BobDemo", all[9]);
    EXPECT_EQ((RowList{L"G:Friends", L"B:AliceDemo"}), RowList(all.begin() + 10, all.end()));
    // Removing the first account leaves the second account's rows, with its header now at the top.
    pane.RemoveSession(session.Get());
    EXPECT_EQ((RowList{L"H:BobDemo", L"G:Friends", L"B:AliceDemo"}), Rows());
    pane.RemoveSession(other.Get());
}

TEST_F(BLPaneTest, HittingTheParts)
{
    SetSwitch(L"ShowPMsg", true);
    MakeList();
    session->FindUser(L"Bob")->SetStatusMessage(L"brb", L"https://example.com/");
    pane.AddSession(session.Get(), true);
    RECT bob;
    SendMessageW(pane.ListHwnd(), LB_GETITEMRECT, Row(L"B:Bob"), reinterpret_cast<LPARAM>(&bob));
    RECT header;
    SendMessageW(pane.ListHwnd(), LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&header));
    struct Case {
        POINT point;
        int row;
        int part;
    } cases[] = {
        {{bob.left + 8, bob.top + 8}, Row(L"B:Bob"), kBuddyPartPresence},
        {{bob.left + 60, bob.top + 8}, Row(L"B:Bob"), kBuddyPartName},
        {{bob.left + 60, bob.bottom - 4}, Row(L"B:Bob"), kBuddyPartMessage},
        {{header.left + 10, header.top + 10}, 0, kHeaderPartStatus},
        {{header.right - 10, header.top + 10}, 0, kHeaderPartActions},
        {{header.left + 60, header.bottom - 6}, 0, kHeaderPartMessage},
    };
    for (const Case& c : cases) {
        int part = -1;
        EXPECT_EQ(c.row, pane.HitTest(c.point, &part)) << c.point.x << "," << c.point.y;
        EXPECT_EQ(c.part, part) << c.point.x << "," << c.point.y;
    }
}

TEST_F(BLPaneTest, TheWindowFollowsTheRowsHeight)
{
    // The record is enabled, anchor and percent, as ParseAutoHeight reads them: on, anchor 0, up
    // to 100 percent of the work area.
    const INT32 autoHeight[3] = {1, 0, 100};
    Settings().WriteBinary(L"Settings.BL", L"AutoAdjustHeight", autoHeight, sizeof(autoHeight));
    MakeList();
    pane.AddSession(session.Get(), true);
    auto rowsHeight = [&] {
        int total = 0;
        for (int i = 0; i < pane.RowCount(); ++i)
            total += pane.RowHeight(i);
        return total;
    };
    auto windowHeight = [&] {
        RECT rect;
        GetWindowRect(parent, &rect);
        return static_cast<int>(rect.bottom - rect.top);
    };
    // The pane fills the test's window, so the window is as tall as the rows.
    SetWindowPos(pane.Hwnd(), nullptr, 0, 0, 220, windowHeight(), SWP_NOZORDER);
    pane.AdjustMainWindowHeight();
    // AdjustMainWindowHeight resizes the parent. The pane is resized to match before the window's
    // height is compared with the rows' total.
    SetWindowPos(pane.Hwnd(), nullptr, 0, 0, 220, windowHeight(), SWP_NOZORDER);
    EXPECT_EQ(rowsHeight(), windowHeight());

    fake::User* ben = session->AddBuddy(buddies, L"Ben", AccPresence::Available);
    pane.BuddyAdded(session.Get(), buddies, ben);
    // A new row makes the rows taller, and a second adjustment must grow the window to match.
    SetWindowPos(pane.Hwnd(), nullptr, 0, 0, 220, windowHeight(), SWP_NOZORDER);
    pane.AdjustMainWindowHeight();
    EXPECT_EQ(rowsHeight(), windowHeight()) << "grows with a new row";
}

TEST_F(BLPaneTest, MenuCommandsOnTheSelectedRow)
{
    MakeList();
    pane.AddSession(session.Get(), true);
    struct Case {
        const wchar_t* row;
        BLRowKind kind;
        UINT asked;
    } cases[] = {
        {L"H:AliceDemo", BLRowKind::Header, 0},
        {L"G:Family", BLRowKind::Group, 147},
        {L"B:Amy", BLRowKind::Buddy, 138},
    };
    for (const Case& c : cases) {
        SendMessageW(pane.ListHwnd(), LB_SETSEL, FALSE, -1);
        // DeleteSelectedRow acts on the selected row with the caret. It asks nothing for a header,
        // question 147 for a group and question 138 for a buddy.
        SendMessageW(pane.ListHwnd(), LB_SETSEL, TRUE, Row(c.row));
        SendMessageW(pane.ListHwnd(), LB_SETCARETINDEX, Row(c.row), FALSE);
        EXPECT_EQ(c.kind, pane.SelectedRowKind()) << c.row;
        g_asked.clear();
        pane.DeleteSelectedRow();
        EXPECT_EQ(c.asked ? std::vector<UINT>{c.asked} : std::vector<UINT>{}, g_asked) << c.row;
    }
    // The answer is always yes, so Amy is removed from the fake's Buddies.
    EXPECT_EQ(std::vector<std::wstring>{L"Amy"}, buddies->removed);

    // The colours and fonts setting stored as the string "11111111" is read back as list
    // background 0x11111111.
    Settings().WriteString(L"Settings.BL.AliceDemo", L"ColsFonts", L"11111111");
    pane.ReloadSettings();
    ASSERT_EQ(0x11111111u, pane.ColsFonts().listBackground);
    pane.ResetColoursAndFonts();
    BLColsFonts defaults;
    ResetColsFonts(defaults);
    EXPECT_EQ(defaults.listBackground, pane.ColsFonts().listBackground);
    // Resetting writes the defaults back as a binary record exactly sizeof(BLColsFonts) long.
    EXPECT_EQ(sizeof(BLColsFonts), Settings().GetBinary(L"Settings.BL.AliceDemo", L"ColsFonts").size());
}

TEST_F(BLPaneTest, HoverShowsTheWholeStatusMessage)
{
    SetSwitch(L"ShowPMsg", true);
    MakeList();
    const std::wstring message(300, L'm');
    session->FindUser(L"Bob")->SetStatusMessage(message + L"!", L"https://example.com/");
    session->FindUser(L"Zoe")->SetStatusMessage(L"plain");
    pane.AddSession(session.Get(), true);
    struct Case {
        const wchar_t* row;
        int yFromBottom;
        std::wstring tip;
        int hover;
    } cases[] = {
        {L"B:Bob", 4, FormatLangString(344, {message + L"!"}), Row(L"B:Bob")},
        {L"B:Zoe", 4, L"plain", Row(L"B:Zoe")},
        {L"G:Family", 4, L"", -1},
    };
    for (const Case& c : cases) {
        RECT rect;
        SendMessageW(pane.ListHwnd(), LB_GETITEMRECT, Row(c.row), reinterpret_cast<LPARAM>(&rect));
        // The point is 4 pixels above the row's bottom, over the message line. The real cursor is
        // moved there as well as the mouse message being sent.
        POINT point = {rect.left + 60, rect.bottom - c.yFromBottom};
        ClientToScreen(pane.ListHwnd(), &point);
        SetCursorPos(point.x, point.y);
        ScreenToClient(pane.ListHwnd(), &point);
        SendMessageW(pane.ListHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(point.x, point.y));
        EXPECT_EQ(c.tip, pane.TipText()) << c.row;
        EXPECT_EQ(c.hover, pane.HoverRow()) << c.row;
    }
    // Leaving the list clears both the tip and the hover row.
    SendMessageW(pane.ListHwnd(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(L"", pane.TipText());
    EXPECT_EQ(-1, pane.HoverRow());
}

TEST(BuddyListLayoutTest, AutomaticHeightStaysSane)
{
    struct Case {
        const char* what;
        std::vector<INT32> stored;
        bool enabled;
        int anchor;
        int percent;
    } cases[] = {
        {"absent", {}, false, 0, 100},
        {"plain", {1, 1, 60}, true, 1, 60},
        {"zero percent", {1, 0, 0}, true, 0, kAutoHeightMinPercent},
        {"over the work area", {1, 0, 5000}, true, 0, 100},
        {"unknown anchor", {1, 7, 50}, true, 0, 50},
        {"short record", {1, 1}, false, 0, 100},
    };
    for (const Case& c : cases) {
        // The values are copied out as raw bytes, since the settings store them that way.
        std::vector<BYTE> bytes(c.stored.size() * sizeof(INT32));
        if (!bytes.empty())
            std::memcpy(bytes.data(), c.stored.data(), bytes.size());
        const BLAutoHeight parsed = ParseAutoHeight(bytes);
        EXPECT_EQ(c.enabled, parsed.enabled) << c.what;
        EXPECT_EQ(c.anchor, parsed.anchor) << c.what;
        EXPECT_EQ(c.percent, parsed.maxPercent) << c.what;
    }

    const RECT work = {0, 0, 1000, 800};
    const RECT window = {100, 100, 300, 500};
    struct Fit {
        const char* what;
        int rows, list, anchor, percent;
        RECT want;
    } fits[] = {
        {"top fixed, rows shorter", 200, 300, 0, 100, {100, 100, 300, 400}},
        {"top fixed, rows taller, capped", 900, 300, 0, 50, {100, 100, 300, 500}},
        {"bottom fixed, rows shorter", 200, 300, 1, 100, {100, 200, 300, 500}},
        {"bottom fixed, up to the work area", 1000, 300, 1, 100, {100, 0, 300, 500}},
        {"top fixed, held in the work area", 900, 300, 0, 100, {100, 100, 300, 800}},
    };
    for (const Fit& f : fits) {
        BLAutoHeight autoHeight;
        autoHeight.enabled = true;
        autoHeight.anchor = f.anchor;
        autoHeight.maxPercent = f.percent;
        const RECT got = AutoHeightRect(window, f.rows, f.list, work, autoHeight);
        EXPECT_TRUE(EqualRect(&got, &f.want)) << f.what << ": " << got.left << "," << got.top << "," << got.right
                                              << "," << got.bottom;
    }
}

TEST(BuddyListLayoutTest, PaneLeavesRoomForToolbarAndPanel)
{
    struct Case {
        int tbarPos, panelStyle;
        RECT list, toolbar, panel;
    } cases[] = {
        {0, 0, {0, 0, 200, 400}, {}, {}},
        {1, 0, {0, 22, 200, 400}, {0, 0, 200, 22}, {}},
        {2, 0, {0, 0, 200, 378}, {0, 378, 200, 400}, {}},
        {1, 1, {0, 72, 200, 400}, {0, 50, 200, 72}, {0, 0, 200, 50}},
        {2, 2, {0, 0, 200, 328}, {0, 328, 200, 350}, {0, 350, 200, 400}},
    };
    for (const Case& c : cases) {
        // The toolbar is 22 high and the panel 50. Toolbar position 1 is top and 2 is bottom.
        // Panel style 1 puts the panel above the toolbar, and style 2 below it. The list gets what
        // is left.
        const PaneLayout layout = LayoutPane(200, 400, 22, c.tbarPos, 50, c.panelStyle);
        EXPECT_TRUE(EqualRect(&layout.list, &c.list)) << c.tbarPos << "/" << c.panelStyle;
        EXPECT_TRUE(EqualRect(&layout.toolbar, &c.toolbar)) << c.tbarPos << "/" << c.panelStyle;
        EXPECT_TRUE(EqualRect(&layout.panel, &c.panel)) << c.tbarPos << "/" << c.panelStyle;
    }
}

TEST(BuddyListLinksTest, OnlyWebAddressesOpen)
{
    struct Case {
        const wchar_t* address;
        bool web;
    } cases[] = {
        {L"http://example.com/", true},        {L"HTTPS://example.com/a?b=c", true},
        {L"file:///C:/Windows/notepad.exe", false}, {L"\\\\server\\share\\x.exe", false},
        {L"C:\\Windows\\system32\\calc.exe", false}, {L"javascript:alert(1)", false},
        {L"https://", false},                   {L"https://example.com/ x", false},
        {L"http://exa\nmple.com", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.web, IsWebAddress(c.address)) << c.address;
    // OpenWebAddress refuses what IsWebAddress rejects.
    EXPECT_FALSE(OpenWebAddress(nullptr, L"file:///C:/Windows/notepad.exe"));

    // Screen names are lowercased with spaces dropped. Reserved characters are percent-encoded,
    // and other letters go in as percent-encoded UTF-8 after lowercasing.
    EXPECT_EQ(L"johnsmith", ScreenNameForUrl(L"John Smith"));
    EXPECT_EQ(L"a%2Fb%3F%26c", ScreenNameForUrl(L"a/b?&c"));
    EXPECT_EQ(L"%C3%A9", ScreenNameForUrl(L"\u00C9"));
}

} // namespace

namespace {

// Every item of a menu, by command id, with whether it is enabled.
std::vector<std::pair<UINT, bool>> ItemsOf(HMENU menu)
{
    std::vector<std::pair<UINT, bool>> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const UINT id = GetMenuItemID(menu, i);
        // Separators (id 0) and submenus, for which GetMenuItemID gives -1, are skipped.
        if (id != 0 && id != static_cast<UINT>(-1))
            items.emplace_back(id, !(GetMenuState(menu, i, MF_BYPOSITION) & MF_GRAYED));
    }
    return items;
}

} // namespace

TEST_F(BLPaneTest, MenuItemsOfMissingFeaturesAreGreyAndTheOthersRun)
{
    MakeList();
    pane.AddSession(session.Get(), true);
    const int bob = Row(L"B:Bob");
    const int group = Row(L"G:Buddies");
    ASSERT_GE(bob, 0);
    ASSERT_GE(group, 0);
    using M = CBuddyListMenus;
    // What each menu's items lead to; Feature::None is the pane's own work.
    struct Menu {
        const char* what;
        HMENU (*build)(CMainBLPane&, int, int);
        std::vector<std::pair<UINT, Feature>> leads;
    } menus[] = {
        {"buddy", [](CMainBLPane& p, int b, int) { return p.Menus().BuildBuddyMenu(b); },
         {{M::kBuddyInfo, Feature::BuddyInfo}, {M::kBuddyPages, Feature::None}, {M::kBuddyIm, Feature::None},
          {M::kBuddyInviteToChat, Feature::ChatRooms}, {M::kBuddySharedFiles, Feature::FileSharing},
          {M::kBuddySendFile, Feature::FileTransfer}, {M::kBuddySendFolder, Feature::FileTransfer},
          {M::kBuddyLogs, Feature::LogManager}, {M::kBuddyEdit, Feature::BuddyPanel},
          {M::kBuddyBlock, Feature::None}, {M::kBuddyRemove, Feature::None}}},
        {"group", [](CMainBLPane& p, int, int g) { return p.Menus().BuildGroupMenu(g); },
         {{M::kGroupAddBuddy, Feature::BuddyPanel}, {M::kGroupRename, Feature::GroupEditor},
          {M::kGroupAdd, Feature::GroupEditor}, {M::kGroupRemove, Feature::None},
          {M::kGroupBroadcast, Feature::Broadcast}, {M::kGroupSharing, Feature::FileSharing}}},
        {"actions", [](CMainBLPane& p, int, int) { return p.Menus().BuildActionsMenu(); },
         {{M::kActionAccount, Feature::None}, {M::kActionLinkNames, Feature::None},
          {M::kActionForwarding, Feature::None}, {M::kActionProfile, Feature::ProfileEditor},
          {M::kActionSettings, Feature::Settings}, {M::kActionPassword, Feature::None}}},
        {"selection", [](CMainBLPane& p, int, int) { return p.Menus().BuildSelectionMenu(); },
         {{M::kBuddyInviteToChat, Feature::ChatRooms}, {M::kSelectionBroadcast, Feature::Broadcast}}},
    };
    // None of the features behind these menus is built yet.
    pane.SetFeatures(CFeatureSet{});
    for (const Menu& menu : menus) {
        HMENU built = menu.build(pane, bob, group);
        const auto items = ItemsOf(built);
        DestroyMenu(built);
        // Each menu must have exactly as many command items as it lists leads, and every item must
        // be one of them.
        EXPECT_EQ(menu.leads.size(), items.size()) << menu.what;
        for (const auto& [id, enabled] : items) {
            const auto lead = std::find_if(menu.leads.begin(), menu.leads.end(),
                                           [&](const auto& entry) { return entry.first == id; });
            ASSERT_NE(lead, menu.leads.end()) << menu.what << " item " << id << " leads nowhere known";
            // With no features set, every item that needs a feature must be grey. Items that are
            // the pane's own work may still be enabled.
            if (lead->second != Feature::None) {
                EXPECT_FALSE(enabled) << menu.what << " item " << id;
            }
        }
    }
    // With the features there, their items are offered (sharing also needs
    // the buddy or account to support it, which the fake does not).
    CFeatureSet all;
    // Feature::Count bounds the enum, so this adds every feature.
    for (int f = 0; f < static_cast<int>(Feature::Count); ++f)
        all.Add(static_cast<Feature>(f));
    pane.SetFeatures(all);
    HMENU built = pane.Menus().BuildBuddyMenu(bob);
    for (const auto& [id, enabled] : ItemsOf(built)) {
        // Shared files stays excluded even with every feature, because it also needs support the
        // fake does not give.
        if (id != M::kBuddySharedFiles) {
            EXPECT_TRUE(enabled) << "buddy item " << id;
        }
    }
    DestroyMenu(built);
}
