/*
 * Builds and places the message editor's bars as child windows of the editor: the format toolbar
 * always, and the status line and send toolbar unless the editor is simple. The two image lists
 * live in one process-wide record with a count of the editors that took them; ShareImages has to
 * run before Create, since Create hands the toolbars whatever lists that record holds at that
 * moment. Layout sizes the bars from their own reported sizes and returns the space left for the
 * page, and FrameLines reads back where they ended up. OnToolTip and DrawStatusLine answer the
 * bars' notifications with the tooltip text and the status text.
 */
#include "conversation/EditorToolbars.h"

#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "base/ScopedHandle.h"
#include "conversation/IEInputWnd.h"
#include "ui/ScopedImageList.h"

#include <algorithm>

namespace {

// Tooltips of the format toolbar, by button.
constexpr UINT kFormatTips[CIEInputWnd::kFormatButtonCount] = {90, 91, 92, 501, 93, 94, 95,
                                                               96, 97, 98, 99, 100, 187, 505, 675};
// Icons of the media library for the two toolbars.
constexpr int kFirstFormatIcon = 700;
constexpr int kSendIcon = 720;
constexpr int kStopIcon = 721;
constexpr int kIconSize = 16;
constexpr int kStatusInset = 2;

// One record per process; liveEditors counts the CEditorToolbars that took the lists through
// ShareImages, and the destructor of the last one frees both lists.
struct SharedImages {
    ScopedImageList format;
    ScopedImageList send;
    int liveEditors = 0;
};

// Function-local static, so the record is built on first use and both lists start out empty.
SharedImages& Images()
{
    static SharedImages images;
    return images;
}

// Icons come from `icons[i]` when an array is given, otherwise from consecutive numbers starting
// at firstIcon. If any icon fails to load or to go in, the whole list is destroyed and null is
// returned, so a list is either complete or absent.
HIMAGELIST MakeImageList(int firstIcon, int count, const int* icons = nullptr)
{
    HIMAGELIST list = ImageList_Create(kIconSize, kIconSize, ILC_COLOR32 | ILC_MASK, count, 0);
    if (!list)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        ScopedIcon icon(LoadMediaIcon(icons ? icons[i] : firstIcon + i, kIconSize));
        if (!icon || ImageList_AddIcon(list, icon.get()) < 0) {
            ImageList_Destroy(list);
            return nullptr;
        }
    }
    return list;
}

// Colour, size and smiley buttons only open a drop-down; bold, italic and underline toggle; the
// direct IM button toggles and also has its own arrow, drawn because of TBSTYLE_EX_DRAWDDARROWS in
// Create.
BYTE FormatButtonStyle(int id)
{
    switch (id) {
    case CIEInputWnd::kTextColorButton:
    case CIEInputWnd::kTextBackgroundButton:
    case CIEInputWnd::kPageColorButton:
    case CIEInputWnd::kSizeButton:
    case CIEInputWnd::kSmileyButton:
        return BTNS_WHOLEDROPDOWN;
    case CIEInputWnd::kBoldButton:
    case CIEInputWnd::kItalicButton:
    case CIEInputWnd::kUnderlineButton:
        return BTNS_CHECK;
    case CIEInputWnd::kDirectImButton:
        return BTNS_CHECK | BTNS_DROPDOWN;
    default:
        return BTNS_BUTTON;
    }
}

// Passing the RECT as two POINTs converts both corners from screen coordinates into `window`'s
// client coordinates.
RECT RectIn(HWND window, HWND child)
{
    RECT rect = {};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

} // namespace

// Only an instance that counted itself gives its share back. Whichever instance brings the count
// to zero frees both lists, and a later ShareImages builds them again.
CEditorToolbars::~CEditorToolbars()
{
    if (sharesImages_ && --Images().liveEditors == 0) {
        Images().format.reset();
        Images().send.reset();
    }
}

// Builds whichever list is missing. The count goes up only when both lists exist, and at most once
// per instance because of sharesImages_, so calling this twice does not keep the lists alive past
// the destructor. A format list that was built while the send list failed stays in the record for
// the next attempt.
bool CEditorToolbars::ShareImages()
{
    SharedImages& images = Images();
    if (!images.format)
        images.format.reset(MakeImageList(kFirstFormatIcon, CIEInputWnd::kFormatButtonCount));
    if (!images.send) {
        const int icons[] = {kSendIcon, kStopIcon};
        images.send.reset(MakeImageList(0, 2, icons));
    }
    if (!images.format || !images.send)
        return false;
    if (!sharesImages_) {
        ++images.liveEditors;
        sharesImages_ = true;
    }
    return true;
}

