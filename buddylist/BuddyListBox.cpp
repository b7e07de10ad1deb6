#include "buddylist/BuddyListBox.h"

#include "base/LangStrings.h"

#include <windowsx.h>

namespace {

// Inserting more rows than this at once reserves the list box's room first.
constexpr size_t kReserveAbove = 16;

} // namespace

void CBuddyListBox::Apply(const BLRowOps& ops, const BLRowHeights& heights, int rowCount)
{
    HWND list = Hwnd();
    if (ops.empty() || !list)
        return;
    heights_ = heights;
    size_t deletes = 0;
    size_t inserts = 0;
    for (const BLRowOp& op : ops) {
        deletes += op.kind == BLRowOp::Kind::Delete;
        inserts += op.kind == BLRowOp::Kind::Insert;
    }
    // Deletes come first, the last row first: when they take every row the
    // list had, emptying it is one message instead of one per row.
    const size_t rowsBefore = static_cast<size_t>(rowCount) + deletes - inserts;
    size_t first = 0;
    while (first < ops.size() && ops[first].kind == BLRowOp::Kind::Delete)
        ++first;
    if (first < rowsBefore)
        first = 0;
    // Many rows at once are changed without drawing in between.
    const bool batch = ops.size() > 1;
    if (batch)
        SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    if (first > 0)
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
    if (inserts > kReserveAbove)
        SendMessageW(list, LB_INITSTORAGE, inserts, inserts * 16 * sizeof(wchar_t));
    for (size_t i = first; i < ops.size(); ++i) {
        const BLRowOp& op = ops[i];
        switch (op.kind) {
        case BLRowOp::Kind::Insert:
            Insert(op.to, op.row);
            break;
        case BLRowOp::Kind::Delete:
            SendMessageW(list, LB_DELETESTRING, op.from, 0);
            break;
        case BLRowOp::Kind::Move: {
            // The list box has no move: out and in again, still selected.
            const bool selected = ListBox_GetSel(list, op.from) > 0;
            SendMessageW(list, LB_DELETESTRING, op.from, 0);
            Insert(op.to, op.row);
            if (selected)
                ListBox_SetSel(list, TRUE, op.to);
            break;
        }
        case BLRowOp::Kind::Change:
            SendMessageW(list, LB_SETITEMHEIGHT, op.to, heights_.Of(op.row));
            break;
        }
    }
    if (batch) {
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, nullptr, TRUE);
    }
}

void CBuddyListBox::Insert(int index, const BLRow& row)
{
    // The height comes with WM_MEASUREITEM, sent while the row goes in.
    pendingHeight_ = heights_.Of(row);
    const LRESULT inserted =
        SendMessageW(Hwnd(), LB_INSERTSTRING, index, reinterpret_cast<LPARAM>(row.Text().c_str()));
    pendingHeight_ = 0;
    if (inserted == LB_ERR || inserted == LB_ERRSPACE)
        ShowErrorBox(GetParent(Hwnd()), 0, MB_ICONERROR);
}

void CBuddyListBox::SetHeights(const BLRowHeights& heights, const CBuddyListRows& rows)
{
    if (heights == heights_ || !Hwnd())
        return;
    heights_ = heights;
    SendMessageW(Hwnd(), WM_SETREDRAW, FALSE, 0);
    const int count = rows.RowCount();
    for (int i = 0; i < count; ++i)
        SendMessageW(Hwnd(), LB_SETITEMHEIGHT, i, heights_.Of(rows.Row(i)));
    SendMessageW(Hwnd(), WM_SETREDRAW, TRUE, 0);
    InvalidateRect(Hwnd(), nullptr, TRUE);
}

void CBuddyListBox::Clear()
{
    if (Hwnd())
        SendMessageW(Hwnd(), LB_RESETCONTENT, 0, 0);
}
