// The status menu as it is built from a real settings file: its items, the
// ids of the stored messages and their order, and the message a chosen id
// stands for; the text an away command sets; the away switches.
#include "aim/ConversationWindows.h"
#include "base/AppState.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/StringConv.h"
#include "status/AwaySwitches.h"
#include "status/StatusMenu.h"
#include "tests/common/TestSupport.h"
#include "tests/html/HtmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One item of a menu as the user sees it: its text, its id (0 for a
// separator, -1 for a submenu), its state and, for a submenu, its items.
struct Item {
    std::wstring text;
    int id;
    bool checked;
    bool grey;
    std::vector<Item> items;
};

// Reads a built menu back into plain values, recursing into every submenu. Texts come back as
// stored, so an ampersand doubled to escape a mnemonic stays doubled. Texts longer than the 199
// characters the zeroed buffer holds are cut short.
std::vector<Item> Walk(HMENU menu)
{
    std::vector<Item> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[200] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, ARRAYSIZE(text), MF_BYPOSITION);
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        // GetMenuItemID returns (UINT)-1 for an item that opens a submenu, which becomes the -1
        // that Item uses to mark submenus.
        Item item{text, static_cast<int>(GetMenuItemID(menu, i)), (state & MF_CHECKED) != 0, (state & MF_GRAYED) != 0,
                  {}};
        if (HMENU sub = GetSubMenu(menu, i))
            item.items = Walk(sub);
        items.push_back(item);
    }
    return items;
}

// Only the given level is read. A submenu's own items need a separate call on its items vector.
std::vector<int> Ids(const std::vector<Item>& items)
{
    std::vector<int> ids;
    for (const Item& item : items)
        ids.push_back(item.id);
    return ids;
}

std::vector<std::wstring> Texts(const std::vector<Item>& items)
{
    std::vector<std::wstring> texts;
    for (const Item& item : items)
        texts.push_back(item.text);
    return texts;
}

// The settings file lives in this test's TempFolder, so each test starts without stored messages
// or switches. Member order matters: folder and ini are built before store, which is handed ini
// and the account name "Alice".
class StatusMenuTest : public HtmlTest {
protected:
    void SetUp() override
    {
        HtmlTest::SetUp();
        ini.SetPath(folder.File(L"Velmora.ini").c_str());
    }

    // Builds the menu, copies it out and destroys the handle at once. global is shown as the
    // all-accounts item's check. offset is added to every command id, including the message ids:
    // 1001 becomes 1101 with an offset of 100.
    std::vector<Item> Menu(bool global = false, UINT offset = 0)
    {
        HMENU menu = BuildStatusMenuFor(store, global, offset);
        std::vector<Item> items = Walk(menu);
        DestroyMenu(menu);
        return items;
    }

    TempFolder folder;
    CIni ini;
    CAwayMessageStore store{ini, L"Alice"};
};

TEST_F(StatusMenuTest, WithoutMessagesTheMenuHasNoMessageSubmenu)
{
    const std::vector<Item> items = Menu();
    // Four status ids, a separator, the all-accounts item 5, a separator, then 8 and 7. There is
    // no -1 entry, so no submenu is present.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 0, 5, 0, 8, 7}), Ids(items));
    EXPECT_EQ(LoadLangString(IDS_STATUS_ALL_ACCOUNTS), items[5].text);
    EXPECT_FALSE(items[5].checked);
    EXPECT_TRUE(Menu(true)[5].checked) << "the global switch shows its state";
    // A category without a message offers nothing to choose either.
    ini.WriteString(L"Settings.AwayMsgs.Cats.Alice", L"0", L"Empty");
    EXPECT_EQ(9u, Menu().size());
}

