// Appearing idle on purpose (a status menu choice). The AIM layer decides
// when the account shows idle, from its session's idle properties: an idle
// time set first, then a threshold of 0, makes it report that idle time to
// the server now; a threshold above 0 makes it measure input again. The
// controller only sets those two properties on the primary account.
#pragma once

class CIdleController {
public:
    // On: the account shows "Status"/"IdleTime" minutes idle from now. Off:
    // it shows active, and idle again after ten minutes without input.
    // Without a signed-on primary account nothing changes.
    void SetAppearIdle(bool on);
    // Whether the signed-on primary account is appearing idle, as its
    // session says.
    bool AppearingIdle() const;
};

CIdleController& IdleController();

// The idle minutes a stored "IdleTime" stands for: within what the settings
// window offers, whatever the file says.
int IdleMinutesSetting();
