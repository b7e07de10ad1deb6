// CMainWnd: the program's one application window. It carries the menu bar,
// the notice bar and one visible pane at a time (sign-on, sign-on progress,
// buddy list), paints the background the bars and panes stand on, keeps its
// placement under "WndPos"/"Main", snaps to screen edges, and only hides when
// closed: the program lives on in the notification area.
#pragma once

#include "aim/MainPanes.h"
#include "aim/SignOnPane.h"
#include "base/ScopedHandle.h"
#include "buddylist/InfoBar.h"
#include "buddylist/MainBLPane.h"
#include "buddylist/MenuBarWnd.h"
#include "buddylist/ScreenDock.h"
#include "ui/ColourPickerMenu.h"
#include "ui/CommandTable.h"
#include "ui/PaneWnd.h"

#include <functional>
#include <memory>


// Identifies the pane kinds to outsiders (WM_USER to the main window).
constexpr int kSignOnPaneId = kSignOnPaneKindId;
constexpr int kSignOnProgressPaneId = kSignOnStatePaneKindId;

// A pane that only says which one it is, until its feature fills it.
class CIdentifiedPane : public CPaneWnd {
public:
    explicit CIdentifiedPane(int paneId) : paneId_(paneId) {}
    int PaneId() const override { return paneId_; }

private:
    int paneId_;
};

class CMainWnd : public CScreenDock, public IMainPanes {
public:
    CMainWnd();
    ~CMainWnd() override;

    // Registers the class, creates the window owned by `owner` (the
    // notification-area window), its bars and panes, restores the placement
    // and shows it. `shown` runs once the window shows its sign-on pane and
    // before the panes of the later stages exist: start-up work that nothing
    // on screen needs yet goes there. Shows the error box and returns false
    // on failure.
    bool Create(HWND owner, const std::function<void()>& shown = nullptr);

    void SetBackgroundColor(COLORREF color);
    void SetTextColor(COLORREF color);
    // 1 shows, 0 hides, -1 follows "General"/"ShowMainMenu".
    void ShowMenuBar(int show);

    // The features this build has: the menu's commands that lead to others
    // are greyed. Set before Create.
    void SetFeatures(const CFeatureSet& features)
    {
        features_ = features;
        buddyListPane_.SetFeatures(features);
    }
    const CFeatureSet& Features() const { return features_; }
    // The status feature: the status menu of the list's accounts and the
    // away-message editor of the main menu. Set before Create.
    void SetStatusService(IStatusService* status)
    {
        status_ = status;
        buddyListPane_.SetStatusService(status);
    }
    // Opens an IM with a screen name that another instance of the program
    // handed over; none means such requests are refused.
    void SetOpenImHandler(std::function<void(const std::wstring&)> handler) { openIm_ = std::move(handler); }
    // Shows the buddy events view (the main menu's item); none leaves the
    // item greyed.
    void SetBuddyEventsHandler(std::function<void()> handler) { buddyEvents_ = std::move(handler); }
    // Opens the settings window; without it the settings command is greyed.
    void SetSettingsHandler(std::function<void()> handler) { settings_ = std::move(handler); }
    // The account windows the menus open (profile editor, web page status).
    void SetAccountWindows(const AccountWindows& windows) { buddyListPane_.SetAccountWindows(windows); }

    // The main menu's command table (exposed for tests, which walk the menu).
    static const CCommandTable<CMainWnd>& Commands();
    HMENU Menu() const { return menu_; }
    // The colour submenu's picker (null while there is no menu or the
    // build has no colour picker).
    CColourPickerMenu* ColourPicker() const { return colourPicker_.get(); }
    // Enables and checks the items of one of the main menu's popups, as when
    // it opens; `position` is the popup's place in the menu bar.
    void OnInitMenuPopup(HMENU popup, int position);
    // Runs a command of the main menu as when it is chosen.
    void OnCommand(int id);

    // Shows the window in front (tray icon double-click, second start).
    void ShowInFront();
    // The settings window wrote new values: the list, the menu bar and the
    // window's place in the z-order follow them.
    void SettingsApplied();

