/*
 * Implements the lock. LoadPassword keeps the opened password in memory, and Lock hides the
 * lockable windows. The unlock window built by Build passes what the user types to TryUnlock,
 * which on a match shows the windows again and closes itself. hidden_ and present_ are filled
 * together by HideWindows and cleared together by ShowHiddenWindows, so they hold something only
 * while locked. Password buffers are wiped with SecureZeroMemory before they are freed or
 * replaced.
 */
#include "dialogs/AppLockWnd.h"

#include "base/AppState.h"
#include "base/Foreground.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/Monitors.h"
#include "base/PasswordProtection.h"
#include "base/UiFont.h"
#include "base/WindowPlacement.h"
#include "ui/PaneWnd.h"
#include "ui/WindowFrame.h"
#include "ui/WindowKinds.h"

#include <commctrl.h>

#include <algorithm>

namespace {

constexpr wchar_t kGeneral[] = L"General";
constexpr wchar_t kPasswordKey[] = L"AppLock";
constexpr wchar_t kPlacementKey[] = L"AppLock";
// No minimise or maximise box and no sizing border, so the window keeps its built size.
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;
constexpr int kButtonWidth = 65;
constexpr int kButtonHeight = 25;

std::wstring WithoutBlanks(const std::wstring& text)
{
    // Spaces, tabs, CR and LF are trimmed from both ends only: " secret \n" gives "secret", "a b"
    // stays as it is, and all blanks give "".
    const wchar_t* blanks = L" \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool IsTopLevel(HWND hwnd)
{
    // A destroyed handle fails IsWindow, so windows that went away in the meantime count as not
    // top-level.
    return IsWindow(hwnd) && !(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD);
}

// The windows the lock hides: every top-level one of ours but the
// notification window, info tips, the notification manager, toasts (which
// close themselves) and the unlock window.
std::vector<HWND> LockableWindows()
{
    std::vector<HWND> windows;
    for (HWND hwnd : CSubclsWnd::WindowsExceptKinds({kKindSysTray, kKindInfoTip, kKindInfoTipManager,
                                                     kKindNotificationsManager, kKindToast, kKindAppLock})) {
        if (IsTopLevel(hwnd))
            windows.push_back(hwnd);
    }
    return windows;
}

} // namespace

bool LockPasswordMatches(const std::wstring& password, const std::wstring& typed)
{
    const std::wstring expected = WithoutBlanks(password);
    // An empty expected password never matches, so typing nothing cannot unlock when no password
    // is set.
    return !expected.empty() && expected == WithoutBlanks(typed);
}

CAppLockWnd::CAppLockWnd() = default;

CAppLockWnd::~CAppLockWnd()
{
    // The stored password is the settings window's to write; the lock only
    // reads it, so nothing is written back here.
    SecureZeroMemory(password_.data(), password_.size() * sizeof(wchar_t));
    if (Hwnd())
        DestroyWindow(Hwnd());
}

void CAppLockWnd::LoadPassword()
{
    // While locked, the password that unlocks must not change under the user.
    if (locked_)
        return;
    SecureZeroMemory(password_.data(), password_.size() * sizeof(wchar_t));
    password_.clear();
    const std::vector<BYTE> stored = Settings().GetBinary(kGeneral, kPasswordKey);
    std::wstring plain;
    // No stored value, or one that cannot be opened, leaves no password, and Lock then refuses.
    if (stored.empty() || !OpenSecret(stored, plain))
        return;
    // Cut to the same 64 units the password box accepts, so the whole password can always be
    // typed.
    password_ = plain.substr(0, kMaxPassword);
    SecureZeroMemory(plain.data(), plain.size() * sizeof(wchar_t));
    // A password of blanks only could never be typed: it counts as none.
    if (WithoutBlanks(password_).empty())
        password_.clear();
}

CAppLockWnd::LockResult CAppLockWnd::Lock()
{
    if (locked_) {
        // A second lock command brings up the unlock window instead.
        ShowUnlockWindow();
        return LockResult::AlreadyLocked;
    }
    if (!HasPassword()) {
        ShowErrorBox(nullptr, IDS_NO_LOCK_PASSWORD, MB_ICONINFORMATION | MB_SETFOREGROUND);
        return LockResult::NoPassword;
    }
    // locked_ is set before the windows hide and before onLocked_ runs, so IsLocked is already
    // true for anything they set off.
    locked_ = true;
    HideWindows();
    if (onLocked_)
        onLocked_();
    return LockResult::Locked;
}

void CAppLockWnd::HideWindows()
{
    hidden_.clear();
    present_.clear();
    for (HWND hwnd : LockableWindows()) {
        // present_ holds every lockable window and hidden_ only the visible ones, so windows
        // already hidden stay hidden after unlocking.
        present_.insert(hwnd);
        if (IsWindowVisible(hwnd))
            hidden_.push_back(hwnd);
    }
    for (HWND hwnd : hidden_)
        ShowWindow(hwnd, SW_HIDE);
}

void CAppLockWnd::ShowHiddenWindows()
{
    std::vector<HWND> show;
    for (HWND hwnd : hidden_) {
        // Windows destroyed while locked are dropped.
        if (IsTopLevel(hwnd))
            show.push_back(hwnd);
    }
    // Conversations that opened while locked were kept out of sight; now
    // they come up with the rest.
    for (HWND hwnd : CSubclsWnd::WindowsOfKinds({kKindChat, kKindTabbedMessages})) {
        // A chat or tabbed window not in present_ opened during the lock. The find keeps it from
        // being shown twice.
        if (IsTopLevel(hwnd) && present_.count(hwnd) == 0 && std::find(show.begin(), show.end(), hwnd) == show.end())
            show.push_back(hwnd);
    }
    // Both lists are cleared before the windows show, so the state is empty again if showing sets
    // anything off.
    hidden_.clear();
    present_.clear();
    for (HWND hwnd : show)
        ShowWindow(hwnd, SW_SHOWNA);
}

bool CAppLockWnd::TryUnlock(const std::wstring& typed)
{
    // With nothing to unlock, the call counts as a success.
    if (!locked_)
        return true;
    if (!LockPasswordMatches(password_, typed)) {
        ShowErrorBox(Hwnd(), IDS_ENTER_PASSWORD, MB_ICONEXCLAMATION | MB_SETFOREGROUND);
        if (HWND box = Hwnd() ? GetDlgItem(Hwnd(), kPasswordId) : nullptr) {
            SetFocus(box);
            // Selecting all lets the next try replace the wrong text.
            SendMessageW(box, EM_SETSEL, 0, -1);
        }
        return false;
    }
    // Unlocks first, then shows the windows, then closes the unlock window last.
    locked_ = false;
    ShowHiddenWindows();
    CloseUnlockWindow();
    return true;
}

void CAppLockWnd::CloseUnlockWindow()
{
    if (!Hwnd())
        return;
    // The placement is saved on each close and restored by ShowUnlockWindow.
    SaveWindowPlacement(Settings(), Hwnd(), kPlacementKey);
    DestroyWindow(Hwnd());
}

bool CAppLockWnd::ShowUnlockWindow()
{
    if (!Hwnd()) {
        // A partly built window is destroyed so the next attempt starts afresh.
        if (!Build()) {
            ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
            if (Hwnd())
                DestroyWindow(Hwnd());
            return false;
        }
        // Without a stored placement the window is centred on a monitor, and only its position
        // changes.
        if (!RestoreWindowPlacement(Settings(), Hwnd(), kPlacementKey)) {
            RECT rect;
            GetWindowRect(Hwnd(), &rect);
            CenterOnMonitor(rect);
            SetWindowPos(Hwnd(), nullptr, rect.left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // A minimised unlock window is restored, not just shown.
    ShowWindow(Hwnd(), IsIconic(Hwnd()) ? SW_RESTORE : SW_SHOW);
    BringToForeground(Hwnd());
    SetFocus(GetDlgItem(Hwnd(), kPasswordId));
    return true;
}

bool CAppLockWnd::Build()
{
    if (!RegisterMainClass())
        return false;
    // The outer size is worked out so the client area is exactly 300 by 100.
    const SIZE outer = OuterSizeForClient({kClientWidth, kClientHeight}, kStyle, kExStyle);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND hwnd = CreateWindowExW(kExStyle, kMainClassName, LoadLangString(IDS_LOCKED_TITLE).c_str(), kStyle,
                                CW_USEDEFAULT, CW_USEDEFAULT, outer.cx, outer.cy, nullptr, nullptr, instance, nullptr);
    if (!hwnd || !Attach(hwnd, kKindAppLock))
        return false;
    const struct Control {
        int id;
        const wchar_t* windowClass;
        DWORD style;
        DWORD exStyle;
        UINT text;
        // Here right and bottom hold width and height. The OK button runs from x 156 to 221 and
        // Cancel from 225 to 290, leaving a 10-pixel margin at the right.
        RECT bounds; // left, top, width, height
    } controls[] = {
        {kLabelId, WC_STATICW, SS_LEFT, 0, IDS_PASSWORD_LABEL, {10, 10, kClientWidth - 20, 16}},
        {kPasswordId, WC_EDITW, WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 0,
         {10, 30, kClientWidth - 20, 22}},
        {kOkId, WC_BUTTONW, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, IDS_OK,
         {kClientWidth - 144, 65, kButtonWidth, kButtonHeight}},
        {kCancelId, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0, IDS_CANCEL,
         {kClientWidth - 75, 65, kButtonWidth, kButtonHeight}},
    };
    for (const Control& control : controls) {
        const std::wstring text = control.text ? LoadLangString(control.text) : std::wstring();
        HWND child = CreateWindowExW(control.exStyle, control.windowClass, text.c_str(),
                                     WS_CHILD | WS_VISIBLE | control.style, control.bounds.left, control.bounds.top,
                                     control.bounds.right, control.bounds.bottom, hwnd,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance, nullptr);
        // Any control that cannot be created fails the build, and ShowUnlockWindow then destroys
        // the window.
        if (!child)
            return false;
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), FALSE);
    }
    // The box takes at most kMaxPassword characters, matching LoadPassword's cut.
    SendDlgItemMessageW(hwnd, kPasswordId, EM_LIMITTEXT, kMaxPassword, 0);
    return true;
}

LRESULT CAppLockWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kOkId:
        case IDOK: {
            // Enter in the box arrives as IDOK.
            const int length = GetWindowTextLengthW(GetDlgItem(hwnd, kPasswordId));
            std::wstring typed(static_cast<size_t>(length) + 1, L'\0');
            // The buffer is sized to the text plus a terminator, then cut to the count
            // GetDlgItemTextW copied.
            typed.resize(static_cast<size_t>(GetDlgItemTextW(hwnd, kPasswordId, typed.data(), length + 1)));
            TryUnlock(typed);
            // The typed text is wiped once checked, whatever the result.
            SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
            return 0;
        }
        case kCancelId:
        case IDCANCEL:
            // Cancel, Escape and closing only remove the prompt, and the application stays locked.
            CloseUnlockWindow();
            return 0;
        default:
            break;
        }
        break;
    case WM_CLOSE:
        CloseUnlockWindow();
        return 0;
    default:
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
