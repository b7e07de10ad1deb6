// CMainBLPane: the main window's pane while an account is on line. For every
// signed-on account it lists a header row (the control panel: own icon,
// name, status, status message, buttons), then the account's groups and,
// under each expanded group, its buddies.
//
// The rows are a model (CBuddyListRows): the pane reads what the model needs
// from the AIM layer, hands each event to it, and its list box
// (CBuddyListBox) applies the operations the model answers with; the list
// box only shows the rows and is never read to learn what a row is. The
// pane's other parts are classes of their own: the painter
// (CBuddyListPainter), the commands of menus and clicks with every hand-off
// to other windows (CBuddyListMenus), dragging rows (CBuddyListDragDrop),
// hovering and tips (CBuddyListTips) and the status line editor
// (CEditStatusText). Whatever a row shows is read from the layer when
// it is drawn.
#pragma once

#include "aim/BuddyListEvents.h"
#include "base/Features.h"
#include "buddylist/AccountWindows.h"
#include "buddylist/BLSettings.h"
#include "buddylist/BuddyListBox.h"
#include "buddylist/BuddyListDragDrop.h"
#include "buddylist/BuddyListLayout.h"
#include "buddylist/BuddyListMenus.h"
#include "buddylist/BuddyListPainter.h"
#include "buddylist/BuddyListRows.h"
#include "buddylist/BuddyListTips.h"
#include "buddylist/BuddyOrder.h"
#include "dialogs/EditStatusText.h"
#include "status/StatusService.h"
#include "ui/PaneWnd.h"

#include <wrl/client.h>

#include <string>
#include <vector>

constexpr int kBuddyListPaneControlId = 3;
constexpr int kBuddyListControlId = 1;

class CMainBLPane : public CPaneWnd, public IBuddyListEvents {
public:
    using PresenceIcons = BuddyPresenceIcons;

    CMainBLPane();
    ~CMainBLPane() override;

    // The pane (control id 3) over `parent`, its list (control id 1) and
    // its status editor. False after the error box.
    bool Create(HWND parent);
    int PaneId() const override { return 0; }

    // IBuddyListEvents, by connection.
    void AddIdentity(CAIMConnection* connection) override;
    void RemoveIdentity(CAIMConnection* connection) override;
    void Reset() override;
    void RebuildIdentity(CAIMConnection* connection) override;
    void OnGroupRemoved(CAIMConnection* connection, AIMCC::IAccGroup* group) override;
    void OnBuddyAdded(CAIMConnection* connection, AIMCC::IAccGroup* group, AIMCC::IAccUser* buddy) override;
    void OnBuddyRemoved(CAIMConnection* connection, AIMCC::IAccGroup* group, AIMCC::IAccUser* buddy) override;
    void OnBuddyMoved(CAIMConnection* connection, AIMCC::IAccGroup* from, AIMCC::IAccGroup* to,
                      AIMCC::IAccUser* buddy) override;
    void OnGroupChanged(CAIMConnection* connection, AIMCC::IAccGroup* group, long code) override;
    void OnBuddyChanged(CAIMConnection* connection, AIMCC::IAccUser* buddy, long property) override;
    void Redraw() override;

    // The same by session object. `primary`: the first account, whose
    // settings the list follows.
    void AddSession(AIMCC::IAccSession* session, bool primary);
    void RemoveSession(AIMCC::IAccSession* session);
    void RebuildSession(AIMCC::IAccSession* session);
    void GroupRemoved(AIMCC::IAccSession* session, AIMCC::IAccGroup* group);
    void BuddyAdded(AIMCC::IAccSession* session, AIMCC::IAccGroup* group, AIMCC::IAccUser* buddy);
    void BuddyRemoved(AIMCC::IAccSession* session, AIMCC::IAccGroup* group, AIMCC::IAccUser* buddy);
    void BuddyMoved(AIMCC::IAccSession* session, AIMCC::IAccGroup* from, AIMCC::IAccGroup* to,
                    AIMCC::IAccUser* buddy);
    void GroupChanged(AIMCC::IAccSession* session, AIMCC::IAccGroup* group, long code);
    void BuddyChanged(AIMCC::IAccSession* session, AIMCC::IAccUser* buddy, long property);

    // Collapses or expands an account's rows ("ViewIdentity"), or a group's.
    void ToggleIdentity(int headerRow);
    void ToggleGroup(int groupRow);
    // Re-reads the settings of the first account, then order, heights and
    // drawing.
    void ReloadSettings();
    // Every row's height with the current fonts, then a redraw.
    void Refresh();
    // Selects a buddy's row (expanding its group); false when not listed.
    bool FindBuddy(const std::wstring& screenName);
    // Flips whether offline buddies are shown and tells every account's layer.
    void ToggleOfflineBuddies();
    // The main menu's row commands: what the selected row is, editing it
    // (group editor or buddy panel) and deleting it after asking.
    BLRowKind SelectedRowKind() const;
    // The account of the selected row; null when nothing is selected.
    AIMCC::IAccSession* SelectedSession() const;
    void DeleteSelectedRow();
    // Back to the default colours and fonts (after asking), stored for the
    // first account.
    void ResetColoursAndFonts();

