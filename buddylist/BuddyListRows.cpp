/*
 * Keeps a tree of accounts, their groups and each group's buddies, and flattens it into list rows:
 * a header per account, then, when the account is expanded, each group row followed by the buddies
 * it shows. Every change returns BLRowOps, deletes, moves, inserts and changes in order, that a
 * list box replays to match the new rows, and FollowRow carries a row index through them.
 * Whole-account and group changes go through Reshape, which takes the rows before, runs the change
 * and diffs them by node identity; single-buddy calls emit their ops directly. Rows match by node
 * address, so kept nodes are reused and removed ones parked in retired lists until the diff is
 * done.
 */
#include "buddylist/BuddyListRows.h"

#include <algorithm>
#include <cwctype>

namespace {

// Screen names compare without case.
std::wstring NameKey(const std::wstring& screenName)
{
    // Lowercases each character with towlower; the result keys byName and FillGroup's map of old
    // members.
    std::wstring key = screenName;
    for (wchar_t& c : key)
        c = static_cast<wchar_t>(std::towlower(c));
    return key;
}

BLBuddyNode* Lookup(const BLGroupNode& group, const std::wstring& nameKey)
{
    // Exact match on the lowercased key; null when the group has no such member.
    const auto found = group.byName.find(nameKey);
    return found == group.byName.end() ? nullptr : found->second;
}

int ShownIndex(const BLGroupNode& group, const BLBuddyNode* buddy)
{
    // Linear search; -1 for a member that is not shown, in a closed group or not listed, and for
    // null.
    const auto found = std::find(group.shown.begin(), group.shown.end(), buddy);
    return found == group.shown.end() ? -1 : static_cast<int>(found - group.shown.begin());
}

// A kept node takes new facts but keeps the name it is listed by: its row's
// text in the list box stays what it was.
void TakeFacts(BLBuddyNode& buddy, const BuddyFacts& facts)
{
    buddy.facts.key = facts.key;
    buddy.facts.state = facts.state;
    buddy.facts.flags = facts.flags;
    buddy.facts.hasMessage = facts.hasMessage;
}

BLRow BuddyRowOf(const BLBuddyNode* buddy)
{
    // The buddy row's account comes from its group's back pointer.
    return {BLRowKind::Buddy, buddy->group->account, buddy->group, buddy};
}

// Which of `values` (all different) form the longest rising run, kept in
// their places: the rows a reorder leaves where they are.
std::vector<char> LongestRising(const std::vector<int>& values)
{
    // Patience method in O(n log n): tails[k] holds the index of the smallest value ending a
    // rising run of length k + 1, and previous links each index to the one before it in its run.
    // Values 2, 0, 1, 3 end with tails at indices 1, 2, 3, so the run 0, 1, 3 is marked and the 2
    // at index 0 is not.
    std::vector<size_t> tails;
    std::vector<size_t> previous(values.size(), SIZE_MAX);
    for (size_t i = 0; i < values.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                         [&](size_t tail, int value) { return values[tail] < value; });
        if (at != tails.begin())
            previous[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<char> rising(values.size(), 0);
    // Walks back from the end of the longest run; SIZE_MAX marks the start of a run.
    for (size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = previous[i])
        rising[i] = 1;
    return rising;
}

// Counts of present positions, for the indices of rows while they move.
class CPresence {
public:
    // Fenwick tree over `size` positions; slot 0 is unused, so position p lives at one-based index
    // p + 1.
    explicit CPresence(size_t size) : tree_(size + 1, 0) {}
    void Add(size_t position, int delta)
    {
        // ~i + 1 is -i in unsigned arithmetic, so i & (~i + 1) is i's lowest set bit; Add climbs
        // to every node whose range covers the position.
        for (size_t i = position + 1; i < tree_.size(); i += i & (~i + 1))
            tree_[i] += delta;
    }
    // How many present positions lie before `position`.
    int Before(size_t position) const
    {
        int count = 0;
        // Sums positions 0 to position - 1 by stripping lowest bits: position 6 adds tree_[6],
        // covering positions 4 and 5, then tree_[4], covering 0 to 3.
        for (size_t i = position; i > 0; i -= i & (~i + 1))
            count += tree_[i];
        return count;
    }

private:
    std::vector<int> tree_;
};

} // namespace

const std::wstring& BLRow::Text() const
{
    // A static empty string gives rows of no kind a reference that stays valid; the others refer
    // into the nodes and last only as long as they do.
    static const std::wstring none;
    switch (kind) {
    case BLRowKind::Header:
        return account->name;
    case BLRowKind::Group:
        return group->name;
    case BLRowKind::Buddy:
        return buddy->facts.screenName;
    default:
        return none;
    }
}

const void* BLRow::Identity() const
{
    // The node's address is the row's identity, which DiffRows matches old and new rows by; a row
    // of no kind yields null.
    switch (kind) {
    case BLRowKind::Header:
        return account;
    case BLRowKind::Group:
        return group;
    case BLRowKind::Buddy:
        return buddy;
    default:
        return nullptr;
    }
}

// Replays the ops in order on one index; once deleted the row stays -1. Row 5 becomes 4 after a
// Delete at 2, 5 after an Insert at 4, and 1 after a Move from 5 to 1.
int FollowRow(int row, const BLRowOps& ops)
{
    for (const BLRowOp& op : ops) {
        if (row < 0)
            return -1;
        switch (op.kind) {
        case BLRowOp::Kind::Insert:
            if (op.to <= row)
                ++row;
            break;
        case BLRowOp::Kind::Delete:
            if (op.from == row)
                return -1;
            if (op.from < row)
                --row;
            break;
        case BLRowOp::Kind::Move:
            if (op.from == row) {
                row = op.to;
            } else {
                // A move is a removal at `from`, then an insertion at `to` in the shortened list:
                // row 3 with a move from 1 to 4 drops to 2 and stays there, since 4 > 2.
                if (op.from < row)
                    --row;
                if (op.to <= row)
                    ++row;
            }
            break;
        case BLRowOp::Kind::Change:
            break;
        }
    }
    return row;
}

int BLRowHeights::Of(const BLRow& row) const
{
    switch (row.kind) {
    case BLRowKind::Header:
        return header;
    case BLRowKind::Group:
        return group;
    case BLRowKind::Buddy:
        // Buddies in the offline group always take the one-line height; elsewhere a status message
        // takes the taller one.
        return !row.group->offline && row.buddy->facts.hasMessage ? buddyWithMessage : buddy;
    default:
        return 0;
    }
}

// Deletes go first, from the last up, so each index is still the old one.
// The rows both lists have keep their places when they form the longest run
// in the same order; each other one moves, in the new order, to just after
// the row it follows there. Its index while it moves is counted over keys
// that sort as the list stands: a row not yet moved keeps a multiple of
// (kept + 1) from its old rank, a moved one the key of the unmoved row it
// follows plus its place in the chain after that row. Inserts come last, in
// the new order, each at its final index.
BLRowOps DiffRows(const std::vector<BLRow>& before, const std::vector<BLRow>& after, int offset)
{
    BLRowOps ops;
    std::unordered_map<const void*, int> oldIndex;
    oldIndex.reserve(before.size());
    // Maps each old row's node address to its index.
    for (size_t i = 0; i < before.size(); ++i)
        oldIndex.emplace(before[i].Identity(), static_cast<int>(i));
    std::vector<int> source(after.size(), -1);
    std::vector<char> kept(before.size(), 0);
    for (size_t j = 0; j < after.size(); ++j) {
        const auto found = oldIndex.find(after[j].Identity());
        if (found != oldIndex.end()) {
            source[j] = found->second;
            kept[static_cast<size_t>(found->second)] = 1;
        }
    }
    // Walking from the last row down keeps the indices of rows not yet deleted unchanged.
    for (size_t i = before.size(); i-- > 0;) {
        if (!kept[i])
            ops.push_back({BLRowOp::Kind::Delete, offset + static_cast<int>(i), -1, {}});
    }

    // Ranks number the kept rows 0 upward in old order, which is also their index once the deletes
    // are done.
    std::vector<int> rank(before.size(), -1);
    int keptCount = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (kept[i])
            rank[i] = keptCount++;
    }
    std::vector<int> order;      // old ranks of the kept rows, in the new order
    std::vector<size_t> rowOf;   // their indices in `after`
    for (size_t j = 0; j < after.size(); ++j) {
        if (source[j] >= 0) {
            order.push_back(rank[static_cast<size_t>(source[j])]);
            rowOf.push_back(j);
        }
    }
    // Before A, B, C, D and after A, C, B, E: D is deleted at 3; A, B, C have ranks 0, 1, 2 and
    // order 0, 2, 1, whose longest run keeps A and B, so only C moves.
    const std::vector<char> stays = LongestRising(order);
    // When every kept row is in the run, no row moves and the key work is skipped.
    if (std::find(stays.begin(), stays.end(), 0) != stays.end()) {
        const long long span = keptCount + 1;
        // With span 4 the old keys are 4, 8, 12; C follows A, so its new key is 4 + 1 = 5. Sorted
        // keys 4, 5, 8, 12 give slots 0 to 3: C leaves slot 3 with two rows before it and lands in
        // slot 1 with one, a Move from 2 to 1 giving A, C, B; E is then inserted at 3.
        auto oldKey = [&](int r) { return (r + 1) * span; };
        std::vector<long long> newKey(order.size(), 0);
        std::vector<long long> keys;
        long long base = 0;
        long long chain = 0;
        for (size_t t = 0; t < order.size(); ++t) {
            if (stays[t]) {
                base = oldKey(order[t]);
                chain = 0;
            } else {
                // At most keptCount - 1 rows move, so base plus chain stays below the next old key
                // and a new key never equals an old one.
                newKey[t] = base + (++chain);
                keys.push_back(newKey[t]);
            }
        }
        for (int r = 0; r < keptCount; ++r)
            keys.push_back(oldKey(r));
        std::sort(keys.begin(), keys.end());
        auto slot = [&](long long key) {
            return static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
        };
        CPresence present(keys.size());
        for (int r = 0; r < keptCount; ++r)
            present.Add(slot(oldKey(r)), 1);
        for (size_t t = 0; t < order.size(); ++t) {
            if (stays[t])
                continue;
            const size_t from = slot(oldKey(order[t]));
            // The index while moving counts rows present before the slot: rows already moved sit
            // at their new keys, rows yet to move at their old ones.
            const int fromIndex = present.Before(from);
            present.Add(from, -1);
            const size_t to = slot(newKey[t]);
            const int toIndex = present.Before(to);
            present.Add(to, 1);
            ops.push_back({BLRowOp::Kind::Move, offset + fromIndex, offset + toIndex, after[rowOf[t]]});
        }
    }

