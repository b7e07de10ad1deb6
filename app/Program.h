// CProgram: the composition root. Start creates, in a fixed order, what the
// running client is made of (the notification window, the main window and
// the services the features use), hands each part the interfaces it needs,
// and says once which features this build has: the commands of a missing
// feature are greyed in every menu. Stop undoes, in its own fixed order,
// only what this process set up: a second instance that ended early must
// not take anything away from the client that is running.
#pragma once

#include "app/AppMessages.h"
#include "app/LinkActions.h"
#include "app/PendingActions.h"
#include "app/SysTrayIcon.h"
#include "aim/SoundManager.h"
#include "aim/SoundPlayer.h"
#include "aim/ConnectionObserver.h"
#include "base/Features.h"
#include "dialogs/AppLockWnd.h"
#include "dialogs/BuddyEventView.h"
#include "dialogs/EditProfileWnd.h"
#include "dialogs/NewSessionPromptWnd.h"
#include "notify/NotificationsManager.h"
#include "settings/SettingsWnd.h"
#include "status/WebBrowserURLInStatusMsgWnd.h"

#include <windows.h>

#include <memory>

class CMainWnd;
class CStatusMenu;

class CProgram {
public:
    CProgram();
    ~CProgram();
    CProgram(const CProgram&) = delete;
    CProgram& operator=(const CProgram&) = delete;

    // False when start-up failed (after its one error box) or another client
    // runs already (after waking it).
    bool Start(HINSTANCE instance);
    // The GUI message loop; returns the exit code (the quit message's wParam).
    int Run();
    void Stop();

    // The features this build of the program has.
    static CFeatureSet BuiltFeatures();

    // Where the actions of aim: links wait for the buddy list; links on the
    // command line join it before the program starts.
    CPendingActions& LinkQueue() { return linkQueue_; }

private:
    // The notification manager as the settings switch it.
    class CNotificationSwitch : public INotificationSwitch {
    public:
        explicit CNotificationSwitch(CProgram& program) : program_(program) {}
        void SetNotificationsOn(bool on) override;
        void CloseAllToasts() override;

    private:
        CProgram& program_;
    };

    // Once the primary account is on line, the settings of its own sections
    // take effect (the notification manager, the log files).
    class CSettingsLoader : public IConnectionObserver {
    public:
        explicit CSettingsLoader(CProgram& program) : program_(program) {}
        void OnBuddyChanged(CAIMConnection*, AIMCC::IAccUser*, AIMCC::IAccUser*, long) override {}
        void OnPreferenceChanged(CAIMConnection*, const std::wstring&) override {}
        void OnSignedOn(CAIMConnection* connection) override;

    private:
        CProgram& program_;
    };

    void OpenSettings(int page, bool only = false);
    SettingsWindowServices SettingsServices();

    // What this process set up, so that Stop takes away only that.
    struct SetUp {
        bool ole = false;
        bool gdiplus = false;
        bool aimProtocolRegistered = false;
        bool conversations = false;
        bool log = false;
        bool buddyEvents = false;
        bool sounds = false;
        bool notifications = false;
        bool settingsLoader = false;
    };

    SetUp setUp_;
    CFeatureSet features_;
    CLinkActions linkActions_;
    CPendingActions linkQueue_;
    // One lock and one buddy events view for the program.
    CAppLockWnd appLock_;
    CBuddyEventView buddyEvents_;
    CSysTrayIcon trayIcon_;
    std::unique_ptr<CStatusMenu> status_;
    std::unique_ptr<CAppMessages> messages_;
    std::unique_ptr<CMainWnd> mainWnd_;
    CMciSoundPlayer soundPlayer_;
    std::unique_ptr<CNotificationsManager> notifications_;
    std::unique_ptr<CSoundManager> sounds_;
    std::unique_ptr<CSessionPrompts> sessionPrompts_;
    // The account windows the buddy list opens: one of each for the program.
    CEditProfileWnd profileEditor_;
    CWebBrowserURLInStatusMsgWnd webPageStatus_;
    CNotificationSwitch notificationSwitch_{*this};
    CSettingsLoader settingsLoader_{*this};
    CSettingsWnd settingsWnd_;
};