    // The features the program has: the menus grey the items of the others.
    void SetFeatures(const CFeatureSet& features) { features_ = features; }
    const CFeatureSet& Features() const { return features_; }
    // The status menu a header's status part opens; none greys it.
    void SetStatusService(IStatusService* status) { status_ = status; }
    IStatusService* StatusService() const { return features_.Has(Feature::StatusMenu) ? status_ : nullptr; }
    // The account windows the menus and the status line editor open.
    void SetAccountWindows(const AccountWindows& windows);
    const AccountWindows& Windows() const { return windows_; }
    CBuddyListMenus& Menus() { return menus_; }
    // Whether the rows fill the main window's height by themselves.
    bool AutoHeightActive() const { return settings_.autoHeight.enabled && !sessions_.empty(); }

    // The rows as they stand, from the model.
    const CBuddyListRows& Rows() const { return rows_; }
    HWND ListHwnd() const { return list_.Hwnd(); }
    int RowCount() const { return rows_.RowCount(); }
    BLRowKind RowKind(int row) const { return rows_.Row(row).kind; }
    std::wstring RowText(int row) const { return rows_.Row(row).Text(); }
    int RowHeight(int row) const { return Heights().Of(rows_.Row(row)); }
    AIMCC::IAccSession* SessionOfRow(int row) const;
    int GroupRowOf(int row) const { return rows_.GroupRowOf(row); }
    // The layer's objects a row stands for (null when it stands for none).
    Microsoft::WRL::ComPtr<AIMCC::IAccGroup> GroupOfRow(int row) const;
    Microsoft::WRL::ComPtr<AIMCC::IAccUser> BuddyOfRow(int row) const;
    // The selected buddy rows, in list order.
    std::vector<int> SelectedBuddyRows() const;
    const BLSettings& CurrentSettings() const { return settings_; }
    const BLColsFonts& ColsFonts() const { return painter_.ColsFonts(); }

    // Heights of the kinds of row with the current fonts.
    int HeaderHeight() const { return painter_.HeaderHeight(); }
    int GroupHeight() const { return painter_.GroupHeight(); }
    int BuddyHeight(bool withMessage) const { return painter_.BuddyHeight(withMessage); }

    // What a group row's caption and a buddy row's presence icons show.
    std::wstring GroupCaption(AIMCC::IAccSession* session, AIMCC::IAccGroup* group) const
    {
        return painter_.GroupCaption(session, group);
    }
    PresenceIcons PresenceOf(AIMCC::IAccSession* session, AIMCC::IAccUser* buddy) const
    {
        return painter_.PresenceOf(session, buddy);
    }

    // Drag and drop as the list reports it, by row.
    bool CanDragRow(int row) const { return dragDrop_.CanDragRow(row); }
    bool IsValidDropTarget(int source, int target) const { return dragDrop_.IsValidDropTarget(source, target); }
    void DropRow(int source, int target) { dragDrop_.DropRow(source, target); }

    // Hit test in list client coordinates: the row and its part.
    int HitTest(POINT client, int* part) const;
    int HoverRow() const { return tips_.HoverRow(); }
    // The text of the tip the pane shows itself ("" while none shows).
    const std::wstring& TipText() const { return tips_.TipText(); }
    // Hides the pane's own tip and the buddy info tip.
    void HideTips() { tips_.Hide(); }
    void RedrawRow(int row);
    // Opens the status line editor over the header row's message line.
    void EditStatusMessage(int headerRow);
    CEditStatusText& StatusEditor() { return statusEditor_; }

    // Runs the main window's automatic height now.
    void AdjustMainWindowHeight();

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The model's rows in the list box.
    void Apply(const BLRowOps& ops);
    BLRowHeights Heights() const;
    int RowsHeight() const;
    AIMCC::IAccSession* SessionOf(const BLAccountNode* account) const;
    BuddyListRules CurrentRules() const;
    void RedrawGroup(AIMCC::IAccSession* session, const std::wstring& group);

    void Layout();
    void SetSettingsFromPrimary();
    void ApplyTaskbarButtonStyle();
    int SelectedRow() const;

    // The window procedure's parts (MainBLPaneInput.cpp).
    void OnDrawItem(const DRAWITEMSTRUCT* item);
    LRESULT OnListCommand(WORD code, LPARAM lParam);
    int RowAtScreen(POINT screen) const;
    // The status line editor of `session` is gone.
    void OnStatusEditClosed(AIMCC::IAccSession* session);
    void OnListChanged();

    CBuddyListBox list_;
    CEditStatusText statusEditor_;
    AccountWindows windows_;
    std::vector<Microsoft::WRL::ComPtr<AIMCC::IAccSession>> sessions_;
    std::wstring primaryName_;
    BLSettings settings_;
    CBuddyListRows rows_;
    CBuddyListPainter painter_{settings_};
    CFeatureSet features_;
    IStatusService* status_ = nullptr;
    CBuddyListMenus menus_{*this};
    CBuddyListDragDrop dragDrop_{*this};
    CBuddyListTips tips_{*this};
    // While above 0, the list's changes do not resize the main window.
    int heightSuspended_ = 0;
};

// The pane the main window holds (null before it exists).
CMainBLPane* BuddyListPaneObject();
