// The privacy page's two lists of screen names (who may reach the user, and
// who may not), edited one name at a time. An added name goes in as the
// element "<list>.<n>" numbered by the list's count, so the layer hears of
// that one name; a removal writes the whole list of the names that remain.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class ISettingsPrefs;

enum class PrivacyEdit { Done, Full, NotListed, BadName, Failed };

// `limit`: how many names the network keeps in a list (0: not known).
PrivacyEdit AddPrivacyName(ISettingsPrefs& prefs, const std::wstring& list, const std::vector<std::wstring>& names,
                           const std::wstring& name, long limit, HRESULT* failure = nullptr);
PrivacyEdit RemovePrivacyName(ISettingsPrefs& prefs, const std::wstring& list, const std::vector<std::wstring>& names,
                              const std::wstring& name, HRESULT* failure = nullptr);
