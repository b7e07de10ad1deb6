// COptsPane: the options list control used by the settings pages. A pane
// (window kind 16, control id 100) holding one COptionsWnd, an owner-drawn
// list box of the superclass "__oVLMoOPTIONSoWNDo__" that fills it. The rows
// and their values are a COptionsRows (Rows()); the pane shows them and
// tells its parent of every change the user makes, as WM_NOTIFY with the
// codes kOptionsNotifyChanged (0x8096) and kOptionsNotifyClicked (0x8097)
// (OptionsItem.h).
//
// Using it:
//   COptsPane options;
//   options.Create(parent, rect);
//   options.Rows().AddItem(std::make_unique<COptionsYesNoItem>(101, L"Reconnect"));
//   options.Rows().AddItem(std::make_unique<COptionsUpDownItem>(102, L"Wait", 0, 60));
//   options.Rows().SetItemDependsOn(102, 101);       // enabled while 101 is Yes
//   options.Rows().SetItemYesNo(101, kOptionYes);
//   ... WM_NOTIFY 0x8096 from id 100: read options.Rows().GetItemNumber(102)
//
// Mouse and keys: a click on a row's value column (anywhere on a click row)
// opens its editor; Enter or a double click runs the row's quick action
// (toggle, next number, next choice, the dialog); the right button runs its
// context action; Tab and Shift+Tab leave the list for the window's next or
// previous tab stop. Greyed rows ignore all of this.
#pragma once

#include "ui/OptionsItems.h"
#include "ui/OptionsRows.h"
#include "ui/SubclsWnd.h"
#include "ui/SuperClassBase.h"

constexpr int kOptsPaneControlId = 100;
constexpr int kOptionsListControlId = 1;
extern const wchar_t kOptionsListClassName[]; // "__oVLMoOPTIONSoWNDo__"

class COptsPane;

// The list box of the pane: it hands mouse, keys, focus and its editors'
// commands to the pane.
class COptionsWnd : public CSuperClassBase {
public:
    explicit COptionsWnd(COptsPane& pane) : pane_(pane) {}
    bool Create(HWND parent, const RECT& rect);

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT OnKeyDown(HWND hwnd, WPARAM key, LPARAM lParam);
    bool OnSetCursor(HWND hwnd);
    void MoveFocusToNextTabStop(HWND hwnd, bool backwards);

    COptsPane& pane_;
};

class COptsPane : public CSubclsWnd, private COptionsRowsView {
public:
    COptsPane();
    ~COptsPane() override;

    // Creates the pane at `rect` in `parent` with its list; false (after the
    // error box) when either cannot be made.
    bool Create(HWND parent, const RECT& rect);

    COptionsRows& Rows() { return rows_; }
    const COptionsRows& Rows() const { return rows_; }
    HWND List() const { return list_.Hwnd(); }
    int LabelWidth() const { return labelWidth_; }
    // The list index of a row, -1 when it is not in the list.
    int IndexOf(const COptionsItem& row) const;
    // The row being edited, or null.
    COptionsItem* EditedRow() const;
    // Ends any open edit unless `focus` is part of its editor.
    void EndEditing(HWND focus);

    // What the list reports (client coordinates of the list).
    void OnListLeftClick(POINT point);
    void OnListDoubleClick(POINT point);
    void OnListRightButton(POINT point, bool released);
    void ActivateSelected();
    void OnListResized();
    void OnListFocusLeft(HWND newFocus);
    void OnEditorCommand(WORD controlId, WORD code, HWND control);
    bool IsClickRowAt(POINT point) const;

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // COptionsRowsView
    void RowAdded(COptionsItem& row) override;
    void RowShown(COptionsItem& row) override;
    LRESULT RowNotify(COptionsItem& row, UINT code) override;

    void AddToList(COptionsItem& row);
    COptionsItem* RowAt(POINT point, int* index = nullptr, RECT* rect = nullptr) const;
    RECT RowRect(int index) const;
    void Select(int index);
    void OnSelectionChanged();
    void BeginEdit(COptionsItem& row, int index);
    void OnMeasureItem(MEASUREITEMSTRUCT& measure);
    void OnDrawItem(const DRAWITEMSTRUCT& draw);

    COptionsRows rows_;
    COptionsWnd list_;
    int labelWidth_;
    int selected_ = -1;
};
