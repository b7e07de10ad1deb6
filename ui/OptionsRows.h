// COptionsRows: the rows of an options list and their values, apart from the
// window that shows them. The owner adds rows, sets and reads values by row
// id, and names dependencies (a row enabled only while another row holds a
// value). A call that names a missing row, or a row of another type, does
// nothing and returns the default shown.
//
// The view (COptsPane) listens: it adds a list item for each new row, redraws
// a row whose look changed, and turns a user's edit into the change
// notification to its parent.
#pragma once

#include "ui/OptionsItem.h"

#include <memory>
#include <string>
#include <vector>

class COptionsRowsView {
public:
    virtual void RowAdded(COptionsItem& row) = 0;
    // Label, value text or enabled state changed.
    virtual void RowShown(COptionsItem& row) = 0;
    // The user committed a new value (kOptionsNotifyChanged) or clicked a
    // row (kOptionsNotifyClicked); returns the parent's answer.
    virtual LRESULT RowNotify(COptionsItem& row, UINT code) = 0;

protected:
    ~COptionsRowsView() = default;
};

class COptionsRows {
public:
    COptionsRows() = default;
    COptionsRows(const COptionsRows&) = delete;
    COptionsRows& operator=(const COptionsRows&) = delete;

    void SetView(COptionsRowsView* view) { view_ = view; }

    // Appends the row, which the list owns from now on; returns it.
    COptionsItem* AddItem(std::unique_ptr<COptionsItem> row);
    COptionsItem* FindItem(int id) const;
    int Count() const { return static_cast<int>(rows_.size()); }
    COptionsItem* At(int index) const;

    // Any row.
    void SetItemLabel(int id, std::wstring label);
    void SetItemValueText(int id, std::wstring text);
    std::wstring GetItemValueText(int id) const;
    // A greyed row ignores the user, but its setters still work.
    void SetItemEnabled(int id, bool enabled);
    // Sends the change notification for the row; the parent's answer.
    LRESULT NotifyItemChanged(int id);

    // Yes/no rows (kOptionYes or kOptionNo; No for a missing row).
    void SetItemYesNo(int id, int value);
    int GetItemYesNo(int id) const;
    // Spin rows (clamped to the row's range; 0 for a missing row).
    void SetItemNumber(int id, int value);
    int GetItemNumber(int id) const;
    // Choice rows (-1 for a missing row).
    void AddItemChoice(int id, std::wstring text);
    void ClearItemChoices(int id);
    void SetItemChoice(int id, int index);
    void SelectItemChoice(int id, const std::wstring& text);
    int GetItemChoice(int id) const;
    std::wstring GetItemChoiceText(int id) const;
    int GetItemChoiceCount(int id) const;
    // Editable lists.
    void AddItemListEntry(int id, std::wstring text);
    std::vector<std::wstring> GetItemListEntries(int id) const;
    // Text, file and folder rows.
    void SetItemText(int id, std::wstring text);
    std::wstring GetItemText(int id) const;
    // Colour rows (0xFFFFFF for a missing row).
    void SetItemColour(int id, COLORREF colour);
    COLORREF GetItemColour(int id) const;
    // Browser-font rows: the text that describes the font.
    void SetItemBrowserFont(int id, std::wstring description);
    std::wstring GetItemBrowserFont(int id) const;
    // Font rows; false for a missing row.
    void SetItemFont(int id, const LOGFONTW& font);
    bool GetItemFont(int id, LOGFONTW& font) const;

    // Row `id` is enabled only while row `controllingId` is enabled and its
    // value (yes/no value, choice index, number) is `enablingValue`. Checked
    // at once and again whenever the controlling row changes, so chains of
    // dependencies follow each other.
    void SetItemDependsOn(int id, int controllingId, int enablingValue = kOptionYes);

    // Called by rows.
    LRESULT RowEdited(COptionsItem& row);
    LRESULT RowClicked(COptionsItem& row);
    void RowShown(COptionsItem& row);

private:
    struct Dependency {
        int id;
        int controllingId;
        int enablingValue;
    };
    template <typename Row>
    Row* Find(int id) const;
    // Re-evaluates the rows that depend on `controller`.
    void UpdateDependents(const COptionsItem& controller, int depth = 0);
    void Shown(COptionsItem& row);

    std::vector<std::unique_ptr<COptionsItem>> rows_;
    std::vector<Dependency> dependencies_;
    COptionsRowsView* view_ = nullptr;
};
