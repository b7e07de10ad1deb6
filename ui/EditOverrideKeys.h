// CEditOverrideKeys: lets Tab leave a multi-line edit box. Such a box asks
// for every key, so Tab would be typed into the text; while Ctrl is up the
// box stops asking for the Tab key-down and the dialog keys move the focus
// on. Ctrl+Tab and Enter still reach the box.
#pragma once

#include "ui/SubclsWnd.h"

class CEditOverrideKeys : public CSubclsWnd {
public:
    // Takes over `edit`'s messages; false when it is no window.
    bool AttachTo(HWND edit);

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
};
