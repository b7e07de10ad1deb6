/*
 * Paints the rows of an owner-drawn buddy list and sizes them from the fonts of the loaded colour
 * set. Load reads an account's stored colours and its theme, then CreateDrawingObjects builds the
 * fonts, line heights and list brush that the height and drawing methods read; heights asked for
 * before that use the default line height of 13. DrawItem renders each row into a memory bitmap,
 * paints the background for the row's kind, then hands off to the header, group or buddy painter.
 * Those read names, presence and icons from the layer's objects on every paint. Loaded icons and
 * decoded buddy pictures sit in function-local static caches that every painter shares.
 */
#include "buddylist/BuddyListPainter.h"

#include "aim/AccountSettings.h"
#include "base/AppState.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "buddylist/BLAccess.h"
#include "buddylist/BuddyListFacts.h"
#include "buddylist/BuddyListLayout.h"
#include "ui/BackgroundBitmap.h"

#include <gdiplus.h>
#include <shlwapi.h>

#include <algorithm>
#include <map>
#include <memory>

using Microsoft::WRL::ComPtr;
using namespace AIMCC;

namespace {

// Compared without case against each capability string a buddy reports; a match sets the
// capability overlay.
constexpr wchar_t kFeedCapability[] = L"{09460001-4C7F-11D1-8222-444553540000}";
// An away buddy's name takes the idle colour only when its idle time is above this value; a value
// equal to it does not.
constexpr int kIdleAwayValue = 599;
// When the cache holds this many pictures, the whole map is emptied before the next one is added,
// not just the oldest entry.
constexpr size_t kMaxCachedIcons = 256;
// Icon data larger than this many bytes is not decoded, and the caller then caches it as
// undecodable.
constexpr size_t kMaxIconBytes = 256 * 1024;

// Icons of the media library at 16 pixels, loaded once.
HICON PresenceIcon(int id)
{
    // Keyed by media id and kept for the life of the process; whatever the load returns, null
    // included, is cached, so each id is loaded only once.
    static std::map<int, ScopedIcon> icons;
    auto found = icons.find(id);
    if (found == icons.end())
        found = icons.emplace(id, ScopedIcon(LoadMediaIcon(id, 16))).first;
    return found->second.get();
}

// The program's icon at the size nearest below the buddy icon size.
HICON ProgramIcon(int iconSize)
{
    static std::map<int, ScopedIcon> icons;
    // Picks the largest standard size not above the buddy icon size, with 16 as the floor: 40
    // gives 32, 23 gives 16 and 100 gives 64.
    const int size = iconSize <= 23 ? 16 : iconSize <= 31 ? 24 : iconSize <= 47 ? 32 : iconSize <= 63 ? 48 : 64;
    auto found = icons.find(size);
    if (found == icons.end()) {
        // Resource 101 of the executable comes first, and the media library's icon 101 is the
        // fallback; the result is cached for that size even when both fail.
        HICON icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_ICON, size, size, 0));
        if (!icon)
            icon = LoadMediaIcon(101, size);
        found = icons.emplace(size, ScopedIcon(icon)).first;
    }
    return found->second.get();
}