    // Inserts go in ascending final index, so every earlier row is already in place when each
    // lands.
    for (size_t j = 0; j < after.size(); ++j) {
        if (source[j] < 0)
            ops.push_back({BLRowOp::Kind::Insert, -1, offset + static_cast<int>(j), after[j]});
    }
    return ops;
}

// --- Rules --------------------------------------------------------------------------

void CBuddyListRows::Derive(BLBuddyNode& buddy) const
{
    const BuddyFacts& facts = buddy.facts;
    const bool online = ShowsOnline(facts.state, facts.flags, rules_.showMobileBuddies);
    // Listed needs a screen name and either an online state or offline buddies being listed.
    buddy.listed = !facts.screenName.empty() && (online || rules_.listOffline);
    // With mobiles hidden, a mobile buddy sorts as offline whatever its state.
    buddy.sortKey.state = IsMobile(facts.flags) && !rules_.showMobileBuddies ? kStateOffline : facts.state;
    // The collation is rebuilt only when the key changes or is missing for a non-empty key, so an
    // unchanged key keeps the one it has.
    if (buddy.sortKey.key != facts.key || (buddy.sortKey.collation.empty() && !facts.key.empty())) {
        buddy.sortKey.key = facts.key;
        buddy.sortKey.collation = DisplayKeyCollation(facts.key);
    }
}

