/*
 * Builds and runs two modal input windows on one frame. CModalInputWnd lays out the controls a
 * subclass lists, runs its own message loop, and ends on OK, Cancel, Escape, Enter or the close
 * box. CInsertHyperlinkWnd and CInputPWWnd supply the controls, the limits and the rule for
 * accepting input. Run calls Build, which creates the window, places each control from the top
 * down and then calls Prepare. The loop dispatches messages until End or WM_DESTROY clears
 * running_; BeforeDestroy then runs before the window is destroyed. AskLink and AskPassword keep a
 * dialog on the stack and copy its values out only when OK ended it.
 */
#include "ui/InputDialogs.h"

#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/Monitors.h"
#include "base/TextMeasure.h"
#include "base/UiFont.h"
#include "ui/PaneWnd.h"
#include "ui/WindowFrame.h"
#include "ui/WindowKinds.h"

#include <commctrl.h>

#include <algorithm>

namespace {

// Caption and system menu but no sizing border; WS_EX_CONTROLPARENT lets IsDialogMessageW step
// with Tab through the child controls.
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;
// Pixels between the client edge and the labels and boxes, and also the top gap above the first
// control.
constexpr int kMargin = 10;

// Height of the font selected into dc; it is 0 if GetTextMetricsW fails, because metrics starts
// zeroed.
int FontHeight(HDC dc)
{
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    return metrics.tmHeight;
}

// Overwrites what an edit box holds before its window goes, so a typed
// password does not stay behind in freed memory.
void WipeEdit(HWND edit)
{
    const int length = GetWindowTextLengthW(edit);
    if (length <= 0)
        return;
    // The filler has the same length as the text, so the whole password is written over and not
    // just its start.
    std::wstring filler(static_cast<size_t>(length), L'*');
    SetWindowTextW(edit, filler.c_str());
    SetWindowTextW(edit, L"");
}

} // namespace

bool CompleteLink(const std::wstring& typedAddress, const std::wstring& typedText, std::wstring* address,
                  std::wstring* text)
{
    if (typedAddress.empty())
        return false;
    *address = typedAddress.find(L':') == std::wstring::npos ? L"http://" + typedAddress : typedAddress;
    *text = typedText.empty() ? *address : typedText;
    return true;
}

// --- The common frame -----------------------------------------------------------------------

bool CModalInputWnd::Run(HWND owner)
{
    // Reset so that a later Run that is cancelled does not report the OK of an earlier one.
    result_ = false;
    // Build may fail after the window was created and attached, so the window is destroyed here;
    // the owner has not been disabled at this point.
    if (!Build(owner)) {
        ShowErrorBox(owner, 0, MB_ICONERROR);
        if (Hwnd())
            DestroyWindow(Hwnd());
        return false;
    }
    // Only an owner that is enabled now is disabled and later re-enabled, so an owner that an
    // outer modal window already disabled stays disabled.
    const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    ShowWindow(Hwnd(), SW_SHOW);
    SetForegroundWindow(Hwnd());
    // With a null start this gives the first WS_TABSTOP child; the labels have no tab stop, so
    // that is the first edit box.
    if (HWND first = GetNextDlgTabItem(Hwnd(), nullptr, FALSE))
        SetFocus(first);

    running_ = true;
    MSG msg;
    // End clears running_ for OK, Cancel and close, and WM_DESTROY clears it too; the flag is
    // checked after each message is dispatched.
    while (running_) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The application is quitting: its own loop must still see that.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // -1 means GetMessageW failed; the dialog then ends with result_ as it stands.
        if (got == -1)
            break;
        // Messages for the dialog's keyboard handling are consumed here and are not translated or
        // dispatched again.
        if (Hwnd() && IsDialogMessageW(Hwnd(), &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    running_ = false;

    // The owner gets its input back before this window goes, so the system
    // activates the owner rather than some other program's window.
    if (ownerWasEnabled)
        EnableWindow(owner, TRUE);
    if (owner && IsWindow(owner)) {
        SetActiveWindow(GetAncestor(owner, GA_ROOT));
        SetFocus(owner);
    }
    // BeforeDestroy runs while the child controls still exist, so the password box can still be
    // wiped.
    if (Hwnd()) {
        BeforeDestroy();
        DestroyWindow(Hwnd());
    }
    return result_;
}

void CModalInputWnd::End(bool ok)
{
    result_ = ok;
    running_ = false;
}

// The buffer has room for the terminator and is then cut to the count GetWindowTextW returns. For
// 5 characters it holds 6, 5 are copied plus the null, and the result has length 5.
std::wstring CModalInputWnd::ItemText(int id) const
{
    HWND item = GetDlgItem(Hwnd(), id);
    const int length = GetWindowTextLengthW(item);
    if (length <= 0)
        return std::wstring();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(item, text.data(), length + 1)));
    return text;
}

