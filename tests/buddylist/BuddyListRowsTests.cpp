// The buddy list's rows as a model, without a window: the rows each change
// leaves, and that its operations, applied to a plain copy of the old rows,
// give exactly those rows.
#include "buddylist/BuddyListRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using RowList = std::vector<std::wstring>;

// An account handle that the tests only pass to the model to name an account; it is never read
// through here.
const void* const kMe = reinterpret_cast<const void*>(0x1000);

// Gives each row a short label that the expected lists are written in. A buddy with a status
// message shows as "B+", so a message arriving changes the label and can be seen as a change
// operation.
std::wstring Describe(const BLRow& row)
{
    switch (row.kind) {
    case BLRowKind::Header:
        return L"H:" + row.Text();
    case BLRowKind::Group:
        return L"G:" + row.Text();
    case BLRowKind::Buddy:
        return (row.buddy->facts.hasMessage ? L"B+:" : L"B:") + row.Text();
    default:
        return L"?";
    }
}

// Snapshots the model's rows in order. It uses the same Describe that ApplyRowOps gets, so the
// model's rows and the list built from operations compare element by element.
RowList Rows(const CBuddyListRows& rows)
{
    RowList list;
    for (int i = 0; i < rows.RowCount(); ++i)
        list.push_back(Describe(rows.Row(i)));
    return list;
}

// The kinds of the operations in order, one letter each.
std::string Kinds(const BLRowOps& ops)
{
    std::string kinds;
    for (const BLRowOp& op : ops)
        kinds += "IDMC"[static_cast<int>(op.kind)];
    return kinds;
}

// The key is the screen name, so lookups and name sorting in the cases work on the names written
// in them. Flags default to zero.
BuddyFacts Buddy(const std::wstring& name, long state, unsigned long flags = 0)
{
    BuddyFacts facts;
    facts.screenName = name;
    facts.key = name;
    facts.state = state;
    facts.flags = flags;
    return facts;
}

// Buddies: Bob available, Amy away, Zoe available, Carl idle; an empty
// "Family"; the layer's offline group with Olga.
AccountFacts MakeAccount()
{
    // The layer's order in Buddies is Bob, Amy, Zoe, Carl. Unsorted cases start from this order,
    // and the first fill places each sorted group from it.
    AccountFacts account;
    account.name = L"Me";
    GroupFacts buddies;
    buddies.name = L"Buddies";
    buddies.buddies = {Buddy(L"Bob", kStateAvailable), Buddy(L"Amy", kStateAway), Buddy(L"Zoe", kStateAvailable),
                       Buddy(L"Carl", kStateIdle)};
    GroupFacts family;
    family.name = L"Family";
    GroupFacts offline;
    offline.name = L"Offline";
    offline.offline = true;
    offline.buddies = {Buddy(L"Olga", kStateOffline)};
    account.groups = {buddies, family, offline};
    return account;
}

// Offline buddies are listed unless told otherwise, as in the layer's
// usual mode (the offline group shown).
BuddyListRules Rules(bool status, bool alpha, bool listOffline = true)
{
    BuddyListRules rules;
    rules.sortStatus = status;
    rules.sortAlpha = alpha;
    rules.listOffline = listOffline;
    return rules;
}

// `ops` followed by `more`: the operations of several changes in a row.
BLRowOps& Then(BLRowOps& ops, const BLRowOps& more)
{
    ops.insert(ops.end(), more.begin(), more.end());
    return ops;
}

// One parameterised case. `change` runs against the filled model and returns its operations,
// `want` holds the rows expected afterwards, and `kinds` holds the expected operation letters.
// `what` only names the case.
struct Case {
    const char* what;
    BuddyListRules rules;
    std::function<BLRowOps(CBuddyListRows&)> change;
    RowList want;
    std::string kinds;
};

class BuddyListRowsTest : public ::testing::TestWithParam<Case> {};

// Checks three things. The operations turn the old rows into the model's new rows, those rows
// equal `want`, and the operations are of the expected kinds and count.
TEST_P(BuddyListRowsTest, OperationsBringTheOldRowsToTheNew)
{
    const Case& c = GetParam();
    CBuddyListRows rows;
    rows.SetRules(c.rules);
    RowList list;
    // `list` starts empty, so the first fill's operations alone must build every row the model
    // holds.
    ApplyRowOps(list, rows.AddAccount(kMe, MakeAccount()), Describe);
    ASSERT_EQ(Rows(rows), list) << "the first fill";

    const BLRowOps ops = c.change(rows);
    ApplyRowOps(list, ops, Describe);
    EXPECT_EQ(c.want, Rows(rows));
    EXPECT_EQ(Rows(rows), list) << "the operations give the model's rows";
    EXPECT_EQ(c.kinds, Kinds(ops));
}

