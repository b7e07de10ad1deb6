/*
 * Turns the pane's drag steps into moves and copies in the layer's buddy lists. Start records the
 * dragged row and its kind, Move checks each hovered row with IsValidDropTarget and places the
 * insert mark, and Follow keeps the source index right when rows change under the drag. Drop ends
 * the drag before DropRow acts on the saved source row. Within one session buddies and groups are
 * moved by the layer; across sessions they are added to the other account, and CopyBuddyDetails
 * carries alias and note over.
 */
#include "buddylist/BuddyListDragDrop.h"

#include "aim/AccValues.h"
#include "buddylist/BLAccess.h"
#include "buddylist/BuddyListMenus.h"
#include "buddylist/MainBLPane.h"

#include <windowsx.h>

using Microsoft::WRL::ComPtr;
using namespace AIMCC;

namespace {

// Copies alias and note of a buddy onto its copy in another account.
void CopyBuddyDetails(IAccUser* from, IAccUser* to)
{
    // With either side missing there is nothing to copy from or to.
    if (!from || !to)
        return;
    const std::wstring alias = ReadText(from, AccUserProp::Alias, AccRead::Exact);
    const std::wstring note = ReadText(from, AccUserProp::Note, AccRead::Exact);
    // An empty alias or note is not written, so the copy keeps what it got when it was added.
    if (!alias.empty())
        PutText(to, AccUserProp::Alias, alias);
    if (!note.empty())
        PutText(to, AccUserProp::Note, note);
}

} // namespace

bool CBuddyListDragDrop::CanDragRow(int row) const
{
    const BLRowKind kind = pane_.RowKind(row);
    if (kind != BLRowKind::Buddy && kind != BLRowKind::Group)
        return false;
    // A row for which the pane gives no group cannot be dragged either.
    ComPtr<IAccGroup> group = pane_.GroupOfRow(row);
    // The offline group is the layer's own making: nothing moves in or out.
    return group && !FlagOr(group.Get(), AccGroupProp::IsOfflineGroup, false, AccRead::Exact);
}

bool CBuddyListDragDrop::IsValidDropTarget(int source, int target) const
{
    // A row is never a target for itself, and a source that cannot be dragged has no targets.
    if (!CanDragRow(source) || target < 0 || target == source)
        return false;
    const BLRowKind targetKind = pane_.RowKind(target);
    if (targetKind != BLRowKind::Buddy && targetKind != BLRowKind::Group)
        return false;
    ComPtr<IAccGroup> targetGroup = pane_.GroupOfRow(target);
    if (!targetGroup || FlagOr(targetGroup.Get(), AccGroupProp::IsOfflineGroup, false, AccRead::Exact))
        return false;
    // A buddy may go on any buddy row, even in its own group, but on a group header only of
    // another group; a group may go on any row outside its own group.
    const int targetGroupRow = pane_.GroupRowOf(target);
    if (pane_.RowKind(source) == BLRowKind::Buddy)
        return targetKind == BLRowKind::Buddy || targetGroupRow != pane_.GroupRowOf(source);
    return targetGroupRow != source;
}