BuddyOrderRules CBuddyListRows::OrderRules(const BLGroupNode& group) const
{
    return {rules_.sortStatus, rules_.sortAlpha, group.offline};
}

size_t CBuddyListRows::PlaceIn(const BLGroupNode& group, const BLBuddyNode& buddy) const
{
    // The index in `shown` where the buddy belongs under the group's order rules, read from the
    // sort keys of the buddies already shown.
    return BuddyInsertPositionIn(
        group.shown.size(), [&](size_t i) -> const BuddySortKey& { return group.shown[i]->sortKey; }, buddy.sortKey,
        OrderRules(group));
}

// The order that placing the members one by one, in the layer's order,
// would give, found by one stable sort: by state, then by name after equal
// names, or by state with the later member first, or by name alone; with
// neither, the layer's order (the offline group's too: each goes last).
void CBuddyListRows::PlaceAfresh(BLGroupNode& group) const
{
    // Cleared first, so a closed group ends with nothing shown.
    group.shown.clear();
    if (!IsOpen(group))
        return;
    for (const std::unique_ptr<BLBuddyNode>& member : group.members) {
        if (member->listed)
            group.shown.push_back(member.get());
    }
    if (!rules_.sortStatus && !rules_.sortAlpha)
        return;
    const BuddyListRules& rules = rules_;
    // With status sorting, lower states first; ties go by collation under alphabetical sorting,
    // and under status alone a higher layer index sorts first; the stable sort keeps layer order
    // for what is left equal.
    std::stable_sort(group.shown.begin(), group.shown.end(), [&](const BLBuddyNode* a, const BLBuddyNode* b) {
        if (rules.sortStatus && a->sortKey.state != b->sortKey.state)
            return a->sortKey.state < b->sortKey.state;
        if (rules.sortAlpha)
            return CompareSortKeys(a->sortKey, b->sortKey) < 0;
        return rules.sortStatus && a->sortKey.sdkIndex > b->sortKey.sdkIndex;
    });
}

bool CBuddyListRows::IsOpen(const BLGroupNode& group)
{
    return group.expanded && group.account && group.account->expanded;
}

void CBuddyListRows::Renumber(BLGroupNode& group)
{
    // The layer index each member's sort key carries; rerun after every join or leave so the
    // numbers stay consecutive.
    for (size_t i = 0; i < group.members.size(); ++i)
        group.members[i]->sortKey.sdkIndex = static_cast<long>(i);
}

