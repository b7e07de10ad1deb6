// Whether a toast that is due may show. The decision rests on a handful of
// plain facts, gathered in one place when a toast is about to start, so the
// rules themselves need no window, no settings file and no session.
#pragma once

#include <windows.h>

class CIni;
class ILockState;

struct ToastConditions {
    bool locked = false;              // the application lock holds
    bool disableAll = false;          // "Settings.NOTIFY"/"DisableAll"
    bool disableOnFullScreen = false; // "Settings.NOTIFY"/"DisableOnFSWnd"
    bool fullScreenInFront = false;
    bool heldWhileAway = false;       // "NoNotifyWhenAway" on and the first account away
};

// Any one of the conditions keeps the toast back.
bool ToastSuppressed(const ToastConditions& conditions);

// A window covers the monitor when none of the monitor's edges shows
// beside it.
bool WindowCoversMonitor(const RECT& window, const RECT& monitor);

// The conditions as they stand now: the settings, the lock (none yet:
// unlocked), the away switch and the window in front.
ToastConditions CurrentToastConditions(const CIni& ini, const ILockState* lock);
