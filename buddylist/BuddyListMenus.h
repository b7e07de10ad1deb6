// CBuddyListMenus: the buddy list pane's commands: its context menus (a
// buddy's, the selected buddies', a group's, an account's actions button),
// what clicking and double-clicking the parts of a row does, and the main
// menu's command to delete a row. Items that lead to a feature the program
// does not have (the pane's Features()) are greyed; a buddy's conversation
// opens through the conversation windows' own interface.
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

    // The main menu's command on a row: delete a group or buddy after
    // asking.
    void DeleteRow(int row);

    // The menus' command ids, per menu.
    enum BuddyCommand : int {
        kBuddyInfo = 1, kBuddyPages = 2, kBuddyIm = 3, kBuddyInviteToChat = 5, kBuddySharedFiles = 6,
        kBuddySendFile = 7, kBuddySendFolder = 8, kBuddyEdit = 9, kBuddyLogs = 10, kBuddyBlock = 11,
        kBuddyUnblock = 12, kBuddyRemove = 13, kSelectionBroadcast = 14,
    };
    enum GroupCommand : int {
        kGroupAddBuddy = 1, kGroupRename = 2, kGroupAdd = 3, kGroupRemove = 4, kGroupBroadcast = 5,
        kGroupSharing = 6,
    };
    enum ActionCommand : int {
        kActionAccount = 1, kActionLinkNames = 2, kActionForwarding = 3, kActionProfile = 4, kActionSettings = 5,
        kActionPassword = 6,
    };

    // The menus as they would open on `row` (for tests, which walk them;
    // the caller destroys the menu).
    HMENU BuildBuddyMenu(int row) const;
    HMENU BuildGroupMenu(int row) const;
    HMENU BuildActionsMenu() const;
    HMENU BuildSelectionMenu() const;
    // Runs an item of an account's actions menu as when it is chosen.
    void OnActionsCommand(int row, int command);

private:
    void ShowActionsMenu(int row, POINT screen);
    void ShowBuddyMenu(int row, POINT screen);
    void ShowSelectionMenu(POINT screen);
    void InviteSelection();
    void ShowGroupMenu(int row, POINT screen);
    void OnBuddyCommand(int row, int command);
    void OnGroupCommand(int row, int command);
    void BlockBuddy(int row, bool block);
    void RemoveBuddy(int row);
    HWND Owner() const;

    CMainBLPane& pane_;
};
