/*
 * Runs the one tabbed container of the process, which adopts CChatWnd windows as child pages.
 * tabs_ (a CGroupTabList) holds the model: order, active tab, text, image, flash state. The Win32
 * tab control mirrors it index for index, and each change goes to tabs_ first and then to the
 * control item at the same index. The front page lends its menu bar, and the container forwards
 * that menu's commands and owner-draw messages to the page. Dragging a tab reorders it within the
 * strip or, when it is dropped outside, makes it a window of its own. The last removal hides the
 * container and posts kMsgCloseIfEmpty, and closing_ stops removals from touching the control
 * while the container is being torn down.
 */
#include "conversation/GroupMsgWnd.h"

#include "aim/AccountSettings.h"
#include "aim/Accounts.h"
#include "base/AppState.h"
#include "base/LangStrings.h"
#include "base/WindowPlacement.h"
#include "conversation/ChatWnd.h"
#include "conversation/ConversationOpening.h"
#include "ui/ControlNotifications.h"
#include "ui/PaneWnd.h"
#include "ui/WindowKinds.h"

#include <commctrl.h>
#include <windowsx.h>

#include <vector>

namespace {

constexpr wchar_t kMsgSection[] = L"Settings.MSG";
constexpr wchar_t kPlacementKey[] = L"GroupMsgWnd";
constexpr int kWindowIcon = 153;
constexpr UINT kCountTitle = 204;
constexpr UINT kCountUnreadTitle = 205;
constexpr UINT kNewImString = 196;
constexpr UINT kCloseTabString = 197;
constexpr UINT kCloseOthersString = 198;
constexpr long kTyping = 2;

// Posted when the last tab went with its window: the container closes once
// the page's destruction is over, unless a tab came in meanwhile.
constexpr UINT kMsgCloseIfEmpty = WM_APP + 0x2B0;

// The pointer over the strip while a tab is dragged, and outside it (the
// tab will leave as a window of its own).
HCURSOR InsertCursor()
{
    return LoadCursorW(nullptr, IDC_ARROW);
}

HCURSOR DetachCursor()
{
    return LoadCursorW(nullptr, IDC_SIZEALL);
}

// tabs_ keeps pages as CGroupTabList::Page; AddConversation stores each one as a CChatWnd*, so the
// cast leads back to that type.
CChatWnd* PageOf(CGroupTabList::Page page)
{
    return const_cast<CChatWnd*>(static_cast<const CChatWnd*>(page));
}

} // namespace

// One object for the process; its window is made by Create, and Existing returns null while no
// window exists.
CGroupMsgWnd& CGroupMsgWnd::Instance()
{
    static CGroupMsgWnd container;
    return container;
}

CGroupMsgWnd* CGroupMsgWnd::Existing()
{
    CGroupMsgWnd& container = Instance();
    return container.Hwnd() ? &container : nullptr;
}

