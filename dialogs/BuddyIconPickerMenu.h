// CBuddyIconPickerMenu: the menu the buddy list opens from an account's own
// icon. Its first item is the grid of the eight pictures used last; the
// others clear that list, remove the icon, or browse for a new picture. One
// object per use: PickBuddyIcon answers what was chosen and Path() which
// file the icon is now to come from (empty: no icon).
#pragma once

#include "base/ScopedHandle.h"
#include "dialogs/ListMenu.h"
#include "ui/SubclsWnd.h"

#include <windows.h>

#include <functional>
#include <string>

class CBuddyIconPickerMenu : public CSubclsWnd {
public:
    enum Command : UINT { kGridItem = 1, kClearRecentItem = 2, kNoIconItem = 3, kBrowseItem = 4 };
    enum Result : int {
        kNothing = 0,  // nothing chosen, the list cleared, or the browse cancelled or refused
        kRecentChosen = 1,
        kIconRemoved = 3,
        kNewFile = 4, // checked, and now first in the recent list
    };
    // The file dialog; tests put their own in.
    using BrowseDialog = std::function<bool(HWND owner, std::wstring* path)>;

    CBuddyIconPickerMenu();
    ~CBuddyIconPickerMenu() override;

    void SetBrowseDialog(BrowseDialog browse) { browse_ = std::move(browse); }

    // Shows the menu at (x, y) with TrackPopupMenuEx's `flags`, outside
    // `exclude` when given, the file dialog and messages owned by `owner`.
    int PickBuddyIcon(UINT flags, int x, int y, HWND owner, const RECT* exclude);
    const std::wstring& Path() const { return path_; }

    // What choosing `command` leads to, with `cell` the grid cell under the
    // mouse when it was pressed (-1 for none).
    int Choose(HWND owner, UINT command, int cell);

    CListMenu& Grid() { return grid_; }
    HMENU Menu() const { return menu_.get(); }
    // Builds the window and the menu when they do not exist yet.
    bool Build();

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static LRESULT CALLBACK MenuFilter(int code, WPARAM wParam, LPARAM lParam);
    void OnMenuMessage(const MSG& msg);
    RECT GridOnScreen() const;

    ScopedMenu menu_;
    CListMenu grid_;
    ScopedIcon standIn_;
    BrowseDialog browse_;
    std::wstring path_;
    int chosenCell_ = -1;
};
