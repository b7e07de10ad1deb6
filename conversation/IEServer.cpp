/*
 * Subclasses the browser control's inner window and lets the editor take its key-down, key-up and
 * wheel messages first; any message the editor's handler refuses goes on to the base procedure.
 */
#include "conversation/IEServer.h"

#include "conversation/IEInputWnd.h"
#include "html/LinkTip.h"
#include "ui/WindowKinds.h"

void CIEServer::AttachTo(HWND host)
{
    HWND server = FindBrowserServerWindow(host);
    if (server && Hwnd() != server) {
        Detach();
        Attach(server, kKindNone);
    }
}

LRESULT CIEServer::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
        if (editor_->OnServerKeyDown(wParam, lParam))
            return 0;
        break;
    case WM_KEYUP:
        if (editor_->OnServerKeyUp(wParam, lParam))
            return 0;
        break;
    case WM_MOUSEWHEEL:
        // The cast to short keeps screen coordinates negative on monitors to the left of or above
        // the primary one.
        if (editor_->OnServerWheel(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)),
                                   GET_WHEEL_DELTA_WPARAM(wParam), GET_KEYSTATE_WPARAM(wParam)))
            return 0;
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
