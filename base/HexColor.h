// Colours as HTML writes them: "#RRGGBB". The views, the editor and the
// message markup all speak to the browser control in this form.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

// "#RRGGBB" of a COLORREF (whose low byte is red), in capitals.
std::wstring ColorToHex(COLORREF color);
// "#rrggbb" or "rrggbb" (either case); nothing for anything else.
std::optional<COLORREF> ParseHexColor(const std::wstring& text);
