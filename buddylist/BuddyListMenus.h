// CBuddyListMenus: the buddy list pane's commands: its context menus (a
// buddy's, the selected buddies', a group's, an account's actions button),
// what clicking and double-clicking the parts of a row does, and the main
// menu's commands on a row. It is also the one place where the pane hands
// over to windows and features built later (BuddyListSeams.h):
// conversations, info, the buddy panel, the group editor, the status menu,
// the own icon, the info tip, the toolbar and identity panel heights,
// auto-hide. Giving the hand-offs another shape changes this file alone.
#pragma once

#include "aimcc/include/AccCore.h"

#include <windows.h>

#include <string>

class CMainBLPane;

// Opens a web address with the shell, but only http and https addresses:
// whatever else a buddy's link names (files, shares, programs) stays shut.
bool IsWebAddress(const std::wstring& address);
bool OpenWebAddress(HWND owner, const std::wstring& address);
// The screen name as it goes into an address: lower case, no spaces,
// percent-encoded.
std::wstring ScreenNameForUrl(const std::wstring& screenName);

// The program's message box as the pane asks its questions (yes/no on
// removing, the notice that sorted buddies cannot be rearranged); tests put
// their own answer in. Returns the button chosen.
using PaneMessageBox = int (*)(HWND owner, UINT textId, UINT flags);
void SetPaneMessageBox(PaneMessageBox box);
int AskPane(HWND owner, UINT textId, UINT flags);

class CBuddyListMenus {
public:
    explicit CBuddyListMenus(CMainBLPane& pane) : pane_(pane) {}
    CBuddyListMenus(const CBuddyListMenus&) = delete;
    CBuddyListMenus& operator=(const CBuddyListMenus&) = delete;

    // The menu for a right click on `row` (at its `part`): the selection's
    // when several buddies are selected, else the row's own.
    void ShowContextMenu(int row, int part, POINT screen);
    // A click on `part` of `row`; false when the click does nothing there.
    bool OnClick(int row, int part, POINT screen);
    // A double click, or Enter: a buddy's conversation, a group or an
    // account opened or closed.
    void OnDoubleClick(int row, int part);

    // The main menu's commands on a row: edit a group or buddy, delete one
    // after asking.
    void EditRow(int row);
    void DeleteRow(int row);

    // The buddy info tip, for hovering.
    void ShowBuddyInfoTip(int row, POINT screen);
    void HideBuddyInfoTip();
    // What the pane lays out and starts with the first account.
    int ToolbarHeight() const;
    int IdentityPanelHeight() const;
    void StartAutoHide(int mode);

private:
    void ShowActionsMenu(int row, POINT screen);
    void ShowBuddyMenu(int row, POINT screen);
    void ShowSelectionMenu(POINT screen);
    void ShowGroupMenu(int row, POINT screen);
    void OnBuddyCommand(int row, int command);
    void OnGroupCommand(int row, int command);
    void OnActionsCommand(int row, int command);
    void BlockBuddy(int row, bool block);
    void RemoveBuddy(int row);
    HWND Owner() const;

    CMainBLPane& pane_;
};
