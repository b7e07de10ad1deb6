// The row types of the options list: their values, their in-place editors
// and the dialogs some of them open. Editors are children of the list; their
// WM_COMMANDs come back through the list to EditorCommand, and their fields
// post kMsgOptionsEndEditing / kMsgOptionsEditorFocusLeft to the list.
#include "ui/OptionsItems.h"

#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "base/ScopedHandle.h"
#include "base/ShellDialogs.h"
#include "base/UiFont.h"
#include "ui/WindowText.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// Width of the arrow button at a row's right end; the plug-in row also stops its text this far
// short of the right edge so the button does not cover it.
constexpr int kGlyphButtonWidth = 19;
// Width of the browse button; the same width is given to the field as a right margin, so typed
// text stops before reaching the button.
constexpr int kBrowseButtonWidth = 24;
// Passed to EM_LIMITTEXT: the most characters the text field accepts.
constexpr int kEditLimit = 259;
// Combo boxes get this height, and a combo box's window height sets how tall its opened list is,
// so the row itself stays one line high.
constexpr int kDropDownHeight = 200;
// Click rows place the 16-pixel icon 3 pixels in from the left and start the label 20 pixels after
// the icon's left edge, which leaves 4 pixels after the icon.
constexpr int kClickIconIndent = 3;
constexpr int kClickLabelGap = 20;

// Glyphs of the symbol font: a downward and a rightward arrow.
constexpr wchar_t kDropDownGlyph[] = L"u";
constexpr wchar_t kCustomGlyph[] = L"t";

// Ordinal comparison that ignores case and locale rules. SelectChoice uses it to match a choice,
// and the editable list uses it to spot duplicates.
bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// Keys and focus of an editor's field: Enter and Escape end the edit, and
// losing the focus lets the list decide whether the edit is over. The field
// asks for every key so that a dialog around the list does not take Enter or
// Escape for its own buttons.
class CEditorFieldHook : public CSubclsWnd {
public:
    // list_ is the options list that receives the posted end-of-edit and focus-left messages.
    explicit CEditorFieldHook(HWND list) : list_(list) {}

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_GETDLGCODE:
            // Adds DLGC_WANTALLKEYS to the codes the control already asks for, so it keeps its own
            // key handling as well.
            return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam) | DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            // Both keys are posted rather than sent, so the list acts only after this key message
            // has returned. The key is swallowed, and the control never sees it.
            if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
                PostMessageW(list_, kMsgOptionsEndEditing, 0, 0);
                return 0;
            }
            break;
        case WM_CHAR:
            // Keeps the edit control from beeping at the keys handled above.
            if (wParam == L'\r' || wParam == 0x1B)
                return 0;
            break;
        case WM_KILLFOCUS:
            // The hook does not judge where the focus went; the list decides. The message still
            // falls through, so the control does its own focus-loss work.
            PostMessageW(list_, kMsgOptionsEditorFocusLeft, 0, 0);
            break;
        }
        return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
    }

private:
    HWND list_;
};

// The returned hook keeps the field subclassed for as long as the editor holds it. It is null when
// there is no field or the attach fails, and the editor then works without the Enter, Escape and
// focus notices.
std::unique_ptr<CSubclsWnd> HookField(HWND list, HWND field)
{
    auto hook = std::make_unique<CEditorFieldHook>(list);
    if (!field || !hook->Attach(field, 0))
        return nullptr;
    return hook;
}

// The rightmost kGlyphButtonWidth pixels of the row, at full height: for a row running from 0 to
// 300 this gives 281 to 300.
RECT GlyphButtonRect(const RECT& row)
{
    return {row.right - kGlyphButtonWidth, row.top, row.right, row.bottom};
}

// A null window is ignored, so callers can move editors that were never created. HWND_TOP keeps
// the window above its siblings, and SWP_NOACTIVATE leaves activation where it is.
void PlaceWindow(HWND hwnd, const RECT& rect)
{
    if (hwnd)
        SetWindowPos(hwnd, HWND_TOP, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOACTIVATE);
}

// Returns false only when the window cannot be created. The symbol font is set afterwards so the
// one-character caption draws as a glyph.
bool CreateGlyphButton(CEditorWindow& button, HWND list, const RECT& rect, const wchar_t* glyph, int id)
{
    if (!button.Create(list, L"Button", glyph, WS_VISIBLE | BS_PUSHBUTTON, 0, rect, id))
        return false;
    SendMessageW(button.get(), WM_SETFONT, reinterpret_cast<WPARAM>(SymbolFont()), FALSE);
    return true;
}

} // namespace

// Header.

COptionsHeaderItem::COptionsHeaderItem(int id, std::wstring label) : COptionsItem(kOptionsHeader, id, std::move(label))
{
}

