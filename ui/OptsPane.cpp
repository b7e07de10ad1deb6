/*
 * Shows a COptionsRows model in an owner-drawn, variable-height list box and turns user input into
 * row calls. COptionsWnd superclasses the list box: it claims all keys, handles Enter and Tab, and
 * forwards clicks, right clicks, focus loss, resizing, scrolling and editor commands to the pane.
 * COptsPane is the model's view. It adds one list item per row with the row pointer as item data,
 * and it measures and draws rows when the list asks. It also redraws a row's rectangle when told
 * and sends WM_NOTIFY with an NMOPTIONSITEM to its parent. List index i matches model row i
 * because rows are appended to the list in model order. The pane closes the open editor before
 * scrolling, on a selection change, on focus loss and before opening another editor.
 */
#include "ui/OptsPane.h"

#include "base/LangStrings.h"
#include "base/UiFont.h"
#include "ui/OffscreenDC.h"
#include "ui/PaneWnd.h"
#include "ui/WindowKinds.h"

#include <windowsx.h>

#include <algorithm>

const wchar_t kOptionsListClassName[] = L"__oVLMoOPTIONSoWNDo__";

namespace {

// The label column starts this wide and grows to fit the longest label.
constexpr int kMinimumLabelWidth = 60;
// Added to the measured label width; a label 73 pixels wide asks for an 83-pixel column, which is
// kept only if it exceeds the current width.
constexpr int kLabelPadding = 10;

POINT PointOf(LPARAM lParam)
{
    return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

int TextWidth(const std::wstring& text, HFONT font)
{
    // The text is measured on a screen DC with the given font selected, so no list window is
    // needed yet.
    ScopedWindowDC screen(nullptr);
    ScopedSelectObject select(screen.get(), font);
    SIZE size = {};
    GetTextExtentPoint32W(screen.get(), text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

} // namespace

// The list.

bool COptionsWnd::Create(HWND parent, const RECT& rect)
{
    // LBS_OWNERDRAWVARIABLE makes the list ask its parent, the pane, for each item's height and
    // drawing. LBS_WANTKEYBOARDINPUT produces the WM_VKEYTOITEM the pane answers. CS_DBLCLKS below
    // is needed for WM_LBUTTONDBLCLK to arrive at all.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_TABSTOP |
                        LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT;
    return CreateControl(kOptionsListClassName, L"LISTBOX", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, parent,
                         kOptionsListControlId, style, WS_EX_CLIENTEDGE, rect, nullptr);
}

void COptionsWnd::MoveFocusToNextTabStop(HWND hwnd, bool backwards)
{
    // Because the list claims all keys, the dialog manager does not move focus on Tab, so the list
    // searches for the next tab stop under its top-level window itself. If the search returns this
    // list, focus stays.
    HWND root = GetAncestor(hwnd, GA_ROOT);
    HWND next = root ? GetNextDlgTabItem(root, hwnd, backwards) : nullptr;
    if (next && next != hwnd)
        SetFocus(next);
}

LRESULT COptionsWnd::OnKeyDown(HWND hwnd, WPARAM key, LPARAM lParam)
{
    switch (key) {
    case VK_RETURN:
        pane_.ActivateSelected();
        return 0;
    case VK_TAB:
        // GetKeyState is negative while Shift is held, so Shift+Tab moves backwards.
        MoveFocusToNextTabStop(hwnd, GetKeyState(VK_SHIFT) < 0);
        return 0;
    }
    // Other keys, such as the arrows, keep the list box's own handling and move the selection.
    return CSuperClassBase::WindowProc(hwnd, WM_KEYDOWN, key, lParam);
}

bool COptionsWnd::OnSetCursor(HWND hwnd)
{
    POINT point;
    GetCursorPos(&point);
    ScreenToClient(hwnd, &point);
    // Returning false lets the default cursor handling run outside enabled click rows.
    if (!pane_.IsClickRowAt(point))
        return false;
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return true;
}

LRESULT COptionsWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
        return OnKeyDown(hwnd, wParam, lParam);
    case WM_LBUTTONUP: {
        // The list box handles the click first, so its selection is already updated when the pane
        // decides whether to open an editor.
        const LRESULT result = CSuperClassBase::WindowProc(hwnd, message, wParam, lParam);
        pane_.OnListLeftClick(PointOf(lParam));
        return result;
    }
    case WM_LBUTTONDBLCLK: {
        const LRESULT result = CSuperClassBase::WindowProc(hwnd, message, wParam, lParam);
        pane_.OnListDoubleClick(PointOf(lParam));
        return result;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        // Both right-button messages are consumed: press and release each select the row, and the
        // release also runs the row's context action.
        pane_.OnListRightButton(PointOf(lParam), message == WM_RBUTTONUP);
        return 0;
    case WM_SETCURSOR:
        // Only in the client area; the scroll bar keeps its normal cursor.
        if (LOWORD(lParam) == HTCLIENT && OnSetCursor(hwnd))
            return TRUE;
        break;
    case WM_KILLFOCUS:
        pane_.OnListFocusLeft(reinterpret_cast<HWND>(wParam));
        // break lets the list box still process its own loss of focus.
        break;
    case WM_SIZE: {
        const LRESULT result = CSuperClassBase::WindowProc(hwnd, message, wParam, lParam);
        pane_.OnListResized();
        return result;
    }
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
        // An editor does not scroll with the rows: close it first.
        pane_.EndEditing(nullptr);
        break;
    case WM_COMMAND:
        // Only commands from the list's child windows, which are the editors, go to the edited
        // row; others reach the list box.
        if (lParam && IsChild(hwnd, reinterpret_cast<HWND>(lParam))) {
            pane_.OnEditorCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return 0;
        }
        break;
    case kMsgOptionsEndEditing:
        pane_.EndEditing(nullptr);
        // Focus returns to the list once the editor is closed.
        SetFocus(hwnd);
        return 0;
    case kMsgOptionsEditorFocusLeft:
        // GetFocus gives the window that now holds focus, so the editor closes only if focus left
        // the list and its children.
        pane_.OnListFocusLeft(GetFocus());
        return 0;
    }
    return CSuperClassBase::WindowProc(hwnd, message, wParam, lParam);
}

// The pane.

COptsPane::COptsPane() : list_(*this), labelWidth_(kMinimumLabelWidth)
{
    // Registered at construction, so rows added before Create are stored in the model and then put
    // into the list by Create.
    rows_.SetView(this);
}

COptsPane::~COptsPane()
{
    // The rows go with this object; their editors and the list must not
    // outlive them.
    EndEditing(nullptr);
    rows_.SetView(nullptr);
    // IsWindow skips a window the parent has already destroyed.
    if (Hwnd() && IsWindow(Hwnd()))
        DestroyWindow(Hwnd());
}

bool COptsPane::Create(HWND parent, const RECT& rect)
{
    if (!RegisterPaneClass()) {
        ShowErrorBox(parent, 0, MB_ICONERROR);
        return false;
    }
    // WS_EX_CONTROLPARENT lets dialog tab navigation reach the list inside the pane.
    HWND hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kPaneClassName, L"",
                                WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_TABSTOP, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kOptsPaneControlId)),
                                GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) {
        ShowErrorBox(parent, 0, MB_ICONERROR);
        return false;
    }
    Attach(hwnd, kKindOptionsPane);
    RECT client;
    GetClientRect(hwnd, &client);
    if (!list_.Create(hwnd, client)) {
        DestroyWindow(hwnd);
        return false;
    }
    SendMessageW(List(), WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), FALSE);
    // Rows added before the window existed enter the list now, in model order.
    for (int i = 0; i < rows_.Count(); ++i)
        AddToList(*rows_.At(i));
    return true;
}