void CBuddyListDragDrop::DropRow(int source, int target)
{
    if (!IsValidDropTarget(source, target))
        return;
    // The two sessions decide between moving within one account and copying to another.
    IAccSession* from = pane_.SessionOfRow(source);
    IAccSession* to = pane_.SessionOfRow(target);
    const BLRowKind targetKind = pane_.RowKind(target);
    ComPtr<IAccGroup> targetGroup = pane_.GroupOfRow(target);
    ComPtr<IAccGroup> sourceGroup = pane_.GroupOfRow(source);
    if (!targetGroup || !sourceGroup || !from || !to)
        return;
    // The row's text serves as the buddy's screen name or as the group's name.
    const std::wstring sourceName = pane_.RowText(source);

    if (from == to) {
        if (pane_.RowKind(source) == BLRowKind::Buddy) {
            const bool sameGroup = pane_.GroupRowOf(source) == pane_.GroupRowOf(target);
            const BLSettings& settings = pane_.CurrentSettings();
            // A sorted group cannot hold a buddy at a chosen place, so the user is told instead of
            // anything moving.
            if (sameGroup && (settings.sortAlpha || settings.sortStatus)) {
                AskPane(pane_.Hwnd(), 188, MB_OK | MB_ICONINFORMATION);
                return;
            }
            // Dropped on a buddy, the buddy goes at that buddy's index in the target group;
            // dropped on a group header, -1 is passed.
            const long index =
                targetKind == BLRowKind::Buddy ? bl::BuddyIndex(targetGroup.Get(), pane_.RowText(target)) : -1;
            ScopedBstr name(sourceName);
            sourceGroup->MoveBuddy(name.get(), targetGroup.Get(), index);
        } else {
            const std::wstring targetName = bl::GroupName(targetGroup.Get());
            // The index is the target group's position among the session's groups, found by name:
            // groups A, B, C with target B give 1; with no match it ends at the group count.
            long index = 0;
            for (const ComPtr<IAccGroup>& group : bl::GroupsOf(from)) {
                if (bl::GroupName(group.Get()) == targetName)
                    break;
                ++index;
            }
            ComPtr<IAccBuddyList> list = bl::BuddyListOf(from);
            if (list)
                list->MoveGroup(sourceGroup.Get(), index);
        }
        return;
    }

    // Onto another account: copies, with alias and note.
    auto copyBuddy = [&](IAccGroup* into, const std::wstring& screenName) {
        ComPtr<IAccUser> original = bl::UserByName(from, screenName);
        ComPtr<IAccUser> copy;
        ScopedBstr name(screenName);
        if (SUCCEEDED(into->AddBuddy(name.get(), -1, copy.GetAddressOf())))
            CopyBuddyDetails(original.Get(), copy.Get());
    };
    if (pane_.RowKind(source) == BLRowKind::Buddy) {
        copyBuddy(targetGroup.Get(), sourceName);
        return;
    }
    // A group dropped on another account reuses that account's group of the same name, or inserts
    // one, then copies each readable buddy of the source group into it.
    ComPtr<IAccBuddyList> list = bl::BuddyListOf(to);
    if (!list)
        return;
    ComPtr<IAccGroup> into = bl::GroupByName(to, sourceName);
    if (!into) {
        ScopedBstr name(sourceName);
        if (FAILED(list->InsertGroup(name.get(), -1, into.GetAddressOf())) || !into)
            return;
    }
    long count = 0;
    if (FAILED(sourceGroup->get_BuddyCount(&count)))
        return;
    for (long i = 0; i < count; ++i) {
        ComPtr<IAccUser> buddy;
        if (SUCCEEDED(sourceGroup->GetBuddyByIndex(i, buddy.GetAddressOf())) && buddy)
            copyBuddy(into.Get(), ReadText(buddy.Get(), AccUserProp::Name, AccRead::Exact));
    }
}

bool CBuddyListDragDrop::Start(int row)
{
    if (!CanDragRow(row))
        return false;
    pane_.HideTips();
    kind_ = pane_.RowKind(row) == BLRowKind::Buddy ? Kind::Buddy : Kind::Group;
    source_ = row;
    target_ = -1;
    return true;
}

void CBuddyListDragDrop::SetInsertMark(int target)
{
    // Nothing changes when the target is the same, so no rows are redrawn.
    if (target == target_)
        return;
    const int old = target_;
    target_ = target;
    SetRectEmpty(&insertMark_);
    RECT rect;
    if (target >= 0 && ListBox_GetItemRect(pane_.ListHwnd(), target, &rect) != LB_ERR) {
        int y = rect.top;
        // The mark is a 2-pixel band: a buddy over a group header gets it across the header's
        // middle (row 40 to 60 gives 50 to 52), a group dragged downwards gets it at the row's
        // bottom, anything else at the row's top.
        if (kind_ == Kind::Buddy && pane_.RowKind(target) == BLRowKind::Group)
            y = (rect.top + rect.bottom) / 2;
        else if (kind_ == Kind::Group && target > source_)
            y = rect.bottom - 2;
        insertMark_ = {rect.left, y, rect.right, y + 2};
    }
    // The old row is redrawn too, so its mark is erased.
    pane_.RedrawRow(old);
    pane_.RedrawRow(target);
}

bool CBuddyListDragDrop::Move(int target)
{
    if (kind_ == Kind::None)
        return false;
    const bool valid = IsValidDropTarget(source_, target);
    SetCursor(LoadCursorW(nullptr, valid ? IDC_ARROW : IDC_NO));
    SetInsertMark(valid ? target : -1);
    return true;
}

void CBuddyListDragDrop::Cancel()
{
    SetInsertMark(-1);
    kind_ = Kind::None;
    source_ = -1;
}

void CBuddyListDragDrop::Follow(const BLRowOps& ops)
{
    if (kind_ == Kind::None)
        return;
    // The mark is cleared because the target index may no longer be right; a source that FollowRow
    // maps below zero has gone, and the drag ends.
    SetInsertMark(-1);
    source_ = FollowRow(source_, ops);
    if (source_ < 0)
        Cancel();
}

void CBuddyListDragDrop::Drop(int target)
{
    // The source is saved before Cancel resets it to -1, so the drag is over before the layer is
    // asked to change anything.
    const int source = source_;
    Cancel();
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    DropRow(source, target);
}
