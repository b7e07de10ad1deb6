// CBuddyListPainter: how the buddy list pane's rows look. It owns the
// colours, fonts and brushes of the first account's settings and theme,
// gives the height each kind of row takes with them, and paints an
// owner-drawn row: each off screen and copied, so a row never flickers
// while the list changes under it. Everything a row shows is read from the
// layer's objects as it is drawn; the pane says which objects a row stands
// for.
#pragma once

#include "base/ScopedHandle.h"
#include "buddylist/BLSettings.h"
#include "buddylist/BLTheme.h"
#include "buddylist/BuddyListRows.h"

#include "aimcc/include/AccCore.h"

#include <wrl/client.h>

#include <functional>
#include <string>

// The presence icon a buddy row shows (media library id) and, when it also
// gets one, the overlay (0 for none).
struct BuddyPresenceIcons {
    int icon = 101;
    int overlay = 0;
    int capabilityOverlay = 0;
    bool idleText = false;
    ThemePart themePart = ThemePart::StatusOffline;
};

// One row as the painter needs it.
struct BuddyListRowView {
    BLRowKind kind = BLRowKind::None;
    AIMCC::IAccSession* session = nullptr;
    Microsoft::WRL::ComPtr<AIMCC::IAccGroup> group;   // group and buddy rows
    Microsoft::WRL::ComPtr<AIMCC::IAccUser> buddy;    // buddy rows
    std::wstring text;                                // shown when the layer has no name
    bool hover = false;
    bool switcher = false;                            // headers: the account switcher button
    RECT insertMark = {};                             // list coordinates; empty for none
};

class CBuddyListPainter {
public:
    // `settings` are the pane's, read as each row is drawn.
    explicit CBuddyListPainter(const BLSettings& settings);
    CBuddyListPainter(const CBuddyListPainter&) = delete;
    CBuddyListPainter& operator=(const CBuddyListPainter&) = delete;

    // The colours and fonts stored for the account, with its theme over
    // them; then the fonts and brushes anew.
    void Load(const std::wstring& screenName);
    void CreateDrawingObjects();
    const BLColsFonts& ColsFonts() const { return colsFonts_; }
    HFONT BuddyFont() const { return static_cast<HFONT>(buddyFont_.get()); }
    HFONT PanelFont() const { return static_cast<HFONT>(panelFont_.get()); }
    int BuddyLine() const { return buddyLine_; }
    int PanelLine() const { return panelLine_; }

    // Heights of the kinds of row with the current fonts and settings.
    int HeaderHeight() const;
    int GroupHeight() const;
    int BuddyHeight(bool withMessage) const;

    // Paints the row of an owner-drawn list item; `mainWindow` is where the
    // background brushes take their origin.
    void DrawItem(const DRAWITEMSTRUCT& item, HWND mainWindow, const BuddyListRowView& row);
    // The brush the list paints its empty area with: the main window's
    // theme picture when there is one, else the list colour.
    HBRUSH BackgroundBrush();

    // Who keeps the ids of the requests a row starts for what it lacks (a
    // buddy's icon and its bytes), so that the answer finds the list again.
    using RequestRecorder = std::function<void(AIMCC::IAccSession* session, long requestId)>;
    void SetRequestRecorder(RequestRecorder recorder) { recordRequest_ = std::move(recorder); }

    BuddyPresenceIcons PresenceOf(AIMCC::IAccSession* session, AIMCC::IAccUser* buddy) const;
    // The caption of a group row ("name (online/total)").
    std::wstring GroupCaption(AIMCC::IAccSession* session, AIMCC::IAccGroup* group) const;

private:
    HBRUSH ListBrush();
    void DrawRowBackground(HDC dc, const RECT& rect, BLRowKind kind, bool selected, bool hover);
    void DrawHeader(HDC dc, const RECT& rect, const BuddyListRowView& row);
    void DrawGroup(HDC dc, const RECT& rect, const BuddyListRowView& row);
    void DrawBuddy(HDC dc, const RECT& rect, const BuddyListRowView& row, bool selected);
    void DrawBuddyIcon(HDC dc, const RECT& rect, AIMCC::IAccSession* session, AIMCC::IAccUser* buddy);
    void Requested(AIMCC::IAccSession* session, HRESULT hr, long requestId);
    void DrawRowText(HDC dc, const std::wstring& text, RECT rect, COLORREF color, UINT flags);
    void DrawPresence(HDC dc, const RECT& rect, const BuddyPresenceIcons& icons);

    const BLSettings& settings_;
    BLColsFonts colsFonts_ = {};
    ScopedGdiObject buddyFont_;
    ScopedGdiObject groupFont_;
    ScopedGdiObject panelFont_;
    ScopedGdiObject panelBoldFont_;
    ScopedGdiObject listBrush_;
    ScopedGdiObject patternBrush_;
    int buddyLine_ = 13;
    int groupLine_ = 13;
    int panelLine_ = 13;
    RequestRecorder recordRequest_;
};
