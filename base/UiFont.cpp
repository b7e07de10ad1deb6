#include "base/UiFont.h"

#include "base/AppState.h"

HFONT UiFont()
{
    HFONT font = App().uiFont.Normal();
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int UiFontHeight()
{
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
