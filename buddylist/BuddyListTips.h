// CBuddyListTips: hovering over the buddy list pane's rows. The buddy row
// under the mouse is highlighted. Over a buddy's status message a tip shows
// the whole message (and that it is a link); elsewhere on a buddy the buddy
// info tip shows (a hand-off of the menus class); over a header's parts a
// tip says what each does.
#pragma once

#include "buddylist/BuddyListRows.h"
#include "ui/ToolTip.h"

#include <windows.h>

#include <string>

class CMainBLPane;

class CBuddyListTips {
public:
    explicit CBuddyListTips(CMainBLPane& pane) : pane_(pane) {}
    CBuddyListTips(const CBuddyListTips&) = delete;
    CBuddyListTips& operator=(const CBuddyListTips&) = delete;

    // The mouse is over `part` of `row` (-1: no row) at a screen point.
    void OnMouseMove(int row, int part, POINT screen);
    void OnMouseLeave();
    // Hides the pane's tip and the buddy info tip.
    void Hide();
    // The rows changed: the highlighted row and the row of the tip follow
    // theirs; a tip whose row went is hidden.
    void Follow(const BLRowOps& ops);
    // Every row went.
    void Clear();

    int HoverRow() const { return hoverRow_; }
    // The text of the pane's own tip ("" while none shows).
    const std::wstring& TipText() const { return tipText_; }

private:
    void ShowTip(const std::wstring& text, POINT screen);
    void HideTip();
    void OnBuddy(int row, int part, POINT screen);
    void OnHeader(int part, POINT screen);

    CMainBLPane& pane_;
    CToolTip tip_;
    std::wstring tipText_;
    int tipRow_ = -1;   // the row and part the tips were last chosen for
    int tipPart_ = 0;
    int hoverRow_ = -1;
};
