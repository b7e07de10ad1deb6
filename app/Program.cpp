#include "app/Program.h"

#include "aim/AIMConnection.h"
#include "aim/Accounts.h"
#include "aim/ConnectionObserver.h"
#include "app/AimLinks.h"
#include "app/Startup.h"
#include "base/AppMessageIds.h"
#include "base/AppState.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "base/ProgramFile.h"
#include "base/UpdateCheck.h"
#include "buddylist/BLTheme.h"
#include "buddylist/MainWnd.h"
#include "conversation/ConversationOpening.h"
#include "logs/LogConnection.h"
#include "logs/LogWriter.h"
#include "status/AwaySwitches.h"
#include "status/StatusMenu.h"
#include "ui/BackgroundBitmap.h"

#include <gdiplus.h>
#include <objbase.h>
#include <ole2.h>

namespace {

constexpr wchar_t kGeneral[] = L"General";
constexpr UINT kTrayIconId = 10;
constexpr int kTrayIconResource = 137;

BOOL CALLBACK CloseThreadWindow(HWND hwnd, LPARAM)
{
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    return TRUE;
}

} // namespace

CProgram::CProgram()
    : features_(BuiltFeatures()),
      linkActions_(features_),
      linkQueue_([this] { return linkActions_.Ready(); },
                 [this](PendingAction& action) { return linkActions_.Run(action); })
{
}

CProgram::~CProgram() = default;

CFeatureSet CProgram::BuiltFeatures()
{
    // The menus offer what their own windows do, the conversations and the
    // features listed here. Each feature joins this list when it lands, and
    // its commands light up.
    return CFeatureSet{Feature::AwayMessages, Feature::StatusMenu, Feature::ProfileEditor, Feature::AppLock,
                       Feature::BuddyEventView, Feature::AimLinks, Feature::NewImWindow, Feature::ChatRooms,
                       Feature::IconPicker, Feature::ColourPicker, Feature::Settings, Feature::DirectIm};
}