BLRowOps CBuddyListRows::SetRules(const BuddyListRules& rules)
{
    BLRowOps ops;
    // Equal rules return no ops and change nothing.
    if (rules == rules_)
        return ops;
    rules_ = rules;
    for (const std::unique_ptr<BLAccountNode>& account : accounts_) {
        // Each account is reshaped on its own; its offset is taken after earlier accounts are
        // done, so the ops apply in sequence.
        BLRowOps more = Reshape(*account, [&] {
            for (const std::unique_ptr<BLGroupNode>& group : account->groups) {
                for (const std::unique_ptr<BLBuddyNode>& member : group->members)
                    Derive(*member);
                PlaceAfresh(*group);
            }
        });
        ops.insert(ops.end(), more.begin(), more.end());
    }
    return ops;
}

// --- Where rows are -------------------------------------------------------------------

BLAccountNode* CBuddyListRows::FindAccount(const void* key) const
{
    // Linear search comparing keys by address.
    for (const std::unique_ptr<BLAccountNode>& account : accounts_) {
        if (account->key == key)
            return account.get();
    }
    return nullptr;
}

BLGroupNode* CBuddyListRows::FindGroup(const BLAccountNode& account, const std::wstring& name) const
{
    // An empty name never matches a group.
    if (name.empty())
        return nullptr;
    for (const std::unique_ptr<BLGroupNode>& group : account.groups) {
        if (group->name == name)
            return group.get();
    }
    return nullptr;
}

int CBuddyListRows::RowsOfAccount(const BLAccountNode& account)
{
    // The header always counts; an expanded account adds each group row and its shown buddies, and
    // a closed group adds only its row.
    int rows = 1;
    if (account.expanded) {
        for (const std::unique_ptr<BLGroupNode>& group : account.groups)
            rows += 1 + static_cast<int>(group->shown.size());
    }
    return rows;
}

int CBuddyListRows::AccountStart(const BLAccountNode& account) const
{
    // Rows of the accounts before this one; for an account not in the list this is the total row
    // count.
    int start = 0;
    for (const std::unique_ptr<BLAccountNode>& other : accounts_) {
        if (other.get() == &account)
            return start;
        start += RowsOfAccount(*other);
    }
    return start;
}

int CBuddyListRows::GroupStart(const BLGroupNode& group) const
{
    // The + 1 skips the account's header.
    int start = AccountStart(*group.account) + 1;
    for (const std::unique_ptr<BLGroupNode>& other : group.account->groups) {
        if (other.get() == &group)
            return start;
        start += 1 + static_cast<int>(other->shown.size());
    }
    return start;
}

std::vector<BLRow> CBuddyListRows::RowsOf(const BLAccountNode& account)
{
    std::vector<BLRow> rows;
    rows.reserve(static_cast<size_t>(RowsOfAccount(account)));
    rows.push_back({BLRowKind::Header, &account, nullptr, nullptr});
    if (!account.expanded)
        return rows;
    for (const std::unique_ptr<BLGroupNode>& group : account.groups) {
        rows.push_back({BLRowKind::Group, &account, group.get(), nullptr});
        for (const BLBuddyNode* buddy : group->shown)
            rows.push_back({BLRowKind::Buddy, &account, group.get(), buddy});
    }
    return rows;
}

int CBuddyListRows::RowCount() const
{
    int count = 0;
    for (const std::unique_ptr<BLAccountNode>& account : accounts_)
        count += RowsOfAccount(*account);
    return count;
}

BLRow CBuddyListRows::Row(int index) const
{
    // A negative index, like one past the end, yields a default row.
    if (index < 0)
        return {};
    for (const std::unique_ptr<BLAccountNode>& account : accounts_) {
        if (index == 0)
            return {BLRowKind::Header, account.get(), nullptr, nullptr};
        --index;
        if (!account->expanded)
            continue;
        for (const std::unique_ptr<BLGroupNode>& group : account->groups) {
            if (index == 0)
                return {BLRowKind::Group, account.get(), group.get(), nullptr};
            --index;
            const int shown = static_cast<int>(group->shown.size());
            if (index < shown)
                return {BLRowKind::Buddy, account.get(), group.get(), group->shown[static_cast<size_t>(index)]};
            index -= shown;
        }
    }
    return {};
}

const BLAccountNode* CBuddyListRows::Account(const void* key) const
{
    return FindAccount(key);
}

int CBuddyListRows::HeaderRow(const void* key) const
{
    const BLAccountNode* account = FindAccount(key);
    return account ? AccountStart(*account) : -1;
}

int CBuddyListRows::GroupRow(const void* key, const std::wstring& group) const
{
    const BLAccountNode* account = FindAccount(key);
    // A group row exists only inside an expanded account.
    const BLGroupNode* found = account && account->expanded ? FindGroup(*account, group) : nullptr;
    return found ? GroupStart(*found) : -1;
}

