/*
 * Maps each away switch id to its key in the "Status" section through one table, which the
 * reading, toggling and menu code all walk, so an entry added there is read, toggled and listed
 * with no other change. A switch never written reads as off. Toggling writes the inverse value and
 * then, for the hide switch only, applies it to the conversation windows at once. The two "while
 * away" queries combine a switch with whether the first connection's session is away.
 */
#include "status/AwaySwitches.h"

#include "aim/Accounts.h"
#include "aim/AIMConnection.h"
#include "aim/ConversationWindows.h"
#include "base/Ini.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "status/StatusChanges.h"

namespace {

constexpr wchar_t kStatusSection[] = L"Status";

struct SwitchEntry {
    UINT id;
    const wchar_t* key;
    UINT textId;
};
// Table order is menu order, and each id doubles as the menu item's command id.
constexpr SwitchEntry kSwitches[] = {
    {kAllowMsgWhenAway, L"AllowMsgWhenAway", IDS_ALLOW_MSG_WHEN_AWAY},
    {kMuteWhenAway, L"MuteWhenAway", IDS_MUTE_WHEN_AWAY},
    {kNoNotifyWhenAway, L"NoNotifyWhenAway", IDS_NO_NOTIFY_WHEN_AWAY},
    {kHideIMsWhenAway, L"HideIMsWhenAway", IDS_HIDE_IMS_WHEN_AWAY},
};

} // namespace

const wchar_t* AwaySwitchKey(UINT id)
{
    for (const SwitchEntry& entry : kSwitches) {
        if (entry.id == id)
            return entry.key;
    }
    return nullptr;
}

bool AwaySwitchOn(const CIni& ini, UINT id)
{
    const wchar_t* key = AwaySwitchKey(id);
    // An unknown id reads as off without reaching the ini.
    return key && ini.GetBool(kStatusSection, key, false);
}

HMENU BuildAwayOptionsMenu(const CIni& ini)
{
    HMENU menu = CreatePopupMenu();
    for (const SwitchEntry& entry : kSwitches)
        AppendMenuW(menu, MF_STRING | (AwaySwitchOn(ini, entry.id) ? MF_CHECKED : MF_UNCHECKED), entry.id,
                    LoadLangString(entry.textId).c_str());
    return menu;
}

bool ToggleAwaySwitch(const CIni& ini, UINT id)
{
    const wchar_t* key = AwaySwitchKey(id);
    // The new value is the negation of the current one read with default false, so a switch never
    // written becomes on at its first toggle; a failed write returns false before the windows are
    // touched.
    if (!key || !ini.WriteBool(kStatusSection, key, !ini.GetBool(kStatusSection, key, false)))
        return false;
    if (id == kHideIMsWhenAway) {
        const bool on = AwaySwitchOn(ini, id);
        IConversationWindows* windows = ConversationWindows();
        // Turning the switch off always shows the windows again, but turning it on hides them only
        // while the primary account is away.
        if (windows && (!on || PrimaryIsAway()))
            windows->HideAll(on);
    }
    return true;
}

bool PrimaryIsAway()
{
    const auto& connections = Connections();
    // No connections, or a null first entry, counts as not away.
    return !connections.empty() && connections.front() && SessionIsAway(connections.front()->Session());
}

bool SoundsMutedWhileAway(const CIni& ini)
{
    return AwaySwitchOn(ini, kMuteWhenAway) && PrimaryIsAway();
}

bool NotificationsHeldWhileAway(const CIni& ini)
{
    return AwaySwitchOn(ini, kNoNotifyWhenAway) && PrimaryIsAway();
}
