/*
 * Builds and then serves a conversation window's menu bar. Build makes the File, View and Buddy
 * popups, with a style submenu read from the theme folder, and keeps the bar in bar_. Check,
 * ShowStatusIcon and ShowCloseButton change that kept bar, and do nothing while none is held. The
 * two owner-drawn items are the status icon at the left and the close button at the right.
 * OnMeasureItem and OnDrawItem size and paint them when the window passes on WM_MEASUREITEM and
 * WM_DRAWITEM. The destructor destroys the bar unless Release first hands it to the window.
 */
#include "conversation/ChatMenuBar.h"

#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"

namespace {

// A language string id for the default style's name. It is both the label of item
// kDefaultStyleItem and the file name the style scan skips.
constexpr UINT kDefaultStyleName = 231;
// With at most 40 styles the item ids run from 351 to 390, below kBuddyMenu (400).
constexpr size_t kMostStyles = 40;
constexpr int kIconSize = 16;

// A greyed item stays in the menu but cannot be chosen.
void AppendMenuString(HMENU menu, UINT id, UINT stringId, bool checked = false, bool enabled = true)
{
    AppendMenuW(menu, MF_STRING | (checked ? MF_CHECKED : 0) | (enabled ? 0 : MF_GRAYED), id,
                LoadLangString(stringId).c_str());
}

} // namespace

CChatMenuBar::~CChatMenuBar()
{
    // A bar no window took.
    if (bar_)
        DestroyMenu(bar_);
}

HMENU CChatMenuBar::Build(const Checks& checks, const std::wstring& themeFolder, bool styles,
                          const CFeatureSet& features)
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    const bool transfers = features.Has(Feature::FileTransfer);
    AppendMenuString(file, kSendFilesItem, IDS_SEND_FILE_ITEM, false, transfers);
    AppendMenuString(file, kSendFolderItem, IDS_SEND_FOLDER_ITEM, false, transfers);
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuString(file, kCloseItem, IDS_CLOSE_ITEM);
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), LoadLangString(IDS_FILE_MENU).c_str());

    HMENU view = CreatePopupMenu();
    AppendMenuString(view, kStatusBarItem, IDS_STATUS_BAR_ITEM, checks.statusBar);
    AppendMenuString(view, kSendButtonItem, IDS_SEND_BUTTON_ITEM, checks.sendButton);
    AppendMenuString(view, kFormatBarItem, IDS_FORMAT_BAR_ITEM, checks.formatBar);
    AppendMenuString(view, kTimeStampsItem, IDS_TIME_STAMPS_ITEM, checks.timeStamps);
    if (styles) {
        HMENU styleMenu = CreatePopupMenu();
        AppendMenuString(styleMenu, kDefaultStyleItem, kDefaultStyleName);
        const std::wstring defaultName = LoadLangString(kDefaultStyleName);
        WIN32_FIND_DATAW found = {};
        HANDLE search = FindFirstFileW((themeFolder + L"Styles\\*.css").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = found.cFileName;
                // Drops the four-character ".css" that the search pattern matched: "Blue.css"
                // gives "Blue".
                name.resize(name.size() - 4);
                // A file named like the default style, in any letter case, would repeat item
                // kDefaultStyleItem.
                if (_wcsicmp(name.c_str(), defaultName.c_str()) == 0)
                    continue;
                styleNames_.push_back(name);
                // The id is 350 plus the name's 1-based place in styleNames_, which StyleOfItem
                // inverts.
                AppendMenuW(styleMenu, MF_STRING, kDefaultStyleItem + styleNames_.size(), name.c_str());
            } while (styleNames_.size() < kMostStyles && FindNextFileW(search, &found));
            FindClose(search);
        }
        AppendMenuW(view, MF_POPUP, reinterpret_cast<UINT_PTR>(styleMenu), LoadLangString(IDS_STYLE_MENU).c_str());
    }
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), LoadLangString(IDS_VIEW_MENU).c_str());

    HMENU buddy = CreatePopupMenu();
    AppendMenuString(buddy, kLogsItem, IDS_VIEW_LOGS_ITEM, false, features.Has(Feature::LogManager));
    AppendMenuString(buddy, kInviteItem, IDS_INVITE_ITEM, false, features.Has(Feature::ChatRooms));
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(buddy), LoadLangString(IDS_BUDDY_MENU).c_str());
    // Kept for the later calls; the destructor destroys it unless Release is called first.
    bar_ = bar;
    return bar;
}

