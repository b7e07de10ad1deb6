// CAppMessages: the program's messages that arrive at the notification
// window: the icon's mouse callbacks and its menu, the codes other parts of
// the program post (kAppMessage), and what a second instance hands over.
#pragma once

#include "base/Features.h"

#include <windows.h>

#include <functional>

class CAppLockWnd;
class CLinkActions;
class CPendingActions;
class CSysTrayIcon;
class IStatusService;

class CAppMessages {
public:
    // The icon's menu commands.
    enum TrayCommand : UINT {
        kTrayStatus = 7001,
        kTraySignOff = 7002,
        kTraySettings = 7003,
        kTrayShowList = 7004,
        kTrayLock = 7005,
        kTrayExit = 7006,
    };

    // The status submenu's commands come back raised by this much, clear
    // of the menu's own.
    static constexpr UINT kStatusCommandOffset = 10000;

    // `status`: the status feature, whose menu the status item carries;
    // `lock`: the application lock, which the lock item works and which
    // stands in for the main window while it holds.
    CAppMessages(CSysTrayIcon& trayIcon, const CFeatureSet& features, IStatusService* status = nullptr,
                 CAppLockWnd* lock = nullptr);

    // The handler the notification window calls (code: the mouse message,
    // a kApp code or kAppCopyData). A non-zero answer hands the keyboard
    // focus back to the notification area.
    int Handle(HWND hwnd, WPARAM wParam, LPARAM code);

    // Where aim: links from a second instance wait, and what carries out
    // the client's own links; without them both are refused.
    // Opens the settings window on a page (with that page alone when
    // `only`); without it the settings items are greyed.
    void SetSettingsOpener(std::function<void(int page, bool only)> opener) { settings_ = std::move(opener); }

    void SetLinks(CPendingActions* queue, const CLinkActions* actions)
    {
        linkQueue_ = queue;
        linkActions_ = actions;
    }

private:
    void ShowTrayMenu(HWND hwnd);
    bool Locked() const;
    // The main window, or the unlock window while the lock holds.
    void ShowMainWindow();
    // The settings window on `page` (its first page for 0); the lock's
    // window instead while the lock holds.
    void OpenSettings(int page);

    CSysTrayIcon& trayIcon_;
    const CFeatureSet& features_;
    IStatusService* status_;
    CAppLockWnd* lock_;
    CPendingActions* linkQueue_ = nullptr;
    const CLinkActions* linkActions_ = nullptr;
    std::function<void(int page, bool only)> settings_;
};

// The icon's context menu: its items with their grey states for the given
// situation (the menu is the caller's to destroy); `locked` while the
// application lock holds. A command whose feature
// this build lacks is greyed. `statusMenu`, when given, becomes the status
// item's submenu while that item is enabled (and is destroyed otherwise).
HMENU BuildTrayMenu(bool locked, bool online, const CFeatureSet& features, HMENU statusMenu = nullptr);

// Signs every session off, first asking to close the other open windows.
void SignOffFromTray();
