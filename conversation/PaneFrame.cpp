/*
 * Paints the pane frame: the client area is filled with the button face colour. Then each given y
 * gets a one-pixel line drawn as two horizontal gradients that meet at a darker shade in the
 * middle.
 */
#include "conversation/PaneFrame.h"

#include "base/ScopedHandle.h"

#include <shlwapi.h>

namespace {

// The shade of the lines: the face colour made darker.
constexpr int kFrameLumaShift = -400;

TRIVERTEX Vertex(LONG x, LONG y, COLORREF color)
{
    TRIVERTEX v = {};
    v.x = x;
    v.y = y;
    // TRIVERTEX takes 16-bit channels, so each 8-bit value is moved to the high byte: 0xC0 becomes
    // 0xC000.
    v.Red = static_cast<COLOR16>(GetRValue(color) << 8);
    v.Green = static_cast<COLOR16>(GetGValue(color) << 8);
    v.Blue = static_cast<COLOR16>(GetBValue(color) << 8);
    return v;
}

} // namespace

void PaintPaneFrame(HDC dc, const RECT& client, const std::vector<LONG>& lines)
{
    if (!dc || IsRectEmpty(&client))
        return;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    ScopedGdiObject brush(CreateSolidBrush(face));
    if (brush)
        FillRect(dc, &client, static_cast<HBRUSH>(brush.get()));
    const COLORREF shade = ColorAdjustLuma(face, kFrameLumaShift, TRUE);
    const LONG middle = client.right / 2;
    for (LONG y : lines) {
        // Vertices 0 and 1 are the left half's corners, face at x 0 to shade at the middle.
        // Vertices 2 and 3 are the right half's, shade back to face at the right edge. The y + 1
        // makes each rectangle one pixel tall.
        TRIVERTEX points[] = {Vertex(0, y, face), Vertex(middle, y + 1, shade), Vertex(middle, y, shade),
                              Vertex(client.right, y + 1, face)};
        GRADIENT_RECT halves[] = {{0, 1}, {2, 3}};
        GradientFill(dc, points, 4, halves, 2, GRADIENT_FILL_RECT_H);
    }
}
