/*
 * Supplies the interface fonts and line height, preferring the program's fonts in App() and
 * falling back to the stock GUI font or to fonts built from it.
 */
#include "base/UiFont.h"

#include "base/AppState.h"

HFONT UiFont()
{
    HFONT font = App().uiFont.Normal();
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int UiFontHeight()
{
    // A positive stored height wins; otherwise the font is measured on the screen's device
    // context, whose old font is put back before release.
    if (App().uiFont.height > 0)
        return App().uiFont.height;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, UiFont());
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return metrics.tmHeight;
}

namespace {

HFONT FallbackFont(const LOGFONTW& description)
{
    // Made once and kept for the life of the process, like the stock fonts
    // they stand in for.
    return CreateFontIndirectW(&description);
}

} // namespace

HFONT UiBoldFont()
{
    if (HFONT font = App().uiFont.Bold())
        return font;
    // Built on the first call that finds no program bold font; if creation fails, the normal
    // interface font serves.
    static HFONT fallback = [] {
        LOGFONTW description = {};
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(description), &description);
        description.lfWeight = FW_BOLD;
        return FallbackFont(description);
    }();
    return fallback ? fallback : UiFont();
}

HFONT SymbolFont()
{
    if (HFONT font = App().symbolFont.Normal())
        return font;
    static HFONT fallback = FallbackFont(SymbolFontDescription());
    return fallback ? fallback : UiFont();
}
