/*
 * Builds the status popup menu from the account's away-message store and runs its commands.
 * StoredMessageMenus gives each category a block of ids starting at a multiple of
 * kStoredMessageIdStep, with its sorted titles after it. RunStatusCommand rebuilds the same blocks
 * from the store to turn a chosen id back into a category and title. Fixed commands change status
 * on StatusTargets, and away messages go through SetAway, which reports the first refusal to the
 * user. The editor and quick-away windows are members created on first use and reused after.
 */
#include "status/StatusMenu.h"

#include "aim/AIMConnection.h"
#include "aim/IdleController.h"
#include "aim/MainPanes.h"
#include "aim/BuddyListEvents.h"
#include "base/AppState.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "status/EditAwayMsgWnd.h"
#include "status/QuickAwayMsgWnd.h"
#include "status/StatusChanges.h"

#include <algorithm>

namespace {

bool TitleBefore(const std::wstring& a, const std::wstring& b)
{
    // An ordinal comparison that ignores case (the TRUE argument).
    const int order = CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                           static_cast<int>(b.size()), TRUE);
    // Titles that differ only in case cannot both be stored, but a file
    // edited by hand may hold them: keep their order stable then.
    return order == CSTR_LESS_THAN || (order == CSTR_EQUAL && a < b);
}

std::vector<std::wstring> SortedTitles(const CAwayMessageStore& store, const std::wstring& category)
{
    std::vector<std::wstring> titles = store.Titles(category);
    std::sort(titles.begin(), titles.end(), TitleBefore);
    // Titles past kMaxMessagesPerSubmenu are dropped after sorting, so they get no menu item and
    // no id.
    if (titles.size() > kMaxMessagesPerSubmenu)
        titles.resize(kMaxMessagesPerSubmenu);
    return titles;
}

void AppendItem(HMENU menu, UINT id, UINT textId, UINT flags = 0)
{
    AppendMenuW(menu, MF_STRING | flags, id, LoadLangString(textId).c_str());
}

// Menu texts show "&" as a mnemonic mark; a title's own "&" is doubled.
std::wstring MenuText(const std::wstring& text)
{
    std::wstring escaped;
    // Example: "Tom & Jerry" becomes "Tom && Jerry".
    for (wchar_t c : text) {
        if (c == L'&')
            escaped += L'&';
        escaped += c;
    }
    return escaped;
}

HMENU BuildTitlesMenu(const StoredMessageMenu& entry, UINT idOffset)
{
    HMENU menu = CreatePopupMenu();
    // Item i has the id idOffset + baseId + 1 + i, so a block's first title is baseId + 1.
    // StoredMessageOfCommand reads ids without the offset.
    for (size_t i = 0; i < entry.titles.size(); ++i)
        AppendMenuW(menu, MF_STRING, idOffset + entry.baseId + 1 + static_cast<UINT>(i),
                    MenuText(entry.titles[i]).c_str());
    return menu;
}

HWND MainWindowHandle()
{
    IMainPanes* panes = MainPanes();
    return panes ? panes->PanesWindow() : nullptr;
}

void RedrawBuddyList()
{
    IMainPanes* panes = MainPanes();
    if (IBuddyListEvents* list = panes ? panes->BuddyList() : nullptr)
        list->Redraw();
}

} // namespace

std::vector<StoredMessageMenu> StoredMessageMenus(const CAwayMessageStore& store)
{
    std::vector<StoredMessageMenu> menus;
    const std::vector<std::wstring> categories = store.Categories();
    for (size_t k = 0; k < categories.size(); ++k) {
        StoredMessageMenu entry;
        // Example: with a step of 100, the second category (k = 1) gets baseId 200, and its titles
        // get 201, 202, and so on.
        entry.baseId = kStoredMessageIdStep * static_cast<UINT>(k + 1);
        entry.category = categories[k];
        entry.titles = SortedTitles(store, categories[k]);
        menus.push_back(std::move(entry));
    }
    StoredMessageMenu uncategorized;
    // The uncategorized block follows the last category and is kept only when it has titles. Empty
    // categories stay in the list and show as grayed items.
    uncategorized.baseId = kStoredMessageIdStep * static_cast<UINT>(categories.size() + 1);
    uncategorized.titles = SortedTitles(store, L"");
    if (!uncategorized.titles.empty())
        menus.push_back(std::move(uncategorized));
    const bool anyMessage =
        std::any_of(menus.begin(), menus.end(), [](const StoredMessageMenu& m) { return !m.titles.empty(); });
    // When no block has a title the list is empty, so the menu gets no away-messages submenu.
    if (!anyMessage)
        menus.clear();
    return menus;
}

