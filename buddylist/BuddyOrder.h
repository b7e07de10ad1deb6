// Where a buddy's row goes among the rows of its group, and which buddies
// the list shows at all. Kept apart from the window so the rules can be
// checked on plain values.
#pragma once

#include "aim/BuddyPresence.h"

#include <string>
#include <vector>

// What the order of a buddy row depends on.
struct BuddySortKey {
    long state = 0;           // presence as the list sorts it
    std::wstring key;         // alias or display name
    long sdkIndex = -1;       // index in its group of the AIM layer
    std::string collation = {}; // `key` as DisplayKeyCollation gives it; empty: compare `key` itself
};

struct BuddyOrderRules {
    bool byStatus = false;
    bool byAlpha = false;
    bool offlineGroup = false; // the group the layer makes up for offline buddies
};

// The index among `rows` (the group's buddy rows in list order) before which
// `added` goes; rows.size() for the end of the group.
//  - By status: the run of rows with the buddy's state, found at the first
//    row whose state is not below it; without alphabetical order the buddy
//    goes first in that run.
//  - Alphabetically: by key, ignoring case, after equal keys, within that run
//    (or the whole group).
//  - Neither: the layer's order; always last in the offline group.
size_t BuddyInsertPosition(const std::vector<BuddySortKey>& rows, const BuddySortKey& added,
                           const BuddyOrderRules& rules);
// The same over any rows: `count` of them, `keyAt(i)` the key of row i (a
// reference, so the rows model places a buddy without copying its group).
template <typename KeyAt>
size_t BuddyInsertPositionIn(size_t count, KeyAt&& keyAt, const BuddySortKey& added, const BuddyOrderRules& rules);

// Presence as the list reads it: mobile buddies count as offline unless they
// are to be shown as on line.
constexpr long kStateOffline = 0;
constexpr long kStateUnknown = -1;
constexpr long kStateAvailable = 1;
constexpr long kStateIdle = 2;
constexpr long kStateAway = 3;

bool IsMobile(unsigned long flags);
// Whether the buddy shows as on line: a state other than offline or unknown,
// and not a mobile buddy while mobile buddies are not shown.
bool ShowsOnline(long state, unsigned long flags, bool showMobileBuddies);

// Case-insensitive comparison of display keys (<0, 0, >0).
int CompareDisplayKeys(const std::wstring& a, const std::wstring& b);
// The system's sort key of a display key: two of them compare byte by byte
// as CompareDisplayKeys compares the keys, without asking the system again
// (a list of thousands sorts by name in a fraction of the time). Empty when
// the system gives none.
std::string DisplayKeyCollation(const std::wstring& key);
// Two sort keys by their display keys: the collations when both have one.
int CompareSortKeys(const BuddySortKey& a, const BuddySortKey& b);

template <typename KeyAt>
size_t BuddyInsertPositionIn(size_t count, KeyAt&& keyAt, const BuddySortKey& added, const BuddyOrderRules& rules)
{
    size_t begin = 0;
    size_t end = count;
    if (rules.byStatus) {
        begin = end;
        for (size_t i = 0; i < count; ++i) {
            if (keyAt(i).state >= added.state) {
                begin = i;
                break;
            }
        }
        end = begin;
        while (end < count && keyAt(end).state == added.state)
            ++end;
        if (!rules.byAlpha)
            return begin;
    }
    if (rules.byAlpha) {
        // Upper bound: after every row whose key is not greater.
        size_t low = begin;
        size_t high = end;
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            if (CompareSortKeys(keyAt(mid), added) <= 0)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    }
    if (rules.offlineGroup || added.sdkIndex < 0)
        return count;
    for (size_t i = 0; i < count; ++i) {
        if (keyAt(i).sdkIndex > added.sdkIndex)
            return i;
    }
    return count;
}