// Decoded buddy icons by their hash: the bytes of one hash never change.
std::unique_ptr<Gdiplus::Bitmap> DecodeIcon(const VARIANT& data)
{
    // Only a one-dimensional byte SAFEARRAY is accepted; any other variant yields null, which
    // DrawBuddyIcon caches as undecodable.
    if (data.vt != (VT_ARRAY | VT_UI1) || !data.parray || SafeArrayGetDim(data.parray) != 1)
        return nullptr;
    // If the bound queries fail, low 0 and high -1 leave a size of 0 and the data is rejected
    // below.
    LONG low = 0, high = -1;
    SafeArrayGetLBound(data.parray, 1, &low);
    SafeArrayGetUBound(data.parray, 1, &high);
    // Bounds are inclusive: low 0 and high 1023 give 1024 bytes.
    const LONG size = high - low + 1;
    if (size <= 0 || static_cast<size_t>(size) > kMaxIconBytes)
        return nullptr;
    void* bytes = nullptr;
    if (FAILED(SafeArrayAccessData(data.parray, &bytes)))
        return nullptr;
    ComPtr<IStream> stream;
    *stream.ReleaseAndGetAddressOf() = SHCreateMemStream(static_cast<const BYTE*>(bytes), static_cast<UINT>(size));
    SafeArrayUnaccessData(data.parray);
    if (!stream)
        return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromStream(stream.Get()));
    // A failed decode, a bad status or a zero width all count as undecodable.
    if (!decoded || decoded->GetLastStatus() != Gdiplus::Ok || decoded->GetWidth() == 0)
        return nullptr;
    // A copy of its own, so the stream can go.
    auto copy = std::make_unique<Gdiplus::Bitmap>(static_cast<INT>(decoded->GetWidth()),
                                                  static_cast<INT>(decoded->GetHeight()), PixelFormat32bppPARGB);
    // The copy is premultiplied 32-bit ARGB; if that bitmap cannot be made, the icon counts as
    // undecodable.
    if (copy->GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    Gdiplus::Graphics graphics(copy.get());
    graphics.DrawImage(decoded.get(), 0, 0, static_cast<INT>(decoded->GetWidth()),
                       static_cast<INT>(decoded->GetHeight()));
    return copy;
}

// One entry per icon hash; a null value records that the bytes did not decode, so they are not
// decoded again on every paint.
struct IconCache {
    std::map<std::wstring, std::unique_ptr<Gdiplus::Bitmap>> pictures; // null: not decodable
};

IconCache& Icons()
{
    // Created on first use and shared by every painter in the process.
    static IconCache cache;
    return cache;
}

