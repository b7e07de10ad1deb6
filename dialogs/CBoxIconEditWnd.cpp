/*
 * Subclasses an edit field: WM_NCCALCSIZE takes kIconMargin pixels from the left of its client
 * area, and WM_NCPAINT fills that margin and centres icon_ in it. Enter, Escape, F4 and
 * Alt+Up/Down are routed to the Handlers callbacks when those are set, and a lost focus is
 * reported after default handling. AttachField must come first; it forces a frame recalculation so
 * the margin appears at once. The icon handle is only borrowed.
 */
#include "dialogs/CBoxIconEditWnd.h"

#include "ui/WindowKinds.h"

namespace {

// The window's whole area to paint in, given back when done.
class CWindowDC {
public:
    // Releases the window DC on destruction; copying is disabled so the DC is never released
    // twice.
    explicit CWindowDC(HWND hwnd) : hwnd_(hwnd), dc_(GetWindowDC(hwnd)) {}
    ~CWindowDC()
    {
        if (dc_)
            ReleaseDC(hwnd_, dc_);
    }
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;
    HDC get() const { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
};

} // namespace

bool CCBoxIconEditWnd::AttachField(HWND edit, HICON icon, Handlers handlers)
{
    icon_ = icon;
    handlers_ = std::move(handlers);
    // icon_ and handlers_ are stored even when attaching fails.
    if (!edit || !Attach(edit, kKindNone))
        return false;
    // The field works out its client area again, now with the margin.
    SetWindowPos(edit, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return true;
}

void CCBoxIconEditWnd::SetIcon(HICON icon)
{
    icon_ = icon;
    if (Hwnd())
        RedrawWindow(Hwnd(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void CCBoxIconEditWnd::PaintIcon(HWND hwnd)
{
    RECT window;
    GetWindowRect(hwnd, &window);
    POINT client = {0, 0};
    ClientToScreen(hwnd, &client);
    RECT clientRect;
    GetClientRect(hwnd, &clientRect);
    // The margin in window coordinates: left of the client area, as high as it.
    const int clientLeft = client.x - window.left;
    const int clientTop = client.y - window.top;
    // Example: window left at 100 and client origin at screen x 122 give clientLeft 22, so the
    // margin spans x 2 to 22 over the client's full height.
    RECT margin = {clientLeft - kIconMargin, clientTop, clientLeft, clientTop + clientRect.bottom};
    CWindowDC dc(hwnd);
    if (!dc.get())
        return;
    FillRect(dc.get(), &margin, GetSysColorBrush(COLOR_WINDOW));
    if (!icon_)
        return;
    // With a 20-pixel margin and a 16-pixel icon, the icon sits 2 pixels in and is centred
    // vertically the same way.
    const int top = margin.top + (margin.bottom - margin.top - kIconSize) / 2;
    DrawIconEx(dc.get(), margin.left + (kIconMargin - kIconSize) / 2, top, icon_, kIconSize, kIconSize, 0, nullptr,
               DI_NORMAL);
}

LRESULT CCBoxIconEditWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCALCSIZE: {
        const LRESULT result = CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
        // When wParam is set, the proposed client rectangle is rgrc[0]; otherwise lParam is the
        // rectangle itself. The clamp keeps a field narrower than 20 pixels from getting a
        // negative width.
        RECT* client = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
        client->left += kIconMargin;
        if (client->left > client->right)
            client->left = client->right;
        return result;
    }
    case WM_NCPAINT: {
        // Default painting first, so the margin and icon are drawn over whatever it left there.
        const LRESULT result = CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
        PaintIcon(hwnd);
        return result;
    }
    case WM_NCHITTEST: {
        const LRESULT hit = CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
        // The margin has no hit code of its own; HTTRANSPARENT passes mouse input there to the
        // window beneath it in this thread.
        return hit == HTNOWHERE ? HTTRANSPARENT : hit;
    }
    case WM_GETDLGCODE:
        // Without DLGC_WANTALLKEYS, a dialog would take Enter and Escape before the field's
        // WM_KEYDOWN saw them.
        return DLGC_WANTALLKEYS | CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
    case WM_KEYDOWN:
        if (wParam == VK_RETURN && handlers_.commit) {
            handlers_.commit();
            return 0;
        }
        if (wParam == VK_ESCAPE && handlers_.cancel) {
            handlers_.cancel();
            return 0;
        }
        if (wParam == VK_F4 && handlers_.dropDown) {
            handlers_.dropDown();
            return 0;
        }
        break;
    case WM_SYSKEYDOWN:
        if ((wParam == VK_DOWN || wParam == VK_UP) && handlers_.dropDown) {
            handlers_.dropDown();
            return 0;
        }
        break;
    case WM_CHAR:
        // Their WM_KEYDOWN did the work; the field would only beep.
        if (wParam == L'\r' || wParam == 0x1B)
            return 0;
        break;
    case WM_KILLFOCUS: {
        // Default handling runs first; then the callback gets the window that is gaining focus.
        const LRESULT result = CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
        if (handlers_.focusLost)
            handlers_.focusLost(reinterpret_cast<HWND>(wParam));
        return result;
    }
    default:
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
