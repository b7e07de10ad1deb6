/*
 * Adds or removes one screen name on a privacy list through ISettingsPrefs, working from the
 * caller's copy of the list. Neither function reads the list itself, so `names` must be current
 * for the new element's index and for the removal to be right.
 */
#include "settings/PrivacyLists.h"

#include "aim/AccountSettings.h"
#include "settings/SettingsPrefs.h"

#include <algorithm>

namespace {

PrivacyEdit Outcome(HRESULT hr, HRESULT* failure)
{
    if (failure)
        *failure = hr;
    return SUCCEEDED(hr) ? PrivacyEdit::Done : PrivacyEdit::Failed;
}

} // namespace

PrivacyEdit AddPrivacyName(ISettingsPrefs& prefs, const std::wstring& list, const std::vector<std::wstring>& names,
                           const std::wstring& name, long limit, HRESULT* failure)
{
    if (CompactScreenName(name).empty() || !IsStorableScreenName(name))
        return PrivacyEdit::BadName;
    // A limit of zero or below means no cap. With a limit of 3 and three names already listed, the
    // result is Full.
    if (limit > 0 && static_cast<long>(names.size()) >= limit)
        return PrivacyEdit::Full;
    // The element's index is the current count: with two names listed, the new one goes in as
    // "<list>.2".
    return Outcome(prefs.WriteText(list + L"." + std::to_wstring(names.size()), name), failure);
}

PrivacyEdit RemovePrivacyName(ISettingsPrefs& prefs, const std::wstring& list, const std::vector<std::wstring>& names,
                              const std::wstring& name, HRESULT* failure)
{
    std::vector<std::wstring> kept = names;
    const auto gone = std::remove_if(kept.begin(), kept.end(),
                                     [&](const std::wstring& listed) { return SameScreenName(listed, name); });
    // NotListed leaves the preferences untouched and does not set *failure.
    if (gone == kept.end())
        return PrivacyEdit::NotListed;
    kept.erase(gone, kept.end());
    return Outcome(prefs.WriteList(list, kept), failure);
}
