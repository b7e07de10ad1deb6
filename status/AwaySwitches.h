// The four switches of "Status" that decide how the program behaves while
// the user is away, and the menu that flips them (the drop-down of the
// buddy list toolbar's away button). Each is written at once; hiding the
// conversation windows takes effect at once as well. Sounds and toasts
// ask the two queries below when they decide whether to speak up.
#pragma once

#include <windows.h>

class CIni;

enum AwaySwitch : UINT {
    kAllowMsgWhenAway = 1,
    kMuteWhenAway = 2,
    kNoNotifyWhenAway = 3,
    kHideIMsWhenAway = 4,
};

// The switch's key in "Status"; null for an unknown id.
const wchar_t* AwaySwitchKey(UINT id);
bool AwaySwitchOn(const CIni& ini, UINT id);

// The four check items, each showing its current value.
HMENU BuildAwayOptionsMenu(const CIni& ini);
// Flips a switch and applies what changes at once: with "HideIMsWhenAway"
// the conversation windows are hidden when it comes on while the primary
// account is away, and shown again when it goes off. False for an unknown
// id.
bool ToggleAwaySwitch(const CIni& ini, UINT id);

// Whether the primary account is away now.
bool PrimaryIsAway();
// Sounds stay silent: "MuteWhenAway" is on and the primary account is away.
bool SoundsMutedWhileAway(const CIni& ini);
// No toasts: "NoNotifyWhenAway" is on and the primary account is away.
bool NotificationsHeldWhileAway(const CIni& ini);
