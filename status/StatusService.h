// What the buddy list and the notification-area menu need of the status
// feature: the status menu of an account, run where they open it, and the
// away-message editor. The composition root hands the one object that
// offers it to both; without it their status items are greyed.
#pragma once

#include <windows.h>

class CAIMConnection;

class IStatusService {
public:
    // The status menu of `connection`'s account with every command id
    // raised by `idOffset`, for a menu that holds it among items of its own.
    // The caller destroys it.
    virtual HMENU BuildStatusMenu(CAIMConnection* connection, UINT idOffset) = 0;
    // Runs a command of that menu (without the offset); false when `command`
    // is none of its commands.
    virtual bool RunStatusCommand(CAIMConnection* connection, UINT command) = 0;
    // Opens the status menu at `screen` and runs what is chosen.
    virtual void ShowStatusMenu(CAIMConnection* connection, HWND owner, POINT screen) = 0;
    virtual void OpenAwayMessageEditor(CAIMConnection* connection) = 0;

protected:
    ~IStatusService() = default;
};
