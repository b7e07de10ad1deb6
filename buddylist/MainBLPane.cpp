// The pane's rows: the layer's events read into the rows model, the model's
// operations applied to the list box, the rows' heights, the settings they
// follow, and the main window's automatic height.
#include "buddylist/MainBLPane.h"

#include "aim/AccountSettings.h"
#include "aim/Accounts.h"
#include "aim/AccValues.h"
#include "aim/AIMConnection.h"
#include "base/AppState.h"
#include "base/Monitors.h"
#include "buddylist/BLAccess.h"
#include "buddylist/BuddyListFacts.h"
#include "ui/WindowKinds.h"

#include <windowsx.h>

#include <algorithm>

using Microsoft::WRL::ComPtr;
using namespace AIMCC;

namespace {

// Settings section that holds, per compact screen name, whether an account's rows are expanded;
// ViewsIdentity reads it with a default of 1 and ToggleIdentity writes 0 or 1.
constexpr wchar_t kViewIdentity[] = L"ViewIdentity";
// Timer id that BuddyChanged sets on the pane when the account's own buddy icon changes; SetTimer
// with the same id on the same window restarts the wait, so a burst of icon changes leads to one
// timer.
constexpr UINT_PTR kTimerLightRefresh = 32;
// Milliseconds to wait after the own icon changes before the light refresh timer fires.
constexpr UINT kOwnIconDelayMs = 200;

// The pane that BuddyListPaneObject returns. Create sets it, and the destructor clears it only
// while it still points at that pane.
CMainBLPane* g_pane = nullptr;

// A null connection gives a null session, so each event wrapper can pass its connection straight
// through to the session-based method.
IAccSession* SessionOfConnection(CAIMConnection* connection)
{
    return connection ? connection->Session() : nullptr;
}

// An account is primary only when its connection is the first in Connections(); with no
// connections, none is.
bool IsPrimaryConnection(CAIMConnection* connection)
{
    auto& all = Connections();
    return !all.empty() && all.front().Get() == connection;
}

// A missing entry reads as 1, so an account that was never toggled is shown expanded.
bool ViewsIdentity(const std::wstring& name)
{
    return Settings().GetInt(kViewIdentity, name.c_str(), 1) != 0;
}

} // namespace

// Null before a pane's Create succeeds and after that pane is destroyed.
CMainBLPane* BuddyListPaneObject()
{
    return g_pane;
}

// --- Construction -------------------------------------------------------------

CMainBLPane::CMainBLPane() = default;

CMainBLPane::~CMainBLPane()
{
    // The check keeps a pane's destruction from clearing the pointer when another pane has set it
    // since.
    if (g_pane == this)
        g_pane = nullptr;
}

bool CMainBLPane::Create(HWND parent)
{
    // If the pane window fails, nothing else is created and g_pane is left unchanged.
    if (!CPaneWnd::Create(parent, kKindBuddyListPane, kBuddyListPaneControlId))
        return false;
    g_pane = this;
    // Drawing objects must exist before the font and height calls below, which read them from the
    // painter.
    painter_.CreateDrawingObjects();
    // What a row asks the layer for is answered to this pane by its account's
    // connection, which then draws the rows of the buddy concerned again.
    painter_.SetRequestRecorder([this](AIMCC::IAccSession* session, long requestId) {
        // A session that no connection owns gets no record, so its answer redraws nothing.
        if (CAIMConnection* connection = ConnectionOf(session))
            connection->Requests().Record(requestId, Hwnd());
    });
    // Variable owner-draw rows take the heights the list box wrapper sets from Heights(). Extended
    // selection allows the multiple selection that SelectedBuddyRows reads. No integral height
    // lets Layout give the list its exact rect.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS |
                        LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT;
    // Placeholder size; the Layout call below gives the list its real rect.
    RECT rect = {0, 0, 5, 5};
    if (!list_.Create(Hwnd(), kBuddyListControlId, style, 0, rect)) {
        // The pane is destroyed so a failed Create leaves no half-built window behind.
        DestroyWindow(Hwnd());
        return false;
    }
    list_.SetDragIcon(102, 8, 8);
    // The editor reports its closing with the session it was editing.
    statusEditor_.SetClosedHandler([this](IAccSession* session) { OnStatusEditClosed(session); });
    // FALSE asks for no redraw; the list is still empty here.
    SendMessageW(list_.Hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(painter_.BuddyFont()), FALSE);
    statusEditor_.SetFont(painter_.PanelFont());
    // The heights are set before any row exists, so rows the model adds later start at the current
    // fonts' heights.
    list_.SetHeights(Heights(), rows_);
    Layout();
    return true;
}