bool CModalInputWnd::Build(HWND owner)
{
    if (!RegisterMainClass())
        return false;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Created hidden and at a placeholder size; the real size is set after layout. The owner
    // passed is the owner's top-level window, so the dialog stays above it.
    HWND hwnd = CreateWindowExW(kExStyle, kMainClassName, LoadLangString(TitleId()).c_str(), kStyle, CW_USEDEFAULT,
                                CW_USEDEFAULT, 100, 100, owner ? GetAncestor(owner, GA_ROOT) : nullptr, nullptr,
                                instance, nullptr);
    if (!hwnd || !Attach(hwnd, WindowKind()))
        return false;

    // The UI font is selected so that FontHeight, ClientWidth and MeasureText measure text the way
    // the controls will show it.
    HDC dc = GetDC(hwnd);
    HGDIOBJ oldFont = SelectObject(dc, UiFont());
    const int fontHeight = FontHeight(dc);
    const int width = ClientWidth(dc);
    const std::vector<Control> controls = Controls();
    // Controls() must return at least two entries, and the last two are OK and Cancel. Their ids
    // replace IDOK and IDCANCEL in WindowProc.
    okId_ = controls[controls.size() - 2].id;
    cancelId_ = controls.back().id;
    // For a 16-pixel font the buttons are 28 high.
    const int buttonHeight = fontHeight + 12;

    int y = kMargin;
    bool ok = true;
    for (size_t i = 0; i < controls.size() && ok; ++i) {
        const Control& control = controls[i];
        const bool isCancel = i + 1 == controls.size();
        const bool isOk = i + 2 == controls.size();
        RECT bounds = {};
        if (isOk || isCancel) {
            if (isOk)
                y += control.gapAbove;
            // bounds holds x, y, width and height here, not edges. At width 300 OK spans 156 to
            // 221 and Cancel 225 to 290, 10 from the right edge. y is not advanced, so Cancel
            // shares OK's row and its own gapAbove is unused.
            bounds = {width - (isOk ? 144 : 75), y, kButtonWidth, buttonHeight};
        } else if (control.lines > 0) {
            y += control.gapAbove;
            // A one-line box is the font height plus 8; a box of n lines is n font heights, so 6
            // lines of a 16-pixel font give 96.
            const int height = control.lines > 1 ? control.lines * fontHeight : fontHeight + 8;
            bounds = {kMargin, y, width - 2 * kMargin, height};
            y += height;
        } else {
            y += control.gapAbove;
            SIZE size = {};
            // Labels are exactly as wide as their measured text, so they never wrap.
            MeasureText(dc, control.text.c_str(), static_cast<int>(control.text.size()), DT_SINGLELINE, size);
            bounds = {kMargin, y, size.cx, fontHeight};
            y += fontHeight;
        }
        // bounds.right and bounds.bottom carry the width and height that CreateWindowExW expects.
        HWND child = CreateWindowExW(control.exStyle, control.windowClass, control.text.c_str(),
                                     WS_CHILD | WS_VISIBLE | control.style, bounds.left, bounds.top, bounds.right,
                                     bounds.bottom, hwnd,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance, nullptr);
        // The loop stops at the first failure; children that were already created go when Run
        // destroys the parent.
        ok = child != nullptr;
        if (child)
            SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), FALSE);
    }
    SelectObject(dc, oldFont);
    ReleaseDC(hwnd, dc);
    if (!ok)
        return false;

    // The button row is fontHeight + 12 high, and the other 10 pixels are the bottom margin. With
    // the last box ending at y 150 and a 16-pixel font, the client area is 188 high.
    const int clientHeight = y + fontHeight + 22;
    const SIZE outer = OuterSizeForClient({width, clientHeight}, kStyle, kExStyle);
    RECT rect = {0, 0, outer.cx, outer.cy};
    if (owner && IsWindow(owner)) {
        RECT over;
        GetWindowRect(GetAncestor(owner, GA_ROOT), &over);
        // Centres over the owner's top-level window. For an owner spanning 100 to 900 and a window
        // 320 wide, left is (100 + 900 - 320) / 2 = 340.
        OffsetRect(&rect, (over.left + over.right - outer.cx) / 2, (over.top + over.bottom - outer.cy) / 2);
    } else {
        CenterOnMonitor(rect);
    }
    // SWP_NOACTIVATE because the window is still hidden; Run shows it and brings it forward.
    SetWindowPos(hwnd, nullptr, rect.left, rect.top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    // Prepare runs last because it sends limits and texts to controls that must already exist.
    Prepare();
    return true;
}

