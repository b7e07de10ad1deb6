/*
 * Keeps a chat room's member list in a list box. Each item's data is an IAccUser pointer that the
 * list holds one reference to: Join adds that reference, while Leave and Clear release it. Members
 * are matched by screen name, and Join and Leave return the friendly name so the caller can
 * announce the change.
 */
#include "conversation/ChatMemberList.h"

#include "aim/AccountSettings.h"
#include "base/AppState.h"
#include "conversation/AccSessionValues.h"

#include <commctrl.h>

bool CChatMemberList::Create(HWND parent, int id)
{
    list_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTBOXW, L"",
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 0, 0, 0, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    // The list takes the program's normal UI font only when one exists; otherwise it keeps the
    // list box's default font.
    if (list_ && App().uiFont.Normal())
        SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(App().uiFont.Normal()), FALSE);
    return list_ != nullptr;
}

AIMCC::IAccUser* CChatMemberList::Member(int index) const
{
    return reinterpret_cast<AIMCC::IAccUser*>(SendMessageW(list_, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

int CChatMemberList::IndexOf(const std::wstring& screenName) const
{
    const int count = static_cast<int>(SendMessageW(list_, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        AIMCC::IAccUser* held = Member(i);
        // Items without user data are skipped; names compare by SameScreenName, not by exact text.
        if (held && SameScreenName(TextProperty(held, AIMCC::AccUserProp::Name), screenName))
            return i;
    }
    return -1;
}

std::optional<std::wstring> CChatMemberList::Join(AIMCC::IAccUser* user)
{
    if (!list_ || !user)
        return std::nullopt;
    std::wstring name = FriendlyName(user);
    // A user already listed under the same screen name gives nullopt, so each person appears once.
    if (IndexOf(CompactScreenName(TextProperty(user, AIMCC::AccUserProp::Name))) >= 0)
        return std::nullopt;
    const LRESULT index = SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // A negative index means LB_ADDSTRING failed; then no reference is taken and no data is
    // stored.
    if (index >= 0) {
        user->AddRef();
        SendMessageW(list_, LB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(user));
    }
    return name;
}

std::optional<std::wstring> CChatMemberList::Leave(AIMCC::IAccUser* user)
{
    if (!list_ || !user)
        return std::nullopt;
    const int index = IndexOf(TextProperty(user, AIMCC::AccUserProp::Name));
    if (index < 0)
        return std::nullopt;
    AIMCC::IAccUser* held = Member(index);
    SendMessageW(list_, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    // The friendly name is read before Release, while the list's reference still keeps the user
    // alive.
    const std::wstring name = FriendlyName(held);
    held->Release();
    return name;
}

std::wstring CChatMemberList::ChosenScreenName() const
{
    const LRESULT index = list_ ? SendMessageW(list_, LB_GETCURSEL, 0, 0) : LB_ERR;
    // Covers both a list never created and no selection, where LB_GETCURSEL gives LB_ERR.
    if (index < 0)
        return std::wstring();
    return TextProperty(Member(static_cast<int>(index)), AIMCC::AccUserProp::Name);
}

void CChatMemberList::Clear()
{
    if (!list_)
        return;
    const int count = static_cast<int>(SendMessageW(list_, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // Each reference Join took is released before the items themselves are removed.
        if (AIMCC::IAccUser* held = Member(i))
            held->Release();
    }
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
}
