// CNotificationsManager: decides whether a toast is due and starts it. It
// hears buddy changes from the connections and new messages from the
// conversations, checks the user's masks and the suppression rules (lock,
// "DisableAll", a full-screen window, away), and starts one thread per
// toast. The AIM layer's objects belong to the user-interface thread, so a
// toast's thread receives only a ToastRequest of plain values.
//
// The hidden manager window exists while toasts are on ("DisableAll" 0);
// without it nothing is announced.
#pragma once

#include "aim/ConnectionObserver.h"
#include "base/LockState.h"
#include "base/ScopedHandle.h"
#include "conversation/MessageNotices.h"
#include "notify/NotifyPage.h"
#include "notify/NotifySettings.h"
#include "notify/ToastList.h"
#include "ui/SubclsWnd.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CIni;

// What a toast's thread is handed: the request and the settings it shows by.
struct ToastJob {
    ToastRequest request;
    ToastCorner corner = ToastCorner::BottomRight;
    UINT durationMs = kDefaultToastDuration;
    // The notification window, which acts on the toast's links.
    HWND linkTarget = nullptr;
    // The buddy list theme's colours for the toast's page.
    ToastColours colours;
};

class CNotificationsManager : public CSubclsWnd, public IConnectionObserver, public IMessageNotices {
public:
    // How long exit waits for the toasts to go, in all.
    static constexpr DWORD kShutdownWaitMs = 1000;

    explicit CNotificationsManager(const CIni& ini);
    ~CNotificationsManager() override;

    // The application lock, which holds every toast back.
    void SetLock(const ILockState* lock) { lock_ = lock; }
    // The window a click on a toast posts its link to.
    void SetLinkTarget(HWND target) { linkTarget_ = target; }
    // Where the toast pages take their colours from (the buddy list's
    // theme), asked as each toast starts; none: the pages keep their own.
    void SetColourSource(std::function<ToastColours()> source) { colourSource_ = std::move(source); }

    // Reads the settings again: makes the manager window when toasts are on
    // and shuts down when "DisableAll" is 1. False when the window was due
    // and could not be made (after the error box).
    bool LoadSettings();
    // Makes the window toasts need (false after the error box when it
    // cannot), or closes every toast and takes it away: the settings'
    // "DisableAll" switched at run time.
    bool SetOn(bool on);
    bool Active() const { return Hwnd() != nullptr; }

    bool IsEventEnabled(int event, const std::wstring& account, const std::wstring& buddy) const;
    bool IsMessageToastEnabled(const std::wstring& account, const std::wstring& buddy, int kind) const;

    void OnBuddyChanged(CAIMConnection* connection, AIMCC::IAccUser* before, AIMCC::IAccUser* now,
                        long property) override;
    void OnPreferenceChanged(CAIMConnection*, const std::wstring&) override {}
    // Going away with "NoNotifyWhenAway" on closes the toasts already open.
    void OnOwnPresenceChanged(CAIMConnection* connection, bool away) override;
    // A conversation showed a received message: a toast unless the user is
    // reading that conversation.
    void OnMessageReceived(const ReceivedMessageNotice& notice) override;

    // Starts the toast unless something holds it back; true when its thread
    // runs.
    bool ShowToast(const ToastRequest& request);

    int OpenToasts() const { return toasts_->Count(); }
    // Closes every toast, giving up on a hung one after a second.
    void CloseAll();
    // Closes every toast, waits up to kShutdownWaitMs in all for their
    // threads and destroys the manager window.
    void Shutdown();

    // What a toast's thread runs: shows the toast and runs its message loop
    // until the toast is gone. It touches nothing of the manager but the
    // list it is handed, which lives as long as any toast thread does, so a
    // toast that outlives the manager (hung at exit) harms nothing.
    using ToastRunner = std::function<void(const ToastJob& job, CToastList& toasts)>;
    // The toast shows its page, or is drawn natively when the page cannot
    // load.
    static void RunToast(const ToastJob& job, CToastList& toasts);
    // Another runner (tests: a toast that hangs); none: RunToast.
    void SetToastRunner(ToastRunner runner) { runner_ = std::move(runner); }

private:
    static unsigned __stdcall ToastThread(void* param);
    // Closes the handles of toast threads that have ended.
    void ForgetEndedThreads();

    const CIni& ini_;
    const ILockState* lock_ = nullptr;
    HWND linkTarget_ = nullptr;
    std::function<ToastColours()> colourSource_;
    std::shared_ptr<CToastList> toasts_ = std::make_shared<CToastList>();
    ToastRunner runner_;
    std::vector<ScopedHandle> threads_;
};
