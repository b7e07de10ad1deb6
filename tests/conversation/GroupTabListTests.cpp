// The tabbed message window's list of conversations without its control:
// the order and the front tab through additions, removals and moves, the
// blinking of background tabs, Ctrl+Tab, the title rule and where a dragged
// tab lands.
#include "conversation/GroupTabList.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Stand-ins for conversation windows: only their addresses count.
int g_pages[5];
// Returns slot n of g_pages as a page, so n must stay within 0..4. No test list built here holds
// five tabs, so P(4) serves as a page that is not in the list.
CGroupTabList::Page P(int n)
{
    return &g_pages[n];
}

// Adds P(0) to P(count-1) in that order, each labelled "Tab i" with the available picture. It
// never calls Activate, so the front tab is whatever Add leaves, which is the first tab added (see
// the test below).
CGroupTabList ListOf(int count)
{
    CGroupTabList list;
    for (int i = 0; i < count; ++i)
        list.Add(P(i), L"Tab " + std::to_wstring(i), kTabImageAvailable);
    return list;
}

// Reads the pages back by index so that a whole order can be compared with one EXPECT_EQ.
std::vector<CGroupTabList::Page> Order(const CGroupTabList& list)
{
    std::vector<CGroupTabList::Page> order;
    for (int i = 0; i < list.Count(); ++i)
        order.push_back(list.At(i).page);
    return order;
}

TEST(GroupTabListTest, AddingKeepsOneTabPerConversationAndTheFirstInFront)
{
    CGroupTabList list;
    EXPECT_EQ(-1, list.ActiveIndex());
    EXPECT_EQ(0, list.Add(P(0), L"Alice", kTabImageAway));
    EXPECT_EQ(1, list.Add(P(1), L"Bob", kTabImageAvailable));
    // Adding a page that is already listed returns its old index and keeps the text and picture it
    // was first given, so the count stays at 2.
    EXPECT_EQ(0, list.Add(P(0), L"Alice again", kTabImageOffline));
    EXPECT_EQ(2, list.Count());
    EXPECT_EQ(L"Alice", list.At(0).text);
    EXPECT_EQ(kTabImageAway, list.At(0).image);
    EXPECT_EQ(P(0), list.ActivePage());
}