void COptionsHeaderItem::Draw(HDC dc, const RECT& row, UINT, int)
{
    // Fills the row with the DC brush colour, so no brush object has to be created or freed.
    SetDCBrushColor(dc, RGB(223, 239, 247));
    FillRect(dc, &row, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, UiBoldFont());
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    // A text colour of pure black would draw no shadow; keep it a hair above.
    const COLORREF raised = RGB(std::max<int>(GetRValue(text), 2), std::max<int>(GetGValue(text), 2),
                                std::max<int>(GetBValue(text), 2));
    // The shadow copy of the label sits one pixel right of and below the label. The label drawn
    // next covers it everywhere except along that offset.
    RECT shadow = {row.left + 3 + 1, row.top + 1, row.right, row.bottom + 1};
    SetTextColor(dc, RGB(173, 211, 231));
    DrawTextW(dc, Label().c_str(), -1, &shadow, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    RECT label = {row.left + 3, row.top, row.right, row.bottom};
    SetTextColor(dc, raised);
    DrawTextW(dc, Label().c_str(), -1, &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// Yes / No.

COptionsYesNoItem::COptionsYesNoItem(int id, std::wstring label) : COptionsItem(kOptionsYesNo, id, std::move(label))
{
    // A new row starts as No, with its value text already loaded.
    SetYesNo(kOptionNo);
}

// The value text is reloaded from the language strings on every set, so it always matches the
// stored number.
void COptionsYesNoItem::SetYesNo(int value)
{
    SetValueNumber(value == kOptionYes ? kOptionYes : kOptionNo);
    SetValueText(LoadLangString(Value() == kOptionYes ? IDS_OPTION_YES : IDS_OPTION_NO));
}

// Only a real change is reported as an edit. Choosing the current value again only reports that
// the row was shown.
void COptionsYesNoItem::Choose(int value)
{
    const int before = Value();
    SetYesNo(value);
    if (Value() != before)
        ReportEdited();
    else
        ReportShown();
}

// The value is never edited in place: editing only puts the arrow button on the row, and the
// button opens the menu.
bool COptionsYesNoItem::BeginEdit(HWND list, const RECT& row, int)
{
    return CreateGlyphButton(button_, list, GlyphButtonRect(row), kDropDownGlyph, kOptionsYesNoButtonId);
}

// SetYesNo keeps the value at Yes or No, so this always flips it, and Choose then reports an edit.
void COptionsYesNoItem::Activate(HWND, const RECT&)
{
    Choose(Value() == kOptionYes ? kOptionNo : kOptionYes);
}

// The button survives when the focus has moved onto it, as it does when the user clicks it.
void COptionsYesNoItem::EndEdit(HWND focus)
{
    if (!OwnsWindow(focus))
        button_.Destroy();
}

void COptionsYesNoItem::MoveEditor(const RECT& row, int)
{
    PlaceWindow(button_.get(), GlyphButtonRect(row));
}

// Reacts only to a click on this row's own button while that button exists.
void COptionsYesNoItem::EditorCommand(HWND list, WORD controlId, WORD code, HWND)
{
    if (controlId != kOptionsYesNoButtonId || code != BN_CLICKED || !button_)
        return;
    RECT button;
    // Screen rectangle of the button; the menu opens with its top-right corner at the button's
    // bottom-right corner.
    GetWindowRect(button_.get(), &button);
    ScopedMenu menu(CreatePopupMenu());
    if (!menu)
        return;
    // The menu command ids are the option values themselves, so the returned command can be stored
    // directly. The current value carries a check mark.
    AppendMenuW(menu.get(), MF_STRING | (Value() == kOptionYes ? MF_CHECKED : 0), kOptionYes,
                LoadLangString(IDS_OPTION_YES).c_str());
    AppendMenuW(menu.get(), MF_STRING | (Value() == kOptionNo ? MF_CHECKED : 0), kOptionNo,
                LoadLangString(IDS_OPTION_NO).c_str());
    // TPM_RETURNCMD makes the call return the chosen id instead of posting WM_COMMAND, and
    // TPM_NONOTIFY keeps menu notifications away from the list. Dismissing the menu returns 0.
    const int chosen = TrackPopupMenu(menu.get(), TPM_RIGHTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY,
                                      button.right, button.bottom, 0, list, nullptr);
    if (chosen)
        Choose(chosen);
}

// Up-down.

COptionsUpDownItem::COptionsUpDownItem(int id, std::wstring label, int minimum, int maximum)
    : COptionsItem(kOptionsUpDown, id, std::move(label)), minimum_(std::min(minimum, maximum)),
      maximum_(std::max(minimum, maximum))
{
    // The range is put in order first, so (10, 1) becomes 1..10. A new row starts at the minimum.
    SetNumber(minimum_);
}

// Clamps to the range: with 1..10, SetNumber(42) stores 10 and shows "10". While the row is being
// edited, the spin box is moved to match.
void COptionsUpDownItem::SetNumber(int value)
{
    SetValueNumber(std::clamp(value, minimum_, maximum_));
    SetValueText(std::to_wstring(Value()));
    if (spin_)
        SendMessageW(spin_.get(), UDM_SETPOS32, 0, Value());
}

bool COptionsUpDownItem::BeginEdit(HWND list, const RECT& row, int labelWidth)
{
    const RECT value = ValueRect(row, labelWidth);
    // ES_NUMBER lets only digits be typed into the field, which covers the value area of the row.
    if (!edit_.Create(list, L"Edit", ValueText().c_str(), WS_VISIBLE | ES_AUTOHSCROLL | ES_NUMBER,
                      WS_EX_CLIENTEDGE, value, kOptionsUpDownEditId))
        return false;
    // The spin box takes the edit field as its buddy because it comes right
    // after it among the list's children.
    if (!spin_.Create(list, UPDOWN_CLASSW, L"",
                      WS_VISIBLE | UDS_WRAP | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS |
                          UDS_NOTHOUSANDS | UDS_HOTTRACK,
                      0, {0, 0, 0, 0}, kOptionsUpDownSpinId)) {
        // A field whose spin box could not be created is removed, so no half-built editor stays on
        // the row.
        edit_.Destroy();
        return false;
    }
    // UDS_SETBUDDYINT makes the spin box write its position into the field as text. UDS_WRAP makes
    // the arrows wrap from one end of the range to the other.
    SendMessageW(spin_.get(), UDM_SETRANGE32, minimum_, maximum_);
    SendMessageW(spin_.get(), UDM_SETPOS32, 0, Value());
    hook_ = HookField(list, edit_.get());
    // All of the text is selected, so typing replaces the old number.
    SendMessageW(edit_.get(), EM_SETSEL, 0, -1);
    SetFocus(edit_.get());
    return true;
}

// Lets focus move between the field and its spin box without that counting as the end of the edit.
bool COptionsUpDownItem::OwnsWindow(HWND window) const
{
    return window && (window == edit_.get() || window == spin_.get());
}

void COptionsUpDownItem::Activate(HWND, const RECT&)
{
    // Enter steps up by one and wraps: with 1..3, the value 3 becomes 1 and 2 becomes 3.
    SetNumber(Value() >= maximum_ ? minimum_ : Value() + 1);
    ReportEdited();
}

void COptionsUpDownItem::EndEdit(HWND focus)
{
    if (!edit_ || OwnsWindow(focus))
        return;
    // The field may hold more than the spin box has seen: read the text.
    const std::wstring typed = WindowText(edit_.get());
    // Both windows are gone before the text is parsed. The hook is dropped after the window it
    // subclasses has been destroyed.
    spin_.Destroy();
    edit_.Destroy();
    hook_.reset();
    wchar_t* end = nullptr;
    // An empty field or one with trailing non-digits, such as "12a", leaves the value unchanged
    // and reports nothing at all.
    const long long number = wcstoll(typed.c_str(), &end, 10);
    if (typed.empty() || (end && *end))
        return;
    const int before = Value();
    // Two clamps are applied: first into int, then into the range. Typing "99999999999" with the
    // range 1..10 stores 10.
    SetNumber(static_cast<int>(std::clamp<long long>(number, INT_MIN, INT_MAX)));
    if (Value() != before)
        ReportEdited();
    else
        ReportShown();
}

void COptionsUpDownItem::MoveEditor(const RECT& row, int labelWidth)
{
    if (!edit_)
        return;
    // The field is moved first; the spin box is placed from the field's new position.
    PlaceWindow(edit_.get(), ValueRect(row, labelWidth));
    // Puts the spin box back against its buddy's new right edge.
    SendMessageW(spin_.get(), UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit_.get()), 0);
}

// Choice.

COptionsCBoxItem::COptionsCBoxItem(int id, std::wstring label) : COptionsItem(kOptionsChoice, id, std::move(label))
{
    // -1 means no choice, which shows an empty value.
    SetValueNumber(-1);
}

// The open box is kept in step with choices_, so a box index and a vector index mean the same
// entry. The text is recomputed because a stored index that was out of range may now be valid.
void COptionsCBoxItem::AddChoice(std::wstring text)
{
    choices_.push_back(std::move(text));
    if (box_)
        ComboBox_AddString(box_.get(), choices_.back().c_str());
    SetValueText(ChoiceText());
}

// The stored index is kept, so it may now point past the end. ChoiceText then yields an empty
// value.
void COptionsCBoxItem::ClearChoices()
{
    choices_.clear();
    if (box_)
        ComboBox_ResetContent(box_.get());
    SetValueText(ChoiceText());
}

// No range check happens here: ChoiceText turns an out-of-range index into an empty value, and the
// box is given the same index.
void COptionsCBoxItem::SetChoice(int index)
{
    SetValueNumber(index);
    SetValueText(ChoiceText());
    if (box_)
        ComboBox_SetCurSel(box_.get(), index);
}

// The first choice that matches, ignoring case, is selected.
bool COptionsCBoxItem::SelectChoice(const std::wstring& text)
{
    for (size_t i = 0; i < choices_.size(); ++i) {
        if (EqualNoCase(choices_[i], text)) {
            SetChoice(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

std::wstring COptionsCBoxItem::ChoiceText() const
{
    // Bounds check for -1, for indices past the end and for an index left over after ClearChoices.
    return Value() >= 0 && Value() < ChoiceCount() ? choices_[Value()] : std::wstring();
}

bool COptionsCBoxItem::BeginEdit(HWND list, const RECT& row, int labelWidth)
{
    RECT rect = ValueRect(row, labelWidth);
    // This height is the height of the opened list. CBS_DROPDOWNLIST allows picking only, with no
    // typing.
    rect.bottom = rect.top + kDropDownHeight;
    if (!box_.Create(list, L"ComboBox", L"", WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, WS_EX_CLIENTEDGE, rect,
                     kOptionsChoiceBoxId))
        return false;
    for (const std::wstring& choice : choices_)
        ComboBox_AddString(box_.get(), choice.c_str());
    // The box starts on the current choice; -1 leaves it with nothing selected.
    ComboBox_SetCurSel(box_.get(), Value());
    hook_ = HookField(list, box_.get());
    SetFocus(box_.get());
    return true;
}

bool COptionsCBoxItem::OwnsWindow(HWND window) const
{
    // IsChild also counts the combo box's own child windows as part of the editor.
    return window && box_ && (window == box_.get() || IsChild(box_.get(), window));
}

void COptionsCBoxItem::Activate(HWND, const RECT&)
{
    if (choices_.empty())
        return;
    // Cycles through the choices: with 3 choices, index 2 goes to 0, and no choice (-1) goes to 0.
    // An empty list does nothing.
    SetChoice(Value() + 1 >= ChoiceCount() || Value() < 0 ? 0 : Value() + 1);
    ReportEdited();
}

void COptionsCBoxItem::Commit()
{
    if (!box_)
        return;
    const int selected = ComboBox_GetCurSel(box_.get());
    // Nothing changes when the box has no selection or still holds the stored choice.
    if (selected == CB_ERR || selected == Value())
        return;
    SetChoice(selected);
    ReportEdited();
}

void COptionsCBoxItem::EndEdit(HWND focus)
{
    if (!box_ || OwnsWindow(focus))
        return;
    // The pick is committed before the box is destroyed. ReportShown follows whether or not
    // anything changed.
    Commit();
    box_.Destroy();
    hook_.reset();
    ReportShown();
}

void COptionsCBoxItem::MoveEditor(const RECT& row, int labelWidth)
{
    RECT rect = ValueRect(row, labelWidth);
    rect.bottom = rect.top + kDropDownHeight;
    PlaceWindow(box_.get(), rect);
}

void COptionsCBoxItem::EditorCommand(HWND, WORD controlId, WORD code, HWND)
{
    // CBN_SELENDOK arrives when the user settles on an item, so the choice is stored at once
    // rather than when the edit ends.
    if (controlId == kOptionsChoiceBoxId && code == CBN_SELENDOK)
        Commit();
}

// Editable list.

COptionsCBoxEditItem::COptionsCBoxEditItem(int id, std::wstring label, CheckFunction check)
    : COptionsItem(kOptionsListEdit, id, std::move(label)), check_(std::move(check))
{
    // A new row shows a count of zero entries.
    UpdateCountText();
}

void COptionsCBoxEditItem::UpdateCountText()
{
    const std::wstring count = std::to_wstring(entries_.size());
    // The singular string is used only for exactly one entry; 0 and 2 both take the plural form.
    SetValueText(FormatLangString(entries_.size() == 1 ? IDS_LIST_ONE_ENTRY : IDS_LIST_ENTRIES, {count}));
}

void COptionsCBoxEditItem::AddEntry(std::wstring text)
{
    entries_.push_back(std::move(text));
    if (box_)
        ComboBox_AddString(box_.get(), entries_.back().c_str());
    UpdateCountText();
}

HWND COptionsCBoxEditItem::Field() const
{
    // The edit control inside the CBS_DROPDOWN combo box. The check function and the key hook get
    // this inner field, and it is null while the row is not being edited.
    return box_ ? FindWindowExW(box_.get(), nullptr, L"Edit", nullptr) : nullptr;
}

void COptionsCBoxEditItem::AddTyped()
{
    if (!box_ || !check_)
        return;
    const std::wstring text = WindowText(box_.get());
    // Empty text is ignored, and so is text already in the list in any case.
    if (text.empty())
        return;
    for (const std::wstring& entry : entries_) {
        if (EqualNoCase(entry, text))
            return;
    }
    // The check function sees the text before it is stored. Refusing it leaves the list unchanged.
    if (!check_(Field(), true, text, *this))
        return;
    AddEntry(text);
    ReportShown();
}

void COptionsCBoxEditItem::RemoveTyped()
{
    if (!box_ || !check_)
        return;
    const std::wstring text = WindowText(box_.get());
    // Finds the entry whose text matches what was typed, ignoring case. The check function can
    // still refuse the removal.
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const std::wstring& entry) { return EqualNoCase(entry, text); });
    if (found == entries_.end() || !check_(Field(), false, text, *this))
        return;
    const int index = static_cast<int>(found - entries_.begin());
    entries_.erase(found);
    if (box_) {
        // The box has no CBS_SORT, so it holds the entries in the same order as entries_, and the
        // vector index is also the box index.
        ComboBox_DeleteString(box_.get(), index);
        // The field is cleared after a removal.
        SetWindowTextW(box_.get(), L"");
    }
    UpdateCountText();
    ReportShown();
}

bool COptionsCBoxEditItem::BeginEdit(HWND list, const RECT& row, int labelWidth)
{
    // The box is created at a placeholder rectangle; MoveEditor lays out the box and both buttons
    // once all three exist.
    if (!box_.Create(list, L"ComboBox", L"", WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                     WS_EX_CLIENTEDGE, {0, 0, 10, kDropDownHeight}, kOptionsListEditBoxId))
        return false;
    for (const std::wstring& entry : entries_)
        ComboBox_AddString(box_.get(), entry.c_str());
    add_.Create(list, L"Button", LoadLangString(IDS_LIST_ADD).c_str(), WS_VISIBLE | BS_PUSHBUTTON, 0, {},
                kOptionsListAddButtonId);
    remove_.Create(list, L"Button", LoadLangString(IDS_LIST_REMOVE).c_str(), WS_VISIBLE | BS_PUSHBUTTON, 0, {},
                   kOptionsListRemoveButtonId);
    MoveEditor(row, labelWidth);
    // The hook goes on the inner field rather than on the combo box, because the field is the
    // window that receives the keys and the focus.
    keys_ = HookField(list, Field());
    SetFocus(box_.get());
    return true;
}

bool COptionsCBoxEditItem::OwnsWindow(HWND window) const
{
    return window && box_ &&
           (window == box_.get() || IsChild(box_.get(), window) || window == add_.get() || window == remove_.get());
}

void COptionsCBoxEditItem::EndEdit(HWND focus)
{
    // Add and Remove have already stored their changes, so ending the edit has nothing to commit.
    if (!box_ || OwnsWindow(focus))
        return;
    add_.Destroy();
    remove_.Destroy();
    box_.Destroy();
    keys_.reset();
    ReportShown();
}

void COptionsCBoxEditItem::MoveEditor(const RECT& row, int labelWidth)
{
    if (!box_)
        return;
    const RECT value = ValueRect(row, labelWidth);
    // Two buttons as wide as the text they carry, at the row's right end.
    const int height = value.bottom - value.top;
    // Each button is at least as wide as the row is high. With a font 16 pixels high in a 20-pixel
    // row this gives 48, and for value.right = 400, Remove spans 352 to 400 and Add spans 304 to
    // 352.
    const int buttonWidth = std::max(height, UiFontHeight() * 3);
    RECT remove = {value.right - buttonWidth, value.top, value.right, value.bottom};
    RECT add = {remove.left - buttonWidth, value.top, remove.left, value.bottom};
    // The box fills what is left of the value area and is never given a right edge left of its
    // left edge.
    RECT box = {value.left, value.top, std::max(value.left, add.left), value.top + kDropDownHeight};
    PlaceWindow(box_.get(), box);
    PlaceWindow(add_.get(), add);
    PlaceWindow(remove_.get(), remove);
}

void COptionsCBoxEditItem::EditorCommand(HWND, WORD controlId, WORD code, HWND)
{
    // Only button clicks matter here; notifications from the combo box are ignored.
    if (code != BN_CLICKED)
        return;
    if (controlId == kOptionsListAddButtonId)
        AddTyped();
    else if (controlId == kOptionsListRemoveButtonId)
        RemoveTyped();
}

// Text.

COptionsEditItem::COptionsEditItem(int id, std::wstring label, bool password)
    : COptionsItem(kOptionsEdit, id, std::move(label)), password_(password)
{
    // A new text row holds empty text.
    ShowText();
}

// Lets subclasses supply their own type; such rows are never password rows.
COptionsEditItem::COptionsEditItem(unsigned type, int id, std::wstring label)
    : COptionsItem(type, id, std::move(label))
{
    ShowText();
}

// In password mode the value shows only whether a password is set, never the text itself.
void COptionsEditItem::ShowText()
{
    if (password_)
        SetValueText(LoadLangString(text_.empty() ? IDS_PASSWORD_NOT_SET : IDS_PASSWORD_SAVED));
    else
        SetValueText(text_);
}

void COptionsEditItem::SetText(std::wstring text)
{
    text_ = std::move(text);
    ShowText();
    // A password field is left as typed; only a plain field is given the new text.
    if (edit_ && !password_)
        SetWindowTextW(edit_.get(), text_.c_str());
}

RECT COptionsEditItem::EditorRect(const RECT& row, int labelWidth) const
{
    // Subclasses may override this rectangle. BeginEdit and MoveEditor both use it.
    return ValueRect(row, labelWidth);
}

bool COptionsEditItem::BeginEdit(HWND list, const RECT& row, int labelWidth)
{
    // WS_CLIPSIBLINGS keeps the field from painting over sibling windows that overlap it, such as
    // a browse button placed inside its right edge.
    const DWORD style = WS_VISIBLE | WS_CLIPSIBLINGS | ES_AUTOHSCROLL | (password_ ? ES_PASSWORD : 0);
    // A password is never shown, not even masked: the field opens empty.
    if (!edit_.Create(list, L"Edit", password_ ? L"" : text_.c_str(), style, WS_EX_CLIENTEDGE,
                      EditorRect(row, labelWidth), kOptionsEditId))
        return false;
    SendMessageW(edit_.get(), EM_LIMITTEXT, kEditLimit, 0);
    // The modify flag is cleared, so only typing, or a browse that sets the flag, counts as a
    // change.
    SendMessageW(edit_.get(), EM_SETMODIFY, FALSE, 0);
    keys_ = HookField(list, edit_.get());
    SendMessageW(edit_.get(), EM_SETSEL, 0, -1);
    SetFocus(edit_.get());
    return true;
}

void COptionsEditItem::EndEdit(HWND focus)
{
    if (!edit_ || OwnsWindow(focus))
        return;
    // Only what the user typed replaces the value: an empty password field
    // that was merely opened must not wipe the stored password.
    const bool modified = SendMessageW(edit_.get(), EM_GETMODIFY, 0, 0) != 0;
    // The text is read before the field is destroyed, because it cannot be read afterwards.
    const std::wstring typed = WindowText(edit_.get());
    edit_.Destroy();
    keys_.reset();
    // Opening and leaving an empty password field keeps the stored password. Typing and then
    // deleting everything does count as a change, and it stores an empty text.
    if (!modified || typed == text_) {
        ReportShown();
        return;
    }
    text_ = typed;
    ShowText();
    ReportEdited();
}

void COptionsEditItem::MoveEditor(const RECT& row, int labelWidth)
{
    // Uses EditorRect, so a subclass's own shape for the field carries over when the row moves.
    PlaceWindow(edit_.get(), EditorRect(row, labelWidth));
}

// Text with a browse button.

COptionsEditBtnItem::COptionsEditBtnItem(int id, std::wstring label)
    : COptionsEditItem(kOptionsEditButton, id, std::move(label))
{
}

// Subclass types keep the edit-button flag: a sound file row becomes kOptionsSoundFile |
// kOptionsEditButton.
COptionsEditBtnItem::COptionsEditBtnItem(unsigned type, int id, std::wstring label)
    : COptionsEditItem(type | kOptionsEditButton, id, std::move(label))
{
}

namespace {

RECT BrowseButtonRect(const RECT& field)
{
    // Inside the field's right edge, clear of its client edge.
    const int edge = GetSystemMetrics(SM_CXEDGE);
    // For a field from 100 to 300 and an edge width of 2, the button spans 274 to 298.
    return {field.right - edge - kBrowseButtonWidth, field.top + edge, field.right - edge, field.bottom - edge};
}

} // namespace

bool COptionsEditBtnItem::BeginEdit(HWND list, const RECT& row, int labelWidth)
{
    // The browse button and the margin are added only after the field itself has been created.
    if (!COptionsEditItem::BeginEdit(list, row, labelWidth))
        return false;
    // The text stops short of the button.
    SendMessageW(EditField(), EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, kBrowseButtonWidth));
    button_.Create(list, L"Button", L"...", WS_VISIBLE | BS_PUSHBUTTON, 0,
                   BrowseButtonRect(EditorRect(row, labelWidth)), kOptionsBrowseButtonId);
    // HWND_TOP places the button above the field it overlaps.
    PlaceWindow(button_.get(), BrowseButtonRect(EditorRect(row, labelWidth)));
    return true;
}

bool COptionsEditBtnItem::OwnsWindow(HWND window) const
{
    return COptionsEditItem::OwnsWindow(window) || (window && window == button_.get());
}

void COptionsEditBtnItem::EndEdit(HWND focus)
{
    // Focus on the field or on the button keeps both alive. Otherwise the button goes first, and
    // the base class then commits the text.
    if (OwnsWindow(focus))
        return;
    button_.Destroy();
    COptionsEditItem::EndEdit(focus);
}

void COptionsEditBtnItem::MoveEditor(const RECT& row, int labelWidth)
{
    COptionsEditItem::MoveEditor(row, labelWidth);
    PlaceWindow(button_.get(), BrowseButtonRect(EditorRect(row, labelWidth)));
}

void COptionsEditBtnItem::EditorCommand(HWND list, WORD controlId, WORD code, HWND)
{
    if (controlId == kOptionsBrowseButtonId && code == BN_CLICKED) {
        RECT none = {};
        // The button click takes the same path as Enter. The row rectangle is not used there.
        Activate(list, none);
    }
}

void COptionsEditBtnItem::Activate(HWND list, const RECT&)
{
    HWND field = EditField();
    // While the field is open it may hold unsaved typing, so the browse starts from the field's
    // text; otherwise it starts from the stored text.
    std::wstring text = field ? WindowText(field) : Text();
    if (!Browse(GetAncestor(list, GA_ROOT), text))
        return;
    if (field) {
        // Committed with the rest of the edit when it ends.
        SetWindowTextW(field, text.c_str());
        // Setting the modify flag makes EndEdit store the browsed text even if nothing was typed.
        // The caret is then moved to the end.
        SendMessageW(field, EM_SETMODIFY, TRUE, 0);
        const int end = GetWindowTextLengthW(field);
        SendMessageW(field, EM_SETSEL, end, end);
        SetFocus(field);
        return;
    }
    // When no field is open, the browsed text is stored at once, and an edit is reported only if
    // it differs.
    if (text != Text()) {
        SetText(text);
        ReportEdited();
    }
}

bool COptionsEditBtnItem::Browse(HWND, std::wstring&)
{
    // The base row has no dialog, so its button leaves the text unchanged.
    return false;
}

std::wstring COptionsEditBtnItem::Combine(const std::wstring& old, const std::wstring& chosen, bool multiple)
{
    // With old "a.wav" and chosen "b.wav", the multiple flag gives "a.wav,b.wav" and no flag gives
    // "b.wav". An empty old text always gives "b.wav".
    if (!multiple || old.empty())
        return chosen;
    return old + L"," + chosen;
}

std::wstring COptionsEditBtnItem::FirstValue(const std::wstring& text)
{
    // "a,b" gives "a". Text without a comma has find return npos, so the whole text comes back.
    return text.substr(0, text.find(L','));
}

namespace {

void CopyToPath(const std::wstring& text, wchar_t (&path)[MAX_PATH])
{
    // Longer text is cut to MAX_PATH - 1 characters so the terminator always fits.
    const size_t length = std::min(text.size(), static_cast<size_t>(MAX_PATH - 1));
    text.copy(path, length);
    path[length] = L'\0';
}

} // namespace

COptionsFileEditItem::COptionsFileEditItem(int id, std::wstring label, std::wstring filter, bool multiple)
    : COptionsEditBtnItem(kOptionsEditButton, id, std::move(label)), filter_(std::move(filter)), multiple_(multiple)
{
}

COptionsFileEditItem::COptionsFileEditItem(unsigned type, int id, std::wstring label, std::wstring filter,
                                           bool multiple)
    : COptionsEditBtnItem(type, id, std::move(label)), filter_(std::move(filter)), multiple_(multiple)
{
}

bool COptionsFileEditItem::Browse(HWND owner, std::wstring& text)
{
    wchar_t path[MAX_PATH];
    // The dialog starts from the first of the stored paths. On success, path holds the chosen
    // file.
    CopyToPath(FirstValue(text), path);
    // The filter is a list of strings ended by an empty one.
    const std::wstring filter = filter_ + std::wstring(2, L'\0');
    // The two extra nulls end the filter list even if filter_ lacks its final terminator: "A\0*.a"
    // becomes "A\0*.a\0\0".
    if (!ChooseFile(owner, LoadLangString(IDS_CHOOSE_FILE).c_str(), filter.c_str(), path))
        return false;
    text = Combine(text, path, multiple_);
    return true;
}

COptionsFolderEditItem::COptionsFolderEditItem(int id, std::wstring label, bool multiple)
    : COptionsEditBtnItem(kOptionsEditButton, id, std::move(label)), multiple_(multiple)
{
}

bool COptionsFolderEditItem::Browse(HWND owner, std::wstring& text)
{
    wchar_t path[MAX_PATH];
    // As in the file row, the folder browser starts from the first stored folder and leaves its
    // choice in path.
    CopyToPath(FirstValue(text), path);
    if (!ChooseFolder(owner, LoadLangString(IDS_CHOOSE_FOLDER).c_str(), path))
        return false;
    text = Combine(text, path, multiple_);
    return true;
}

COptionsSoundFileItem::COptionsSoundFileItem(int id, std::wstring label, std::wstring filter, Player player)
    : COptionsFileEditItem(kOptionsSoundFile, id, std::move(label), std::move(filter), false),
      player_(std::move(player))
{
}

void COptionsSoundFileItem::ContextClick(HWND, const RECT&)
{
    // Only the stored text is played, not unsaved typing. Nothing plays unless the path names an
    // existing file rather than a folder.
    const DWORD attributes = GetFileAttributesW(Text().c_str());
    if (player_ && attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        player_(Text());
}

// Information.

COptionsInfoTipItem::COptionsInfoTipItem(int id, std::wstring text, int lines)
    : COptionsItem(kOptionsInfoTip, id, std::move(text))
{
    // At least one line. Two lines with a 16-pixel font give 40: 32 for the text and 8 for the
    // 4-pixel inset above and below it that Draw uses.
    SetHeight(std::max(lines, 1) * UiFontHeight() + 8);
}

void COptionsInfoTipItem::Draw(HDC dc, const RECT& row, UINT, int)
{
    FillRect(dc, &row, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, UiFont());
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    RECT text = row;
    // A 4-pixel margin on every side; the text wraps at word boundaries and ends in an ellipsis
    // when it runs out of room.
    InflateRect(&text, -4, -4);
    DrawTextW(dc, Label().c_str(), -1, &text, DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// Click.

COptionsClickItem::COptionsClickItem(int id, std::wstring label, int iconId)
    : COptionsItem(kOptionsClick, id, std::move(label)), iconId_(iconId)
{
}

void COptionsClickItem::Draw(HDC dc, const RECT& row, UINT, int)
{
    const COLORREF top = RGB(239, 247, 251);
    const COLORREF bottom = RGB(223, 239, 247);
    // At least 1, so the gradient never divides by zero on an empty row.
    const int height = std::max<int>(row.bottom - row.top, 1);
    for (int y = 0; y < height; ++y) {
        // Linear blend from the top colour to the bottom colour. With a height of 20, the line at
        // y = 10 gets green 247 + (239 - 247) * 10 / 20 = 243.
        const auto mix = [&](int a, int b) { return a + (b - a) * y / height; };
        SetDCBrushColor(dc, RGB(mix(GetRValue(top), GetRValue(bottom)), mix(GetGValue(top), GetGValue(bottom)),
                                mix(GetBValue(top), GetBValue(bottom))));
        RECT line = {row.left, row.top + y, row.right, row.top + y + 1};
        FillRect(dc, &line, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    }
    SetDCBrushColor(dc, RGB(179, 192, 198));
    FrameRect(dc, &row, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));

    const int iconLeft = row.left + kClickIconIndent;
    // Centres the 16-pixel icon: a row 24 pixels high puts it 4 pixels down.
    const int iconTop = row.top + (height - 16) / 2;
    if (iconId_) {
        // The icon is loaded on every draw and freed by ScopedIcon at the end of the block. A
        // disabled row draws it greyed out.
        ScopedIcon icon(LoadMediaIcon(iconId_, 16));
        if (icon)
            DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon.get()), 0, iconLeft, iconTop, 16, 16,
                      DST_ICON | (Enabled() ? DSS_NORMAL : DSS_DISABLED));
    }
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, UiFont());
    SetTextColor(dc, GetSysColor(Enabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    RECT label = {iconLeft + kClickLabelGap, row.top, row.right - 3, row.bottom};
    DrawTextW(dc, Label().c_str(), -1, &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

bool COptionsClickItem::BeginEdit(HWND, const RECT&, int)
{
    // Clicking only sends the click notification; no editor window is created and false is
    // returned.
    ReportClicked();
    return false;
}

// Static.

COptionsStaticItem::COptionsStaticItem(int id, std::wstring label, std::wstring value)
    : COptionsItem(kOptionsStatic, id, std::move(label))
{
    SetValueText(std::move(value));
}

bool COptionsStaticItem::BeginEdit(HWND, const RECT&, int)
{
    // Same as the click row: a notification, no editor, and false is returned.
    ReportClicked();
    return false;
}

// Custom: a dialog behind an arrow button.

COptionsCustomItem::COptionsCustomItem(unsigned type, int id, std::wstring label)
    : COptionsItem(type, id, std::move(label))
{
}

RECT COptionsCustomItem::ButtonRect(const RECT& row)
{
    RECT button = GlyphButtonRect(row);
    // Subclasses may move or resize the arrow button's rectangle.
    PlaceButton(button);
    return button;
}

bool COptionsCustomItem::BeginEdit(HWND list, const RECT& row, int)
{
    // The row is remembered because a later button command arrives without a rectangle.
    row_ = row;
    return CreateGlyphButton(button_, list, ButtonRect(row), kCustomGlyph, kOptionsCustomButtonId);
}

void COptionsCustomItem::Activate(HWND list, const RECT& row)
{
    // Enter opens the dialog directly, without the arrow button.
    ButtonClicked(list, row);
}

void COptionsCustomItem::EndEdit(HWND focus)
{
    if (!OwnsWindow(focus))
        button_.Destroy();
}

void COptionsCustomItem::MoveEditor(const RECT& row, int)
{
    row_ = row;
    // Kept current on each move, so a later click passes the row's present rectangle.
    PlaceWindow(button_.get(), ButtonRect(row));
}

void COptionsCustomItem::EditorCommand(HWND list, WORD controlId, WORD code, HWND)
{
    if (controlId == kOptionsCustomButtonId && code == BN_CLICKED)
        ButtonClicked(list, row_);
}

// Browser font.

COptionsIEFontItem::COptionsIEFontItem(int id, std::wstring label, Chooser chooser)
    : COptionsCustomItem(kOptionsBrowserFont, id, std::move(label)), chooser_(std::move(chooser))
{
}

void COptionsIEFontItem::SetDescription(std::wstring description)
{
    // The description is the value text itself; Description reads it back.
    SetValueText(std::move(description));
}

void COptionsIEFontItem::ButtonClicked(HWND list, const RECT&)
{
    std::wstring description = Description();
    // Nothing is reported when there is no chooser, when the user cancels, or when the text comes
    // back unchanged.
    if (!chooser_ || !chooser_(GetAncestor(list, GA_ROOT), description) || description == Description())
        return;
    SetDescription(std::move(description));
    ReportEdited();
}

// Plug-in.

COptionsPluginInfoItem::COptionsPluginInfoItem(int id, std::wstring name, std::wstring details, Action action)
    : COptionsCustomItem(kOptionsPluginInfo, id, std::move(name)), action_(std::move(action))
{
    SetValueText(std::move(details));
    // Two lines: the bold name 3 pixels from the top and the details just below it, with the rest
    // as margin.
    SetHeight(UiFontHeight() * 2 + 8);
}

void COptionsPluginInfoItem::Draw(HDC dc, const RECT& row, UINT state, int)
{
    FillRect(dc, &row, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(Enabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    const int line = UiFontHeight();
    // The text stops kGlyphButtonWidth + 4 pixels short of the right edge, which keeps it clear of
    // the arrow button.
    RECT name = {row.left + 4, row.top + 3, row.right - kGlyphButtonWidth - 4, row.top + 3 + line};
    SelectObject(dc, UiBoldFont());
    DrawTextW(dc, Label().c_str(), -1, &name, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    RECT details = {name.left, name.bottom + 1, name.right, row.bottom - 2};
    SelectObject(dc, UiFont());
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, ValueText().c_str(), -1, &details, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The focus rectangle is drawn only for a row that has the focus and is enabled.
    if ((state & ODS_FOCUS) && Enabled()) {
        RECT focus = row;
        InflateRect(&focus, -2, -2);
        DrawFocusRect(dc, &focus);
    }
}

void COptionsPluginInfoItem::ButtonClicked(HWND list, const RECT&)
{
    // The action gets the top-level window as owner, plus this row, so it can update the row
    // itself.
    if (action_)
        action_(GetAncestor(list, GA_ROOT), *this);
}

// Colour.

COptionsColourItem::COptionsColourItem(int id, std::wstring label)
    : COptionsCustomItem(kOptionsColour, id, std::move(label))
{
    // A new colour row starts as black.
    SetColour(RGB(0, 0, 0));
}

void COptionsColourItem::SetColour(COLORREF colour)
{
    // Only the low 24 bits are kept, so the stored int is never negative and Colour returns plain
    // RGB.
    colour &= 0xFFFFFF;
    SetValueNumber(static_cast<int>(colour));
    wchar_t text[48];
    // RGB(255, 0, 0) shows as "R:255, G:0, B:0".
    swprintf(text, ARRAYSIZE(text), L"R:%d, G:%d, B:%d", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    SetValueText(text);
}

void COptionsColourItem::ButtonClicked(HWND list, const RECT&)
{
    COLORREF colour = Colour();
    // The dialog starts from the current colour; cancelling keeps it.
    if (!ChooseColour(GetAncestor(list, GA_ROOT), colour))
        return;
    SetColour(colour);
    ReportEdited();
}

// Font.

COptionsFontItem::COptionsFontItem(int id, std::wstring label)
    : COptionsCustomItem(kOptionsFont, id, std::move(label))
{
}

std::wstring COptionsFontItem::Describe(const LOGFONTW& font)
{
    // A font without a face name is described as an empty text.
    if (!font.lfFaceName[0])
        return {};
    std::wstring text = font.lfFaceName;
    if (font.lfHeight) {
        ScopedWindowDC screen(nullptr);
        // The sign of lfHeight is dropped and the height is converted to points at the screen's
        // DPI: -16 at 96 DPI gives 16 * 72 / 96 = 12, shown as "Face, 12 pt". A height of 0 shows
        // the face alone.
        const int points = MulDiv(std::abs(static_cast<int>(font.lfHeight)), 72, GetDeviceCaps(screen.get(), LOGPIXELSY));
        text += L", " + std::to_wstring(points) + L" pt";
    }
    return text;
}

void COptionsFontItem::SetFont(const LOGFONTW& font)
{
    // The whole structure is copied, and the shown text is rebuilt from the copy.
    font_ = font;
    SetValueText(Describe(font_));
}

void COptionsFontItem::ButtonClicked(HWND list, const RECT&)
{
    LOGFONTW font = font_;
    CHOOSEFONTW choose = {};
    choose.lStructSize = sizeof(choose);
    choose.hwndOwner = GetAncestor(list, GA_ROOT);
    choose.lpLogFont = &font;
    // The dialog is seeded from the stored font only when it has a face name. It works on a copy,
    // so cancelling leaves font_ as it was.
    choose.Flags = CF_SCREENFONTS | (font_.lfFaceName[0] ? CF_INITTOLOGFONTSTRUCT : 0);
    if (!ChooseFontW(&choose))
        return;
    SetFont(font);
    ReportEdited();
}