void DrawPicture(HDC dc, Gdiplus::Bitmap* picture, const RECT& rect)
{
    Gdiplus::Graphics graphics(dc);
    // High-quality bicubic scaling stretches the picture to whatever size the icon rectangle has.
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.DrawImage(picture, Gdiplus::Rect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
}

// The 9-point caret of a group row: a small filled triangle drawn as one
// zig-zag line, pointing down (expanded) or right (collapsed).
void DrawCaret(HDC dc, int x, int y, bool expanded, COLORREF color)
{
    // Offsets of the down-pointing caret: its rows 0 to 4 narrow from x 0..8 to the tip at 4.
    static const POINT down[9] = {{0, 0}, {8, 0}, {7, 1}, {1, 1}, {2, 2}, {6, 2}, {5, 3}, {3, 3}, {4, 4}};
    POINT points[9];
    for (int i = 0; i < 9; ++i) {
        // The collapsed caret swaps x and y and shifts by (2, -2), turning the down triangle into
        // one pointing right: (0,0) becomes (2,-2), (8,0) becomes (2,6) and the tip (4,4) becomes
        // (6,2).
        const POINT p = expanded ? down[i] : POINT{down[i].y + 2, down[i].x - 2};
        points[i] = {x + p.x, y + p.y};
    }
    ScopedGdiObject pen(CreatePen(PS_SOLID, 1, color));
    // Declared after the pen so it unwinds first: the pen is deselected before it is deleted.
    ScopedSelectObject selected(dc, pen.get());
    Polyline(dc, points, 9);
}

void FillColor(HDC dc, const RECT& rect, COLORREF color)
{
    SetBkColor(dc, color);
    // An opaque ExtTextOut with no text fills the rectangle in the background colour without
    // making a brush; that colour stays set as the DC's background colour afterwards.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

int LineHeight(HFONT font)
{
    // Measures on a screen DC; a null font falls back to the stock GUI font and a non-positive
    // height to 13.
    ScopedWindowDC screen(nullptr);
    HGDIOBJ old = SelectObject(screen.get(), font ? font : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics = {};
    GetTextMetricsW(screen.get(), &metrics);
    SelectObject(screen.get(), old);
    return metrics.tmHeight > 0 ? metrics.tmHeight : 13;
}

// Turns a rectangle laid out relative to the row into DC coordinates by shifting it by the row's
// left and top.
RECT Offset(const RECT& rect, const RECT& row)
{
    RECT moved = rect;
    OffsetRect(&moved, row.left, row.top);
    return moved;
}

} // namespace

CBuddyListPainter::CBuddyListPainter(const BLSettings& settings) : settings_(settings)
{
    // Only default colours here; fonts, line heights and the list brush come from
    // CreateDrawingObjects, which Load calls.
    ResetColsFonts(colsFonts_);
}

void CBuddyListPainter::Load(const std::wstring& screenName)
{
    // Order matters: stored colours first, the theme over them, then the GDI objects built from
    // the result.
    ReadColsFonts(screenName, colsFonts_);
    LoadBuddyListTheme(screenName, colsFonts_);
    CreateDrawingObjects();
}

void CBuddyListPainter::CreateDrawingObjects()
{
    buddyFont_.reset(CreateColsFont(colsFonts_.buddyFont));
    groupFont_.reset(CreateColsFont(colsFonts_.groupFont));
    panelFont_.reset(CreateColsFont(colsFonts_.panelFont));
    LOGFONTW bold = {};
    // The bold panel font copies the panel font's LOGFONT and changes only its weight.
    GetObjectW(panelFont_.get(), sizeof(bold), &bold);
    bold.lfWeight = FW_BOLD;
    panelBoldFont_.reset(CreateFontIndirectW(&bold));
    buddyLine_ = LineHeight(static_cast<HFONT>(buddyFont_.get()));
    groupLine_ = LineHeight(static_cast<HFONT>(groupFont_.get()));
    // The taller of the two, since the header draws the name bold and the status message regular
    // in the same row.
    panelLine_ = std::max(LineHeight(static_cast<HFONT>(panelFont_.get())),
                          LineHeight(static_cast<HFONT>(panelBoldFont_.get())));
    // With a theme picture the main window makes the list's brush from its
    // background; otherwise it is the list colour.
    listBrush_.reset(CreateSolidBrush(colsFonts_.listBackground));
}

int CBuddyListPainter::HeaderHeight() const
{
    int height = std::max(41, 2 * panelLine_ + 9);
    if (settings_.showMyBuddyIcon)
        height = std::max(height, 54);
    return height;
}

int CBuddyListPainter::GroupHeight() const
{
    // Six pixels of padding around the group font's line, with 19 as the floor.
    return std::max(19, groupLine_ + 6);
}

int CBuddyListPainter::BuddyHeight(bool withMessage) const
{
    // Heights combine by max: with a 13-pixel line the floor is 22, a message line gives 2 * 13 +
    // 9 = 35, and a 32-pixel buddy icon needs 38, so 38 wins.
    int height = std::max(22, buddyLine_ + 6);
    if (settings_.showPMsg && withMessage)
        height = std::max(height, 2 * buddyLine_ + 9);
    if (settings_.showBuddyIcons)
        height = std::max(height, settings_.buddyIconSize + 6);
    return height;
}

HBRUSH CBuddyListPainter::ListBrush()
{
    // Made on demand when it does not exist yet; the painter keeps ownership of the brush it
    // returns.
    if (!listBrush_)
        listBrush_.reset(CreateSolidBrush(colsFonts_.listBackground));
    return static_cast<HBRUSH>(listBrush_.get());
}

HBRUSH CBuddyListPainter::BackgroundBrush()
{
    CBackgroundBitmap& background = MainBackground();
    // All three conditions must hold; otherwise, or when the pattern brush cannot be made, the
    // plain list brush is returned.
    if (settings_.useThemeImage && ThemePictureLoaded() && background.Bitmap()) {
        // A pattern brush keeps a copy of the picture as it was, and the
        // main window repaints its picture in place: made afresh each time.
        patternBrush_.reset(CreatePatternBrush(background.Bitmap()));
        if (patternBrush_)
            return static_cast<HBRUSH>(patternBrush_.get());
    }
    return ListBrush();
}

void CBuddyListPainter::DrawItem(const DRAWITEMSTRUCT& item, HWND mainWindow, const BuddyListRowView& row)
{
    // An item id of -1 comes for an empty list, and nothing is drawn for it.
    if (item.itemID == static_cast<UINT>(-1))
        return;
    const RECT& target = item.rcItem;
    const int width = target.right - target.left;
    const int height = target.bottom - target.top;
    if (width <= 0 || height <= 0)
        return;
    // Drawing goes to a memory bitmap the size of the row and reaches the screen in one BitBlt, so
    // partial states are never seen.
    HDC dc = CreateCompatibleDC(item.hDC);
    ScopedGdiObject bitmap(CreateCompatibleBitmap(item.hDC, width, height));
    // Without either GDI object the row is left unpainted; the DC is deleted by hand here, the
    // bitmap by its scoped owner.
    if (!dc || !bitmap) {
        if (dc)
            DeleteDC(dc);
        return;
    }
    {
        // This inner scope deselects the bitmap before DeleteDC below, so the DC is never deleted
        // with the bitmap still selected in it.
        ScopedSelectObject selectBitmap(dc, bitmap.get());
        // Brushes of the main window's background line up with the list.
        POINT origin = {target.left, target.top};
        // The row's corner in main window coordinates; its negative becomes the brush origin, so a
        // pattern brush tiles from the main window's corner rather than afresh in each row.
        MapWindowPoints(item.hwndItem, mainWindow, &origin, 1);
        SetBrushOrgEx(dc, -origin.x, -origin.y, nullptr);
        const RECT rect = {0, 0, width, height};
        const bool selected = (item.itemState & ODS_SELECTED) != 0;
        DrawRowBackground(dc, rect, row.kind, selected, row.hover);
        // Text drawn over the background must not paint its own box over it.
        SetBkMode(dc, TRANSPARENT);
        switch (row.kind) {
        case BLRowKind::Header:
            DrawHeader(dc, rect, row);
            break;
        case BLRowKind::Group:
            DrawGroup(dc, rect, row);
            break;
        case BLRowKind::Buddy:
            DrawBuddy(dc, rect, row, selected);
            break;
        default:
            break;
        }
        if (!IsRectEmpty(&row.insertMark)) {
            RECT mark = row.insertMark;
            // The mark is in list coordinates; only the row's top is taken off, and its x is used
            // as given.
            OffsetRect(&mark, 0, -target.top);
            FillColor(dc, mark, colsFonts_.buddyText);
        }
        BitBlt(item.hDC, target.left, target.top, width, height, dc, 0, 0, SRCCOPY);
    }
    DeleteDC(dc);
}

void CBuddyListPainter::DrawRowBackground(HDC dc, const RECT& rect, BLRowKind kind, bool selected, bool hover)
{
    // Header and group rows ignore selection and hover; only buddy rows have selected, hover and
    // plain variants, each trying the theme part before a flat colour.
    switch (kind) {
    case BLRowKind::Header:
        if (!DrawThemePart(dc, ThemePart::PanelBackground, rect))
            FillColor(dc, rect, colsFonts_.panelBackground);
        return;
    case BLRowKind::Group:
        if (!DrawThemePart(dc, ThemePart::GroupBackground, rect))
            FillColor(dc, rect, colsFonts_.groupBackground);
        return;
    default:
        break;
    }
    if (selected) {
        if (!DrawThemePart(dc, ThemePart::BuddySelected, rect))
            FillColor(dc, rect, colsFonts_.selectedBackground);
    } else if (hover) {
        if (!DrawThemePart(dc, ThemePart::BuddyHover, rect))
            FillColor(dc, rect, colsFonts_.hoverBackground);
    } else if (!DrawThemePart(dc, ThemePart::BuddyBackground, rect)) {
        // The plain buddy background uses the list brush, so it matches the list's empty area.
        FillRect(dc, &rect, ListBrush());
    }
}

void CBuddyListPainter::DrawRowText(HDC dc, const std::wstring& text, RECT rect, COLORREF color, UINT flags)
{
    // Row text is always one line, cut with an ellipsis, with '&' shown as itself.
    flags |= DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX;
    if (settings_.textDropShadow) {
        RECT shadow = rect;
        // The shadow is the same text 3 pixels right and down, drawn first so the real text lands
        // on top of it.
        OffsetRect(&shadow, 3, 3);
        ::SetTextColor(dc, colsFonts_.dropShadow);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &shadow, flags);
        // A colour the shadow would swallow is lifted just above black.
        if (color < 0x010101)
            color = 0x020202;
    }
    ::SetTextColor(dc, color);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, flags);
}

