/*
 * Runs a top-level window that lists the browser windows on the desktop and fills two edit fields
 * with the title and address of the page the chosen one shows. On OK it writes those fields to the
 * session as its status text and status link. Open builds the window once, with Build creating the
 * controls and Layout placing them, and then refreshes the list on every call. FillList replaces
 * entries_ and caches one icon per browser kind, so the const DrawEntry only has to look icons up.
 * The list box keeps each entry's index as item data, and Close saves the placement before it
 * destroys the window and drops the session.
 */
#include "status/WebBrowserURLInStatusMsgWnd.h"

#include "aim/AccValues.h"
#include "aim/LayerRefusal.h"
#include "base/AppState.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/UiFont.h"
#include "base/WindowPlacement.h"
#include "ui/PaneWnd.h"
#include "ui/WindowFrame.h"
#include "ui/WindowKinds.h"
#include "ui/WindowText.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <utility>

using namespace AIMCC;

namespace {

// Settings key under which Close saves the window's position and size and Open restores them.
constexpr wchar_t kPlacementKey[] = L"StatusMsgURL";
constexpr int kMinTrackSize = 300;
constexpr int kClientWidth = 400;
constexpr int kClientHeight = 330;
constexpr int kMargin = 5;
// At the default client height of 330, kBelowList comes to 330 - 5 - 160 - 5 = 160 pixels. Layout
// keeps that part fixed and gives the list whatever height is left.
constexpr int kListHeight = 160;
constexpr int kLabelHeight = 16;
constexpr int kFieldHeight = 22;
constexpr int kButtonWidth = 65;
constexpr int kButtonHeight = 24;
// What lies below the list: two labelled fields and the buttons.
constexpr int kBelowList = kClientHeight - kMargin - kListHeight - kMargin;
// Background of the selected entry. DrawEntry creates a brush from it on each draw and deletes it
// afterwards.
constexpr COLORREF kSelectedBackground = 0xF7EFDF;
constexpr int kEntryIconX = 2;
constexpr int kEntryIconY = 2;
constexpr int kEntryTextX = 38;

} // namespace

// Destroying the window here still runs WM_NCDESTROY, which drops the session and the entries, but
// it bypasses Close, so no placement is saved.
CWebBrowserURLInStatusMsgWnd::~CWebBrowserURLInStatusMsgWnd()
{
    if (Hwnd())
        DestroyWindow(Hwnd());
}

bool CWebBrowserURLInStatusMsgWnd::Open(IAccSession* session, HWND owner)
{
    // A null session fails before anything changes, so a window that is already open keeps its
    // account.
    if (!session)
        return false;
    // Set before the window is built or brought forward, so opening again for another account
    // makes Apply write to that account instead.
    session_ = session;
    if (!Hwnd()) {
        // Build can fail after the top-level window already exists, so that window is destroyed
        // and the session released, and the next Open starts from scratch.
        if (!Build(owner)) {
            ShowErrorBox(owner, 0, MB_ICONERROR | MB_SETFOREGROUND);
            if (Hwnd())
                DestroyWindow(Hwnd());
            session_.Reset();
            return false;
        }
        if (!RestoreWindowPlacement(Settings(), Hwnd(), kPlacementKey))
            ShowWindow(Hwnd(), SW_SHOWNORMAL);
    } else {
        ShowWindow(Hwnd(), IsIconic(Hwnd()) ? SW_RESTORE : SW_SHOWNORMAL);
    }
    SetForegroundWindow(Hwnd());
    // The list is rebuilt on every Open. SelectEntry(0) loads the first browser's page and does
    // nothing when no browser was found.
    FillList();
    SelectEntry(0);
    return true;
}

