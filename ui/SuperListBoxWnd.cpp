/*
 * Superclasses the list box so its messages pass through WindowProc, which forwards them to the
 * base procedure and tells the parent about mouse, button, scroll and list changes. Painting lets
 * the list box draw its rows, then fills the client area below the last row with the parent's
 * WM_CTLCOLORLISTBOX brush, aligned to the main background. The same object is an OLE drop target.
 * It registers on WM_CREATE and revokes on WM_DESTROY or in the destructor. At each pointer
 * position it asks the parent whether files are welcome, and it hands a drop over as WM_DROPFILES
 * carrying its own copy of the HDROP.
 */
#include "ui/SuperListBoxWnd.h"

#include "ui/BackgroundBitmap.h"

#include <shlobj.h>
#include <windowsx.h>

#include <cstring>

const wchar_t kSuperListBoxClassName[] = L"__RZ_SUPER_LISTBOX_WND__";

namespace {

// Asks for the file list as CF_HDROP in global memory; lindex -1 asks for all of the data.
FORMATETC FileDropFormat()
{
    FORMATETC format = {};
    format.cfFormat = CF_HDROP;
    format.dwAspect = DVASPECT_CONTENT;
    format.lindex = -1;
    format.tymed = TYMED_HGLOBAL;
    return format;
}

// A copy of the dropped file list whose point is `client`: the data object
// keeps its own, and the receiver of WM_DROPFILES frees what it gets.
HGLOBAL CopyDropFiles(HGLOBAL source, POINT client)
{
    // A block smaller than DROPFILES cannot hold the header whose point is overwritten below, so
    // it is refused rather than written past.
    const SIZE_T size = GlobalSize(source);
    if (size < sizeof(DROPFILES))
        return nullptr;
    // The copy has the source's size so the file names after the header come along unchanged.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy)
        return nullptr;
    const void* from = GlobalLock(source);
    void* to = GlobalLock(copy);
    if (from && to) {
        std::memcpy(to, from, size);
        auto* files = static_cast<DROPFILES*>(to);
        // fNC FALSE says pt is a client point, which matches the point just written.
        files->pt = client;
        files->fNC = FALSE;
    }
    // Each lock is undone on its own, so if only one of the two locks worked, that one is still
    // released before the copy is freed.
    if (from)
        GlobalUnlock(source);
    if (to)
        GlobalUnlock(copy);
    if (!from || !to) {
        GlobalFree(copy);
        return nullptr;
    }
    return copy;
}

// Signed extraction, so a point left of or above the client area stays negative.
POINT PointOf(LPARAM lParam)
{
    return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

} // namespace

CSuperListBoxWnd::~CSuperListBoxWnd()
{
    // The window outlives us: the system must not call into a dead object.
    if (Hwnd() && IsWindow(Hwnd()))
        RevokeDropTarget(Hwnd());
}

bool CSuperListBoxWnd::Create(HWND parent, int id, DWORD style, DWORD exStyle, const RECT& rect,
                              void* createValue)
{
    return CreateControl(kSuperListBoxClassName, L"LISTBOX", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, parent, id, style,
                         exStyle, rect, createValue);
}

// The lock and the registration succeed or fail apart. Each flag records its own result so
// RevokeDropTarget undoes only what happened; without OleInitialize both fail and the list takes
// no files.
void CSuperListBoxWnd::RegisterDropTarget(HWND hwnd)
{
    IDropTarget* target = this;
    // The lock keeps OLE's stub alive for as long as the window takes drops.
    lockedForDrops_ = SUCCEEDED(CoLockObjectExternal(target, TRUE, FALSE));
    dropRegistered_ = SUCCEEDED(RegisterDragDrop(hwnd, target));
}

// Registration is revoked before the lock is dropped, so the window stops taking drags before OLE
// may release the object. Clearing both flags makes a second call, such as the destructor's after
// WM_DESTROY, do nothing.
void CSuperListBoxWnd::RevokeDropTarget(HWND hwnd)
{
    if (dropRegistered_)
        RevokeDragDrop(hwnd);
    if (lockedForDrops_)
        CoLockObjectExternal(static_cast<IDropTarget*>(this), FALSE, TRUE);
    dropRegistered_ = false;
    lockedForDrops_ = false;
}

LRESULT CSuperListBoxWnd::OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // The list box sets itself up first; -1 means creation failed, and then none of our state or
    // the drop target is set up.
    const LRESULT result = CSuperClassBase::WindowProc(hwnd, WM_CREATE, wParam, lParam);
    if (result == -1)
        return result;
    // A new list is empty and has no scroll bar to speak of, although its
    // style may say WS_VSCROLL until the list box first sizes the bar. Only
    // LBS_DISABLENOSCROLL keeps the bar from the start.
    lastStyle_ = GetWindowLongPtrW(hwnd, GWL_STYLE);
    if (!(lastStyle_ & LBS_DISABLENOSCROLL))
        lastStyle_ &= ~static_cast<LONG_PTR>(WS_VSCROLL);
    // Seeds the baseline so CheckTopIndex reports only a later change.
    lastTopIndex_ = ListBox_GetTopIndex(hwnd);
    // Done here because the window handle exists from WM_CREATE on.
    RegisterDropTarget(hwnd);
    return result;
}

