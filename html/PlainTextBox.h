// CPlainTextBox: a multiline edit control that stands in for the browser
// control when a page cannot be shown (no HTML engine on the machine, or a
// broken one). The conversation view uses it read-only and adds lines; the
// message editor takes the typed text from it. Conversations go on without
// formatting instead of going blank.
#pragma once

#include "ScopedHandle.h"
#include "SubclsWnd.h"

#include <functional>
#include <string>

class CPlainTextBox : public CSubclsWnd {
public:
    // A key press the box is offered first; true when the handler used it.
    using KeyHandler = std::function<bool(UINT key, bool ctrl, bool shift)>;

    CPlainTextBox() = default;
    ~CPlainTextBox() override;

    // The box fills `parent`'s client area until moved; it sends its
    // notifications (EN_CHANGE) to `parent` as any edit control does.
    bool Create(HWND parent, int controlId, bool readOnly);
    void SetKeyHandler(KeyHandler handler) { keyHandler_ = std::move(handler); }

    // Adds `text` as new lines at the end and scrolls them into view; line
    // breaks may come as "\n" or "\r\n".
    void AppendLines(const std::wstring& text);
    // Replaces what was typed; the caret goes to the end.
    void SetText(const std::wstring& text);
    // Puts `text` where the caret is, replacing a selection.
    void InsertText(const std::wstring& text);
    std::wstring Text() const;
    int Length() const;

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    KeyHandler keyHandler_;
    ScopedGdiObject font_;
    // The key-down that a handler used: its WM_CHAR must not type as well.
    bool swallowChar_ = false;
};
