/*
 * Shows a top-level prompt for each offered IM, direct IM or chat session and passes the user's
 * answer to the session. ShowPrompt creates a heap object that the window owns: the WM_NCDESTROY
 * handler deletes it. The prompt closes on a button press, after kTimeoutMs, or when the session
 * ends. CSessionPrompts receives the connection events, opens at most one prompt per session, and
 * destroys this thread's prompts when it ends.
 */
#include "dialogs/NewSessionPromptWnd.h"

#include "aim/AccountSettings.h"
#include "aim/AIMConnection.h"
#include "aim/AccValues.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "base/LangStrings.h"
#include "base/UiFont.h"
#include "ui/PaneWnd.h"
#include "ui/WindowFrame.h"
#include "ui/WindowKinds.h"

#include <commctrl.h>

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

// Language strings: the title and the message for each mode (IM, direct
// IM, chat invitation).
constexpr UINT kTitles[] = {403, 404, 420};
constexpr UINT kMessages[] = {405, 406, 421};
constexpr UINT kButtonTexts[] = {295, 296, 297, 298, 299};

std::wstring Text(AIMCC::IAccObject* object, long property)
{
    return object ? ReadText(object, property) : std::wstring();
}

} // namespace

CNewSessionPromptWnd* CNewSessionPromptWnd::ShowPrompt(CAIMConnection* connection, long mode,
                                                        AIMCC::IAccImSession* session)
{
    if (!connection || !session || mode < AIMCC::AccImMode::Im || mode > AIMCC::AccImMode::Chat)
        return nullptr;
    // From here ownership belongs to the window once it exists, so a failed build either destroys
    // the window or deletes the object, never both.
    auto* prompt = new CNewSessionPromptWnd;
    prompt->connection_ = connection;
    prompt->session_ = session;
    prompt->mode_ = mode;
    if (!prompt->Build()) {
        ShowErrorBox(nullptr, 0, MB_ICONERROR);
        if (prompt->Hwnd())
            DestroyWindow(prompt->Hwnd()); // deletes the prompt
        else
            delete prompt;
        return nullptr;
    }
    return prompt;
}

CNewSessionPromptWnd* CNewSessionPromptWnd::FindPromptForSession(AIMCC::IAccImSession* session)
{
    if (!session)
        return nullptr;
    // Only windows of the current thread are cast back to prompt objects.
    for (HWND hwnd : WindowsOfKinds({kKindNewSessionPrompt})) {
        if (GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId())
            continue;
        auto* prompt = static_cast<CNewSessionPromptWnd*>(FromHandle(hwnd));
        if (prompt && prompt->session_.Get() == session)
            return prompt;
    }
    return nullptr;
}

bool CNewSessionPromptWnd::Build()
{
    if (!RegisterMainClass())
        return false;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND hwnd = CreateWindowExW(0, kMainClassName, LoadLangString(kTitles[mode_]).c_str(), kStyle, CW_USEDEFAULT,
                                CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance, nullptr);
    if (!hwnd)
        return false;
    if (!Attach(hwnd, kKindNewSessionPrompt)) {
        DestroyWindow(hwnd);
        return false;
    }
    // UpdateText runs before the text control exists, so it only fills message_, which then
    // becomes the control's initial text.
    UpdateText();
    const int h = UiFontHeight();
    // Buttons stack down the right side, each h + 11 tall and h + 15 apart. For example, with h =
    // 13 they start at 5, 33, 61, 89 and 117, and lastTop ends at 117.
    int top = 5;
    int lastTop = top;
    for (int id = kAcceptButton; id <= kInfoButton; ++id) {
        // Button texts are indexed by id - 1, so the button ids follow the order of kButtonTexts.
        HWND button = CreateWindowExW(0, WC_BUTTONW, LoadLangString(kButtonTexts[id - 1]).c_str(),
                                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 350, top, 80, h + 11, hwnd,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        if (!button)
            return false;
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), FALSE);
        lastTop = top;
        top += h + 15;
    }
    // Blocking and the buddy's info belong to windows this program does not
    // have yet: their buttons are greyed.
    EnableWindow(GetDlgItem(hwnd, kBlockButton), FALSE);
    EnableWindow(GetDlgItem(hwnd, kInfoButton), FALSE);
    // The text fills the left side down to just below the last button: 117 + 13 + 5 = 135 tall in
    // the example.
    HWND text = CreateWindowExW(0, WC_STATICW, message_.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, 5, 5, 340,
                                lastTop + h + 5, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)),
                                instance, nullptr);
    if (!text)
        return false;
    SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), FALSE);

    // The client area is 350 + 80 + 4 = 434 wide and, in the example, 117 + 13 + 15 = 145 tall,
    // centred on the primary screen.
    const SIZE outer = OuterSizeForClient({434, lastTop + h + 15}, kStyle, 0);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    SetWindowPos(hwnd, nullptr, (screenWidth - outer.cx) / 2, (screenHeight - outer.cy) / 2, outer.cx, outer.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetFocus(GetDlgItem(hwnd, kDeclineButton));
    // The beep follows the sound setting of the account the session was offered to.
    if (!ReadAccountBool(Settings(), L"Settings.SOUNDS", connection_->Identity(), L"Disable", false))
        MessageBeep(MB_ICONQUESTION);
    SetTimer(hwnd, kTimeoutTimer, kTimeoutMs, nullptr);
    return true;
}