    // Paints the background again (a theme came or went) and redraws the
    // window with all its children.
    void RefreshBackground();

    // Notices above the pane (sign-on errors and the like).
    void AddNotice(HICON icon, const std::wstring& text) override;
    void ClearNotices() override;
    std::vector<std::wstring> NoticeTexts() const { return infoBar_ ? infoBar_->Texts() : std::vector<std::wstring>(); }

    HWND PanesWindow() const override { return Hwnd(); }
    CMainSignOnPane* SignOnPane() override { return &signOnPane_; }
    CMainSignOnStatePane* SignOnProgressPane() override { return &progressPane_; }
    CPaneWnd* BuddyListPane() override { return &buddyListPane_; }
    IBuddyListEvents* BuddyList() override { return &buddyListPane_; }
    COLORREF BackgroundColor() const { return background_; }
    COLORREF GradientColor() const { return gradient_; }
    COLORREF TextColor() const { return text_; }
    const CMenuBarWnd* MenuBar() const { return menuBar_.get(); }

    // The area of the client that panes cover: below the menu bar and the
    // notice bar.
    RECT PaneArea() const;

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void RebuildBackground();
    void Layout();
    // The saved placement, made fit to show; false when none is saved.
    static bool ReadMainPlacement(WINDOWPLACEMENT& placement);
    // Applies the saved placement, or shows the window at its default size
    // when there is none.
    void RestorePlacement(const WINDOWPLACEMENT* placement);
    HMENU BuildMenu();
    HMENU BuildColourMenu();
    // The account the list's selection belongs to, else the primary one:
    // what the main menu's account commands act on.
    AIMCC::IAccSession* SelectedOrPrimarySession() const;

    void CmdViewSwitch(UINT id);
    void CmdHide(UINT id);
    void CmdExit(UINT id);
    void CmdHelp(UINT id);
    void CmdSignOff(UINT id);
    void CmdHideOffline(UINT id);
    void CmdResetColours(UINT id);
    void CmdColour(UINT id);
    // Target 0 is the background, 1 the text; kNoColour changes nothing.
    void ApplyColour(int target, COLORREF colour);
    void DestroyMainMenu();
    void CmdDeleteRow(UINT id);
    void CmdAwayMessages(UINT id);
    void CmdImportList(UINT id);
    void CmdExportList(UINT id);
    void CmdEditProfile(UINT id);
    void CmdNewIm(UINT id);
    void CmdNewChat(UINT id);
    void CmdBuddyEvents(UINT id);
    void CmdSettings(UINT id);
    void ToggleViewSwitch(const wchar_t* key);
    int PopupPosition(HMENU popup) const;
    LRESULT OnCopyData(const COPYDATASTRUCT* data);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnWindowPosChanging(WINDOWPOS* pos);
    void OnClose();
    LRESULT OnSysCommand(HWND hwnd, WPARAM command, LPARAM lParam);
    void OnPaint(HWND hwnd);

    CFeatureSet features_;
    IStatusService* status_ = nullptr;
    std::function<void(const std::wstring&)> openIm_;
    std::function<void()> buddyEvents_;
    std::function<void()> settings_;
    std::unique_ptr<CMenuBarWnd> menuBar_;
    HMENU menu_ = nullptr;
    // The View menu's colour submenu; it lives as long as the menu.
    std::unique_ptr<CColourPickerMenu> colourPicker_;
    COLORREF background_ = 0xF9F6EC;
    COLORREF text_ = 0;
    COLORREF gradient_ = 0;
    bool inMenuLoop_ = false;
    CMainSignOnPane signOnPane_;
    CMainSignOnStatePane progressPane_;
    CMainBLPane buddyListPane_;
    std::unique_ptr<CInfoBar> infoBar_;
};

// The program's main window (null before start-up created it).
CMainWnd* MainWindow();
void SetMainWindow(CMainWnd* window);

// The gradient colour that goes with a background colour: lighter for a
// dark background, darker for a light one.
COLORREF GradientFor(COLORREF background);

// The position a window may take on a monitor: a rectangle that is on no
// monitor's work area any more is moved into the nearest one.
RECT KeepOnScreen(const RECT& rect);