// Expected rows in the sorted cases follow from the first fill. For example, by state and name the
// fill gives Bob, Zoe, Carl, Amy; by state only it gives Zoe, Bob, Carl, Amy, because each buddy
// is placed first among its state.
const Case kCases[] = {
    {"sorted by state and name: a buddy going available moves once", Rules(true, true),
     [](CBuddyListRows& r) {
         // Amy joins the available bracket and sorts before Bob by name. Moving her one row from
         // the end of the group to its top is a single move.
         return r.ChangeBuddy(kMe, Buddy(L"Amy", kStateAvailable), {{L"Buddies", 1}});
     },
     {L"H:Me", L"G:Buddies", L"B:Amy", L"B:Bob", L"B:Zoe", L"B:Carl", L"G:Family", L"G:Offline", L"B:Olga"}, "M"},
    {"sorted by state only: a changed buddy goes first among its state", Rules(true, false),
     [](CBuddyListRows& r) {
         // From Zoe, Bob, Carl, Amy, Amy goes first among the available buddies: Amy, Zoe, Bob,
         // Carl, which is one move.
         return r.ChangeBuddy(kMe, Buddy(L"Amy", kStateAvailable), {{L"Buddies", 1}});
     },
     {L"H:Me", L"G:Buddies", L"B:Amy", L"B:Zoe", L"B:Bob", L"B:Carl", L"G:Family", L"G:Offline", L"B:Olga"}, "M"},
    {"sorted by state: a change within the bracket keeps the place", Rules(true, false),
     [](CBuddyListRows& r) {
         // Only the flags change and the state bracket stays the same, so no operation is expected
         // at all.
         return r.ChangeBuddy(kMe, Buddy(L"Bob", kStateAvailable, 0x10), {{L"Buddies", 0}});
     },
     {L"H:Me", L"G:Buddies", L"B:Zoe", L"B:Bob", L"B:Carl", L"B:Amy", L"G:Family", L"G:Offline", L"B:Olga"}, ""},
    {"unsorted: a change of state keeps the layer's order", Rules(false, false),
     [](CBuddyListRows& r) {
         // With no sorting, Carl keeps his place. The state does not show in Describe, so not even
         // a change operation is expected.
         return r.ChangeBuddy(kMe, Buddy(L"Carl", kStateAvailable), {{L"Buddies", 3}});
     },
     {L"H:Me", L"G:Buddies", L"B:Bob", L"B:Amy", L"B:Zoe", L"B:Carl", L"G:Family", L"G:Offline", L"B:Olga"}, ""},
    {"a buddy signing off leaves its group for the offline group", Rules(false, false, true),
     [](CBuddyListRows& r) {
         // The -1 goes with Bob's row leaving Buddies (D). His new row is inserted after Olga in
         // the offline group (I).
         return r.ChangeBuddy(kMe, Buddy(L"Bob", kStateOffline), {{L"Buddies", -1}, {L"Offline", 1}});
     },
     {L"H:Me", L"G:Buddies", L"B:Amy", L"B:Zoe", L"B:Carl", L"G:Family", L"G:Offline", L"B:Olga", L"B:Bob"},
     "DI"},
    {"a hidden offline buddy coming on line gets its row", Rules(true, true, false),
     [](CBuddyListRows& r) {
         // Offline buddies are hidden, so adding Kim while offline yields no operations. Only her
         // coming on line inserts her row, between Bob and Zoe by state and name.
         BLRowOps ops = r.AddBuddy(kMe, L"Buddies", Buddy(L"Kim", kStateOffline), 4);
         return Then(ops, r.ChangeBuddy(kMe, Buddy(L"Kim", kStateAvailable), {{L"Buddies", 4}}));
     },
     {L"H:Me", L"G:Buddies", L"B:Bob", L"B:Kim", L"B:Zoe", L"B:Carl", L"B:Amy", L"G:Family", L"G:Offline"}, "I"},
    {"a mobile buddy counts as off line unless mobiles are shown", Rules(false, false, false),
     [](CBuddyListRows& r) {
         // With offline listing off, Zoe's row goes (a single D) even though her state stays
         // available.
         return r.ChangeBuddy(kMe, Buddy(L"Zoe", kStateAvailable, 0x80), {{L"Buddies", 2}});
     },
     {L"H:Me", L"G:Buddies", L"B:Bob", L"B:Amy", L"B:Carl", L"G:Family", L"G:Offline"}, "D"},
    {"an added buddy goes in name order", Rules(false, true),
     [](CBuddyListRows& r) { return r.AddBuddy(kMe, L"Buddies", Buddy(L"Ben", kStateAvailable), 5); },
     {L"H:Me", L"G:Buddies", L"B:Amy", L"B:Ben", L"B:Bob", L"B:Carl", L"B:Zoe", L"G:Family", L"G:Offline",
      L"B:Olga"},
     "I"},
    {"a listed buddy is not listed twice", Rules(false, true),
     [](CBuddyListRows& r) { return r.AddBuddy(kMe, L"Buddies", Buddy(L"bob", kStateAvailable), 0); },
     {L"H:Me", L"G:Buddies", L"B:Amy", L"B:Bob", L"B:Carl", L"B:Zoe", L"G:Family", L"G:Offline", L"B:Olga"}, ""},
    {"an added buddy in list order goes to its index", Rules(false, false),
     [](CBuddyListRows& r) { return r.AddBuddy(kMe, L"Buddies", Buddy(L"Ben", kStateAvailable), 1); },
     {L"H:Me", L"G:Buddies", L"B:Bob", L"B:Ben", L"B:Amy", L"B:Zoe", L"B:Carl", L"G:Family", L"G:Offline",
      L"B:Olga"},
     "I"},
    {"a removed buddy", Rules(false, false),
     [](CBuddyListRows& r) { return r.RemoveBuddy(kMe, L"Buddies", L"ZOE"); },
     {L"H:Me", L"G:Buddies", L"B:Bob", L"B:Amy", L"B:Carl", L"G:Family", L"G:Offline", L"B:Olga"}, "D"},
    {"a buddy moved to another group", Rules(false, false),
     [](CBuddyListRows& r) {
         // The two changes' operations are joined in order, so ApplyRowOps sees the delete before
         // the insert.
         BLRowOps ops = r.RemoveBuddy(kMe, L"Buddies", L"Zoe");
         return Then(ops, r.AddBuddy(kMe, L"Family", Buddy(L"Zoe", kStateAvailable), 0));
     },
     {L"H:Me", L"G:Buddies", L"B:Bob", L"B:Amy", L"B:Carl", L"G:Family", L"B:Zoe", L"G:Offline", L"B:Olga"}, "DI"},
    {"a status message line comes: the row stays and changes", Rules(false, false),
     [](CBuddyListRows& r) {
         // Only `hasMessage` differs from Amy's first-fill facts, so her row stays in place and
         // changes.
         BuddyFacts amy = Buddy(L"Amy", kStateAway);
         amy.hasMessage = true;
         return r.UpdateBuddy(kMe, amy);
     },
     {L"H:Me", L"G:Buddies", L"B:Bob", L"B+:Amy", L"B:Zoe", L"B:Carl", L"G:Family", L"G:Offline", L"B:Olga"}, "C"},
    {"a group collapsed", Rules(false, false),
     [](CBuddyListRows& r) { return r.SetGroupExpanded(kMe, L"Buddies", false); },
     {L"H:Me", L"G:Buddies", L"G:Family", L"G:Offline", L"B:Olga"}, "DDDD"},
    {"a group collapsed and opened again is placed afresh", Rules(true, false),
     [](CBuddyListRows& r) {
         // The three changes run in order on one model, and their operations are joined in that
         // order.
         BLRowOps ops = r.ChangeBuddy(kMe, Buddy(L"Amy", kStateAvailable), {{L"Buddies", 1}});
         // Collapsing Buddies deletes its four buddy rows (DDDD) but keeps the group row.
         Then(ops, r.SetGroupExpanded(kMe, L"Buddies", false));
         // Reopening places the group afresh from the layer's order, by state only. Bob goes in,
         // then Amy (now available) goes first, then Zoe goes first, then Carl goes last: Zoe,
         // Amy, Bob, Carl, inserted as IIII.
         return Then(ops, r.SetGroupExpanded(kMe, L"Buddies", true));
     },
     {L"H:Me", L"G:Buddies", L"B:Zoe", L"B:Amy", L"B:Bob", L"B:Carl", L"G:Family", L"G:Offline", L"B:Olga"},
     "MDDDDIIII"},
    {"an account collapsed keeps only its header", Rules(false, false),
     [](CBuddyListRows& r) { return r.SetAccountExpanded(kMe, false); }, {L"H:Me"}, "DDDDDDDD"},
    {"hiding offline buddies takes their rows", Rules(false, false),
     [](CBuddyListRows& r) { return r.SetRules(Rules(false, false, false)); },
     {L"H:Me", L"G:Buddies", L"B:Bob", L"B:Amy", L"B:Zoe", L"B:Carl", L"G:Family", L"G:Offline"}, "D"},
    {"sorting by name moves the fewest rows", Rules(false, false),
     [](CBuddyListRows& r) { return r.SetRules(Rules(false, true)); },
     {L"H:Me", L"G:Buddies", L"B:Amy", L"B:Bob", L"B:Carl", L"B:Zoe", L"G:Family", L"G:Offline", L"B:Olga"}, "MM"},
    {"sorting by state and name", Rules(false, false),
     [](CBuddyListRows& r) { return r.SetRules(Rules(true, true)); },
     {L"H:Me", L"G:Buddies", L"B:Bob", L"B:Zoe", L"B:Carl", L"B:Amy", L"G:Family", L"G:Offline", L"B:Olga"}, "M"},
    {"a group moved before another moves the shorter run of rows", Rules(false, false),
     [](CBuddyListRows& r) {
         // The group is described in full because PlaceGroup takes the group's facts along with
         // the name to place it before.
         GroupFacts offline;
         offline.name = L"Offline";
         offline.offline = true;
         offline.buddies = {Buddy(L"Olga", kStateOffline)};
         // Moving Offline and Olga above Buddies takes two moves. Moving the six rows of Buddies
         // and Family below them would take six.
         return r.PlaceGroup(kMe, offline, L"Buddies");
     },
     {L"H:Me", L"G:Offline", L"B:Olga", L"G:Buddies", L"B:Bob", L"B:Amy", L"B:Zoe", L"B:Carl", L"G:Family"}, "MM"},
    {"a group removed", Rules(false, false),
     [](CBuddyListRows& r) { return r.RemoveGroup(kMe, L"Buddies"); },
     {L"H:Me", L"G:Family", L"G:Offline", L"B:Olga"}, "DDDDD"},
    {"a rebuild of the same list changes nothing", Rules(true, true),
     [](CBuddyListRows& r) { return r.ReplaceAccount(kMe, MakeAccount()); },
     {L"H:Me", L"G:Buddies", L"B:Bob", L"B:Zoe", L"B:Carl", L"B:Amy", L"G:Family", L"G:Offline", L"B:Olga"}, ""},
    {"a rebuild keeps the rows that stay", Rules(false, false),
     [](CBuddyListRows& r) {
         AccountFacts account = MakeAccount();
         // Amy, the layer's second buddy, is dropped and Dan is added to Family. The rebuild
         // deletes and inserts just those two rows.
         account.groups[0].buddies.erase(account.groups[0].buddies.begin() + 1);
         account.groups[1].buddies.push_back(Buddy(L"Dan", kStateAvailable));
         return r.ReplaceAccount(kMe, account);
     },
     {L"H:Me", L"G:Buddies", L"B:Bob", L"B:Zoe", L"B:Carl", L"G:Family", L"B:Dan", L"G:Offline", L"B:Olga"}, "DI"},
};

