#include "dialogs/ListMenu.h"

#include "dialogs/OwnBuddyIcon.h"

#include <gdiplus.h>

#include <optional>

namespace {

// The picture scaled into an icon; null when it does not load (or the
// picture library is not running). Only files an icon could be are read.
HICON PictureIcon(const std::wstring& path)
{
    // Files judged too large are never decoded.
    if (path.empty() || JudgeIconFile(path) == IconFileVerdict::TooLarge)
        return nullptr;
    Gdiplus::Bitmap picture(path.c_str());
    if (picture.GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    Gdiplus::Bitmap icon(CListMenu::kIconSide, CListMenu::kIconSide, PixelFormat32bppARGB);
    if (icon.GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    {
        Gdiplus::Graphics graphics(&icon);
        // The icon starts fully transparent, and the picture is then stretched to the full square
        // whatever its shape.
        graphics.Clear(Gdiplus::Color(0, 255, 255, 255));
        if (graphics.DrawImage(&picture, 0, 0, CListMenu::kIconSide, CListMenu::kIconSide) != Gdiplus::Ok)
            return nullptr;
    }
    HICON handle = nullptr;
    return icon.GetHICON(&handle) == Gdiplus::Ok ? handle : nullptr;
}

} // namespace

CListMenu::~CListMenu() = default;

void CListMenu::Load(HICON standIn)
{
    standIn_ = standIn;
    for (int cell = 0; cell < kCells; ++cell)
        pictures_[static_cast<size_t>(cell)].reset(PictureIcon(RecentIcon(cell)));
}

bool CListMenu::ShowsStandIn(int cell) const
{
    return cell >= 0 && cell < kCells && !pictures_[static_cast<size_t>(cell)].valid();
}

RECT CListMenu::CellRect(int cell)
{
    // Cells are kSpacing apart in two rows. For example, cell 5 is in column 1 of the second row,
    // so left = 5 + 53 = 58, top = 5 + 53 = 58, and the rectangle is 58..111 on both axes.
    const int left = kMargin + kSpacing * (cell % kColumns);
    const int top = kMargin + (cell < kColumns ? 0 : kSpacing);
    return {left, top, left + kSpacing, top + kSpacing};
}

int CListMenu::CellAt(POINT point)
{
    for (int cell = 0; cell < kCells; ++cell) {
        const RECT rect = CellRect(cell);
        if (PtInRect(&rect, point))
            return cell;
    }
    return -1;
}

bool CListMenu::SetHovered(int cell)
{
    // Any out-of-range value counts as no hover; for example, 8 becomes -1.
    if (cell < -1 || cell >= kCells)
        cell = -1;
    if (cell == hovered_)
        return false;
    hovered_ = cell;
    return true;
}

void CListMenu::Draw(HDC dc, POINT origin, COLORREF background) const
{
    ScopedCompatibleDC memoryDc(CreateCompatibleDC(dc));
    ScopedGdiObject bitmap(CreateCompatibleBitmap(dc, kWidth, kHeight));
    if (!memoryDc || !bitmap)
        return;
    HDC memory = memoryDc.get();
    {
        // The inner scope deselects the bitmap before the bitmap and then the memory DC are
        // destroyed.
        ScopedSelectObject selected(memory, bitmap.get());
        const RECT all = {0, 0, kWidth, kHeight};
        ScopedGdiObject field(CreateSolidBrush(background));
        FillRect(memory, &all, static_cast<HBRUSH>(field.get()));
        for (int cell = 0; cell < kCells; ++cell) {
            const RECT rect = CellRect(cell);
            const HICON icon = pictures_[static_cast<size_t>(cell)].valid() ? pictures_[static_cast<size_t>(cell)].get()
                                                                            : standIn_;
            // The icon is centred in its cell: (53 - 48) / 2 = 2 pixels in from each side.
            const int inset = (kSpacing - kIconSide) / 2;
            if (icon)
                DrawIconEx(memory, rect.left + inset, rect.top + inset, icon, kIconSide, kIconSide, 0, nullptr,
                           DI_NORMAL);
            if (cell == hovered_) {
                // The hover frame is two pixels wide, drawn once on the cell edge and once one
                // pixel inside it.
                ScopedGdiObject frame(CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT)));
                FrameRect(memory, &rect, static_cast<HBRUSH>(frame.get()));
                RECT inner = rect;
                InflateRect(&inner, -1, -1);
                FrameRect(memory, &inner, static_cast<HBRUSH>(frame.get()));
            }
        }
        BitBlt(dc, origin.x, origin.y, kWidth, kHeight, memory, 0, 0, SRCCOPY);
    }
}

bool CListMenu::AttachToMenu(HWND menuWindow)
{
    if (Hwnd() == menuWindow)
        return true;
    if (Hwnd())
        Detach();
    if (!Attach(menuWindow, 0))
        return false;
    // The style is ORed in, so the menu window's other style bits stay as they are.
    SetWindowLongPtrW(menuWindow, GWL_STYLE, GetWindowLongPtrW(menuWindow, GWL_STYLE) | WS_CLIPCHILDREN);
    return true;
}

LRESULT CListMenu::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A sender can recognise the grid's menu window by this answer to WM_USER.
    if (message == WM_USER)
        return kIdentifier;
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