// Does nothing when the window already exists. On failure it shows an error box and leaves no
// window behind. shownOnce_ and closing_ are reset so that a container made again after a close
// restores its placement and handles removals normally.
bool CGroupMsgWnd::Create()
{
    if (Hwnd())
        return true;
    if (!RegisterMainClass())
        return false;
    HWND hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kMainClassName, L"",
                                WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                                300, 250, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) {
        ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    Attach(hwnd, kKindTabbedMessages);
    icons_.Set(hwnd, kWindowIcon);
    RECT none = {};
    // The tab control starts with a zero rectangle and without WS_VISIBLE; ShowStrip and Layout
    // show it and size it.
    if (!tabControl_.Create(hwnd, kTabControlId, WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP, 0, none)) {
        ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
        DestroyWindow(hwnd);
        return false;
    }
    SendMessageW(tabControl_.Hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    // The flash timer runs for as long as the window exists; OnDestroy stops it.
    SetTimer(hwnd, kFlashTimer, kFlashMs, nullptr);
    shownOnce_ = false;
    closing_ = false;
    return true;
}

// The user's setting, read for the account of the tab in front (the
// container is shared by every account), else the global one.
bool CGroupMsgWnd::MsgSetting(const wchar_t* key) const
{
    return MsgSettingInt(key) != 0;
}

int CGroupMsgWnd::MsgSettingInt(const wchar_t* key) const
{
    CChatWnd* page = ActivePage();
    // When no tab is active, the first tab's account decides; with no tabs at all, the global
    // value with an empty account name is used.
    if (!page && tabs_.Count() > 0)
        page = PageOf(tabs_.At(0).page);
    if (page)
        return page->Conversation().MsgSettingInt(key, 0);
    return ReadAccountInt(Settings(), kMsgSection, L"", key, 0);
}

CChatWnd* CGroupMsgWnd::ActivePage() const
{
    return PageOf(tabs_.ActivePage());
}

bool CGroupMsgWnd::StripShown() const
{
    return tabControl_.Hwnd() && IsWindowVisible(tabControl_.Hwnd());
}

// --- Tabs -----------------------------------------------------------------------------------

void CGroupMsgWnd::InsertControlTab(int index)
{
    // The control item is inserted at the model's index, and lParam carries the page pointer.
    const CGroupTabList::Tab& tab = tabs_.At(index);
    TCITEMW item = {};
    item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
    item.pszText = const_cast<wchar_t*>(tab.text.c_str());
    item.iImage = tab.image;
    item.lParam = reinterpret_cast<LPARAM>(tab.page);
    TabCtrl_InsertItem(tabControl_.Hwnd(), index, &item);
}

// Refreshes only text and image; the item's lParam and its position stay the same.
void CGroupMsgWnd::RefreshControlTab(int index)
{
    const CGroupTabList::Tab& tab = tabs_.At(index);
    TCITEMW item = {};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = const_cast<wchar_t*>(tab.text.c_str());
    item.iImage = tab.image;
    TabCtrl_SetItem(tabControl_.Hwnd(), index, &item);
}

// Returns the index the window already has when it is held, and -1 for a null window, a window
// without a handle, or a container that cannot be created.
int CGroupMsgWnd::AddConversation(CChatWnd* window, bool activate, bool show)
{
    if (!window || !window->Hwnd())
        return -1;
    if (const int index = tabs_.IndexOf(window); index >= 0)
        return index;
    if (!Create())
        return -1;
    HWND page = window->Hwnd();
    // The page is hidden and loses its menu, which the container shows instead; it then becomes a
    // child. SWP_FRAMECHANGED makes Windows recompute the frame after the style change.
    ShowWindow(page, SW_HIDE);
    SetMenu(page, nullptr);
    SetWindowLongPtrW(page, GWL_STYLE, WS_CHILD | WS_CLIPCHILDREN | WS_TABSTOP);
    SetParent(page, Hwnd());
    SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED | SWP_NOACTIVATE);
    const int index = tabs_.Add(window, window->TabText(), window->TabImage());
    InsertControlTab(index);
    window->SetTabbed(true);

    // The first tab shows the strip only if StripShown(1, setting) says so, becomes the selection,
    // lends its menu and is shown. A second or later tab forces the strip visible but stays hidden
    // behind the front page until it is selected.
    if (tabs_.Count() == 1) {
        ShowStrip(CGroupTabList::StripShown(1, MsgSetting(L"ShowTabsAlways")));
        TabCtrl_SetCurSel(tabControl_.Hwnd(), 0);
        ShowMenuOf(window);
        Layout();
        ShowWindow(page, SW_SHOWNA);
    } else if (!StripShown()) {
        ShowStrip(true);
    }
    UpdateTitle();
    // A container already up stays as it is when the user keeps new
    // conversations from coming forward; the new page is only placed.
    const bool up = IsWindowVisible(Hwnd()) != FALSE;
    Layout();
    // Example: container already visible, activate false, MsgWndFocus 1: ShowContainer is not
    // called and the tab is only added. A hidden container is always brought up when `show` is
    // set.
    if (show && (activate || !up || MsgSettingInt(L"MsgWndFocus") == 0))
        ShowContainer(activate);
    return index;
}