void CSuperListBoxWnd::OnDestroy(HWND hwnd)
{
    // Any row drag in progress ends before the drop target is revoked, while the handle is still
    // valid.
    EndDrag();
    RevokeDropTarget(hwnd);
}

void CSuperListBoxWnd::FillBelowItems(HWND hwnd, HDC dc)
{
    // With no items the whole client area is filled; otherwise filling starts at the bottom of the
    // last item. If that item's rectangle cannot be read, nothing is painted.
    RECT below;
    GetClientRect(hwnd, &below);
    const int count = ListBox_GetCount(hwnd);
    if (count > 0) {
        RECT last = {};
        if (ListBox_GetItemRect(hwnd, count - 1, &last) == LB_ERR)
            return;
        below.top = last.bottom;
    }
    // Rows that reach or pass the client bottom leave nothing to fill.
    if (below.top >= below.bottom)
        return;
    HWND parent = GetParent(hwnd);
    // The parent gets the same message the list box sends for its own background, so the brush
    // matches the rows' surroundings.
    const auto brush =
        reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                              reinterpret_cast<LPARAM>(hwnd)));
    if (!brush)
        return;
    // The brush origin is minus the list's offset within the anchor, so a list at (40,100) in the
    // anchor gets origin (-40,-100) and brush pixel (0,0) falls on the anchor's corner. The old
    // origin is restored for later drawing on this DC.
    HWND anchor = MainBackground().owner ? MainBackground().owner : parent;
    POINT offset = {0, 0};
    MapWindowPoints(hwnd, anchor, &offset, 1);
    POINT previous = {};
    SetBrushOrgEx(dc, -offset.x, -offset.y, &previous);
    FillRect(dc, &below, brush);
    SetBrushOrgEx(dc, previous.x, previous.y, nullptr);
}

void CSuperListBoxWnd::CheckTopIndex(HWND hwnd)
{
    // Only a change from the last seen top index is reported, and then remembered, so each scroll
    // is reported once.
    const int top = ListBox_GetTopIndex(hwnd);
    if (top == lastTopIndex_)
        return;
    lastTopIndex_ = top;
    PostNotifyParent(hwnd, kNotifyTopIndexChanged);
}

void CSuperListBoxWnd::CheckScrollBar(HWND hwnd)
{
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    // XOR keeps the bits that differ, masked to WS_VSCROLL: an old style without it and a new
    // style with it give nonzero and kNotifyScrollBarShown. The whole style is stored so the next
    // check compares against now.
    const bool changed = ((style ^ lastStyle_) & WS_VSCROLL) != 0;
    lastStyle_ = style;
    if (changed)
        NotifyParent(hwnd, (style & WS_VSCROLL) ? kNotifyScrollBarShown : kNotifyScrollBarHidden);
}

