/*
 * Acts on what reaches the notification window. CAppMessages::Handle switches on the code and
 * sends each user-facing request through the lock check first, so while the application lock
 * holds, the lock's window appears instead of the main window, the settings or an internal link.
 * ShowTrayMenu builds the icon's menu with BuildTrayMenu, runs it and carries out the chosen
 * command. Update results are drained and shown as balloons, and SignOffFromTray closes the other
 * windows before signing sessions off.
 */
#include "app/AppMessages.h"

#include "aim/Accounts.h"
#include "aim/AIMConnection.h"
#include "app/AimLinks.h"
#include "app/LinkActions.h"
#include "app/PendingActions.h"
#include "app/SysTrayIcon.h"
#include "base/AppMessageIds.h"
#include "base/CopyData.h"
#include "base/InternalLinkPost.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/UpdateCheck.h"
#include "buddylist/MainWnd.h"
#include "dialogs/AppLockWnd.h"
#include "status/StatusService.h"
#include "ui/OtherWindows.h"

#include <oleauto.h>

namespace {

void ShowUpdateFindings(CSysTrayIcon& trayIcon)
{
    UpdateResult result;
    // Drains every waiting result, one balloon each; "no update" shows only when the user asked
    // for the check, and any other finding is dropped silently.
    while (TakeUpdateResult(result)) {
        std::wstring title;
        std::wstring text;
        if (result.finding == UpdateFinding::NewRelease || result.finding == UpdateFinding::NewTestVersion) {
            title = LoadLangString(IDS_UPDATE_AVAILABLE);
            const UINT what =
                result.finding == UpdateFinding::NewRelease ? IDS_UPDATE_RELEASE : IDS_UPDATE_TEST_VERSION;
            text = FormatLangString(IDS_UPDATE_AVAILABLE_TEXT, {LoadLangString(what)});
        } else if (result.explicitRequest) {
            title = LoadLangString(IDS_NO_UPDATE);
            text = LoadLangString(IDS_NO_UPDATE_TEXT);
        } else {
            continue;
        }
        trayIcon.ShowBalloon(title.c_str(), text.c_str(), NIIF_INFO);
    }
}

} // namespace

CAppMessages::CAppMessages(CSysTrayIcon& trayIcon, const CFeatureSet& features, IStatusService* status,
                           CAppLockWnd* lock)
    : trayIcon_(trayIcon), features_(features), status_(status), lock_(lock)
{
}

bool CAppMessages::Locked() const
{
    // Without a lock the program is never locked.
    return lock_ && lock_->IsLocked();
}

void CAppMessages::ShowMainWindow()
{
    if (Locked()) {
        lock_->Lock();
        return;
    }
    if (CMainWnd* main = MainWindow())
        main->ShowInFront();
}

void CAppMessages::OpenSettings(int page)
{
    if (Locked()) {
        lock_->Lock();
        return;
    }
    // Without an opener or the Settings feature, the main window stands in for the settings.
    if (!settings_ || !features_.Has(Feature::Settings)) {
        ShowMainWindow();
        return;
    }
    settings_(page, false);
}

void CAppMessages::ShowTrayMenu(HWND hwnd)
{
    const bool online = IsPrimaryOnline();
    // The first connection is used as the primary, and only when IsPrimaryOnline holds.
    CAIMConnection* primary = online ? Connections().front().Get() : nullptr;
    HMENU status = primary && status_ && features_.Has(Feature::StatusMenu) && !Locked()
                       ? status_->BuildStatusMenu(primary, kStatusCommandOffset)
                       : nullptr;
    // BuildTrayMenu takes over the status submenu: it either attaches it or destroys it.
    HMENU menu = BuildTrayMenu(Locked(), online, features_, status);
    POINT cursor;
    GetCursorPos(&cursor);
    // The menu only closes on a click elsewhere when its owner is in front.
    SetForegroundWindow(hwnd);
    const UINT command = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, cursor.x, cursor.y, 0, hwnd, nullptr);
    // The usual step after SetForegroundWindow and TrackPopupMenu, so the menu works again the
    // next time it opens.
    PostMessageW(hwnd, WM_NULL, 0, 0);
    // Destroying the menu also destroys an attached status submenu; TPM_RETURNCMD has already
    // returned the command, 0 when the menu was dismissed.
    DestroyMenu(menu);
    switch (command) {
    case kTraySignOff:
        SignOffFromTray();
        break;
    case kTrayShowList:
        ShowMainWindow();
        break;
    case kTrayLock:
        // Without a password there is nothing to lock with: the page that
        // sets one opens, alone.
        if (lock_ && features_.Has(Feature::AppLock) && lock_->Lock() == CAppLockWnd::LockResult::NoPassword
            && settings_ && features_.Has(Feature::Settings))
            settings_(kGeneralSettingsPage, true);
        break;
    case kTraySettings:
        OpenSettings(0);
        break;
    case kTrayExit:
        PostQuitMessage(0);
        break;
    // kTrayStatus and a dismissed menu land here too and do nothing; online and lock state are
    // checked again because they can change while the menu is open.
    default:
        // The status submenu's commands; the settings item is greyed while
        // its feature is missing.
        if (command > kStatusCommandOffset && status_ && IsPrimaryOnline() && !Locked())
            status_->RunStatusCommand(Connections().front().Get(), command - kStatusCommandOffset);
        break;
    }
}

