/*
 * Compares buddies' display keys in the user's locale, ignoring case, and reads presence flags for
 * the list. BuddyInsertPosition feeds a vector to the header's template, whose binary search calls
 * CompareSortKeys at each step. Collations made once per key let that search compare bytes instead
 * of calling the system every time.
 */
#include "buddylist/BuddyOrder.h"

#include <windows.h>

int CompareDisplayKeys(const std::wstring& a, const std::wstring& b)
{
    const int result = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()),
                                      b.c_str(), static_cast<int>(b.size()));
    // CompareStringW returns 0 on failure and 1, 2 or 3 for less, equal or greater. Subtracting
    // CSTR_EQUAL maps those to -1, 0 and 1, and a failure falls back to the C runtime's
    // case-insensitive compare.
    if (result == 0)
        return _wcsicmp(a.c_str(), b.c_str());
    return result - CSTR_EQUAL;
}

std::string DisplayKeyCollation(const std::wstring& key)
{
    const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
    // The first call, with no buffer, asks only for the size. An empty key skips it and yields an
    // empty collation, so such a key is compared by CompareDisplayKeys instead.
    const int size = key.empty() ? 0
                                 : LCMapStringW(LOCALE_USER_DEFAULT, flags, key.c_str(), static_cast<int>(key.size()),
                                                nullptr, 0);
    if (size <= 0)
        return {};
    // A sort key is bytes, though the function takes a wide buffer.
    std::string bytes(static_cast<size_t>(size), '\0');
    if (LCMapStringW(LOCALE_USER_DEFAULT, flags, key.c_str(), static_cast<int>(key.size()),
                     reinterpret_cast<LPWSTR>(&bytes[0]), size) <= 0)
        return {};
    // Without its terminating zero.
    bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
    return bytes;
}

int CompareSortKeys(const BuddySortKey& a, const BuddySortKey& b)
{
    // Byte order of collations only matches CompareDisplayKeys when both sides have one, so a
    // single missing collation sends both keys to the slower compare.
    if (!a.collation.empty() && !b.collation.empty())
        return a.collation.compare(b.collation);
    return CompareDisplayKeys(a.key, b.key);
}

size_t BuddyInsertPosition(const std::vector<BuddySortKey>& rows, const BuddySortKey& added,
                           const BuddyOrderRules& rules)
{
    return BuddyInsertPositionIn(rows.size(), [&](size_t i) -> const BuddySortKey& { return rows[i]; }, added, rules);
}

bool IsMobile(unsigned long flags)
{
    return (flags & kMobileFlags) != 0;
}

bool ShowsOnline(long state, unsigned long flags, bool showMobileBuddies)
{
    if (state == kStateOffline || state == kStateUnknown)
        return false;
    return showMobileBuddies || !IsMobile(flags);
}