std::optional<AwayMessageRef> StoredMessageOfCommand(const std::vector<StoredMessageMenu>& menus, UINT id)
{
    for (const StoredMessageMenu& entry : menus) {
        // An id matches a block when it lies in (baseId, baseId + titles.size()]; any other id
        // gives nullopt. The result is right only while the store holds the same categories and
        // titles as when the menu was built.
        if (id > entry.baseId && id <= entry.baseId + entry.titles.size())
            return AwayMessageRef{entry.category, entry.titles[id - entry.baseId - 1]};
    }
    return std::nullopt;
}

HMENU BuildStatusMenuFor(const CAwayMessageStore& store, bool global, UINT idOffset)
{
    HMENU menu = CreatePopupMenu();
    AppendItem(menu, idOffset + kStatusAvailable, IDS_STATUS_AVAILABLE);
    AppendItem(menu, idOffset + kStatusAway, IDS_STATUS_AWAY);
    AppendItem(menu, idOffset + kStatusIdle, IDS_STATUS_IDLE);
    AppendItem(menu, idOffset + kStatusInvisible, IDS_STATUS_INVISIBLE);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendItem(menu, idOffset + kStatusGlobal, IDS_STATUS_ALL_ACCOUNTS, global ? MF_CHECKED : 0);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);

    const std::vector<StoredMessageMenu> stored = StoredMessageMenus(store);
    if (!stored.empty()) {
        HMENU messages;
        // When the only block is the uncategorized one, its titles go straight into the submenu,
        // with no category level.
        if (stored.size() == 1 && stored.front().category.empty()) {
            messages = BuildTitlesMenu(stored.front(), idOffset);
        } else {
            messages = CreatePopupMenu();
            for (const StoredMessageMenu& entry : stored) {
                const std::wstring caption =
                    entry.category.empty() ? LoadLangString(IDS_UNCATEGORIZED) : MenuText(entry.category);
                const UINT flags = MF_POPUP | (entry.titles.empty() ? MF_GRAYED : 0);
                // A popup item's id is its menu handle; the category's
                // number is in the ids of its messages.
                AppendMenuW(messages, MF_STRING | flags,
                            reinterpret_cast<UINT_PTR>(BuildTitlesMenu(entry, idOffset)), caption.c_str());
            }
        }
        AppendMenuW(menu, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(messages),
                    LoadLangString(IDS_AWAY_MESSAGES_ITEM).c_str());
    }
    // Editing and quick away are offered even when no message is stored.
    AppendItem(menu, idOffset + kStatusEditMessages, IDS_EDIT_AWAY_MESSAGES_ITEM);
    AppendItem(menu, idOffset + kStatusQuickAway, IDS_QUICK_AWAY_ITEM);
    return menu;
}

AwayText AwayTextOf(const CAwayMessageStore& store, const std::optional<AwayMessageRef>& message)
{
    std::wstring html;
    // A message that is missing, unreadable or empty is replaced by the language's default away
    // text, sent as plain text.
    if (message && store.ReadText(*message, html) && !html.empty())
        return {html, L"text/html"};
    return {LoadLangString(IDS_DEFAULT_AWAY_MESSAGE), L"text/plain"};
}

CStatusMenu::CStatusMenu() = default;

CStatusMenu::~CStatusMenu() = default;

HMENU CStatusMenu::BuildStatusMenu(CAIMConnection* connection, UINT idOffset)
{
    // A null connection reads the store of the empty identity.
    const CAwayMessageStore store(Settings(), connection ? connection->Identity() : std::wstring());
    return BuildStatusMenuFor(store, GlobalStatusOn(Settings()), idOffset);
}