LRESULT CModalInputWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_USER:
        return Identifier();
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // Every edit box reports its changes this way, with its own id in the low word.
        if (HIWORD(wParam) == EN_CHANGE) {
            OnEditChanged(id);
            return 0;
        }
        // Enter arrives as IDOK, Escape as IDCANCEL.
        if (id == okId_ || id == IDOK) {
            // IDOK arrives from Enter even while the OK button is greyed, so the button's state is
            // checked. When Accept returns false, the dialog stays open.
            if (IsWindowEnabled(GetDlgItem(hwnd, okId_)) && Accept())
                End(true);
            return 0;
        }
        if (id == cancelId_ || id == IDCANCEL) {
            End(false);
            return 0;
        }
        break;
    }
    case WM_CLOSE:
        End(false);
        return 0;
    case WM_DESTROY:
        // Destroyed from outside (its owner went): the loop ends as cancelled.
        running_ = false;
        break;
    default:
        break;
    }
    // Everything not answered above, including WM_DESTROY after running_ is cleared, goes on to
    // the base procedure.
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}

// --- The link dialog ------------------------------------------------------------------------

CInsertHyperlinkWnd::CInsertHyperlinkWnd(std::wstring address, std::wstring text)
    : address_(std::move(address)), text_(std::move(text))
{
}

// Address label, one-line address box, text label, six-line text box, then Insert and Cancel. The
// last two fields of each entry are the line count and the gap above in pixels.
std::vector<CModalInputWnd::Control> CInsertHyperlinkWnd::Controls() const
{
    return {
        {kAddressLabelId, WC_STATICW, SS_LEFT | SS_NOPREFIX, 0, LoadLangString(IDS_LINK_ADDRESS_LABEL), 0, 0},
        {kAddressId, WC_EDITW, WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, L"", 1, 4},
        {kTextLabelId, WC_STATICW, SS_LEFT | SS_NOPREFIX, 0, LoadLangString(IDS_LINK_TEXT_LABEL), 0, 4},
        {kTextId, WC_EDITW, WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, WS_EX_CLIENTEDGE,
         L"", 6, 4},
        {kOkId, WC_BUTTONW, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, LoadLangString(IDS_INSERT), 0, 8},
        {kCancelId, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0, LoadLangString(IDS_CANCEL), 0, 0},
    };
}

UINT CInsertHyperlinkWnd::TitleId() const
{
    return IDS_INSERT_LINK_TITLE;
}

int CInsertHyperlinkWnd::WindowKind() const
{
    return kKindInsertLink;
}

int CInsertHyperlinkWnd::ClientWidth(HDC dc) const
{
    const std::wstring label = LoadLangString(IDS_LINK_ADDRESS_LABEL);
    SIZE size = {};
    MeasureText(dc, label.c_str(), static_cast<int>(label.size()), DT_SINGLELINE, size);
    // The width follows the translated address label only when that label is wider than 300; 340
    // gives 360.
    return size.cx > kClientWidth ? size.cx + 20 : kClientWidth;
}

