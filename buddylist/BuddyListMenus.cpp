#include "buddylist/BuddyListMenus.h"

#include "aim/AccountSettings.h"
#include "aim/AccValues.h"
#include "app/Seams.h"
#include "base/AppState.h"
#include "base/LangStrings.h"
#include "buddylist/BLAccess.h"
#include "buddylist/BuddyListFacts.h"
#include "buddylist/BuddyListLayout.h"
#include "buddylist/BuddyListSeams.h"
#include "buddylist/MainBLPane.h"

#include <shellapi.h>

#include <algorithm>

using Microsoft::WRL::ComPtr;
using namespace AIMCC;

namespace {

constexpr wchar_t kShareCapability[] = L"{09461348-4C7F-11D1-8222-444553540000}";
constexpr long kPrivacyPermitBuddies = 5;

// Web pages: where they live is a setting of "General", the paths are fixed.
constexpr wchar_t kGeneral[] = L"General";
constexpr wchar_t kDefaultWebSite[] = L"https://www.aim.com";
constexpr wchar_t kDefaultPagesSite[] = L"https://aimpages.aim.com";
constexpr wchar_t kDefaultPasswordSite[] = L"https://account.aim.com";

int DefaultMessageBox(HWND owner, UINT textId, UINT flags)
{
    return ShowErrorBox(owner, textId, flags);
}

PaneMessageBox g_messageBox = &DefaultMessageBox;

std::wstring SiteAddress(const wchar_t* key, const wchar_t* def)
{
    std::wstring base = Settings().GetString(kGeneral, key, def);
    if (!IsWebAddress(base))
        base = def;
    while (!base.empty() && base.back() == L'/')
        base.pop_back();
    return base;
}

bool HasCapability(IAccSession* session, const wchar_t* capability)
{
    VARIANT_BOOL supported = VARIANT_FALSE;
    bl::CBstr text(capability);
    return session && SUCCEEDED(session->HasCapability(text.Get(), &supported)) && supported != VARIANT_FALSE;
}

bool SameName(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(CompactScreenName(a).c_str(), CompactScreenName(b).c_str()) == 0;
}

void AppendItem(HMENU menu, UINT id, UINT textId, bool enabled = true)
{
    AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), id, LoadLangString(textId).c_str());
}

void AppendSeparator(HMENU menu)
{
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
}

int TrackMenu(HMENU menu, HWND owner, POINT screen)
{
    return static_cast<int>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen.x, screen.y, 0, owner, nullptr));
}

} // namespace

void SetPaneMessageBox(PaneMessageBox box)
{
    g_messageBox = box ? box : &DefaultMessageBox;
}

int AskPane(HWND owner, UINT textId, UINT flags)
{
    return g_messageBox(owner, textId, flags);
}

bool IsWebAddress(const std::wstring& address)
{
    auto startsWith = [&](const wchar_t* prefix) {
        const size_t length = wcslen(prefix);
        return address.size() > length && _wcsnicmp(address.c_str(), prefix, length) == 0;
    };
    if (!startsWith(L"http://") && !startsWith(L"https://"))
        return false;
    return std::none_of(address.begin(), address.end(), [](wchar_t c) { return c <= L' ' || c == 0x7F; });
}