int CBuddyListRows::BuddyRow(const void* key, const std::wstring& group, const std::wstring& screenName) const
{
    const BLAccountNode* account = FindAccount(key);
    const BLGroupNode* found = account ? FindGroup(*account, group) : nullptr;
    // The buddy has a row only when its group is open.
    if (!found || !IsOpen(*found))
        return -1;
    const int at = ShownIndex(*found, Lookup(*found, NameKey(screenName)));
    return at < 0 ? -1 : GroupStart(*found) + 1 + at;
}

std::vector<int> CBuddyListRows::BuddyRows(const void* key, const std::wstring& screenName) const
{
    // A buddy may be in several groups; one row is returned for each group that shows it, in group
    // order.
    std::vector<int> rows;
    const BLAccountNode* account = FindAccount(key);
    if (!account || !account->expanded)
        return rows;
    const std::wstring nameKey = NameKey(screenName);
    int start = AccountStart(*account) + 1;
    for (const std::unique_ptr<BLGroupNode>& group : account->groups) {
        const BLBuddyNode* buddy = Lookup(*group, nameKey);
        const int at = buddy ? ShownIndex(*group, buddy) : -1;
        if (at >= 0)
            rows.push_back(start + 1 + at);
        start += 1 + static_cast<int>(group->shown.size());
    }
    return rows;
}

// Membership alone counts here, whether or not the group is open or the buddy listed.
std::vector<const BLGroupNode*> CBuddyListRows::GroupsHolding(const void* key, const std::wstring& screenName) const
{
    std::vector<const BLGroupNode*> groups;
    const BLAccountNode* account = FindAccount(key);
    if (!account)
        return groups;
    const std::wstring nameKey = NameKey(screenName);
    for (const std::unique_ptr<BLGroupNode>& group : account->groups) {
        if (Lookup(*group, nameKey))
            groups.push_back(group.get());
    }
    return groups;
}

int CBuddyListRows::GroupRowOf(int row) const
{
    const BLRow found = Row(row);
    if (found.kind == BLRowKind::Group)
        return row;
    // A buddy row maps to its group's row; headers and rows out of range give -1.
    return found.kind == BLRowKind::Buddy ? GroupStart(*found.group) : -1;
}

int CBuddyListRows::HeaderRowOf(int row) const
{
    const BLRow found = Row(row);
    // Any row with an account, the header included, maps to that account's header.
    return found.account ? AccountStart(*found.account) : -1;
}

// --- Reshaping an account ------------------------------------------------------------

template <typename Change>
BLRowOps CBuddyListRows::Reshape(BLAccountNode& account, Change&& change)
{
    // Taken before the change: only this account changes, so rows of earlier accounts and its
    // start stay where they are.
    const int offset = AccountStart(account);
    const std::vector<BLRow> before = RowsOf(account);
    // Cleared before the change, so only buddies this change restyles produce Change ops.
    restyled_.clear();
    change();
    BLRowOps ops = DiffRows(before, RowsOf(account), offset);
    // Retired nodes are freed only after the diff: while they live, no new node can take a freed
    // address and pass for a kept row.
    retiredBuddies_.clear();
    retiredGroups_.clear();
    // Rows that stayed but whose message line came or went.
    for (const BLBuddyNode* buddy : restyled_) {
        // Change ops use final positions, after every move and insert; a restyled buddy no longer
        // shown produces none.
        const int at = ShownIndex(*buddy->group, buddy);
        if (at >= 0)
            ops.push_back({BLRowOp::Kind::Change, -1, GroupStart(*buddy->group) + 1 + at, BuddyRowOf(buddy)});
    }
    restyled_.clear();
    return ops;
}

void CBuddyListRows::FillGroup(BLGroupNode& group, const GroupFacts& facts)
{
    // The members that stay are the same nodes, so their rows stay too.
    std::unordered_map<std::wstring, std::unique_ptr<BLBuddyNode>> old;
    old.reserve(group.members.size());
    // Old members are keyed by lowercased screen name so the facts can find their nodes.
    for (std::unique_ptr<BLBuddyNode>& member : group.members)
        old.emplace(NameKey(member->facts.screenName), std::move(member));
    group.members.clear();
    group.byName.clear();
    group.shown.clear();
    group.offline = facts.offline;
    group.expanded = facts.expanded;
    group.members.reserve(facts.buddies.size());
    for (const BuddyFacts& buddy : facts.buddies) {
        // Empty names, and names already taken compared without case, are dropped; the first one
        // wins.
        if (buddy.screenName.empty())
            continue;
        std::wstring nameKey = NameKey(buddy.screenName);
        if (group.byName.count(nameKey))
            continue;
        std::unique_ptr<BLBuddyNode> node;
        const auto found = old.find(nameKey);
        if (found != old.end()) {
            node = std::move(found->second);
            old.erase(found);
            // Compared before TakeFacts overwrites the message flag, so a line that came or went
            // marks the row for a Change.
            if (node->facts.hasMessage != buddy.hasMessage)
                restyled_.push_back(node.get());
            TakeFacts(*node, buddy);
        } else {
            node = std::make_unique<BLBuddyNode>();
            node->facts = buddy;
        }
        // New nodes need the back pointer; reused ones get it again.
        node->group = &group;
        Derive(*node);
        group.byName.emplace(std::move(nameKey), node.get());
        group.members.push_back(std::move(node));
    }
    // Members missing from the facts are retired and freed at the end of Reshape.
    for (auto& left : old)
        retiredBuddies_.push_back(std::move(left.second));
    // Renumbered before PlaceAfresh, since status-only sorting reads the layer index.
    Renumber(group);
    PlaceAfresh(group);
}

