/*
 * Computes where the parts of the buddy list pane go from plain sizes and settings, with no
 * windows involved. LayoutBuddyRow and LayoutHeaderRow place a row's parts in row coordinates.
 * BuddyPartAt and HeaderPartAt rebuild those same layouts to test a point against them, so
 * changing a layout moves what is drawn and where it is hit together. LayoutPane shares the pane
 * among the panel, the toolbar and the list, and AutoHeightRect sizes the main window to its rows
 * inside the work area.
 */
#include "buddylist/BuddyListLayout.h"

#include <algorithm>

// The icon is centred in the row's height without its message line, 3 pixels from the left edge,
// or from the right edge with buddyIconPos 1, and the side it takes narrows the rest. Example:
// width 200 with a 32-pixel icon on the left gives icon x 3..35, presence 38..54 and a name
// starting at 57.
BuddyRowLayout LayoutBuddyRow(int width, int normalHeight, int lineHeight, const BLSettings& settings)
{
    BuddyRowLayout layout;
    int left = 0;
    int right = width;
    if (settings.showBuddyIcons) {
        const int size = settings.buddyIconSize;
        const int top = (normalHeight - size) / 2;
        if (settings.buddyIconPos == 1) {
            layout.icon = {width - 3 - size, top, width - 3, top + size};
            right = layout.icon.left;
        } else {
            layout.icon = {3, top, size + 3, top + size};
            left = layout.icon.right;
        }
    }
    layout.presence = {left + 3, 3, left + 19, 19};
    if (settings.showFeedIndicator)
        layout.feed = {right - 19, 3, right - 3, 19};
    const int textLeft = layout.presence.right + 3;
    const int textRight = settings.showFeedIndicator ? layout.feed.left - 3 : right - 3;
    // Clamped so that a narrow row gives an empty name rectangle rather than an inverted one.
    layout.name = {textLeft, 3, std::max(textLeft, textRight), 3 + lineHeight};
    if (settings.showPMsg)
        layout.message = {textLeft, layout.name.bottom + 3, layout.name.right, layout.name.bottom + 3 + lineHeight};
    return layout;
}

// The own icon is at most 48 pixels square and keeps 4 pixels above and below it. Example: width
// 300 with no own icon or switcher gives actions x 280..296, status 4..20 and name 24..276.
HeaderRowLayout LayoutHeaderRow(int width, int height, int lineHeight, bool ownIcon, bool switcher)
{
    HeaderRowLayout layout;
    int left = 4;
    if (ownIcon) {
        const int size = std::min(48, height - 8);
        layout.ownIcon = {4, (height - size) / 2, 4 + size, (height - size) / 2 + size};
        left = layout.ownIcon.right + 4;
    }
    layout.actions = {width - 20, 4, width - 4, 20};
    int right = layout.actions.left - 4;
    if (switcher) {
        layout.switcher = {right - 16, 4, right, 20};
        right = layout.switcher.left - 4;
    }
    layout.status = {left, 4, left + 16, 20};
    const int textLeft = layout.status.right + 4;
    layout.name = {textLeft, 3, std::max(textLeft, right), 3 + lineHeight};
    // The message begins under the status icon, not under the name.
    layout.message = {left, layout.name.bottom + 3, std::max(left, width - 4), layout.name.bottom + 3 + lineHeight};
    return layout;
}

int BuddyPartAt(POINT local, int width, int height, int normalHeight, int lineHeight, const BLSettings& settings)
{
    const BuddyRowLayout layout = LayoutBuddyRow(width, normalHeight, lineHeight, settings);
    // Only a row taller than normalHeight shows its message line, so only then can that part be
    // hit.
    const bool messageShown = height > normalHeight;
    if (settings.showBuddyIcons && PtInRect(&layout.icon, local))
        return kBuddyPartIcon;
    if (settings.showFeedIndicator && PtInRect(&layout.feed, local))
        return kBuddyPartFeed;
    if (PtInRect(&layout.presence, local))
        return kBuddyPartPresence;
    if (messageShown && local.y >= layout.message.top && local.y < layout.message.bottom &&
        local.x >= layout.message.left && local.x < layout.message.right)
        return kBuddyPartMessage;
    // Points in the top band that hit nothing above, margins included, count as the name; lower
    // points outside the message count as nothing.
    if (local.y < layout.name.bottom + 3)
        return kBuddyPartName;
    return kBuddyPartNone;
}

