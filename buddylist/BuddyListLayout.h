// Where the parts of the buddy list pane go: the rectangles of a buddy row
// and of an account's header row, the places of the list, toolbar and
// identity panel in the pane, and the main window's automatic height. Plain
// arithmetic on sizes, kept apart from the windows so it is checked on
// plain values.
#pragma once

#include "buddylist/BLSettings.h"

#include <windows.h>

// Parts of a row the mouse can be over.
enum BuddyPart : int { kBuddyPartNone = 0, kBuddyPartIcon = 1, kBuddyPartFeed = 2, kBuddyPartPresence = 3,
                       kBuddyPartName = 4, kBuddyPartMessage = 5 };
enum HeaderPart : int { kHeaderPartNone = 0, kHeaderPartOwnIcon = 1, kHeaderPartStatus = 2, kHeaderPartActions = 3,
                        kHeaderPartName = 4, kHeaderPartMessage = 5, kHeaderPartSwitcher = 6 };

// Rectangles of a buddy row (row coordinates: the row's top-left is 0, 0).
struct BuddyRowLayout {
    RECT icon = {};       // empty without buddy icons
    RECT presence = {};
    RECT feed = {};       // empty without the feed indicator
    RECT name = {};
    RECT message = {};    // empty without the status message line
};
BuddyRowLayout LayoutBuddyRow(int width, int normalHeight, int lineHeight, const BLSettings& settings);

// Rectangles of a header row.
struct HeaderRowLayout {
    RECT ownIcon = {};
    RECT status = {};
    RECT actions = {};
    RECT switcher = {};
    RECT name = {};
    RECT message = {};
};
HeaderRowLayout LayoutHeaderRow(int width, int height, int lineHeight, bool ownIcon, bool switcher);

// The part of a row at `local` (row coordinates) in a row `width` by
// `height`: a BuddyPart for a buddy row, whose line of text is `lineHeight`
// in a row `normalHeight` tall without its message line; a HeaderPart for an
// account's header row. The header's message part takes the margin below
// the message line too.
int BuddyPartAt(POINT local, int width, int height, int normalHeight, int lineHeight, const BLSettings& settings);
int HeaderPartAt(POINT local, int width, int height, int lineHeight, bool ownIcon, bool switcher);

// Where the children of the pane go: the list, and the places the toolbar
// and the identity panel take above or below it.
struct PaneLayout {
    RECT list = {};
    RECT toolbar = {};
    RECT panel = {};
};
PaneLayout LayoutPane(int width, int height, int toolbarHeight, int tbarPos, int panelHeight, int idPanelStyle);

// The new window rectangle that fits the rows: `rowsHeight` is what the
// rows need, `listHeight` what the list has now.
RECT AutoHeightRect(const RECT& window, int rowsHeight, int listHeight, const RECT& workArea,
                    const BLAutoHeight& autoHeight);
