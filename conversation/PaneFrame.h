// The frame the conversation view and the editor draw around their browser
// control: the button face, with a line at each given height that darkens
// towards the middle of the pane and fades back to the face colour.
#pragma once

#include <windows.h>

#include <vector>

void PaintPaneFrame(HDC dc, const RECT& client, const std::vector<LONG>& lines);
