// CChatSplitter: the strip between a conversation's view and its editor.
// Dragging it gives the editor more or less height; the height a drag ends
// with is kept ("WndPos"/"ChatInput") for the windows opened after.
#pragma once

#include <windows.h>

class CChatSplitter {
public:
    static constexpr int kHeight = 4;
    static constexpr int kDefaultEditorHeight = 80;

    // The editor's height: the dragged one, else the kept one.
    int EditorHeight() const;
    // The strip above `editor` in `window`.
    RECT Strip(HWND window, HWND editor) const;
    bool Dragging() const { return dragging_; }

    // A press on the strip starts a drag; false when the press is elsewhere.
    bool OnButtonDown(HWND window, HWND editor, POINT point);
    // True when the editor's height changed: the window lays itself out.
    bool OnMouseMove(HWND window, POINT point);
    void OnButtonUp(HWND window);

private:
    bool dragging_ = false;
    int editorHeight_ = 0;
};
