// CBrowserPane: the window object around a browser control. It keeps the
// control at the pane's size, paints the frame the control sits in (the
// derived pane says how) and lets the control go when the window goes.
#pragma once

#include "html/IEBrowser.h"
#include "ui/SubclsWnd.h"

class CBrowserPane : public CSubclsWnd, public CIEBrowser {
protected:
    CBrowserPane() = default;
    ~CBrowserPane() override = default;

    // Size, painting and WM_DESTROY; every other message goes on as
    // CSubclsWnd passes it.
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    virtual void OnSize(int width, int height) = 0;
    // Draws the whole client area, for WM_ERASEBKGND and WM_PAINT alike.
    virtual void Paint(HDC dc) = 0;
    // At WM_DESTROY; the default lets the control go.
    virtual void OnDestroy();
};
