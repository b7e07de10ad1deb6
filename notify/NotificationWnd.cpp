#include "notify/NotificationWnd.h"

#include "notify/ToastList.h"

CNotificationWnd::CNotificationWnd(HWND linkTarget, CToastList& list) : CNativeToastWnd(linkTarget), list_(list) {}

bool CNotificationWnd::Show(const ToastContent& content, POINT at, UINT durationMs)
{
    if (!Create(content, at))
        return false;
    SetTimer(Hwnd(), kDurationTimer, durationMs, nullptr);
    return true;
}

LRESULT CNotificationWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam != kDurationTimer)
            break;
        KillTimer(hwnd, kDurationTimer);
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        // A close-all took the handle out before it sent the close.
        list_.Remove(hwnd);
        PostQuitMessage(0);
        break;
    default:
        break;
    }
    return CNativeToastWnd::WindowProc(hwnd, message, wParam, lParam);
}