TEST(GroupTabListTest, RemovingMovesTheFrontOnlyWhenTheFrontTabWent)
{
    // Each row lists the tab count, the front index, the page removed, and then what is expected.
    // In the first row, four tabs with the front at 1 lose P(1), and the new front index is 2 in
    // {0, 2, 3}, which is P(3). Removing a tab before the front shifts the front index down by
    // one. Removing a missing page reports index -1 and changes nothing.
    const struct Case {
        const char* what;
        int count;
        int active;
        int removed;
        int wantIndex;
        bool wantWasActive;
        int wantActive;
        std::vector<int> wantOrder;
    } cases[] = {
        {"front tab in the middle: the last comes forward", 4, 1, 1, 1, true, 2, {0, 2, 3}},
        {"front tab last: the new last", 3, 2, 2, 2, true, 1, {0, 1}},
        {"a tab before the front one", 3, 2, 0, 0, false, 1, {1, 2}},
        {"a tab after the front one", 3, 0, 2, 2, false, 0, {0, 1}},
        {"the only tab", 1, 0, 0, 0, true, -1, {}},
        {"not in the list", 2, 1, 4, -1, false, 1, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGroupTabList list = ListOf(c.count);
        list.Activate(c.active);
        const CGroupTabList::Removal removal = list.Remove(P(c.removed));
        EXPECT_EQ(c.wantIndex, removal.index);
        EXPECT_EQ(c.wantWasActive, removal.wasActive);
        EXPECT_EQ(c.wantActive, removal.newActive);
        EXPECT_EQ(c.wantActive, list.ActiveIndex());
        std::vector<CGroupTabList::Page> want;
        for (int n : c.wantOrder)
            want.push_back(P(n));
        EXPECT_EQ(want, Order(list));
    }
}

TEST(GroupTabListTest, MovingATabKeepsTheSameConversationInFront)
{
    // The front is always P(1), which starts at index 1. For 3 -> 0, P(3) goes first and P(1)
    // moves to index 2. An out-of-range from or to returns -1 and leaves the order alone.
    const struct Case {
        int from;
        int to;
        int want;
        std::vector<int> wantOrder;
        int wantActiveIndex; // the front tab is the one that was at 1
    } cases[] = {
        {0, 3, 3, {1, 2, 3, 0}, 0},
        {3, 0, 0, {3, 0, 1, 2}, 2},
        {1, 2, 2, {0, 2, 1, 3}, 2},
        {2, 2, 2, {0, 1, 2, 3}, 1},
        {4, 0, -1, {0, 1, 2, 3}, 1},
        {0, -1, -1, {0, 1, 2, 3}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        CGroupTabList list = ListOf(4);
        list.Activate(1);
        EXPECT_EQ(c.want, list.Move(c.from, c.to));
        std::vector<CGroupTabList::Page> want;
        for (int n : c.wantOrder)
            want.push_back(P(n));
        EXPECT_EQ(want, Order(list));
        EXPECT_EQ(c.wantActiveIndex, list.ActiveIndex());
        EXPECT_EQ(P(1), list.ActivePage());
    }
}

TEST(GroupTabListTest, CtrlTabGoesRoundTheEnds)
{
    const struct Case {
        int count;
        int active;
        int step;
        int want;
    } cases[] = {
        {3, 0, 1, 1}, {3, 2, 1, 0}, {3, 0, -1, 2}, {3, 1, -1, 0}, {2, 1, 1, 0}, {1, 0, 1, -1}, {0, -1, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " tabs, front " << c.active << ", step " << c.step);
        CGroupTabList list = ListOf(c.count);
        list.Activate(c.active);
        EXPECT_EQ(c.want, list.Cycle(c.step));
    }
}

TEST(GroupTabListTest, ABackgroundTabBlinksUntilItIsBroughtForward)
{
    CGroupTabList list = ListOf(3);
    // The front tab and a tab not in the list do not blink.
    EXPECT_FALSE(list.MarkIncoming(P(0)));
    EXPECT_FALSE(list.MarkIncoming(P(4)));
    // Only a background tab that is in the list starts blinking, and it shows the flash-on picture
    // at once. FlashTick returns the indices it toggled.
    EXPECT_TRUE(list.MarkIncoming(P(2)));
    EXPECT_EQ(kTabImageFlashOn, list.At(2).image);
    // A second message does not restart the blinking.
    EXPECT_EQ(std::vector<int>{2}, list.FlashTick());
    EXPECT_FALSE(list.MarkIncoming(P(2)));
    EXPECT_EQ(kTabImageFlashOff, list.At(2).image);
    EXPECT_EQ(std::vector<int>{2}, list.FlashTick());
    EXPECT_EQ(kTabImageFlashOn, list.At(2).image);

    // News of the buddy does not stop it; only the forced update does.
    EXPECT_FALSE(list.Update(2, L"Renamed", kTabImageTyping, false));
    EXPECT_EQ(L"Renamed", list.At(2).text);
    EXPECT_TRUE(list.IsFlashing(2));
    // Bringing the blinking tab forward reports true. In this test, FlashTick has nothing left to
    // toggle only after the forced SetImage, and activating tab 0 afterwards reports false.
    EXPECT_TRUE(list.Activate(2));
    EXPECT_TRUE(list.SetImage(2, kTabImageAway, true));
    EXPECT_TRUE(list.FlashTick().empty());
    EXPECT_FALSE(list.Activate(0));
}

TEST(GroupTabListTest, WithOneTabNothingBlinks)
{
    CGroupTabList list = ListOf(2);
    ASSERT_TRUE(list.MarkIncoming(P(1)));
    // Removing P(0) moves the blinking P(1) to index 0. With one tab left, FlashTick toggles
    // nothing, and the tab keeps the flash-on picture it had.
    list.Remove(P(0));
    EXPECT_TRUE(list.FlashTick().empty());
    EXPECT_EQ(kTabImageFlashOn, list.At(0).image);
}

TEST(GroupTabListTest, PresenceGivesTheTabPicture)
{
    const struct Case {
        std::optional<long> presence;
        int want;
    } cases[] = {
        {1L, kTabImageAvailable}, {3L, kTabImageAway},     {0L, kTabImageOffline},
        {2L, kTabImageOffline},   {-1L, kTabImageOffline}, {std::nullopt, kTabImageOffline},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, CGroupTabList::StateImage(c.presence)) << c.presence.value_or(-99);
}

TEST(GroupTabListTest, TheTitleNamesTheConversationOrCountsTheTabs)
{
    using Kind = CGroupTabList::TitleKind;
    const struct Case {
        int count;
        bool foreground;
        int unread;
        Kind want;
    } cases[] = {
        {1, false, 3, Kind::kConversation}, {3, true, 2, Kind::kConversation},   {3, false, 0, Kind::kCount},
        {3, false, 2, Kind::kCountUnread},  {0, true, 0, Kind::kCount},          {2, false, -1, Kind::kCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " tabs, foreground " << c.foreground << ", unread "
                                          << c.unread);
        EXPECT_EQ(c.want, CGroupTabList::TitleRule(c.count, c.foreground, c.unread));
    }
}

TEST(GroupTabListTest, TheStripShowsWithTwoTabsOrWhenAskedFor)
{
    EXPECT_FALSE(CGroupTabList::StripShown(1, false));
    EXPECT_TRUE(CGroupTabList::StripShown(1, true));
    EXPECT_TRUE(CGroupTabList::StripShown(2, false));
    EXPECT_FALSE(CGroupTabList::StripShown(0, false));
}

TEST(GroupTabListTest, ADraggedTabLandsBeforeOrAfterTheTabUnderThePointer)
{
    const struct Case {
        int from;
        int over;
        bool rightHalf;
        int want;
    } cases[] = {
        {0, 2, false, 1}, // before the third tab: second place once the first is out
        {0, 2, true, 2},  {3, 0, false, 0}, {3, 0, true, 1}, {1, 1, true, 1}, {1, 1, false, 1},
        {0, -1, false, 3}, // past the last tab
        {2, 3, true, 3},  {5, 0, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from " << c.from << " over " << c.over << " right " << c.rightHalf);
        EXPECT_EQ(c.want, CGroupTabList::DropIndex(c.from, c.over, c.rightHalf, 4));
    }
}

} // namespace