INSTANTIATE_TEST_SUITE_P(Changes, BuddyListRowsTest, ::testing::ValuesIn(kCases));

// Two accounts are listed one after the other, so the second account's rows begin at index 9,
// after Me's nine rows.
TEST(BuddyListRowsQueriesTest, RowsAreFoundFromTheModel)
{
    CBuddyListRows rows;
    rows.SetRules(Rules(false, false));
    rows.AddAccount(kMe, MakeAccount());
    // A second, distinct handle, so the two accounts' rows can be told apart.
    const void* other = reinterpret_cast<const void*>(0x2000);
    AccountFacts second;
    second.name = L"You";
    GroupFacts friends;
    friends.name = L"Friends";
    friends.buddies = {Buddy(L"Bob", kStateAvailable)};
    second.groups = {friends};
    rows.AddAccount(other, second);
    ASSERT_EQ((RowList{L"H:Me", L"G:Buddies", L"B:Bob", L"B:Amy", L"B:Zoe", L"B:Carl", L"G:Family", L"G:Offline",
                       L"B:Olga", L"H:You", L"G:Friends", L"B:Bob"}),
              Rows(rows));
    EXPECT_EQ(9, rows.HeaderRow(other));
    EXPECT_EQ(10, rows.GroupRow(other, L"Friends"));
    EXPECT_EQ(-1, rows.GroupRow(other, L"friends")) << "group names keep their case";
    EXPECT_EQ(11, rows.BuddyRow(other, L"Friends", L"BOB")) << "screen names do not";
    // Bob also has a row at 11, but that row belongs to the other account. Only Me's row 2 is
    // returned.
    EXPECT_EQ(std::vector<int>{2}, rows.BuddyRows(kMe, L"bob"));
    // A buddy row gives its group's row, a group row gives itself, and a header row gives -1.
    EXPECT_EQ(1, rows.GroupRowOf(4));
    EXPECT_EQ(1, rows.GroupRowOf(1));
    EXPECT_EQ(-1, rows.GroupRowOf(9));
    EXPECT_EQ(9, rows.HeaderRowOf(11));
    // The collapse's operations are dropped here. Only the queries on the model after it are
    // checked.
    rows.SetGroupExpanded(kMe, L"Buddies", false);
    EXPECT_TRUE(rows.BuddyRows(kMe, L"Bob").empty());
    // Bob loses his row when Buddies collapses, but the group still counts as holding him.
    EXPECT_EQ(1u, rows.GroupsHolding(kMe, L"Bob").size()) << "a member without a row";

    RowList list = Rows(rows);
    // The removal's operations are applied to a snapshot, not to a list built from earlier
    // operations.
    ApplyRowOps(list, rows.RemoveAccount(kMe), Describe);
    EXPECT_EQ((RowList{L"H:You", L"G:Friends", L"B:Bob"}), list);
    EXPECT_EQ(Rows(rows), list);
}