LRESULT CSuperListBoxWnd::OnPaint(HWND hwnd, HDC given)
{
    // A DC passed in wParam is drawn into directly and is not validated; otherwise BeginPaint and
    // EndPaint bracket the drawing.
    if (given) {
        CSuperClassBase::WindowProc(hwnd, WM_PAINT, reinterpret_cast<WPARAM>(given), 0);
        FillBelowItems(hwnd, given);
    } else {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        CSuperClassBase::WindowProc(hwnd, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
        FillBelowItems(hwnd, dc);
        EndPaint(hwnd, &paint);
    }
    // Painting follows any scroll or change of the bar, so both are checked here as well as on the
    // messages that report them.
    CheckTopIndex(hwnd);
    CheckScrollBar(hwnd);
    return 0;
}

LRESULT CSuperListBoxWnd::Notify(HWND hwnd, WORD code, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The parent hears first; if the window is no longer bound to this object afterwards, the
    // message does not reach the base procedure.
    NotifyParent(hwnd, code);
    if (!StillBound(hwnd, this))
        return 0;
    return CSuperClassBase::WindowProc(hwnd, message, wParam, lParam);
}

LRESULT CSuperListBoxWnd::OnMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // Hover tracking is renewed on every move; a move the row drag claims reaches neither the
    // parent nor the list box.
    hover_.OnMouseMove(hwnd);
    if (DragOnMouseMove(hwnd, PointOf(lParam)))
        return 0;
    return Notify(hwnd, kNotifyMouseMove, WM_MOUSEMOVE, wParam, lParam);
}

LRESULT CSuperListBoxWnd::OnLButtonDown(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A nonzero answer from the parent swallows the press, so the list does not select. A drag
    // begins only after a single press, not a double-click, has reached the list box.
    if (NotifyParent(hwnd, kNotifyLButtonDown) || !StillBound(hwnd, this))
        return 0;
    const LRESULT result = CSuperClassBase::WindowProc(hwnd, message, wParam, lParam);
    if (message == WM_LBUTTONDOWN)
        DragOnButtonDown(hwnd, PointOf(lParam));
    return result;
}

LRESULT CSuperListBoxWnd::OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // A release that ends a row drag is not reported to the parent as kNotifyLButtonUp.
    if (DragOnButtonUp(hwnd, PointOf(lParam))) {
        if (!StillBound(hwnd, this))
            return 0;
        // The list box still thinks it is tracking a click; let it finish.
        return CSuperClassBase::WindowProc(hwnd, WM_LBUTTONUP, wParam, lParam);
    }
    return Notify(hwnd, kNotifyLButtonUp, WM_LBUTTONUP, wParam, lParam);
}

LRESULT CSuperListBoxWnd::OnListChanged(HWND hwnd, WORD code, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The list changes first. On LB_ERR or LB_ERRSPACE nothing changed and nothing is reported;
    // otherwise, if the object is still bound, the bar is checked, because rows coming or going
    // can show or hide it.
    const LRESULT result = CSuperClassBase::WindowProc(hwnd, message, wParam, lParam);
    if (result == LB_ERR || result == LB_ERRSPACE)
        return result;
    NotifyParent(hwnd, code);
    if (StillBound(hwnd, this))
        CheckScrollBar(hwnd);
    return result;
}

LRESULT CSuperListBoxWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return OnCreate(hwnd, wParam, lParam);
    case WM_DESTROY:
        // Falls through to the base procedure so the list box still sees WM_DESTROY.
        OnDestroy(hwnd);
        break;
    case WM_PAINT:
        return OnPaint(hwnd, reinterpret_cast<HDC>(wParam));
    case WM_SIZE: {
        // A new size can change how many rows fit and so show or hide the bar.
        const LRESULT result = CSuperClassBase::WindowProc(hwnd, message, wParam, lParam);
        CheckScrollBar(hwnd);
        return result;
    }
    case WM_MOUSEMOVE:
        return OnMouseMove(hwnd, wParam, lParam);
    case WM_MOUSEHOVER:
        return Notify(hwnd, kNotifyMouseHover, message, wParam, lParam);
    case WM_MOUSELEAVE:
        hover_.OnMouseLeave();
        return Notify(hwnd, kNotifyMouseLeave, message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return OnLButtonDown(hwnd, message, wParam, lParam);
    case WM_LBUTTONUP:
        return OnLButtonUp(hwnd, wParam, lParam);
    case WM_RBUTTONDOWN:
        return Notify(hwnd, kNotifyRButtonDown, message, wParam, lParam);
    case WM_RBUTTONUP:
        return Notify(hwnd, kNotifyRButtonUp, message, wParam, lParam);
    case WM_KEYDOWN:
        // A key the drag uses is kept from the list box.
        if (DragOnKeyDown(static_cast<UINT>(wParam)))
            return 0;
        break;
    case WM_CAPTURECHANGED:
        // The drag is told of the capture change, and the message still reaches the list box.
        DragOnCaptureChanged(hwnd, reinterpret_cast<HWND>(lParam));
        break;
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
        return OnListChanged(hwnd, kNotifyStringInserted, message, wParam, lParam);
    case LB_DELETESTRING:
        return OnListChanged(hwnd, kNotifyStringDeleted, message, wParam, lParam);
    case LB_SETITEMHEIGHT:
        return OnListChanged(hwnd, kNotifyItemHeightSet, message, wParam, lParam);
    default:
        break;
    }
    return CSuperClassBase::WindowProc(hwnd, message, wParam, lParam);
}

