/*
 * Draws a strip of notices, each an optional 16-pixel icon beside word-wrapped text, above a
 * one-pixel line at the bar's bottom. Arrange is the single layout pass: HeightForWidth runs it on
 * a memory DC to size the bar, and Paint runs it again to place each icon and text, so both agree
 * while they select the same font. Create makes the child window once. Clear drops the notices and
 * destroys the window, so later notices are only kept until Create makes a window again. WM_PAINT
 * draws through an off-screen bitmap.
 */
#include "buddylist/InfoBar.h"

#include "base/FontSet.h"
#include "base/TextMeasure.h"
#include "ui/PaneWnd.h"
#include "ui/WindowKinds.h"

namespace {

constexpr int kMargin = 4;      // around the notices
constexpr int kIconSize = 16;
constexpr int kIconGap = 6;     // between an icon and its text
constexpr int kNoticeGap = 4;   // between two notices
constexpr int kBorder = 1;      // the line under the bar

// Wrapped at spaces, and inside a word too long for a line (an address, a
// screen name) rather than cutting it off; "&" is a character, not a prefix.
constexpr UINT kTextFlags = DT_LEFT | DT_TOP | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;

} // namespace

CInfoBar::~CInfoBar()
{
    if (HWND hwnd = Hwnd())
        DestroyWindow(hwnd);
}

bool CInfoBar::Create(HWND parent)
{
    // Calling Create while the window exists does nothing and reports success.
    if (Hwnd())
        return true;
    if (!RegisterPaneClass())
        return false;
    HWND hwnd = CreateWindowExW(0, kPaneClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd)
        return false;
    // If attaching fails, the new window is destroyed here so none is left that this object does
    // not track.
    if (!Attach(hwnd, kKindInfoBar)) {
        DestroyWindow(hwnd);
        return false;
    }
    return true;
}

void CInfoBar::AddNotice(HICON icon, const std::wstring& text)
{
    notices_.push_back({icon, text});
    // Only a repaint is requested; nothing here resizes the bar for the added text.
    if (Hwnd())
        InvalidateRect(Hwnd(), nullptr, FALSE);
}

void CInfoBar::Clear()
{
    notices_.clear();
    if (HWND hwnd = Hwnd())
        DestroyWindow(hwnd);
}

bool CInfoBar::HasNotices() const
{
    return !notices_.empty();
}

std::vector<std::wstring> CInfoBar::Texts() const
{
    std::vector<std::wstring> texts;
    for (const Notice& notice : notices_)
        texts.push_back(notice.text);
    return texts;
}

HFONT CInfoBar::Font() const
{
    // The font is made on first use and cached in font_. If creation fails, the stock GUI font is
    // returned and creation is tried again on the next call.
    if (!font_) {
        const LOGFONTW description = UiFontDescription();
        font_.reset(CreateFontIndirectW(&description));
    }
    return font_ ? static_cast<HFONT>(font_.get()) : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int CInfoBar::Arrange(HDC dc, int width, std::vector<Placement>* placements) const
{
    if (notices_.empty())
        return 0;
    // Text starts at 4 + 16 + 6 = 26 pixels from the left.
    const int textLeft = kMargin + kIconSize + kIconGap;
    // However narrow the bar, the text keeps a column to wrap into.
    const int textWidth = width - textLeft - kMargin > 1 ? width - textLeft - kMargin : 1;
    int top = kMargin;
    for (const Notice& notice : notices_) {
        SIZE size = {textWidth, 0};
        MeasureText(dc, notice.text.c_str(), static_cast<int>(notice.text.size()), kTextFlags, size);
        // A row is as tall as its text or its icon, whichever is taller.
        const int rowHeight = size.cy > kIconSize ? size.cy : kIconSize;
        if (placements) {
            Placement placement = {};
            // A text lower than its icon sits level with the icon's middle.
            const int textTop = top + (rowHeight - size.cy) / 2;
            placement.icon = {kMargin, top, kMargin + kIconSize, top + kIconSize};
            placement.text = {textLeft, textTop, textLeft + textWidth, textTop + size.cy};
            placements->push_back(placement);
        }
        top += rowHeight + kNoticeGap;
    }
    // The gap after the last notice is taken back, then the bottom margin and border are added.
    // Example: one 16-pixel row gives 4 + 16 + 4 = 24, minus 4, plus 4 and 1, so 25.
    return top - kNoticeGap + kMargin + kBorder;
}

int CInfoBar::HeightForWidth(int width) const
{
    if (notices_.empty())
        return 0;
    // The screen DC is released at once; only the compatible memory DC is kept for measuring.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (!dc)
        return 0;
    int height = 0;
    {
        // The font stays selected only for this block, so it is put back before DeleteDC.
        ScopedSelectObject font(dc, Font());
        height = Arrange(dc, width, nullptr);
    }
    DeleteDC(dc);
    return height;
}

void CInfoBar::Paint(HDC dc, const RECT& client) const
{
    RECT body = client;
    // The bottom kBorder pixels become the shadow line, and the rest is filled with the tooltip
    // background colour.
    body.bottom -= kBorder;
    FillRect(dc, &body, GetSysColorBrush(COLOR_INFOBK));
    RECT border = client;
    border.top = border.bottom - kBorder;
    FillRect(dc, &border, GetSysColorBrush(COLOR_3DSHADOW));

    ScopedSelectObject font(dc, Font());
    std::vector<Placement> placements;
    Arrange(dc, client.right - client.left, &placements);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    // Arrange pushes one placement per notice in order, so index i pairs each placement with its
    // notice.
    for (size_t i = 0; i < placements.size(); ++i) {
        const Notice& notice = notices_[i];
        if (notice.icon)
            DrawIconEx(dc, placements[i].icon.left, placements[i].icon.top, notice.icon, kIconSize, kIconSize, 0,
                       nullptr, DI_NORMAL);
        RECT text = placements[i].text;
        DrawTextW(dc, notice.text.c_str(), static_cast<int>(notice.text.size()), &text, kTextFlags);
    }
}

void CInfoBar::OnPaint(HWND hwnd)
{
    PAINTSTRUCT paint = {};
    HDC dc = BeginPaint(hwnd, &paint);
    RECT client;
    GetClientRect(hwnd, &client);
    // Drawn off-screen first: the bar is repainted on every resize of the
    // main window and would flicker otherwise.
    HDC memory = CreateCompatibleDC(dc);
    // A zero-sized client area would ask for a zero-sized bitmap, so each side is at least 1.
    ScopedGdiObject bitmap(CreateCompatibleBitmap(dc, client.right > 0 ? client.right : 1,
                                                  client.bottom > 0 ? client.bottom : 1));
    if (memory && bitmap) {
        {
            ScopedSelectObject selected(memory, bitmap.get());
            Paint(memory, client);
            BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        }
    } else {
        // If the memory DC or bitmap could not be made, drawing goes straight to the window's DC
        // instead.
        Paint(dc, client);
    }
    if (memory)
        DeleteDC(memory);
    EndPaint(hwnd, &paint);
}

LRESULT CInfoBar::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        // Returning 1 reports the background as erased; Paint fills the whole client area itself.
        return 1;
    case WM_PAINT:
        OnPaint(hwnd);
        return 0;
    // The DC in wParam is drawn into directly, without the off-screen bitmap.
    case WM_PRINTCLIENT: {
        RECT client;
        GetClientRect(hwnd, &client);
        Paint(reinterpret_cast<HDC>(wParam), client);
        return 0;
    }
    default:
        return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
    }
}
