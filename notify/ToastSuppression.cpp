/*
 * Gathers the settings, lock state, away switch and foreground window into ToastConditions, and
 * decides from them whether a toast may show. The rules work on plain values, so they need nothing
 * from the shell.
 */
#include "notify/ToastSuppression.h"

#include "base/Ini.h"
#include "base/LockState.h"
#include "notify/ToastScreenQuery.h"
#include "status/AwaySwitches.h"

namespace {

constexpr wchar_t kNotifySection[] = L"Settings.NOTIFY";

} // namespace

bool ToastSuppressed(const ToastConditions& c)
{
    // A full-screen window counts only when DisableOnFSWnd is on; every other condition suppresses
    // on its own.
    return c.locked || c.disableAll || (c.disableOnFullScreen && c.fullScreenInFront) || c.heldWhileAway;
}

bool WindowCoversMonitor(const RECT& window, const RECT& monitor)
{
    // An empty or inverted monitor rectangle is never covered, so a zeroed RECT gives false.
    if (monitor.right <= monitor.left || monitor.bottom <= monitor.top)
        return false;
    return window.left <= monitor.left && window.top <= monitor.top && window.right >= monitor.right &&
           window.bottom >= monitor.bottom;
}

ToastConditions CurrentToastConditions(const CIni& ini, const ILockState* lock)
{
    ToastConditions c;
    c.locked = lock && lock->IsLocked();
    c.disableAll = ini.GetBool(kNotifySection, L"DisableAll", false);
    c.disableOnFullScreen = ini.GetBool(kNotifySection, L"DisableOnFSWnd", false);
    // Asking the window in front costs a shell round trip; only when it matters.
    c.fullScreenInFront = c.disableOnFullScreen && FullScreenWindowInFront();
    c.heldWhileAway = NotificationsHeldWhileAway(ini);
    return c;
}
