/*
 * Subclasses a multi-line edit box and changes only its WM_GETDLGCODE answer, so that a plain Tab
 * moves the focus instead of being typed.
 */
#include "ui/EditOverrideKeys.h"

#include "ui/WindowKinds.h"

bool CEditOverrideKeys::AttachTo(HWND edit)
{
    return Attach(edit, kKindNone);
}

LRESULT CEditOverrideKeys::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GETDLGCODE) {
        const LRESULT code = CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
        const MSG* key = reinterpret_cast<const MSG*>(lParam);
        // GetKeyState is negative while Ctrl is down, so only Tab without Ctrl loses
        // DLGC_WANTALLKEYS.
        if (key && key->message == WM_KEYDOWN && key->wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0)
            return code & ~static_cast<LRESULT>(DLGC_WANTALLKEYS);
        return code;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