std::unique_ptr<BLGroupNode> CBuddyListRows::TakeGroup(BLAccountNode& account, const std::wstring& name)
{
    // Removes the named group from the account and hands over ownership; null when there is none.
    for (auto it = account.groups.begin(); it != account.groups.end(); ++it) {
        if ((*it)->name == name) {
            std::unique_ptr<BLGroupNode> taken = std::move(*it);
            account.groups.erase(it);
            return taken;
        }
    }
    return nullptr;
}

BLRowOps CBuddyListRows::AddAccount(const void* key, const AccountFacts& facts)
{
    // An account already listed is left alone and no ops are returned.
    if (FindAccount(key))
        return {};
    // The header first, closed; then its rows as a rebuild would make them.
    accounts_.push_back(std::make_unique<BLAccountNode>());
    BLAccountNode& account = *accounts_.back();
    account.key = key;
    account.name = facts.name;
    // Inserted closed, so the Reshape inside ReplaceAccount sees only the header before and emits
    // group and buddy rows as inserts after it.
    account.expanded = false;
    // As the last account, its start is the row count of all the others.
    BLRowOps ops = {{BLRowOp::Kind::Insert, -1, AccountStart(account), {BLRowKind::Header, &account, nullptr, nullptr}}};
    BLRowOps more = ReplaceAccount(key, facts);
    ops.insert(ops.end(), more.begin(), more.end());
    return ops;
}

BLRowOps CBuddyListRows::ReplaceAccount(const void* key, const AccountFacts& facts)
{
    BLAccountNode* account = FindAccount(key);
    if (!account)
        return {};
    // The header keeps the name it was listed by.
    return Reshape(*account, [&] {
        account->expanded = facts.expanded;
        std::vector<std::unique_ptr<BLGroupNode>> groups;
        groups.reserve(facts.groups.size());
        for (const GroupFacts& group : facts.groups) {
            // Empty group names and repeated names are skipped; the first keeps its place.
            if (group.name.empty() ||
                std::any_of(groups.begin(), groups.end(), [&](const auto& g) { return g->name == group.name; }))
                continue;
            // An existing group node is reused, so its row and its kept members keep their
            // identity.
            std::unique_ptr<BLGroupNode> node = TakeGroup(*account, group.name);
            if (!node) {
                node = std::make_unique<BLGroupNode>();
                node->name = group.name;
            }
            node->account = account;
            FillGroup(*node, group);
            groups.push_back(std::move(node));
        }
        // Groups missing from the facts are retired until the diff is done.
        for (std::unique_ptr<BLGroupNode>& left : account->groups)
            retiredGroups_.push_back(std::move(left));
        account->groups = std::move(groups);
    });
}

BLRowOps CBuddyListRows::RemoveAccount(const void* key)
{
    for (auto it = accounts_.begin(); it != accounts_.end(); ++it) {
        if ((*it)->key != key)
            continue;
        // Taken while the account is still in the list, since AccountStart walks that list.
        const int offset = AccountStart(**it);
        const std::vector<BLRow> before = RowsOf(**it);
        // The node stays alive in retiredAccounts_ until the diff, since the rows before point
        // into it.
        retiredAccounts_.push_back(std::move(*it));
        accounts_.erase(it);
        // Diffing against no rows gives only deletes, last row first.
        BLRowOps ops = DiffRows(before, {}, offset);
        retiredAccounts_.clear();
        return ops;
    }
    return {};
}

void CBuddyListRows::Clear()
{
    // Drops every node at once and returns no ops.
    accounts_.clear();
}

BLRowOps CBuddyListRows::SetAccountExpanded(const void* key, bool expanded)
{
    BLAccountNode* account = FindAccount(key);
    if (!account || account->expanded == expanded)
        return {};
    return Reshape(*account, [&] {
        // Every group is placed again because IsOpen depends on the account's flag: collapsing
        // empties each shown list, expanding fills them.
        account->expanded = expanded;
        for (const std::unique_ptr<BLGroupNode>& group : account->groups)
            PlaceAfresh(*group);
    });
}

