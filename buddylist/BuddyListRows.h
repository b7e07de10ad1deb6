// CBuddyListRows: the buddy list pane's rows as plain data, with the rules
// that order them. Per signed-on account a header row, then, while the
// account is open, its groups in the layer's order, and under each open
// group the buddies it lists. The pane's list box only shows these rows.
// Every change made here answers with the operations (insert, move, delete,
// change) that bring a list holding the old rows to the new ones, and the
// pane applies exactly those: it never reads the list box to learn what a
// row is.
//
// What the model knows of a buddy (BuddyFacts) the pane reads from the AIM
// layer; the model calls nothing and has no window, so its rules are
// checked on plain values.
//
// A group's buddies keep the order they got as they came: each is placed
// by BuddyInsertPosition (BuddyOrder.h) among the rows already there, and a
// buddy whose state changes keeps its place while its neighbours still
// bracket its new state. Opening a group, a rebuild and a change of the
// rules place every buddy afresh, in the layer's order.
#pragma once

#include "buddylist/BuddyOrder.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

enum class BLRowKind { None, Header, Group, Buddy };

// What a buddy's rows depend on, as the pane read it from the layer.
struct BuddyFacts {
    std::wstring screenName;     // compact (no spaces)
    std::wstring key;            // alias or display name: the alphabetical key
    long state = kStateOffline;  // presence
    unsigned long flags = 0;     // user class (the mobile bits)
    bool hasMessage = false;     // a status message line is shown
};

struct GroupFacts {
    std::wstring name;
    bool offline = false;        // the group the layer makes up for offline buddies
    bool expanded = true;
    std::vector<BuddyFacts> buddies; // the layer's order
};

struct AccountFacts {
    std::wstring name;           // compact screen name
    bool expanded = true;
    std::vector<GroupFacts> groups;
};

// Where the layer lists a buddy now: the group, and the buddy's index among
// the group's buddies there (negative: the group does not list it).
struct BuddyPlacement {
    std::wstring group;
    long layerIndex = -1;
};

// Which buddies get rows and how a group orders them.
struct BuddyListRules {
    bool sortStatus = false;
    bool sortAlpha = false;
    bool showMobileBuddies = false; // mobile buddies count as on line
    bool listOffline = false;       // buddies off line get rows too (the hide modes)
    bool operator==(const BuddyListRules& other) const
    {
        return sortStatus == other.sortStatus && sortAlpha == other.sortAlpha &&
               showMobileBuddies == other.showMobileBuddies && listOffline == other.listOffline;
    }
    bool operator!=(const BuddyListRules& other) const { return !(*this == other); }
};

struct BLAccountNode;
struct BLGroupNode;

// One buddy in one group (a buddy in two groups has two).
struct BLBuddyNode {
    BLGroupNode* group = nullptr;
    BuddyFacts facts;
    BuddySortKey sortKey;        // sdkIndex: its place among the group's members
    bool listed = false;         // gets a row while its group is open
};

struct BLGroupNode {
    BLAccountNode* account = nullptr;
    std::wstring name;
    bool offline = false;
    bool expanded = true;
    std::vector<std::unique_ptr<BLBuddyNode>> members;      // as the layer lists them
    std::vector<BLBuddyNode*> shown;                        // the rows, in list order; empty while closed
    std::unordered_map<std::wstring, BLBuddyNode*> byName;  // members by lower-case screen name
};

struct BLAccountNode {
    const void* key = nullptr;   // the pane's session object; only compared
    std::wstring name;
    bool expanded = true;
    std::vector<std::unique_ptr<BLGroupNode>> groups;
};

// A row: what it is and the nodes it stands for.
struct BLRow {
    BLRowKind kind = BLRowKind::None;
    const BLAccountNode* account = nullptr;
    const BLGroupNode* group = nullptr;   // group and buddy rows
    const BLBuddyNode* buddy = nullptr;   // buddy rows
    // The text the row carries: the account's name, the group's name or the
    // buddy's compact screen name.
    const std::wstring& Text() const;
    // The same row before and after a change has the same identity.
    const void* Identity() const;
};

