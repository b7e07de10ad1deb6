#include "notify/ToastPosition.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Enough slots to fill any screen with toasts several times over; past
// this a slot check that always answers "taken" cannot keep us looping.
constexpr int kMaxSlotsTried = 1000;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// The references that mirror the stack into a corner; a missing one
// leaves that axis as it is.
struct MirrorRefs {
    bool hasX = false;
    LONG x = 0;
    bool hasY = false;
    LONG y = 0;
};

MirrorRefs RefsFor(const ToastScreen& screen, ToastCorner corner)
{
    const RECT& t = screen.taskbar;
    const RECT& w = screen.work;
    const LONG s = screen.scrollWidth;
    const bool top = corner == ToastCorner::TopLeft || corner == ToastCorner::TopRight;
    const bool left = corner == ToastCorner::TopLeft || corner == ToastCorner::BottomLeft;
    MirrorRefs refs;
    if (screen.edge == TaskbarEdge::None) {
        // Without a taskbar the stack sits at the work area's bottom right;
        // mirroring about the work area's own middle lines moves it into
        // the other corners exactly.
        if (left) {
            refs.hasX = true;
            refs.x = w.left + w.right - s;
        }
        if (top) {
            refs.hasY = true;
            refs.y = w.top + w.bottom;
        }
        return refs;
    }
    switch (TaskbarSideOf(t)) {
    case TaskbarEdge::Right:
        if (left) {
            refs.hasX = true;
            refs.x = t.left;
        }
        if (top) {
            refs.hasY = true;
            refs.y = t.bottom;
        }
        break;
    case TaskbarEdge::Top:
        if (left) {
            refs.hasX = true;
            refs.x = t.right;
        }
        if (!top) {
            refs.hasY = true;
            refs.y = w.bottom + t.bottom;
        }
        break;
    case TaskbarEdge::Left:
        if (!left) {
            refs.hasX = true;
            refs.x = w.right + t.right - s;
        }
        if (top) {
            refs.hasY = true;
            refs.y = t.bottom;
        }
        break;
    default:
        if (left) {
            refs.hasX = true;
            refs.x = t.right;
        }
        if (top) {
            refs.hasY = true;
            refs.y = t.top;
        }
        break;
    }
    return refs;
}

} // namespace

ToastCorner ToastCornerFromSetting(int value)
{
    if (value < 0 || value > 3)
        return ToastCorner::BottomRight;
    return static_cast<ToastCorner>(value);
}

TaskbarEdge TaskbarSideOf(const RECT& t)
{
    if (t.top < 1 && Height(t) < Width(t))
        return TaskbarEdge::Top;
    if (t.left < 1 && t.right < t.bottom)
        return TaskbarEdge::Left;
    if (t.left >= 1 && Width(t) < t.bottom)
        return TaskbarEdge::Right;
    return TaskbarEdge::Bottom;
}

int ToastRowsPerColumn(const ToastScreen& screen, int toastHeight)
{
    if (toastHeight <= 0)
        return 1;
    int height = Height(screen.work);
    if (screen.edge == TaskbarEdge::Top || screen.edge == TaskbarEdge::Bottom)
        height -= Height(screen.taskbar);
    return std::max(1, height / toastHeight);
}

POINT ToastSlotPoint(const ToastScreen& screen, SIZE toast, int slot)
{
    const int rows = ToastRowsPerColumn(screen, toast.cy);
    const int n = std::max(1, slot);
    const LONG c = (n - 1) / rows;
    const LONG r = (n - 1) % rows + 1;
    const LONG w = toast.cx;
    const LONG h = toast.cy;
    const RECT& a = screen.work;
    const RECT& t = screen.taskbar;
    const LONG right = a.right - screen.scrollWidth;
    switch (screen.edge) {
    case TaskbarEdge::Right:
        return {std::min(t.left, right) - w * (c + 1), std::min(t.bottom, a.bottom) - h * r};
    case TaskbarEdge::Left:
        return {std::max(t.right, a.left) + w * c, std::min(t.bottom, a.bottom) - h * r};
    case TaskbarEdge::Top:
        return {std::min(t.right, right) - w * (c + 1), std::max(t.bottom, a.top) + h * (r - 1)};
    default:
        return {right - w * (c + 1), a.bottom - h * r};
    }
}

POINT MirrorToCorner(const ToastScreen& screen, SIZE toast, POINT at, ToastCorner corner)
{
    const MirrorRefs refs = RefsFor(screen, corner);
    POINT out = at;
    if (refs.hasX)
        out.x = std::labs(refs.x - at.x - toast.cx);
    if (refs.hasY)
        out.y = std::labs(refs.y - at.y - toast.cy);
    return out;
}

POINT PlaceToast(const ToastScreen& screen, SIZE toast, int firstSlot, ToastCorner corner,
                 const ToastSlotTaken& taken)
{
    int slot = std::max(1, firstSlot);
    POINT at{};
    for (int tried = 0; tried < kMaxSlotsTried; ++tried, ++slot) {
        // The slot is judged where the toast will really stand: another
        // toast in a mirrored corner sits at its mirrored place too.
        at = MirrorToCorner(screen, toast, ToastSlotPoint(screen, toast, slot), corner);
        const RECT rect{at.x, at.y, at.x + toast.cx, at.y + toast.cy};
        if (!taken || !taken(rect))
            break;
    }
    return at;
}