DWORD CSuperListBoxWnd::DropEffect(DWORD allowed) const
{
    // Copy only, and only when the parent accepted: an allowed MOVE|COPY gives COPY, while MOVE
    // alone gives NONE.
    return accept_ && (allowed & DROPEFFECT_COPY) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

bool CSuperListBoxWnd::AskParentToAccept(POINTL point)
{
    HWND hwnd = Hwnd();
    POINT client = {point.x, point.y};
    ScreenToClient(hwnd, &client);
    // The parent gets the list's handle and the client point in lParam, 16 bits per coordinate,
    // and answers nonzero to accept.
    return SendMessageW(GetParent(hwnd), kMsgAcceptFileDrop, reinterpret_cast<WPARAM>(hwnd),
                        MAKELPARAM(client.x, client.y)) != 0;
}

HRESULT STDMETHODCALLTYPE CSuperListBoxWnd::DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect)
{
    if (!effect)
        return E_INVALIDARG;
    if (!Hwnd())
        return E_UNEXPECTED;
    FORMATETC format = FileDropFormat();
    // Whether the data holds an HDROP is decided once per drag; the parent is asked only when it
    // does.
    dragHasFiles_ = data && data->QueryGetData(&format) == S_OK;
    accept_ = dragHasFiles_ && AskParentToAccept(point);
    *effect = DropEffect(*effect);
    // The shell helper draws the drag image from screen coordinates and the effect chosen.
    if (IDropTargetHelper* helper = DropHelper()) {
        POINT screen = {point.x, point.y};
        helper->DragEnter(Hwnd(), data, &screen, *effect);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSuperListBoxWnd::DragOver(DWORD, POINTL point, DWORD* effect)
{
    if (!effect)
        return E_INVALIDARG;
    if (!Hwnd())
        return E_UNEXPECTED;
    // The answer may depend on the row under the pointer.
    if (dragHasFiles_)
        accept_ = AskParentToAccept(point);
    *effect = DropEffect(*effect);
    if (IDropTargetHelper* helper = DropHelper()) {
        POINT screen = {point.x, point.y};
        helper->DragOver(&screen, *effect);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSuperListBoxWnd::DragLeave()
{
    accept_ = false;
    dragHasFiles_ = false;
    if (IDropTargetHelper* helper = DropHelper())
        helper->DragLeave();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CSuperListBoxWnd::Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect)
{
    if (!effect)
        return E_INVALIDARG;
    HWND hwnd = Hwnd();
    if (!hwnd)
        return E_UNEXPECTED;
    *effect = DropEffect(*effect);
    // Still in screen coordinates here, as the helper wants; the point becomes a client point only
    // for the copy.
    POINT client = {point.x, point.y};
    if (IDropTargetHelper* helper = DropHelper())
        helper->Drop(data, &client, *effect);
    // The drag state is cleared before delivery, so the next drag starts fresh whether or not this
    // one delivers.
    const bool deliver = data && *effect != DROPEFFECT_NONE;
    accept_ = false;
    dragHasFiles_ = false;
    if (!deliver)
        return S_OK;

    FORMATETC format = FileDropFormat();
    STGMEDIUM medium = {};
    // If the data cannot be fetched after all, the source is told nothing was dropped.
    if (FAILED(data->GetData(&format, &medium))) {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    ScreenToClient(hwnd, &client);
    // The medium is released in either case. The parent gets only our copy, with a client point,
    // and frees it with DragFinish.
    HGLOBAL files = medium.tymed == TYMED_HGLOBAL ? CopyDropFiles(medium.hGlobal, client) : nullptr;
    ReleaseStgMedium(&medium);
    if (!files) {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    SendMessageW(GetParent(hwnd), WM_DROPFILES, reinterpret_cast<WPARAM>(files), 0);
    return S_OK;
}