// One step from the old rows to the new ones, applied in order.
//  - Insert: `row` goes in at `to`.
//  - Delete: the row at `from` goes (`row` is empty: it may be gone).
//  - Move: the row at `from` is taken out and put back at `to`, an index in
//    the list without it.
//  - Change: the row at `to` stays, but its height may not (a status
//    message line came or went).
struct BLRowOp {
    enum class Kind { Insert, Delete, Move, Change };
    Kind kind = Kind::Insert;
    int from = -1;
    int to = -1;
    BLRow row;
};
using BLRowOps = std::vector<BLRowOp>;

// Applies `ops` to `rows`, a plain copy of a list: `make(row)` is the value
// an inserted row gets.
template <typename T, typename Make>
void ApplyRowOps(std::vector<T>& rows, const BLRowOps& ops, Make&& make)
{
    for (const BLRowOp& op : ops) {
        switch (op.kind) {
        case BLRowOp::Kind::Insert:
            rows.insert(rows.begin() + op.to, make(op.row));
            break;
        case BLRowOp::Kind::Delete:
            rows.erase(rows.begin() + op.from);
            break;
        case BLRowOp::Kind::Move: {
            T moved = std::move(rows[static_cast<size_t>(op.from)]);
            rows.erase(rows.begin() + op.from);
            rows.insert(rows.begin() + op.to, std::move(moved));
            break;
        }
        case BLRowOp::Kind::Change:
            rows[static_cast<size_t>(op.to)] = make(op.row);
            break;
        }
    }
}

// Where the row at `row` stands after `ops`: -1 when it went (or was -1).
int FollowRow(int row, const BLRowOps& ops);

// The heights the rows get, by kind; a buddy's message line takes its
// taller height, except in the offline group, which shows no messages.
struct BLRowHeights {
    int header = 0;
    int group = 0;
    int buddy = 0;
    int buddyWithMessage = 0;
    int Of(const BLRow& row) const;
    bool operator==(const BLRowHeights& other) const
    {
        return header == other.header && group == other.group && buddy == other.buddy &&
               buddyWithMessage == other.buddyWithMessage;
    }
    bool operator!=(const BLRowHeights& other) const { return !(*this == other); }
};

// The fewest moves, with the deletes and inserts, that turn `before` into
// `after` (rows told apart by identity); `offset` is added to every index.
BLRowOps DiffRows(const std::vector<BLRow>& before, const std::vector<BLRow>& after, int offset);

class CBuddyListRows {
public:
    CBuddyListRows() = default;
    CBuddyListRows(const CBuddyListRows&) = delete;
    CBuddyListRows& operator=(const CBuddyListRows&) = delete;

    const BuddyListRules& Rules() const { return rules_; }
    // New rules place every open group's buddies afresh.
    BLRowOps SetRules(const BuddyListRules& rules);

    // An account's rows after the others'; nothing when it is there already.
    BLRowOps AddAccount(const void* key, const AccountFacts& facts);
    // The account's groups and buddies read anew; rows that stay are kept,
    // and keep the text they are listed by.
    BLRowOps ReplaceAccount(const void* key, const AccountFacts& facts);
    BLRowOps RemoveAccount(const void* key);
    void Clear();
    BLRowOps SetAccountExpanded(const void* key, bool expanded);

    BLRowOps SetGroupExpanded(const void* key, const std::wstring& group, bool expanded);
    BLRowOps RemoveGroup(const void* key, const std::wstring& group);
    // The group of `facts` (taken anew) goes before the group `before`, or
    // after the last group when `before` is empty or unknown.
    BLRowOps PlaceGroup(const void* key, const GroupFacts& facts, const std::wstring& before);

