// CColourPickerMenu: a small owner-drawn popup menu for choosing a colour:
// a palette picture to click into, "More Colors..." for the system colour
// dialog and, when asked for, a switch between two colour targets (two boxes
// side by side) and "Default" for the current target's default colour.
//
// The main window carries one as the colour submenu of its View menu (target
// 0 its background, target 1 its text); the message editor pops one up from
// each colour button. Clicks on the target boxes and the palette are seen by
// a message filter hook while the menu is open: a box click switches the
// target and keeps the menu open; a palette click reads the colour under the
// pointer and lets the menu close with kColourPaletteItem.
#pragma once

#include "base/ScopedHandle.h"
#include "ui/SubclsWnd.h"

// All bits set: no colour picked (or no default given).
constexpr COLORREF kNoColour = 0xFFFFFFFF;

enum ColourPickerItem : UINT {
    kColourSelectorItem = 17000,
    kColourDefaultItem = 17001,
    kColourPaletteItem = 17002,
    kColourMoreItem = 17003,
};

// Media library pictures of the menu.
constexpr int kPaletteBitmapId = 117;
constexpr int kBackgroundTargetIconId = 160;
constexpr int kTextTargetIconId = 107;
constexpr int kPaletteWidth = 105;
constexpr int kPaletteHeight = 97;

class CColourPickerMenu : public CSubclsWnd {
public:
    CColourPickerMenu() = default;
    ~CColourPickerMenu() override;

    // Makes the picker's hidden window and, once, its menu. `defaults` holds
    // the two targets' default colours (read only with `withDefaults`).
    // True when both exist.
    bool Build(const COLORREF* defaults, bool withDefaults, bool withSelector);
    HMENU Menu() const { return menu_.get(); }
    // Gives the menu away (to a menu that will destroy it with itself).
    HMENU ReleaseMenu() { return menu_.release(); }

    // Pops the menu up (building it plain when needed) with `flags` of
    // TrackPopupMenuEx. Returns the chosen item, 0 for none; for "More
    // Colors..." the dialog is shown for `dialogOwner` and the result is
    // whether it was confirmed.
    int Track(UINT flags, int x, int y, HWND dialogOwner, const RECT* exclude);
    // The system colour dialog; on OK the colour becomes the current
    // target's picked colour.
    bool ChooseMoreColour(HWND owner, COLORREF initial);

    COLORREF Picked(int target) const { return ValidTarget(target) ? picked_[target] : kNoColour; }
    COLORREF Default(int target) const { return ValidTarget(target) ? defaults_[target] : kNoColour; }
    // The target all pickers work on: 0 or 1.
    static int CurrentTarget();
    static void SetCurrentTarget(int target);

    // For a window whose own menu holds this one: the click hook runs
    // between these calls (from WM_ENTERMENULOOP to WM_EXITMENULOOP).
    void BeginMenuLoop();
    void EndMenuLoop();

    // WM_MEASUREITEM / WM_DRAWITEM of the menu's items; false for others.
    bool MeasureItem(MEASUREITEMSTRUCT& measure) const;
    bool DrawItem(const DRAWITEMSTRUCT& draw);

    // What a left press on the open menu does. `client` is in the menu
    // window's client coordinates: the index of the target box there, -1
    // for none (boxes are known once the selector has been drawn).
    int SelectorBoxAt(POINT client) const;
    // The palette picture inside the palette item's rectangle.
    static RECT PaletteRect(const RECT& item);
    // Reads the palette colour at `point` (same coordinates as `item`) into
    // the current target's picked colour; false outside the picture.
    bool PickFromPalette(const RECT& item, POINT point);
    // A press at `screen` over `menuWindow`: true when it is swallowed (a
    // target box was hit, so the menu stays open).
    bool OnMenuPress(HWND menuWindow, POINT screen);

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static bool ValidTarget(int target) { return target == 0 || target == 1; }
    static LRESULT CALLBACK FilterProc(int code, WPARAM wParam, LPARAM lParam);
    bool BuildMenu(bool withDefaults, bool withSelector);
    void DrawSelector(HDC dc, const RECT& item);
    void DrawTextItem(HDC dc, const RECT& item, bool selected, UINT textId, int indent, bool swatch) const;
    void DrawPalette(HDC dc, const RECT& item) const;
    HBITMAP Palette();

    ScopedMenu menu_;
    ScopedGdiObject palette_;
    RECT boxes_[2] = {};
    COLORREF defaults_[2] = {kNoColour, kNoColour};
    COLORREF picked_[2] = {kNoColour, kNoColour};
};
