// The pane's window procedure and what its list reports: drawing a row,
// finding the row and part under a point, and the mouse and keyboard handed
// on to the commands (CBuddyListMenus), the tips (CBuddyListTips), dragging
// (CBuddyListDragDrop) and the status message editor.
#include "buddylist/MainBLPane.h"

#include "buddylist/BLAccess.h"

#include <shellapi.h>
#include <windowsx.h>

using Microsoft::WRL::ComPtr;
using namespace AIMCC;

namespace {

// Timer id for a one-shot redraw: the WM_TIMER handler kills the timer before calling Redraw, so
// each SetTimer with this id produces a single redraw.
constexpr UINT_PTR kTimerLightRefresh = 32;

// Where the mouse is, and was when the list reported it, in list coordinates.
POINT CursorIn(HWND hwnd)
{
    // GetCursorPos gives screen coordinates. Converting them to the list's client space matches
    // what LB_ITEMFROMPOINT in HitTest expects.
    POINT point;
    GetCursorPos(&point);
    ScreenToClient(hwnd, &point);
    return point;
}

// Menus and tips take screen points, while hit-testing works in list coordinates, so each handler
// keeps both.
POINT ToScreen(HWND hwnd, POINT client)
{
    ClientToScreen(hwnd, &client);
    return client;
}

} // namespace

// Handled messages either return here or break to CPaneWnd::WindowProc. WM_SIZE breaks after
// Layout, so the base class also sees it.
LRESULT CMainBLPane::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        Layout();
        break;
    case WM_SETFOCUS:
        // Focus goes straight to the list so the keyboard works on the rows rather than on the
        // empty pane.
        if (list_.Hwnd())
            SetFocus(list_.Hwnd());
        return 0;
    case WM_MEASUREITEM:
        if (wParam == kBuddyListControlId) {
            // Only rows the pane inserts are measured; each brings its height.
            const int height = list_.PendingHeight();
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight =
                static_cast<UINT>(height > 0 ? height : BuddyHeight(false));
            return TRUE;
        }
        break;
    case WM_DRAWITEM:
        if (wParam == kBuddyListControlId) {
            OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case WM_CTLCOLORLISTBOX:
        // With a theme picture the list shows the main window's background.
        return reinterpret_cast<LRESULT>(painter_.BackgroundBrush());
    case WM_COMMAND:
        if (LOWORD(wParam) == kBuddyListControlId && list_.Hwnd())
            return OnListCommand(HIWORD(wParam), lParam);
        break;
    case WM_VKEYTOITEM:
        // For WM_VKEYTOITEM, -2 tells the list box the key is fully handled and -1 asks for its
        // default action. Enter opens the caret row as a double-click with no part.
        if (LOWORD(wParam) == VK_RETURN) {
            menus_.OnDoubleClick(ListBox_GetCaretIndex(list_.Hwnd()), kBuddyPartNone);
            return -2;
        }
        return -1;
    case WM_TIMER:
        if (wParam == kTimerLightRefresh) {
            KillTimer(hwnd, kTimerLightRefresh);
            Redraw();
            return 0;
        }
        break;
    case kMsgAcceptFileDrop:
        // Files go to a buddy once file transfer exists.
        return 0;
    case WM_DROPFILES:
        // DragFinish releases the drop handle; the dropped files themselves are ignored.
        DragFinish(reinterpret_cast<HDROP>(wParam));
        return 0;
    default:
        break;
    }
    return CPaneWnd::WindowProc(hwnd, message, wParam, lParam);
}

// The list reports both LBN_DBLCLK and its own notification codes here. For drag move and drop,
// lParam points to a screen POINT. The drag start and drag move codes return 1 or 0 from the drag
// handler.
LRESULT CMainBLPane::OnListCommand(WORD code, LPARAM lParam)
{
    HWND list = list_.Hwnd();
    // part stays 0 whenever HitTest misses a row or the row has no parts.
    int part = 0;
    switch (code) {
    case LBN_DBLCLK: {
        const int row = HitTest(CursorIn(list), &part);
        menus_.OnDoubleClick(row, part);
        return 0;
    }
    case kNotifyLButtonUp: {
        const POINT client = CursorIn(list);
        const int row = HitTest(client, &part);
        menus_.OnClick(row, part, ToScreen(list, client));
        return 0;
    }
    case kNotifyMouseMove: {
        // While a drag is running, the tips are not updated by mouse moves.
        if (dragDrop_.Active())
            return 0;
        const POINT client = CursorIn(list);
        const int row = HitTest(client, &part);
        tips_.OnMouseMove(row, part, ToScreen(list, client));
        return 0;
    }
    case kNotifyMouseLeave:
        tips_.OnMouseLeave();
        return 0;
    case kNotifyRButtonDown: {
        // The row right-clicked is selected, unless it already is.
        const int row = HitTest(CursorIn(list), nullptr);
        // ListBox_GetSel is positive for a selected row, so "<= 0" also catches an error. The -1
        // call clears every selection before the row alone is selected.
        if (row >= 0 && ListBox_GetSel(list, row) <= 0) {
            ListBox_SetSel(list, FALSE, -1);
            ListBox_SetSel(list, TRUE, row);
        }
        if (row >= 0)
            ListBox_SetCaretIndex(list, row);
        return 0;
    }
    case kNotifyRButtonUp: {
        const POINT client = CursorIn(list);
        const int row = HitTest(client, &part);
        menus_.ShowContextMenu(row, part, ToScreen(list, client));
        return 0;
    }
    case kNotifyDragStart:
        // The drag starts from the row under the point stored at button press, not from the
        // current cursor.
        return dragDrop_.Start(HitTest(list_.PressPoint(), nullptr)) ? 1 : 0;
    case kNotifyDragMove:
        // A null point refuses the move and answers 0.
        return lParam && dragDrop_.Move(RowAtScreen(*reinterpret_cast<const POINT*>(lParam))) ? 1 : 0;
    case kNotifyDragCancel:
        dragDrop_.Cancel();
        return 0;
    case kNotifyDrop:
        if (lParam)
            dragDrop_.Drop(RowAtScreen(*reinterpret_cast<const POINT*>(lParam)));
        return 0;
    case kNotifyStringInserted:
    case kNotifyStringDeleted:
    case kNotifyItemHeightSet:
        // Insertions, deletions and height changes all funnel into OnListChanged.
        OnListChanged();
        return 0;
    default:
        return 0;
    }
}