// A simple editor returns after the format bar, which leaves statusLine_ and sendBar_ null. The
// methods below check for null before touching them. The show flags for the bottom row are forced
// off in a simple editor whatever `shown` says.
bool CEditorToolbars::Create(HWND editor, HINSTANCE instance, DWORD buttonMask, bool simple, const Shown& shown)
{
    simple_ = simple;
    showFormatBar_ = shown.formatBar;
    showStatusLine_ = !simple && shown.statusLine;
    showSendBar_ = !simple && shown.sendBar;
    const DWORD toolbarStyle = WS_CHILD | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | TBSTYLE_LIST | CCS_NOPARENTALIGN |
                               CCS_NORESIZE | CCS_NODIVIDER;
    formatBar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"", toolbarStyle | (showFormatBar_ ? WS_VISIBLE : 0), 0, 0,
                                 0, 0, editor,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(CIEInputWnd::kFormatBar)), instance,
                                 nullptr);
    if (!formatBar_)
        return false;
    // The structure size has to be set before TB_ADDBUTTONSW so the toolbar reads the TBBUTTON
    // array correctly.
    SendMessageW(formatBar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(formatBar_, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    SendMessageW(formatBar_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(Images().format.get()));
    TBBUTTON buttons[CIEInputWnd::kFormatButtonCount] = {};
    for (int i = 0; i < CIEInputWnd::kFormatButtonCount; ++i) {
        // Command ids run from 1 to kFormatButtonCount, and image i belongs to id i + 1, so the
        // list's icons (kFirstFormatIcon + i) are in button order. iString -1 leaves the buttons
        // without text; their tips come from OnToolTip.
        const int id = i + 1;
        buttons[i].iBitmap = i;
        buttons[i].idCommand = id;
        // Every button is added, and the ones outside the mask are only hidden. This keeps the
        // command id, the button index and kFormatTips aligned.
        const BYTE hidden = IsFormatButtonShown(buttonMask, id) ? 0 : TBSTATE_HIDDEN;
        buttons[i].fsState = static_cast<BYTE>(TBSTATE_ENABLED | hidden);
        buttons[i].fsStyle = FormatButtonStyle(id);
        buttons[i].iString = -1;
    }
    SendMessageW(formatBar_, TB_ADDBUTTONSW, CIEInputWnd::kFormatButtonCount, reinterpret_cast<LPARAM>(buttons));
    // This is the tooltip control that TBSTYLE_TOOLTIPS made; OnToolTip accepts notifications only
    // from it.
    toolTip_ = reinterpret_cast<HWND>(SendMessageW(formatBar_, TB_GETTOOLTIPS, 0, 0));
    if (simple_)
        return true;

    statusLine_ = CreateWindowExW(0, L"Static", L"", WS_CHILD | SS_OWNERDRAW | (showStatusLine_ ? WS_VISIBLE : 0), 0,
                                  0, 0, 0, editor,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(CIEInputWnd::kStatusLine)), instance,
                                  nullptr);
    sendBar_ = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                               toolbarStyle | WS_TABSTOP | (showSendBar_ ? WS_VISIBLE : 0), 0, 0, 0, 0, editor,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(CIEInputWnd::kSendBar)), instance,
                               nullptr);
    // If either window fails, the format bar that already exists is left in place and Create
    // reports failure.
    if (!statusLine_ || !sendBar_)
        return false;
    SendMessageW(sendBar_, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(sendBar_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(Images().send.get()));
    const std::wstring sendLabel = LoadLangString(CIEInputWnd::kSendButton);
    const std::wstring stopLabel = LoadLangString(CIEInputWnd::kStopButton);
    TBBUTTON sendButtons[2] = {};
    sendButtons[0] = {0, static_cast<int>(CIEInputWnd::kSendButton), TBSTATE_ENABLED, BTNS_BUTTON | BTNS_AUTOSIZE,
                      {}, 0, reinterpret_cast<INT_PTR>(sendLabel.c_str())};
    // The owner shows the second button while there is something to stop.
    sendButtons[1] = {1, static_cast<int>(CIEInputWnd::kStopButton), TBSTATE_ENABLED | TBSTATE_HIDDEN,
                      BTNS_BUTTON | BTNS_AUTOSIZE, {}, 0, reinterpret_cast<INT_PTR>(stopLabel.c_str())};
    SendMessageW(sendBar_, TB_ADDBUTTONSW, 2, reinterpret_cast<LPARAM>(sendButtons));
    // Sizes the bar to its buttons so that Layout's TB_GETMAXSIZE gives the auto-sized widths.
    SendMessageW(sendBar_, TB_AUTOSIZE, 0, 0);
    return true;
}