BLRowOps CBuddyListRows::SetGroupExpanded(const void* key, const std::wstring& name, bool expanded)
{
    BLAccountNode* account = FindAccount(key);
    BLGroupNode* group = account ? FindGroup(*account, name) : nullptr;
    if (!group || group->expanded == expanded)
        return {};
    return Reshape(*account, [&] {
        group->expanded = expanded;
        // Collapsing empties the group's shown list; expanding fills it in sort order.
        PlaceAfresh(*group);
    });
}

BLRowOps CBuddyListRows::RemoveGroup(const void* key, const std::wstring& name)
{
    BLAccountNode* account = FindAccount(key);
    if (!account || !FindGroup(*account, name))
        return {};
    // The taken group is retired so its rows stay valid until the diff.
    return Reshape(*account, [&] { retiredGroups_.push_back(TakeGroup(*account, name)); });
}

BLRowOps CBuddyListRows::PlaceGroup(const void* key, const GroupFacts& facts, const std::wstring& before)
{
    BLAccountNode* account = FindAccount(key);
    if (!account || facts.name.empty())
        return {};
    return Reshape(*account, [&] {
        // An existing group is taken out, refilled and put back before the group named `before`;
        // when that name is not found it goes at the end.
        std::unique_ptr<BLGroupNode> group = TakeGroup(*account, facts.name);
        if (!group) {
            group = std::make_unique<BLGroupNode>();
            group->name = facts.name;
            group->account = account;
        }
        FillGroup(*group, facts);
        auto at = std::find_if(account->groups.begin(), account->groups.end(),
                               [&](const std::unique_ptr<BLGroupNode>& g) { return g->name == before; });
        account->groups.insert(at, std::move(group));
    });
}

// --- Single buddies -------------------------------------------------------------------

BLBuddyNode* CBuddyListRows::Join(BLGroupNode& group, const BuddyFacts& facts, long layerIndex)
{
    // Adds the node to members and byName only; callers add its row with InsertShown.
    auto node = std::make_unique<BLBuddyNode>();
    node->group = &group;
    node->facts = facts;
    Derive(*node);
    BLBuddyNode* joined = node.get();
    // Negative means the end, and larger indices are clamped: layer index 9 in a group of 4
    // members goes to index 4.
    const size_t at = layerIndex < 0 ? group.members.size()
                                     : std::min(static_cast<size_t>(layerIndex), group.members.size());
    group.members.insert(group.members.begin() + static_cast<std::ptrdiff_t>(at), std::move(node));
    group.byName.emplace(NameKey(facts.screenName), joined);
    // Renumbered so members after the new one move up by one.
    Renumber(group);
    return joined;
}

void CBuddyListRows::Leave(BLGroupNode& group, BLBuddyNode* buddy)
{
    // The erase frees the node, so callers must take it out of `shown` first, as RemoveBuddy and
    // ChangeBuddy do.
    group.byName.erase(NameKey(buddy->facts.screenName));
    group.members.erase(std::find_if(group.members.begin(), group.members.end(),
                                     [&](const std::unique_ptr<BLBuddyNode>& m) { return m.get() == buddy; }));
    Renumber(group);
}

void CBuddyListRows::InsertShown(BLGroupNode& group, BLBuddyNode* buddy, BLRowOps& ops)
{
    // GroupStart counts only earlier groups, so inserting here leaves it unchanged and the op's
    // index is the final one.
    const size_t at = PlaceIn(group, *buddy);
    group.shown.insert(group.shown.begin() + static_cast<std::ptrdiff_t>(at), buddy);
    ops.push_back({BLRowOp::Kind::Insert, -1, GroupStart(group) + 1 + static_cast<int>(at), BuddyRowOf(buddy)});
}

void CBuddyListRows::EraseShown(BLGroupNode& group, BLBuddyNode* buddy, BLRowOps& ops)
{
    // A buddy that is not shown yields no op.
    const int at = ShownIndex(group, buddy);
    if (at < 0)
        return;
    ops.push_back({BLRowOp::Kind::Delete, GroupStart(group) + 1 + at, -1, {}});
    group.shown.erase(group.shown.begin() + at);
}

BLRowOps CBuddyListRows::AddBuddy(const void* key, const std::wstring& groupName, const BuddyFacts& facts,
                                  long layerIndex)
{
    BLRowOps ops;
    BLAccountNode* account = FindAccount(key);
    BLGroupNode* group = account ? FindGroup(*account, groupName) : nullptr;
    // An unknown group, an empty name or a name already in the group leaves everything unchanged.
    if (!group || facts.screenName.empty() || Lookup(*group, NameKey(facts.screenName)))
        return ops;
    BLBuddyNode* buddy = Join(*group, facts, layerIndex);
    // Only a listed buddy in an open group gets a row.
    if (IsOpen(*group) && buddy->listed)
        InsertShown(*group, buddy, ops);
    return ops;
}