// A group placed afresh (opened, rebuilt, sorted anew) stands as placing
// its buddies one by one, in the layer's order, by BuddyInsertPosition
// would leave it, under each sort mode and in the offline group.
TEST(BuddyListRowsOrderTest, PlacingAfreshAgreesWithPlacingOneByOne)
{
    // The keys repeat and differ only in case or suffix, so ties and case-folding in the name
    // order are exercised.
    const wchar_t* keys[] = {L"amy", L"Bob", L"bob", L"carl", L"Zoe", L"\u00e9mile", L"dan-o", L"Eve", L"eve 2", L"Al"};
    // A fixed seed makes every round the same on each run, so a failing round and mode can be
    // rerun.
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        GroupFacts group;
        group.name = L"G";
        // One round in five uses the offline group, which BuddyInsertPosition is told about
        // through its third argument.
        group.offline = round % 5 == 0;
        const int count = 1 + static_cast<int>(random() % 30);
        for (int i = 0; i < count; ++i) {
            // States range over 1 to 3. The screen names b0, b1, and so on are unique, so each row
            // identifies its buddy even when keys repeat.
            BuddyFacts buddy = Buddy(L"b" + std::to_wstring(i), 1 + static_cast<long>(random() % 3));
            buddy.key = keys[random() % 10];
            group.buddies.push_back(buddy);
        }
        AccountFacts account;
        account.name = L"Me";
        account.groups = {group};
        for (int mode = 0; mode < 4; ++mode) {
            // Bit 0 turns on status sorting and bit 1 turns on name sorting, so the four modes
            // cover every combination.
            const BuddyListRules rules = Rules((mode & 1) != 0, (mode & 2) != 0);
            CBuddyListRows rows;
            rows.SetRules(rules);
            rows.AddAccount(kMe, account);
            std::vector<BuddySortKey> placed;
            RowList want;
            for (size_t i = 0; i < group.buddies.size(); ++i) {
                // The layer index `i` goes in the key, so buddies with equal state and key still
                // have a defined place.
                const BuddySortKey key{group.buddies[i].state, group.buddies[i].key, static_cast<long>(i), {}};
                const size_t at = BuddyInsertPosition(placed, key, {rules.sortStatus, rules.sortAlpha, group.offline});
                // `placed` and `want` get the same insertions, so `want` lists the screen names in
                // the order that placing one by one leaves.
                placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(at), key);
                want.insert(want.begin() + static_cast<std::ptrdiff_t>(at), L"B:" + group.buddies[i].screenName);
            }
            // The group is expanded, so the header and group rows come before its buddies.
            want.insert(want.begin(), {L"H:Me", L"G:G"});
            EXPECT_EQ(want, Rows(rows)) << "round " << round << ", mode " << mode;
        }
    }
}

