// CBuddyListBox: the owner-drawn list box that shows the buddy list's rows
// model. It takes the model's operations and makes them happen with as few
// messages as it can: deletes that empty the list in one message, room
// reserved before many inserts, no drawing in between. A moved row keeps its
// selection. Each row's height comes from the heights it is given; its text
// goes in for the keyboard and accessibility, and nothing it holds is ever
// read back.
#pragma once

#include "buddylist/BuddyListRows.h"
#include "ui/SuperListBoxWnd.h"

class CBuddyListBox : public CSuperListBoxWnd {
public:
    // Applies `ops`, the rows of the model getting `heights`; `rowCount` is
    // the model's count after them.
    void Apply(const BLRowOps& ops, const BLRowHeights& heights, int rowCount);
    // New heights for the kinds of row: every row of `rows` gets its own
    // anew when they differ from those the rows have.
    void SetHeights(const BLRowHeights& heights, const CBuddyListRows& rows);
    const BLRowHeights& Heights() const { return heights_; }
    // The height of the row going in now, for WM_MEASUREITEM; 0 when none.
    int PendingHeight() const { return pendingHeight_; }
    void Clear();

private:
    void Insert(int index, const BLRow& row);

    BLRowHeights heights_;
    int pendingHeight_ = 0;
};
