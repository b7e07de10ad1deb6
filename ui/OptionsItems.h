// The row types of the options list. Each is created by the owner with its
// constructor, configured (choices, range, filter), added to the list with
// COptionsRows::AddItem and then given its value through COptionsRows.
#pragma once

#include "ui/OptionsItem.h"
#include "ui/SubclsWnd.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A bold title over a group of rows.
class COptionsHeaderItem : public COptionsItem {
public:
    COptionsHeaderItem(int id, std::wstring label);
    void Draw(HDC dc, const RECT& row, UINT state, int labelWidth) override;
};

// Yes or No, chosen from a small menu; Enter toggles.
class COptionsYesNoItem : public COptionsItem {
public:
    COptionsYesNoItem(int id, std::wstring label);
    // Anything but kOptionYes is No.
    void SetYesNo(int value);
    int YesNo() const { return Value(); }

    bool BeginEdit(HWND list, const RECT& row, int labelWidth) override;
    void Activate(HWND list, const RECT& row) override;
    void EndEdit(HWND focus) override;
    void MoveEditor(const RECT& row, int labelWidth) override;
    void EditorCommand(HWND list, WORD controlId, WORD code, HWND control) override;
    bool Editing() const override { return static_cast<bool>(button_); }
    bool OwnsWindow(HWND window) const override { return window && window == button_.get(); }

private:
    void Choose(int value);
    CEditorWindow button_;
};

// A whole number within a range, edited with a spin box; Enter adds one,
// wrapping from the maximum to the minimum.
class COptionsUpDownItem : public COptionsItem {
public:
    COptionsUpDownItem(int id, std::wstring label, int minimum, int maximum);
    // Clamped to the range.
    void SetNumber(int value);
    int Number() const { return Value(); }
    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }

    bool BeginEdit(HWND list, const RECT& row, int labelWidth) override;
    void Activate(HWND list, const RECT& row) override;
    void EndEdit(HWND focus) override;
    void MoveEditor(const RECT& row, int labelWidth) override;
    bool Editing() const override { return static_cast<bool>(edit_); }
    bool OwnsWindow(HWND window) const override;

private:
    int minimum_;
    int maximum_;
    CEditorWindow edit_;
    CEditorWindow spin_;
    std::unique_ptr<CSubclsWnd> hook_;
};

// One of a list of texts; Enter selects the next one, wrapping.
class COptionsCBoxItem : public COptionsItem {
public:
    COptionsCBoxItem(int id, std::wstring label);
    void AddChoice(std::wstring text);
    // Empties the list (the value shows empty until a choice is set).
    void ClearChoices();
    // An index outside the list shows an empty value.
    void SetChoice(int index);
    // Case-insensitive; false when no choice has that text.
    bool SelectChoice(const std::wstring& text);
    int Choice() const { return Value(); }
    std::wstring ChoiceText() const;
    int ChoiceCount() const { return static_cast<int>(choices_.size()); }

    bool BeginEdit(HWND list, const RECT& row, int labelWidth) override;
    void Activate(HWND list, const RECT& row) override;
    void EndEdit(HWND focus) override;
    void MoveEditor(const RECT& row, int labelWidth) override;
    void EditorCommand(HWND list, WORD controlId, WORD code, HWND control) override;
    bool Editing() const override { return static_cast<bool>(box_); }
    bool OwnsWindow(HWND window) const override;

private:
    void Commit();
    std::vector<std::wstring> choices_;
    CEditorWindow box_;
    std::unique_ptr<CSubclsWnd> hook_;
};

// An editable list of texts (shown as "n entries"), with Add and Remove
// buttons beside the field. The owner's check function decides whether a text
// may be added (add = true) or removed, and is the owner's only notice of
// the change; without one nothing is added or removed.
class COptionsCBoxEditItem : public COptionsItem {
public:
    using CheckFunction =
        std::function<bool(HWND field, bool add, const std::wstring& text, COptionsCBoxEditItem& row)>;
    COptionsCBoxEditItem(int id, std::wstring label, CheckFunction check);
    void AddEntry(std::wstring text);
    const std::vector<std::wstring>& Entries() const { return entries_; }

