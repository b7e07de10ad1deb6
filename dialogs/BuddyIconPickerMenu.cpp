/*
 * Shows a popup menu whose first, owner-drawn item is a grid of recent icon cells, followed by
 * items that clear the recent list, remove the icon or browse for a picture. Build creates a
 * hidden message-only window, the menu and a resource icon, each only when it is missing. The
 * window owns the menu and receives its measuring and drawing messages. PickBuddyIcon runs
 * TrackPopupMenuEx modally under a thread message-filter hook, which reaches this object through
 * t_tracking to attach the grid, track hovering and record the cell under a press. Choose then
 * turns the returned command and that cell into a Result and sets path_.
 */
#include "dialogs/BuddyIconPickerMenu.h"

#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/ShellDialogs.h"
#include "dialogs/OwnBuddyIcon.h"
#include "ui/PaneWnd.h"
#include "ui/WindowKinds.h"

namespace {

constexpr int kApplicationIconId = 101;
// The grid item: the grid with a margin of kGridInset all round.
constexpr int kGridInset = 5;
// The item is the grid plus kGridInset on each side: the grid's width and height plus 10 pixels
// each.
constexpr int kGridItemWidth = CListMenu::kWidth + 2 * kGridInset;
constexpr int kGridItemHeight = CListMenu::kHeight + 2 * kGridInset;

// The picker whose menu is open on this thread, for the message filter.
thread_local CBuddyIconPickerMenu* t_tracking = nullptr;

// A class name longer than the buffer comes back truncated to 15 characters, so it can never equal
// the 6-character name of popup menu windows.
bool IsMenuWindow(HWND hwnd)
{
    wchar_t name[16] = {};
    return hwnd && GetClassNameW(hwnd, name, ARRAYSIZE(name)) && wcscmp(name, L"#32768") == 0;
}

// The default browse_: path is written only when ChooseFile reports a pick.
bool BrowseForPicture(HWND owner, std::wstring* path)
{
    wchar_t chosen[MAX_PATH] = {};
    if (!ChooseFile(owner, nullptr, kIconPictureFilter, chosen))
        return false;
    *path = chosen;
    return true;
}

} // namespace

CBuddyIconPickerMenu::CBuddyIconPickerMenu() : browse_(BrowseForPicture) {}

// Clears t_tracking so the hook can never call into a destroyed object.
CBuddyIconPickerMenu::~CBuddyIconPickerMenu()
{
    if (t_tracking == this)
        t_tracking = nullptr;
    if (Hwnd())
        DestroyWindow(Hwnd());
}

bool CBuddyIconPickerMenu::Build()
{
    // Each piece is made only when missing, so repeated PickBuddyIcon calls reuse them, and a
    // failed step is retried on the next call.
    if (!Hwnd()) {
        if (!RegisterPaneClass())
            return false;
        // Hidden and message-only: it only owns the menu and hears its items' drawing.
        HWND hwnd = CreateWindowExW(0, kPaneClassName, L"", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        if (!hwnd || !Attach(hwnd, kKindNone)) {
            if (hwnd)
                DestroyWindow(hwnd);
            return false;
        }
    }
    if (!menu_) {
        ScopedMenu menu(CreatePopupMenu());
        if (!menu)
            return false;
        // The grid must stay item 0, because GridOnScreen asks for item 0's rectangle.
        AppendMenuW(menu.get(), MF_OWNERDRAW, kGridItem, nullptr);
        AppendMenuW(menu.get(), MF_STRING, kClearRecentItem, LoadLangString(IDS_CLEAR_RECENT_ICONS).c_str());
        AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu.get(), MF_STRING, kNoIconItem, LoadLangString(IDS_NO_BUDDY_ICON).c_str());
        AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu.get(), MF_STRING, kBrowseItem, LoadLangString(IDS_BROWSE_ICON).c_str());
        menu_ = std::move(menu);
    }
    if (!standIn_) {
        // A failed load does not fail Build: standIn_ stays empty and is tried again on the next
        // Build.
        standIn_.reset(static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kApplicationIconId), IMAGE_ICON,
                       CListMenu::kIconSide, CListMenu::kIconSide, 0)));
    }
    return true;
}

