/*
 * Reads the buddy list's settings for one account from the process's settings store into plain
 * structs, correcting out-of-range values as they are read. It also keeps the hide state for
 * offline buddies, which is shared by the whole process. ReadBLSettings is the entry point, and
 * ParseAutoHeight turns the binary "AutoAdjustHeight" record that ReadAccountBinary fetches into
 * its struct.
 */
#include "buddylist/BLSettings.h"

#include "aim/AccountSettings.h"
#include "base/AppState.h"

#include <algorithm>
#include <cstring>

const wchar_t kBuddyListSettings[] = L"Settings.BL";

namespace {

bool Switch(const std::wstring& name, const wchar_t* key)
{
    return ReadAccountBool(Settings(), kBuddyListSettings, name, key, false);
}

int Value(const std::wstring& name, const wchar_t* key, int def)
{
    return ReadAccountInt(Settings(), kBuddyListSettings, name, key, def);
}

// Values outside [low, high] become `fallback`.
int InRangeOr(int value, int low, int high, int fallback)
{
    // Unlike a clamp, this falls back instead of moving to the nearer edge: a stored TBarPos of 5
    // gives 0, not 2.
    return value < low || value > high ? fallback : value;
}

} // namespace

BLAutoHeight ParseAutoHeight(const std::vector<BYTE>& stored)
{
    BLAutoHeight result;
    INT32 record[3] = {};
    // The record must be exactly 12 bytes. Any other size keeps the defaults, which mean off.
    // Example: {1, 5, 10} gives enabled, anchor 0 (since 5 is not 1) and maxPercent 20.
    if (stored.size() != sizeof(record))
        return result;
    std::memcpy(record, stored.data(), sizeof(record));
    result.enabled = record[0] != 0;
    result.anchor = record[1] == 1 ? 1 : 0;
    result.maxPercent = std::clamp<int>(record[2], kAutoHeightMinPercent, 100);
    return result;
}

std::vector<BYTE> ReadAccountBinary(const std::wstring& screenName, const wchar_t* key)
{
    if (!screenName.empty()) {
        const std::wstring section = AccountSection(kBuddyListSettings, screenName);
        // The key's presence decides which section is used, so an account section holding the key
        // wins over the plain section whatever the key's value.
        if (Settings().KeyExists(section.c_str(), key))
            return Settings().GetBinary(section.c_str(), key);
    }
    return Settings().GetBinary(kBuddyListSettings, key);
}

BLSettings ReadBLSettings(const std::wstring& name)
{
    BLSettings s;
    s.sortAlpha = Switch(name, L"SortAlpha");
    s.sortStatus = Switch(name, L"SortStatus");
    s.showAlias = Switch(name, L"ShowAlias");
    s.showPMsg = Switch(name, L"ShowPMsg");
    s.showBuddyIcons = Switch(name, L"ShowBuddyIcons");
    s.showMyBuddyIcon = Switch(name, L"ShowMyBuddyIcon");
    s.showFeedIndicator = Switch(name, L"ShowFeedIndicator");
    s.showMobileBuddies = Switch(name, L"ShowMobileBuddies");
    s.textDropShadow = Switch(name, L"TextDropShadow");
    s.useThemeCols = Switch(name, L"UseThemeCols");
    s.useThemeFonts = Switch(name, L"UseThemeFonts");
    s.useThemeImage = Switch(name, L"UseThemeImage");
    s.snapToScreen = Switch(name, L"SnapToScreen");
    s.onTop = Switch(name, L"OnTop");
    s.hideTaskbarBtn = Switch(name, L"HideTaskbarBtn");
    // Clamped instead of reset: a stored 200 draws icons at 96, and a stored 4 draws them at 8.
    s.buddyIconSize = std::clamp(Value(name, L"BuddyIconSize", 16), kMinBuddyIconSize, kMaxBuddyIconSize);
    s.buddyIconPos = InRangeOr(Value(name, L"BuddyIconPos", 0), 0, 1, 0);
    s.idPanelStyle = InRangeOr(Value(name, L"IDPanelStyle", 0), 0, 2, 0);
    s.tbarPos = InRangeOr(Value(name, L"TBarPos", 0), 0, 2, 0);
    s.autoHide = InRangeOr(Value(name, L"AutoHide", 0), 0, 3, 0);
    s.theme = ReadAccountString(Settings(), kBuddyListSettings, name, L"Theme", L"");
    // A longer name is dropped, which leaves no theme.
    if (s.theme.size() > MAX_PATH)
        s.theme.clear();
    s.autoHeight = ParseAutoHeight(ReadAccountBinary(name, L"AutoAdjustHeight"));
    return s;
}

void ReadColsFonts(const std::wstring& screenName, BLColsFonts& record)
{
    LoadColsFonts(ReadAccountBinary(screenName, L"ColsFonts"), record);
}

BLHideState HideStateFromPreferences(bool hideOfflineGroup, bool hideOfflineBuddies)
{
    BLHideState state;
    // When both preferences are true the defaults stay: mode None, with offline buddies not shown.
    if (!hideOfflineGroup) {
        state.mode = HideMode::OfflineGroup;
        state.offlineShown = true;
    } else if (!hideOfflineBuddies) {
        state.mode = HideMode::OfflineBuddies;
        state.offlineShown = true;
    }
    return state;
}

BLHideState& HideState()
{
    // A function-local static, so there is one state for the process, made on the first call and
    // shared by every account.
    static BLHideState state;
    return state;
}