BuddyPresenceIcons CBuddyListPainter::PresenceOf(IAccSession* session, IAccUser* buddy) const
{
    // Starts as the offline icon with no overlays; a null buddy gets just that.
    BuddyPresenceIcons icons;
    if (!buddy)
        return icons;
    const std::wstring name = CompactScreenName(ReadText(buddy, AccUserProp::Name, AccRead::Exact));
    // The account's own entry is found by comparing compacted names without case; it is never
    // shown as blocked.
    const bool self = _wcsicmp(name.c_str(), CompactScreenName(bl::SessionIdentity(session)).c_str()) == 0;
    const std::vector<std::wstring> capabilities = ReadTextList(buddy, AccUserProp::Capabilities);
    // Every capability is checked, and any match sets the same overlay.
    for (const std::wstring& capability : capabilities) {
        if (_wcsicmp(capability.c_str(), kFeedCapability) == 0)
            icons.capabilityOverlay = 162;
    }
    // Blocked takes precedence over presence and mobile, returning before the presence switch.
    if (!self && FlagOr(buddy, AccUserProp::Blocked, false, AccRead::Exact)) {
        icons.icon = 118;
        icons.themePart = ThemePart::StatusBlocked;
        return icons;
    }
    const unsigned long flags = static_cast<unsigned long>(LongOr(buddy, AccUserProp::UserClass, 0, AccRead::Exact));
    const bool mobile = IsMobile(flags);
    // With mobile buddies hidden, a mobile buddy keeps the offline defaults whatever its presence;
    // a capability overlay already found stays.
    if (mobile && !settings_.showMobileBuddies)
        return icons;
    // An unreadable presence reads as offline; any state other than available, idle and away keeps
    // the offline icon.
    switch (LongOr(buddy, AccUserProp::Presence, kStateOffline, AccRead::Exact)) {
    case kStateAvailable:
        icons.icon = 102;
        icons.themePart = ThemePart::StatusAvailable;
        break;
    case kStateIdle:
        icons.icon = 103;
        icons.idleText = true;
        icons.themePart = ThemePart::StatusIdle;
        break;
    case kStateAway:
        icons.icon = 100;
        icons.idleText = LongOr(buddy, AccUserProp::IdleTime, 0, AccRead::Exact) > kIdleAwayValue;
        icons.themePart = ThemePart::StatusAway;
        break;
    default:
        break;
    }
    // A shown mobile buddy keeps its presence icon but takes the mobile theme part and an overlay
    // on the fallback icon.
    if (mobile) {
        icons.themePart = ThemePart::StatusMobile;
        icons.overlay = 131;
    }
    return icons;
}