TEST_F(StatusMenuTest, CategoriesNumberTheirMessagesSortedWithoutRegardToCase)
{
    // Written out of order, in the order of their categories' numbers.
    ASSERT_TRUE(store.WriteMessage({L"Work", L"meeting"}, L"m"));
    ASSERT_TRUE(store.WriteMessage({L"Work", L"Call"}, L"c"));
    ASSERT_TRUE(store.WriteMessage({L"Work", L"Away & back"}, L"a"));
    ASSERT_TRUE(store.WriteMessage({L"Home", L"dinner"}, L"d"));
    // An empty category is the uncategorized group, which the menu lists last whatever order it
    // was written in.
    ASSERT_TRUE(store.WriteMessage({L"", L"zzz"}, L"z"));
    ASSERT_TRUE(store.WriteMessage({L"", L"Bye"}, L"b"));
    ASSERT_TRUE(store.WriteMessage({L"Idle", L"x"}, L"x"));
    // Writing and then deleting Idle's only message leaves the category itself behind, empty. It
    // still gets a greyed entry below and a number of its own.
    ASSERT_TRUE(store.DeleteMessage({L"Idle", L"x"}));

    const std::vector<Item> items = Menu(false, 100);
    ASSERT_EQ(10u, items.size());
    // The message submenu takes slot 7, between the second separator and item 108, and every plain
    // id is shifted by 100.
    EXPECT_EQ((std::vector<int>{101, 102, 103, 104, 0, 105, 0, -1, 108, 107}), Ids(items));
    const Item& messages = items[7];
    EXPECT_EQ(LoadLangString(IDS_AWAY_MESSAGES_ITEM), messages.text);
    EXPECT_EQ((std::vector<std::wstring>{L"Work", L"Home", L"Idle", LoadLangString(IDS_UNCATEGORIZED)}),
              Texts(messages.items));
    EXPECT_TRUE(messages.items[2].grey) << "a category without messages";
    // Category k has 1000 * (k + 1) + 1 on; "&" in a title is not a mnemonic.
    EXPECT_EQ((std::vector<std::wstring>{L"Away && back", L"Call", L"meeting"}), Texts(messages.items[0].items));
    // Work is category 0, so its sorted messages take 1001..1003, shown as 1101..1103 with the
    // offset. Uncategorized comes fourth (k = 3) and starts at 4001.
    EXPECT_EQ((std::vector<int>{1101, 1102, 1103}), Ids(messages.items[0].items));
    EXPECT_EQ((std::vector<int>{2101}), Ids(messages.items[1].items));
    EXPECT_EQ((std::vector<std::wstring>{L"Bye", L"zzz"}), Texts(messages.items[3].items));
    EXPECT_EQ((std::vector<int>{4101, 4102}), Ids(messages.items[3].items));

    // The ids name the messages that were shown (without the offset).
    const std::vector<StoredMessageMenu> menus = StoredMessageMenus(store);
    struct Case {
        UINT id;
        const wchar_t* category;
        const wchar_t* title;
    } cases[] = {
        {1001, L"Work", L"Away & back"}, {1003, L"Work", L"meeting"}, {2001, L"Home", L"dinner"},
        {4001, L"", L"Bye"},             {4002, L"", L"zzz"},
    };
    for (const Case& c : cases) {
        const std::optional<AwayMessageRef> message = StoredMessageOfCommand(menus, c.id);
        ASSERT_TRUE(message) << c.id;
        EXPECT_EQ(c.category, message->category);
        EXPECT_EQ(c.title, message->title);
    }
    // Each miss lies just outside a range: 1000 is before Work's first id, 1004 is past its three,
    // 2002 is past Home's one, 3001 falls in the empty Idle, 4003 is past the two uncategorized
    // messages, and 8 is a plain status item.
    for (UINT id : {1000u, 1004u, 2002u, 3001u, 4003u, 8u})
        EXPECT_FALSE(StoredMessageOfCommand(menus, id)) << id;
}

TEST_F(StatusMenuTest, WithoutCategoriesTheMessagesAreTheSubmenu)
{
    ASSERT_TRUE(store.WriteMessage({L"", L"b"}, L"2"));
    ASSERT_TRUE(store.WriteMessage({L"", L"A"}, L"1"));
    // With only uncategorized messages, there is no category level: item 7 holds the messages
    // themselves, numbered as category 0.
    const std::vector<Item> items = Menu();
    ASSERT_EQ(10u, items.size());
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"b"}), Texts(items[7].items));
    EXPECT_EQ((std::vector<int>{1001, 1002}), Ids(items[7].items));
    // "b" was written first but sorts second, so id 1002 names it.
    const std::optional<AwayMessageRef> message = StoredMessageOfCommand(StoredMessageMenus(store), 1002);
    ASSERT_TRUE(message);
    EXPECT_EQ(L"b", message->title);
}

