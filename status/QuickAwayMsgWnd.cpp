/*
 * Runs a window in which the user types a one-off away message for one account. Open creates the
 * top-level window and its controls once, restores its saved placement and lays it out; an Open
 * for a different identity destroys it and builds it anew. WindowProc sends OK to Submit and
 * Cancel, Escape or closing to Close. Submit reads the editor's HTML, checks it against the
 * session's limit, passes it to SetAwayMessage and closes only when the layer accepts it. Close
 * saves the placement under "QuickAwayMsg" so the next Open restores it.
 */
#include "status/QuickAwayMsgWnd.h"

#include "aim/AccountSettings.h"
#include "aim/Accounts.h"
#include "aim/AIMConnection.h"
#include "base/AppState.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/WindowPlacement.h"
#include "status/AwayMessageStore.h"
#include "status/StatusChanges.h"
#include "ui/PaneWnd.h"
#include "ui/WindowKinds.h"

#include <algorithm>

namespace {

constexpr wchar_t kPlacementKey[] = L"QuickAwayMsg";
constexpr wchar_t kEditorPage[] = L"res://VLMMedia.dll/Input.htm";
constexpr int kMargin = 8;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 26;


} // namespace

CQuickAwayMsgWnd::CQuickAwayMsgWnd() = default;

CQuickAwayMsgWnd::~CQuickAwayMsgWnd()
{
    // A window still open when the object goes is destroyed with it.
    if (Hwnd())
        DestroyWindow(Hwnd());
}

bool CQuickAwayMsgWnd::Open(CAIMConnection* connection)
{
    // A null connection counts as the empty identity. An open window of another identity is
    // destroyed so that the code below builds one for this account.
    const std::wstring identity = connection ? connection->Identity() : std::wstring();
    if (Hwnd() && identity != identity_)
        DestroyWindow(Hwnd());
    // An open window is reused as it is, only shown and brought forward.
    if (Hwnd()) {
        ShowWindow(Hwnd(), SW_SHOWNORMAL);
        SetForegroundWindow(Hwnd());
        return true;
    }
    // identity_ is set before the controls are made, since the title and the editor both take it.
    identity_ = identity;
    if (!RegisterMainClass())
        return false;
    // The caption is the language's quick-away title, then " - ", then the identity.
    const std::wstring title = LoadLangString(IDS_QUICK_AWAY_TITLE) + L" - " + identity_;
    HWND hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kMainClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                CW_USEDEFAULT, CW_USEDEFAULT, 400, 240, nullptr, nullptr, GetModuleHandleW(nullptr),
                                nullptr);
    if (!hwnd) {
        ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    // Attach comes before CreateControls because the editor and buttons are created as children of
    // Hwnd().
    Attach(hwnd, kKindQuickAwayMsg);
    if (!CreateControls()) {
        DestroyWindow(hwnd);
        return false;
    }
    // Placement is restored before Layout so that the controls fit the restored size.
    RestoreWindowPlacement(Settings(), hwnd, kPlacementKey);
    Layout();
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    // In plain-text mode the focus goes to the editor's plain-text child, otherwise to the editor
    // window.
    if (editor_ && editor_->Hwnd())
        SetFocus(editor_->PlainText() ? GetDlgItem(editor_->Hwnd(), CIEInputWnd::kPlainTextId) : editor_->Hwnd());
    return true;
}

bool CQuickAwayMsgWnd::CreateControls()
{
    // The editor takes the account's message font ("Settings.MSG"/"Font")
    // itself when its page loads.
    editor_ = std::make_unique<CIEInputWnd>(identity_);
    // On failure Open destroys the half-built window.
    if (!editor_->CreateEditor(Hwnd(), kEditorPage, this, kEditorId, CIEInputWnd::kSimpleMode, AwayEditorButtons()))
        return false;
    // OK is the default push button. Enter typed in the editor still inserts a line break, through
    // kUnhandledKey.
    const struct {
        int id;
        UINT textId;
        DWORD style;
    } buttons[] = {
        {kOkButton, IDS_QUICK_AWAY_OK, BS_DEFPUSHBUTTON},
        {kCancelButton, IDS_QUICK_AWAY_CANCEL, BS_PUSHBUTTON},
    };
    for (const auto& button : buttons) {
        HWND child = CreateWindowExW(0, L"BUTTON", LoadLangString(button.textId).c_str(),
                                     WS_CHILD | WS_VISIBLE | WS_TABSTOP | button.style, 0, 0, 10, 10, Hwnd(),
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(button.id)),
                                     GetModuleHandleW(nullptr), nullptr);
        if (!child) {
            ShowErrorBox(Hwnd(), 0, MB_ICONERROR);
            return false;
        }
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(App().uiFont.Normal()), FALSE);
    }
    return true;
}