bool CWebBrowserURLInStatusMsgWnd::Build(HWND owner)
{
    if (!RegisterMainClass())
        return false;
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    // The outer size is derived from the wanted 400 by 330 client area for this style, so the
    // first Layout starts from exactly that client size.
    const SIZE outer = OuterSizeForClient({kClientWidth, kClientHeight}, style, WS_EX_CONTROLPARENT);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kMainClassName, LoadLangString(IDS_WEB_PAGE_STATUS_TITLE).c_str(),
                                style, CW_USEDEFAULT, CW_USEDEFAULT, outer.cx, outer.cy, owner, nullptr, instance,
                                nullptr);
    if (!hwnd || !Attach(hwnd, kKindBrowserUrlListener))
        return false;
    struct Control {
        int id;
        const wchar_t* windowClass;
        DWORD style;
        DWORD exStyle;
        UINT text;
    } controls[] = {
        {kListId, WC_LISTBOXW,
         WS_VSCROLL | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, WS_EX_CLIENTEDGE, 0},
        {kTitleLabelId, WC_STATICW, SS_LEFT, 0, IDS_WEB_PAGE_TITLE_LABEL},
        {kTitleId, WC_EDITW, WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 0},
        {kAddressLabelId, WC_STATICW, SS_LEFT, 0, IDS_WEB_PAGE_ADDRESS_LABEL},
        {kAddressId, WC_EDITW, WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 0},
        {kOkId, WC_BUTTONW, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, IDS_APPLY},
        {kCancelId, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0, IDS_CANCEL},
    };
    // Each child is created at a placeholder size of 10 by 10; the Layout call at the end moves it
    // to its real place.
    for (const Control& control : controls) {
        const std::wstring text = control.text ? LoadLangString(control.text) : std::wstring();
        HWND child = CreateWindowExW(control.exStyle, control.windowClass, text.c_str(),
                                     WS_CHILD | WS_VISIBLE | control.style, 0, 0, 10, 10, hwnd,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance, nullptr);
        if (!child)
            return false;
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), FALSE);
    }
    SendDlgItemMessageW(hwnd, kTitleId, EM_LIMITTEXT, kMaxFieldChars, 0);
    SendDlgItemMessageW(hwnd, kAddressId, EM_LIMITTEXT, kMaxFieldChars, 0);
    // The image list starts with room for 3 icons and grows by 1. iconOfKind_ is cleared because
    // its indices pointed into the list this one replaces.
    icons_.reset(ImageList_Create(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), ILC_COLOR32 | ILC_MASK,
                                  3, 1));
    iconOfKind_.clear();
    RECT client;
    GetClientRect(hwnd, &client);
    Layout(client.right, client.bottom);
    return true;
}

void CWebBrowserURLInStatusMsgWnd::Layout(int width, int height)
{
    HWND hwnd = Hwnd();
    const int fieldWidth = width - 2 * kMargin;
    // The list gets whatever the fixed part below leaves. At the default 400 by 330 client it is
    // 330 - 10 - 160 = 160 pixels high and 390 wide; a client lower than 170 pixels gives it a
    // height of 0.
    const int listHeight = height - 2 * kMargin - kBelowList;
    int y = kMargin;
    MoveWindow(GetDlgItem(hwnd, kListId), kMargin, y, fieldWidth, listHeight > 0 ? listHeight : 0, TRUE);
    y += (listHeight > 0 ? listHeight : 0) + kMargin;
    const int fieldIds[][2] = {{kTitleLabelId, kTitleId}, {kAddressLabelId, kAddressId}};
    for (const auto& pair : fieldIds) {
        MoveWindow(GetDlgItem(hwnd, pair[0]), kMargin, y + 4, fieldWidth, kLabelHeight, TRUE);
        y += kLabelHeight + 6;
        MoveWindow(GetDlgItem(hwnd, pair[1]), kMargin, y, fieldWidth, kFieldHeight, TRUE);
        y += kFieldHeight + 4;
    }
    // The buttons are anchored to the bottom right. At a client of 400 by 330, OK goes to x = 400
    // - 140 = 260, Cancel to x = 400 - 65 - 5 = 330, and both to y = 330 - 5 - 24 = 301.
    const int buttonTop = height - kMargin - kButtonHeight;
    MoveWindow(GetDlgItem(hwnd, kOkId), width - 2 * (kButtonWidth + kMargin), buttonTop, kButtonWidth, kButtonHeight,
               TRUE);
    MoveWindow(GetDlgItem(hwnd, kCancelId), width - kButtonWidth - kMargin, buttonTop, kButtonWidth, kButtonHeight,
               TRUE);
}

void CWebBrowserURLInStatusMsgWnd::FillList()
{
    HWND list = GetDlgItem(Hwnd(), kListId);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    entries_ = FindBrowserWindows();
    const int height = GetSystemMetrics(SM_CYSMICON) + 2 * kEntryIconY;
    // A fixed owner-drawn list has a single item height, set through index 0: the small-icon
    // height plus 2 pixels above and below.
    SendMessageW(list, LB_SETITEMHEIGHT, 0, height);
    for (size_t i = 0; i < entries_.size(); ++i) {
        // Icons are fetched here because DrawEntry is const and can only read iconOfKind_.
        IconFor(entries_[i]);
        // Without LBS_HASSTRINGS, the lParam is stored as item data, so each row holds its index
        // into entries_.
        SendMessageW(list, LB_ADDSTRING, 0, static_cast<LPARAM>(i));
    }
}

int CWebBrowserURLInStatusMsgWnd::IconFor(const BrowserWindow& window)
{
    auto known = iconOfKind_.find(window.kind);
    if (known != iconOfKind_.end())
        return known->second;
    int index = -1;
    const std::wstring program = WindowProgramPath(window.hwnd);
    SHFILEINFOW info = {};
    if (icons_ && !program.empty() &&
        SHGetFileInfoW(program.c_str(), 0, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON) && info.hIcon) {
        index = ImageList_AddIcon(icons_.get(), info.hIcon);
        DestroyIcon(info.hIcon);
    }
    // A failed lookup is cached as -1 as well, so that kind is not tried again and DrawEntry draws
    // no icon for it.
    iconOfKind_[window.kind] = index;
    return index;
}

