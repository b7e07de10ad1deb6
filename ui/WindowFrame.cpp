/*
 * Turns a wanted client size into a window size with AdjustWindowRectEx, without a menu, and uses
 * it as the minimum tracking size.
 */
#include "ui/WindowFrame.h"

SIZE OuterSizeForClient(SIZE client, DWORD style, DWORD exStyle)
{
    RECT frame = {0, 0, client.cx, client.cy};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

void SetMinimumClientSize(MINMAXINFO& info, SIZE client, DWORD style, DWORD exStyle)
{
    const SIZE outer = OuterSizeForClient(client, style, exStyle);
    info.ptMinTrackSize.x = outer.cx;
    info.ptMinTrackSize.y = outer.cy;
}