// Returns how many tabs are left. When the window is gone or closing_ is set, only the model
// changes, because the control is being destroyed.
int CGroupMsgWnd::RemoveConversation(CChatWnd* window)
{
    const CGroupTabList::Removal removal = tabs_.Remove(window);
    if (removal.index < 0 || !Hwnd())
        return tabs_.Count();
    if (closing_)
        return tabs_.Count();
    // The container's menu is taken away if it is the departing page's, so the container does not
    // keep showing that page's menu bar.
    if (GetMenu(Hwnd()) == window->MenuBar())
        SetMenu(Hwnd(), nullptr);
    TabCtrl_DeleteItem(tabControl_.Hwnd(), removal.index);
    // TabCtrl_SetCurSel does not send TCN_SELCHANGE, so the page switch is run directly.
    if (removal.wasActive && removal.newActive >= 0) {
        TabCtrl_SetCurSel(tabControl_.Hwnd(), removal.newActive);
        OnSelectionChanged();
    }
    if (tabs_.Count() == 1 && !MsgSetting(L"ShowTabsAlways"))
        ShowStrip(false);
    Layout();
    UpdateTitle();
    // The container is hidden at once, but it is closed only when the posted message comes in,
    // after the page's destruction has finished.
    if (tabs_.Count() == 0) {
        ShowWindow(Hwnd(), SW_HIDE);
        PostMessageW(Hwnd(), kMsgCloseIfEmpty, 0, 0);
    }
    return tabs_.Count();
}

