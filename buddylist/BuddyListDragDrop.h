// CBuddyListDragDrop: dragging rows of the buddy list pane. A buddy dropped
// on a buddy or group of its account moves there (within a sorted group it
// cannot be placed, and the user is told so); a group dropped on another
// takes its place. Dropped on another account, buddies and groups are
// copied there with alias and note. The layer's offline group takes and
// gives nothing. The pane tells the drag's steps by row; the layer does the
// moving, and its events then move the rows.
#pragma once

#include "buddylist/BuddyListRows.h"

#include <windows.h>

class CMainBLPane;

class CBuddyListDragDrop {
public:
    explicit CBuddyListDragDrop(CMainBLPane& pane) : pane_(pane) {}
    CBuddyListDragDrop(const CBuddyListDragDrop&) = delete;
    CBuddyListDragDrop& operator=(const CBuddyListDragDrop&) = delete;

    bool CanDragRow(int row) const;
    bool IsValidDropTarget(int source, int target) const;
    void DropRow(int source, int target);

    // The steps of a drag: false from Start when the row cannot be
    // dragged, from Move when no drag is going on.
    bool Start(int row);
    bool Move(int target);
    void Cancel();
    void Drop(int target);

    // The rows changed while a drag goes on: its row follows; the mark is
    // placed again at the next move of the mouse.
    void Follow(const BLRowOps& ops);

    // While a drag goes on: the row the mark shows at and the mark itself
    // (list coordinates; empty when the target is not valid).
    bool Active() const { return kind_ != Kind::None; }
    int Target() const { return target_; }
    const RECT& InsertMark() const { return insertMark_; }

private:
    void SetInsertMark(int target);

    enum class Kind { None, Buddy, Group };
    CMainBLPane& pane_;
    Kind kind_ = Kind::None;
    int source_ = -1;
    int target_ = -1;
    RECT insertMark_ = {};
};