int CBuddyIconPickerMenu::PickBuddyIcon(UINT flags, int x, int y, HWND owner, const RECT* exclude)
{
    // Results of an earlier pick are cleared first, so a failed Build answers kNothing with an
    // empty Path.
    path_.clear();
    chosenCell_ = -1;
    if (!Build()) {
        ShowErrorBox(owner, SystemErrorText(GetLastError()), MB_ICONERROR);
        return kNothing;
    }
    grid_.Load(standIn_.get());
    grid_.SetHovered(-1);

    // Set before the hook exists, because the static MenuFilter can reach this object only through
    // t_tracking.
    t_tracking = this;
    // If the hook cannot be set, the menu still shows, but chosenCell_ stays -1 and a grid click
    // gives kNothing.
    HHOOK hook = SetWindowsHookExW(WH_MSGFILTER, &CBuddyIconPickerMenu::MenuFilter, nullptr, GetCurrentThreadId());
    TPMPARAMS params = {sizeof(params), {}};
    if (exclude)
        params.rcExclude = *exclude;
    // With TPM_RETURNCMD the chosen id comes back directly; a dismissed menu returns 0, which
    // Choose's default case maps to kNothing.
    const UINT command = static_cast<UINT>(TrackPopupMenuEx(menu_.get(), flags | TPM_RETURNCMD | TPM_NONOTIFY, x, y,
                                                            Hwnd(), exclude ? &params : nullptr));
    if (hook)
        UnhookWindowsHookEx(hook);
    t_tracking = nullptr;
    // The menu's window is gone once tracking ends; detaching lets the next showing attach to the
    // new one.
    if (grid_.Hwnd())
        grid_.Detach();
    return Choose(owner, command, chosenCell_);
}

int CBuddyIconPickerMenu::Choose(HWND owner, UINT command, int cell)
{
    path_.clear();
    switch (command) {
    case kGridItem:
        // A click between the cells chose nothing; an empty cell chooses no icon.
        if (cell < 0 || cell >= CListMenu::kCells)
            return kNothing;
        path_ = RecentIcon(cell);
        return kRecentChosen;
    case kClearRecentItem:
        ClearRecentIcons();
        return kNothing;
    case kNoIconItem:
        return kIconRemoved;
    case kBrowseItem: {
        std::wstring chosen;
        // Short-circuits in order: no dialog, cancelled, empty path, then CheckIconFile with
        // owner. Only a file that passes all four is added to the recent list.
        if (!browse_ || !browse_(owner, &chosen) || chosen.empty() || !CheckIconFile(owner, chosen))
            return kNothing;
        AddRecentIcon(chosen);
        path_ = chosen;
        return kNewFile;
    }
    default:
        return kNothing;
    }
}

RECT CBuddyIconPickerMenu::GridOnScreen() const
{
    // Without a window, the open popup's own window places the item.
    RECT item = {};
    // A null window lets GetMenuItemRect find the popup being tracked. When the menu is not open,
    // the empty rectangle makes every point miss the grid.
    if (!GetMenuItemRect(nullptr, menu_.get(), 0, &item))
        return {};
    // Example: item 0 at (100, 200) puts the grid at (105, 205), matching the inset WM_DRAWITEM
    // uses.
    const int left = item.left + kGridInset;
    const int top = item.top + kGridInset;
    return {left, top, left + CListMenu::kWidth, top + CListMenu::kHeight};
}

void CBuddyIconPickerMenu::OnMenuMessage(const MSG& msg)
{
    // Only the first message from a menu window attaches the grid; later ones see grid_ already
    // has a window.
    if (IsMenuWindow(msg.hwnd) && !grid_.Hwnd())
        grid_.AttachToMenu(msg.hwnd);
    if (msg.message != WM_MOUSEMOVE && msg.message != WM_LBUTTONDOWN)
        return;
    const RECT grid = GridOnScreen();
    POINT point = msg.pt;
    // Converts to grid coordinates: a point at (130, 215) with the grid at (105, 205) asks CellAt
    // about (25, 10).
    const int cell = PtInRect(&grid, point) ? CListMenu::CellAt({point.x - grid.left, point.y - grid.top}) : -1;
    // The press is remembered because the command arrives later, from TrackPopupMenuEx, without
    // any cell.
    if (msg.message == WM_LBUTTONDOWN) {
        chosenCell_ = cell;
        return;
    }
    // Repaints only when SetHovered reports true, so a move within one cell draws nothing.
    if (grid_.SetHovered(cell) && grid_.Hwnd())
        InvalidateRect(grid_.Hwnd(), nullptr, FALSE);
}

LRESULT CALLBACK CBuddyIconPickerMenu::MenuFilter(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == MSGF_MENU && t_tracking && lParam)
        t_tracking->OnMenuMessage(*reinterpret_cast<const MSG*>(lParam));
    // Every message is passed on to the next hook, so menu processing continues as usual.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CBuddyIconPickerMenu::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MEASUREITEM: {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (item->CtlType != ODT_MENU || item->itemID != kGridItem)
            break;
        // The menu adds its check-mark column to an owner-drawn item's width
        // on some systems and not on others; the grid fits either way.
        item->itemWidth = static_cast<UINT>(kGridItemWidth);
        item->itemHeight = kGridItemHeight;
        return TRUE;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlType != ODT_MENU || item->itemID != kGridItem)
            break;
        // The grid is drawn at the same kGridInset offset GridOnScreen uses, which keeps hit tests
        // aligned with the pixels.
        const COLORREF background = GetSysColor(COLOR_MENU);
        FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_MENU));
        grid_.Draw(item->hDC, {item->rcItem.left + kGridInset, item->rcItem.top + kGridInset}, background);
        return TRUE;
    }
    default:
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