void CChatMenuBar::Check(UINT item, bool checked)
{
    if (bar_)
        CheckMenuItem(bar_, item, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

std::optional<std::wstring> CChatMenuBar::StyleOfItem(UINT item) const
{
    if (item == kDefaultStyleItem)
        return LoadLangString(kDefaultStyleName);
    // Item 352, for example, gives styleNames_[1], the second file found.
    if (item > kDefaultStyleItem && item <= kDefaultStyleItem + styleNames_.size())
        return styleNames_.at(item - kDefaultStyleItem - 1);
    return std::nullopt;
}

void CChatMenuBar::ShowStatusIcon(HWND window, int iconId)
{
    if (!bar_ || statusIcon_ == iconId)
        return;
    // statusIcon_ is 0 only before the first shown icon, so the owner-drawn item is inserted once;
    // later calls only swap the image.
    if (!statusIcon_)
        InsertMenuW(bar_, 0, MF_BYPOSITION | MF_OWNERDRAW, kStatusIconItem, nullptr);
    statusIcon_ = iconId;
    statusIconImage_.reset(LoadMediaIcon(iconId, kIconSize));
    // The bar is redrawn because changing its items does not repaint it.
    DrawMenuBar(window);
}

void CChatMenuBar::ShowCloseButton(bool show)
{
    if (!bar_ || closeButton_ == show)
        return;
    closeButton_ = show;
    // Appended last and right-justified, so it sits at the bar's right end.
    if (show)
        AppendMenuW(bar_, MF_OWNERDRAW | MF_RIGHTJUSTIFY, kCloseButtonItem, nullptr);
    else
        DeleteMenu(bar_, kCloseButtonItem, MF_BYCOMMAND);
}

bool CChatMenuBar::OnMeasureItem(MEASUREITEMSTRUCT* item) const
{
    if (!item || item->CtlType != ODT_MENU)
        return false;
    if (item->itemID == kCloseButtonItem) {
        // Sized like the system's menu-bar buttons.
        item->itemWidth = GetSystemMetrics(SM_CXMENUSIZE);
        item->itemHeight = GetSystemMetrics(SM_CYMENUSIZE);
        return true;
    }
    if (item->itemID != kStatusIconItem)
        return false;
    item->itemWidth = kIconSize;
    item->itemHeight = kIconSize;
    return true;
}

bool CChatMenuBar::OnDrawItem(const DRAWITEMSTRUCT* item) const
{
    if (!item || item->CtlType != ODT_MENU)
        return false;
    if (item->itemID == kCloseButtonItem) {
        RECT button = item->rcItem;
        FillRect(item->hDC, &button, GetSysColorBrush(COLOR_MENUBAR));
        // One pixel of menu-bar colour is left around the glyph.
        InflateRect(&button, -1, -1);
        DrawFrameControl(item->hDC, &button, DFC_CAPTION,
                         DFCS_CAPTIONCLOSE | DFCS_FLAT | ((item->itemState & ODS_SELECTED) ? DFCS_PUSHED : 0));
        return true;
    }
    if (item->itemID != kStatusIconItem)
        return false;
    FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_MENUBAR));
    if (statusIconImage_) {
        // Centred in the item: a 24-pixel-wide item puts the icon 4 pixels in from its left.
        const int x = item->rcItem.left + (item->rcItem.right - item->rcItem.left - kIconSize) / 2;
        const int y = item->rcItem.top + (item->rcItem.bottom - item->rcItem.top - kIconSize) / 2;
        DrawIconEx(item->hDC, x, y, statusIconImage_.get(), kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
    }
    return true;
}