bool CProgram::Start(HINSTANCE instance)
{
    AppState& app = App();
    app.instance = instance;

    SystemParametersInfoW(SPI_SETLISTBOXSMOOTHSCROLLING, 0, FALSE, 0);

    std::wstring program;
    if (!LocateSettings(app, program))
        return FailStartup();
    if (!ClaimOnlyInstance(app))
        return false;
    if (!LoadTexts(app))
        return FailStartup();

    app.canDock = app.ini.GetBool(kGeneral, L"CanDock", false);
    if (app.ini.GetBool(kGeneral, L"ProcessAIMURLS", false)) {
        RegisterAimProtocol(true, program);
        setUp_.aimProtocolRegistered = true;
    }
    if (!CreateFonts(app))
        return FailStartup();

    status_ = std::make_unique<CStatusMenu>();
    messages_ = std::make_unique<CAppMessages>(trayIcon_, features_, status_.get(), &appLock_);
    messages_->SetLinks(&linkQueue_, &linkActions_);
    if (!trayIcon_.Create([this](HWND hwnd, WPARAM wParam, LPARAM code) {
            return messages_->Handle(hwnd, wParam, code);
        }))
        return false;

    mainWnd_ = std::make_unique<CMainWnd>();
    mainWnd_->SetFeatures(features_);
    mainWnd_->SetStatusService(status_.get());
    AccountWindows accountWindows;
    accountWindows.profile = [this](AIMCC::IAccSession* session) { profileEditor_.OpenProfileEditor(session); };
    accountWindows.webPageStatus = [this](AIMCC::IAccSession* session) { webPageStatus_.Open(session); };
    accountWindows.settings = [this] { OpenSettings(0); };
    mainWnd_->SetAccountWindows(accountWindows);
    mainWnd_->SetBuddyEventsHandler([this] { buddyEvents_.Show(true); });
    mainWnd_->SetSettingsHandler([this] { OpenSettings(0); });
    messages_->SetSettingsOpener([this](int page, bool only) { OpenSettings(page, only); });
    // "IM|" from a second instance: an IM without a message, once the buddy
    // list is there.
    mainWnd_->SetOpenImHandler([this](const std::wstring& screenName) {
        if (!IsPlausibleScreenName(screenName))
            return;
        PendingAction action;
        action.kind = PendingAction::Kind::OpenIm;
        action.screenName = screenName;
        linkQueue_.Queue({action});
    });
    // OLE, GDI+ and the browser's version serve the buddy list, drag and
    // drop and the conversations, none of which the sign-on pane has: they
    // start (and their DLLs load) once the window is on screen.
    if (!mainWnd_->Create(trayIcon_.Hwnd(), [this, &app] {
            setUp_.ole = SUCCEEDED(OleInitialize(nullptr));
            Gdiplus::GdiplusStartupInput gdiplusInput;
            setUp_.gdiplus = Gdiplus::GdiplusStartup(&app.gdiplusToken, &gdiplusInput, nullptr) == Gdiplus::Ok;
            app.browserMajorVersion = BrowserMajorVersion();
        }))
        return false;
    // The main window is up: what follows has nothing to show at once and
    // no longer holds it up. The lock's password is opened (a decryption)
    // before the icon whose menu locks appears.
    appLock_.LoadPassword();
    trayIcon_.AddIcon(LoadMediaIcon(kTrayIconResource, 16), kTrayIconId, kAppName);
    // Without its window the program runs on, silent: the box has said why.
    sounds_ = std::make_unique<CSoundManager>(app.ini, soundPlayer_);
    if (sounds_->Create()) {
        sounds_->SetAwayRule([&app] { return SoundsMutedWhileAway(app.ini); });
        sounds_->SetLock(&appLock_);
        SubscribeToConnections(sounds_.get());
        SetConversationSounds(sounds_.get());
        setUp_.sounds = true;
    }
    // Toasts: without "DisableAll" the manager's window is made now; the
    // observers are in place either way, and hear nothing without it.
    notifications_ = std::make_unique<CNotificationsManager>(app.ini);
    notifications_->SetLock(&appLock_);
    notifications_->SetLinkTarget(trayIcon_.Hwnd());
    notifications_->SetColourSource([this] {
        ToastColours colours;
        if (!mainWnd_)
            return colours;
        colours.set = true;
        colours.background = mainWnd_->BackgroundColor();
        colours.border = mainWnd_->GradientColor();
        colours.text = mainWnd_->TextColor();
        return colours;
    });
    notifications_->LoadSettings();
    SubscribeToConnections(notifications_.get());
    SetConversationNotices(notifications_.get());
    appLock_.SetOnLocked([this] { notifications_->CloseAll(); });
    setUp_.notifications = true;
    SetConversationFeatures(features_);
    SetConversationLock(&appLock_);
    RegisterConversationWindows(true);
    setUp_.conversations = true;
    // Invitations to chat rooms ask the user before anything opens.
    sessionPrompts_ = std::make_unique<CSessionPrompts>();
    RegisterBuddyEventLog(true);
    setUp_.log = true;
    SubscribeToConnections(&buddyEvents_);
    setUp_.buddyEvents = true;

    SubscribeToConnections(&settingsLoader_);
    setUp_.settingsLoader = true;

    StartUpdateCheck(false, trayIcon_.Hwnd(), kAppMessage, kAppUpdateResult);
    mainWnd_->SignOnPane()->CompleteSelectedUser();
    mainWnd_->SignOnPane()->StartAutoSignOn();
    return true;
}

void CProgram::CNotificationSwitch::SetNotificationsOn(bool on)
{
    if (program_.notifications_)
        program_.notifications_->SetOn(on);
}

void CProgram::CNotificationSwitch::CloseAllToasts()
{
    if (program_.notifications_)
        program_.notifications_->CloseAll();
}

void CProgram::CSettingsLoader::OnSignedOn(CAIMConnection* connection)
{
    if (Connections().empty() || Connections().front().Get() != connection)
        return;
    CStoreSettingsPrefs prefs(Settings());
    CSettingsModel model(Settings(), prefs, connection->Identity());
    LoadSettings(model, program_.SettingsServices().effects);
}

