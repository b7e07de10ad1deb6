// CAppLockWnd: the application lock and its small unlock window. Locking
// hides every window of the client that is on screen and remembers which;
// the right password shows exactly those again (and the conversations that
// opened meanwhile, which start hidden). The password is the one stored,
// sealed, under "General"/"AppLock"; without one, locking says where to set
// it instead of locking.
#pragma once

#include "base/LockState.h"
#include "ui/SubclsWnd.h"

#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

// Whether `typed` unlocks `password`. Blanks around either do not count: a
// password stored as " secret " is unlocked by "secret", and the other way
// round, since the user cannot see them.
bool LockPasswordMatches(const std::wstring& password, const std::wstring& typed);

class CAppLockWnd : public CSubclsWnd, public ILockState {
public:
    enum ControlId : int { kLabelId = 100, kPasswordId = 101, kOkId = 102, kCancelId = 103 };
    static constexpr int kClientWidth = 300;
    static constexpr int kClientHeight = 100;
    static constexpr size_t kMaxPassword = 64;

    enum class LockResult {
        Locked,       // the windows are hidden
        AlreadyLocked, // the unlock window came up
        NoPassword,   // nothing hidden; the user was told how to set one
    };

    CAppLockWnd();
    ~CAppLockWnd() override;

    // Reads the stored password again (at start-up and after the settings
    // changed it); ignored while locked.
    void LoadPassword();
    bool HasPassword() const { return !password_.empty(); }

    // The lock command.
    LockResult Lock();
    // Called each time the lock engages, after the windows are hidden
    // (the toasts close then).
    void SetOnLocked(std::function<void()> onLocked) { onLocked_ = std::move(onLocked); }
    // The password typed into the unlock window: unlocks and closes it when
    // right, tells the user and keeps the window otherwise.
    bool TryUnlock(const std::wstring& typed);
    bool IsLocked() const override { return locked_; }

    // Closes the unlock window; the lock holds.
    void CloseUnlockWindow();

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void HideWindows();
    void ShowHiddenWindows();
    bool ShowUnlockWindow();
    bool Build();

    bool locked_ = false;
    std::wstring password_;
    std::function<void()> onLocked_;
    // Taken when locking: the windows that were on screen, and every window
    // there was (conversations not among them opened while locked).
    std::vector<HWND> hidden_;
    std::set<HWND> present_;
};