// Any reorder, with rows dropped and added: the fewest moves, the
// operations give the new order, and every old row is found in it.
TEST(BuddyListRowsDiffTest, TheFewestMovesReachAnyOrder)
{
    // Each node is named by one character, from '0' upward. `rowsOf` turns a string into header
    // rows for the node at c - '0', and a row's Text is that character.
    std::vector<BLAccountNode> nodes(40);
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i].name = std::wstring(1, static_cast<wchar_t>(L'0' + i));
    auto rowsOf = [&](const std::wstring& names) {
        std::vector<BLRow> rows;
        for (wchar_t c : names)
            rows.push_back({BLRowKind::Header, &nodes[static_cast<size_t>(c - L'0')], nullptr, nullptr});
        return rows;
    };
    // Each entry is a reorder with its expected operation kinds. The fewest moves is the count of
    // kept rows minus the longest run that keeps its relative order.
    struct Diff {
        const wchar_t* before;
        const wchar_t* after;
        std::string kinds;
    } diffs[] = {
        {L"0123", L"0123", ""},        {L"0123", L"3012", "M"},    {L"0123", L"1230", "M"},
        {L"0123", L"3210", "MMM"},     {L"0123", L"02", "DD"},     {L"", L"01", "II"},
        {L"0123", L"4321", "DMMI"},    {L"012345", L"150342", "MMM"},
    };
    for (const Diff& d : diffs) {
        std::wstring list = d.before;
        const BLRowOps ops = DiffRows(rowsOf(d.before), rowsOf(d.after), 0);
        std::vector<std::wstring> cells;
        for (wchar_t c : list)
            cells.emplace_back(1, c);
        ApplyRowOps(cells, ops, [](const BLRow& row) { return row.Text(); });
        std::wstring got;
        for (const std::wstring& cell : cells)
            got += cell;
        EXPECT_EQ(std::wstring(d.after), got) << d.before << " -> " << d.after;
        EXPECT_EQ(d.kinds, Kinds(ops)) << d.before << " -> " << d.after;
    }

    // A fixed seed, and each round draws both orders independently from it.
    std::mt19937 random(7);
    std::wstring all;
    for (size_t i = 0; i < nodes.size(); ++i)
        all += static_cast<wchar_t>(L'0' + i);
    for (int round = 0; round < 200; ++round) {
        std::wstring before = all;
        std::wstring after = all;
        std::shuffle(before.begin(), before.end(), random);
        std::shuffle(after.begin(), after.end(), random);
        // Truncating to random lengths below 40 makes the two strings share only some rows, so
        // deletes, inserts, and moves mix.
        before.resize(random() % nodes.size());
        after.resize(random() % nodes.size());
        std::vector<std::wstring> cells;
        for (wchar_t c : before)
            cells.emplace_back(1, c);
        const BLRowOps ops = DiffRows(rowsOf(before), rowsOf(after), 0);
        ApplyRowOps(cells, ops, [](const BLRow& row) { return row.Text(); });
        std::wstring got;
        for (const std::wstring& cell : cells)
            got += cell;
        ASSERT_EQ(after, got) << before;
        // Each old row is followed to where it stands now.
        for (size_t i = 0; i < before.size(); ++i) {
            // FollowRow traces old index `i` through the operations. It must land where the row
            // stands in `after`, or give -1 when the row was deleted.
            const size_t now = after.find(before[i]);
            ASSERT_EQ(now == std::wstring::npos ? -1 : static_cast<int>(now), FollowRow(static_cast<int>(i), ops))
                << before << " -> " << after << ", row " << i;
        }
    }
}

} // namespace