int COptsPane::IndexOf(const COptionsItem& row) const
{
    if (!List())
        return -1;
    // The list holds the rows in the model's order.
    for (int i = 0; i < rows_.Count(); ++i) {
        if (rows_.At(i) == &row)
            return i < ListBox_GetCount(List()) ? i : -1;
    }
    return -1;
}

COptionsItem* COptsPane::EditedRow() const
{
    // The first row that reports an open editor is the edited row.
    for (int i = 0; i < rows_.Count(); ++i) {
        if (rows_.At(i)->Editing())
            return rows_.At(i);
    }
    return nullptr;
}

void COptsPane::EndEditing(HWND focus)
{
    if (COptionsItem* row = EditedRow())
        row->EndEdit(focus);
}

void COptsPane::RowAdded(COptionsItem& row)
{
    // Before Create there is no list, and the row waits for Create to add it.
    if (List())
        AddToList(row);
}

void COptsPane::AddToList(COptionsItem& row)
{
    // Rows clicked as a whole have no separate value column, so their labels do not widen the
    // label column, which only ever grows.
    if (!row.ClickedAsAWhole() && !row.Label().empty())
        labelWidth_ = std::max(labelWidth_, TextWidth(row.Label(), UiFont()) + kLabelPadding);
    // The list asks for the row's height (WM_MEASUREITEM) as it adds it.
    ListBox_AddItemData(List(), &row);
    // The whole list is invalidated because a wider label column shifts every row's value area.
    InvalidateRect(List(), nullptr, TRUE);
}

