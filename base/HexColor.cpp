/*
 * Converts between COLORREF values and six-digit hex text, building the text with swprintf and
 * checking each digit with HexDigitValue.
 */
#include "base/HexColor.h"

#include "base/StringConv.h"

#include <cwchar>

std::wstring ColorToHex(COLORREF color)
{
    wchar_t text[8] = {};
    swprintf(text, ARRAYSIZE(text), L"#%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
    return text;
}

std::optional<COLORREF> ParseHexColor(const std::wstring& text)
{
    const std::wstring digits = !text.empty() && text[0] == L'#' ? text.substr(1) : text;
    if (digits.size() != 6)
        return std::nullopt;
    int parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        const int high = HexDigitValue(digits[2 * i]);
        const int low = HexDigitValue(digits[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Each pair is high * 16 + low, so "#1A2B3C" gives red 26, green 43 and blue 60; a non-hex
        // character anywhere gives nothing.
        parts[i] = high * 16 + low;
    }
    return RGB(parts[0], parts[1], parts[2]);
}
