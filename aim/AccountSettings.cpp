/*
 * Builds per-account section names from a group and a screen name with its spaces removed. Reads
 * look in that section first and fall back to the group's own section when the account section
 * lacks the key. Each reader detects a missing key in its own way: a sentinel number for integers,
 * empty text for flags, and a reserved text for strings.
 */
#include "aim/AccountSettings.h"

#include "base/Ini.h"

namespace {

// A text no one writes on purpose, standing for "missing" in string reads.
constexpr wchar_t kMissingText[] = L"\x7FFF\x7FFD";

} // namespace

std::wstring CompactScreenName(const std::wstring& screenName)
{
    std::wstring compact;
    for (wchar_t c : screenName) {
        if (c != L' ')
            compact += c;
    }
    return compact;
}

bool SameScreenName(const std::wstring& a, const std::wstring& b)
{
    const std::wstring x = CompactScreenName(a);
    const std::wstring y = CompactScreenName(b);
    // TRUE makes the ordinal comparison ignore case, so "John Smith" and "johnsmith" match without
    // any locale rules.
    return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), TRUE)
        == CSTR_EQUAL;
}

std::wstring AccountSection(const std::wstring& group, const std::wstring& screenName)
{
    const std::wstring compact = CompactScreenName(screenName);
    // For example, group "Prefs" with a name of only spaces gives "Prefs" alone.
    return compact.empty() ? group : group + L"." + compact;
}

bool IsStorableScreenName(const std::wstring& screenName)
{
    if (!screenName.empty() && screenName.front() == L';')
        return false;
    return screenName.find_first_of(L"=[]\r\n") == std::wstring::npos;
}

UINT ReadAccountUInt(const CIni& ini, const std::wstring& group, const std::wstring& screenName,
                     const wchar_t* key, UINT def)
{
    const std::wstring section = AccountSection(group, screenName);
    const UINT value = ini.GetUInt(section.c_str(), key, kAccountSentinel);
    // An account value equal to kAccountSentinel cannot be told apart from a missing key, so it is
    // read from the group instead.
    if (value != static_cast<UINT>(kAccountSentinel))
        return value;
    return ini.GetUInt(group.c_str(), key, def);
}

int ReadAccountInt(const CIni& ini, const std::wstring& group, const std::wstring& screenName, const wchar_t* key,
                   int def)
{
    // The round trip through UINT keeps negatives: def -1 passes as 4294967295 and comes back as
    // -1.
    return static_cast<int>(ReadAccountUInt(ini, group, screenName, key, static_cast<UINT>(def)));
}

bool ReadAccountBool(const CIni& ini, const std::wstring& group, const std::wstring& screenName,
                     const wchar_t* key, bool def)
{
    const std::wstring section = AccountSection(group, screenName);
    // Presence is judged by non-empty text, so a key set to an empty value defers to the group.
    if (!ini.GetString(section.c_str(), key).empty())
        return ini.GetBool(section.c_str(), key, def);
    return ini.GetBool(group.c_str(), key, def);
}

std::wstring ReadAccountString(const CIni& ini, const std::wstring& group, const std::wstring& screenName,
                               const wchar_t* key, const wchar_t* def)
{
    const std::wstring section = AccountSection(group, screenName);
    const std::wstring value = ini.GetString(section.c_str(), key, kMissingText);
    if (value != kMissingText)
        return value;
    return ini.GetString(group.c_str(), key, def);
}