void CWebBrowserURLInStatusMsgWnd::SelectEntry(int index)
{
    HWND list = GetDlgItem(Hwnd(), kListId);
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return;
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    const std::optional<BrowserPage> page = ReadBrowserPage(entries_[static_cast<size_t>(index)]);
    // When a browser does not report its page, the fields keep their old text even though its row
    // is now selected.
    if (!page)
        return;
    SetDlgItemTextW(Hwnd(), kTitleId, page->title.c_str());
    SetDlgItemTextW(Hwnd(), kAddressId, page->address.c_str());
}

std::wstring CWebBrowserURLInStatusMsgWnd::FieldText(int controlId) const
{
    return Hwnd() ? WindowText(GetDlgItem(Hwnd(), controlId)) : std::wstring();
}

bool CWebBrowserURLInStatusMsgWnd::Apply()
{
    if (!Hwnd() || !session_)
        return false;
    // The message first, as buddies see it first; a refused one stops there.
    const std::pair<long, int> fields[] = {
        {AccSessionProp::StatusText, kTitleId},
        {AccSessionProp::StatusLink, kAddressId},
    };
    for (const auto& [property, field] : fields) {
        // Each field is read at the moment it is written. If the link is refused after the text
        // succeeded, the text stays written and the window stays open.
        const HRESULT result = PutText(session_.Get(), property, FieldText(field));
        if (FAILED(result)) {
            ShowLayerRefusal(Hwnd(), result);
            return false;
        }
    }
    Close();
    return true;
}

void CWebBrowserURLInStatusMsgWnd::Close()
{
    if (!Hwnd())
        return;
    SaveWindowPlacement(Settings(), Hwnd(), kPlacementKey);
    DestroyWindow(Hwnd());
    session_.Reset();
    entries_.clear();
}

void CWebBrowserURLInStatusMsgWnd::DrawEntry(const DRAWITEMSTRUCT& item) const
{
    // An itemID of -1 means the list is empty and only the focus is being drawn.
    if (item.itemID == static_cast<UINT>(-1))
        return;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    // Only the brush created here is deleted, because system color brushes must not be deleted.
    HBRUSH background = selected ? CreateSolidBrush(kSelectedBackground) : GetSysColorBrush(COLOR_WINDOW);
    FillRect(item.hDC, &item.rcItem, background);
    if (selected)
        DeleteObject(background);
    const size_t index = static_cast<size_t>(item.itemData);
    if (index >= entries_.size())
        return;
    const BrowserWindow& entry = entries_[index];
    auto icon = iconOfKind_.find(entry.kind);
    if (icon != iconOfKind_.end() && icon->second >= 0)
        ImageList_Draw(icons_.get(), icon->second, item.hDC, item.rcItem.left + kEntryIconX,
                       item.rcItem.top + kEntryIconY, ILD_TRANSPARENT);
    RECT text = item.rcItem;
    text.left += kEntryTextX;
    // Mode, text color and font are changed for the title and restored afterwards, because the DC
    // belongs to the list.
    const int mode = SetBkMode(item.hDC, TRANSPARENT);
    const COLORREF color = SetTextColor(item.hDC, GetSysColor(COLOR_WINDOWTEXT));
    HGDIOBJ font = SelectObject(item.hDC, UiFont());
    DrawTextW(item.hDC, entry.title.c_str(), static_cast<int>(entry.title.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(item.hDC, font);
    SetTextColor(item.hDC, color);
    SetBkMode(item.hDC, mode);
}

void CWebBrowserURLInStatusMsgWnd::OnCommand(int id, int code)
{
    switch (id) {
    case kListId:
        if (code == LBN_SELCHANGE)
            SelectEntry(ListBox_GetCurSel(GetDlgItem(Hwnd(), kListId)));
        break;
    // IDOK and IDCANCEL are handled the same way as the two buttons.
    case IDOK:
    case kOkId:
        Apply();
        break;
    case IDCANCEL:
    case kCancelId:
        Close();
        break;
    default:
        break;
    }
}

LRESULT CWebBrowserURLInStatusMsgWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        Layout(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = kMinTrackSize;
        info->ptMinTrackSize.y = kMinTrackSize;
        return 0;
    }
    case WM_DRAWITEM:
        // For WM_DRAWITEM, wParam is the control id; drawing for other controls goes to the base
        // class.
        if (wParam == kListId) {
            DrawEntry(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CLOSE:
        // Closing from the frame goes through Close, so the placement is saved.
        Close();
        return 0;
    case WM_NCDESTROY:
        // Reached however the window is destroyed, including by the destructor, so the session is
        // released even when Close never ran.
        session_.Reset();
        entries_.clear();
        break;
    default:
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
