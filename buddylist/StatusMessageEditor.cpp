/*
 * Runs the in-place status editor. Start fills the hidden edit box with the session's current
 * status text, then places, shows and focuses it with everything selected. End hides the box again
 * and writes the text back only on commit. The box's window procedure turns Enter, Escape and loss
 * of focus into WM_COMMAND to its parent, so the parent can end the edit. session_ marks whether
 * an edit is running, and it lets a repeated End do nothing.
 */
#include "buddylist/StatusMessageEditor.h"

#include "aim/AccValues.h"
#include "buddylist/BLAccess.h"

#include <string>

using Microsoft::WRL::ComPtr;
using namespace AIMCC;

LRESULT CStatusEditWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        // Adds DLGC_WANTALLKEYS to what the edit itself asks for, so Enter and Escape reach
        // WM_KEYDOWN below instead of being taken as dialog keys.
        return DLGC_WANTALLKEYS | CSuperEditWnd::WindowProc(hwnd, message, wParam, lParam);
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            const WORD code = wParam == VK_RETURN ? kCommit : kCancel;
            SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code),
                         reinterpret_cast<LPARAM>(hwnd));
            return 0;
        }
        break;
    case WM_CHAR:
        // The characters that follow the Enter and Escape key presses are swallowed, so the base
        // edit never sees them.
        if (wParam == L'\r' || wParam == 0x1B)
            return 0;
        break;
    case WM_KILLFOCUS:
        SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), kCancel),
                     reinterpret_cast<LPARAM>(hwnd));
        break;
    default:
        break;
    }
    return CSuperEditWnd::WindowProc(hwnd, message, wParam, lParam);
}

bool CStatusMessageEditor::Create(HWND parent)
{
    // The box starts tiny and hidden (no WS_VISIBLE); Start gives it its real place.
    const RECT rect = {0, 0, 5, 5};
    return edit_.Create(parent, kControlId, WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, rect);
}

void CStatusMessageEditor::SetFont(HFONT font)
{
    if (edit_.Hwnd())
        SendMessageW(edit_.Hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void CStatusMessageEditor::Start(IAccSession* session, const RECT& place)
{
    session_ = session;
    ComPtr<IAccBartItem> status = ReadObject<IAccBartItem>(session, AccSessionProp::StatusText);
    const std::wstring text = status ? ReadText(status.Get(), AccBartProp::Content, AccRead::Exact) : std::wstring();
    SetWindowTextW(edit_.Hwnd(), text.c_str());
    SetWindowPos(edit_.Hwnd(), HWND_TOP, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_SHOWWINDOW);
    SetFocus(edit_.Hwnd());
    // Selects everything, so typing replaces the old message.
    SendMessageW(edit_.Hwnd(), EM_SETSEL, 0, -1);
}

ComPtr<IAccSession> CStatusMessageEditor::End(bool commit)
{
    // Taken first: hiding the box takes its focus, which ends the edit again.
    ComPtr<IAccSession> session = std::move(session_);
    session_.Reset();
    // A re-entered call finds no session and returns null without touching the box.
    if (!session)
        return session;
    if (commit) {
        const int length = GetWindowTextLengthW(edit_.Hwnd());
        // One extra character for the terminator GetWindowTextW writes; it is trimmed off right
        // after.
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        GetWindowTextW(edit_.Hwnd(), &text[0], length + 1);
        text.resize(static_cast<size_t>(length));
        PutText(session.Get(), AccSessionProp::StatusText, text);
    }
    ShowWindow(edit_.Hwnd(), SW_HIDE);
    return session;
}
