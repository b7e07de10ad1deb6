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
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    const POINT point = self->steps_[self->next_++](menuWindow, menu);
    SetCursorPos(point.x, point.y);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof(INPUT));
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
