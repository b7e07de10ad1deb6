#include "PlainTextBox.h"

#include "FontSet.h"
#include "WindowKinds.h"

namespace {

// An edit control shows a line break only as "\r\n".
std::wstring WithControlLineBreaks(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r') {
            out += L"\r\n";
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else if (c == L'\n') {
            out += L"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

CPlainTextBox::~CPlainTextBox()
{
    if (HWND hwnd = Hwnd(); hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
}

bool CPlainTextBox::Create(HWND parent, int controlId, bool readOnly)
{
    if (!parent)
        return false;
    RECT area = {};
    GetClientRect(parent, &area);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    if (readOnly)
        style |= ES_READONLY;
    HWND hwnd = CreateWindowExW(0, L"Edit", L"", style, 0, 0, area.right, area.bottom, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), GetModuleHandleW(nullptr),
                                nullptr);
    if (!hwnd)
        return false;
    if (!Attach(hwnd, kKindNone)) {
        DestroyWindow(hwnd);
        return false;
    }
    // The default limit (32K characters) would stop a long conversation.
    SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
    const LOGFONTW description = UiFontDescription();
    font_.reset(CreateFontIndirectW(&description));
    if (font_)
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    return true;
}

void CPlainTextBox::AppendLines(const std::wstring& text)
{
    if (!Hwnd())
        return;
    std::wstring added = WithControlLineBreaks(text);
    if (Length() > 0)
        added.insert(0, L"\r\n");
    const int end = Length();
    SendMessageW(Hwnd(), EM_SETSEL, end, end);
    SendMessageW(Hwnd(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
    SendMessageW(Hwnd(), EM_SCROLLCARET, 0, 0);
}

void CPlainTextBox::SetText(const std::wstring& text)
{
    if (!Hwnd())
        return;
    SetWindowTextW(Hwnd(), WithControlLineBreaks(text).c_str());
    const int end = Length();
    SendMessageW(Hwnd(), EM_SETSEL, end, end);
}

void CPlainTextBox::InsertText(const std::wstring& text)
{
    if (Hwnd())
        SendMessageW(Hwnd(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(WithControlLineBreaks(text).c_str()));
}

std::wstring CPlainTextBox::Text() const
{
    if (!Hwnd())
        return std::wstring();
    std::wstring text(static_cast<size_t>(Length()) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(Hwnd(), text.data(), static_cast<int>(text.size()))));
    return text;
}

int CPlainTextBox::Length() const
{
    return Hwnd() ? GetWindowTextLengthW(Hwnd()) : 0;
}

LRESULT CPlainTextBox::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
        swallowChar_ = false;
        if (keyHandler_ &&
            keyHandler_(static_cast<UINT>(wParam), GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_SHIFT) < 0)) {
            swallowChar_ = true;
            return 0;
        }
        break;
    case WM_CHAR:
        if (swallowChar_) {
            swallowChar_ = false;
            return 0;
        }
        // Ctrl+A selects everything, as in every other text box of the system.
        if (wParam == 1) {
            SendMessageW(hwnd, EM_SETSEL, 0, -1);
            return 0;
        }
        break;
    case WM_GETDLGCODE:
        // Enter and Tab belong to the box's owner, not to a dialog around it.
        return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam) | DLGC_WANTALLKEYS;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