void CMainBLPane::OnDrawItem(const DRAWITEMSTRUCT* item)
{
    const int index = static_cast<int>(item->itemID);
    const BLRow row = rows_.Row(index);
    BuddyListRowView view;
    view.kind = row.kind;
    view.session = SessionOf(row.account);
    view.text = row.Text();
    if (row.group)
        view.group = bl::GroupByName(view.session, row.group->name);
    if (row.buddy)
        view.buddy = bl::UserByName(view.session, row.buddy->facts.screenName);
    // The hover flag, switcher flag and insert mark are the only per-draw state taken from tips,
    // settings and dragging.
    view.hover = index == tips_.HoverRow();
    // The switcher test matches the one in HitTest and EditStatusMessage, so drawn header parts
    // line up with the parts hit-testing reports.
    view.switcher = settings_.idPanelStyle != 0 && sessions_.size() > 1;
    if (dragDrop_.Active() && dragDrop_.Target() == index)
        view.insertMark = dragDrop_.InsertMark();
    // The painter receives the pane's parent window along with the row view.
    painter_.DrawItem(*item, GetParent(Hwnd()), view);
}

int CMainBLPane::HitTest(POINT client, int* part) const
{
    if (part)
        *part = 0;
    HWND list = list_.Hwnd();
    // LB_ITEMFROMPOINT packs the nearest row in the low word and a nonzero high word when the
    // point is outside the client area.
    const LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(client.x, client.y));
    if (HIWORD(hit))
        return -1;
    const int row = LOWORD(hit);
    RECT rect;
    // The nearest row is accepted only if it is one the pane knows and the point really lies
    // inside its rectangle. A point below the last row therefore gives -1.
    if (row >= RowCount() || ListBox_GetItemRect(list, row, &rect) == LB_ERR || !PtInRect(&rect, client))
        return -1;
    if (!part)
        return row;
    // Row-local coordinates. For example, client (30,125) in a row whose rect starts at (0,120)
    // gives (30,5).
    const POINT local = {client.x - rect.left, client.y - rect.top};
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Rows other than buddies and headers keep part 0.
    switch (RowKind(row)) {
    case BLRowKind::Buddy:
        *part = BuddyPartAt(local, width, height, BuddyHeight(false), painter_.BuddyLine(), settings_);
        break;
    case BLRowKind::Header:
        *part = HeaderPartAt(local, width, height, painter_.PanelLine(), settings_.showMyBuddyIcon,
                             settings_.idPanelStyle != 0 && sessions_.size() > 1);
        break;
    default:
        break;
    }
    return row;
}

int CMainBLPane::RowAtScreen(POINT screen) const
{
    POINT client = screen;
    ScreenToClient(list_.Hwnd(), &client);
    return HitTest(client, nullptr);
}

void CMainBLPane::EditStatusMessage(int headerRow)
{
    IAccSession* session = SessionOfRow(headerRow);
    RECT rect;
    if (!session || RowKind(headerRow) != BLRowKind::Header ||
        ListBox_GetItemRect(list_.Hwnd(), headerRow, &rect) == LB_ERR)
        return;
    // The message rectangle comes back relative to the row.
    const HeaderRowLayout layout =
        LayoutHeaderRow(rect.right - rect.left, rect.bottom - rect.top, painter_.PanelLine(),
                        settings_.showMyBuddyIcon, settings_.idPanelStyle != 0 && sessions_.size() > 1);
    // It is moved into list coordinates, grown by 1 horizontally and 2 vertically, then mapped
    // into the pane. For example, {40,4,150,18} in a row at top 100 becomes {40,104,150,118}, then
    // {39,102,151,120}.
    RECT place = layout.message;
    OffsetRect(&place, rect.left, rect.top);
    InflateRect(&place, 1, 2);
    MapWindowPoints(list_.Hwnd(), Hwnd(), reinterpret_cast<POINT*>(&place), 2);
    statusEditor_.BeginStatusEdit(Hwnd(), session, place);
}

void CMainBLPane::OnStatusEditClosed(IAccSession* session)
{
    // Enter or Escape left the focus nowhere; a click elsewhere keeps it.
    HWND focus = GetFocus();
    if (list_.Hwnd() && IsWindowVisible(list_.Hwnd()) && (!focus || focus == Hwnd()))
        SetFocus(list_.Hwnd());
    // The header row of the edited session is redrawn to show the new message.
    RedrawRow(rows_.HeaderRow(session));
}