// Who invites, to which room, with what words.
void CNewSessionPromptWnd::UpdateText()
{
    const std::wstring remote = Text(session_.Get(), AIMCC::AccImSessionProp::RemoteName);
    // Without a remote name message_ keeps its previous text.
    if (remote.empty())
        return;
    std::wstring display = remote;
    if (AIMCC::IAccSession* account = connection_->Session()) {
        ComPtr<AIMCC::IAccUser> user;
        ScopedBstr name(remote);
        if (SUCCEEDED(account->GetUser(name.get(), &user)) && user) {
            const std::wstring alias = Text(user.Get(), AIMCC::AccUserProp::Alias);
            const std::wstring screenName = Text(user.Get(), AIMCC::AccUserProp::Name);
            // An alias comes first, then the user's screen name, then the raw remote name.
            display = !alias.empty() ? alias : !screenName.empty() ? screenName : remote;
        }
    }
    // The IM messages use the first two inserts only.
    message_ = FormatLangString(kMessages[mode_], {display, connection_->Identity(),
                                                   Text(session_.Get(), AIMCC::AccImSessionProp::RoomName),
                                                   Text(session_.Get(), AIMCC::AccImSessionProp::InviteText)});
    if (HWND text = Hwnd() ? GetDlgItem(Hwnd(), kTextId) : nullptr)
        SetWindowTextW(text, message_.c_str());
}

void CNewSessionPromptWnd::Answer(int button)
{
    // The session may end the prompt while it is answered.
    ComPtr<AIMCC::IAccImSession> session = session_;
    switch (button) {
    case kAcceptButton:
        if (session)
            session->Accept();
        break;
    case kDeclineButton:
        if (session)
            session->Reject(kDeclined);
        break;
    case kIgnoreButton:
        break;
    default:
        return;
    }
    // Ignore only closes the prompt and leaves the session unanswered; ids without an answer
    // return above without closing.
    if (Hwnd())
        PostMessageW(Hwnd(), WM_CLOSE, 0, 0);
}

LRESULT CNewSessionPromptWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED)
            Answer(LOWORD(wParam));
        // Every command is consumed here, including those from other controls.
        return 0;
    case WM_TIMER:
        if (wParam == kTimeoutTimer) {
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case WM_CLOSE:
        KillTimer(hwnd, kTimeoutTimer);
        // The session is released before the window goes, so the prompt no longer matches the
        // session in FindPromptForSession.
        session_.Reset();
        DestroyWindow(hwnd);
        return 0;
    case WM_NCDESTROY: {
        // The base handler runs first so detaching finishes while the object still exists; only
        // the local result is used after the delete.
        const LRESULT result = CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
        delete this;
        return result;
    }
    default:
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}

CSessionPrompts::CSessionPrompts()
{
    SubscribeToConnections(this);
}

CSessionPrompts::~CSessionPrompts()
{
    UnsubscribeFromConnections(this);
    for (HWND hwnd : CSubclsWnd::WindowsOfKinds({kKindNewSessionPrompt})) {
        if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId())
            DestroyWindow(hwnd);
    }
}

void CSessionPrompts::OnImSessionOffered(CAIMConnection* connection, AIMCC::IAccImSession* session, long mode)
{
    // A repeated offer for a session that already has a prompt is ignored.
    if (!CNewSessionPromptWnd::FindPromptForSession(session))
        CNewSessionPromptWnd::ShowPrompt(connection, mode, session);
}

void CSessionPrompts::OnImSessionClosed(CAIMConnection*, AIMCC::IAccImSession* session)
{
    if (CNewSessionPromptWnd* prompt = CNewSessionPromptWnd::FindPromptForSession(session))
        PostMessageW(prompt->Hwnd(), WM_CLOSE, 0, 0);
}
