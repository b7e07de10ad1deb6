/*
 * Runs the notification-area icon through a hidden popup window whose class uses DefWindowProcW
 * and whose messages pass through this object's WindowProc. That procedure routes the icon
 * callbacks and WM_COPYDATA to the handler given to Create. A single NOTIFYICONDATAW is reused for
 * every shell call, and each call sets uFlags to choose which fields count. Create must run before
 * AddIcon, because Notify refuses while the structure holds no window. The stored fields are also
 * what OnTaskbarCreated resends after the shell restarts.
 */
#include "app/SysTrayIcon.h"

#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "ui/WindowKinds.h"

#include <strsafe.h>

#include <utility>

const wchar_t kSysTrayClassName[] = L"__oVLMoSYSTRAYoWNDo__";

namespace {

// An already registered class is reused, so a Create after Destroy does not fail on a duplicate
// class; the icons are shared loads and are never destroyed here.
bool RegisterSysTrayClass(HINSTANCE instance)
{
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(instance, kSysTrayClassName, &existing))
        return true;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(101), IMAGE_ICON, 32, 32, LR_SHARED));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(101), IMAGE_ICON, 16, 16, LR_SHARED));
    wc.lpszClassName = kSysTrayClassName;
    return RegisterClassExW(&wc) != 0;
}

} // namespace

// Zeroing the structure leaves hWnd null, so every Notify fails until Create has run.
CSysTrayIcon::CSysTrayIcon() : data_{}
{
}

CSysTrayIcon::~CSysTrayIcon()
{
    Destroy();
}

bool CSysTrayIcon::Create(Handler handler)
{
    // A second Create with a live window returns at once and keeps the earlier handler.
    if (Hwnd() && IsWindow(Hwnd()))
        return true;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterSysTrayClass(instance)) {
        ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    // A hidden popup without owner, so that a second instance finds it with
    // FindWindow (a message-only window would not be found).
    HWND hwnd = CreateWindowExW(0, kSysTrayClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                                nullptr);
    if (!hwnd) {
        ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    Attach(hwnd, kKindSysTray);
    handler_ = std::move(handler);
    // Registered as the process's notification icon; Destroy unregisters it only while it is still
    // this object.
    SetNotificationIcon(this);
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    // The structure the shell of Windows XP knows; newer shells accept it too.
    data_ = {};
    data_.cbSize = NOTIFYICONDATAW_V3_SIZE;
    data_.hWnd = hwnd;
    // Shell callbacks arrive as kAppMessage, which WindowProc passes to the handler.
    data_.uCallbackMessage = kAppMessage;
    return true;
}

void CSysTrayIcon::Destroy()
{
    // Destroy can run twice, once explicitly and again from the destructor: RemoveIcon does
    // nothing when no icon was added, and the window is checked first.
    if (NotificationIcon() == this)
        SetNotificationIcon(nullptr);
    RemoveIcon();
    if (Hwnd() && IsWindow(Hwnd()))
        DestroyWindow(Hwnd());
    icon_.reset();
}

bool CSysTrayIcon::Notify(DWORD action)
{
    return data_.hWnd && Shell_NotifyIconW(action, &data_) != FALSE;
}

bool CSysTrayIcon::AddIcon(HICON icon, UINT id, const wchar_t* tip)
{
    // The icon is owned here even if the shell refuses it, so it is freed either way.
    icon_.reset(icon);
    data_.hIcon = icon;
    data_.uID = id;
    data_.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    StringCchCopyW(data_.szTip, ARRAYSIZE(data_.szTip), tip ? tip : L"");
    if (!Notify(NIM_ADD))
        return false;
    added_ = true;
    // The version is sent only after a successful add, because NIM_SETVERSION applies to an
    // existing icon; its own result is ignored.
    data_.uVersion = NOTIFYICON_VERSION;
    Notify(NIM_SETVERSION);
    return true;
}

bool CSysTrayIcon::ChangeIcon(HICON icon)
{
    icon_.reset(icon);
    data_.hIcon = icon;
    // Only the icon flag is set, so the tip and balloon fields are not sent again.
    data_.uFlags = NIF_ICON;
    return Notify(NIM_MODIFY);
}

void CSysTrayIcon::ShowAccountIcon(int id)
{
    if (!added_)
        return;
    // Sized to the small-icon metric, for example 16 pixels at 96 DPI; a null load keeps the
    // current icon.
    if (HICON icon = LoadMediaIcon(id, GetSystemMetrics(SM_CXSMICON)))
        ChangeIcon(icon);
}

bool CSysTrayIcon::ShowBalloon(const wchar_t* title, const wchar_t* text, DWORD infoFlags)
{
    // The shell's fields hold 63 and 255 characters plus the terminator.
    StringCchCopyW(data_.szInfoTitle, ARRAYSIZE(data_.szInfoTitle), title ? title : L"");
    StringCchCopyW(data_.szInfo, ARRAYSIZE(data_.szInfo), text ? text : L"");
    data_.dwInfoFlags = infoFlags;
    // The timeout is 30000 milliseconds.
    data_.uTimeout = 30000;
    data_.uFlags = NIF_INFO | NIF_MESSAGE;
    return Notify(NIM_MODIFY);
}

bool CSysTrayIcon::RemoveIcon()
{
    if (!added_)
        return false;
    // added_ is cleared before the call, so a failed delete is not retried by a later RemoveIcon.
    added_ = false;
    data_.uFlags = 0;
    return Notify(NIM_DELETE);
}

void CSysTrayIcon::OnTaskbarCreated()
{
    // The icon is re-added only if AddIcon filled the icon, id and callback; an id of 0 counts as
    // never added.
    if (!data_.uCallbackMessage || !data_.hIcon || !data_.uID)
        return;
    data_.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    if (Notify(NIM_ADD)) {
        added_ = true;
        data_.uVersion = NOTIFYICON_VERSION;
        Notify(NIM_SETVERSION);
    }
}

LRESULT CSysTrayIcon::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kAppMessage) {
        // A non-zero answer from the handler returns keyboard focus to the notification area; the
        // message always returns 0.
        if (handler_ && handler_(hwnd, wParam, lParam))
            Notify(NIM_SETFOCUS);
        return 0;
    }
    if (message == WM_COPYDATA) {
        // The COPYDATASTRUCT pointer from lParam goes to the handler as wParam, with kAppCopyData
        // as the code; the sender's window handle is dropped.
        return handler_ ? handler_(hwnd, static_cast<WPARAM>(lParam), kAppCopyData) : 0;
    }
    // RegisterWindowMessageW returns 0 on failure; the second test keeps message 0 from being
    // taken for the broadcast.
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        OnTaskbarCreated();
        return 0;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
