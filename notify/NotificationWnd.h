// CNotificationWnd: one toast on its own thread. It is the natively drawn
// toast (the browser control cannot show the toast pages here), placed in
// a slot of the toast list, closed by timer 1 once the user's "Duration" is
// over, and it takes itself out of the list when it goes. Its going ends
// its thread's message loop.
#pragma once

#include "notify/NativeToastWnd.h"

class CToastList;

class CNotificationWnd : public CNativeToastWnd {
public:
    static constexpr UINT_PTR kDurationTimer = 1;

    CNotificationWnd(HWND linkTarget, CToastList& list);

    // Creates and shows the toast at `at`, its timer running.
    bool Show(const ToastContent& content, POINT at, UINT durationMs);

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CToastList& list_;
};