RECT COptsPane::RowRect(int index) const
{
    RECT rect = {};
    ListBox_GetItemRect(List(), index, &rect);
    return rect;
}

void COptsPane::RowShown(COptionsItem& row)
{
    const int index = IndexOf(row);
    if (index < 0)
        return;
    RECT rect = RowRect(index);
    // No erase, followed by an immediate UpdateWindow, so only this row is repainted and the
    // repaint is synchronous.
    InvalidateRect(List(), &rect, FALSE);
    UpdateWindow(List());
}

LRESULT COptsPane::RowNotify(COptionsItem& row, UINT code)
{
    if (!Hwnd())
        return 0;
    NMOPTIONSITEM notice = {};
    notice.hdr.hwndFrom = Hwnd();
    // idFrom carries the row's id, while wParam carries the pane's control id; the notice lives on
    // the stack only for the duration of the send.
    notice.hdr.idFrom = static_cast<UINT_PTR>(row.Id());
    notice.hdr.code = code;
    notice.item = &row;
    return SendMessageW(GetParent(Hwnd()), WM_NOTIFY, kOptsPaneControlId, reinterpret_cast<LPARAM>(&notice));
}

COptionsItem* COptsPane::RowAt(POINT point, int* index, RECT* rect) const
{
    if (!List())
        return nullptr;
    const LRESULT hit = SendMessageW(List(), LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
    // A non-zero high word means the point lies outside the client area.
    if (HIWORD(hit))
        return nullptr;
    const int at = LOWORD(hit);
    COptionsItem* row = rows_.At(at);
    const RECT bounds = RowRect(at);
    // LOWORD is the nearest item, so a point below the last row is rejected by checking the item's
    // rectangle.
    if (!row || !PtInRect(&bounds, point))
        return nullptr;
    if (index)
        *index = at;
    if (rect)
        *rect = bounds;
    return row;
}

bool COptsPane::IsClickRowAt(POINT point) const
{
    const COptionsItem* row = RowAt(point);
    // Used to decide whether the hand cursor is shown.
    return row && row->Enabled() && row->Is(kOptionsClick);
}

void COptsPane::OnSelectionChanged()
{
    const int now = ListBox_GetCurSel(List());
    if (now == selected_)
        return;
    // At gives nullptr when the previous selection was -1 or out of range.
    if (COptionsItem* previous = rows_.At(selected_))
        previous->EndEdit(nullptr);
    selected_ = now;
}

void COptsPane::Select(int index)
{
    if (ListBox_GetCurSel(List()) != index)
        ListBox_SetCurSel(List(), index);
    // Called directly because setting the selection programmatically does not send LBN_SELCHANGE.
    OnSelectionChanged();
}

void COptsPane::BeginEdit(COptionsItem& row, int index)
{
    if (!row.Enabled() || row.Editing())
        return;
    EndEditing(nullptr);
    // The editor is placed in the row's rectangle past the label column; the row is redrawn only
    // if the editor opened.
    if (row.BeginEdit(List(), RowRect(index), labelWidth_))
        RowShown(row);
}

void COptsPane::OnListLeftClick(POINT point)
{
    int index = -1;
    RECT rect;
    COptionsItem* row = RowAt(point, &index, &rect);
    if (!row || !row->Enabled())
        return;
    // Example: with rect.left 0 and labelWidth_ 83, a click at x=50 on the label does nothing,
    // while one at x=90 selects the row and opens its editor.
    if (!row->ClickedAsAWhole() && point.x < rect.left + labelWidth_)
        return;
    Select(index);
    BeginEdit(*row, index);
}

void COptsPane::OnListDoubleClick(POINT point)
{
    int index = -1;
    RECT rect;
    COptionsItem* row = RowAt(point, &index, &rect);
    // The preceding WM_LBUTTONUP has already selected the row and may have opened its editor.
    if (row && row->Enabled())
        row->Activate(List(), rect);
}

void COptsPane::OnListRightButton(POINT point, bool released)
{
    int index = -1;
    RECT rect;
    COptionsItem* row = RowAt(point, &index, &rect);
    if (!row)
        return;
    // Even a disabled row is selected on right click; only enabled rows get the context action on
    // release.
    Select(index);
    if (released && row->Enabled())
        row->ContextClick(List(), rect);
}

void COptsPane::ActivateSelected()
{
    const int index = ListBox_GetCurSel(List());
    COptionsItem* row = rows_.At(index);
    if (row && row->Enabled())
        row->Activate(List(), RowRect(index));
}

void COptsPane::OnListResized()
{
    if (COptionsItem* row = EditedRow()) {
        const int index = IndexOf(*row);
        if (index >= 0)
            row->MoveEditor(RowRect(index), labelWidth_);
    }
}

void COptsPane::OnListFocusLeft(HWND newFocus)
{
    // A null focus, or focus moving outside the list and its children, closes the editor, which is
    // given the new focus window.
    if (!newFocus || (newFocus != List() && !IsChild(List(), newFocus)))
        EndEditing(newFocus);
}

void COptsPane::OnEditorCommand(WORD controlId, WORD code, HWND control)
{
    if (COptionsItem* row = EditedRow())
        row->EditorCommand(List(), controlId, code, control);
}

void COptsPane::OnMeasureItem(MEASUREITEMSTRUCT& measure)
{
    const auto* row = reinterpret_cast<const COptionsItem*>(measure.itemData);
    // A list box item height is limited to 255, so taller rows are capped; an item without a row
    // gets the UI font height.
    measure.itemHeight = row ? static_cast<UINT>(std::min(row->Height(), 255)) : static_cast<UINT>(UiFontHeight());
}

void COptsPane::OnDrawItem(const DRAWITEMSTRUCT& draw)
{
    auto* row = reinterpret_cast<COptionsItem*>(draw.itemData);
    // itemID is -1 when there is no item to draw.
    if (!row || draw.itemID == static_cast<UINT>(-1))
        return;
    COffscreenDC offscreen(draw.hDC, draw.rcItem);
    // The row is drawn offscreen to avoid flicker, falling back to the list's own DC and item
    // rectangle when no offscreen DC is available.
    HDC dc = offscreen.get() ? offscreen.get() : draw.hDC;
    const RECT bounds = offscreen.get() ? offscreen.Bounds() : draw.rcItem;
    // SaveDC and RestoreDC undo whatever objects and modes the row's drawing selects.
    const int saved = SaveDC(dc);
    row->Draw(dc, bounds, draw.itemState, labelWidth_);
    RestoreDC(dc, saved);
    offscreen.CopyToScreen();
}

LRESULT COptsPane::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        if (List())
            MoveWindow(List(), 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    case WM_SETFOCUS:
        if (List())
            SetFocus(List());
        return 0;
    case WM_ERASEBKGND:
        // The list covers the whole client area, so the background is not erased.
        return 1;
    case WM_MEASUREITEM:
        if (wParam == kOptionsListControlId) {
            OnMeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case WM_DRAWITEM:
        if (wParam == kOptionsListControlId) {
            OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case WM_DELETEITEM:
        // The rows belong to the model, which outlives the list items.
        return TRUE;
    case WM_VKEYTOITEM:
        // -1 tells the list box to perform its default action for the key.
        return -1;
    case WM_COMMAND:
        // Selection changes made with the mouse or keyboard arrive here from the list.
        if (LOWORD(wParam) == kOptionsListControlId && HIWORD(wParam) == LBN_SELCHANGE) {
            OnSelectionChanged();
            return 0;
        }
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
