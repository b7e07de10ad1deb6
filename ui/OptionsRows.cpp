/*
 * Keeps the rows of an options list in insertion order, owns them through unique_ptr, and reports
 * changes to the attached view. Each per-id call finds the row with a linear scan. Typed calls
 * then cast it to the concrete row type, change it and have the view redraw it through Shown. The
 * yes/no, number and choice setters, SetItemEnabled and RowEdited also call UpdateDependents,
 * which turns dependent rows on or off and follows chains recursively. With no view set, values
 * still change but nothing is redrawn or sent to a parent.
 */
#include "ui/OptionsRows.h"

#include "ui/OptionsItems.h"

namespace {

// Dependencies chain through rows; a loop in them stops here instead of
// recursing forever.
constexpr int kMaxDependencyDepth = 16;

} // namespace

// dynamic_cast gives nullptr for a row of another type, so typed setters then do nothing and typed
// getters return their default.
template <typename Row>
Row* COptionsRows::Find(int id) const
{
    return dynamic_cast<Row*>(FindItem(id));
}

COptionsItem* COptionsRows::AddItem(std::unique_ptr<COptionsItem> row)
{
    // A null row is refused and nothing is stored.
    if (!row)
        return nullptr;
    // The raw pointer is taken before the move, because row is empty after it.
    COptionsItem* added = row.get();
    // The owner is set before the view hears of the row, so the row can already report edits and
    // redraws.
    added->SetOwner(this);
    rows_.push_back(std::move(row));
    if (view_)
        view_->RowAdded(*added);
    return added;
}

COptionsItem* COptionsRows::FindItem(int id) const
{
    // With duplicate ids the first row in insertion order wins, and later rows with that id cannot
    // be reached by id.
    for (const auto& row : rows_) {
        if (row->Id() == id)
            return row.get();
    }
    return nullptr;
}

COptionsItem* COptionsRows::At(int index) const
{
    // A negative or past-end index, such as the -1 a list box gives when nothing is selected,
    // yields nullptr.
    return index >= 0 && index < Count() ? rows_[index].get() : nullptr;
}

void COptionsRows::Shown(COptionsItem& row)
{
    if (view_)
        view_->RowShown(row);
}

void COptionsRows::RowShown(COptionsItem& row)
{
    // Entry point for rows whose own look changed; it only forwards to Shown.
    Shown(row);
}

void COptionsRows::SetItemLabel(int id, std::wstring label)
{
    if (COptionsItem* row = FindItem(id)) {
        row->SetLabelText(std::move(label));
        Shown(*row);
    }
}

void COptionsRows::SetItemValueText(int id, std::wstring text)
{
    if (COptionsItem* row = FindItem(id)) {
        row->SetValueText(std::move(text));
        Shown(*row);
    }
}

std::wstring COptionsRows::GetItemValueText(int id) const
{
    const COptionsItem* row = FindItem(id);
    return row ? row->ValueText() : std::wstring();
}

void COptionsRows::SetItemEnabled(int id, bool enabled)
{
    COptionsItem* row = FindItem(id);
    if (!row)
        return;
    // An open editor is closed before the row is greyed, so no editor stays active on a disabled
    // row.
    if (!enabled && row->Editing())
        row->EndEdit(nullptr);
    row->SetEnabledFlag(enabled);
    Shown(*row);
    // Disabling a controller also disables its dependents, because their check requires an enabled
    // controller.
    UpdateDependents(*row);
}

LRESULT COptionsRows::NotifyItemChanged(int id)
{
    COptionsItem* row = FindItem(id);
    // Returns 0 when the id is unknown or no view is attached.
    return row && view_ ? view_->RowNotify(*row, kOptionsNotifyChanged) : 0;
}

LRESULT COptionsRows::RowEdited(COptionsItem& row)
{
    // The row is redrawn and its dependents updated before the parent is notified, so the parent
    // already sees the new enabled states.
    Shown(row);
    UpdateDependents(row);
    return view_ ? view_->RowNotify(row, kOptionsNotifyChanged) : 0;
}

LRESULT COptionsRows::RowClicked(COptionsItem& row)
{
    // Clicks change no value, so dependents are not re-evaluated.
    return view_ ? view_->RowNotify(row, kOptionsNotifyClicked) : 0;
}

void COptionsRows::SetItemYesNo(int id, int value)
{
    if (auto* row = Find<COptionsYesNoItem>(id)) {
        row->SetYesNo(value);
        Shown(*row);
        UpdateDependents(*row);
    }
}

int COptionsRows::GetItemYesNo(int id) const
{
    const auto* row = Find<COptionsYesNoItem>(id);
    return row ? row->YesNo() : kOptionNo;
}

void COptionsRows::SetItemNumber(int id, int value)
{
    if (auto* row = Find<COptionsUpDownItem>(id)) {
        row->SetNumber(value);
        Shown(*row);
        UpdateDependents(*row);
    }
}

int COptionsRows::GetItemNumber(int id) const
{
    const auto* row = Find<COptionsUpDownItem>(id);
    return row ? row->Number() : 0;
}

void COptionsRows::AddItemChoice(int id, std::wstring text)
{
    if (auto* row = Find<COptionsCBoxItem>(id)) {
        // Changing the list of choices only redraws the row; dependents are re-evaluated only when
        // the chosen index is set.
        row->AddChoice(std::move(text));
        Shown(*row);
    }
}