int CAppMessages::Handle(HWND hwnd, WPARAM wParam, LPARAM code)
{
    switch (code) {
    case kAppCopyData: {
        // An aim: link from a second instance waits with the others until
        // the buddy list is there.
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(wParam);
        // wParam carries the COPYDATASTRUCT. The answer is 1 only when the link is of the right
        // kind, the queue and feature exist and the text reads; 0 refuses it.
        std::wstring url;
        if (!data || data->dwData != kCopyDataAimUrl || !linkQueue_ || !features_.Has(Feature::AimLinks)
            || !ReadCopyDataText(data->lpData, data->cbData, url))
            return 0;
        linkQueue_->Queue(ParseAimUrl(url));
        return 1;
    }
    case kAppInternalLink: {
        std::wstring link;
        // A link that cannot be taken under wParam is ignored; while locked, a taken link is
        // dropped and the lock's window is shown.
        if (!TakeInternalLink(wParam, link))
            break;
        if (Locked())
            lock_->Lock();
        else if (linkActions_)
            linkActions_->OpenInternalLink(link);
        break;
    }
    case WM_LBUTTONDBLCLK:
    case kAppShowMainWindow:
        ShowMainWindow();
        break;
    case WM_RBUTTONUP:
        ShowTrayMenu(hwnd);
        break;
    case kAppUpdateResult:
        ShowUpdateFindings(trayIcon_);
        break;
    case kAppOpenSettings:
        // wParam carries the page number.
        OpenSettings(static_cast<int>(wParam));
        break;
    default:
        // The mouse moving over the icon leads to the auto-hidden main
        // window, which this build does not have.
        break;
    }
    return 0;
}

HMENU BuildTrayMenu(bool locked, bool online, const CFeatureSet& features, HMENU statusMenu)
{
    // Greyed items stay in the menu, so every command keeps its place.
    auto grey = [](bool greyed) { return greyed ? MF_GRAYED : MF_ENABLED; };
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING | grey(locked || !online), CAppMessages::kTraySignOff, LoadLangString(IDS_SIGN_OFF).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    const bool statusGrey = locked || !online || !features.Has(Feature::StatusMenu);
    // A status submenu that is not attached is destroyed here, so the caller never has to; the
    // item is then a plain kTrayStatus entry.
    if (statusMenu && !statusGrey) {
        AppendMenuW(menu, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(statusMenu),
                    LoadLangString(IDS_STATUS_ITEM).c_str());
    } else {
        if (statusMenu)
            DestroyMenu(statusMenu);
        AppendMenuW(menu, MF_STRING | grey(statusGrey), CAppMessages::kTrayStatus,
                    LoadLangString(IDS_STATUS_ITEM).c_str());
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | grey(locked || !features.Has(Feature::Settings)), CAppMessages::kTraySettings,
                LoadLangString(IDS_SETTINGS_ITEM).c_str());
    AppendMenuW(menu, MF_STRING | grey(locked), CAppMessages::kTrayShowList, LoadLangString(IDS_SHOW_BUDDY_LIST).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // The lock item depends only on the feature, so it stays enabled while locked, labelled as
    // unlocking.
    AppendMenuW(menu, MF_STRING | grey(!features.Has(Feature::AppLock)), CAppMessages::kTrayLock,
                LoadLangString(locked ? IDS_UNLOCK_ITEM : IDS_LOCK_ITEM).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | grey(locked), CAppMessages::kTrayExit, LoadLangString(IDS_EXIT).c_str());
    return menu;
}

void SignOffFromTray()
{
    if (OtherWindowsOpen()) {
        HWND owner = MainWindow() ? MainWindow()->Hwnd() : nullptr;
        // Any answer other than Yes leaves everything signed on.
        if (ShowErrorBox(owner, IDS_SIGN_OFF_CLOSES_WINDOWS, MB_ICONQUESTION | MB_YESNO | MB_SETFOREGROUND) != IDYES)
            return;
        CloseOtherWindows();
    }
    // The sign-on pane is reset, when there is a main window, before the sessions go.
    if (CMainWnd* main = MainWindow())
        main->SignOnPane()->ResetSignOnPane();
    SignOffAllSessions();
}