BLRowOps CBuddyListRows::RemoveBuddy(const void* key, const std::wstring& groupName, const std::wstring& screenName)
{
    BLRowOps ops;
    BLAccountNode* account = FindAccount(key);
    BLGroupNode* group = account ? FindGroup(*account, groupName) : nullptr;
    BLBuddyNode* buddy = group ? Lookup(*group, NameKey(screenName)) : nullptr;
    if (!buddy)
        return ops;
    // The row goes first, while the node it points to still lives.
    EraseShown(*group, buddy, ops);
    Leave(*group, buddy);
    return ops;
}

BLRowOps CBuddyListRows::ChangeBuddy(const void* key, const BuddyFacts& facts,
                                     const std::vector<BuddyPlacement>& placements)
{
    BLRowOps ops;
    BLAccountNode* account = FindAccount(key);
    if (!account || facts.screenName.empty())
        return ops;
    const std::wstring nameKey = NameKey(facts.screenName);
    // Each placement names a group; unknown groups are skipped, and a negative layer index removes
    // the buddy from that group.
    for (const BuddyPlacement& placement : placements) {
        BLGroupNode* group = FindGroup(*account, placement.group);
        if (!group)
            continue;
        BLBuddyNode* buddy = Lookup(*group, nameKey);
        if (placement.layerIndex < 0) {
            if (buddy) {
                EraseShown(*group, buddy, ops);
                Leave(*group, buddy);
            }
            continue;
        }
        if (!buddy) {
            buddy = Join(*group, facts, placement.layerIndex);
            if (IsOpen(*group) && buddy->listed)
                InsertShown(*group, buddy, ops);
            continue;
        }
        // Saved before the facts are overwritten, for the Change check below.
        const bool hadMessage = buddy->facts.hasMessage;
        TakeFacts(*buddy, facts);
        Derive(*buddy);
        // In a closed group the facts are updated but no rows change.
        if (!IsOpen(*group))
            continue;
        const int at = ShownIndex(*group, buddy);
        // A buddy that was hidden and is now listed is inserted at its sorted place.
        if (at < 0) {
            if (buddy->listed)
                InsertShown(*group, buddy, ops);
            continue;
        }
        if (!buddy->listed) {
            EraseShown(*group, buddy, ops);
            continue;
        }
        // Sorted by state, the buddy stays while the rows around it still
        // bracket its state; otherwise it is placed as if it came anew.
        bool inPlace = true;
        // With states 1 and 3 around it, a buddy whose state becomes 2 stays put; one whose state
        // becomes 4 has a next neighbour of 3 and is placed again. Without status sorting the row
        // keeps its index.
        if (rules_.sortStatus) {
            const std::vector<BLBuddyNode*>& shown = group->shown;
            const long state = buddy->sortKey.state;
            if (at > 0 && shown[static_cast<size_t>(at) - 1]->sortKey.state > state)
                inPlace = false;
            if (static_cast<size_t>(at) + 1 < shown.size() && shown[static_cast<size_t>(at) + 1]->sortKey.state < state)
                inPlace = false;
        }
        const int start = GroupStart(*group) + 1;
        if (!inPlace) {
            group->shown.erase(group->shown.begin() + at);
            // Taken out first, so PlaceIn compares it only with the others.
            const int placed = static_cast<int>(PlaceIn(*group, *buddy));
            group->shown.insert(group->shown.begin() + placed, buddy);
            // A moved row gets only the Move op; when the place comes out the same, it falls
            // through to the message check.
            if (placed != at) {
                ops.push_back({BLRowOp::Kind::Move, start + at, start + placed, BuddyRowOf(buddy)});
                continue;
            }
        }
        if (hadMessage != buddy->facts.hasMessage)
            ops.push_back({BLRowOp::Kind::Change, -1, start + at, BuddyRowOf(buddy)});
    }
    return ops;
}

BLRowOps CBuddyListRows::UpdateBuddy(const void* key, const BuddyFacts& facts)
{
    BLRowOps ops;
    BLAccountNode* account = FindAccount(key);
    if (!account || facts.screenName.empty())
        return ops;
    const std::wstring nameKey = NameKey(facts.screenName);
    for (const std::unique_ptr<BLGroupNode>& group : account->groups) {
        BLBuddyNode* buddy = Lookup(*group, nameKey);
        if (!buddy)
            continue;
        const bool hadMessage = buddy->facts.hasMessage;
        // Only the sort key and message flag are taken; state and flags stay, and the row is not
        // repositioned here.
        buddy->facts.key = facts.key;
        buddy->facts.hasMessage = facts.hasMessage;
        Derive(*buddy);
        // A Change is emitted only when the message flag flips and the buddy is shown in an open
        // group.
        const int at = hadMessage != facts.hasMessage && IsOpen(*group) ? ShownIndex(*group, buddy) : -1;
        if (at >= 0)
            ops.push_back({BLRowOp::Kind::Change, -1, GroupStart(*group) + 1 + at, BuddyRowOf(buddy)});
    }
    return ops;
}
