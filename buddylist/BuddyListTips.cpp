#include "buddylist/BuddyListTips.h"

#include "base/LangStrings.h"
#include "buddylist/BuddyListFacts.h"
#include "buddylist/BuddyListLayout.h"
#include "buddylist/BuddyListMenus.h"
#include "buddylist/MainBLPane.h"

#include <commctrl.h>

using Microsoft::WRL::ComPtr;

namespace {

constexpr UINT_PTR kTipId = 1;

// What a header's parts do, as their tips say.
UINT HeaderTipText(int part)
{
    switch (part) {
    case kHeaderPartOwnIcon:
        return 347;
    case kHeaderPartStatus:
        return 348;
    case kHeaderPartActions:
        return 350;
    case kHeaderPartMessage:
        return 349;
    default:
        return 0;
    }
}

} // namespace

void CBuddyListTips::OnMouseMove(int row, int part, POINT screen)
{
    const int hover = pane_.RowKind(row) == BLRowKind::Buddy ? row : -1;
    if (hover != hoverRow_) {
        const int old = hoverRow_;
        hoverRow_ = hover;
        pane_.RedrawRow(old);
        pane_.RedrawRow(hover);
    }
    if (row == tipRow_ && part == tipPart_)
        return;
    tipRow_ = row;
    tipPart_ = part;
    switch (pane_.RowKind(row)) {
    case BLRowKind::Buddy:
        OnBuddy(row, part, screen);
        break;
    case BLRowKind::Header:
        OnHeader(part, screen);
        break;
    default:
        Hide();
        break;
    }
}

void CBuddyListTips::OnBuddy(int row, int part, POINT screen)
{
    if (part == kBuddyPartMessage) {
        ComPtr<AIMCC::IAccUser> buddy = pane_.BuddyOfRow(row);
        std::wstring text = StatusMessageOf(buddy.Get());
        if (!StatusLinkOf(buddy.Get()).empty())
            text = FormatLangString(344, {text});
        ShowTip(text, screen);
    } else {
        // The buddy info tip is not part of this build.
        HideTip();
    }
}

void CBuddyListTips::OnHeader(int part, POINT screen)
{
    const UINT textId = HeaderTipText(part);
    if (textId)
        ShowTip(LoadLangString(textId), screen);
    else
        HideTip();
}

void CBuddyListTips::OnMouseLeave()
{
    Hide();
    const int old = hoverRow_;
    hoverRow_ = -1;
    pane_.RedrawRow(old);
}

void CBuddyListTips::ShowTip(const std::wstring& text, POINT screen)
{
    // Made when first needed: a topmost tooltip owned by the main window
    // from the start keeps Wine from making the main window topmost.
    if (!text.empty())
        tip_.Create(pane_.Hwnd(), false);
    HWND tip = tip_.Hwnd();
    if (!tip || text.empty()) {
        HideTip();
        return;
    }
    // The tooltip keeps its own copy of the text however long it is; we
    // keep ours for as long as the tip shows it.
    tipText_ = text;
    HWND list = pane_.ListHwnd();
    tip_.AddTool(list, kTipId, tipText_, false);
    tip_.SetToolText(list, kTipId, tipText_);
    SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 300);
    SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(screen.x + 12, screen.y + 16));
    TOOLINFOW info = {};
    info.cbSize = sizeof(info);
    info.hwnd = list;
    info.uId = kTipId;
    SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
}

// The tip goes; the row and part it was chosen for stay, so that moving
// within the part does not choose again.
void CBuddyListTips::HideTip()
{
    tipText_.clear();
    if (!tip_.Hwnd())
        return;
    TOOLINFOW info = {};
    info.cbSize = sizeof(info);
    info.hwnd = pane_.ListHwnd();
    info.uId = kTipId;
    SendMessageW(tip_.Hwnd(), TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
}

void CBuddyListTips::Hide()
{
    HideTip();
    tipRow_ = -1;
    tipPart_ = 0;
}

void CBuddyListTips::Follow(const BLRowOps& ops)
{
    hoverRow_ = FollowRow(hoverRow_, ops);
    if (tipRow_ < 0)
        return;
    tipRow_ = FollowRow(tipRow_, ops);
    if (tipRow_ < 0)
        Hide();
}

void CBuddyListTips::Clear()
{
    hoverRow_ = -1;
    if (tipRow_ >= 0)
        Hide();
}