void CBuddyListPainter::DrawPresence(HDC dc, const RECT& rect, const BuddyPresenceIcons& icons)
{
    // A theme part replaces both the base icon and its overlay; the capability overlay is drawn in
    // either case.
    if (!DrawThemePart(dc, icons.themePart, rect)) {
        DrawIconEx(dc, rect.left, rect.top, PresenceIcon(icons.icon), 16, 16, 0, nullptr, DI_NORMAL);
        if (icons.overlay)
            DrawIconEx(dc, rect.left, rect.top, PresenceIcon(icons.overlay), 16, 16, 0, nullptr, DI_NORMAL);
    }
    if (icons.capabilityOverlay)
        DrawIconEx(dc, rect.left, rect.top, PresenceIcon(icons.capabilityOverlay), 16, 16, 0, nullptr, DI_NORMAL);
}

void CBuddyListPainter::Requested(IAccSession* session, HRESULT hr, long requestId)
{
    // Only requests the layer accepted are recorded, and only once a recorder has been set.
    if (SUCCEEDED(hr) && recordRequest_)
        recordRequest_(session, requestId);
}

void CBuddyListPainter::DrawBuddyIcon(HDC dc, const RECT& rect, IAccSession* session, IAccUser* buddy)
{
    // The width sets the icon size; the program icon is chosen for that width but stretched to the
    // rectangle's height.
    const int size = rect.right - rect.left;
    auto drawProgramIcon = [&] {
        DrawIconEx(dc, rect.left, rect.top, ProgramIcon(size), size, rect.bottom - rect.top, 0, nullptr, DI_NORMAL);
    };
    HRESULT hr = S_OK;
    ComPtr<IAccBartItem> icon = ReadObject<IAccBartItem>(buddy, AccUserProp::BuddyIcon, &hr);
    // A pending icon starts a request, but drawing carries on with whatever ReadObject gave, so
    // the program icon shows meanwhile.
    if (hr == ACC_E_PENDING) {
        long request = 0;
        Requested(session, buddy->RequestProperty(AccUserProp::BuddyIcon, &request), request);
    }
    if (!icon) {
        drawProgramIcon();
        return;
    }
    const std::wstring hash = ReadText(icon.Get(), AccBartProp::Id, AccRead::Exact);
    // No hash, or the default icon's hash compared without case, shows the program icon instead of
    // a picture.
    if (hash.empty() || _wcsicmp(hash.c_str(), kDefaultBuddyIconHash) == 0) {
        drawProgramIcon();
        return;
    }
    IconCache& cache = Icons();
    auto found = cache.pictures.find(hash);
    // Only a cache miss reads the data; a hit draws without asking the layer for anything.
    if (found == cache.pictures.end()) {
        ScopedVariant data;
        const HRESULT dataResult = ReadVariant(icon.Get(), AccBartProp::Data, data);
        if (dataResult == ACC_E_PENDING) {
            // The answer (event 120) draws the buddy's row again, whether
            // the bytes came over the network or were found on disk.
            long request = 0;
            Requested(session, icon->RequestProperty(AccBartProp::Data, &request), request);
            drawProgramIcon();
            return;
        }
        // Emptying the whole map keeps it at most kMaxCachedIcons entries; pictures drawn after
        // that are decoded again.
        if (cache.pictures.size() >= kMaxCachedIcons)
            cache.pictures.clear();
        // A failed read is cached as null just like undecodable bytes, so neither is retried while
        // the entry lasts.
        found = cache.pictures.emplace(hash, SUCCEEDED(dataResult) ? DecodeIcon(data.value()) : nullptr).first;
    }
    if (found->second)
        DrawPicture(dc, found->second.get(), rect);
    else
        drawProgramIcon();
}

