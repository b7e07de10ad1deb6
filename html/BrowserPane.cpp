/*
 * Routes the pane's window messages: size goes to OnSize, erasing and painting both go to Paint,
 * and WM_DESTROY goes to OnDestroy before the base class sees it.
 */
#include "html/BrowserPane.h"

LRESULT CBrowserPane::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_ERASEBKGND:
        Paint(reinterpret_cast<HDC>(wParam));
        // Returning 1 marks the background as erased, since Paint has already drawn the whole
        // area.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps = {};
        if (HDC dc = BeginPaint(hwnd, &ps)) {
            Paint(dc);
            EndPaint(hwnd, &ps);
        }
        return 0;
    }
    case WM_DESTROY:
        OnDestroy();
        break;
    default:
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}

void CBrowserPane::OnDestroy()
{
    DestroyBrowser();
}
