// The user-interface font as the windows put it on their controls: the
// program's font, or the stock GUI font before the program has made one
// (tests, or a start-up that could not read the system's font).
#pragma once

#include <windows.h>

HFONT UiFont();
// The pixel height of a line of that font.
int UiFontHeight();

// The bold face of the user-interface font (headers), and the symbol font
// whose letters are glyphs ("u" a drop-down arrow, "t" a right arrow). Both
// fall back to fonts made once from the stock font when the program has none.
HFONT UiBoldFont();
HFONT SymbolFont();
