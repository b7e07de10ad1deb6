/*
 * Implements the base options row and the holder for an editor window. COptionsItem keeps the
 * label, value text, number and flags. It draws a label cell and a value cell, and passes the
 * user's changes, clicks and redraw requests to its COptionsRows owner. Its editing hooks do
 * nothing, so a base row never opens an editor. CEditorWindow owns one child window with the UI
 * font and destroys it on re-creation or when the holder goes.
 */
#include "ui/OptionsItem.h"

#include "base/LangStrings.h"
#include "base/UiFont.h"
#include "ui/OptionsRows.h"

namespace {

constexpr COLORREF kGridColour = RGB(223, 239, 247);
constexpr COLORREF kSelectedLabelColour = RGB(237, 246, 250);
constexpr int kTextIndent = 3;

} // namespace

bool CEditorWindow::Create(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle,
                           const RECT& rect, int id)
{
    // Any earlier window is destroyed first, so one holder never owns two windows.
    Destroy();
    hwnd_ = CreateWindowExW(exStyle, className, text, WS_CHILD | style, rect.left, rect.top, rect.right - rect.left,
                            rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_) {
        ShowErrorBox(parent, 0, MB_ICONERROR);
        return false;
    }
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), FALSE);
    return true;
}

void CEditorWindow::Destroy()
{
    // hwnd_ is cleared before DestroyWindow, so code that runs during destruction sees the holder
    // as empty; IsWindow skips a window already destroyed with its parent.
    HWND hwnd = hwnd_;
    hwnd_ = nullptr;
    if (hwnd && IsWindow(hwnd))
        DestroyWindow(hwnd);
}

COptionsItem::COptionsItem(unsigned type, int id, std::wstring label)
    : id_(id), type_(type), label_(std::move(label))
{
}

int COptionsItem::Height() const
{
    // A height_ of 0 or less means none was set; a 16-pixel font line gives 25.
    return height_ > 0 ? height_ : UiFontHeight() + 9;
}

bool COptionsItem::ClickedAsAWhole() const
{
    // Is is true when any one of these flags is set.
    return Is(kOptionsPluginInfo | kOptionsInfoTip | kOptionsHeader | kOptionsClick);
}

RECT COptionsItem::ValueRect(const RECT& row, int labelWidth)
{
    RECT value = row;
    value.left = row.left + labelWidth;
    return value;
}

LRESULT COptionsItem::ReportEdited()
{
    // With no owner yet, the answer is 0, the value for accepted.
    return owner_ ? owner_->RowEdited(*this) : 0;
}

LRESULT COptionsItem::ReportClicked()
{
    return owner_ ? owner_->RowClicked(*this) : 0;
}

void COptionsItem::ReportShown()
{
    if (owner_)
        owner_->RowShown(*this);
}

void COptionsItem::Draw(HDC dc, const RECT& row, UINT state, int labelWidth)
{
    DrawStandard(dc, row, state, labelWidth);
}

void COptionsItem::DrawStandard(HDC dc, const RECT& row, UINT state, int labelWidth) const
{
    // DC_PEN and DC_BRUSH let the colours be set without creating GDI objects. The whole row is
    // outlined in the grid colour and filled with the window colour, then the label cell is drawn
    // over it, tinted when selected.
    SelectObject(dc, GetStockObject(DC_PEN));
    SelectObject(dc, GetStockObject(DC_BRUSH));
    SetDCPenColor(dc, kGridColour);
    SetDCBrushColor(dc, GetSysColor(COLOR_WINDOW));
    Rectangle(dc, row.left, row.top, row.right, row.bottom);
    if (state & ODS_SELECTED)
        SetDCBrushColor(dc, kSelectedLabelColour);
    Rectangle(dc, row.left, row.top, row.left + labelWidth, row.bottom);

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(enabled_ ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    SelectObject(dc, UiFont());
    // Both texts stay 3 pixels inside their cells and end in an ellipsis when they are too long.
    RECT label = {row.left + kTextIndent, row.top, row.left + labelWidth - kTextIndent, row.bottom};
    DrawTextW(dc, label_.c_str(), -1, &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    RECT value = {row.left + labelWidth + kTextIndent, row.top, row.right - kTextIndent, row.bottom};
    DrawTextW(dc, valueText_.c_str(), -1, &value, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);

    if ((state & ODS_FOCUS) && enabled_) {
        // Inset 2 pixels on the sides and bottom but only 1 at the top.
        RECT focus = row;
        InflateRect(&focus, -2, -2);
        focus.top = row.top + 1;
        DrawFocusRect(dc, &focus);
    }
}

bool COptionsItem::BeginEdit(HWND, const RECT&, int)
{
    // The base row has no editor, so nothing needs redrawing.
    return false;
}

void COptionsItem::Activate(HWND, const RECT&) {}

void COptionsItem::EndEdit(HWND) {}

void COptionsItem::MoveEditor(const RECT&, int) {}

void COptionsItem::ContextClick(HWND, const RECT&) {}

void COptionsItem::EditorCommand(HWND, WORD, WORD, HWND) {}

bool COptionsItem::OwnsWindow(HWND) const
{
    return false;
}