void CInsertHyperlinkWnd::Prepare()
{
    // The boxes hold as much as the caller can take back; the user sees the
    // limit while typing instead of losing the end afterwards.
    SendDlgItemMessageW(Hwnd(), kAddressId, EM_LIMITTEXT, kMaxChars, 0);
    SendDlgItemMessageW(Hwnd(), kTextId, EM_LIMITTEXT, kMaxChars, 0);
    // EM_LIMITTEXT limits only what the user types, so the offered values are cut to the same
    // limit here.
    if (!address_.empty())
        SetDlgItemTextW(Hwnd(), kAddressId, address_.substr(0, kMaxChars).c_str());
    if (!text_.empty())
        SetDlgItemTextW(Hwnd(), kTextId, text_.substr(0, kMaxChars).c_str());
    // Attached after the text box exists; the Tab handling lives only as long as textKeys_.
    textKeys_.AttachTo(GetDlgItem(Hwnd(), kTextId));
}

bool CInsertHyperlinkWnd::Accept()
{
    std::wstring address;
    std::wstring text;
    // Always true, so OK ends the dialog even with an empty address; address_ and text_ then stay
    // as offered.
    if (CompleteLink(ItemText(kAddressId), ItemText(kTextId), &address, &text)) {
        address_ = std::move(address);
        text_ = std::move(text);
    }
    return true;
}

// --- The password dialog --------------------------------------------------------------------

CInputPWWnd::~CInputPWWnd()
{
    // Zeroes the characters of the held password before the string releases its memory.
    SecureZeroMemory(password_.data(), password_.size() * sizeof(wchar_t));
}

std::vector<CModalInputWnd::Control> CInputPWWnd::Controls() const
{
    // OK starts with WS_DISABLED; OnEditChanged enables it once the box holds text.
    return {
        {kLabelId, WC_STATICW, SS_LEFT | SS_NOPREFIX, 0, LoadLangString(IDS_PASSWORD_LABEL), 0, 0},
        {kPasswordId, WC_EDITW, WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, L"", 1, 4},
        {kOkId, WC_BUTTONW, WS_TABSTOP | BS_DEFPUSHBUTTON | WS_DISABLED, 0, LoadLangString(IDS_OK), 0, 8},
        {kCancelId, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0, LoadLangString(IDS_CANCEL), 0, 0},
    };
}

UINT CInputPWWnd::TitleId() const
{
    return IDS_CERTIFICATE_PASSWORD_TITLE;
}

int CInputPWWnd::WindowKind() const
{
    return kKindPasswordPrompt;
}

void CInputPWWnd::Prepare()
{
    // 259 characters at most: a longer one could not be passed on whole.
    SendDlgItemMessageW(Hwnd(), kPasswordId, EM_LIMITTEXT, kMaxChars, 0);
}

void CInputPWWnd::BeforeDestroy()
{
    // Runs from Run just before DestroyWindow, while the edit box still holds the typed text.
    WipeEdit(GetDlgItem(Hwnd(), kPasswordId));
}

void CInputPWWnd::OnEditChanged(int id)
{
    // OK stays greyed while there is no password to accept.
    if (id == kPasswordId)
        EnableWindow(GetDlgItem(Hwnd(), kOkId), GetWindowTextLengthW(GetDlgItem(Hwnd(), kPasswordId)) > 0);
}

bool CInputPWWnd::Accept()
{
    std::wstring typed = ItemText(kPasswordId);
    // Accepts 1 to 259 characters; anything else leaves password_ unchanged and keeps the dialog
    // open.
    const bool accepted = !typed.empty() && typed.size() <= kMaxChars;
    if (accepted) {
        // The old password is zeroed before it is replaced, so its characters do not stay behind
        // in the released buffer.
        SecureZeroMemory(password_.data(), password_.size() * sizeof(wchar_t));
        password_ = typed;
    }
    // typed is a temporary copy that is zeroed before it goes out of scope, so only password_
    // keeps the text.
    SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
    return accepted;
}

// --- The calls ------------------------------------------------------------------------------

bool AskLink(HWND owner, std::wstring* address, std::wstring* text)
{
    // The caller's values are copied in as the values the dialog offers.
    CInsertHyperlinkWnd dialog(*address, *text);
    if (!dialog.Run(owner))
        return false;
    *address = dialog.Address();
    *text = dialog.Text();
    return true;
}

bool AskPassword(HWND owner, std::wstring* password)
{
    CInputPWWnd dialog;
    if (!dialog.Run(owner))
        return false;
    *password = dialog.Password();
    return true;
}