// Only stores the text and invalidates the line; DrawStatusLine does the painting.
void CEditorToolbars::SetStatusText(const std::wstring& text)
{
    statusText_ = text;
    if (statusLine_)
        InvalidateRect(statusLine_, nullptr, TRUE);
}

// The flag is stored even when the window does not exist, as in a simple editor; Layout checks
// both the window and the flag. Only the three bar ids are accepted.
bool CEditorToolbars::SetVisible(int controlId, bool visible)
{
    HWND bar = nullptr;
    switch (controlId) {
    case CIEInputWnd::kFormatBar:
        showFormatBar_ = visible;
        bar = formatBar_;
        break;
    case CIEInputWnd::kStatusLine:
        showStatusLine_ = visible;
        bar = statusLine_;
        break;
    case CIEInputWnd::kSendBar:
        showSendBar_ = visible;
        bar = sendBar_;
        break;
    default:
        return false;
    }
    if (bar)
        ShowWindow(bar, visible ? SW_SHOWNA : SW_HIDE);
    return true;
}

bool CEditorToolbars::SetSendButtonVisible(UINT button, bool visible)
{
    if (!sendBar_)
        return false;
    // Hiding a button changes the bar's width, so the bar is auto-sized again; the owner's next
    // Layout then moves the bar to the new width.
    SendMessageW(sendBar_, TB_HIDEBUTTON, button, MAKELPARAM(visible ? FALSE : TRUE, 0));
    SendMessageW(sendBar_, TB_AUTOSIZE, 0, 0);
    return true;
}

void CEditorToolbars::CheckButton(int button, bool checked)
{
    if (formatBar_)
        SendMessageW(formatBar_, TB_CHECKBUTTON, button, MAKELPARAM(checked ? TRUE : FALSE, 0));
}

// Disables every format button except the direct IM, buddy info and warn buttons.
void CEditorToolbars::DisableFormatting()
{
    for (int button = 1; button <= CIEInputWnd::kFormatButtonCount; ++button) {
        const bool conversationButton = button == CIEInputWnd::kDirectImButton
                                        || button == CIEInputWnd::kBuddyInfoButton
                                        || button == CIEInputWnd::kWarnButton;
        if (formatBar_ && !conversationButton)
            SendMessageW(formatBar_, TB_ENABLEBUTTON, button, MAKELPARAM(FALSE, 0));
    }
}

