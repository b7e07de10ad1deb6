// CGroupTabList: what the tabbed message window holds, apart from its tab
// control — the conversations in tab order, each tab's text and picture,
// which one is in front, the blinking of tabs with unseen messages, and the
// rules for the title and the strip. The window mirrors every change into
// its control by index, so the list and the control never disagree.
#pragma once

#include "ui/TabWnd.h"

#include <optional>
#include <string>
#include <vector>

class CGroupTabList {
public:
    // A conversation, as the list tells them apart (never dereferenced).
    using Page = const void*;

    struct Tab {
        Page page = nullptr;
        std::wstring text;
        int image = kTabImageOffline;
    };

    // Where a removal leaves the list.
    struct Removal {
        int index = -1;        // the tab's place before it went; -1: it was not there
        bool wasActive = false;
        int newActive = -1;    // the tab now in front, or -1 when none is
    };

    int Count() const { return static_cast<int>(tabs_.size()); }
    const Tab& At(int index) const { return tabs_.at(static_cast<size_t>(index)); }
    int IndexOf(Page page) const;
    bool Holds(Page page) const { return IndexOf(page) >= 0; }

    // Appends the conversation; one already in the list keeps its place.
    // Returns its index. The first tab comes to the front.
    int Add(Page page, const std::wstring& text, int image);
    // The tab in front, if the removed one was it, becomes the last tab.
    Removal Remove(Page page);
    // Moves the tab at `from` so that it ends up at `to` (both within the
    // list); returns its new index, or -1 for indexes outside the list.
    int Move(int from, int to);

    int ActiveIndex() const { return active_; }
    Page ActivePage() const { return active_ >= 0 ? tabs_[static_cast<size_t>(active_)].page : nullptr; }
    // Brings the tab to the front. True when it was blinking: its picture
    // must be set again from the conversation.
    bool Activate(int index);

    // Ctrl+Tab (step +1) and Ctrl+Shift+Tab (-1): the tab that follows the
    // front one, round the ends; -1 with fewer than two tabs.
    int Cycle(int step) const;

    // The tab's new text and picture. A blinking tab keeps blinking unless
    // `force`; returns true when the picture changed.
    bool Update(int index, const std::wstring& text, int image, bool force);
    bool SetImage(int index, int image, bool force);
    // A message arrived in a tab: one in the background starts blinking.
    // True when it did.
    bool MarkIncoming(Page page);
    // Timer tick: every blinking tab changes phase, with two tabs or more.
    // Returns the indexes whose picture changed.
    std::vector<int> FlashTick();
    bool IsFlashing(int index) const;

    // The strip shows with two tabs, or always when the user asks.
    static bool StripShown(int count, bool showAlways) { return count > 1 || showAlways; }

    // The tab picture for the buddy's presence (user property 3).
    static int StateImage(std::optional<long> presence);

    // Which title the window shows.
    enum class TitleKind {
        kConversation, // the front conversation's own title
        kCount,        // string 204 with the number of tabs
        kCountUnread,  // string 205 with the number of tabs and the unread total
    };
    static TitleKind TitleRule(int count, bool foreground, int unreadTotal);

    // Where a dragged tab goes when dropped over tab `over` (-1: past the
    // last), on its right half or not, when it came from `from`.
    static int DropIndex(int from, int over, bool rightHalf, int count);

private:
    std::vector<Tab> tabs_;
    int active_ = -1;
};