void CMainBLPane::SetAccountWindows(const AccountWindows& windows)
{
    windows_ = windows;
    // The status editor gets the same web page opener the menus use.
    statusEditor_.SetWebPageOpener(windows.webPageStatus);
}

void CMainBLPane::SetSettingsFromPrimary()
{
    // The settings and the painter's colours and fonts always come from the primary account's
    // name.
    settings_ = ReadBLSettings(primaryName_);
    painter_.Load(primaryName_);
    // The painter may hold new fonts after Load, so the list and the editor get them again.
    if (list_.Hwnd())
        SendMessageW(list_.Hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(painter_.BuddyFont()), FALSE);
    statusEditor_.SetFont(painter_.PanelFont());
    // Rows made from here on get the new heights; those there already too.
    ++heightSuspended_;
    list_.SetHeights(Heights(), rows_);
    --heightSuspended_;
}

// Builds the model's ordering and visibility rules from the settings and the hide state. The
// primary account must already be loaded, or the defaults of settings_ are used.
BuddyListRules CMainBLPane::CurrentRules() const
{
    BuddyListRules rules;
    rules.sortStatus = settings_.sortStatus;
    rules.sortAlpha = settings_.sortAlpha;
    rules.showMobileBuddies = settings_.showMobileBuddies;
    // Under either hide mode offline buddies have rows (in their groups or
    // in the offline group); with neither they have none.
    rules.listOffline = HideState().mode != HideMode::None;
    return rules;
}

void CMainBLPane::ReloadSettings()
{
    // A copy is kept so the alias and message flags can be compared once the new settings are
    // read.
    const BLSettings before = settings_;
    SetSettingsFromPrimary();
    Layout();
    // New rules can reorder, show or hide rows; the model answers with the operations that bring
    // the list in line.
    Apply(rows_.SetRules(CurrentRules()));
    // What is read of each buddy changed: every account is read anew.
    if (before.showAlias != settings_.showAlias || before.showPMsg != settings_.showPMsg) {
        // The loop runs over a copy of sessions_, so it stays valid whatever the rebuilds do to
        // the vector.
        for (const ComPtr<IAccSession>& session : std::vector<ComPtr<IAccSession>>(sessions_))
            RebuildSession(session.Get());
    }
    // Refresh sets every height again, lays out, redraws and adjusts the main window once.
    Refresh();
}

