/*
 * Runs one toast. Show creates the native window hidden, then tries to lay the browser page over
 * it. On success the window stays hidden until CIENotifyWnd posts kPageReady; otherwise it is
 * revealed at once. Reveal starts the duration timer, whose tick destroys the window, and
 * WM_DESTROY takes the window out of the shared list and ends the thread's message loop.
 */
#include "notify/NotificationWnd.h"

#include "notify/ToastList.h"

CNotificationWnd::CNotificationWnd(HWND linkTarget, CToastList& list)
    : CNativeToastWnd(linkTarget), linkTarget_(linkTarget), list_(list)
{
}

CNotificationWnd::~CNotificationWnd() = default;

bool CNotificationWnd::Show(const ToastContent& content, const NotifyPage* page, POINT at, UINT durationMs)
{
    durationMs_ = durationMs;
    if (!Create(content, at, false))
        return false;
    if (page) {
        auto view = std::make_unique<CIENotifyWnd>(Hwnd(), linkTarget_, *page);
        // When Load fails, the view is freed at the end of this block and the native drawing is
        // used.
        if (view->Load()) {
            page_ = std::move(view);
            return true; // shown when the page says it is ready
        }
    }
    if (!Hwnd())
        return false;
    Reveal();
    return true;
}

void CNotificationWnd::Reveal()
{
    HWND hwnd = Hwnd();
    // A visible window has already been revealed, so a second kPageReady neither shows it again
    // nor restarts the timer.
    if (!hwnd || IsWindowVisible(hwnd))
        return;
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    SetTimer(hwnd, kDurationTimer, durationMs_, nullptr);
}

LRESULT CNotificationWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case CIENotifyWnd::kPageReady:
        Reveal();
        return 0;
    case WM_SIZE:
        // Keeps the page view covering the whole client area when the toast is resized.
        if (page_ && page_->Hwnd())
            MoveWindow(page_->Hwnd(), 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        break;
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
    // Messages that break out of the switch still reach the native toast's own procedure.
    return CNativeToastWnd::WindowProc(hwnd, message, wParam, lParam);
}
