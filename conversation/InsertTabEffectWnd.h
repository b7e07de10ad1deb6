// CInsertTabEffectWnd: the see-through box that flies from a conversation
// window into the tabbed message window when the window is dropped on it,
// so the user sees where the conversation goes. It runs on a short thread
// of its own, which makes, moves and destroys its window and touches
// nothing else.
#pragma once

#include "ui/SubclsWnd.h"

#include <windows.h>

class CInsertTabEffectWnd : public CSubclsWnd {
public:
    static constexpr int kSteps = 10;
    static constexpr UINT kStepMs = 20;
    static constexpr BYTE kAlpha = 95;

    // Starts the flight from `from` to `to` (screen rectangles); false when
    // the thread cannot start.
    static bool Start(const RECT& from, const RECT& to);

    // The box's rectangle at `step` of kSteps: from `from` (step 0) towards
    // `to`.
    static RECT StepRect(const RECT& from, const RECT& to, int step);

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CInsertTabEffectWnd(const RECT& from, const RECT& to) : from_(from), to_(to) {}
    static DWORD WINAPI ThreadMain(void* param);
    void Run();
    void Paint(HWND hwnd);

    RECT from_;
    RECT to_;
    int step_ = 0;
};