int HeaderPartAt(POINT local, int width, int height, int lineHeight, bool ownIcon, bool switcher)
{
    const HeaderRowLayout layout = LayoutHeaderRow(width, height, lineHeight, ownIcon, switcher);
    if (ownIcon && PtInRect(&layout.ownIcon, local))
        return kHeaderPartOwnIcon;
    if (PtInRect(&layout.status, local))
        return kHeaderPartStatus;
    if (PtInRect(&layout.actions, local))
        return kHeaderPartActions;
    if (switcher && PtInRect(&layout.switcher, local))
        return kHeaderPartSwitcher;
    if (PtInRect(&layout.name, local))
        return kHeaderPartName;
    // There is no bottom bound, so the margin below the message line counts as message.
    if (local.y >= layout.message.top && local.x >= layout.message.left && local.x < layout.message.right)
        return kHeaderPartMessage;
    return kHeaderPartNone;
}

// A top panel sits above a top toolbar, and a bottom panel sits below a bottom toolbar. Each take
// is clamped to the space left, so the list can be zero high but never inverted. Example: height
// 400 with a 60-pixel panel on top and a 30-pixel toolbar below gives a list from 60 to 370.
PaneLayout LayoutPane(int width, int height, int toolbarHeight, int tbarPos, int panelHeight, int idPanelStyle)
{
    PaneLayout layout;
    int top = 0;
    int bottom = height;
    auto takeTop = [&](RECT& rect, int h) {
        rect = {0, top, width, std::min(bottom, top + h)};
        top = rect.bottom;
    };
    auto takeBottom = [&](RECT& rect, int h) {
        rect = {0, std::max(top, bottom - h), width, bottom};
        bottom = rect.top;
    };
    if (idPanelStyle == 1 && panelHeight > 0)
        takeTop(layout.panel, panelHeight);
    if (tbarPos == 1 && toolbarHeight > 0)
        takeTop(layout.toolbar, toolbarHeight);
    if (idPanelStyle == 2 && panelHeight > 0)
        takeBottom(layout.panel, panelHeight);
    if (tbarPos == 2 && toolbarHeight > 0)
        takeBottom(layout.toolbar, toolbarHeight);
    layout.list = {0, top, width, bottom};
    return layout;
}

RECT AutoHeightRect(const RECT& window, int rowsHeight, int listHeight, const RECT& work,
                    const BLAutoHeight& autoHeight)
{
    RECT result = window;
    // Positive slack is space the rows leave unused and shrinks the window; negative slack grows
    // it. The cap is maxPercent of the work area's height, multiplied in 64 bits.
    const int slack = listHeight - rowsHeight;
    const int maximum = static_cast<int>((static_cast<long long>(work.bottom - work.top) * autoHeight.maxPercent) / 100);
    // Example with anchor 0: window 100..600, list 450 and rows 300 give a new bottom of 450. With
    // a work area 1000 high at 40 percent, any height over 400 is cut to 400.
    if (autoHeight.anchor == 1) {
        result.top = window.top + slack;
        if (result.bottom - result.top > maximum)
            result.top = result.bottom - maximum;
    } else {
        result.bottom = window.bottom - slack;
        if (result.bottom - result.top > maximum)
            result.bottom = result.top + maximum;
    }
    // Never upside down, and inside the work area.
    if (result.bottom < result.top)
        result.bottom = result.top;
    // An edge outside the work area is moved back inside. The opposite edge follows it only when
    // it is the edge the anchor lets move, and never past the work area.
    if (result.top < work.top) {
        const LONG shift = work.top - result.top;
        result.top += shift;
        if (autoHeight.anchor == 0)
            result.bottom = std::min<LONG>(result.bottom + shift, work.bottom);
    }
    if (result.bottom > work.bottom) {
        const LONG shift = result.bottom - work.bottom;
        result.bottom -= shift;
        if (autoHeight.anchor == 1)
            result.top = std::max<LONG>(result.top - shift, work.top);
    }
    return result;
}
