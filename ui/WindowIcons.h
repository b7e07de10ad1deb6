// A top-level window's own icons, at the caption's and the task switcher's
// sizes, loaded from the media library and kept for the window's life.
#pragma once

#include "base/ScopedHandle.h"

#include <windows.h>

class CWindowIcons {
public:
    // Loads icon `resource` at 32 and 16 pixels and gives them to `hwnd`.
    void Set(HWND hwnd, int resource);

private:
    ScopedIcon big_;
    ScopedIcon small_;
};