void CBuddyListPainter::DrawBuddy(HDC dc, const RECT& rect, const BuddyListRowView& row, bool selected)
{
    IAccSession* session = row.session;
    IAccUser* buddy = row.buddy.Get();
    if (!buddy)
        return;
    const int normal = BuddyHeight(false);
    // The layout is computed for the one-line height; whether the message line is drawn depends on
    // the row's real height below.
    const BuddyRowLayout layout = LayoutBuddyRow(rect.right - rect.left, normal, buddyLine_, settings_);
    // The buddy font stays selected for the whole row and is restored on return.
    ScopedSelectObject font(dc, buddyFont_.get());

    if (settings_.showBuddyIcons)
        DrawBuddyIcon(dc, Offset(layout.icon, rect), session, buddy);
    const BuddyPresenceIcons icons = PresenceOf(session, buddy);
    DrawPresence(dc, Offset(layout.presence, rect), icons);
    if (settings_.showFeedIndicator && LongOr(buddy, AccUserProp::Feed, 0, AccRead::Exact) > 0)
        DrawIconEx(dc, rect.left + layout.feed.left, rect.top + layout.feed.top, PresenceIcon(162), 16, 16, 0,
                   nullptr, DI_NORMAL);

    std::wstring name;
    if (settings_.showAlias)
        name = ReadText(buddy, AccUserProp::Alias, AccRead::Exact);
    // Names fall back in turn: the alias when aliases are shown, then the screen name, then the
    // row's own text.
    if (name.empty())
        name = ReadText(buddy, AccUserProp::Name, AccRead::Exact);
    if (name.empty())
        name = row.text;
    COLORREF color = selected ? colsFonts_.selectedBuddyText : colsFonts_.buddyText;
    // The idle colour replaces the normal one only when the row is not selected, so selected rows
    // keep the selected text colour.
    if (icons.idleText && !selected)
        color = colsFonts_.idleBuddyText;
    DrawRowText(dc, name, Offset(layout.name, rect), color, DT_LEFT | DT_VCENTER);

    // The message is drawn only when the row was given more than the one-line height, that is,
    // sized with BuddyHeight(true).
    if (!settings_.showPMsg || rect.bottom - rect.top <= normal)
        return;
    const long state = LongOr(buddy, AccUserProp::Presence, kStateOffline, AccRead::Exact);
    // Offline or unknown buddies show no message line.
    if (state == kStateOffline || state == kStateUnknown)
        return;
    bool pending = false;
    const std::wstring message = StatusMessageOf(buddy, &pending);
    // A pending status asks the layer for the status text; this paint shows only what was already
    // returned.
    if (pending) {
        long request = 0;
        buddy->RequestProperty(AccUserProp::StatusText, &request);
    }
    if (message.empty())
        return;
    // A status that carries a link is drawn in the hyperlink colour.
    const COLORREF messageColor = StatusLinkOf(buddy).empty() ? colsFonts_.statusText : colsFonts_.hyperlink;
    DrawRowText(dc, message, Offset(layout.message, rect), messageColor, DT_LEFT | DT_VCENTER);
}

