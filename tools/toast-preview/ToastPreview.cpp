// toast-preview.exe: shows three natively drawn toasts stacked where the
// program puts them (bottom right, beside the taskbar), one with a name
// full of characters that must come out as typed, so a picture of them can
// be taken. Ends by itself after a while, or when the last toast closes.
#include "notify/NativeToastWnd.h"
#include "notify/ToastPosition.h"
#include "notify/ToastScreenQuery.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace {

constexpr UINT_PTR kQuitTimer = 1;
constexpr UINT kShowMs = 30000;

} // namespace

int wmain()
{
    const ToastScreen screen = QueryToastScreen();
    const SIZE size = CNativeToastWnd::WindowSize();
    const ToastContent contents[] = {
        {L"Echo Bot", L"has signed on.", L"vlm://IM/Alice/EchoBot", L"vlm://BI/Alice/EchoBot", nullptr},
        {L"Busy Bee", L"Out to lunch, back soon", L"vlm://IM/Alice/BusyBee", L"", nullptr},
        {L"&Tom <b>& Jerry</b>", L"sent you a message: <i>hi</i> & bye", L"vlm://IM/Alice/TomJerry", L"",
         nullptr},
    };
    HICON icon = LoadIconW(nullptr, IDI_INFORMATION);
    std::vector<std::unique_ptr<CNativeToastWnd>> toasts;
    std::vector<RECT> held;
    for (const ToastContent& content : contents) {
        const POINT at = PlaceToast(screen, size, static_cast<int>(toasts.size()) + 1, ToastCorner::BottomRight,
                                    [&](const RECT& r) {
                                        for (const RECT& h : held)
                                            if (EqualRect(&h, &r))
                                                return true;
                                        return false;
                                    });
        auto toast = std::make_unique<CNativeToastWnd>(nullptr);
        ToastContent shown = content;
        shown.icon = icon;
        if (!toast->Create(shown, at))
            return 1;
        held.push_back({at.x, at.y, at.x + size.cx, at.y + size.cy});
        toasts.push_back(std::move(toast));
    }
    SetTimer(nullptr, kQuitTimer, kShowMs, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == nullptr)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
