// A top-level window's outer size for the client area it is meant to have.
#pragma once

#include <windows.h>

// The window's size, frame included, around a client area of `client`.
SIZE OuterSizeForClient(SIZE client, DWORD style, DWORD exStyle);

// Keeps the user from sizing the window's client area below `client`
// (for WM_GETMINMAXINFO).
void SetMinimumClientSize(MINMAXINFO& info, SIZE client, DWORD style, DWORD exStyle);
