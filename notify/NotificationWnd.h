// CNotificationWnd: one toast on its own thread. It shows the toast's page
// (CIENotifyWnd) when the browser control can load it, and is the natively
// drawn toast with the same content when it cannot (no HTML engine, a
// broken control). It is placed in a slot of the toast list, stays hidden
// until its page is ready, is closed by timer 1 once the user's "Duration"
// is over, and takes itself out of the list when it goes. Its going ends
// its thread's message loop.
#pragma once

#include "notify/IENotifyWnd.h"
#include "notify/NativeToastWnd.h"

#include <memory>

class CToastList;

class CNotificationWnd : public CNativeToastWnd {
public:
    static constexpr UINT_PTR kDurationTimer = 1;

    CNotificationWnd(HWND linkTarget, CToastList& list);
    ~CNotificationWnd() override;

    // Creates the toast at `at`. With a page, the page is loaded first and
    // the toast shows once it is ready; without one, or when the page cannot
    // load, the toast is drawn natively and shows at once. The timer runs
    // from the moment the toast shows.
    bool Show(const ToastContent& content, const NotifyPage* page, POINT at, UINT durationMs);

    // Whether the toast shows its page (false: drawn natively).
    bool ShowsPage() const { return page_ != nullptr; }
    CIENotifyWnd* PageView() const { return page_.get(); }

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Reveal();

    HWND linkTarget_;
    CToastList& list_;
    UINT durationMs_ = 0;
    std::unique_ptr<CIENotifyWnd> page_;
};
