/*
 * Tracks one move loop of a window. OnEnterSizeMove records the container and its rectangle, and
 * OnMoving updates whether the window is over the container and switches the cursor.
 * OnExitSizeMove reports the decision and resets everything through Cancel. The over state and the
 * cursor change only together, in SetOver.
 */
#include "conversation/TabInsertDrag.h"

#include "conversation/InsertTabEffectWnd.h"

void CTabInsertDrag::OnEnterSizeMove(HWND container)
{
    // Leftovers of an earlier move are dropped first, restoring the cursor if it was changed.
    Cancel();
    if (!container || !IsWindowVisible(container) || IsIconic(container))
        return;
    container_ = container;
    // The rectangle is taken once, at the start, so later moves of the container are not seen.
    GetWindowRect(container, &containerRect_);
    savedCursor_ = GetCursor();
    tracking_ = true;
    animated_ = false;
}

void CTabInsertDrag::OnMoving(HWND window, const RECT& moving)
{
    if (!tracking_)
        return;
    RECT overlap = {};
    // A negative GetKeyState has the high bit set, which means Shift is down.
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    // Over means the rectangles meet and the first visible window below the moving one, at its
    // top-left corner, is the container. A window in between therefore blocks the insert.
    const bool over = !shift && IntersectRect(&overlap, &moving, &containerRect_)
                      && WindowUnder(window, POINT{moving.left, moving.top}) == container_;
    // The effect runs at most once per move, and not over a maximised container.
    if (over && !animated_ && !IsZoomed(container_)) {
        animated_ = true;
        CInsertTabEffectWnd::Start(moving, containerRect_);
    }
    SetOver(over);
}

bool CTabInsertDrag::OnExitSizeMove()
{
    // IsWindow drops a container destroyed during the move.
    const bool insert = tracking_ && over_ && IsWindow(container_);
    Cancel();
    return insert;
}

void CTabInsertDrag::Cancel()
{
    // SetOver runs before savedCursor_ is cleared, since it restores that cursor.
    SetOver(false);
    tracking_ = false;
    container_ = nullptr;
    containerRect_ = {};
    savedCursor_ = nullptr;
}

void CTabInsertDrag::SetOver(bool over)
{
    // The cursor is set only on a change.
    if (over == over_)
        return;
    over_ = over;
    if (over)
        SetCursor(LoadCursorW(nullptr, IDC_UPARROW));
    else if (savedCursor_)
        SetCursor(savedCursor_);
}

HWND CTabInsertDrag::WindowUnder(HWND window, POINT point)
{
    // GW_HWNDNEXT walks down the z-order from `window`, and the first visible window whose
    // rectangle holds `point` wins.
    for (HWND below = GetWindow(window, GW_HWNDNEXT); below; below = GetWindow(below, GW_HWNDNEXT)) {
        RECT frame = {};
        if (IsWindowVisible(below) && GetWindowRect(below, &frame) && PtInRect(&frame, point))
            return below;
    }
    return nullptr;
}
