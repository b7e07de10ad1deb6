/*
 * Animates a translucent box from one screen rectangle to another on a thread of its own. Start
 * hands a heap object to ThreadMain, which owns it for the life of the thread. Run creates a
 * layered, topmost window that is never activated, then pumps messages. Each timer tick moves the
 * window to the next StepRect position, and the tick after the last step destroys it, which ends
 * the loop.
 */
#include "conversation/InsertTabEffectWnd.h"

#include "base/ScopedHandle.h"
#include "ui/PaneWnd.h"

#include <memory>

namespace {

constexpr UINT_PTR kStepTimer = 1;

COLORREF Mix(COLORREF a, COLORREF b, int percentOfB)
{
    // Blends each channel with integer arithmetic: with percentOfB 50, a channel of 0 mixed with
    // 255 gives 0 + 255 * 50 / 100 = 127.
    auto part = [&](BYTE x, BYTE y) { return static_cast<BYTE>(x + (y - x) * percentOfB / 100); };
    return RGB(part(GetRValue(a), GetRValue(b)), part(GetGValue(a), GetGValue(b)), part(GetBValue(a), GetBValue(b)));
}

} // namespace

bool CInsertTabEffectWnd::Start(const RECT& from, const RECT& to)
{
    auto* effect = new CInsertTabEffectWnd(from, to);
    // From here the new thread owns effect; if the thread cannot start, nothing else would free
    // it, so it is deleted here.
    HANDLE thread = CreateThread(nullptr, 0, &CInsertTabEffectWnd::ThreadMain, effect, 0, nullptr);
    if (!thread) {
        delete effect;
        return false;
    }
    CloseHandle(thread);
    return true;
}

RECT CInsertTabEffectWnd::StepRect(const RECT& from, const RECT& to, int step)
{
    // Linear interpolation truncated to integers: with from.left 0, to.left 100 and step 3, the
    // left edge is 0 + 100 * 3 / 10 = 30.
    auto at = [&](LONG a, LONG b) { return static_cast<LONG>(a + (b - a) * step / kSteps); };
    return {at(from.left, to.left), at(from.top, to.top), at(from.right, to.right), at(from.bottom, to.bottom)};
}

DWORD WINAPI CInsertTabEffectWnd::ThreadMain(void* param)
{
    std::unique_ptr<CInsertTabEffectWnd> effect(static_cast<CInsertTabEffectWnd*>(param));
    effect->Run();
    return 0;
}

void CInsertTabEffectWnd::Run()
{
    if (!RegisterMainClass())
        return;
    HWND hwnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kMainClassName,
                                L"", WS_POPUP, from_.left, from_.top, from_.right - from_.left,
                                from_.bottom - from_.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd)
        return;
    Attach(hwnd, 0);
    SetLayeredWindowAttributes(hwnd, 0, kAlpha, LWA_ALPHA);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    // Steps 0 to kSteps - 1 each place the window, and the next tick destroys it, so the flight
    // lasts about (kSteps + 1) * kStepMs.
    SetTimer(hwnd, kStepTimer, kStepMs, nullptr);
    MSG msg;
    // The loop ends when GetMessageW returns 0 or -1, or when no window is attached any more; a
    // window still held afterwards is destroyed so that it does not outlive the thread.
    while (Hwnd() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (Hwnd())
        DestroyWindow(Hwnd());
}

void CInsertTabEffectWnd::Paint(HWND hwnd)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    RECT area = {};
    GetClientRect(hwnd, &area);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    ScopedGdiObject fill(CreateSolidBrush(Mix(highlight, RGB(255, 255, 255), 50)));
    ScopedGdiObject outline(CreateSolidBrush(Mix(highlight, RGB(0, 0, 0), 10)));
    FillRect(dc, &area, static_cast<HBRUSH>(fill.get()));
    FrameRect(dc, &area, static_cast<HBRUSH>(outline.get()));
    EndPaint(hwnd, &paint);
}

LRESULT CInsertTabEffectWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_MOUSEACTIVATE:
        // A click on the box leaves the focus where the user was typing.
        return MA_NOACTIVATE;
    case WM_TIMER:
        if (wParam != kStepTimer)
            break;
        if (step_ >= kSteps) {
            KillTimer(hwnd, kStepTimer);
            ShowWindow(hwnd, SW_HIDE);
            DestroyWindow(hwnd);
            return 0;
        }
        {
            const RECT at = StepRect(from_, to_, step_++);
            SetWindowPos(hwnd, HWND_TOPMOST, at.left, at.top, at.right - at.left, at.bottom - at.top,
                         SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
        return 0;
    default:
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
