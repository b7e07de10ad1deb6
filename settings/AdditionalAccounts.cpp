/*
 * Reads and edits the list of additional accounts kept in the settings file under a preference
 * named after the primary account, along with one protected password per listed account. Every
 * comparison goes through NormalizedScreenName, so "Jo Smith" and "josmith" count as the same
 * account, while the list keeps names as typed. Add and Remove both start from Names(), change
 * that vector and write it back whole.
 */
#include "settings/AdditionalAccounts.h"

#include "aim/AccountSettings.h"
#include "aim/PreferenceStore.h"
#include "base/Ini.h"

#include <windows.h>

#include <algorithm>

namespace {

constexpr wchar_t kListPrefix[] = L"aimcc.accounts.additional.";
constexpr wchar_t kPasswordPrefix[] = L"aimcc.accounts.password.";
// What the network accepts as a screen name's length.
constexpr size_t kMaxScreenName = 97;

} // namespace

std::wstring NormalizedScreenName(const std::wstring& screenName)
{
    std::wstring compact = CompactScreenName(screenName);
    if (compact.empty())
        return compact;
    // The invariant mapping, as the layer uses: the same name must give the
    // same preference whatever the user's locale.
    std::wstring lower(compact.size(), L'\0');
    // The output buffer is sized to the input. When the mapping fails (zero written), the
    // compacted but not lowered name is returned instead.
    const int written = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, compact.c_str(),
                                      static_cast<int>(compact.size()), lower.data(), static_cast<int>(lower.size()),
                                      nullptr, nullptr, 0);
    if (written <= 0)
        return compact;
    lower.resize(static_cast<size_t>(written));
    return lower;
}

std::wstring AdditionalAccountsPreference(const std::wstring& primary)
{
    return kListPrefix + NormalizedScreenName(primary);
}

std::wstring AccountPasswordPreference(const std::wstring& account)
{
    return kPasswordPrefix + NormalizedScreenName(account);
}

std::vector<std::wstring> CAdditionalAccounts::Names() const
{
    std::vector<std::wstring> names;
    // With no usable primary name there is no preference to read, so the list is empty.
    if (NormalizedScreenName(primary_).empty())
        return names;
    const CPreferenceStore store(ini_);
    const std::wstring name = AdditionalAccountsPreference(primary_);
    if (!store.ReadList(name, names)) {
        // A single name stored as plain text is a list of one, as the layer
        // reads it.
        std::wstring single;
        if (store.ReadValue(name, single))
            names.push_back(single);
    }
    // Entries that normalise to nothing are dropped, so callers never see blank names.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::wstring& n) { return NormalizedScreenName(n).empty(); }),
                names.end());
    return names;
}

AddAccountResult CAdditionalAccounts::Add(const std::wstring& screenName, const std::wstring& password) const
{
    if (NormalizedScreenName(primary_).empty())
        return AddAccountResult::NoPrimary;
    const std::wstring wanted = NormalizedScreenName(screenName);
    // The checks run in the order of the result values, so a name that is both malformed and
    // already listed reports BadName. The length limit applies to the normalised name, and any
    // name holding a dot or a tab is refused.
    if (wanted.empty() || wanted.size() > kMaxScreenName || !IsStorableScreenName(screenName)
        || screenName.find_first_of(L".\t") != std::wstring::npos)
        return AddAccountResult::BadName;
    if (wanted == NormalizedScreenName(primary_))
        return AddAccountResult::SameAsPrimary;
    std::vector<std::wstring> names = Names();
    for (const std::wstring& listed : names) {
        if (NormalizedScreenName(listed) == wanted)
            return AddAccountResult::AlreadyListed;
    }
    if (password.empty())
        return AddAccountResult::NoPassword;
    const CPreferenceStore store(ini_);
    // The password is written before the list is extended; a failure at either step returns
    // NotStored.
    if (!store.WriteProtected(AccountPasswordPreference(screenName), password))
        return AddAccountResult::NotStored;
    // The new name is appended after the existing ones, as typed, not normalised.
    names.push_back(screenName);
    if (!store.WriteList(AdditionalAccountsPreference(primary_), names))
        return AddAccountResult::NotStored;
    return AddAccountResult::Added;
}

bool CAdditionalAccounts::Remove(const std::wstring& screenName) const
{
    std::vector<std::wstring> names = Names();
    const std::wstring wanted = NormalizedScreenName(screenName);
    const auto kept = std::remove_if(names.begin(), names.end(),
                                     [&](const std::wstring& n) { return NormalizedScreenName(n) == wanted; });
    // Returns false for a name that normalises to nothing or when no entry matches. Every entry
    // that normalises to the same name is removed, not only the first.
    if (wanted.empty() || kept == names.end())
        return false;
    names.erase(kept, names.end());
    const CPreferenceStore store(ini_);
    // The password is erased under the normalised key; the result reports only whether the
    // shortened list was written.
    store.Erase(AccountPasswordPreference(screenName));
    return store.WriteList(AdditionalAccountsPreference(primary_), names);
}
