#include "tests/common/MenuClicker.h"

namespace {

CMenuClicker* g_clicker = nullptr;

} // namespace

CMenuClicker::CMenuClicker(std::vector<Step> steps) : steps_(std::move(steps))
{
    g_clicker = this;
    GetCursorPos(&cursor_);
    timer_ = SetTimer(nullptr, 0, 50, &CMenuClicker::OnTimer);
}

CMenuClicker::~CMenuClicker()
{
    KillTimer(nullptr, timer_);
    g_clicker = nullptr;
    // Later tests find the pointer where they left it.
    SetCursorPos(cursor_.x, cursor_.y);
}

void CALLBACK CMenuClicker::OnTimer(HWND, UINT, UINT_PTR, DWORD)
{
    CMenuClicker* self = g_clicker;
    HWND menuWindow = FindWindowW(L"#32768", nullptr);
    if (!self || !menuWindow || !IsWindowVisible(menuWindow))
        return;
    if (self->next_ >= self->steps_.size()) {
        EndMenu();
        return;
    }
    // A menu that has just opened may not have drawn yet, and owner-drawn
    // items learn where their parts are when they are drawn: the click
    // must find them drawn, as a user's would.
    UpdateWindow(menuWindow);
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    const POINT point = self->steps_[self->next_++](menuWindow, menu);
    SetCursorPos(point.x, point.y);
    // Each event carries the point itself: a press that took the pointer's
    // position could meet it before the move above has reached the display.
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input[3] = {};
    const DWORD flags[3] = {MOUSEEVENTF_MOVE, MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN,
                            MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP};
    for (int i = 0; i < 3; ++i) {
        input[i].type = INPUT_MOUSE;
        input[i].mi.dx = MulDiv(point.x, 65536, width) + 1;
        input[i].mi.dy = MulDiv(point.y, 65536, height) + 1;
        input[i].mi.dwFlags = flags[i] | MOUSEEVENTF_ABSOLUTE;
    }
    SendInput(3, input, sizeof(INPUT));
}

RECT MenuItemOnScreen(HMENU menu, UINT id)
{
    RECT rect = {};
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (GetMenuItemID(menu, i) == id)
            GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &rect);
    }
    return rect;
}