    bool BeginEdit(HWND list, const RECT& row, int labelWidth) override;
    void EndEdit(HWND focus) override;
    void MoveEditor(const RECT& row, int labelWidth) override;
    void EditorCommand(HWND list, WORD controlId, WORD code, HWND control) override;
    bool Editing() const override { return static_cast<bool>(box_); }
    bool OwnsWindow(HWND window) const override;

    // What the Add and Remove buttons do with the text in the field.
    void AddTyped();
    void RemoveTyped();

private:
    void UpdateCountText();
    HWND Field() const;
    CheckFunction check_;
    std::vector<std::wstring> entries_;
    CEditorWindow box_;
    CEditorWindow add_;
    CEditorWindow remove_;
    std::unique_ptr<CSubclsWnd> keys_;
};

// A line of text; in password mode the value shows only whether one is set,
// and the field opens empty.
class COptionsEditItem : public COptionsItem {
public:
    COptionsEditItem(int id, std::wstring label, bool password = false);
    void SetText(std::wstring text);
    const std::wstring& Text() const { return text_; }
    bool Password() const { return password_; }

    bool BeginEdit(HWND list, const RECT& row, int labelWidth) override;
    void EndEdit(HWND focus) override;
    void MoveEditor(const RECT& row, int labelWidth) override;
    bool Editing() const override { return static_cast<bool>(edit_); }
    bool OwnsWindow(HWND window) const override { return window && window == edit_.get(); }

protected:
    COptionsEditItem(unsigned type, int id, std::wstring label);
    virtual RECT EditorRect(const RECT& row, int labelWidth) const;
    HWND EditField() const { return edit_.get(); }
    CEditorWindow& EditWindow() { return edit_; }

private:
    void ShowText();
    std::wstring text_;
    bool password_ = false;
    CEditorWindow edit_;
    std::unique_ptr<CSubclsWnd> keys_;
};

// A text with a browse button inside the right edge of its field; the button
// (and Enter) calls Browse.
class COptionsEditBtnItem : public COptionsEditItem {
public:
    COptionsEditBtnItem(int id, std::wstring label);

    bool BeginEdit(HWND list, const RECT& row, int labelWidth) override;
    void Activate(HWND list, const RECT& row) override;
    void EndEdit(HWND focus) override;
    void MoveEditor(const RECT& row, int labelWidth) override;
    void EditorCommand(HWND list, WORD controlId, WORD code, HWND control) override;
    bool OwnsWindow(HWND window) const override;

protected:
    COptionsEditBtnItem(unsigned type, int id, std::wstring label);
    // Asks the user for a new text, starting from `text`; false to keep it.
    virtual bool Browse(HWND owner, std::wstring& text);
    // The text after a browse that chose `chosen`: appended after "," with
    // the multiple-values flag, otherwise in place of the old one.
    static std::wstring Combine(const std::wstring& old, const std::wstring& chosen, bool multiple);
    // The first of several values: the text up to the first ",".
    static std::wstring FirstValue(const std::wstring& text);

private:
    CEditorWindow button_;
};

// A file path (or several, separated by ","), chosen with the file dialog.
class COptionsFileEditItem : public COptionsEditBtnItem {
public:
    // `filter` is a file-dialog filter: pairs of texts, each ending in "\0".
    COptionsFileEditItem(int id, std::wstring label, std::wstring filter, bool multiple = false);
    static std::wstring CombineForTest(const std::wstring& old, const std::wstring& chosen, bool multiple)
    {
        return Combine(old, chosen, multiple);
    }

protected:
    COptionsFileEditItem(unsigned type, int id, std::wstring label, std::wstring filter, bool multiple);
    bool Browse(HWND owner, std::wstring& text) override;

private:
    std::wstring filter_;
    bool multiple_;
};

// A folder path (or several), chosen with the folder browser.
class COptionsFolderEditItem : public COptionsEditBtnItem {
public:
    COptionsFolderEditItem(int id, std::wstring label, bool multiple = false);

protected:
    bool Browse(HWND owner, std::wstring& text) override;

private:
    bool multiple_;
};

// A sound file: a file row whose right click plays the file (when it is an
// existing file) through the player the owner gives.
class COptionsSoundFileItem : public COptionsFileEditItem {
public:
    using Player = std::function<void(const std::wstring& file)>;
    COptionsSoundFileItem(int id, std::wstring label, std::wstring filter, Player player);
    void ContextClick(HWND list, const RECT& row) override;

private:
    Player player_;
};

