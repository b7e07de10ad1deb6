/*
 * Tracks the splitter drag of a conversation window. OnButtonDown starts the drag on the strip,
 * OnMouseMove turns the pointer's height into editorHeight_, and OnButtonUp ends the drag and
 * stores that height.
 */
#include "conversation/ChatSplitter.h"

#include "base/AppState.h"

#include <algorithm>

namespace {

constexpr wchar_t kPlacementSection[] = L"WndPos";
constexpr wchar_t kEditorHeightKey[] = L"ChatInput";
constexpr int kMinimumPaneHeight = 20;

} // namespace

int CChatSplitter::EditorHeight() const
{
    if (editorHeight_ > 0)
        return editorHeight_;
    const int height = Settings().GetInt(kPlacementSection, kEditorHeightKey, kDefaultEditorHeight);
    // A kept value outside 21..1999 falls back to 80.
    return height > 20 && height < 2000 ? height : kDefaultEditorHeight;
}

RECT CChatSplitter::Strip(HWND window, HWND editor) const
{
    RECT client = {};
    GetClientRect(window, &client);
    RECT place = {};
    if (editor) {
        GetWindowRect(editor, &place);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    }
    // A kHeight-pixel band just above the editor's top edge, across the whole client width.
    return RECT{0, place.top - kHeight, client.right, place.top};
}

bool CChatSplitter::OnButtonDown(HWND window, HWND editor, POINT point)
{
    const RECT strip = Strip(window, editor);
    if (!editor || !PtInRect(&strip, point))
        return false;
    dragging_ = true;
    // Capture, plus a cursor clipped to the client area, keeps the moves coming here until
    // release.
    SetCapture(window);
    RECT client = {};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    ClipCursor(&client);
    return true;
}

bool CChatSplitter::OnMouseMove(HWND window, POINT point)
{
    if (!dragging_)
        return false;
    RECT client = {};
    GetClientRect(window, &client);
    const int height = client.bottom - point.y;
    // The editor gets the pixels below the pointer and leaves at least 20 for the view. With a
    // client 300 high and y 100 it gets 200, capped at 276; std::max keeps the cap at least 20, as
    // std::clamp needs.
    editorHeight_ = std::clamp(height, kMinimumPaneHeight,
                               std::max<int>(kMinimumPaneHeight, client.bottom - kMinimumPaneHeight - kHeight));
    return true;
}

void CChatSplitter::OnButtonUp(HWND window)
{
    if (!dragging_)
        return;
    dragging_ = false;
    ClipCursor(nullptr);
    if (GetCapture() == window)
        ReleaseCapture();
    if (editorHeight_ > 0)
        Settings().WriteInt(kPlacementSection, kEditorHeightKey, editorHeight_);
}
