/*
 * Sends or posts WM_COMMAND notifications from a control to its parent, packing the control's id
 * and a code into wParam. CHoverTracker asks once for hover and leave tracking of a window.
 */
#include "ui/ControlNotifications.h"

namespace {

constexpr DWORD kHoverTimeMs = 500;

WPARAM CommandParam(HWND control, WORD code)
{
    return MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code);
}

} // namespace

LRESULT NotifyParent(HWND control, WORD code, LPARAM lParam)
{
    HWND parent = GetParent(control);
    // Without a parent nothing is sent and 0 comes back.
    return parent ? SendMessageW(parent, WM_COMMAND, CommandParam(control, code), lParam) : 0;
}

LRESULT NotifyParent(HWND control, WORD code)
{
    return NotifyParent(control, code, reinterpret_cast<LPARAM>(control));
}

bool PostNotifyParent(HWND control, WORD code)
{
    HWND parent = GetParent(control);
    return parent &&
           PostMessageW(parent, WM_COMMAND, CommandParam(control, code), reinterpret_cast<LPARAM>(control));
}

void CHoverTracker::OnMouseMove(HWND hwnd)
{
    if (armed_)
        return;
    TRACKMOUSEEVENT track = {};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_HOVER | TME_LEAVE;
    track.hwndTrack = hwnd;
    track.dwHoverTime = kHoverTimeMs;
    // armed_ stays false when TrackMouseEvent fails, so the next move tries again.
    armed_ = TrackMouseEvent(&track) != FALSE;
}