TEST_F(StatusMenuTest, AnUnreadableMessageGoesAwayWithTheBuiltInText)
{
    ASSERT_TRUE(store.WriteMessage({L"Work", L"Lunch"}, L"<b>lunch</b>"));
    ASSERT_TRUE(store.SetDefault({L"Work", L"Lunch"}));
    // A stored message comes back with its own text and is marked as HTML.
    AwayText text = AwayTextOf(store, store.Default());
    EXPECT_EQ(L"<b>lunch</b>", text.text);
    EXPECT_STREQ(L"text/html", text.mimeType);

    // The default's category went with its messages (a file of an older
    // version may still name it).
    ASSERT_TRUE(store.DeleteCategory(L"Work", false));
    // The default is pointed back at the deleted category by writing the key directly, as a
    // settings file from before the deletion would.
    ini.WriteString(L"Settings.AwayMsgs.Default.Alice", L"Work", L"Lunch");
    for (const std::optional<AwayMessageRef>& message :
         {store.Default(), std::optional<AwayMessageRef>(), std::optional<AwayMessageRef>(AwayMessageRef{L"", L"x"})}) {
        text = AwayTextOf(store, message);
        EXPECT_EQ(LoadLangString(IDS_DEFAULT_AWAY_MESSAGE), text.text);
        EXPECT_STREQ(L"text/plain", text.mimeType);
    }
}

// Records what the away switches do to the conversation windows.
class RecordingWindows : public IConversationWindows {
public:
    HWND WindowFor(CAIMConnection*, AIMCC::IAccImSession*, bool) override { return nullptr; }
    HWND WindowWithBuddy(CAIMConnection*, AIMCC::IAccUser*) override { return nullptr; }
    void PassItemEvent(HWND, DISPID, AIMCC::IAccIm*, const std::wstring&, AIMCC::IAccStream*) override {}
    void PassImEvent(HWND, DISPID, AIMCC::IAccUser*, AIMCC::IAccIm*, long, HRESULT) override {}
    void PassRequestResult(HWND, DISPID, long, long, HRESULT) override {}
    void PassInviteAnswer(HWND, long, const std::wstring&, HRESULT) override {}
    void PassBuddyChange(HWND, AIMCC::IAccUser*, long) override {}
    void TellAll(long) override {}
    void RefreshActive() override {}
    // Each call's argument is recorded in order, so the test can see both whether HideAll was
    // called and which way.
    void HideAll(bool hide) override { hides.push_back(hide); }
    bool IsInView(HWND) override { return false; }

    std::vector<bool> hides;
};

TEST_F(StatusMenuTest, AwaySwitchesAreWrittenAtOnce)
{
    RecordingWindows windows;
    // The recorder lives on this test's stack, so it is unregistered again at the end.
    SetConversationWindows(&windows);
    HMENU menu = BuildAwayOptionsMenu(ini);
    std::vector<Item> items = Walk(menu);
    DestroyMenu(menu);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Ids(items));
    EXPECT_EQ(LoadLangString(IDS_HIDE_IMS_WHEN_AWAY), items[3].text);

    const wchar_t* keys[] = {L"AllowMsgWhenAway", L"MuteWhenAway", L"NoNotifyWhenAway", L"HideIMsWhenAway"};
    // Ids 1..4 map in order onto the four keys under Status. Each toggle starts from off, so it
    // writes true.
    for (UINT id = 1; id <= 4; ++id) {
        ASSERT_TRUE(ToggleAwaySwitch(ini, id));
        EXPECT_TRUE(ini.GetBool(L"Status", keys[id - 1], false)) << id;
    }
    // The rebuilt menu reads the switches back from the file, so every item shows as checked.
    menu = BuildAwayOptionsMenu(ini);
    items = Walk(menu);
    DestroyMenu(menu);
    for (const Item& item : items)
        EXPECT_TRUE(item.checked) << item.id;
    // Nobody is away: switching the hiding on hides nothing; switching it
    // off shows every window again.
    EXPECT_TRUE(windows.hides.empty());
    // Both switches are on, yet neither reports true while no one is away.
    EXPECT_FALSE(SoundsMutedWhileAway(ini));
    EXPECT_FALSE(NotificationsHeldWhileAway(ini));
    // A second toggle turns hiding off, and that alone calls HideAll(false), once.
    ASSERT_TRUE(ToggleAwaySwitch(ini, kHideIMsWhenAway));
    EXPECT_EQ((std::vector<bool>{false}), windows.hides);
    // Nine is not a switch, so the toggle fails.
    EXPECT_FALSE(ToggleAwaySwitch(ini, 9));
    SetConversationWindows(nullptr);
}

} // namespace