void CQuickAwayMsgWnd::Layout()
{
    RECT client = {};
    GetClientRect(Hwnd(), &client);
    // The buttons sit on one row at the bottom, and the editor fills the space above with margins.
    // Example: for a client 200 high, buttonsTop is 200-8-26=166 and the editor is 166-16=150
    // high.
    const int buttonsTop = client.bottom - kMargin - kButtonHeight;
    // std::max keeps the sizes at zero or more in a window too small for the margins.
    if (editor_ && editor_->Hwnd())
        MoveWindow(editor_->Hwnd(), kMargin, kMargin, std::max<int>(client.right - 2 * kMargin, 0),
                   std::max<int>(buttonsTop - 2 * kMargin, 0), TRUE);
    // The buttons are placed from right to left, Cancel first. Example: for a client 384 wide,
    // Cancel is at x=292 and OK at 292-92=200.
    int x = client.right - kMargin - kButtonWidth;
    for (int id : {static_cast<int>(kCancelButton), static_cast<int>(kOkButton)}) {
        if (HWND button = GetDlgItem(Hwnd(), id))
            MoveWindow(button, x, buttonsTop, kButtonWidth, kButtonHeight, TRUE);
        x -= kButtonWidth + kMargin;
    }
}

bool CQuickAwayMsgWnd::Submit()
{
    std::wstring html;
    // With no editor, or HTML it cannot read, Submit fails without a message.
    if (!editor_ || !editor_->GetMessageHtml(&html))
        return false;
    AIMCC::IAccSession* session = SessionOfIdentity(identity_);
    // The client's own check runs first: twice the length of the plain text against the session's
    // limit.
    if (!FitsAwayLimit(session, html)) {
        ShowErrorBox(Hwnd(), IDS_QUICK_AWAY_TOO_LONG, MB_ICONEXCLAMATION);
        return false;
    }
    // The layer has the last word: what it refuses as too long keeps the
    // window open with the same reason, anything else with its result.
    const HRESULT hr = session ? SetAwayMessage(session, html, L"text/html") : E_POINTER;
    // E_INVALIDARG from the layer means the message is too long, so it gets the same reason as the
    // client's check.
    if (hr == E_INVALIDARG) {
        ShowErrorBox(Hwnd(), IDS_QUICK_AWAY_TOO_LONG, MB_ICONEXCLAMATION);
        return false;
    }
    if (FAILED(hr)) {
        ShowErrorBox(Hwnd(), FormatLangString(IDS_AWAY_NOT_SET, {SystemErrorText(static_cast<DWORD>(hr))}),
                     MB_ICONEXCLAMATION);
        return false;
    }
    // Reached only when the layer accepted the message.
    Close();
    return true;
}

void CQuickAwayMsgWnd::Close()
{
    SaveWindowPlacement(Settings(), Hwnd(), kPlacementKey);
    DestroyWindow(Hwnd());
}

LRESULT CQuickAwayMsgWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        Layout();
        return 0;
    case WM_COMMAND:
        // Only button clicks act; other notifications are swallowed.
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kOkButton)
            Submit();
        else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kCancelButton)
            Close();
        return 0;
    // lParam points to the EditorKey of a key the editor did not use. Returning 1 marks the key as
    // handled.
    case CIEInputWnd::kUnhandledKey:
        if (!lParam || !editor_)
            return 0;
        if (reinterpret_cast<const EditorKey*>(lParam)->key == VK_RETURN) {
            editor_->InsertLineBreak();
            return 1;
        }
        if (reinterpret_cast<const EditorKey*>(lParam)->key == VK_ESCAPE) {
            Close();
            return 1;
        }
        return 0;
    // These editor notifications have no use here and are answered with 0.
    case CIEInputWnd::kSelectionChanged:
    case CIEInputWnd::kCleared:
    case CIEInputWnd::kSendBarCommand:
    case CIEInputWnd::kWheel:
        return 0;
    // Closing goes through Close so that the placement is saved.
    case WM_CLOSE:
        Close();
        return 0;
    default:
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
