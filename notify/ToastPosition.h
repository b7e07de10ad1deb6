// Where a toast goes on the screen. Toasts stack in columns beside the
// taskbar: slot 1 sits next to the taskbar's corner, each further slot one
// toast higher (or lower, for a taskbar at the top), and a full column
// continues in the next one towards the middle of the screen. The stack is
// then mirrored into the corner the user chose. Everything here is plain
// arithmetic on rectangles, so the window only has to gather them.
#pragma once

#include <windows.h>

#include <functional>

// The taskbar's edge as the shell reports it (ABE_*), or None when the
// shell could not be asked.
enum class TaskbarEdge { None, Left, Top, Right, Bottom };

// "Settings.NOTIFY"/"Position": the corner the stack starts in.
enum class ToastCorner { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

// Any value outside 0 … 3 is the default corner, bottom right.
ToastCorner ToastCornerFromSetting(int value);

// What the toast window learns of the screen before it places itself.
struct ToastScreen {
    RECT work{};                         // work area of the monitor holding the taskbar
    TaskbarEdge edge = TaskbarEdge::None;
    RECT taskbar{};                      // empty when edge is None
    int scrollWidth = 0;                 // kept free at the work area's right
};

// The side the taskbar is on, judged from its rectangle alone.
TaskbarEdge TaskbarSideOf(const RECT& taskbar);

// Toasts per column; never below one, so a screen lower than a toast still
// gets one toast per column instead of none.
int ToastRowsPerColumn(const ToastScreen& screen, int toastHeight);

// The top-left corner of slot n (1 and up) before mirroring.
POINT ToastSlotPoint(const ToastScreen& screen, SIZE toast, int slot);

// Moves a point of the unmirrored stack into the chosen corner.
POINT MirrorToCorner(const ToastScreen& screen, SIZE toast, POINT at, ToastCorner corner);

// The place of a new toast: from firstSlot on, the first slot whose final
// rectangle is not already held by another toast. Gives up after a bounded
// number of slots and then uses the last one tried.
using ToastSlotTaken = std::function<bool(const RECT&)>;
POINT PlaceToast(const ToastScreen& screen, SIZE toast, int firstSlot, ToastCorner corner,
                 const ToastSlotTaken& taken);
