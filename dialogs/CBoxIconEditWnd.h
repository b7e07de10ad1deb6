// CCBoxIconEditWnd: the edit field of the status line editor's combo box. It
// widens the field's non-client area on the left and paints a marker icon
// there (what is being edited: the message or its link), and turns Enter and
// Escape into commit and cancel and a lost focus into a report, for its
// owner to act on.
#pragma once

#include "ui/SubclsWnd.h"

#include <functional>

class CCBoxIconEditWnd : public CSubclsWnd {
public:
    static constexpr int kIconMargin = 20;
    static constexpr int kIconSize = 16;

    struct Handlers {
        std::function<void()> commit;
        std::function<void()> cancel;
        // The field lost the focus to `to` (null: to no window of this thread).
        std::function<void(HWND to)> focusLost;
        // Alt+Down, Alt+Up or F4: the keys that would drop the list.
        std::function<void()> dropDown;
    };

    // Takes over the edit field `edit`, with the icon it shows first.
    bool AttachField(HWND edit, HICON icon, Handlers handlers);
    // Shows another icon (the owner keeps it alive).
    void SetIcon(HICON icon);

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void PaintIcon(HWND hwnd);

    HICON icon_ = nullptr;
    Handlers handlers_;
};