std::wstring CBuddyListPainter::GroupCaption(IAccSession* session, IAccGroup* group) const
{
    const std::wstring name = bl::GroupName(group);
    long first = 0;
    long second = 0;
    // For the offline group the first count is its own size and the second the sum over every
    // other non-offline group: 3 buddies here and other groups of 5 and 7 give 3 and 12.
    if (FlagOr(group, AccGroupProp::IsOfflineGroup, false, AccRead::Exact)) {
        group->get_BuddyCount(&first);
        for (const ComPtr<IAccGroup>& other : bl::GroupsOf(session)) {
            if (other.Get() == group || FlagOr(other.Get(), AccGroupProp::IsOfflineGroup, false, AccRead::Exact))
                continue;
            long count = 0;
            if (SUCCEEDED(other->get_BuddyCount(&count)))
                second += count;
        }
    } else {
        // For other groups, the layer's online count over the group size; with mobiles hidden,
        // each mobile buddy the layer counts online is subtracted: 4 online, 1 of them mobile, in
        // a group of 10 gives 3 and 10.
        first = LongOr(group, AccGroupProp::OnlineCount, 0, AccRead::Exact);
        group->get_BuddyCount(&second);
        if (!settings_.showMobileBuddies) {
            // Mobile buddies the layer counts as on line show as off line.
            for (long i = 0; i < second; ++i) {
                ComPtr<IAccUser> buddy;
                if (FAILED(group->GetBuddyByIndex(i, buddy.GetAddressOf())) || !buddy)
                    continue;
                const long state = LongOr(buddy.Get(), AccUserProp::Presence, kStateOffline, AccRead::Exact);
                const unsigned long flags = static_cast<unsigned long>(LongOr(buddy.Get(), AccUserProp::UserClass, 0, AccRead::Exact));
                if (state != kStateOffline && state != kStateUnknown && IsMobile(flags))
                    --first;
            }
            // Subtracting can never take the count below zero.
            first = std::max(0L, first);
        }
    }
    // Language string 346 gets the name, the first count and the second count, in that order.
    return FormatLangString(346, {name, std::to_wstring(first), std::to_wstring(second)});
}

