/*
 * Runs the window where the user names a chat room and lists screen names to invite.
 * ShowInvitation builds it once, with Build creating the controls and Layout placing them, then
 * fills and shows it. Send splits the names, asks the account's session for the room, finds or
 * opens the room's conversation window and hands it to SetUpChatRoom, then closes. The object is
 * made with new and, once Build has attached a window, deletes itself in WM_NCDESTROY unless
 * ownsItself_ was cleared first.
 */
#include "conversation/ChatInviteWnd.h"

#include "aim/AIMConnection.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "base/Foreground.h"
#include "base/LangStrings.h"
#include "base/UiFont.h"
#include "base/WindowPlacement.h"
#include "conversation/AccSessionValues.h"
#include "conversation/ChatWindowList.h"
#include "conversation/ChatWnd.h"
#include "ui/PaneWnd.h"
#include "ui/WindowFrame.h"
#include "ui/WindowKinds.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>

using Microsoft::WRL::ComPtr;

namespace {

constexpr wchar_t kPlacementKey[] = L"ChatInvite";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;
constexpr int kDefaultRoomLimit = 128;

// Language strings.
constexpr UINT kCancelText = 7;
constexpr UINT kSendText = 211;
constexpr UINT kTitle = 422;
constexpr UINT kRoomLabelText = 423;
constexpr UINT kNamesLabelText = 424;
constexpr UINT kFreshRoomName = 426;
constexpr UINT kNoRoomName = 427;
constexpr UINT kNoNames = 428;

// The session property that limits a room name's length.
constexpr long kRoomNameLimitProperty = 28;

// The buffer has one more character for the terminator; the string is then cut to the count
// GetWindowTextW really copied, which is zero on failure.
std::wstring WindowText(HWND hwnd)
{
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

// A room name nobody used yet: the performance counter changes between any
// two openings.
std::wstring FreshRoomName()
{
    LARGE_INTEGER counter = {};
    // The counter's value, as a decimal number, is the only argument of the language string that
    // becomes the name.
    QueryPerformanceCounter(&counter);
    return FormatLangString(kFreshRoomName, {std::to_wstring(counter.QuadPart)});
}

bool IsSeparator(wchar_t c)
{
    return c == L'\r' || c == L'\n' || c == L',';
}

// The account's own name as others see it.
std::wstring OwnDisplayName(CAIMConnection* account)
{
    // Falls back to the bare identity when the account has no session, the user cannot be got, or
    // the friendly name is empty.
    const std::wstring identity = account->Identity();
    ComPtr<AIMCC::IAccUser> self;
    if (AIMCC::IAccSession* session = account->Session()) {
        ScopedBstr name(identity);
        session->GetUser(name.get(), &self);
    }
    const std::wstring friendly = FriendlyName(self.Get());
    return friendly.empty() ? identity : friendly;
}

} // namespace

std::vector<std::wstring> SplitInviteNames(const std::wstring& text)
{
    // Only trailing white space is cut from the whole text, so a name keeps spaces that come
    // before a comma.
    size_t end = text.size();
    while (end > 0 && iswspace(text[end - 1]))
        --end;
    std::vector<std::wstring> names;
    size_t at = 0;
    // Worked example: "bob , amy\r\n" is first cut to "bob , amy"; the first name runs up to the
    // comma as "bob " with its space; the leading space of " amy" is skipped, giving "bob " and
    // "amy".
    while (at < end) {
        while (at < end && (iswspace(text[at]) || IsSeparator(text[at])))
            ++at;
        size_t stop = at;
        while (stop < end && !IsSeparator(text[stop]))
            ++stop;
        if (stop > at)
            names.push_back(text.substr(at, stop - at));
        // Steps past the separator that ended the name; when stop reached end, at goes past end
        // and the loop stops.
        at = stop + 1;
    }
    return names;
}

void SetUpChatRoom(CChatWnd* window, CAIMConnection* account, AIMCC::IAccImSession* chat,
                   const std::vector<std::wstring>& names)
{
    if (!window || !account || !chat)
        return;
    // A window found or opened for the room may still hold another session, so the room's session
    // is adopted before anything is done with it.
    if (window->Session() != chat)
        window->Conversation().AdoptSession(chat);
    // A window made for the room opens as a tab when the user wants chat
    // rooms in the tabbed window.
    if (!window->Hwnd() && !window->Open(true, true))
        return;
    // Both branches need a created window, which the check above ensures.
    if (names.empty())
        window->Conversation().TakeRoomMembers();
    else
        window->Conversation().InviteToRoom(names);
}

CChatInviteWnd* OpenChatInvitation(CAIMConnection* account, const std::wstring& roomName, const std::wstring& names)
{
    if (!account)
        return nullptr;
    // The window is heap-made because it later deletes itself. When ShowInvitation fails, it has
    // already cleared ownsItself_ and destroyed any window, so the delete here is the only one.
    auto* window = new CChatInviteWnd;
    if (!window->ShowInvitation(account, roomName, names)) {
        delete window;
        return nullptr;
    }
    return window;
}

CChatInviteWnd::~CChatInviteWnd()
{
    if (Hwnd() && IsWindow(Hwnd())) {
        // Cleared first so that WM_NCDESTROY, sent during DestroyWindow, does not delete the
        // object that is already being destroyed.
        ownsItself_ = false;
        DestroyWindow(Hwnd());
    }
}

bool CChatInviteWnd::ShowInvitation(CAIMConnection* account, const std::wstring& roomName, const std::wstring& names)
{
    if (!account)
        return false;
    // An existing window is reused, and it keeps the account it was built with; account_ is set
    // before Build because the title reads the own name through it.
    if (!Hwnd()) {
        account_ = account;
        if (!Build()) {
            ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
            // Keeps WM_NCDESTROY from deleting the object, because the caller deletes it after
            // this false return.
            ownsItself_ = false;
            if (Hwnd())
                DestroyWindow(Hwnd());
            account_.Reset();
            return false;
        }
    }
    SetDlgItemTextW(Hwnd(), kRoomBox, roomName.empty() ? FreshRoomName().c_str() : roomName.c_str());
    // Empty names leave whatever the names box already holds.
    if (!names.empty())
        SetDlgItemTextW(Hwnd(), kNamesBox, names.c_str());
    // The saved placement is used only for a window not yet shown; a visible window, or one whose
    // placement cannot be restored, is shown normally, which also restores it when minimized.
    if (IsWindowVisible(Hwnd()) || !RestoreWindowPlacement(Settings(), Hwnd(), kPlacementKey))
        ShowWindow(Hwnd(), SW_SHOWNORMAL);
    BringToForeground(Hwnd());
    HWND room = GetDlgItem(Hwnd(), kRoomBox);
    SetFocus(room);
    // Selects the whole room name, so typing replaces a fresh name.
    SendMessageW(room, EM_SETSEL, 0, -1);
    return true;
}

bool CChatInviteWnd::Build()
{
    if (!RegisterMainClass())
        return false;
    const std::wstring title = FormatLangString(kTitle, {OwnDisplayName(account_.Get())});
    // The window's outer size is the one that gives a 300 by 200 client area for this style.
    const SIZE outer = OuterSizeForClient({kClientWidth, kClientHeight}, kStyle, kExStyle);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND hwnd = CreateWindowExW(kExStyle, kMainClassName, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                outer.cx, outer.cy, nullptr, nullptr, instance, nullptr);
    if (!hwnd)
        return false;
    if (!Attach(hwnd, kKindChatInvitation)) {
        DestroyWindow(hwnd);
        return false;
    }
    // From here on the object goes with its window; a failure below returns false, and the caller
    // of Build clears this flag again and destroys the window.
    ownsItself_ = true;
    struct Control {
        int id;
        const wchar_t* windowClass;
        DWORD style;
        DWORD exStyle;
        UINT text;
    } const controls[] = {
        {kRoomLabel, WC_STATICW, WS_VISIBLE, 0, kRoomLabelText},
        {kRoomBox, WC_EDITW, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 0},
        {kNamesLabel, WC_STATICW, WS_VISIBLE, 0, kNamesLabelText},
        {kNamesBox, WC_EDITW, WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL,
         WS_EX_CLIENTEDGE, 0},
        {kSendButton, WC_BUTTONW, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, kSendText},
        {kCancelButton, WC_BUTTONW, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, kCancelText},
    };
    for (const Control& control : controls) {
        const std::wstring text = control.text ? LoadLangString(control.text) : std::wstring();
        // Each control starts at a 10 by 10 placeholder size; Layout gives the real places.
        HWND child = CreateWindowExW(control.exStyle, control.windowClass, text.c_str(), WS_CHILD | control.style, 0,
                                     0, 10, 10, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)),
                                     instance, nullptr);
        if (!child)
            return false;
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), FALSE);
    }
    // The session's room-name limit, or 128 when the session gives none; a limit of zero or less
    // also falls back to 128.
    const long limit =
        NumberProperty(account_->Session(), kRoomNameLimitProperty).value_or(kDefaultRoomLimit);
    SendDlgItemMessageW(hwnd, kRoomBox, EM_LIMITTEXT, limit > 0 ? static_cast<WPARAM>(limit) : kDefaultRoomLimit, 0);
    if (!namesKeys_.AttachTo(GetDlgItem(hwnd, kNamesBox)))
        return false;
    // Worked example: with a 13-pixel font, the buttons are 24 pixels high.
    buttonHeight_ = UiFontHeight() + 11;
    Layout();
    return true;
}