// Turns a page back into a top-level window: it leaves the model and the control first, then gets
// its parent, style and menu back. SWP_FRAMECHANGED applies the new frame.
void CGroupMsgWnd::DetachConversation(CChatWnd* window)
{
    if (!tabs_.Holds(window))
        return;
    HWND page = window->Hwnd();
    RemoveConversation(window);
    ShowWindow(page, SW_HIDE);
    SetParent(page, nullptr);
    SetWindowLongPtrW(page, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
    window->SetTabbed(false);
    SetMenu(page, window->MenuBar());
    SetWindowPos(page, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

void CGroupMsgWnd::SelectTab(int index)
{
    if (index < 0 || index >= tabs_.Count())
        return;
    // With one tab the strip may be hidden and there is nothing to switch, so the page is only
    // shown.
    if (tabs_.Count() > 1) {
        TabCtrl_SetCurFocus(tabControl_.Hwnd(), index);
        // The control tells of a change only when the tab was not already
        // the selected one.
        if (tabs_.ActiveIndex() != index)
            OnSelectionChanged();
        return;
    }
    ShowWindow(PageOf(tabs_.At(index).page)->Hwnd(), SW_SHOW);
}

void CGroupMsgWnd::SelectConversation(CChatWnd* window)
{
    SelectTab(tabs_.IndexOf(window));
}

void CGroupMsgWnd::CycleTab(int step)
{
    const int next = tabs_.Cycle(step);
    if (next >= 0)
        SelectTab(next);
}

// Takes the new selection from the control and updates the model. The tab is redrawn with force
// when tabs_.Activate reports true. The new page is shown before the old one is hidden, and focus
// moves only while the container is the foreground window.
void CGroupMsgWnd::OnSelectionChanged()
{
    const int index = TabCtrl_GetCurSel(tabControl_.Hwnd());
    if (index < 0 || index >= tabs_.Count())
        return;
    CChatWnd* old = ActivePage();
    CChatWnd* now = PageOf(tabs_.At(index).page);
    if (tabs_.Activate(index))
        UpdateTab(now, 0, true);
    UpdateTitle();
    ShowMenuOf(now);
    Layout();
    ShowWindow(now->Hwnd(), SW_SHOWNA);
    if (old && old != now)
        ShowWindow(old->Hwnd(), SW_HIDE);
    if (GetForegroundWindow() == Hwnd())
        SetFocus(now->Hwnd());
}

// Typing state kTyping only swaps the tab's image; any other state takes the text and image from
// the page. `force` is passed through to the model.
void CGroupMsgWnd::UpdateTab(CChatWnd* window, long typingState, bool force)
{
    const int index = tabs_.IndexOf(window);
    if (index < 0)
        return;
    if (typingState == kTyping)
        tabs_.SetImage(index, kTabImageTyping, force);
    else
        tabs_.Update(index, window->TabText(), window->TabImage(), force);
    RefreshControlTab(index);
}

// The tab is marked even when the container is in front; only the title and the flashing are
// skipped then. FLASHW_TIMERNOFG keeps the taskbar flashing until the container comes to the
// foreground.
void CGroupMsgWnd::NotifyIncoming(CChatWnd* window)
{
    if (tabs_.MarkIncoming(window))
        RefreshControlTab(tabs_.IndexOf(window));
    if (GetForegroundWindow() == Hwnd())
        return;
    UpdateTitle();
    const bool room = window->ConversationKind() == CChatWnd::kChatRoom;
    if (window->Conversation().MsgSetting(room ? L"FlashChatMsgWnd" : L"FlashMsgWnd", false)) {
        FLASHWINFO flash = {sizeof(flash), Hwnd(), FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
        FlashWindowEx(&flash);
    }
}

void CGroupMsgWnd::OnFlashTimer()
{
    // FlashTick returns the indices whose look changed on this tick, and only those control items
    // are refreshed.
    for (int index : tabs_.FlashTick())
        RefreshControlTab(index);
}

// Unread counts are summed over all pages, and TitleRule picks one of three kinds from the tab
// count, the foreground state and that sum. The conversation kind copies the front page's caption,
// at most 511 characters.
void CGroupMsgWnd::UpdateTitle()
{
    if (!Hwnd())
        return;
    int unread = 0;
    for (int i = 0; i < tabs_.Count(); ++i)
        unread += PageOf(tabs_.At(i).page)->UnreadCount();
    const bool foreground = GetForegroundWindow() == Hwnd();
    std::wstring title;
    switch (CGroupTabList::TitleRule(tabs_.Count(), foreground, unread)) {
    case CGroupTabList::TitleKind::kConversation:
        if (CChatWnd* page = ActivePage()) {
            wchar_t text[512] = {};
            GetWindowTextW(page->Hwnd(), text, ARRAYSIZE(text));
            title = text;
        }
        break;
    case CGroupTabList::TitleKind::kCount:
        title = FormatLangString(kCountTitle, {std::to_wstring(tabs_.Count())});
        break;
    case CGroupTabList::TitleKind::kCountUnread:
        title = FormatLangString(kCountUnreadTitle, {std::to_wstring(tabs_.Count()), std::to_wstring(unread)});
        break;
    }
    SetWindowTextW(Hwnd(), title.c_str());
}

// Brought up by the user: shown and in front. Brought up by an incoming
// message: as "MsgWndFocus" says (0 in front, 1 behind, 2 minimised).
void CGroupMsgWnd::ShowContainer(bool activate)
{
    if (!Hwnd())
        return;
    // Out-of-range values fall back to 0. Example: MsgWndFocus 2 gives SW_SHOWMINNOACTIVE, and no
    // SetForegroundWindow is made.
    int focus = activate ? 0 : MsgSettingInt(L"MsgWndFocus");
    if (focus < 0 || focus > 2)
        focus = 0;
    const int command = focus == 1 ? SW_SHOWNOACTIVATE : focus == 2 ? SW_SHOWMINNOACTIVE : SW_SHOW;
    // The saved placement is applied once per window, on its first show, with the chosen show
    // command put in place of the stored one.
    if (!shownOnce_) {
        shownOnce_ = true;
        WINDOWPLACEMENT placement = {};
        if (ReadWindowPlacement(Settings(), kPlacementKey, placement)) {
            placement.showCmd = command;
            SetWindowPlacement(Hwnd(), &placement);
        }
    }
    ShowWindow(Hwnd(), command);
    Layout();
    if (focus == 0)
        SetForegroundWindow(Hwnd());
}

// With the setting off, the strip is hidden only when there is a single tab.
void CGroupMsgWnd::ApplyTabsAlways()
{
    if (!Hwnd())
        return;
    if (MsgSetting(L"ShowTabsAlways"))
        ShowStrip(true);
    else if (tabs_.Count() == 1)
        ShowStrip(false);
    Layout();
}

void CGroupMsgWnd::ShowStrip(bool show)
{
    ShowWindow(tabControl_.Hwnd(), show ? SW_SHOWNA : SW_HIDE);
}

// The tab control covers the whole client area, and the front page is placed above it as a sibling
// in the control's display area, grown by kPageOverlap on every side. Nothing is laid out while
// the container is minimised.
void CGroupMsgWnd::Layout()
{
    if (!Hwnd() || IsIconic(Hwnd()))
        return;
    RECT client = {};
    GetClientRect(Hwnd(), &client);
    MoveWindow(tabControl_.Hwnd(), 0, 0, client.right, client.bottom, TRUE);
    RECT page = client;
    if (StripShown()) {
        TabCtrl_AdjustRect(tabControl_.Hwnd(), FALSE, &page);
        InflateRect(&page, kPageOverlap, kPageOverlap);
    }
    if (CChatWnd* active = ActivePage())
        SetWindowPos(active->Hwnd(), HWND_TOP, page.left, page.top, page.right - page.left, page.bottom - page.top,
                     SWP_NOACTIVATE);
}

void CGroupMsgWnd::ShowMenuOf(CChatWnd* window)
{
    window->ShowCloseButton(true);
    SetMenu(Hwnd(), window->MenuBar());
    DrawMenuBar(Hwnd());
}

// --- The strip's mouse ----------------------------------------------------------------------

int CGroupMsgWnd::TabUnderPointer(POINT screen) const
{
    // TabCtrl_HitTest gives -1 when no tab is under the point.
    TCHITTESTINFO hit = {};
    hit.pt = screen;
    ScreenToClient(tabControl_.Hwnd(), &hit.pt);
    return TabCtrl_HitTest(tabControl_.Hwnd(), &hit);
}

bool CGroupMsgWnd::PointInStrip(POINT screen) const
{
    if (!StripShown())
        return false;
    RECT strip = {};
    GetWindowRect(tabControl_.Hwnd(), &strip);
    RECT display = strip;
    // The strip is the band of tabs above the pages' area.
    MapWindowPoints(nullptr, tabControl_.Hwnd(), reinterpret_cast<POINT*>(&display), 2);
    TabCtrl_AdjustRect(tabControl_.Hwnd(), FALSE, &display);
    // The display area's top, in the control's client coordinates, is the height of the tab band;
    // added to the control's screen top it gives the band's bottom edge. With the strip hidden
    // every point is outside, so a drop there detaches the tab.
    strip.bottom = strip.top + display.top;
    return PtInRect(&strip, screen) != FALSE;
}

// Example: pointer over the right half of tab 2: right is true and the target is DropIndex(source,
// 2, true, count). Outside the strip the target is -1, meaning detach, and the size-all cursor
// shows.
void CGroupMsgWnd::OnDragMove(POINT screen)
{
    if (PointInStrip(screen)) {
        const int over = TabUnderPointer(screen);
        bool right = false;
        if (over >= 0) {
            RECT tab = {};
            TabCtrl_GetItemRect(tabControl_.Hwnd(), over, &tab);
            POINT client = screen;
            ScreenToClient(tabControl_.Hwnd(), &client);
            right = client.x > (tab.left + tab.right) / 2;
        }
        dragTarget_ = CGroupTabList::DropIndex(dragSource_, over, right, tabs_.Count());
        SetCursor(InsertCursor());
    } else {
        dragTarget_ = -1;
        SetCursor(DetachCursor());
    }
}

// The target is worked out again at the drop point, and the drag state is cleared before anything
// is acted on. After tabs_.Move the control's item is deleted and inserted again at the same
// indices, so the control keeps matching the model.
void CGroupMsgWnd::OnDrop(POINT screen)
{
    const int source = dragSource_;
    OnDragMove(screen);
    const int target = dragTarget_;
    EndTabDrag();
    if (source < 0 || source >= tabs_.Count())
        return;
    if (target < 0) {
        DetachTabAt(source, screen);
        return;
    }
    CChatWnd* moved = PageOf(tabs_.At(source).page);
    if (tabs_.Move(source, target) < 0)
        return;
    TabCtrl_DeleteItem(tabControl_.Hwnd(), source);
    InsertControlTab(target);
    TabCtrl_SetCurSel(tabControl_.Hwnd(), tabs_.ActiveIndex());
    SelectConversation(moved);
}

// Restores the cursor saved when the drag started and clears both indices, so later drag-move
// notifications do nothing.
void CGroupMsgWnd::EndTabDrag()
{
    dragSource_ = -1;
    dragTarget_ = -1;
    if (savedCursor_)
        SetCursor(savedCursor_);
    savedCursor_ = nullptr;
}

// The new window keeps the container's size, taken from its normal position when the container is
// maximised, and its top-left corner goes to the drop point.
void CGroupMsgWnd::DetachTabAt(int index, POINT screen)
{
    if (index < 0 || index >= tabs_.Count())
        return;
    CChatWnd* window = PageOf(tabs_.At(index).page);
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    GetWindowPlacement(Hwnd(), &placement);
    RECT frame = {};
    GetWindowRect(Hwnd(), &frame);
    if (IsZoomed(Hwnd()))
        frame = placement.rcNormalPosition;
    DetachConversation(window);
    SetWindowPos(window->Hwnd(), nullptr, screen.x, screen.y, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window->Hwnd(), SW_SHOW);
    SetForegroundWindow(window->Hwnd());
    // Removing the last tab has already posted kMsgCloseIfEmpty; Close saves the placement and
    // destroys the container right away, and the posted message then finds no window to handle it.
    if (tabs_.Count() == 0)
        Close();
}

// The tab control reports mouse actions as WM_COMMAND notifications; the return value becomes
// WindowProc's result. A drag-move answers true only while the drop target is in the strip.
bool CGroupMsgWnd::OnTabCommand(WORD code, LPARAM lParam)
{
    switch (code) {
    case kNotifyMButtonUp: {
        POINT pointer = {};
        GetCursorPos(&pointer);
        const int index = TabUnderPointer(pointer);
        if (index >= 0)
            CloseConversation(PageOf(tabs_.At(index).page));
        return true;
    }
    case kNotifyRButtonUp:
        OnTabContextMenu();
        return true;
    case kNotifyDragStart: {
        TCHITTESTINFO hit = {};
        hit.pt = tabControl_.PressPoint();
        // The drag starts from the tab under the point where the button went down, not under where
        // the pointer is now; away from any tab no drag begins.
        dragSource_ = TabCtrl_HitTest(tabControl_.Hwnd(), &hit);
        if (dragSource_ < 0)
            return false;
        savedCursor_ = GetCursor();
        return true;
    }
    case kNotifyDragMove:
        if (lParam && dragSource_ >= 0)
            OnDragMove(*reinterpret_cast<const POINT*>(lParam));
        return dragTarget_ >= 0;
    case kNotifyDragCancel:
        EndTabDrag();
        return true;
    case kNotifyDrop:
        if (lParam && dragSource_ >= 0)
            OnDrop(*reinterpret_cast<const POINT*>(lParam));
        else
            EndTabDrag();
        return true;
    default:
        return false;
    }
}

void CGroupMsgWnd::OnTabContextMenu()
{
    POINT pointer = {};
    GetCursorPos(&pointer);
    const int index = TabUnderPointer(pointer);
    if (index < 0)
        return;
    ScopedMenu menu(CreatePopupMenu());
    if (!menu)
        return;
    // "New IM" is greyed unless the feature is on and there is at least one connection.
    const bool newIm = ConversationFeatures().Has(Feature::NewImWindow) && !Connections().empty();
    AppendMenuW(menu.get(), MF_STRING | (newIm ? 0 : MF_GRAYED), kNewImItem, LoadLangString(kNewImString).c_str());
    AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu.get(), MF_STRING | (tabs_.Count() > 1 ? 0 : MF_GRAYED), kCloseOthersItem,
                LoadLangString(kCloseOthersString).c_str());
    AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu.get(), MF_STRING, kCloseTabItem, LoadLangString(kCloseTabString).c_str());
    CChatWnd* window = PageOf(tabs_.At(index).page);
    const UINT chosen =
        TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, pointer.x, pointer.y, 0, Hwnd(), nullptr);
    // The menu is modal, and the tab may have closed while it was open, so nothing is done for a
    // page that is no longer held.
    if (!tabs_.Holds(window))
        return;
    switch (chosen) {
    case kNewImItem:
        if (!Connections().empty())
            OpenConversation(Connections().front().Get(), L"", true);
        break;
    case kCloseOthersItem: {
        // The other pages are collected first, because each close changes tabs_ and its indices.
        std::vector<CChatWnd*> others;
        for (int i = 0; i < tabs_.Count(); ++i) {
            if (tabs_.At(i).page != window)
                others.push_back(PageOf(tabs_.At(i).page));
        }
        for (CChatWnd* other : others)
            CloseConversation(other);
        break;
    }
    case kCloseTabItem:
        CloseConversation(window);
        break;
    default:
        break;
    }
}

// The conversation ends and its tab goes; the others stay.
void CGroupMsgWnd::CloseConversation(CChatWnd* window)
{
    if (window && tabs_.Holds(window))
        DestroyWindow(window->Hwnd());
}

// --- The window -----------------------------------------------------------------------------

void CGroupMsgWnd::Close()
{
    if (Hwnd())
        OnClose();
}

// The placement is saved before the window is destroyed, so the next first show restores it.
void CGroupMsgWnd::OnClose()
{
    SaveWindowPlacement(Settings(), Hwnd(), kPlacementKey);
    DestroyWindow(Hwnd());
}

// closing_ is set here so that the removals coming from child pages being destroyed change only
// the model.
void CGroupMsgWnd::OnDestroy()
{
    // The menu belongs to the page that lent it.
    SetMenu(Hwnd(), nullptr);
    KillTimer(Hwnd(), kFlashTimer);
    closing_ = true;
}

LRESULT CGroupMsgWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        Layout();
        return 0;
    case WM_TIMER:
        if (wParam == kFlashTimer) {
            OnFlashTimer();
            return 0;
        }
        break;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == kTabControlId && header->code == TCN_SELCHANGE) {
            OnSelectionChanged();
            return 0;
        }
        break;
    }
    case WM_COMMAND:
        // Notifications from the tab control carry its handle in lParam and its id in the low
        // word.
        if (lParam && LOWORD(wParam) == kTabControlId)
            return OnTabCommand(HIWORD(wParam), lParam) ? 1 : 0;
        // The menu bar is the front page's: its commands go to that page.
        if (lParam == 0 && HIWORD(wParam) == 0) {
            if (CChatWnd* page = ActivePage())
                PostMessageW(page->Hwnd(), WM_COMMAND, wParam, 0);
            return 0;
        }
        break;
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
        // wParam 0 means menu items rather than a control's. The menu is the front page's, so that
        // page measures and draws them.
        if (wParam == 0) {
            if (CChatWnd* page = ActivePage())
                return SendMessageW(page->Hwnd(), message, wParam, lParam);
        }
        break;
    case WM_ACTIVATE:
        // Coming to the front marks the front conversation read. The title is updated in both
        // directions, because TitleRule depends on whether the container is in front.
        if (LOWORD(wParam) != WA_INACTIVE) {
            if (CChatWnd* page = ActivePage())
                page->Conversation().MarkRead();
        }
        UpdateTitle();
        break;
    case WM_SETFOCUS:
        if (CChatWnd* page = ActivePage()) {
            SetFocus(page->Hwnd());
            return 0;
        }
        break;
    case kMsgCloseIfEmpty:
        // A tab may have arrived since the message was posted, and then the container stays.
        if (tabs_.Count() == 0)
            OnClose();
        return 0;
    case WM_CLOSE: {
        // The pages close with the container.
        std::vector<CChatWnd*> pages;
        for (int i = 0; i < tabs_.Count(); ++i)
            pages.push_back(PageOf(tabs_.At(i).page));
        // closing_ is set before the pages go, so their removals leave the control alone. The menu
        // is detached because DestroyWindow also destroys a window's menu, and that menu belongs
        // to a page.
        closing_ = true;
        SetMenu(hwnd, nullptr);
        for (CChatWnd* page : pages)
            DestroyWindow(page->Hwnd());
        OnClose();
        return 0;
    }
    case WM_DESTROY:
        OnDestroy();
        break;
    case WM_NCDESTROY: {
        // After the base class has run, the model and the drag state are reset, so Instance() can
        // be used again by a later Create.
        const LRESULT result = CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
        tabs_ = CGroupTabList();
        EndTabDrag();
        return result;
    }
    default:
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
