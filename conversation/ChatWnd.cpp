/*
 * Implements a conversation's top-level window. It creates the frame and its menu bar, lays out
 * the conversation's parts around the splitter, turns menu commands, editor keys and drags into
 * actions, and routes messages through WindowProc. The conversation object conversation_ holds the
 * view, the editor and the session. This class decides where the window lives, on its own or as a
 * tab in the CGroupMsgWnd container, as tabbed_ records. The window list creates and deletes the
 * object: Open makes the HWND on first use, and WM_NCDESTROY hands the object to DeleteChatWindow,
 * after which nothing may use it.
 */
#include "conversation/ChatWnd.h"

#include "aim/AccountSettings.h"
#include "aim/AIMConnection.h"
#include "aim/AccValues.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "base/LangStrings.h"
#include "base/WindowPlacement.h"
#include "conversation/AccSessionValues.h"
#include "conversation/ChatTheme.h"
#include "conversation/ChatWindowList.h"
#include "conversation/ConversationOpening.h"
#include "conversation/GroupMsgWnd.h"
#include "ui/PaneWnd.h"
#include "ui/WindowKinds.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <optional>

using Microsoft::WRL::ComPtr;

namespace {

constexpr wchar_t kMsgSection[] = L"Settings.MSG";

// Language strings.
constexpr UINT kTitleString = 170;
constexpr UINT kNewImTitle = 171;
constexpr UINT kRoomTitle = 429;
constexpr UINT kEnterScreenName = 136;

// Icons of the media library: the window's, and the status icon at the
// left of the menu bar (a secure and an ordinary conversation).
constexpr int kWindowIcon = 153;
constexpr int kSecureIcon = 161;
constexpr int kPlainIcon = 163;

} // namespace

// --- Finding and opening --------------------------------------------------------------------

CChatWnd::CChatWnd(CAIMConnection* connection, AIMCC::IAccImSession* session, const std::wstring& screenName)
    : conversation_(*this, connection, session, screenName)
{
}