void CStatusMenu::SetAway(CAIMConnection* connection, const AwayText& away)
{
    // Only the first failure is kept, so one error box covers all targets. With no targets nothing
    // is shown.
    HRESULT refused = S_OK;
    for (CAIMConnection* target : StatusTargets(connection, GlobalStatusOn(Settings()))) {
        const HRESULT hr = SetAwayMessage(target->Session(), away.text, away.mimeType);
        if (FAILED(hr) && SUCCEEDED(refused))
            refused = hr;
    }
    // The layer measures the message its own way; what it refuses as too
    // long the user must hear of, or the choice seems to do nothing.
    if (refused == E_INVALIDARG)
        ShowErrorBox(MainWindowHandle(), IDS_AWAY_MESSAGE_TOO_LONG, MB_ICONEXCLAMATION);
    else if (FAILED(refused))
        ShowErrorBox(MainWindowHandle(), FormatLangString(IDS_AWAY_NOT_SET, {SystemErrorText(static_cast<DWORD>(refused))}),
                     MB_ICONEXCLAMATION);
}

bool CStatusMenu::RunStatusCommand(CAIMConnection* connection, UINT command)
{
    const CIni& ini = Settings();
    const std::wstring identity = connection ? connection->Identity() : std::wstring();
    const CAwayMessageStore store(ini, identity);
    switch (command) {
    case kStatusAvailable:
        // Available also turns off the chosen idle before making each target available.
        IdleController().SetAppearIdle(false);
        for (CAIMConnection* target : StatusTargets(connection, GlobalStatusOn(ini)))
            SetAvailable(target->Session());
        break;
    case kStatusAway:
        SetAway(connection, AwayTextOf(store, store.Default()));
        break;
    case kStatusIdle:
        // Idle only changes the IdleController; no session is touched.
        IdleController().SetAppearIdle(true);
        break;
    case kStatusInvisible:
        for (CAIMConnection* target : StatusTargets(connection, GlobalStatusOn(ini)))
            SetInvisible(target->Session());
        break;
    // The toggle, quick away and editor commands return before the buddy list redraw.
    case kStatusGlobal:
        SetGlobalStatus(ini, !GlobalStatusOn(ini));
        return true;
    case kStatusQuickAway:
        OpenQuickAway(connection);
        return true;
    case kStatusEditMessages:
        OpenAwayMessageEditor(connection);
        return true;
    default: {
        // Any other id is looked up as a stored message, in blocks rebuilt from the same store.
        const std::optional<AwayMessageRef> message = StoredMessageOfCommand(StoredMessageMenus(store), command);
        if (!message)
            return false;
        SetAway(connection, AwayTextOf(store, message));
        break;
    }
    }
    RedrawBuddyList();
    return true;
}

void CStatusMenu::ShowStatusMenu(CAIMConnection* connection, HWND owner, POINT screen)
{
    HMENU menu = BuildStatusMenu(connection, 0);
    // TPM_RETURNCMD returns the chosen id, or 0 when the menu is dismissed, without sending
    // WM_COMMAND. With offset 0 the id is the command itself. The menu and its submenus are
    // destroyed before the command runs.
    const UINT command = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen.x, screen.y, 0, owner, nullptr));
    DestroyMenu(menu);
    if (command)
        RunStatusCommand(connection, command);
}

void CStatusMenu::OpenAwayMessageEditor(CAIMConnection* connection)
{
    // The object is created once; Open decides whether the existing window is reused.
    if (!editor_)
        editor_ = std::make_unique<CEditAwayMsgWnd>();
    editor_->Open(connection);
}

void CStatusMenu::OpenQuickAway(CAIMConnection* connection)
{
    if (!quickAway_)
        quickAway_ = std::make_unique<CQuickAwayMsgWnd>();
    quickAway_->Open(connection);
}

CEditAwayMsgWnd* CStatusMenu::Editor() const
{
    // Null unless the window is open now.
    return editor_ && editor_->Hwnd() ? editor_.get() : nullptr;
}

CQuickAwayMsgWnd* CStatusMenu::QuickAway() const
{
    return quickAway_ && quickAway_->Hwnd() ? quickAway_.get() : nullptr;
}
