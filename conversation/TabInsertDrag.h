// CTabInsertDrag: a conversation window moved by its caption over the
// tabbed message window is taken in as a tab when the user lets go there
// (Shift held keeps it a window of its own). The window feeds this its
// move-loop messages; the box of CInsertTabEffectWnd shows the way in the
// first time the window comes over the container.
#pragma once

#include <windows.h>

class CTabInsertDrag {
public:
    // The move starts: the container's place is remembered (nothing while
    // it is minimised or not there).
    void OnEnterSizeMove(HWND container);
    // The window is about to be at `moving`.
    void OnMoving(HWND window, const RECT& moving);
    // The move ended: true when the window is to become a tab.
    bool OnExitSizeMove();
    // A resize is no move into the container.
    void Cancel();

    bool Over() const { return over_; }

    // The visible top-level window below `window` in the z-order that holds
    // `point`, or null.
    static HWND WindowUnder(HWND window, POINT point);

private:
    void SetOver(bool over);

    HWND container_ = nullptr;
    RECT containerRect_ = {};
    bool tracking_ = false;
    bool over_ = false;
    bool animated_ = false;
    HCURSOR savedCursor_ = nullptr;
};
