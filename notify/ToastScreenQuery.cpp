/*
 * Asks the shell where the taskbar is and which monitor holds it. Both public functions share the
 * two helpers, so the monitor judged for full screen is the same one the toasts are placed on.
 * Each falls back to the primary screen's work area or size when the shell gives no taskbar
 * position.
 */
#include "notify/ToastScreenQuery.h"

#include "notify/ToastSuppression.h"

#include <shellapi.h>

namespace {

// Fails when the shell returns zero for the taskbar's position; any edge value other than left,
// top or right is taken as bottom.
bool QueryTaskbar(RECT& rect, TaskbarEdge& edge)
{
    APPBARDATA data{};
    data.cbSize = sizeof(data);
    if (!SHAppBarMessage(ABM_GETTASKBARPOS, &data))
        return false;
    rect = data.rc;
    switch (data.uEdge) {
    case ABE_LEFT: edge = TaskbarEdge::Left; break;
    case ABE_TOP: edge = TaskbarEdge::Top; break;
    case ABE_RIGHT: edge = TaskbarEdge::Right; break;
    default: edge = TaskbarEdge::Bottom; break;
    }
    return true;
}

bool MonitorOf(const RECT& rect, MONITORINFO& info)
{
    info = {};
    info.cbSize = sizeof(info);
    // Because it defaults to the primary monitor, a taskbar rectangle lying on no monitor still
    // yields a monitor to measure.
    HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTOPRIMARY);
    return monitor && GetMonitorInfoW(monitor, &info);
}

} // namespace

ToastScreen QueryToastScreen()
{
    ToastScreen screen;
    screen.scrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    RECT taskbar{};
    TaskbarEdge edge = TaskbarEdge::None;
    MONITORINFO info{};
    if (QueryTaskbar(taskbar, edge) && MonitorOf(taskbar, info)) {
        screen.edge = edge;
        screen.taskbar = taskbar;
        screen.work = info.rcWork;
        return screen;
    }
    // With no taskbar answer, edge stays None and the taskbar rectangle stays empty; only the work
    // area and scroll width are filled in.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen.work, 0);
    return screen;
}

bool FullScreenWindowInFront()
{
    HWND front = GetForegroundWindow();
    if (!front || front == GetDesktopWindow() || front == GetShellWindow())
        return false;
    RECT window{};
    if (!GetWindowRect(front, &window))
        return false;
    RECT taskbar{};
    TaskbarEdge edge = TaskbarEdge::None;
    MONITORINFO info{};
    if (QueryTaskbar(taskbar, edge) && MonitorOf(taskbar, info))
        return WindowCoversMonitor(window, info.rcMonitor);
    // With no taskbar to ask, the primary screen's size, measured from the origin, stands in for
    // the monitor.
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return WindowCoversMonitor(window, screen);
}