void COptionsRows::ClearItemChoices(int id)
{
    if (auto* row = Find<COptionsCBoxItem>(id)) {
        row->ClearChoices();
        Shown(*row);
    }
}

void COptionsRows::SetItemChoice(int id, int index)
{
    if (auto* row = Find<COptionsCBoxItem>(id)) {
        row->SetChoice(index);
        Shown(*row);
        UpdateDependents(*row);
    }
}

void COptionsRows::SelectItemChoice(int id, const std::wstring& text)
{
    if (auto* row = Find<COptionsCBoxItem>(id)) {
        // The redraw and dependent update happen only when SelectChoice returns true.
        if (row->SelectChoice(text)) {
            Shown(*row);
            UpdateDependents(*row);
        }
    }
}

int COptionsRows::GetItemChoice(int id) const
{
    const auto* row = Find<COptionsCBoxItem>(id);
    return row ? row->Choice() : -1;
}

std::wstring COptionsRows::GetItemChoiceText(int id) const
{
    const auto* row = Find<COptionsCBoxItem>(id);
    return row ? row->ChoiceText() : std::wstring();
}

int COptionsRows::GetItemChoiceCount(int id) const
{
    const auto* row = Find<COptionsCBoxItem>(id);
    return row ? row->ChoiceCount() : 0;
}

void COptionsRows::AddItemListEntry(int id, std::wstring text)
{
    if (auto* row = Find<COptionsCBoxEditItem>(id)) {
        row->AddEntry(std::move(text));
        Shown(*row);
    }
}

std::vector<std::wstring> COptionsRows::GetItemListEntries(int id) const
{
    const auto* row = Find<COptionsCBoxEditItem>(id);
    return row ? row->Entries() : std::vector<std::wstring>();
}

void COptionsRows::SetItemText(int id, std::wstring text)
{
    if (auto* row = Find<COptionsEditItem>(id)) {
        row->SetText(std::move(text));
        Shown(*row);
    }
}

std::wstring COptionsRows::GetItemText(int id) const
{
    const auto* row = Find<COptionsEditItem>(id);
    return row ? row->Text() : std::wstring();
}

void COptionsRows::SetItemColour(int id, COLORREF colour)
{
    if (auto* row = Find<COptionsColourItem>(id)) {
        row->SetColour(colour);
        Shown(*row);
    }
}

COLORREF COptionsRows::GetItemColour(int id) const
{
    const auto* row = Find<COptionsColourItem>(id);
    // A missing row or one of another type reads as white.
    return row ? row->Colour() : RGB(255, 255, 255);
}

void COptionsRows::SetItemBrowserFont(int id, std::wstring description)
{
    if (auto* row = Find<COptionsIEFontItem>(id)) {
        row->SetDescription(std::move(description));
        Shown(*row);
    }
}

std::wstring COptionsRows::GetItemBrowserFont(int id) const
{
    const auto* row = Find<COptionsIEFontItem>(id);
    return row ? row->Description() : std::wstring();
}

void COptionsRows::SetItemFont(int id, const LOGFONTW& font)
{
    if (auto* row = Find<COptionsFontItem>(id)) {
        row->SetFont(font);
        Shown(*row);
    }
}

bool COptionsRows::GetItemFont(int id, LOGFONTW& font) const
{
    const auto* row = Find<COptionsFontItem>(id);
    // font is left untouched when false is returned.
    if (!row)
        return false;
    font = row->Font();
    return true;
}

void COptionsRows::SetItemDependsOn(int id, int controllingId, int enablingValue)
{
    // Entries are appended without merging, so duplicates are each evaluated. If the controlling
    // row is not added yet, the dependency first applies at that row's next value or enabled
    // change, because AddItem does not evaluate dependencies.
    dependencies_.push_back({id, controllingId, enablingValue});
    if (const COptionsItem* controller = FindItem(controllingId))
        UpdateDependents(*controller);
}

void COptionsRows::UpdateDependents(const COptionsItem& controller, int depth)
{
    // Calls at depths 0 through 16 run, so a chain is followed at most 17 links from the changed
    // row, and a loop ends here instead of overflowing the stack.
    if (depth > kMaxDependencyDepth)
        return;
    for (const Dependency& dependency : dependencies_) {
        if (dependency.controllingId != controller.Id())
            continue;
        COptionsItem* dependent = FindItem(dependency.id);
        if (!dependent)
            continue;
        // Example: with enablingValue kOptionYes, the dependent is on only while the controller is
        // enabled and its Value() equals kOptionYes; a greyed controller turns it off whatever its
        // value.
        const bool enabled = controller.Enabled() && controller.Value() == dependency.enablingValue;
        // Rows whose state does not flip are skipped with no redraw or recursion, so only real
        // changes spread further down a chain.
        if (enabled == dependent->Enabled())
            continue;
        if (!enabled && dependent->Editing())
            dependent->EndEdit(nullptr);
        dependent->SetEnabledFlag(enabled);
        Shown(*dependent);
        // The dependent now acts as a controller for its own dependents, one level deeper.
        UpdateDependents(*dependent, depth + 1);
    }
}