    // A buddy the layer now lists in `group` at `layerIndex`; nothing when
    // the group has it already.
    BLRowOps AddBuddy(const void* key, const std::wstring& group, const BuddyFacts& facts, long layerIndex);
    BLRowOps RemoveBuddy(const void* key, const std::wstring& group, const std::wstring& screenName);
    // The buddy's state or flags changed: in each group of `placements` it
    // joins, stays (moving when its neighbours no longer bracket its state)
    // or leaves. Groups not named are left alone.
    BLRowOps ChangeBuddy(const void* key, const BuddyFacts& facts, const std::vector<BuddyPlacement>& placements);
    // What the buddy's rows show changed, not where they go (a rename or an
    // alias never re-sorts the list): its key and its message line are
    // taken; its row text, state and flags stay (the last two are
    // ChangeBuddy's).
    BLRowOps UpdateBuddy(const void* key, const BuddyFacts& facts);

    int RowCount() const;
    BLRow Row(int index) const;
    int HeaderRow(const void* key) const;
    int GroupRow(const void* key, const std::wstring& group) const;
    int BuddyRow(const void* key, const std::wstring& group, const std::wstring& screenName) const;
    // Every row of the buddy in the account, in list order.
    std::vector<int> BuddyRows(const void* key, const std::wstring& screenName) const;
    // The groups of the account whose members include the buddy, rows or not.
    std::vector<const BLGroupNode*> GroupsHolding(const void* key, const std::wstring& screenName) const;
    const BLAccountNode* Account(const void* key) const;
    const std::vector<std::unique_ptr<BLAccountNode>>& Accounts() const { return accounts_; }
    // The row of the group or header above `row` (the row itself when it is
    // one); -1 when there is none.
    int GroupRowOf(int row) const;
    int HeaderRowOf(int row) const;

private:
    BLAccountNode* FindAccount(const void* key) const;
    BLGroupNode* FindGroup(const BLAccountNode& account, const std::wstring& name) const;
    int AccountStart(const BLAccountNode& account) const;
    int GroupStart(const BLGroupNode& group) const;
    static int RowsOfAccount(const BLAccountNode& account);
    static std::vector<BLRow> RowsOf(const BLAccountNode& account);
    static bool IsOpen(const BLGroupNode& group);

    void Derive(BLBuddyNode& buddy) const;
    BuddyOrderRules OrderRules(const BLGroupNode& group) const;
    size_t PlaceIn(const BLGroupNode& group, const BLBuddyNode& buddy) const;
    void PlaceAfresh(BLGroupNode& group) const;
    void FillGroup(BLGroupNode& group, const GroupFacts& facts);
    std::unique_ptr<BLGroupNode> TakeGroup(BLAccountNode& account, const std::wstring& name);
    BLBuddyNode* Join(BLGroupNode& group, const BuddyFacts& facts, long layerIndex);
    void Leave(BLGroupNode& group, BLBuddyNode* buddy);
    static void Renumber(BLGroupNode& group);

    // The ops of a change that reshapes an account, found by comparing its
    // rows before and after; nodes dropped meanwhile are kept until then so
    // that no new node can take an old one's address.
    template <typename Change>
    BLRowOps Reshape(BLAccountNode& account, Change&& change);

    // Single rows of one group, at their indices now.
    void InsertShown(BLGroupNode& group, BLBuddyNode* buddy, BLRowOps& ops);
    void EraseShown(BLGroupNode& group, BLBuddyNode* buddy, BLRowOps& ops);

    BuddyListRules rules_;
    std::vector<std::unique_ptr<BLAccountNode>> accounts_;
    std::vector<std::unique_ptr<BLGroupNode>> retiredGroups_;
    std::vector<std::unique_ptr<BLBuddyNode>> retiredBuddies_;
    std::vector<std::unique_ptr<BLAccountNode>> retiredAccounts_;
    std::vector<const BLBuddyNode*> restyled_; // kept nodes whose message line came or went
};
