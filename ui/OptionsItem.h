// COptionsItem: one row of the options list (COptsPane). A row is a label on
// the left and a value on the right; it holds its value itself, draws itself,
// and, while it is being edited, owns the small control that edits it in
// place. Rows know nothing about settings: the owner of the list fills them,
// reads them back by id, and hears of every change the user makes.
//
// The rows live in a COptionsRows (the model, OptionsRows.h), which the list
// control only shows. The row types are in OptionsItems.h.
#pragma once

#include <windows.h>

#include <string>

class COptionsRows;

// Sent to the parent of the options pane as WM_NOTIFY (wParam = the pane's
// control id, kOptsPaneControlId), with an NMOPTIONSITEM whose idFrom is the
// row's id. The parent's answer goes back to the code that caused it; 0
// means accepted.
constexpr UINT kOptionsNotifyChanged = 0x8096; // a value was committed by the user
constexpr UINT kOptionsNotifyClicked = 0x8097; // a click or static row was clicked

struct NMOPTIONSITEM {
    NMHDR hdr;
    class COptionsItem* item;
};

// The values of a yes/no row. A yes/no row never holds anything else.
constexpr int kOptionNo = 1;
constexpr int kOptionYes = 2;

// Type flags of the rows; a row may carry more than one (a sound-file row is
// also an edit-with-button row).
enum OptionsItemType : unsigned {
    kOptionsHeader = 0x1,
    kOptionsYesNo = 0x2,
    kOptionsUpDown = 0x4,
    kOptionsChoice = 0x8,
    kOptionsListEdit = 0x10,
    kOptionsEdit = 0x20,
    kOptionsEditButton = 0x40,
    kOptionsInfoTip = 0x80,
    kOptionsBrowserFont = 0x100,
    kOptionsPluginInfo = 0x200,
    kOptionsSoundFile = 0x400,
    kOptionsClick = 0x800,
    kOptionsColour = 0x1000,
    kOptionsFont = 0x2000,
    kOptionsStatic = 0x4000,
};

// Control ids of the in-place editors (children of the list while a row is
// edited).
enum OptionsEditorId : int {
    kOptionsYesNoButtonId = 2,
    kOptionsUpDownEditId = 1,
    kOptionsUpDownSpinId = 3,
    kOptionsChoiceBoxId = 4,
    kOptionsListEditBoxId = 5,
    kOptionsListAddButtonId = 10,
    kOptionsListRemoveButtonId = 11,
    kOptionsEditId = 6,
    kOptionsBrowseButtonId = 7,
    kOptionsCustomButtonId = 8,
};

// Posted to the list by an editor's field: Enter or Escape was pressed
// (end the edit), or the field lost the focus (end it unless the focus went
// to the list or another part of the editor).
constexpr UINT kMsgOptionsEndEditing = WM_APP + 0x96;
constexpr UINT kMsgOptionsEditorFocusLeft = WM_APP + 0x97;

// A child window destroyed with its owner object.
class CEditorWindow {
public:
    CEditorWindow() = default;
    ~CEditorWindow() { Destroy(); }
    CEditorWindow(const CEditorWindow&) = delete;
    CEditorWindow& operator=(const CEditorWindow&) = delete;

    // A child of `parent` with the UI font; false (and the error box) when
    // it cannot be made.
    bool Create(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle,
                const RECT& rect, int id);
    void Destroy();
    HWND get() const { return hwnd_; }
    explicit operator bool() const { return hwnd_ != nullptr; }

private:
    HWND hwnd_ = nullptr;
};

class COptionsItem {
public:
    COptionsItem(unsigned type, int id, std::wstring label);
    virtual ~COptionsItem() = default;
    COptionsItem(const COptionsItem&) = delete;
    COptionsItem& operator=(const COptionsItem&) = delete;

    int Id() const { return id_; }
    unsigned Type() const { return type_; }
    bool Is(unsigned flag) const { return (type_ & flag) != 0; }
    // Pixels; a row that sets none is the UI font's line height + 9.
    int Height() const;
    void SetHeight(int pixels) { height_ = pixels; }
    bool Enabled() const { return enabled_; }
    const std::wstring& Label() const { return label_; }
    const std::wstring& ValueText() const { return valueText_; }
    // The row's number: yes/no value, spin number, choice index or colour.
    int Value() const { return value_; }
    // Rows whose whole rectangle reacts to a click (and whose label does not
    // widen the label column): header, information, plug-in and click rows.
    bool ClickedAsAWhole() const;

    // Called by the model; the owner changes rows through COptionsRows.
    void SetOwner(COptionsRows* owner) { owner_ = owner; }
    void SetEnabledFlag(bool enabled) { enabled_ = enabled; }
    void SetLabelText(std::wstring label) { label_ = std::move(label); }
    void SetValueText(std::wstring text) { valueText_ = std::move(text); }

    // Drawing and editing, called by the list control. `labelWidth` is the
    // width of the label column; `state` the owner-draw item state.
    virtual void Draw(HDC dc, const RECT& row, UINT state, int labelWidth);
    // Opens the in-place editor; true when the row must be redrawn.
    virtual bool BeginEdit(HWND list, const RECT& row, int labelWidth);
    // Enter or a double click: the row's quick action.
    virtual void Activate(HWND list, const RECT& row);
    // Commits and closes the editor, unless `focus` is part of it.
    virtual void EndEdit(HWND focus);
    virtual void MoveEditor(const RECT& row, int labelWidth);
    // The right button was released over the row.
    virtual void ContextClick(HWND list, const RECT& row);
    // A WM_COMMAND from one of the editor's controls.
    virtual void EditorCommand(HWND list, WORD controlId, WORD code, HWND control);
    virtual bool Editing() const { return false; }
    // True when `window` is one of the open editor's windows.
    virtual bool OwnsWindow(HWND window) const;

protected:
    void SetValueNumber(int value) { value_ = value; }
    // Tells the model the user changed the value (redraw, dependents, the
    // change notification); returns the parent's answer.
    LRESULT ReportEdited();
    LRESULT ReportClicked();
    // Asks the model to redraw the row.
    void ReportShown();
    COptionsRows* Owner() const { return owner_; }

    void DrawStandard(HDC dc, const RECT& row, UINT state, int labelWidth) const;
    // The value column of `row`.
    static RECT ValueRect(const RECT& row, int labelWidth);

private:
    int id_;
    int height_ = 0;
    unsigned type_;
    bool enabled_ = true;
    std::wstring label_;
    std::wstring valueText_;
    COptionsRows* owner_ = nullptr;
    int value_ = 0;
};
