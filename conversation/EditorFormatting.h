// CEditorFormatting: the message editor's formatting, through the page's
// editing commands: what they report at the caret or for the whole text
// (the font record a new message starts with, the wrappers that describe
// the formatting around the caret), applying a record, and the colour and
// size the format toolbar's buttons choose. In a simple editor each choice
// applies to the whole text.
#pragma once

#include "conversation/FontRecord.h"
#include "conversation/MessageHtml.h"

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

class CIEBrowser;

class CEditorFormatting {
public:
    // Where colours come from; false when the user cancelled.
    // `anchor` is the button on the screen, which a picker opens below.
    using ColorPicker = std::function<bool(HWND owner, int button, const RECT& anchor, COLORREF* color)>;

    explicit CEditorFormatting(CIEBrowser& page);

    void SetSimple(bool simple) { simple_ = simple; }
    void SetColorPicker(ColorPicker picker) { colorPicker_ = std::move(picker); }

    // Whether the command (IDM_BOLD, ...) is on at the caret.
    bool IsLatched(DWORD command);
    bool ReadFormat(FontRecord* record);
    void ApplyFormat(const FontRecord& record, bool asDefault);
    CurrentFormat ReadCurrentFormat();

    // The font dialog of the page.
    void ChooseFont();
    // The colour of the text, its background or the page, for `button`.
    void ChooseColor(HWND owner, int button, const RECT& anchor);
    // A size from 1 to 7, from a menu below `button` (screen coordinates).
    void ChooseSize(HWND owner, const RECT& button);

private:
    void Run(DWORD command, VARIANT* value = nullptr);
    std::optional<long> CommandNumber(DWORD command);
    std::optional<std::wstring> CommandText(DWORD command);
    void SelectAllIfSimple();

    CIEBrowser& page_;
    bool simple_ = false;
    ColorPicker colorPicker_;
};
