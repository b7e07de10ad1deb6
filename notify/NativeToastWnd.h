// CNativeToastWnd: a toast drawn with GDI, for when the browser control
// cannot show the toast's page. It shows an icon, a bold title, a text and
// a close box. Names and message texts come from other people, so they are
// drawn as plain text and never read as markup or as menu mnemonics.
//
// A click on the title or the text hands the toast's link to the window
// that acts on the program's own links (the notification window), as a
// newly allocated BSTR that the receiver frees; a click on the icon does the
// same with the icon's link. Either closes the toast, as does the close box.
#pragma once

#include "base/ScopedHandle.h"
#include "ui/SubclsWnd.h"

#include <windows.h>

#include <string>

struct ToastContent {
    std::wstring title;
    std::wstring text;
    std::wstring infoLink;
    std::wstring iconLink; // empty: the icon opens the info link
    HICON icon = nullptr;  // the caller keeps it alive while the toast is open
};

class CNativeToastWnd : public CSubclsWnd {
public:
    // `linkTarget` receives kAppMessage with kAppInternalLink.
    explicit CNativeToastWnd(HWND linkTarget);

    // The client size of every toast.
    static constexpr SIZE kClientSize{180, 100};
    // The window size for kClientSize with the toast's frame.
    static SIZE WindowSize();

    // Creates the toast top-most at `at` and, with `show`, shows it without
    // taking the focus from the window the user is working in.
    bool Create(const ToastContent& content, POINT at, bool show = true);

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnPaint(HWND hwnd);
    void OnClick(HWND hwnd, POINT at);
    void PostLink(const std::wstring& link) const;

    HWND linkTarget_;
    ToastContent content_;
    ScopedGdiObject titleFont_;
};
