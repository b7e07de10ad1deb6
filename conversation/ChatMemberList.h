// CChatMemberList: the members of a chat room, a list box beside the view.
// Each row holds a reference to the member's user object, given back when
// the member leaves or the list is emptied.
#pragma once

#include "aimcc/include/AccCore.h"

#include <windows.h>

#include <optional>
#include <string>

class CChatMemberList {
public:
    bool Create(HWND parent, int id);
    HWND Hwnd() const { return list_; }

    // The name to announce when `user` is new to the room; nothing when the
    // room lists the member already.
    std::optional<std::wstring> Join(AIMCC::IAccUser* user);
    // The name to announce when `user` was listed.
    std::optional<std::wstring> Leave(AIMCC::IAccUser* user);
    // The screen name of the chosen member; "" when none is chosen.
    std::wstring ChosenScreenName() const;
    void Clear();

private:
    AIMCC::IAccUser* Member(int index) const;
    int IndexOf(const std::wstring& screenName) const;

    HWND list_ = nullptr;
};