void CChatInviteWnd::Layout()
{
    // A minimized window has no useful client area, so the controls keep their places.
    if (!Hwnd() || IsIconic(Hwnd()))
        return;
    RECT client;
    GetClientRect(Hwnd(), &client);
    const int w = client.right;
    const int h = client.bottom;
    const int f = UiFontHeight();
    const int b = buttonHeight_;
    // Worked example: with f = 13, b = 24 and a 200-pixel-high client area, the room box is at 28,
    // the names label at 53 and the names box at 71, 86 high. It ends 9 pixels above the buttons,
    // which sit 10 pixels from the bottom.
    const int roomTop = 10 + f + 4 + 1;
    const int namesLabelTop = roomTop + f + 8 + 4;
    const int namesTop = namesLabelTop + f + 4 + 1;
    struct Place {
        int id;
        int x, y, cx, cy;
    } const places[] = {
        {kSendButton, w - 174, h - b - 10, 80, b},
        {kCancelButton, w - 90, h - b - 10, 80, b},
        {kRoomLabel, 10, 10, w - 20, f + 4},
        {kRoomBox, 10, roomTop, w - 20, f + 8},
        {kNamesLabel, 10, namesLabelTop, w - 20, f + 4},
        {kNamesBox, 10, namesTop, w - 20, std::max(h - b - 19 - namesTop, 0)},
    };
    HDWP batch = BeginDeferWindowPos(static_cast<int>(std::size(places)));
    for (const Place& place : places) {
        // When DeferWindowPos fails, the batch becomes null, so the remaining controls are skipped
        // and EndDeferWindowPos is not called.
        if (batch)
            batch = DeferWindowPos(batch, GetDlgItem(Hwnd(), place.id), nullptr, place.x, place.y, place.cx,
                                   place.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (batch)
        EndDeferWindowPos(batch);
}

bool CChatInviteWnd::Send()
{
    if (!Hwnd() || !account_)
        return false;
    const std::wstring room = WindowText(GetDlgItem(Hwnd(), kRoomBox));
    if (room.empty()) {
        ShowErrorBox(Hwnd(), kNoRoomName, MB_ICONINFORMATION | MB_SETFOREGROUND);
        return false;
    }
    const std::wstring text = WindowText(GetDlgItem(Hwnd(), kNamesBox));
    const std::vector<std::wstring> names = SplitInviteNames(text);
    // Separators alone name nobody.
    if (names.empty()) {
        ShowErrorBox(Hwnd(), kNoNames, MB_ICONINFORMATION | MB_SETFOREGROUND);
        return false;
    }
    AIMCC::IAccSession* session = account_->Session();
    ComPtr<AIMCC::IAccImSession> chat;
    ScopedBstr name(room);
    // A failing session gives false without any message box, and the window stays open.
    if (!session || FAILED(session->CreateChatRoom(name.get(), 0, 0, &chat)) || !chat)
        return false;
    // An open window for the same room session is reused rather than a second one opened.
    CChatWnd* window = CChatWnd::Find(account_.Get(), chat.Get(), L"");
    if (!window)
        window = OpenChatWindow(account_.Get(), chat.Get(), L"", true);
    if (!window)
        return false;
    SetUpChatRoom(window, account_.Get(), chat.Get(), names);
    // Close may delete this object through WM_NCDESTROY, so nothing after it may touch members.
    Close();
    return true;
}

void CChatInviteWnd::Close()
{
    if (!Hwnd())
        return;
    // Stores nothing when the placement cannot be read.
    SaveWindowPlacement(Settings(), Hwnd(), kPlacementKey);
    DestroyWindow(Hwnd());
}

LRESULT CChatInviteWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_WINDOWPOSCHANGED:
        // Sizing, moving and showing all arrive here, so the controls follow every change of the
        // frame.
        Layout();
        break;
    case WM_GETMINMAXINFO:
        // The window cannot be made smaller than the 300 by 200 client size it opens with.
        SetMinimumClientSize(*reinterpret_cast<MINMAXINFO*>(lParam), {kClientWidth, kClientHeight},
                             static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)),
                             static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
        return 0;
    case WM_SETFOCUS:
        SetFocus(GetDlgItem(hwnd, kRoomBox));
        return 0;
    case WM_USER:
        return kIdentifier;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            break;
        switch (LOWORD(wParam)) {
        case kSendButton:
        // IDOK and IDCANCEL are treated like the Send and Cancel buttons.
        case IDOK:
            Send();
            return 0;
        case kCancelButton:
        case IDCANCEL:
            Close();
            return 0;
        default:
            break;
        }
        break;
    case WM_CLOSE:
        // Closing through the frame also goes through Close, so the placement is saved.
        Close();
        return 0;
    case WM_NCDESTROY: {
        // The base class handles the message first; deleting this object is the last step, after
        // the account reference is dropped.
        const LRESULT result = CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
        account_.Reset();
        if (ownsItself_)
            delete this;
        return result;
    }
    default:
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
