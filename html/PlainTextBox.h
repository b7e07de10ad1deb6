// CPlainTextBox: a multiline text box that stands in for the browser control
// when a page cannot be shown (no HTML engine on the machine, or a broken
// one). The conversation view uses it read-only and adds entries; the
// message editor takes the typed text from it. Conversations go on without
// formatting instead of going blank.
//
// The box is a rich edit control where the system has one, so that names
// can stand out and addresses in the text are links; otherwise a plain
// edit control, which shows the same text without either.
#pragma once

#include "base/ScopedHandle.h"
#include "ui/SubclsWnd.h"

#include <functional>
#include <string>
#include <vector>

class CPlainTextBox : public CSubclsWnd {
public:
    // A key press the box is offered first; true when the handler used it.
    using KeyHandler = std::function<bool(UINT key, bool ctrl, bool shift)>;
    // A link in the text was clicked (read-only boxes only).
    using LinkHandler = std::function<void(const std::wstring& url)>;

    // A piece of an entry with its own look.
    struct Run {
        std::wstring text;
        bool bold = false;
        COLORREF color = CLR_INVALID; // the window text colour
    };

    CPlainTextBox() = default;
    ~CPlainTextBox() override;

    // The box fills `parent`'s client area until moved; it sends its
    // notifications (EN_CHANGE) to `parent` as any edit control does, and the
    // parent hands them back through OnParentNotify.
    bool Create(HWND parent, int controlId, bool readOnly);
    void SetKeyHandler(KeyHandler handler) { keyHandler_ = std::move(handler); }
    void SetLinkHandler(LinkHandler handler) { linkHandler_ = std::move(handler); }
    bool IsRichEdit() const { return rich_; }

    // Adds one entry on a line of its own at the end and scrolls it into
    // view; line breaks inside may come as "\n" or "\r\n".
    void AppendEntry(const std::vector<Run>& runs);
    void AppendLines(const std::wstring& text) { AppendEntry({Run{text}}); }
    // Adds a picture on a line of its own: `dib` is a bottom-up 24-bit
    // device-independent bitmap of `width` x `height` pixels (header, then
    // rows). False where the box cannot show pictures (a plain edit control).
    bool AppendPicture(const std::string& dib, int width, int height);
    // Replaces what was typed; the caret goes to the end.
    void SetText(const std::wstring& text);
    // Puts `text` where the caret is, replacing a selection.
    void InsertText(const std::wstring& text);
    // The text with "\r\n" line breaks, and its length in characters.
    std::wstring Text() const;
    int Length() const;

    // WM_NOTIFY that the parent received from the box: true when it was the
    // box's own (a link clicked).
    bool OnParentNotify(const NMHDR* header);

    // The box's context menu, with each item enabled as it can be used now:
    // undo, redo, cut, copy, paste and select all; copy and select all when
    // read-only. Its ids are the messages that run the items.
    ScopedMenu MakeContextMenu() const;
    void RunMenuCommand(UINT id);
    static constexpr UINT kSelectAllCommand = 0x7F10;

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Insert(const std::wstring& text, bool bold, COLORREF color);
    void SelectAll();

    KeyHandler keyHandler_;
    LinkHandler linkHandler_;
    ScopedGdiObject font_;
    bool rich_ = false;
    bool readOnly_ = false;
    // The key-down that a handler used: its WM_CHAR must not type as well.
    bool swallowChar_ = false;
};
