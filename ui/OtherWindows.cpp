/*
 * Asks the window registry for windows outside seven fixed kinds, skipping child windows, either
 * to report whether any is still open or to send each one WM_CLOSE.
 */
#include "ui/OtherWindows.h"

#include "ui/SubclsWnd.h"
#include "ui/WindowKinds.h"

bool OtherWindowsOpen()
{
    for (HWND hwnd : CSubclsWnd::WindowsExceptKinds({kKindMain, kKindSysTray, kKindInfoTip, kKindAboutBox,
                                                     kKindInfoTipManager, kKindNotificationsManager, kKindToast})) {
        if (IsWindow(hwnd) && !(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD))
            return true;
    }
    return false;
}

void CloseOtherWindows()
{
    CSubclsWnd::CloseWindowsExceptKinds(
        {kKindMain, kKindSysTray, kKindInfoTip, kKindAboutBox, kKindInfoTipManager, kKindNotificationsManager, kKindToast},
        0x10000);
}
