// CEditorToolbars: the message editor's bars — the format toolbar above the
// page and, in the full editor, the status line and the send toolbar below
// it — with their tooltips, the status text and where each goes. Every
// editor of the process shares the bars' two image lists, made for the
// first editor and let go with the last.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

class CEditorToolbars {
public:
    // Which bars show; a simple editor has no bottom row.
    struct Shown {
        bool formatBar = true;
        bool statusLine = true;
        bool sendBar = true;
    };

    CEditorToolbars() = default;
    ~CEditorToolbars();
    CEditorToolbars(const CEditorToolbars&) = delete;
    CEditorToolbars& operator=(const CEditorToolbars&) = delete;

    // The image lists, for one more editor; false when they cannot be made.
    bool ShareImages();
    // The bars in `editor`; format buttons outside `buttonMask` are hidden.
    bool Create(HWND editor, HINSTANCE instance, DWORD buttonMask, bool simple, const Shown& shown);

    HWND FormatBar() const { return formatBar_; }
    HWND StatusLine() const { return statusLine_; }
    HWND SendBar() const { return sendBar_; }
    bool SendBarShown() const { return sendBar_ && showSendBar_; }

    void SetStatusText(const std::wstring& text);
    const std::wstring& StatusText() const { return statusText_; }
    // False for a control that is not one of the bars.
    bool SetVisible(int controlId, bool visible);
    // False without a send toolbar.
    bool SetSendButtonVisible(UINT button, bool visible);
    void CheckButton(int button, bool checked);
    // Plain text has no formatting to choose: only the buttons that act on
    // the conversation stay.
    void DisableFormatting();
    // A format toolbar button, in screen coordinates: menus open below it.
    RECT ButtonOnScreen(int button) const;

    // Places the bars in `client` of `editor`; the rectangle left for the page.
    RECT Layout(const RECT& client) const;
    // The heights of the lines the editor's frame draws between the bars and the page.
    std::vector<LONG> FrameLines(HWND editor, const RECT& client) const;
    // A tooltip of the format toolbar asks for its text.
    bool OnToolTip(NMHDR* header) const;
    // True when `item` was the status line's.
    bool DrawStatusLine(const DRAWITEMSTRUCT* item) const;

private:
    HWND formatBar_ = nullptr;
    HWND statusLine_ = nullptr;
    HWND sendBar_ = nullptr;
    HWND toolTip_ = nullptr;
    bool simple_ = false;
    bool showFormatBar_ = true;
    bool showStatusLine_ = true;
    bool showSendBar_ = true;
    bool sharesImages_ = false;
    std::wstring statusText_;
};
