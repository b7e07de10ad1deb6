#include "app/LinkActions.h"

#include "aim/Accounts.h"
#include "aim/AIMConnection.h"
#include "aimcc/include/AccHelpers.h"
#include "base/ComTypes.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "buddylist/BLAccess.h"
#include "buddylist/MainWnd.h"
#include "conversation/ChatInviteWnd.h"
#include "conversation/ChatWindowList.h"
#include "conversation/ChatWnd.h"
#include "conversation/ConversationOpening.h"

#include <cwchar>

using Microsoft::WRL::ComPtr;

namespace {

std::wstring ErrorCode(HRESULT hr)
{
    wchar_t text[16];
    swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

HWND BoxOwner()
{
    CMainWnd* main = MainWindow();
    return main ? main->Hwnd() : nullptr;
}

CAIMConnection* PrimaryConnection()
{
    auto& all = Connections();
    return all.empty() ? nullptr : all.front().Get();
}

// The signed-on account whose screen name is `account`, compared as the
// network compares names (case and blanks ignored).
CAIMConnection* ConnectionOfAccount(const std::wstring& account)
{
    for (const auto& connection : Connections()) {
        if (!connection || !connection->Session())
            continue;
        ScopedBstr identity(connection->Identity());
        if (AIMCC::AccSameScreenName(identity.get(), account.c_str()))
            return connection.Get();
    }
    return nullptr;
}

} // namespace

bool CLinkActions::Ready() const
{
    CAIMConnection* primary = PrimaryConnection();
    return primary && primary->Session() && primary->IsBuddyListReady();
}

CPendingActions::Outcome CLinkActions::Run(PendingAction& action) const
{
    CAIMConnection* connection = PrimaryConnection();
    if (!connection || !connection->Session())
        return CPendingActions::Outcome::Done;
    switch (action.kind) {
    case PendingAction::Kind::OpenIm:
        OpenConversation(connection, action.screenName, true, action.message);
        break;
    case PendingAction::Kind::AddBuddy:
        return AddBuddy(connection, action);
    case PendingAction::Kind::JoinChat:
        JoinChat(connection, action);
        break;
    }
    return CPendingActions::Outcome::Done;
}

CPendingActions::Outcome CLinkActions::AddBuddy(CAIMConnection* connection, PendingAction& action) const
{
    using Outcome = CPendingActions::Outcome;
    AIMCC::IAccSession* session = connection->Session();
    ComPtr<AIMCC::IAccBuddyList> list = bl::BuddyListOf(session);
    if (!list)
        return Outcome::Done;
    // Without a group name the buddy joins the first group, as a buddy
    // added from the list's own menu would.
    std::wstring groupName = action.group;
    ComPtr<AIMCC::IAccGroup> group;
    if (groupName.empty()) {
        auto groups = bl::GroupsOf(session);
        if (!groups.empty()) {
            group = groups.front();
            groupName = bl::GroupName(group.Get());
        } else {
            groupName = LoadLangString(IDS_DEFAULT_GROUP);
        }
    }
    // The link comes from a page or another program: the user says yes
    // before the list on the server changes.
    if (!action.agreed) {
        if (ShowErrorBox(BoxOwner(), FormatLangString(IDS_LINK_ADD_BUDDY, {action.screenName, groupName}),
                         MB_ICONQUESTION | MB_YESNO | MB_SETFOREGROUND) != IDYES)
            return Outcome::Done;
        action.agreed = true;
    }
    if (!group)
        group = bl::GroupByName(session, groupName);
    HRESULT hr = S_OK;
    if (!group) {
        // The new group exists once the server has confirmed it: the buddy
        // joins it in a later round.
        ScopedBstr name(groupName);
        hr = list->InsertGroup(name.get(), -1, group.GetAddressOf());
        if (SUCCEEDED(hr))
            return Outcome::AnotherRound;
    } else {
        // A buddy on the list already is left as it is (S_FALSE).
        ScopedBstr name(action.screenName);
        ComPtr<AIMCC::IAccUser> user;
        hr = group->AddBuddy(name.get(), -1, user.GetAddressOf());
        // A group still on its way to the server is not found yet.
        if (hr == HRESULT_FROM_WIN32(ERROR_NOT_FOUND) && action.rounds + 1 < CPendingActions::kMaxRounds)
            return Outcome::AnotherRound;
    }
    // A buddy the server has in the group already is what the link asked for.
    if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS))
        ShowErrorBox(BoxOwner(), FormatLangString(IDS_LINK_ADD_BUDDY_FAILED, {action.screenName, ErrorCode(hr)}),
                     MB_ICONERROR | MB_SETFOREGROUND);
    return Outcome::Done;
}

void CLinkActions::JoinChat(CAIMConnection* connection, const PendingAction& action) const
{
    const long exchange = action.exchange.empty() ? 0 : wcstol(action.exchange.c_str(), nullptr, 10);
    const long instance = action.instance.empty() ? 0 : wcstol(action.instance.c_str(), nullptr, 10);
    ScopedBstr room(action.room);
    ComPtr<AIMCC::IAccImSession> chat;
    const HRESULT hr = features_.Has(Feature::ChatRooms)
                           ? connection->Session()->CreateChatRoom(room.get(), exchange, instance, chat.GetAddressOf())
                           : E_NOTIMPL;
    if (FAILED(hr) || !chat) {
        ShowErrorBox(BoxOwner(), FormatLangString(IDS_LINK_CHAT_FAILED, {action.room, ErrorCode(FAILED(hr) ? hr : E_FAIL)}),
                     MB_ICONERROR | MB_SETFOREGROUND);
        return;
    }
    CChatWnd* window = CChatWnd::Find(connection, chat.Get(), L"");
    if (!window)
        window = OpenChatWindow(connection, chat.Get(), L"", true);
    SetUpChatRoom(window, connection, chat.Get(), {});
}

void CLinkActions::OpenInternalLink(const std::wstring& link) const
{
    const InternalLink parsed = ParseInternalLink(link);
    if (parsed.kind == InternalLink::Kind::None)
        return;
    CAIMConnection* connection = ConnectionOfAccount(parsed.account);
    if (!connection)
        return;
    switch (parsed.kind) {
    case InternalLink::Kind::Im:
    case InternalLink::Kind::BuddyInfo:
        OpenConversation(connection, parsed.buddy, true);
        break;
    default:
        break;
    }
}
