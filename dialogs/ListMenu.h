// CListMenu: the grid of recently used pictures in the first item of the
// buddy icon picker's menu, two rows of four 48 x 48 cells. The menu draws
// the item through it; while the menu is open it also takes the menu's own
// window, so the open grid can be told apart from other menus.
#pragma once

#include "base/ScopedHandle.h"
#include "ui/SubclsWnd.h"

#include <windows.h>

#include <array>

class CListMenu : public CSubclsWnd {
public:
    static constexpr LRESULT kIdentifier = 0x534B0067;
    static constexpr int kCells = 8;
    static constexpr int kColumns = 4;
    static constexpr int kIconSide = 48;
    static constexpr int kSpacing = 53;
    static constexpr int kMargin = 5;
    static constexpr int kWidth = 217;
    static constexpr int kHeight = 115;

    CListMenu() = default;
    ~CListMenu() override;

    // Loads the pictures of the recent list. A missing, empty or unreadable
    // entry shows `stand-in` (the program's icon; not owned, may be null).
    void Load(HICON standIn);
    bool ShowsStandIn(int cell) const;

    // The cell under `point`, given from the grid's top-left corner; -1
    // between the cells and outside them.
    static int CellAt(POINT point);
    static RECT CellRect(int cell);

    int Hovered() const { return hovered_; }
    // True when the hovered cell changed (the grid must be drawn again).
    bool SetHovered(int cell);

    // Draws the grid with its top-left corner at `origin` on a `background`
    // field: off screen first, then copied, so hovering does not flicker.
    void Draw(HDC dc, POINT origin, COLORREF background) const;

    // Takes over the open menu's window; detaching happens with its end.
    bool AttachToMenu(HWND menuWindow);

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::array<ScopedIcon, kCells> pictures_;
    HICON standIn_ = nullptr;
    int hovered_ = -1;
};