SettingsWindowServices CProgram::SettingsServices()
{
    SettingsWindowServices services;
    services.effects.notifications = &notificationSwitch_;
    services.effects.layLogFiles = [] { LogWriter().EnsureCommonFiles(); };
    services.effects.lockPasswordChanged = [this] { appLock_.LoadPassword(); };
    services.effects.isAway = [] { return PrimaryIsAway(); };
    services.effects.programPath = ProgramPath();
    services.playSound = [this](const std::wstring& file) {
        if (sounds_)
            sounds_->PlayFile(file);
    };
    services.applied = [this] {
        if (mainWnd_ && mainWnd_->Hwnd())
            mainWnd_->SettingsApplied();
    };
    return services;
}

void CProgram::OpenSettings(int page, bool only)
{
    page = page >= kFirstSettingsPage ? page : kFirstSettingsPage;
    settingsWnd_.SetServices(SettingsServices());
    settingsWnd_.Open(page, only ? std::vector<int>{page} : std::vector<int>());
}

int CProgram::Run()
{
    MSG msg = {};
    for (;;) {
        const BOOL result = GetMessageW(&msg, nullptr, 0, 0);
        if (result == 0)
            return static_cast<int>(msg.wParam);
        if (result == -1) {
            // The message was not filled in, so it names no owner.
            ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
            return 0;
        }
        // There is no accelerator table; dialog keys (Tab, Enter) go to the
        // active window first.
        HWND active = GetActiveWindow();
        if (active && IsDialogMessageW(active, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void CProgram::Stop()
{
    AppState& app = App();
    if (trayIcon_.Hwnd())
        trayIcon_.RemoveIcon();
    sessionPrompts_.reset();
    if (setUp_.conversations)
        RegisterConversationWindows(false);
    if (setUp_.log)
        RegisterBuddyEventLog(false);
    if (setUp_.buddyEvents)
        UnsubscribeFromConnections(&buddyEvents_);
    if (setUp_.settingsLoader)
        UnsubscribeFromConnections(&settingsLoader_);
    if (setUp_.notifications) {
        SetConversationNotices(nullptr);
        UnsubscribeFromConnections(notifications_.get());
        appLock_.SetOnLocked(nullptr);
    }
    // The toasts go first, a second at most even with one hung.
    if (notifications_)
        notifications_->Shutdown();
    notifications_.reset();
    SetConversationLock(nullptr);
    buddyEvents_.Close();
    settingsWnd_.Close();
    appLock_.CloseUnlockWindow();
    if (mainWnd_) {
        if (mainWnd_->Hwnd()) {
            SendMessageW(mainWnd_->Hwnd(), WM_CLOSE, 0, 0);
            DestroyWindow(mainWnd_->Hwnd());
        }
        mainWnd_.reset();
    }
    if (setUp_.sounds) {
        SetConversationSounds(nullptr);
        UnsubscribeFromConnections(sounds_.get());
    }
    if (sounds_)
        sounds_->Destroy();
    sounds_.reset();
    EnumThreadWindows(GetCurrentThreadId(), &CloseThreadWindow, 0);
    trayIcon_.Destroy();
    messages_.reset();
    status_.reset();
    ReleaseAllSessions();
    SetLangModule(nullptr);
    SetMediaModule(nullptr);
    app.langLibrary.reset();
    app.mediaLibrary.reset();
    MainBackground().Release();
    ReleaseThemePicture();
    app.instanceMutex.reset();
    if (setUp_.gdiplus)
        Gdiplus::GdiplusShutdown(app.gdiplusToken);
    if (setUp_.aimProtocolRegistered && app.portable && app.ini.GetBool(kGeneral, L"ProcessAIMURLS", false))
        RegisterAimProtocol(false, {});
    if (setUp_.ole)
        OleUninitialize();
    setUp_ = {};
}