// A few lines of explanation across the whole row.
class COptionsInfoTipItem : public COptionsItem {
public:
    // `lines` rows of text high.
    COptionsInfoTipItem(int id, std::wstring text, int lines = 2);
    void Draw(HDC dc, const RECT& row, UINT state, int labelWidth) override;
};

// A button across the row: icon and label; a click anywhere on it sends the
// click notification.
class COptionsClickItem : public COptionsItem {
public:
    // `iconId` is an icon of the media library, 0 for none.
    COptionsClickItem(int id, std::wstring label, int iconId);
    void Draw(HDC dc, const RECT& row, UINT state, int labelWidth) override;
    bool BeginEdit(HWND list, const RECT& row, int labelWidth) override;

private:
    int iconId_;
};

// A label and a value that cannot be edited; clicking it sends the click
// notification.
class COptionsStaticItem : public COptionsItem {
public:
    COptionsStaticItem(int id, std::wstring label, std::wstring value = {});
    bool BeginEdit(HWND list, const RECT& row, int labelWidth) override;
};

// A row whose value is chosen in a dialog: while edited it shows a small
// arrow button at its right end that calls ButtonClicked.
class COptionsCustomItem : public COptionsItem {
public:
    bool BeginEdit(HWND list, const RECT& row, int labelWidth) override;
    void Activate(HWND list, const RECT& row) override;
    void EndEdit(HWND focus) override;
    void MoveEditor(const RECT& row, int labelWidth) override;
    void EditorCommand(HWND list, WORD controlId, WORD code, HWND control) override;
    bool Editing() const override { return static_cast<bool>(button_); }
    bool OwnsWindow(HWND window) const override { return window && window == button_.get(); }

protected:
    COptionsCustomItem(unsigned type, int id, std::wstring label);
    // May move or resize the button's rectangle.
    virtual void PlaceButton(RECT& button) { (void)button; }
    virtual void ButtonClicked(HWND list, const RECT& row) = 0;

private:
    RECT ButtonRect(const RECT& row);
    CEditorWindow button_;
    RECT row_ = {};
};

// The font of the HTML pages, kept as the text that describes it; the
// owner's chooser (a dialog that previews the page) gives a new one.
class COptionsIEFontItem : public COptionsCustomItem {
public:
    // Asks the user, starting from `description`; false to keep it.
    using Chooser = std::function<bool(HWND owner, std::wstring& description)>;
    COptionsIEFontItem(int id, std::wstring label, Chooser chooser);
    void SetDescription(std::wstring description);
    const std::wstring& Description() const { return ValueText(); }

protected:
    void ButtonClicked(HWND list, const RECT& row) override;

private:
    Chooser chooser_;
};

// A plug-in: its name in bold over its details, across the row; the button
// runs the owner's action for it.
class COptionsPluginInfoItem : public COptionsCustomItem {
public:
    using Action = std::function<void(HWND owner, COptionsPluginInfoItem& row)>;
    COptionsPluginInfoItem(int id, std::wstring name, std::wstring details, Action action);
    void Draw(HDC dc, const RECT& row, UINT state, int labelWidth) override;

protected:
    void ButtonClicked(HWND list, const RECT& row) override;

private:
    Action action_;
};

// A colour, shown as "R:%d, G:%d, B:%d", chosen with the colour dialog.
class COptionsColourItem : public COptionsCustomItem {
public:
    COptionsColourItem(int id, std::wstring label);
    void SetColour(COLORREF colour);
    COLORREF Colour() const { return static_cast<COLORREF>(Value()); }

protected:
    void ButtonClicked(HWND list, const RECT& row) override;
};

// A font, shown as "Face, n pt", chosen with the font dialog.
class COptionsFontItem : public COptionsCustomItem {
public:
    COptionsFontItem(int id, std::wstring label);
    void SetFont(const LOGFONTW& font);
    const LOGFONTW& Font() const { return font_; }
    // The text a font is shown as.
    static std::wstring Describe(const LOGFONTW& font);

protected:
    void ButtonClicked(HWND list, const RECT& row) override;

private:
    LOGFONTW font_ = {};
};