bool OpenWebAddress(HWND owner, const std::wstring& address)
{
    if (address.size() > 4 && _wcsnicmp(address.c_str(), L"aim:", 4) == 0) {
        ProcessAimUrlLocally(address);
        return true;
    }
    if (!IsWebAddress(address))
        return false;
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(owner, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

std::wstring ScreenNameForUrl(const std::wstring& screenName)
{
    std::wstring lower = CompactScreenName(screenName);
    if (!lower.empty())
        CharLowerBuffW(&lower[0], static_cast<DWORD>(lower.size()));
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, lower.c_str(), static_cast<int>(lower.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string utf8(static_cast<size_t>(std::max(bytes, 0)), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, lower.c_str(), static_cast<int>(lower.size()), &utf8[0], bytes, nullptr,
                            nullptr);
    static const wchar_t hex[] = L"0123456789ABCDEF";
    std::wstring encoded;
    for (unsigned char c : utf8) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            encoded += static_cast<wchar_t>(c);
        } else {
            encoded += L'%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0xF];
        }
    }
    return encoded;
}

HWND CBuddyListMenus::Owner() const
{
    return pane_.Hwnd();
}

void CBuddyListMenus::ShowContextMenu(int row, int part, POINT screen)
{
    if (row < 0)
        return;
    pane_.HideTips();
    if (pane_.SelectedBuddyRows().size() > 1) {
        ShowSelectionMenu(screen);
        return;
    }
    switch (pane_.RowKind(row)) {
    case BLRowKind::Buddy: {
        ComPtr<IAccUser> buddy = pane_.BuddyOfRow(row);
        if (part == kBuddyPartFeed && bl::ReadLong(buddy.Get(), AccUserProp::Feed, 0) > 0) {
            // Acknowledging the feed: read now.
            SYSTEMTIME now;
            GetLocalTime(&now);
            double date = 0;
            SystemTimeToVariantTime(&now, &date);
            PutDate(buddy.Get(), AccUserProp::FeedReadTime, date);
            pane_.Refresh();
            return;
        }
        ShowBuddyMenu(row, screen);
        break;
    }
    case BLRowKind::Group:
        ShowGroupMenu(row, screen);
        break;
    case BLRowKind::Header:
        ShowActionsMenu(row, screen);
        break;
    default:
        break;
    }
}

void CBuddyListMenus::ShowBuddyMenu(int row, POINT screen)
{
    IAccSession* session = pane_.SessionOfRow(row);
    ComPtr<IAccUser> buddy = pane_.BuddyOfRow(row);
    const std::wstring name = pane_.RowText(row);
    const bool self = SameName(name, bl::SessionIdentity(session));
    bool shares = false;
    for (const std::wstring& capability : bl::ReadTextArray(buddy.Get(), AccUserProp::Capabilities))
        shares = shares || _wcsicmp(capability.c_str(), kShareCapability) == 0;

    HMENU menu = CreatePopupMenu();
    AppendItem(menu, 1, 65);
    AppendItem(menu, 2, 150);
    AppendItem(menu, 3, 169);
    AppendSeparator(menu);
    AppendItem(menu, 5, 425);
    AppendItem(menu, 6, 585, shares && !self);
    AppendSeparator(menu);
    AppendItem(menu, 7, 325);
    AppendItem(menu, 8, 326);
    AppendSeparator(menu);
    AppendItem(menu, 10, 451);
    AppendItem(menu, 9, 67);
    AppendSeparator(menu);
    if (!self) {
        if (bl::ReadBool(buddy.Get(), AccUserProp::Blocked, false))
            AppendItem(menu, 12, 149);
        else
            AppendItem(menu, 11, 148);
    }
    AppendItem(menu, 13, 137);
    const int command = TrackMenu(menu, Owner(), screen);
    DestroyMenu(menu);
    if (command)
        OnBuddyCommand(row, command);
}

void CBuddyListMenus::OnBuddyCommand(int row, int command)
{
    IAccSession* session = pane_.SessionOfRow(row);
    const std::wstring name = pane_.RowText(row);
    switch (command) {
    case 1:
        OpenBuddyInfo(session, name);
        break;
    case 2:
        OpenWebAddress(Owner(), SiteAddress(L"PagesSiteUrl", kDefaultPagesSite) + L"/" + ScreenNameForUrl(name) +
                                   L"/profile.html");
        break;
    case 3:
        OpenConversation(session, name);
        break;
    case 5: {
        std::wstring names;
        for (int selected : pane_.SelectedBuddyRows()) {
            if (!names.empty())
                names += L",";
            names += pane_.RowText(selected);
        }
        OpenChatInvitation(session, names.empty() ? name : names);
        break;
    }
    case 6:
        BrowseSharedFiles(session, name);
        break;
    case 7:
        SendFileTo(Owner(), session, name);
        break;
    case 8:
        SendFolderTo(Owner(), session, name);
        break;
    case 9:
        OpenBuddyPanel(session, name, pane_.RowText(pane_.GroupRowOf(row)));
        break;
    case 10:
        OpenBuddyLogs(session, name);
        break;
    case 11:
    case 12:
        BlockBuddy(row, command == 11);
        break;
    case 13:
        RemoveBuddy(row);
        break;
    default:
        break;
    }
}

void CBuddyListMenus::ShowSelectionMenu(POINT screen)
{
    const std::vector<int> rows = pane_.SelectedBuddyRows();
    if (rows.empty())
        return;
    HMENU menu = CreatePopupMenu();
    AppendItem(menu, 5, 425);
    AppendItem(menu, 14, 579);
    const int command = TrackMenu(menu, Owner(), screen);
    DestroyMenu(menu);
    IAccSession* session = pane_.SessionOfRow(rows.front());
    std::vector<std::wstring> names;
    for (int row : rows) {
        if (pane_.SessionOfRow(row) == session)
            names.push_back(pane_.RowText(row));
    }
    if (command == 5) {
        std::wstring joined;
        for (const std::wstring& name : names)
            joined += (joined.empty() ? L"" : L",") + name;
        OpenChatInvitation(session, joined);
    } else if (command == 14) {
        OpenBroadcastMessage(session, names);
    }
}

void CBuddyListMenus::ShowGroupMenu(int row, POINT screen)
{
    ComPtr<IAccGroup> group = pane_.GroupOfRow(row);
    if (!group || bl::ReadBool(group.Get(), AccGroupProp::IsOfflineGroup, false))
        return;
    IAccSession* session = pane_.SessionOfRow(row);
    HMENU menu = CreatePopupMenu();
    AppendItem(menu, 1, 131);
    AppendItem(menu, 2, 141);
    AppendSeparator(menu);
    AppendItem(menu, 3, 139);
    AppendItem(menu, 4, 140);
    AppendSeparator(menu);
    AppendItem(menu, 5, 579);
    AppendItem(menu, 6, 723, HasCapability(session, kShareCapability));
    const int command = TrackMenu(menu, Owner(), screen);
    DestroyMenu(menu);
    if (command)
        OnGroupCommand(row, command);
}

void CBuddyListMenus::OnGroupCommand(int row, int command)
{
    IAccSession* session = pane_.SessionOfRow(row);
    const std::wstring name = pane_.RowText(row);
    switch (command) {
    case 1:
        OpenBuddyPanel(session, L"", name);
        break;
    case 2:
        OpenGroupEditor(session, name);
        break;
    case 3:
        OpenGroupEditor(session, L"");
        break;
    case 4:
        if (g_messageBox(Owner(), 147, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            ComPtr<IAccGroup> group = pane_.GroupOfRow(row);
            ComPtr<IAccBuddyList> list = bl::BuddyListOf(session);
            if (group && list)
                list->RemoveGroup(group.Get());
        }
        break;
    case 5: {
        std::vector<std::wstring> names;
        ComPtr<IAccGroup> group = pane_.GroupOfRow(row);
        long count = 0;
        if (group && SUCCEEDED(group->get_BuddyCount(&count))) {
            for (long i = 0; i < count; ++i) {
                ComPtr<IAccUser> buddy;
                if (SUCCEEDED(group->GetBuddyByIndex(i, buddy.GetAddressOf())) && buddy)
                    names.push_back(CompactScreenName(bl::ReadText(buddy.Get(), AccUserProp::Name)));
            }
        }
        OpenBroadcastMessage(session, names);
        break;
    }
    case 6:
        OpenSharingPermissions(session);
        break;
    default:
        break;
    }
}

void CBuddyListMenus::ShowActionsMenu(int row, POINT screen)
{
    HMENU menu = CreatePopupMenu();
    AppendItem(menu, 1, 1100);
    AppendItem(menu, 2, 1101);
    AppendItem(menu, 3, 1102);
    AppendSeparator(menu);
    AppendItem(menu, 4, 65);
    AppendItem(menu, 5, 132);
    AppendSeparator(menu);
    AppendItem(menu, 6, 1103);
    const int command = TrackMenu(menu, Owner(), screen);
    DestroyMenu(menu);
    if (command)
        OnActionsCommand(row, command);
}

void CBuddyListMenus::OnActionsCommand(int row, int command)
{
    IAccSession* session = pane_.SessionOfRow(row);
    const std::wstring web = SiteAddress(L"WebSiteUrl", kDefaultWebSite);
    switch (command) {
    case 1:
        if (session)
            session->InvokeIdentityAction(1);
        break;
    case 2:
        OpenWebAddress(Owner(), web + L"/redirects/inclient/linkingsn.adp");
        break;
    case 3:
        OpenWebAddress(Owner(), web + L"/redirects/inclient/imforwarding.adp");
        break;
    case 4:
        OpenProfileEditor(session);
        break;
    case 5:
        OpenSettingsWindow(200, false);
        break;
    case 6:
        OpenWebAddress(Owner(), SiteAddress(L"PasswordSiteUrl", kDefaultPasswordSite) +
                                   L"/redirects/password/change_password.adp?ScreenName=" +
                                   ScreenNameForUrl(bl::SessionIdentity(session)) + L"&ccode=US&lang=en");
        break;
    default:
        break;
    }
}

void CBuddyListMenus::BlockBuddy(int row, bool block)
{
    IAccSession* session = pane_.SessionOfRow(row);
    ComPtr<IAccUser> buddy = pane_.BuddyOfRow(row);
    if (!buddy)
        return;
    if (block && bl::ReadPreferenceLong(session, L"aimcc.privacy.mode", 1) == kPrivacyPermitBuddies) {
        // Only buddies may talk to us: blocking means leaving the list.
        if (g_messageBox(Owner(), 168, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        ComPtr<IAccGroup> group = pane_.GroupOfRow(row);
        if (group) {
            bl::CBstr name(pane_.RowText(row));
            group->RemoveBuddy(name.Get());
        }
        return;
    }
    PutBool(buddy.Get(), AccUserProp::Blocked, block);
    pane_.RedrawRow(row);
}

void CBuddyListMenus::RemoveBuddy(int row)
{
    if (g_messageBox(Owner(), 138, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    ComPtr<IAccGroup> group = pane_.GroupOfRow(row);
    if (!group)
        return;
    bl::CBstr name(pane_.RowText(row));
    group->RemoveBuddy(name.Get());
}

void CBuddyListMenus::EditRow(int row)
{
    switch (pane_.RowKind(row)) {
    case BLRowKind::Group:
        OpenGroupEditor(pane_.SessionOfRow(row), pane_.RowText(row));
        break;
    case BLRowKind::Buddy:
        OpenBuddyPanel(pane_.SessionOfRow(row), pane_.RowText(row), pane_.RowText(pane_.GroupRowOf(row)));
        break;
    default:
        break;
    }
}

void CBuddyListMenus::DeleteRow(int row)
{
    switch (pane_.RowKind(row)) {
    case BLRowKind::Group:
        OnGroupCommand(row, 4);
        break;
    case BLRowKind::Buddy:
        RemoveBuddy(row);
        break;
    default:
        break;
    }
}

// --- Clicks ---------------------------------------------------------------------------

void CBuddyListMenus::OnDoubleClick(int row, int part)
{
    switch (pane_.RowKind(row)) {
    case BLRowKind::Buddy:
        OpenConversation(pane_.SessionOfRow(row), pane_.RowText(row));
        break;
    case BLRowKind::Group:
        pane_.ToggleGroup(row);
        break;
    case BLRowKind::Header:
        if (part == kHeaderPartNone || part == kHeaderPartName)
            pane_.ToggleIdentity(row);
        break;
    default:
        break;
    }
}

bool CBuddyListMenus::OnClick(int row, int part, POINT screen)
{
    IAccSession* session = pane_.SessionOfRow(row);
    switch (pane_.RowKind(row)) {
    case BLRowKind::Buddy: {
        ComPtr<IAccUser> buddy = pane_.BuddyOfRow(row);
        if (part == kBuddyPartFeed && bl::ReadLong(buddy.Get(), AccUserProp::Feed, 0) > 0) {
            OpenBuddyInfo(session, pane_.RowText(row));
            pane_.Refresh();
            return true;
        }
        if (part == kBuddyPartMessage) {
            const std::wstring link = StatusLinkOf(buddy.Get());
            if (!link.empty())
                return OpenWebAddress(Owner(), link);
        }
        return false;
    }
    case BLRowKind::Header:
        switch (part) {
        case kHeaderPartOwnIcon:
            ChooseOwnBuddyIcon(Owner(), session);
            return true;
        case kHeaderPartStatus:
            ShowStatusMenu(Owner(), session, screen);
            return true;
        case kHeaderPartActions:
            ShowActionsMenu(row, screen);
            return true;
        case kHeaderPartMessage:
            pane_.EditStatusMessage(row);
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

// --- Hand-offs for hovering and the pane ---------------------------------------------

void CBuddyListMenus::ShowBuddyInfoTip(int row, POINT screen)
{
    ::ShowBuddyInfoTip(pane_.SessionOfRow(row), pane_.RowText(row), screen);
}

void CBuddyListMenus::HideBuddyInfoTip()
{
    ::HideBuddyInfoTip();
}

int CBuddyListMenus::ToolbarHeight() const
{
    return BuddyListToolbarHeight();
}

int CBuddyListMenus::IdentityPanelHeight() const
{
    return ::IdentityPanelHeight();
}

void CBuddyListMenus::StartAutoHide(int mode)
{
    ::StartAutoHide(mode);
}
