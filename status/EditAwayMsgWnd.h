// CEditAwayMsgWnd: the window where the user keeps the library of away
// messages of one account. On the left the categories (the last row stands
// for the messages without category) and the listed messages; on the
// right the category and title of the message being written and the
// message editor in its simple form. Save stores the message; the lists'
// context menus set the default, delete, move and list by category.
//
// What the lists show is computed from the store (rows_ and categories_);
// the list boxes are never read back to learn what a row is. Everything is
// written to the settings file at once, so the status menu sees each
// change when it opens next.
#pragma once

#include "conversation/IEInputWnd.h"
#include "status/AwayMessageStore.h"
#include "ui/SubclsWnd.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAIMConnection;

class CEditAwayMsgWnd : public CSubclsWnd {
public:
    enum ControlId : int {
        kCategoryList = 2,
        kMessageList = 4,
        kCategoryField = 6,
        kTitleField = 8,
        kEditorId = 10,
        kSaveButton = 11,
        kNewButton = 12,
        kCloseButton = 13,
        kCategoriesLabel = 20,
        kMessagesLabel,
        kCategoryLabel,
        kTitleLabel,
    };
    // The message list's context menu.
    enum MessageCommand : UINT { kMessageDelete = 5, kMessageSetDefault = 6 };
    // The category list's context menu.
    enum CategoryCommand : UINT {
        kCategoryUp = 1,
        kCategoryDown = 2,
        kCategoryListOnly = 3,
        kCategoryListAll = 4,
        kCategoryDelete = 5,
        kCategoryRename = 7,
    };
    // The category list's row for the messages without category.
    static constexpr int kUncategorized = -1;

    CEditAwayMsgWnd();
    ~CEditAwayMsgWnd() override;

    // Opens the window for `connection`'s account, or brings it forward
    // (for that account) when it is open. False after the error box.
    bool Open(CAIMConnection* connection);

    // The Save button: true when the message was stored; otherwise the user
    // was told why and nothing was written.
    bool Save();
    // The New button: empty fields and editor.
    void StartNew();
    // Shows the message of a row of the message list in the fields.
    void ShowMessage(int row);
    void SetFields(const std::wstring& category, const std::wstring& title);

    // The context menus of a row, as they would open, and their commands.
    HMENU BuildMessageMenu(int row) const;
    HMENU BuildCategoryMenu(int row) const;
    void RunMessageCommand(int row, UINT command);
    void RunCategoryCommand(int row, UINT command);

    // The rows of the two lists: the categories (the last one, marked
    // kUncategorized, without a name) and the messages listed now.
    const std::vector<std::wstring>& CategoryRows() const { return categories_; }
    const std::vector<AwayMessageRef>& MessageRows() const { return rows_; }
    CIEInputWnd* Editor() const { return editor_.get(); }
    const std::wstring& Identity() const { return identity_; }

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool CreateControls();
    void Layout();
    // Reads the categories again and lists the messages of `listed`
    // (every category when empty), keeping `select` selected when listed.
    void Reload(const std::optional<AwayMessageRef>& select = std::nullopt);
    void FillLists(const std::optional<AwayMessageRef>& select);
    std::wstring FieldText(int id) const;
    // Tells the user why a name cannot be stored; true when it can.
    bool CheckName(const std::wstring& name, int field);
    // The marker of a category row: its index, or kUncategorized.
    int CategoryMarker(int row) const;
    void OnCommand(int id, int code);
    void OnContextMenu(HWND control, POINT screen);
    void DeleteCategoryRow(int row);
    void Close();

    std::wstring identity_;
    CAIMConnection* connection_ = nullptr;
    std::unique_ptr<CIEInputWnd> editor_;
    std::vector<std::wstring> categories_;
    std::vector<AwayMessageRef> rows_;
    // The category whose messages are listed (a marker), or all of them.
    std::optional<int> listed_;
};