void CBuddyListPainter::DrawGroup(HDC dc, const RECT& rect, const BuddyListRowView& row)
{
    IAccGroup* group = row.group.Get();
    // A row without a group object draws as expanded and uses the row's text as its caption.
    const bool expanded = !group || FlagOr(group, AccGroupProp::Expanded, true, AccRead::Exact);
    const int height = rect.bottom - rect.top;
    // The down caret spans rows 0 to 4, so (height - 5) / 2 centres it: a 19-pixel row puts it 7
    // pixels down.
    DrawCaret(dc, rect.left + 6, rect.top + (height - 5) / 2, expanded, colsFonts_.groupText);
    ScopedSelectObject font(dc, groupFont_.get());
    const std::wstring caption = group ? GroupCaption(row.session, group) : row.text;
    // Text starts 20 pixels in, clear of the caret, with a 3-pixel right margin.
    RECT text = {rect.left + 20, rect.top, rect.right - 3, rect.bottom};
    DrawRowText(dc, caption, text, colsFonts_.groupText, DT_LEFT | DT_VCENTER);
}

void CBuddyListPainter::DrawHeader(HDC dc, const RECT& rect, const BuddyListRowView& row)
{
    IAccSession* session = row.session;
    const bool switcher = row.switcher;
    const HeaderRowLayout layout =
        LayoutHeaderRow(rect.right - rect.left, rect.bottom - rect.top, panelLine_, settings_.showMyBuddyIcon, switcher);
    if (settings_.showMyBuddyIcon) {
        // The own icon is found by the session's identity; no icon is drawn when no such user
        // exists.
        ComPtr<IAccUser> self = bl::UserByName(session, bl::SessionIdentity(session));
        if (self)
            DrawBuddyIcon(dc, Offset(layout.ownIcon, rect), session, self.Get());
    }
    // The status button shows the account's own presence.
    BuddyPresenceIcons own;
    own.icon = 102;
    own.themePart = ThemePart::StatusAvailable;
    ScopedVariant away;
    // A VT_EMPTY away message counts as none; any other value marks the account away.
    if (SUCCEEDED(ReadVariant(session, AccSessionProp::AwayMessage, away)) && away.value().vt != VT_EMPTY) {
        own.icon = 100;
        own.themePart = ThemePart::StatusAway;
    }
    long state = 0;
    // Checked last, so any session state other than Online shows offline even with an away message
    // set.
    if (session && SUCCEEDED(session->get_State(&state)) && state != AccState::Online) {
        own.icon = 101;
        own.themePart = ThemePart::StatusOffline;
    }
    DrawPresence(dc, Offset(layout.status, rect), own);

    {
        // The bold font is scoped to the name alone; the regular panel font is selected after it
        // for the message.
        ScopedSelectObject font(dc, panelBoldFont_.get());
        std::wstring name = bl::SessionIdentity(session);
        if (name.empty())
            name = row.text;
        DrawRowText(dc, name, Offset(layout.name, rect), colsFonts_.panelText, DT_LEFT | DT_VCENTER);
    }
    ScopedSelectObject font(dc, panelFont_.get());
    ComPtr<IAccBartItem> status = ReadObject<IAccBartItem>(session, AccSessionProp::StatusText);
    std::wstring message = status ? ReadText(status.Get(), AccBartProp::Content, AccRead::Exact) : std::wstring();
    // With no status text, language string 349 is shown instead.
    if (message.empty())
        message = LoadLangString(349);
    DrawRowText(dc, message, Offset(layout.message, rect), colsFonts_.panelStatusText, DT_LEFT | DT_VCENTER);

    // The buttons: the theme's pictures, else glyphs of the symbol font.
    auto drawButton = [&](ThemePart part, const RECT& place, const wchar_t* glyph) {
        const RECT where = Offset(place, rect);
        // When the theme draws the button, no glyph is painted over it.
        if (DrawThemePart(dc, part, where))
            return;
        // The symbol font's normal face when it exists, else the stock GUI font.
        ScopedSelectObject symbols(dc, App().symbolFont.Normal() ? static_cast<HGDIOBJ>(App().symbolFont.Normal())
                                                                  : GetStockObject(DEFAULT_GUI_FONT));
        RECT text = where;
        ::SetTextColor(dc, colsFonts_.panelText);
        DrawTextW(dc, glyph, 1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    };
    // The settings button is always drawn; the switcher button only when the row asks for it.
    drawButton(ThemePart::ButtonSettings, layout.actions, L"6");
    if (switcher)
        drawButton(ThemePart::ButtonLinkedSn, layout.switcher, L"4");
}
