// What the shell tells about the taskbar and the window in front, gathered
// for the plain rules of ToastPosition.h and ToastSuppression.h.
#pragma once

#include "notify/ToastPosition.h"

#include <windows.h>

// The taskbar's edge and rectangle and the work area of its monitor; with
// no taskbar to ask, the system work area and the edge None.
ToastScreen QueryToastScreen();

// A full-screen window (a game, a film, a presentation) is in front: the
// foreground window covers the monitor holding the taskbar, or, with no
// taskbar to ask, the whole primary screen. The desktop itself in front is
// no full-screen window.
bool FullScreenWindowInFront();