void CMainBLPane::Layout()
{
    // Layout can be called before Create has made the pane window.
    if (!Hwnd())
        return;
    RECT client;
    GetClientRect(Hwnd(), &client);
    // The toolbar and the identity panel are not part of this build: they
    // take no height.
    const PaneLayout layout = LayoutPane(client.right, client.bottom, 0, settings_.tbarPos, 0, settings_.idPanelStyle);
    // The list takes the rect LayoutPane leaves it below the parts that take no height here.
    if (list_.Hwnd())
        SetWindowPos(list_.Hwnd(), nullptr, layout.list.left, layout.list.top, layout.list.right - layout.list.left,
                     layout.list.bottom - layout.list.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- The model's rows in the list box -------------------------------------------

BLRowHeights CMainBLPane::Heights() const
{
    // Order follows BLRowHeights: header, group, buddy without a message line, buddy with one.
    return {HeaderHeight(), GroupHeight(), BuddyHeight(false), BuddyHeight(true)};
}

void CMainBLPane::Apply(const BLRowOps& ops)
{
    // An empty batch changes neither the list nor its height.
    if (ops.empty())
        return;
    // Only moves keep the total height. For example, {Move, Move} skips the height adjustment,
    // while {Move, Insert} runs it.
    const bool resized = std::any_of(ops.begin(), ops.end(), [](const BLRowOp& op) {
        return op.kind != BLRowOp::Kind::Move;
    });
    // The main window is not resized row by row while the batch is applied; it is adjusted at most
    // once at the end.
    ++heightSuspended_;
    list_.Apply(ops, Heights(), RowCount());
    --heightSuspended_;
    // Tips and drag state follow the same operations after the list, so the row indices they keep
    // match the list box again.
    tips_.Follow(ops);
    dragDrop_.Follow(ops);
    if (resized)
        AdjustMainWindowHeight();
}

// Adds up what the list box shows. A collapsed account counts only its header. For example, one
// expanded account with heights 40/20/18, two groups and three buddies without messages gives 40 +
// 2·20 + 3·18 = 134.
int CMainBLPane::RowsHeight() const
{
    const BLRowHeights heights = Heights();
    int total = 0;
    for (const std::unique_ptr<BLAccountNode>& account : rows_.Accounts()) {
        total += heights.header;
        if (!account->expanded)
            continue;
        for (const std::unique_ptr<BLGroupNode>& group : account->groups) {
            total += heights.group;
            for (const BLBuddyNode* buddy : group->shown)
                total += heights.Of({BLRowKind::Buddy, account.get(), group.get(), buddy});
        }
    }
    return total;
}

// --- Rows and the layer's objects ---------------------------------------------------

IAccSession* CMainBLPane::SessionOf(const BLAccountNode* account) const
{
    if (!account)
        return nullptr;
    // Accounts are matched by pointer against account->key, the session the account was added
    // with.
    for (const ComPtr<IAccSession>& session : sessions_) {
        if (session.Get() == account->key)
            return session.Get();
    }
    // Null when no listed session matches.
    return nullptr;
}

IAccSession* CMainBLPane::SessionOfRow(int row) const
{
    return SessionOf(rows_.Row(row).account);
}

ComPtr<IAccGroup> CMainBLPane::GroupOfRow(int row) const
{
    const BLRow found = rows_.Row(row);
    // Header rows have no group.
    if (!found.group)
        return nullptr;
    // The group is looked up by name in the layer on each call; the result is null when the layer
    // no longer has it.
    return bl::GroupByName(SessionOf(found.account), found.group->name);
}

ComPtr<IAccUser> CMainBLPane::BuddyOfRow(int row) const
{
    const BLRow found = rows_.Row(row);
    // Only buddy rows stand for a user.
    if (found.kind != BLRowKind::Buddy)
        return nullptr;
    return bl::UserByName(SessionOf(found.account), found.buddy->facts.screenName);
}

void CMainBLPane::RedrawRow(int row)
{
    RECT rect;
    // Negative rows and rows the list box rejects are skipped. TRUE erases the background so
    // nothing of the old drawing is left.
    if (row >= 0 && ListBox_GetItemRect(list_.Hwnd(), row, &rect) != LB_ERR)
        InvalidateRect(list_.Hwnd(), &rect, TRUE);
}

void CMainBLPane::RedrawGroup(IAccSession* session, const std::wstring& group)
{
    RedrawRow(rows_.GroupRow(session, group));
}

// --- Accounts -------------------------------------------------------------------

void CMainBLPane::AddSession(IAccSession* session, bool primary)
{
    // A session already listed is ignored, so a repeated add makes no second header. Nothing is
    // added before the list exists.
    if (!session || !list_.Hwnd() || rows_.Account(session))
        return;
    // The ComPtr holds a reference to the session while the account is listed.
    sessions_.emplace_back(session);
    // The compact name keys both primaryName_ and the ViewIdentity setting.
    const std::wstring name = CompactScreenName(bl::SessionIdentity(session));
    // For the primary account, the hide state, settings, taskbar style, layout and rules are set
    // before its rows are added, so its rows follow its own settings from the start.
    if (primary) {
        primaryName_ = name;
        HideState() = HideStateFromPreferences(
            PreferenceFlag(session, L"aimcc.buddyList.hideOfflineGroup", false),
            PreferenceFlag(session, L"aimcc.buddyList.hideOfflineBuddies", false));
        SetSettingsFromPrimary();
        ApplyTaskbarButtonStyle();
        Layout();
        Apply(rows_.SetRules(CurrentRules()));
    }
    // The account's facts are read with whether its rows start expanded.
    Apply(rows_.AddAccount(session, ReadAccountFacts(session, ViewsIdentity(name), settings_)));
    // When the new header became row 0, it is selected, so the list has a selection once the first
    // account appears.
    if (rows_.HeaderRow(session) == 0)
        ListBox_SetSel(list_.Hwnd(), TRUE, 0);
}

void CMainBLPane::RemoveSession(IAccSession* session)
{
    // Sessions without rows are ignored.
    if (!rows_.Account(session))
        return;
    // An editor open for this account is cancelled before its header row disappears.
    if (statusEditor_.Session() == session)
        statusEditor_.Cancel();
    // The rows go before the session leaves sessions_, so SessionOf still finds it while the
    // operations are applied.
    Apply(rows_.RemoveAccount(session));
    sessions_.erase(std::remove_if(sessions_.begin(), sessions_.end(),
                                   [&](const ComPtr<IAccSession>& s) { return s.Get() == session; }),
                    sessions_.end());
    // Runs again with the session gone; with no sessions left, it does nothing.
    AdjustMainWindowHeight();
}

void CMainBLPane::RebuildSession(IAccSession* session)
{
    const BLAccountNode* account = rows_.Account(session);
    if (!account)
        return;
    // The account keeps its rows' place and expansion setting while every fact is read anew from
    // the layer.
    Apply(rows_.ReplaceAccount(session, ReadAccountFacts(session, ViewsIdentity(account->name), settings_)));
}

void CMainBLPane::ToggleIdentity(int headerRow)
{
    const BLRow row = rows_.Row(headerRow);
    if (row.kind != BLRowKind::Header)
        return;
    // The stored setting, not the model, decides the current state. Flipping and writing it keeps
    // the choice for the next time this name signs on.
    const bool expanded = ViewsIdentity(row.account->name);
    Settings().WriteInt(kViewIdentity, row.account->name.c_str(), expanded ? 0 : 1);
    Apply(rows_.SetAccountExpanded(row.account->key, !expanded));
}

void CMainBLPane::ToggleGroup(int groupRow)
{
    const BLRow row = rows_.Row(groupRow);
    if (row.kind != BLRowKind::Group)
        return;
    ComPtr<IAccGroup> group = GroupOfRow(groupRow);
    if (!group)
        return;
    // The layer keeps whether a group is open, for the next sign-on too.
    const bool expanded = FlagOr(group.Get(), AccGroupProp::Expanded, true, AccRead::Exact);
    // The layer's flag is written before the model is told, so the next read of Expanded sees the
    // new state.
    PutBool(group.Get(), AccGroupProp::Expanded, !expanded);
    Apply(rows_.SetGroupExpanded(row.account->key, row.group->name, !expanded));
    // The group row is redrawn because it shows whether the group is open.
    RedrawRow(groupRow);
}

// --- Events ---------------------------------------------------------------------

void CMainBLPane::AddIdentity(CAIMConnection* connection)
{
    AddSession(SessionOfConnection(connection), IsPrimaryConnection(connection));
}

void CMainBLPane::RemoveIdentity(CAIMConnection* connection)
{
    RemoveSession(SessionOfConnection(connection));
}

void CMainBLPane::Reset()
{
    // The editor and tips go before the rows they point at. The list box is cleared before the
    // model. No height adjustment runs.
    statusEditor_.Cancel();
    tips_.Clear();
    list_.Clear();
    rows_.Clear();
    // Releases the pane's references to every session.
    sessions_.clear();
}

void CMainBLPane::RebuildIdentity(CAIMConnection* connection)
{
    RebuildSession(SessionOfConnection(connection));
}

void CMainBLPane::OnGroupRemoved(CAIMConnection* connection, IAccGroup* group)
{
    GroupRemoved(SessionOfConnection(connection), group);
}

void CMainBLPane::OnBuddyAdded(CAIMConnection* connection, IAccGroup* group, IAccUser* buddy)
{
    BuddyAdded(SessionOfConnection(connection), group, buddy);
}

void CMainBLPane::OnBuddyRemoved(CAIMConnection* connection, IAccGroup* group, IAccUser* buddy)
{
    BuddyRemoved(SessionOfConnection(connection), group, buddy);
}

void CMainBLPane::OnBuddyMoved(CAIMConnection* connection, IAccGroup* from, IAccGroup* to, IAccUser* buddy)
{
    BuddyMoved(SessionOfConnection(connection), from, to, buddy);
}

void CMainBLPane::OnGroupChanged(CAIMConnection* connection, IAccGroup* group, long code)
{
    GroupChanged(SessionOfConnection(connection), group, code);
}

void CMainBLPane::OnBuddyChanged(CAIMConnection* connection, IAccUser* buddy, long property)
{
    BuddyChanged(SessionOfConnection(connection), buddy, property);
}

void CMainBLPane::Redraw()
{
    if (list_.Hwnd())
        InvalidateRect(list_.Hwnd(), nullptr, TRUE);
}

void CMainBLPane::GroupRemoved(IAccSession* session, IAccGroup* group)
{
    // The rows are removed by the group's name, as the model keys groups.
    Apply(rows_.RemoveGroup(session, bl::GroupName(group)));
}

void CMainBLPane::BuddyAdded(IAccSession* session, IAccGroup* group, IAccUser* buddy)
{
    // Events for accounts without rows, or with a null group or buddy, are ignored.
    if (!rows_.Account(session) || !group || !buddy)
        return;
    const std::wstring groupName = bl::GroupName(group);
    const BuddyFacts facts = ReadBuddyFacts(buddy, settings_);
    // The buddy's index in the layer's group gives its place in the model.
    Apply(rows_.AddBuddy(session, groupName, facts, bl::BuddyIndex(group, facts.screenName)));
    // The group row is redrawn since it is read from the layer each time it is drawn.
    RedrawGroup(session, groupName);
}

void CMainBLPane::BuddyRemoved(IAccSession* session, IAccGroup* group, IAccUser* buddy)
{
    if (!rows_.Account(session) || !group || !buddy)
        return;
    const std::wstring groupName = bl::GroupName(group);
    // The model keys buddies by their compact screen name.
    Apply(rows_.RemoveBuddy(session, groupName, CompactScreenName(ReadText(buddy, AccUserProp::Name, AccRead::Exact))));
    RedrawGroup(session, groupName);
}

void CMainBLPane::BuddyMoved(IAccSession* session, IAccGroup* from, IAccGroup* to, IAccUser* buddy)
{
    // A move is a removal then an add, each with its own checks; if `to` is null, the buddy is
    // only removed.
    BuddyRemoved(session, from, buddy);
    BuddyAdded(session, to, buddy);
}

void CMainBLPane::GroupChanged(IAccSession* session, IAccGroup* group, long code)
{
    const BLAccountNode* account = rows_.Account(session);
    if (!account || !group)
        return;
    const std::wstring name = bl::GroupName(group);
    // Any change other than a move only redraws the group row.
    if (code != AccGroupChange::Moved) {
        RedrawGroup(session, name);
        return;
    }
    // The group goes before the first group that follows it in the layer's
    // order and has rows; out of the layer's list, it goes.
    auto known = [&](const std::wstring& other) {
        // A name is known when the account already has rows for that group.
        return std::any_of(account->groups.begin(), account->groups.end(),
                           [&](const std::unique_ptr<BLGroupNode>& g) { return g->name == other; });
    };
    // Example: layer order A, B, C, D with rows for A and D. Moving B, A is passed, B sets listed,
    // C has no rows, D does, so B goes before D. If B is last, before stays empty.
    bool listed = false;
    std::wstring before;
    for (const ComPtr<IAccGroup>& other : bl::GroupsOf(session)) {
        const std::wstring otherName = bl::GroupName(other.Get());
        if (listed && known(otherName)) {
            before = otherName;
            break;
        }
        // listed is set after the check, so the moved group is never chosen as its own successor.
        listed = listed || otherName == name;
    }
    // A group the layer no longer lists loses its rows.
    if (listed)
        Apply(rows_.PlaceGroup(session, ReadGroupFacts(group, settings_), before));
    else
        Apply(rows_.RemoveGroup(session, name));
}

void CMainBLPane::BuddyChanged(IAccSession* session, IAccUser* buddy, long property)
{
    // A null session or buddy, or an account without rows, is ignored.
    if (!session || !buddy || !rows_.Account(session))
        return;
    // The compact name is used both to find the rows and to compare with the own account's name.
    const std::wstring name = CompactScreenName(ReadText(buddy, AccUserProp::Name, AccRead::Exact));
    auto redrawRows = [&] {
        for (int row : rows_.BuddyRows(session, name))
            RedrawRow(row);
    };
    switch (property) {
    case AccUserProp::BuddyIcon:
        // The own icon (compared case-insensitively) starts the delayed refresh. Other buddies'
        // icons redraw their rows only while buddy icons are shown.
        if (_wcsicmp(name.c_str(), CompactScreenName(bl::SessionIdentity(session)).c_str()) == 0)
            SetTimer(Hwnd(), kTimerLightRefresh, kOwnIconDelayMs, nullptr);
        else if (settings_.showBuddyIcons)
            redrawRows();
        return;
    case AccUserProp::Blocked:
        // A blocked change always redraws the buddy's rows.
        redrawRows();
        return;
    case AccUserProp::Feed:
        // A feed change is drawn only while the feed indicator is shown.
        if (settings_.showFeedIndicator)
            redrawRows();
        return;
    case AccUserProp::Name:
    case AccUserProp::Alias:
    case AccUserProp::StatusText:
    case AccUserProp::StatusLink: {
        // The alphabetical key or the message line: the rows stay where
        // they are (a new name never re-sorts the list), a message line may
        // come or go.
        const bool shown = property == AccUserProp::Name ||
                           (property == AccUserProp::Alias ? settings_.showAlias : settings_.showPMsg);
        // Name always updates. Alias updates only with showAlias, and status text or link only
        // with showPMsg; for example, a StatusText change with showPMsg off does nothing.
        if (shown) {
            Apply(rows_.UpdateBuddy(session, ReadBuddyFacts(buddy, settings_)));
            redrawRows();
        }
        return;
    }
    // Presence and class changes continue to placement below. Every other property is ignored.
    case AccUserProp::Presence:
    case AccUserProp::UserClass:
        break;
    default:
        return;
    }
    // Presence or mobile flags: the buddy may have to appear, go, or move
    // within its groups; in those that hold it now, and in those that held
    // it until now (the offline group it came from, say).
    std::vector<std::wstring> held;
    // The groups that hold the buddy now are gathered before the change, so ReadPlacements can
    // also cover the groups it leaves.
    for (const BLGroupNode* group : rows_.GroupsHolding(session, name))
        held.push_back(group->name);
    const std::vector<BuddyPlacement> placements = ReadPlacements(session, buddy, name, held);
    Apply(rows_.ChangeBuddy(session, ReadBuddyFacts(buddy, settings_), placements));
    // Each group involved is redrawn, whether the buddy came to it or left it.
    for (const BuddyPlacement& placement : placements)
        RedrawGroup(session, placement.group);
}

// --- Refreshing -----------------------------------------------------------------

void CMainBLPane::Refresh()
{
    if (!list_.Hwnd())
        return;
    // Suspended so each row's new height does not resize the main window; the one adjustment at
    // the end covers them all.
    ++heightSuspended_;
    list_.SetHeights(Heights(), rows_);
    --heightSuspended_;
    Layout();
    InvalidateRect(list_.Hwnd(), nullptr, TRUE);
    AdjustMainWindowHeight();
}

bool CMainBLPane::FindBuddy(const std::wstring& screenName)
{
    // Rows are keyed by compact name, so the search uses the same form.
    const std::wstring compact = CompactScreenName(screenName);
    for (const ComPtr<IAccSession>& session : sessions_) {
        // Sessions are searched in the order they were added; the first account that lists the
        // buddy wins.
        std::vector<int> rows = rows_.BuddyRows(session.Get(), compact);
        if (rows.empty()) {
            // Perhaps in a collapsed group: open the first that holds it.
            for (const BLGroupNode* group : rows_.GroupsHolding(session.Get(), compact)) {
                // Only the first collapsed group holding the buddy is opened. ToggleGroup also
                // stores that group's state in the layer.
                if (!group->expanded) {
                    ToggleGroup(rows_.GroupRow(session.Get(), group->name));
                    break;
                }
            }
            // Looked up again because opening the group added the buddy's rows.
            rows = rows_.BuddyRows(session.Get(), compact);
        }
        if (!rows.empty()) {
            // Index -1 clears every selection before the first matching row is selected and takes
            // the caret.
            ListBox_SetSel(list_.Hwnd(), FALSE, -1);
            ListBox_SetSel(list_.Hwnd(), TRUE, rows.front());
            ListBox_SetCaretIndex(list_.Hwnd(), rows.front());
            return true;
        }
    }
    return false;
}

void CMainBLPane::ToggleOfflineBuddies()
{
    BLHideState& state = HideState();
    // With no hide mode, offline buddies have no rows to show or hide, so nothing flips.
    if (state.mode == HideMode::None)
        return;
    state.offlineShown = !state.offlineShown;
    // The preference named after the current mode is written as hide = !shown to every listed
    // account.
    const wchar_t* name = state.mode == HideMode::OfflineGroup ? L"aimcc.buddyList.hideOfflineGroup"
                                                                 : L"aimcc.buddyList.hideOfflineBuddies";
    for (const ComPtr<IAccSession>& session : sessions_)
        WritePreferenceFlag(session.Get(), name, !state.offlineShown);
}

// --- Main menu commands -------------------------------------------------------------

IAccSession* CMainBLPane::SelectedSession() const
{
    const int row = SelectedRow();
    return row < 0 ? nullptr : SessionOfRow(row);
}

int CMainBLPane::SelectedRow() const
{
    if (!list_.Hwnd())
        return -1;
    // The caret row is preferred when it is selected; otherwise the first selected row is used, or
    // -1 when none is.
    const int caret = ListBox_GetCaretIndex(list_.Hwnd());
    if (caret >= 0 && ListBox_GetSel(list_.Hwnd(), caret) > 0)
        return caret;
    int first = -1;
    return ListBox_GetSelItems(list_.Hwnd(), 1, &first) == 1 ? first : -1;
}

std::vector<int> CMainBLPane::SelectedBuddyRows() const
{
    std::vector<int> rows;
    const int count = list_.Hwnd() ? ListBox_GetSelCount(list_.Hwnd()) : 0;
    if (count <= 0)
        return rows;
    rows.resize(static_cast<size_t>(count));
    // The vector is trimmed to the count actually returned; LB_ERR makes it empty.
    rows.resize(static_cast<size_t>(std::max(0, ListBox_GetSelItems(list_.Hwnd(), count, rows.data()))));
    // Non-buddy rows are dropped, and list order is kept.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](int row) { return RowKind(row) != BLRowKind::Buddy; }),
               rows.end());
    return rows;
}

BLRowKind CMainBLPane::SelectedRowKind() const
{
    return RowKind(SelectedRow());
}

void CMainBLPane::DeleteSelectedRow()
{
    menus_.DeleteRow(SelectedRow());
}

void CMainBLPane::ResetColoursAndFonts()
{
    // Nothing changes unless the user answers Yes.
    if (AskPane(Hwnd(), 634, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    BLColsFonts record;
    ReadColsFonts(primaryName_, record);
    ResetColsFonts(record);
    const std::wstring section = AccountSection(kBuddyListSettings, primaryName_);
    // The reset record is written whole as binary under the primary account's section;
    // ReloadSettings then reads it back and redraws.
    Settings().WriteBinary(section.c_str(), L"ColsFonts", &record, sizeof(record));
    ReloadSettings();
}

void CMainBLPane::ApplyTaskbarButtonStyle()
{
    HWND main = GetParent(Hwnd());
    if (!main)
        return;
    const LONG_PTR exStyle = GetWindowLongPtrW(main, GWL_EXSTYLE);
    // The style is changed only when hideTaskbarBtn disagrees with WS_EX_APPWINDOW.
    const LONG_PTR wanted = settings_.hideTaskbarBtn ? (exStyle & ~WS_EX_APPWINDOW) : (exStyle | WS_EX_APPWINDOW);
    if (wanted == exStyle)
        return;
    // The shell reads the style only when the window is shown.
    const bool visible = IsWindowVisible(main) != FALSE;
    // The window is hidden and shown again with SW_SHOWNA, so it is not activated.
    if (visible)
        ShowWindow(main, SW_HIDE);
    SetWindowLongPtrW(main, GWL_EXSTYLE, wanted);
    if (visible)
        ShowWindow(main, SW_SHOWNA);
}

// --- Automatic height -------------------------------------------------------------

void CMainBLPane::OnListChanged()
{
    // Changes reported while suspended are ignored; Apply and Refresh adjust once after their
    // work.
    if (!heightSuspended_)
        AdjustMainWindowHeight();
}

void CMainBLPane::AdjustMainWindowHeight()
{
    // Runs only with automatic height on, at least one account and the list created.
    if (heightSuspended_ || !settings_.autoHeight.enabled || sessions_.empty() || !list_.Hwnd())
        return;
    HWND main = GetParent(Hwnd());
    // A minimized main window is left as it is.
    if (!main || IsIconic(main))
        return;
    RECT listClient;
    // The list's current client height lets AutoHeightRect grow or shrink the window by the
    // difference from the rows' total.
    GetClientRect(list_.Hwnd(), &listClient);
    RECT window;
    GetWindowRect(main, &window);
    RECT work;
    // Without a monitor work area, the window is not moved.
    if (!GetMonitorWorkArea(main, work))
        return;
    const RECT wanted = AutoHeightRect(window, RowsHeight(), listClient.bottom, work, settings_.autoHeight);
    // An unchanged rect skips SetWindowPos, which avoids resize messages when nothing needs
    // moving.
    if (EqualRect(&wanted, &window))
        return;
    SetWindowPos(main, nullptr, wanted.left, wanted.top, wanted.right - wanted.left, wanted.bottom - wanted.top,
                 SWP_NOACTIVATE | SWP_NOZORDER);
}
