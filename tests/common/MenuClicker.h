// Clicks on an open popup menu, for tests of code that tracks one: a timer
// that fires inside the menu's modal loop finds the menu window and presses
// the mouse (through the system's input queue, as a user would) at the point
// each step gives. When the steps are used up, the menu is ended; the pointer goes back
// where it was when the clicker goes.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

class CMenuClicker {
public:
    using Step = std::function<POINT(HWND menuWindow, HMENU menu)>;
    explicit CMenuClicker(std::vector<Step> steps);
    ~CMenuClicker();
    CMenuClicker(const CMenuClicker&) = delete;
    CMenuClicker& operator=(const CMenuClicker&) = delete;

    // How many steps found the menu open and clicked.
    size_t Clicks() const { return next_; }

private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);

    std::vector<Step> steps_;
    size_t next_ = 0;
    UINT_PTR timer_ = 0;
    POINT cursor_ = {};
};

// The screen rectangle of the item `id` of an open menu; empty when absent.
RECT MenuItemOnScreen(HMENU menu, UINT id);
