/*
 * Builds and runs the buddy list pane's popup menus and click actions, reading rows, sessions and
 * features through the pane it is given. Each Show method builds a menu and runs it with
 * TrackPopupMenu, which returns the chosen id at once. It then destroys the menu and passes a
 * nonzero id to the matching On...Command, so tests can build and walk the same menus. Items of
 * missing features are added greyed. Removals and blocking ask first through g_messageBox. Web
 * pages are built from site settings under General, with the screen name percent-encoded.
 */
#include "buddylist/BuddyListMenus.h"

#include "aim/AccountSettings.h"
#include "aim/AccValues.h"
#include "aim/AIMConnection.h"
#include "base/AppState.h"
#include "base/LangStrings.h"
#include "buddylist/BLAccess.h"
#include "buddylist/BuddyListFacts.h"
#include "buddylist/BuddyListLayout.h"
#include "buddylist/MainBLPane.h"
#include "conversation/ConversationOpening.h"
#include "dialogs/BuddyIconPickerMenu.h"
#include "dialogs/OwnBuddyIcon.h"
#include "html/LinkOpener.h"
#include "html/LinkPolicy.h"

#include <algorithm>

using Microsoft::WRL::ComPtr;
using namespace AIMCC;

namespace {

// The capability a buddy, or for the group item the session, must report for the sharing items to
// be enabled; compared without regard to case.
constexpr wchar_t kShareCapability[] = L"{09461348-4C7F-11D1-8222-444553540000}";
// The privacy mode value under which BlockBuddy removes the buddy from its group instead of
// setting its blocked flag.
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

// Every question the pane asks goes through this pointer; SetPaneMessageBox replaces it.
PaneMessageBox g_messageBox = &DefaultMessageBox;

// Falls back to the default when the setting is not a web address, and strips trailing slashes so
// that appending "/path" never doubles the slash.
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
    ScopedBstr text(capability);
    // A null session or a failed query counts as lacking the capability.
    return session && SUCCEEDED(session->HasCapability(text.get(), &supported)) && supported != VARIANT_FALSE;
}

bool SameName(const std::wstring& a, const std::wstring& b)
{
    // Both names go through CompactScreenName and are compared without regard to case.
    return _wcsicmp(CompactScreenName(a).c_str(), CompactScreenName(b).c_str()) == 0;
}

// Disabled items are greyed rather than left out, so each menu keeps the same items in the same
// places.
void AppendItem(HMENU menu, UINT id, UINT textId, bool enabled = true)
{
    AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), id, LoadLangString(textId).c_str());
}

// The connection a buddy's conversation opens on.
void OpenConversationWith(IAccSession* session, const std::wstring& name)
{
    if (CAIMConnection* connection = ConnectionOf(session))
        OpenConversation(connection, name);
}

void AppendSeparator(HMENU menu)
{
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
}

int TrackMenu(HMENU menu, HWND owner, POINT screen)
{
    // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu is dismissed.
    // TPM_NONOTIFY keeps it from sending WM_COMMAND to the owner. This is why every command id
    // starts at 1.
    return static_cast<int>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen.x, screen.y, 0, owner, nullptr));
}

} // namespace

void SetPaneMessageBox(PaneMessageBox box)
{
    // A null box puts the default back.
    g_messageBox = box ? box : &DefaultMessageBox;
}

int AskPane(HWND owner, UINT textId, UINT flags)
{
    return g_messageBox(owner, textId, flags);
}

bool IsWebAddress(const std::wstring& address)
{
    return IsWebPageAddress(address);
}

bool OpenWebAddress(HWND owner, const std::wstring& address)
{
    // aim: links go to the client's own link handling, like a click on one
    // in a conversation; everything else only when it is a web page.
    if (RouteOfLink(address) == LinkRoute::Client)
        return FollowLink(owner, address) == LinkRoute::Client;
    return OpenWebPage(owner, address);
}