// TB_GETRECT answers in the bar's client coordinates, and these are mapped to the screen. The bar
// has to exist, because formatBar_ is not checked here.
RECT CEditorToolbars::ButtonOnScreen(int button) const
{
    RECT rect = {};
    SendMessageW(formatBar_, TB_GETRECT, button, reinterpret_cast<LPARAM>(&rect));
    MapWindowPoints(formatBar_, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Keeps a one-pixel margin and one-pixel gaps between the bars and the page. Example: client
// 400x300, format bar 24 high, send bar 80x22: top = 1+24+1 = 26; bottom = 300-22-1 = 277; the
// send bar goes to (319, 278), the status line to (1, 278) with width 318; the result is {0, 26,
// 400, 277}.
RECT CEditorToolbars::Layout(const RECT& client) const
{
    int top = 1;
    if (formatBar_ && showFormatBar_) {
        SendMessageW(formatBar_, TB_AUTOSIZE, 0, 0);
        RECT bar = {};
        GetWindowRect(formatBar_, &bar);
        const DWORD size = static_cast<DWORD>(SendMessageW(formatBar_, TB_GETBUTTONSIZE, 0, 0));
        // The taller of the button height and the bar's own window height, so a bar that
        // auto-sized shorter than its buttons still shows them whole.
        const int height = std::max(static_cast<int>(HIWORD(size)), static_cast<int>(bar.bottom - bar.top));
        MoveWindow(formatBar_, 1, 1, std::max(0, static_cast<int>(client.right) - 2), height, TRUE);
        top = 1 + height + 1;
    }
    int bottom = client.bottom - 1;
    // The bottom row's height always comes from the send bar, even when only the status line is
    // visible, and without a send bar nothing in the bottom row gets placed.
    const bool bottomRow = !simple_ && ((sendBar_ && showSendBar_) || (statusLine_ && showStatusLine_));
    if (bottomRow && sendBar_) {
        SIZE size = {};
        SendMessageW(sendBar_, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
        const DWORD buttons = static_cast<DWORD>(SendMessageW(sendBar_, TB_GETBUTTONSIZE, 0, 0));
        const int height = std::max(static_cast<int>(HIWORD(buttons)), static_cast<int>(size.cy));
        // With the send bar hidden its width counts as 0, so the status line takes the full row
        // (client.right - 2).
        const int width = showSendBar_ ? static_cast<int>(size.cx) : 0;
        bottom = std::max(top, static_cast<int>(client.bottom) - height - 1);
        if (showSendBar_)
            MoveWindow(sendBar_, client.right - width - 1, bottom + 1, width, height, TRUE);
        if (statusLine_ && showStatusLine_)
            MoveWindow(statusLine_, 1, bottom + 1, std::max(0, static_cast<int>(client.right) - width - 2), height,
                       TRUE);
    }
    // The std::max calls keep the page's height at zero or more when the window is too small for
    // the bars.
    return RECT{0, top, client.right, std::max(top, bottom)};
}

// Returns y positions in the editor's client coordinates: the client top, the format bar's bottom
// edge, and the row just above the send bar, each only while that bar is shown.
std::vector<LONG> CEditorToolbars::FrameLines(HWND editor, const RECT& client) const
{
    std::vector<LONG> lines = {client.top};
    if (formatBar_ && showFormatBar_)
        lines.push_back(RectIn(editor, formatBar_).bottom);
    if (sendBar_ && showSendBar_)
        lines.push_back(RectIn(editor, sendBar_).top - 1);
    return lines;
}

bool CEditorToolbars::OnToolTip(NMHDR* header) const
{
    // Answers only text requests from this bar's own tooltip control; anything else is left for
    // the caller.
    if (header->code != TTN_GETDISPINFOW || header->hwndFrom != toolTip_)
        return false;
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
    const UINT_PTR id = info->hdr.idFrom;
    // For toolbar buttons idFrom is the command id, which is 1-based, hence index id - 1. An id
    // out of range is still reported as handled, with the text left as the control set it.
    if (id >= 1 && id <= static_cast<UINT_PTR>(CIEInputWnd::kFormatButtonCount)) {
        // The control reads the text after the notification returns.
        static std::wstring tip;
        // There is one static buffer for every editor, and each request overwrites it.
        tip = LoadLangString(kFormatTips[id - 1]);
        info->lpszText = const_cast<wchar_t*>(tip.c_str());
    }
    return true;
}

// Fills the whole item with the button-face colour, then draws the text inside a 2-pixel inset on
// one line, vertically centred, cut with an ellipsis, and with '&' shown as itself. The old font
// is put back before returning. Returns false for items that are not the status line so the caller
// can pass them on.
bool CEditorToolbars::DrawStatusLine(const DRAWITEMSTRUCT* item) const
{
    if (!item || item->hwndItem != statusLine_)
        return false;
    RECT area = item->rcItem;
    ScopedGdiObject brush(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
    if (brush)
        FillRect(item->hDC, &area, static_cast<HBRUSH>(brush.get()));
    InflateRect(&area, -kStatusInset, -kStatusInset);
    const HGDIOBJ oldFont = SelectObject(item->hDC, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(item->hDC, TRANSPARENT);
    ::SetTextColor(item->hDC, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(item->hDC, statusText_.c_str(), static_cast<int>(statusText_.size()), &area,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(item->hDC, oldFont);
    return true;
}