CChatWnd::~CChatWnd()
{
    // IsWindow skips a handle that is already destroyed, as it is when WM_NCDESTROY led here.
    if (HWND hwnd = Hwnd(); hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
}

std::vector<CChatWnd*> CChatWnd::All()
{
    return ChatWindowsOfProcess();
}

CChatWnd* CChatWnd::Find(CAIMConnection* connection, AIMCC::IAccImSession* session, const std::wstring& screenName)
{
    std::wstring name = screenName;
    // With a session and no name, the session's remote name is used unless the session is a chat;
    // a missing mode counts as an IM.
    if (session && name.empty()
        && NumberProperty(session, AIMCC::AccImSessionProp::Mode).value_or(AIMCC::AccImMode::Im)
               != AIMCC::AccImMode::Chat)
        name = TextProperty(session, AIMCC::AccImSessionProp::RemoteName);
    for (CChatWnd* window : All()) {
        if (window->Connection() != connection)
            continue;
        // A matching session wins; otherwise windows match by held screen name, and chat rooms
        // never do.
        if (session && window->Session() == session)
            return window;
        if (name.empty() || window->ConversationKind() == kChatRoom)
            continue;
        const std::wstring held = window->conversation_.HeldName();
        if (!held.empty() && SameScreenName(held, name))
            return window;
    }
    return nullptr;
}

bool CChatWnd::Open(bool activate, bool show, const std::wstring& initialText)
{
    const bool created = !Hwnd();
    // New-IM mode is for a window opened active with neither session nor buddy, where the user
    // types the name.
    if (created && !CreateFrame(activate && !Session() && conversation_.RemoteName().empty()))
        return false;
    if (!initialText.empty())
        Editor().SetMessageText(initialText);
    // MsgWndFocus 0 brings the window forward, 1 shows it without activation and 2 shows it
    // minimised without activation; values above 2 act like 0.
    const int focus = conversation_.MsgSettingInt(L"MsgWndFocus", 0);
    // A container that cannot be made leaves the conversation in a window
    // of its own.
    if (created && WantsTab())
        CGroupMsgWnd::Instance().AddConversation(this, activate, false);
    if (tabbed_) {
        // Unshown, a tab stays in its container, neither selected nor showing the container.
        if (!show)
            return true;
        CGroupMsgWnd& container = CGroupMsgWnd::Instance();
        // Selected in the container when activated, or when the focus setting asks for the
        // foreground.
        if (activate || focus == 0 || focus > 2)
            container.SelectConversation(this);
        container.ShowContainer(activate);
        return true;
    }
    int command = SW_SHOW;
    if (!show)
        command = SW_HIDE;
    else if (!activate)
        command = focus == 1 ? SW_SHOWNOACTIVATE : focus == 2 ? SW_SHOWMINNOACTIVE : SW_SHOW;
    // The saved placement is applied only to a new window being shown. Its show command is
    // replaced, so the saved state cannot override the one just chosen.
    if (created && show) {
        WINDOWPLACEMENT placement = {};
        if (ReadWindowPlacement(Settings(), L"Chat", placement)) {
            placement.showCmd = command;
            SetWindowPlacement(Hwnd(), &placement);
        }
    }
    ShowWindow(Hwnd(), command);
    if (show && (activate || focus == 0 || focus > 2))
        SetForegroundWindow(Hwnd());
    return true;
}

// --- The frame ------------------------------------------------------------------------------

bool CChatWnd::CreateFrame(bool newImMode)
{
    if (!RegisterMainClass())
        return false;
    CChatMenuBar::Checks checks;
    checks.statusBar = conversation_.MsgSetting(L"ShowStatusBar", true);
    checks.sendButton = conversation_.MsgSetting(L"ShowSendBtn", true);
    checks.formatBar = conversation_.MsgSetting(L"ShowFmtTBar", true);
    checks.timeStamps = View().TimeStampsShown();
    // The style submenu is offered only when App().browserMajorVersion is above 6.
    HMENU bar = menuBar_.Build(checks, View().ThemeFolder(), App().browserMajorVersion > 6, ConversationFeatures());
    // The window takes the bar; OnNcDestroy releases it from menuBar_ when the window was its own.
    HWND hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kMainClassName, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                CW_USEDEFAULT, CW_USEDEFAULT, 300, 250, nullptr, bar, GetModuleHandleW(nullptr),
                                nullptr);
    if (!hwnd) {
        ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    Attach(hwnd, kKindChat);
    icons_.Set(hwnd, kWindowIcon);
    UpdateTitle();
    conversation_.CreateParts(newImMode);
    // Recorded so OnDestroy revokes only a registration that succeeded.
    dropRegistered_ = SUCCEEDED(RegisterDragDrop(hwnd, this));
    Layout();
    return true;
}

void CChatWnd::Layout()
{
    if (!Hwnd())
        return;
    RECT client = {};
    GetClientRect(Hwnd(), &client);
    // The editor leaves at least 40 pixels of client height but is never under 20. A 100-pixel
    // client caps a kept 80 at 60, and a 50-pixel client gives 20.
    const int editorHeight = std::min<int>(splitter_.EditorHeight(), std::max<int>(client.bottom - 40, 20));
    conversation_.Layout(client, editorHeight, CChatSplitter::kHeight);
}

void CChatWnd::UpdateTitle()
{
    std::wstring title;
    if (ConversationKind() == kChatRoom)
        title = FormatLangString(kRoomTitle, {conversation_.RoomName()});
    else if (conversation_.AsksForBuddy() || conversation_.RemoteName().empty())
        title = LoadLangString(kNewImTitle);
    else
        title = FormatLangString(kTitleString, {conversation_.BuddyName(), conversation_.OwnName()});
    if (!Hwnd())
        return;
    SetWindowTextW(Hwnd(), title.c_str());
    // A tab's text and the container's title follow the window's title.
    if (tabbed_) {
        CGroupMsgWnd::Instance().UpdateTab(this, 0, false);
        CGroupMsgWnd::Instance().UpdateTitle();
    }
}

void CChatWnd::SetTabbed(bool tabbed)
{
    tabbed_ = tabbed;
    // A window leaving the container loses its tab close button.
    if (!tabbed)
        ShowCloseButton(false);
}

bool CChatWnd::WantsTab() const
{
    // Rooms and IMs have separate settings for opening as tabs; both are off by default.
    return conversation_.MsgSetting(ConversationKind() == kChatRoom ? L"GroupChatMsgWnd" : L"GroupMsgWnd", false);
}

std::wstring CChatWnd::TabText() const
{
    if (ConversationKind() == kChatRoom)
        return conversation_.RoomName();
    if (conversation_.AsksForBuddy() || conversation_.RemoteName().empty())
        return LoadLangString(kNewImTitle);
    return conversation_.BuddyName();
}

int CChatWnd::TabImage() const
{
    if (ConversationKind() == kChatRoom)
        return kTabImageChatRoom;
    AIMCC::IAccUser* buddy = conversation_.Buddy();
    // With no buddy, StateImage is given no presence.
    return CGroupTabList::StateImage(buddy ? NumberProperty(buddy, AIMCC::AccUserProp::Presence) : std::nullopt);
}

bool CChatWnd::InView() const
{
    return IsConversationInView(this);
}

bool CChatWnd::TakeIncoming()
{
    // True when the container takes the incoming-message notice for this tab; false leaves it to
    // the caller.
    if (!tabbed_)
        return false;
    CGroupMsgWnd::Instance().NotifyIncoming(this);
    return true;
}

void CChatWnd::ShowTyping(long state)
{
    // The typing state is shown only on a tab.
    if (tabbed_)
        CGroupMsgWnd::Instance().UpdateTab(this, state, false);
}

void CChatWnd::ShowSecurityIcon(SecurityIcon icon)
{
    menuBar_.ShowStatusIcon(Hwnd(), icon == SecurityIcon::kSecure ? kSecureIcon : kPlainIcon);
}

// --- Commands -------------------------------------------------------------------------------

bool CChatWnd::OnEditorKey(const EditorKey& key)
{
    if (key.key == VK_RETURN) {
        const bool modified = key.ctrl || key.shift;
        // Sends when the modifier state matches EnterInsertsReturn. With the setting off, plain
        // Enter sends and Ctrl+Enter or Shift+Enter inserts a line break; with it on, the reverse.
        if (modified == conversation_.MsgSetting(L"EnterInsertsReturn", false))
            conversation_.SendCurrentMessage(false);
        else
            Editor().PasteHtml(L"<BR><SPAN></SPAN>");
        return true;
    }
    if (key.key == VK_ESCAPE || (key.ctrl && key.key == 'W')) {
        // Posted, so the key handler returns before the window closes.
        PostMessageW(Hwnd(), WM_CLOSE, 0, 0);
        return true;
    }
    // Ctrl+Tab moves to the next tab and Ctrl+Shift+Tab to the previous one, only when there is
    // more than one tab.
    if (key.ctrl && key.key == VK_TAB && tabbed_ && CGroupMsgWnd::Instance().Tabs().Count() > 1) {
        CGroupMsgWnd::Instance().CycleTab(key.shift ? -1 : 1);
        return true;
    }
    if (key.ctrl && key.key == 'T') {
        // Ctrl+T opens an empty IM window on the primary connection, or on this window's when
        // there is none.
        CAIMConnection* primary = Connections().empty() ? nullptr : Connections().front().Get();
        OpenConversation(primary ? primary : Connection(), L"", true);
        return true;
    }
    return false;
}

// The wheel over the editor scrolls the conversation.
void CChatWnd::OnEditorWheel(const EditorWheel& wheel)
{
    if (HWND view = View().Hwnd())
        SendMessageW(view, WM_MOUSEWHEEL, MAKEWPARAM(wheel.keys, wheel.delta), MAKELPARAM(wheel.x, wheel.y));
}

void CChatWnd::OnSendBar(UINT button)
{
    if (button == CIEInputWnd::kSendButton)
        conversation_.SendCurrentMessage(false);
    else if (button == CIEInputWnd::kStopButton)
        conversation_.StopItems();
}

void CChatWnd::OnCommand(UINT id)
{
    switch (id) {
    case CChatMenuBar::kCloseItem:
        PostMessageW(Hwnd(), WM_CLOSE, 0, 0);
        break;
    case CChatMenuBar::kCloseButtonItem:
        // The close button acts only while the window is a tab in a visible container.
        if (tabbed_ && CGroupMsgWnd::Existing() && IsWindowVisible(CGroupMsgWnd::Existing()->Hwnd()))
            PostMessageW(Hwnd(), WM_CLOSE, 0, 0);
        break;
    case CChatMenuBar::kStatusIconItem:
        if (AIMCC::IAccUser* buddy = conversation_.Buddy()) {
            long requestId = 0;
            // The request id is not kept.
            buddy->RequestProperty(AIMCC::AccUserProp::SecurityInfo, &requestId);
        }
        break;
    case CChatMenuBar::kStatusBarItem:
        ToggleBar(id, L"ShowStatusBar", CIEInputWnd::kStatusLine);
        break;
    case CChatMenuBar::kSendButtonItem:
        ToggleBar(id, L"ShowSendBtn", CIEInputWnd::kSendBar);
        break;
    case CChatMenuBar::kFormatBarItem:
        ToggleBar(id, L"ShowFmtTBar", CIEInputWnd::kFormatBar);
        break;
    case CChatMenuBar::kTimeStampsItem:
        ToggleTimeStamps();
        break;
    case CChatMenuBar::kInviteItem:
        InviteToChat();
        break;
    default:
        // Any other id is a style item, or is ignored.
        if (const std::optional<std::wstring> style = menuBar_.StyleOfItem(id))
            ChooseStyle(*style);
        break;
    }
}

// A room is named in a chat room; the buddy, or the name typed in a new
// IM window, is the one to invite.
void CChatWnd::InviteToChat()
{
    if (!ConversationFeatures().Has(Feature::ChatRooms))
        return;
    const bool room = ConversationKind() == kChatRoom;
    const std::wstring name = room ? std::wstring() : conversation_.HeldName();
    // In a new IM window, a typed name that compacts to nothing stops the invitation and puts
    // focus back on the name box.
    if (!room && conversation_.AsksForBuddy() && CompactScreenName(name).empty()) {
        ShowErrorBox(Hwnd(), LoadLangString(kEnterScreenName), MB_ICONINFORMATION);
        SetFocus(conversation_.NameBox());
        return;
    }
    // A room invites by the room's name, an IM by the buddy's name.
    OpenChatInvitation(Connection(), room ? conversation_.RoomName() : std::wstring(), name);
}

// The menus' items, and a double click on a chat room's member.
bool CChatWnd::OnCommandMessage(WPARAM wParam, LPARAM lParam)
{
    // lParam 0 marks a menu or accelerator command.
    if (lParam == 0) {
        OnCommand(LOWORD(wParam));
        return true;
    }
    if (reinterpret_cast<HWND>(lParam) == Editor().FormatBar()) {
        conversation_.OnFormatBarCommand(LOWORD(wParam), HIWORD(wParam) != 0);
        return true;
    }
    // Of the remaining control notifications, only the member list's double click is handled here.
    if (LOWORD(wParam) != kMemberList || HIWORD(wParam) != LBN_DBLCLK)
        return false;
    OnMemberDoubleClick();
    return true;
}

void CChatWnd::OnMemberDoubleClick()
{
    const std::wstring name = conversation_.ChosenMember();
    // Double-clicking your own name does nothing.
    if (!name.empty() && !SameScreenName(name, conversation_.OwnName()))
        OpenConversation(Connection(), name, true);
}

// The bars are the user's choice for every conversation of the account.
void CChatWnd::ToggleBar(UINT item, const wchar_t* key, int control)
{
    // The new value inverts this window's setting. It is written for the account and applied to
    // every window of the process, whatever its account.
    const bool show = !conversation_.MsgSetting(key, true);
    Settings().WriteInt(AccountSection(kMsgSection, conversation_.OwnName()).c_str(), key, show ? 1 : 0);
    for (CChatWnd* window : All()) {
        window->Editor().SetBarVisible(control, show);
        window->menuBar_.Check(item, show);
    }
}

void CChatWnd::ToggleTimeStamps()
{
    const bool show = !View().TimeStampsShown();
    CIEChatWnd::ShowTimeStampsEverywhere(show);
    for (CChatWnd* window : All())
        window->menuBar_.Check(CChatMenuBar::kTimeStampsItem, show);
    // Every window already shows the change, even when writing the preference fails.
    if (FAILED(WritePreferenceFlag(conversation_.Account(), kTimeStampsPreference, show)))
        ShowErrorBox(Hwnd(), 0, MB_ICONERROR);
}

void CChatWnd::ChooseStyle(const std::wstring& name)
{
    Settings().WriteString(AccountSection(kMsgSection, conversation_.OwnName()).c_str(), L"Style", name.c_str());
    // The name is escaped as in ChooseStyleSheet, so the sheet applied here matches the one read
    // at the next opening.
    CIEChatWnd::SetMessageStyleOfTheme(View().ThemeFolder(), L"Styles/" + UrlEscape(name) + L".css");
}

// Files dropped here would go to the file transfer, which this build does
// not have: the window refuses them rather than take them and do nothing.
HRESULT STDMETHODCALLTYPE CChatWnd::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect)
{
    // The base class still runs; the effect is then forced to none, so the drop is refused.
    CDragDropTarget::DragEnter(data, keyState, point, effect);
    if (effect)
        *effect = DROPEFFECT_NONE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChatWnd::DragOver(DWORD keyState, POINTL point, DWORD* effect)
{
    CDragDropTarget::DragOver(keyState, point, effect);
    if (effect)
        *effect = DROPEFFECT_NONE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CChatWnd::Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect)
{
    CDragDropTarget::Drop(data, keyState, point, effect);
    if (effect)
        *effect = DROPEFFECT_NONE;
    return S_OK;
}

// --- The window's messages ------------------------------------------------------------------

bool CChatWnd::OnSetCursor(HWND hwnd, UINT hitTest)
{
    if (hitTest != HTCLIENT)
        return false;
    POINT point = {};
    GetCursorPos(&point);
    ScreenToClient(hwnd, &point);
    const RECT strip = splitter_.Strip(hwnd, Editor().Hwnd());
    // The sizing cursor shows over the strip, and for the whole drag even when the pointer leaves
    // it.
    if (!splitter_.Dragging() && !PtInRect(&strip, point))
        return false;
    SetCursor(LoadCursorW(nullptr, IDC_SIZENS));
    return true;
}

void CChatWnd::OnSplitterMove(POINT point)
{
    if (splitter_.OnMouseMove(Hwnd(), point))
        Layout();
}

// Moved over the tabbed message window and let go there: the window
// becomes a tab.
void CChatWnd::OnExitSizeMove()
{
    // Acts only when insertDrag_ reports a drop over the container and the window is not already a
    // tab.
    if (!insertDrag_.OnExitSizeMove() || tabbed_)
        return;
    CGroupMsgWnd& container = CGroupMsgWnd::Instance();
    // A negative index means the container did not take the window, so it stays on its own.
    if (container.AddConversation(this, true) >= 0)
        container.SelectConversation(this);
}

void CChatWnd::OnClose()
{
    // A tab's place is its container's.
    if (!tabbed_)
        SaveWindowPlacement(Settings(), Hwnd(), L"Chat");
    // The typing timer is stopped before the window is destroyed.
    KillTimer(Hwnd(), CChatConversation::kTypingTimer);
    DestroyWindow(Hwnd());
}

void CChatWnd::OnDestroy()
{
    if (dropRegistered_)
        RevokeDragDrop(Hwnd());
    dropRegistered_ = false;
    // A tab leaves its container before the conversation closes.
    if (tabbed_)
        CGroupMsgWnd::Instance().RemoveConversation(this);
    conversation_.Close();
}

// The window is gone, and the list lets go of this object with it.
LRESULT CChatWnd::OnNcDestroy(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The base procedure runs first, while this object is still whole.
    const LRESULT result = CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
    // An own window took its menu bar with it; a tab's bar is still ours.
    if (!tabbed_)
        menuBar_.Release();
    // Deletes this object, so nothing after this line may touch members; that is why the result
    // was stored first.
    DeleteChatWindow(this);
    return result;
}

LRESULT CChatWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        Layout();
        return 0;
    case WM_MEASUREITEM:
        if (menuBar_.OnMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)))
            return TRUE;
        break;
    case WM_DRAWITEM:
        if (menuBar_.OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)))
            return TRUE;
        break;
    case WM_SETCURSOR:
        if (OnSetCursor(hwnd, LOWORD(lParam)))
            return TRUE;
        break;
    case WM_LBUTTONDOWN:
        // A press on the strip starts a drag and is consumed; a press elsewhere goes on to the
        // base procedure.
        if (splitter_.OnButtonDown(hwnd, Editor().Hwnd(), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}))
            return 0;
        break;
    case WM_MOUSEMOVE:
        // Moves also reach the base procedure after the splitter sees them.
        OnSplitterMove(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        break;
    case WM_LBUTTONUP:
    // Losing capture ends a drag the same way a release does.
    case WM_CAPTURECHANGED:
        splitter_.OnButtonUp(hwnd);
        break;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_ENTERSIZEMOVE:
        // Moving an own window that wants a tab starts watching for a drop over the container.
        if (!tabbed_ && WantsTab())
            insertDrag_.OnEnterSizeMove(CGroupMsgWnd::Existing() ? CGroupMsgWnd::Existing()->Hwnd() : nullptr);
        break;
    case WM_MOVING:
        if (lParam)
            insertDrag_.OnMoving(hwnd, *reinterpret_cast<const RECT*>(lParam));
        break;
    case WM_SIZING:
        // Resizing cancels the watch for a drop over the container.
        insertDrag_.Cancel();
        break;
    case WM_EXITSIZEMOVE:
        OnExitSizeMove();
        break;
    case WM_DESTROY:
        OnDestroy();
        break;
    case WM_SETFOCUS:
        // Focus and activation mark the conversation read.
        conversation_.MarkRead();
        conversation_.Focus();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            conversation_.MarkRead();
        break;
    case WM_TIMER:
        if (wParam != CChatConversation::kTypingTimer)
            break;
        conversation_.OnTypingTimer();
        return 0;
    case WM_COMMAND:
        if (OnCommandMessage(wParam, lParam))
            return 0;
        break;
    case CIEInputWnd::kSelectionChanged:
        conversation_.OnSelectionChanged();
        return 0;
    case CIEInputWnd::kUnhandledKey:
        // 1 tells the editor the key was handled.
        return lParam && OnEditorKey(*reinterpret_cast<const EditorKey*>(lParam)) ? 1 : 0;
    case CIEInputWnd::kWheel:
        if (lParam)
            OnEditorWheel(*reinterpret_cast<const EditorWheel*>(lParam));
        // The wheel is always reported handled, even without details.
        return 1;
    case CIEChatWnd::kDocumentReady:
        return 0;
    case CIEInputWnd::kCleared:
        conversation_.OnEditorCleared();
        return 0;
    case CIEInputWnd::kSendBarCommand:
        OnSendBar(static_cast<UINT>(lParam));
        return 0;
    case WM_NCDESTROY:
        // Returns at once: the object is deleted inside, so the base call below must not run on
        // it.
        return OnNcDestroy(hwnd, message, wParam, lParam);
    default:
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
