// CGroupMsgWnd: the one tabbed message window of the process. Conversation
// windows that the user wants grouped become its pages: each is made a
// child of this window, one tab per conversation, and the page in front
// lends this window its menu bar. A tab dragged out of the strip becomes a
// window of its own again; the window closes with its last tab.
//
// Which tabs there are, their order, pictures and blinking live in a
// CGroupTabList; this class mirrors the list into its tab control.
#pragma once

#include "base/ScopedHandle.h"
#include "conversation/GroupTabList.h"
#include "ui/SubclsWnd.h"
#include "ui/TabWnd.h"
#include "ui/WindowIcons.h"

#include <windows.h>

#include <string>

class CChatWnd;

class CGroupMsgWnd : public CSubclsWnd {
public:
    static constexpr int kTabControlId = 100;
    static constexpr UINT_PTR kFlashTimer = 100;
    static constexpr UINT kFlashMs = 500;
    // The tab's context menu.
    enum : UINT { kNewImItem = 1, kCloseTabItem = 2, kCloseOthersItem = 3 };
    // The margin the page overlaps the tab control's display area by.
    static constexpr int kPageOverlap = 4;

    // The process's container; its window is made on first use.
    static CGroupMsgWnd& Instance();
    // The container while its window exists, else null.
    static CGroupMsgWnd* Existing();

    // Takes `window` in as a tab (its index; an error when the container
    // cannot be made). The container is shown unless `show` is false, or
    // only the page placed when it is already up and the user's focus
    // setting keeps the front tab in front.
    int AddConversation(CChatWnd* window, bool activate, bool show = true);
    // Takes the tab away (the window is being destroyed); returns how many
    // tabs remain.
    int RemoveConversation(CChatWnd* window);
    // Takes the tab away and makes the window a window of its own again,
    // hidden.
    void DetachConversation(CChatWnd* window);

    void SelectTab(int index);
    void SelectConversation(CChatWnd* window);
    // Ctrl+Tab (+1) and Ctrl+Shift+Tab (-1).
    void CycleTab(int step);
    // Typing state 2 shows the typing picture; anything else the
    // conversation's name and its buddy's presence. A blinking tab keeps
    // blinking unless `force`.
    void UpdateTab(CChatWnd* window, long typingState, bool force);
    // A message arrived in `window`'s tab.
    void NotifyIncoming(CChatWnd* window);
    void UpdateTitle();
    void ShowContainer(bool activate);
    // "ShowTabsAlways" changed.
    void ApplyTabsAlways();
    void Close();

    bool Holds(const CChatWnd* window) const { return tabs_.Holds(window); }
    CChatWnd* ActivePage() const;
    const CGroupTabList& Tabs() const { return tabs_; }
    HWND TabControl() const { return tabControl_.Hwnd(); }
    bool StripShown() const;
    // The tab at `index` leaves as a window of its own at `screen`; the
    // container closes when it was the last.
    void DetachTabAt(int index, POINT screen);

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CGroupMsgWnd() = default;

    bool Create();
    bool MsgSetting(const wchar_t* key) const;
    int MsgSettingInt(const wchar_t* key) const;
    void InsertControlTab(int index);
    void RefreshControlTab(int index);
    void ShowStrip(bool show);
    void Layout();
    void ShowMenuOf(CChatWnd* window);
    void OnSelectionChanged();
    void OnFlashTimer();
    bool OnTabCommand(WORD code, LPARAM lParam);
    void OnTabContextMenu();
    int TabUnderPointer(POINT screen) const;
    bool PointInStrip(POINT screen) const;
    void OnDragMove(POINT screen);
    void OnDrop(POINT screen);
    void EndTabDrag();
    void CloseConversation(CChatWnd* window);
    void OnClose();
    void OnDestroy();

    CTabWnd tabControl_;
    CGroupTabList tabs_;
    CWindowIcons icons_;
    bool shownOnce_ = false;
    bool closing_ = false;
    int dragSource_ = -1;
    int dragTarget_ = -1;
    HCURSOR savedCursor_ = nullptr;
};