std::wstring ScreenNameForUrl(const std::wstring& screenName)
{
    // Lowercases the compacted name, converts it to UTF-8 and percent-encodes every byte other
    // than letters, digits and - . _ ~ with upper-case hex. Example: é comes out as %C3%A9 and +
    // as %2B. An empty name gives an empty string, because a zero byte count leaves the buffer
    // empty and skips the second conversion.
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
    // Tips are hidden first so that none stays over the menu.
    pane_.HideTips();
    // With more than one buddy selected, the selection menu opens whichever row was clicked.
    if (pane_.SelectedBuddyRows().size() > 1) {
        ShowSelectionMenu(screen);
        return;
    }
    switch (pane_.RowKind(row)) {
    case BLRowKind::Buddy: {
        ComPtr<IAccUser> buddy = pane_.BuddyOfRow(row);
        // A right click on the feed indicator of a buddy whose Feed value is positive stores the
        // current local time as a variant date and opens no menu; Refresh redraws the list
        // afterwards.
        if (part == kBuddyPartFeed && LongOr(buddy.Get(), AccUserProp::Feed, 0, AccRead::Exact) > 0) {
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

HMENU CBuddyListMenus::BuildBuddyMenu(int row) const
{
    IAccSession* session = pane_.SessionOfRow(row);
    ComPtr<IAccUser> buddy = pane_.BuddyOfRow(row);
    const std::wstring name = pane_.RowText(row);
    // The row is the user's own when its name matches the session's identity; the shared-files and
    // block items depend on this.
    const bool self = SameName(name, bl::SessionIdentity(session));
    bool shares = false;
    // The buddy shares when any one of its capability strings equals kShareCapability.
    for (const std::wstring& capability : ReadTextList(buddy.Get(), AccUserProp::Capabilities))
        shares = shares || _wcsicmp(capability.c_str(), kShareCapability) == 0;

    const CFeatureSet& has = pane_.Features();
    HMENU menu = CreatePopupMenu();
    AppendItem(menu, kBuddyInfo, 65, has.Has(Feature::BuddyInfo));
    AppendItem(menu, kBuddyPages, 150);
    AppendItem(menu, kBuddyIm, 169);
    AppendSeparator(menu);
    AppendItem(menu, kBuddyInviteToChat, 425, has.Has(Feature::ChatRooms));
    AppendItem(menu, kBuddySharedFiles, 585, shares && !self && has.Has(Feature::FileSharing));
    AppendSeparator(menu);
    AppendItem(menu, kBuddySendFile, 325, has.Has(Feature::FileTransfer));
    AppendItem(menu, kBuddySendFolder, 326, has.Has(Feature::FileTransfer));
    AppendSeparator(menu);
    AppendItem(menu, kBuddyLogs, 451, has.Has(Feature::LogManager));
    AppendItem(menu, kBuddyEdit, 67, has.Has(Feature::BuddyPanel));
    AppendSeparator(menu);
    // The user's own row gets no block item. Other rows are offered the opposite of the buddy's
    // current Blocked flag.
    if (!self) {
        if (FlagOr(buddy.Get(), AccUserProp::Blocked, false, AccRead::Exact))
            AppendItem(menu, kBuddyUnblock, 149);
        else
            AppendItem(menu, kBuddyBlock, 148);
    }
    // Remove is always enabled; RemoveBuddy asks before doing anything.
    AppendItem(menu, kBuddyRemove, 137);
    return menu;
}

void CBuddyListMenus::ShowBuddyMenu(int row, POINT screen)
{
    HMENU menu = BuildBuddyMenu(row);
    const int command = TrackMenu(menu, Owner(), screen);
    DestroyMenu(menu);
    if (command)
        OnBuddyCommand(row, command);
}

void CBuddyListMenus::OnBuddyCommand(int row, int command)
{
    IAccSession* session = pane_.SessionOfRow(row);
    const std::wstring name = pane_.RowText(row);
    // The items of features this build lacks were greyed; only the pane's
    // own commands and the conversation can come back.
    switch (command) {
    case kBuddyPages:
        // The pages site, the encoded name and "/profile.html" are joined with single slashes,
        // since SiteAddress drops trailing ones.
        OpenWebAddress(Owner(), SiteAddress(L"PagesSiteUrl", kDefaultPagesSite) + L"/" + ScreenNameForUrl(name) +
                                   L"/profile.html");
        break;
    case kBuddyIm:
        OpenConversationWith(session, name);
        break;
    case kBuddyInviteToChat:
        if (pane_.Features().Has(Feature::ChatRooms))
            OpenChatInvitation(ConnectionOf(session), std::wstring(), name);
        break;
    case kBuddyBlock:
    case kBuddyUnblock:
        BlockBuddy(row, command == kBuddyBlock);
        break;
    case kBuddyRemove:
        RemoveBuddy(row);
        break;
    default:
        break;
    }
}

HMENU CBuddyListMenus::BuildSelectionMenu() const
{
    // An item of a feature this build does not have shows greyed.
    const CFeatureSet& has = pane_.Features();
    HMENU menu = CreatePopupMenu();
    AppendItem(menu, kBuddyInviteToChat, 425, has.Has(Feature::ChatRooms));
    AppendItem(menu, kSelectionBroadcast, 579, has.Has(Feature::Broadcast));
    return menu;
}

void CBuddyListMenus::ShowSelectionMenu(POINT screen)
{
    // An empty selection opens no menu.
    if (pane_.SelectedBuddyRows().empty())
        return;
    HMENU menu = BuildSelectionMenu();
    const int command = TrackMenu(menu, Owner(), screen);
    DestroyMenu(menu);
    // Only the invitation is acted on; a broadcast or a dismissed menu does nothing here.
    if (command == kBuddyInviteToChat && pane_.Features().Has(Feature::ChatRooms))
        InviteSelection();
}

// The selected buddies of the first one's account, joined by commas.
void CBuddyListMenus::InviteSelection()
{
    const std::vector<int> rows = pane_.SelectedBuddyRows();
    if (rows.empty())
        return;
    IAccSession* session = pane_.SessionOfRow(rows.front());
    std::wstring names;
    for (int row : rows) {
        // Buddies of other accounts are skipped, because the invitation opens on the first buddy's
        // connection. Names are joined with commas and no spaces, as in "a,b".
        if (pane_.SessionOfRow(row) != session)
            continue;
        if (!names.empty())
            names += L",";
        names += pane_.RowText(row);
    }
    OpenChatInvitation(ConnectionOf(session), std::wstring(), names);
}

HMENU CBuddyListMenus::BuildGroupMenu(int row) const
{
    IAccSession* session = pane_.SessionOfRow(row);
    const CFeatureSet& has = pane_.Features();
    HMENU menu = CreatePopupMenu();
    AppendItem(menu, kGroupAddBuddy, 131, has.Has(Feature::BuddyPanel));
    AppendItem(menu, kGroupRename, 141, has.Has(Feature::GroupEditor));
    AppendSeparator(menu);
    AppendItem(menu, kGroupAdd, 139, has.Has(Feature::GroupEditor));
    AppendItem(menu, kGroupRemove, 140);
    AppendSeparator(menu);
    AppendItem(menu, kGroupBroadcast, 579, has.Has(Feature::Broadcast));
    // The sharing item needs both the session's own capability and the feature.
    AppendItem(menu, kGroupSharing, 723, HasCapability(session, kShareCapability) && has.Has(Feature::FileSharing));
    return menu;
}

void CBuddyListMenus::ShowGroupMenu(int row, POINT screen)
{
    ComPtr<IAccGroup> group = pane_.GroupOfRow(row);
    // A row without a group, and the offline group, get no menu.
    if (!group || FlagOr(group.Get(), AccGroupProp::IsOfflineGroup, false, AccRead::Exact))
        return;
    HMENU menu = BuildGroupMenu(row);
    const int command = TrackMenu(menu, Owner(), screen);
    DestroyMenu(menu);
    if (command)
        OnGroupCommand(row, command);
}

void CBuddyListMenus::OnGroupCommand(int row, int command)
{
    // The early return means only removal is carried out from this menu.
    if (command != kGroupRemove)
        return; // the others lead to features this build lacks, and were greyed
    IAccSession* session = pane_.SessionOfRow(row);
    // The group is removed only after a yes. Nothing happens when either the group or the
    // session's buddy list cannot be had.
    if (g_messageBox(Owner(), 147, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        ComPtr<IAccGroup> group = pane_.GroupOfRow(row);
        ComPtr<IAccBuddyList> list = bl::BuddyListOf(session);
        if (group && list)
            list->RemoveGroup(group.Get());
    }
}

HMENU CBuddyListMenus::BuildActionsMenu() const
{
    const CFeatureSet& has = pane_.Features();
    HMENU menu = CreatePopupMenu();
    AppendItem(menu, kActionAccount, 1100);
    AppendItem(menu, kActionLinkNames, 1101);
    AppendItem(menu, kActionForwarding, 1102);
    AppendSeparator(menu);
    // Profile and settings are enabled only when the pane was given the windows that open them;
    // the handler checks the same callbacks again before calling them.
    AppendItem(menu, kActionProfile, 65, has.Has(Feature::ProfileEditor) && pane_.Windows().profile);
    AppendItem(menu, kActionSettings, 132, has.Has(Feature::Settings) && pane_.Windows().settings);
    AppendSeparator(menu);
    AppendItem(menu, kActionPassword, 1103);
    return menu;
}

void CBuddyListMenus::ShowActionsMenu(int row, POINT screen)
{
    HMENU menu = BuildActionsMenu();
    const int command = TrackMenu(menu, Owner(), screen);
    DestroyMenu(menu);
    if (command)
        OnActionsCommand(row, command);
}

void CBuddyListMenus::OnActionsCommand(int row, int command)
{
    IAccSession* session = pane_.SessionOfRow(row);
    // The site base is read once up front and used by the linking and forwarding pages.
    const std::wstring web = SiteAddress(L"WebSiteUrl", kDefaultWebSite);
    switch (command) {
    case kActionAccount:
        if (session)
            session->InvokeIdentityAction(1);
        break;
    case kActionLinkNames:
        OpenWebAddress(Owner(), web + L"/redirects/inclient/linkingsn.adp");
        break;
    case kActionProfile:
        if (session && pane_.Windows().profile)
            pane_.Windows().profile(session);
        break;
    case kActionForwarding:
        OpenWebAddress(Owner(), web + L"/redirects/inclient/imforwarding.adp");
        break;
    case kActionSettings:
        if (pane_.Windows().settings)
            pane_.Windows().settings();
        break;
    case kActionPassword:
        // The password page gets the encoded screen name of the session's identity as a query
        // value.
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
    // This path is taken only for blocking, and only in the permit-buddies privacy mode; the
    // preference reads as 1 when unset. After a yes the buddy is removed from the row's group and
    // its Blocked flag is never set. Unblocking always just writes the flag below.
    if (block && PreferenceLong(session, L"aimcc.privacy.mode", 1) == kPrivacyPermitBuddies) {
        // Only buddies may talk to us: blocking means leaving the list.
        if (g_messageBox(Owner(), 168, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        ComPtr<IAccGroup> group = pane_.GroupOfRow(row);
        if (group) {
            ScopedBstr name(pane_.RowText(row));
            group->RemoveBuddy(name.get());
        }
        return;
    }
    // Otherwise the Blocked flag is written directly, and the row is redrawn to show it.
    PutBool(buddy.Get(), AccUserProp::Blocked, block);
    pane_.RedrawRow(row);
}

void CBuddyListMenus::RemoveBuddy(int row)
{
    // The question comes before the group lookup, so it appears even when the row turns out to
    // have no group.
    if (g_messageBox(Owner(), 138, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    ComPtr<IAccGroup> group = pane_.GroupOfRow(row);
    if (!group)
        return;
    ScopedBstr name(pane_.RowText(row));
    // The buddy is named to its group by the row's text.
    group->RemoveBuddy(name.get());
}

void CBuddyListMenus::DeleteRow(int row)
{
    // Group rows go through OnGroupCommand, so the same question is asked; header rows and any
    // other rows are ignored.
    switch (pane_.RowKind(row)) {
    case BLRowKind::Group:
        OnGroupCommand(row, kGroupRemove);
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
        OpenConversationWith(pane_.SessionOfRow(row), pane_.RowText(row));
        break;
    case BLRowKind::Group:
        pane_.ToggleGroup(row);
        break;
    case BLRowKind::Header:
        // On a header, only a double click on the name or on empty space toggles, so double clicks
        // on its buttons leave the account as it is.
        if (part == kHeaderPartNone || part == kHeaderPartName)
            pane_.ToggleIdentity(row);
        break;
    default:
        break;
    }
}

bool CBuddyListMenus::OnClick(int row, int part, POINT screen)
{
    switch (pane_.RowKind(row)) {
    case BLRowKind::Buddy: {
        ComPtr<IAccUser> buddy = pane_.BuddyOfRow(row);
        if (part == kBuddyPartMessage) {
            // A click on the status message follows its link when there is one and returns whether
            // the link opened; without a link the click returns false.
            const std::wstring link = StatusLinkOf(buddy.Get());
            if (!link.empty())
                return OpenWebAddress(Owner(), link);
        }
        return false;
    }
    case BLRowKind::Header:
        switch (part) {
        case kHeaderPartOwnIcon: {
            if (!pane_.Features().Has(Feature::IconPicker))
                return false;
            AIMCC::IAccSession* session = pane_.SessionOfRow(row);
            pane_.HideTips();
            CBuddyIconPickerMenu picker;
            // Returns true even when the picker is dismissed; the icon is set only when an item
            // was chosen, from the picker's path.
            if (picker.PickBuddyIcon(TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, Owner(),
                                     nullptr) != CBuddyIconPickerMenu::kNothing)
                SetBuddyIconFromFile(Owner(), session, kOwnBuddyIconPreference, picker.Path());
            return true;
        }
        case kHeaderPartStatus:
            // Without a status service, the click is left unhandled and returns false.
            if (IStatusService* status = pane_.StatusService()) {
                // The part's tip would stay over the menu.
                pane_.HideTips();
                status->ShowStatusMenu(ConnectionOf(pane_.SessionOfRow(row)), Owner(), screen);
                return true;
            }
            return false;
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
