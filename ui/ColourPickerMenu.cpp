/*
 * Builds and runs an owner-drawn popup menu whose items are measured and drawn by a hidden
 * message-only window's WindowProc. While a menu loop is active, a WH_MSGFILTER hook routes left
 * presses to OnMenuPress. A press on a target box switches the shared target, repaints the menu
 * window, and is swallowed together with its release. A press on the palette reads the pixel under
 * the pointer into picked_ and lets the menu close normally. The current target, the open picker
 * and the hook are file-level globals, so one hook runs at a time and all pickers share one
 * target.
 */
#include "ui/ColourPickerMenu.h"

#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "base/ShellDialogs.h"
#include "base/UiFont.h"
#include "ui/OffscreenDC.h"
#include "ui/PaneWnd.h"

#include <shlwapi.h>

#include <algorithm>
#include <string>

namespace {

// Selector boxes sit kBoxGap pixels either side of the selector item's centre, and each is
// kBoxSize square.
constexpr int kBoxSize = 20;
constexpr int kBoxGap = 2;
constexpr int kSelectorWidth = 40;
constexpr int kSelectorHeight = 22;
constexpr int kTextItemWidth = 78;
constexpr int kPaletteItemWidth = 97;
constexpr int kPaletteItemHeight = 101;
constexpr int kSwatchRight = 22;
constexpr int kSwatchTextIndent = 26;

// Index into defaults_ and picked_, kept at 0 or 1 because SetCurrentTarget ignores other values;
// every picker shares it.
int g_currentTarget = 0;
// The picker whose loop holds the hook; FilterProc forwards presses to it, and only that picker's
// EndMenuLoop clears it.
CColourPickerMenu* g_openPicker = nullptr;
// Non-null while a loop is active, which makes any further BeginMenuLoop a no-op.
HHOOK g_filterHook = nullptr;
// A swallowed press on a target box: its release is swallowed too, or the
// menu would take the release as the choice of the selector item and close.
bool g_swallowRelease = false;

// The highlight colour lightened for the chosen box's fill: luminance moves
// 70% of the way to white. Worked out here because Wine's ColorAdjustLuma
// ignores its scaled mode.
COLORREF Lightened(COLORREF colour)
{
    // HLS components run 0..240 here; e.g. luminance 120 becomes 120 + 120 * 700 / 1000 = 204,
    // with hue and saturation kept.
    WORD hue = 0, luminance = 0, saturation = 0;
    ColorRGBToHLS(colour, &hue, &luminance, &saturation);
    const int lighter = luminance + (240 - luminance) * 700 / 1000;
    return ColorHLSToRGB(hue, static_cast<WORD>(std::min(lighter, 240)), saturation);
}

void FillWith(HDC dc, const RECT& rect, COLORREF colour)
{
    // Fills with the stock DC brush coloured by SetDCBrushColor, so no brush is created or freed
    // per call.
    SetDCBrushColor(dc, colour);
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void FrameWith(HDC dc, const RECT& rect, COLORREF colour)
{
    SetDCBrushColor(dc, colour);
    FrameRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

bool IsMenuWindow(HWND hwnd)
{
    wchar_t name[16] = {};
    // The match on the class name is exact; the 16-slot buffer truncates any longer name, which
    // then cannot match.
    return hwnd && GetClassNameW(hwnd, name, ARRAYSIZE(name)) && wcscmp(name, L"#32768") == 0;
}

} // namespace

// Unhooks first if this picker still owns the hook, so FilterProc cannot reach a destroyed object;
// then the hidden window goes.
CColourPickerMenu::~CColourPickerMenu()
{
    if (g_openPicker == this)
        EndMenuLoop();
    if (Hwnd() && IsWindow(Hwnd()))
        DestroyWindow(Hwnd());
}

int CColourPickerMenu::CurrentTarget()
{
    return g_currentTarget;
}

void CColourPickerMenu::SetCurrentTarget(int target)
{
    if (ValidTarget(target))
        g_currentTarget = target;
}

bool CColourPickerMenu::Build(const COLORREF* defaults, bool withDefaults, bool withSelector)
{
    // The window is made once, with HWND_MESSAGE as parent, only to receive the menu's
    // WM_MEASUREITEM and WM_DRAWITEM.
    if (!Hwnd()) {
        RegisterMainClass();
        HWND hwnd = CreateWindowExW(0, kMainClassName, L"", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        if (!hwnd) {
            ShowErrorBox(nullptr, 0, MB_ICONERROR);
            return false;
        }
        Attach(hwnd, 0);
    }
    // Defaults are copied on every call that supplies them, even when the menu already exists.
    if (withDefaults && defaults) {
        defaults_[0] = defaults[0];
        defaults_[1] = defaults[1];
    }
    // The first build fixes the menu's items, and later flags do not change it; after ReleaseMenu
    // the next call builds a fresh menu.
    if (!menu_)
        BuildMenu(withDefaults, withSelector);
    return Hwnd() && menu_;
}

bool CColourPickerMenu::BuildMenu(bool withDefaults, bool withSelector)
{
    // Items come in the order selector, default, palette, More; they carry no text because
    // WindowProc draws each one.
    menu_.reset(CreatePopupMenu());
    if (!menu_)
        return false;
    if (withSelector)
        AppendMenuW(menu_.get(), MF_OWNERDRAW, kColourSelectorItem, nullptr);
    if (withDefaults)
        AppendMenuW(menu_.get(), MF_OWNERDRAW, kColourDefaultItem, nullptr);
    AppendMenuW(menu_.get(), MF_OWNERDRAW, kColourPaletteItem, nullptr);
    AppendMenuW(menu_.get(), MF_OWNERDRAW, kColourMoreItem, nullptr);
    return true;
}

void CColourPickerMenu::BeginMenuLoop()
{
    if (g_filterHook)
        return;
    g_openPicker = this;
    g_swallowRelease = false;
    // A thread-local message filter hook sees the modal menu loop's messages before the menu acts
    // on them.
    g_filterHook = SetWindowsHookExW(WH_MSGFILTER, &CColourPickerMenu::FilterProc, nullptr, GetCurrentThreadId());
}

void CColourPickerMenu::EndMenuLoop()
{
    if (g_openPicker != this)
        return;
    if (g_filterHook)
        UnhookWindowsHookEx(g_filterHook);
    g_filterHook = nullptr;
    g_openPicker = nullptr;
}

LRESULT CALLBACK CColourPickerMenu::FilterProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == MSGF_MENU && g_openPicker) {
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        if (message->message == WM_LBUTTONDOWN) {
            const POINT screen = message->pt;
            // A nonzero return from the filter hook keeps the message from the menu.
            g_swallowRelease = g_openPicker->OnMenuPress(WindowFromPoint(screen), screen);
            if (g_swallowRelease)
                return 1;
        } else if (message->message == WM_LBUTTONUP && g_swallowRelease) {
            // Only the release that follows a swallowed press is eaten; clearing the flag lets
            // later releases through.
            g_swallowRelease = false;
            return 1;
        }
    }
    return CallNextHookEx(g_filterHook, code, wParam, lParam);
}

bool CColourPickerMenu::OnMenuPress(HWND menuWindow, POINT screen)
{
    // Only presses on a menu window that shows this picker's own menu count, as MN_GETHMENU checks
    // below.
    if (!IsMenuWindow(menuWindow) || !menu_)
        return false;
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    if (menu != menu_.get())
        return false;
    // With a null window, MenuItemFromPoint takes screen coordinates; a negative index means no
    // item is under the point.
    const int index = MenuItemFromPoint(nullptr, menu, screen);
    if (index < 0)
        return false;
    const UINT id = GetMenuItemID(menu, index);
    if (id == kColourSelectorItem) {
        POINT client = screen;
        ScreenToClient(menuWindow, &client);
        const int box = SelectorBoxAt(client);
        if (box < 0)
            return false;
        // Repainting at once shows the newly highlighted box while the menu stays open; a press on
        // the box already current is still swallowed.
        if (box != g_currentTarget) {
            g_currentTarget = box;
            InvalidateRect(menuWindow, nullptr, TRUE);
            UpdateWindow(menuWindow);
        }
        return true;
    }
    if (id == kColourPaletteItem) {
        RECT item = {};
        // GetMenuItemRect gives screen coordinates, the same as `screen`. The palette press is not
        // swallowed, so the menu closes with kColourPaletteItem after picked_ is set.
        if (GetMenuItemRect(nullptr, menu, static_cast<UINT>(index), &item))
            PickFromPalette(item, screen);
    }
    return false;
}

int CColourPickerMenu::SelectorBoxAt(POINT client) const
{
    for (int box = 0; box < 2; ++box) {
        if (PtInRect(&boxes_[box], client))
            return box;
    }
    return -1;
}

RECT CColourPickerMenu::PaletteRect(const RECT& item)
{
    // Centres the fixed-size picture in the item; e.g. an item 120 wide starting at x = 10 gives
    // left 10 + (120 - 105) / 2 = 17.
    const int left = item.left + (item.right - item.left - kPaletteWidth) / 2;
    const int top = item.top + (item.bottom - item.top - kPaletteHeight) / 2;
    return {left, top, left + kPaletteWidth, top + kPaletteHeight};
}

HBITMAP CColourPickerMenu::Palette()
{
    // Loaded on first use and kept for the picker's lifetime; a failed load is tried again on the
    // next call.
    if (!palette_)
        palette_.reset(LoadMediaBitmap(kPaletteBitmapId));
    return static_cast<HBITMAP>(palette_.get());
}

bool CColourPickerMenu::PickFromPalette(const RECT& item, POINT point)
{
    const RECT palette = PaletteRect(item);
    HBITMAP bitmap = Palette();
    if (!PtInRect(&palette, point) || !bitmap)
        return false;
    ScopedWindowDC screen(nullptr);
    HDC dc = CreateCompatibleDC(screen.get());
    if (!dc)
        return false;
    HGDIOBJ previous = SelectObject(dc, bitmap);
    // The point minus the picture's corner gives the bitmap pixel; e.g. point (60,50) with the
    // picture at (17,12) reads pixel (43,38).
    const COLORREF colour = GetPixel(dc, point.x - palette.left, point.y - palette.top);
    SelectObject(dc, previous);
    DeleteDC(dc);
    // CLR_INVALID from GetPixel leaves the picked colour unchanged.
    if (colour == CLR_INVALID)
        return false;
    picked_[g_currentTarget] = colour;
    return true;
}

bool CColourPickerMenu::ChooseMoreColour(HWND owner, COLORREF initial)
{
    COLORREF colour = initial;
    // A cancelled dialog leaves picked_ unchanged.
    if (!ChooseColour(owner, colour))
        return false;
    picked_[g_currentTarget] = colour;
    return true;
}

int CColourPickerMenu::Track(UINT flags, int x, int y, HWND dialogOwner, const RECT* exclude)
{
    // A menu not built yet gets neither selector nor default item here; a menu built earlier keeps
    // its items.
    if (!Build(nullptr, false, false))
        return 0;
    TPMPARAMS params = {};
    params.cbSize = sizeof(params);
    if (exclude)
        params.rcExclude = *exclude;
    // The hook is active only for the modal TrackPopupMenuEx call.
    BeginMenuLoop();
    // The picker's own window owns the menu, so the items' measuring and
    // drawing come here, and the choice comes back as the return value.
    const int chosen = TrackPopupMenuEx(menu_.get(), flags | TPM_RETURNCMD | TPM_NONOTIFY, x, y, Hwnd(),
                                        exclude ? &params : nullptr);
    EndMenuLoop();
    // More always opens the dialog starting at red and returns 1 only when it is confirmed.
    if (chosen == kColourMoreItem)
        return ChooseMoreColour(dialogOwner, RGB(255, 0, 0)) ? 1 : 0;
    return chosen;
}

bool CColourPickerMenu::MeasureItem(MEASUREITEMSTRUCT& measure) const
{
    if (measure.CtlType != ODT_MENU)
        return false;
    switch (measure.itemID) {
    case kColourSelectorItem:
        measure.itemWidth = kSelectorWidth;
        measure.itemHeight = kSelectorHeight;
        return true;
    case kColourDefaultItem:
    case kColourMoreItem:
        measure.itemWidth = kTextItemWidth;
        // Text rows are the UI font's height plus 6 pixels of padding.
        measure.itemHeight = UiFontHeight() + 6;
        return true;
    case kColourPaletteItem:
        measure.itemWidth = kPaletteItemWidth;
        measure.itemHeight = kPaletteItemHeight;
        return true;
    }
    return false;
}

void CColourPickerMenu::DrawSelector(HDC dc, const RECT& item)
{
    FillWith(dc, item, GetSysColor(COLOR_MENU));
    const int centre = (item.left + item.right) / 2;
    const RECT boxes[2] = {
        {centre - kBoxGap - kBoxSize, item.top + 1, centre - kBoxGap, item.top + 1 + kBoxSize},
        {centre + kBoxGap, item.top + 1, centre + kBoxGap + kBoxSize, item.top + 1 + kBoxSize},
    };
    const int icons[2] = {kBackgroundTargetIconId, kTextTargetIconId};
    for (int box = 0; box < 2; ++box) {
        // Only the current target's box gets the lightened fill and the highlight frame; the other
        // box shows just its icon.
        if (box == g_currentTarget) {
            FillWith(dc, boxes[box], Lightened(GetSysColor(COLOR_HIGHLIGHT)));
            FrameWith(dc, boxes[box], GetSysColor(COLOR_HIGHLIGHT));
        }
        // Each icon is loaded on every paint and freed by ScopedIcon when the iteration ends.
        ScopedIcon icon(LoadMediaIcon(icons[box], 16));
        if (icon)
            DrawIconEx(dc, boxes[box].left + 2, boxes[box].top + 2, icon.get(), 16, 16, 0, nullptr, DI_NORMAL);
    }
}

void CColourPickerMenu::DrawTextItem(HDC dc, const RECT& item, bool selected, UINT textId, int indent,
                                     bool swatch) const
{
    FillWith(dc, item, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    const COLORREF ink = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    if (swatch) {
        const RECT box = {item.left + 1, item.top + 1, item.left + kSwatchRight, item.bottom - 1};
        // The swatch shows the current target's default colour; kNoColour leaves only its frame.
        const COLORREF colour = defaults_[g_currentTarget];
        if (colour != kNoColour)
            FillWith(dc, box, colour);
        FrameWith(dc, box, ink);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ink);
    SelectObject(dc, UiFont());
    RECT text = item;
    text.left += indent;
    DrawTextW(dc, LoadLangString(textId).c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER);
}

void CColourPickerMenu::DrawPalette(HDC dc, const RECT& item) const
{
    FillWith(dc, item, GetSysColor(COLOR_MENU));
    const RECT palette = PaletteRect(item);
    // Uses palette_ as already loaded; without a bitmap only the frame is drawn, one pixel outside
    // the picture.
    if (HBITMAP bitmap = static_cast<HBITMAP>(palette_.get())) {
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ previous = SelectObject(source, bitmap);
        BitBlt(dc, palette.left, palette.top, kPaletteWidth, kPaletteHeight, source, 0, 0, SRCCOPY);
        SelectObject(source, previous);
        DeleteDC(source);
    }
    RECT frame = palette;
    InflateRect(&frame, 1, 1);
    FrameWith(dc, frame, GetSysColor(COLOR_HIGHLIGHT));
}

bool CColourPickerMenu::DrawItem(const DRAWITEMSTRUCT& draw)
{
    // The item ids run 17000..17003 without gaps, so this range check covers exactly this menu's
    // items.
    if (draw.CtlType != ODT_MENU || draw.itemID < kColourSelectorItem || draw.itemID > kColourMoreItem)
        return false;
    const bool selected = (draw.itemState & ODS_SELECTED) != 0;
    // Drawing goes to an off-screen DC when one can be made and is copied to the menu in one step;
    // otherwise it goes straight to the menu's DC.
    COffscreenDC offscreen(draw.hDC, draw.rcItem);
    HDC dc = offscreen.get() ? offscreen.get() : draw.hDC;
    // Drawn at the origin of the off-screen picture, placed where the menu
    // has the item.
    RECT item = offscreen.get() ? offscreen.Bounds() : draw.rcItem;
    // SaveDC/RestoreDC undo the brush, font, text colour and background mode that the helpers set,
    // before the copy back.
    const int saved = SaveDC(dc);
    SelectObject(dc, GetStockObject(DC_BRUSH));
    switch (draw.itemID) {
    case kColourSelectorItem: {
        DrawSelector(dc, item);
        // The boxes are hit-tested in the menu window's coordinates.
        const int centre = (draw.rcItem.left + draw.rcItem.right) / 2;
        // Same layout as DrawSelector but taken from rcItem, in the menu window's client
        // coordinates, which is what OnMenuPress converts a press into.
        boxes_[0] = {centre - kBoxGap - kBoxSize, draw.rcItem.top + 1, centre - kBoxGap,
                     draw.rcItem.top + 1 + kBoxSize};
        boxes_[1] = {centre + kBoxGap, draw.rcItem.top + 1, centre + kBoxGap + kBoxSize,
                     draw.rcItem.top + 1 + kBoxSize};
        break;
    }
    case kColourDefaultItem:
        DrawTextItem(dc, item, selected, IDS_DEFAULT_COLOUR, kSwatchTextIndent, true);
        break;
    case kColourPaletteItem:
        // Loads the picture here because DrawPalette is const and only reads palette_.
        Palette();
        DrawPalette(dc, item);
        break;
    case kColourMoreItem:
        // Indents the text past the width of a menu check mark, plus 3 pixels.
        DrawTextItem(dc, item, selected, IDS_MORE_COLOURS, GetSystemMetrics(SM_CXMENUCHECK) + 3, false);
        break;
    }
    RestoreDC(dc, saved);
    offscreen.CopyToScreen();
    return true;
}

LRESULT CColourPickerMenu::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MEASUREITEM:
        // TRUE marks the message handled; other messages and other items fall through to
        // CSubclsWnd.
        if (MeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)))
            return TRUE;
        break;
    case WM_DRAWITEM:
        if (DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)))
            return TRUE;
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
