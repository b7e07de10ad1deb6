/*
 * Keeps the buddy event window: a one-column list of time-stamped lines, newest on top, with a box
 * for the line cap and buttons to clear or hide. OnBuddyChanged turns a buddy property change into
 * a BuddyEvent through DescribeBuddyChange and DecideBuddyEvent. AddEvent then writes the event's
 * line with the icon and text from LookOfBuddyEvent. The window is made on first need by Create
 * and Build and starts hidden. After it is destroyed, WM_NCDESTROY resets the list state so the
 * next event builds a fresh, empty one.
 */
#include "dialogs/BuddyEventView.h"

#include "aim/AccValues.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "base/Foreground.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "base/UiFont.h"
#include "base/WindowPlacement.h"
#include "logs/LogConnection.h"
#include "logs/LogWriter.h"
#include "ui/PaneWnd.h"
#include "ui/WindowFrame.h"
#include "ui/WindowKinds.h"

#include <commctrl.h>
#include <oleauto.h>

#include <cwchar>

namespace {

constexpr wchar_t kGeneral[] = L"General";
constexpr wchar_t kMaxKey[] = L"MaxBudEvents";
constexpr wchar_t kPlacementKey[] = L"BuddyEventView";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
// The width of the three-digit cap box.
constexpr int kMaxBoxWidth = 30;
// The box holds three digits.
constexpr int kLargestMax = 999;
// The media library's icons, in image list order.
constexpr int kIconIds[] = {102, 101, 100, 103, 131, 104};

int ClampMax(long value)
{
    // Values below 0 become 0 and values above 999 become 999: -5 gives 0, 1234 gives 999, and 50
    // stays 50.
    return value < 0 ? 0 : value > kLargestMax ? kLargestMax : static_cast<int>(value);
}

std::wstring CurrentTime()
{
    wchar_t text[64] = {};
    // Null time and format give the current local time in the user's format. On failure there is
    // no time stamp, and the line starts with its space.
    if (!GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, nullptr, nullptr, text, ARRAYSIZE(text)))
        return {};
    return text;
}

// The text of a status message object (10002 or 10009), when it has one.
std::wstring MessageText(AIMCC::IAccUser* user, long property)
{
    const Microsoft::WRL::ComPtr<AIMCC::IAccObject> object = ReadObject<AIMCC::IAccObject>(user, property);
    ScopedVariant text;
    // Only a non-null BSTR content counts, and any other variant type gives "".
    if (!object || FAILED(ReadVariant(object.Get(), AIMCC::AccBartProp::Content, text)) || text.value().vt != VT_BSTR
        || !text.value().bstrVal)
        return {};
    // SysStringLen gives the length, so text past an embedded null is kept.
    return std::wstring(text.value().bstrVal, SysStringLen(text.value().bstrVal));
}

int ScrollBarWidth()
{
    return GetSystemMetrics(SM_CXVSCROLL);
}

} // namespace

BuddyEventLook LookOfBuddyEvent(BuddyEvent event)
{
    switch (event) {
    // The first number is an index into the image list, which is filled in kIconIds order; several
    // events share icon 0.
    case BuddyEvent::SignOn: return {0, IDS_EVENT_SIGNED_ON};
    case BuddyEvent::SignOff: return {1, IDS_EVENT_SIGNED_OFF};
    case BuddyEvent::Away: return {2, IDS_EVENT_AWAY};
    case BuddyEvent::Back: return {0, IDS_EVENT_BACK};
    case BuddyEvent::MobileOn: return {4, IDS_EVENT_MOBILE_ON};
    case BuddyEvent::MobileOff: return {0, IDS_EVENT_MOBILE_OFF};
    case BuddyEvent::Idle: return {3, IDS_EVENT_IDLE};
    case BuddyEvent::Active: return {0, IDS_EVENT_ACTIVE};
    case BuddyEvent::PersonalMessage: return {5, IDS_EVENT_STATUS_MESSAGE};
    case BuddyEvent::Feed: return {5, IDS_EVENT_FEED};
    // Unknown events get no text, which BuddyEventText turns into no line.
    default: return {0, 0};
    }
}

std::wstring BuddyEventText(BuddyEvent event, const std::wstring& buddy, const std::wstring& statusText,
                            const std::wstring& presenceMessage)
{
    const BuddyEventLook look = LookOfBuddyEvent(event);
    if (!look.textId)
        return {};
    // The buddy name fills the string's one argument.
    std::wstring text = FormatLangString(look.textId, {buddy});
    if (event == BuddyEvent::PersonalMessage) {
        // A status message event adds the status text in quotes, then the presence message after a
        // dash. Status "lunch" and presence "brb" give "<text> 'lunch' - 'brb'", and either part
        // is left out when empty.
        if (!statusText.empty())
            text += L" '" + statusText + L"'";
        if (!presenceMessage.empty())
            text += L" - '" + presenceMessage + L"'";
    }
    return text;
}

CBuddyEventView::CBuddyEventView() = default;

CBuddyEventView::~CBuddyEventView()
{
    if (Hwnd())
        DestroyWindow(Hwnd());
}

bool CBuddyEventView::Create()
{
    // If the window is already made there is nothing to do, so Show and AddEvent can call this
    // every time.
    if (Hwnd())
        return true;
    if (Build()) {
        // The restored placement gives position and size, and a failed restore does not fail
        // Create.
        RestoreWindowPlacement(Settings(), Hwnd(), kPlacementKey);
        // The placement's show state does not count: the window comes up
        // when asked to.
        ShowWindow(Hwnd(), SW_HIDE);
        return true;
    }
    ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
    if (Hwnd())
        DestroyWindow(Hwnd());
    return false;
}

bool CBuddyEventView::Show(bool visible)
{
    // Even hiding makes the window first, so it exists after any Show call.
    if (!Create())
        return false;
    if (!visible) {
        ShowWindow(Hwnd(), SW_HIDE);
        return true;
    }
    ShowWindow(Hwnd(), IsIconic(Hwnd()) ? SW_RESTORE : SW_SHOW);
    BringToForeground(Hwnd());
    return true;
}

bool CBuddyEventView::Build()
{
    if (!RegisterMainClass())
        return false;
    const SIZE outer = OuterSizeForClient({kClientWidth, kClientHeight}, kStyle, kExStyle);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND hwnd = CreateWindowExW(kExStyle, kMainClassName, LoadLangString(IDS_BUDDY_EVENTS_TITLE).c_str(), kStyle,
                                CW_USEDEFAULT, CW_USEDEFAULT, outer.cx, outer.cy, nullptr, nullptr, instance, nullptr);
    if (!hwnd || !Attach(hwnd, kKindBuddyEventView))
        return false;
    // LVS_SHAREIMAGELISTS keeps the list view from destroying the image list, which icons_ holds.
    list_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL
                                | LVS_SHAREIMAGELISTS,
                            10, 10, 380, 210, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)),
                            instance, nullptr);
    if (!list_)
        return false;
    ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER);
    LVCOLUMNW column = {};
    column.mask = LVCF_WIDTH;
    // The column starts as wide as the list's inside less a scroll bar, so no horizontal bar
    // appears; Layout keeps it that way.
    column.cx = 375 - ScrollBarWidth();
    // The first column inserted has to land at index 0, and anything else is a failure.
    if (ListView_InsertColumn(list_, 0, &column) != 0)
        return false;
    icons_.reset(ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, ARRAYSIZE(kIconIds), 0));
    if (icons_) {
        for (int id : kIconIds) {
            HICON icon = LoadMediaIcon(id, 16);
            // A missing icon keeps the later ones at their indexes.
            ImageList_AddIcon(icons_.get(), icon ? icon : LoadIconW(nullptr, IDI_APPLICATION));
            if (icon)
                DestroyIcon(icon);
        }
        ListView_SetImageList(list_, icons_.get(), LVSIL_SMALL);
    }
    const struct Control {
        int id;
        const wchar_t* windowClass;
        DWORD style;
        DWORD exStyle;
        UINT text;
    } controls[] = {
        {kMaxLabelId, WC_STATICW, SS_LEFT | SS_CENTERIMAGE, 0, IDS_MAX_EVENT_LINES},
        {kMaxBoxId, WC_EDITW, WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 0},
        {kClearId, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0, IDS_CLEAR_EVENTS},
        {kHideId, WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0, IDS_HIDE_EVENTS},
    };
    for (const Control& control : controls) {
        const std::wstring text = control.text ? LoadLangString(control.text) : std::wstring();
        // Controls start at a placeholder size, and Layout below places them.
        HWND child = CreateWindowExW(control.exStyle, control.windowClass, text.c_str(),
                                     WS_CHILD | WS_VISIBLE | control.style, 0, 0, 10, 10, hwnd,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance, nullptr);
        if (!child)
            return false;
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), FALSE);
    }
    SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), FALSE);
    // Three digits at most, which is why kLargestMax is 999.
    SendDlgItemMessageW(hwnd, kMaxBoxId, EM_LIMITTEXT, 3, 0);
    // A stored value out of range is corrected here, not written back.
    maxLines_ = ClampMax(Settings().GetInt(kGeneral, kMaxKey, 0));
    // fillingMax_ makes OnMaxChanged ignore the EN_CHANGE that this SetDlgItemInt sends, so
    // filling the box writes nothing back.
    fillingMax_ = true;
    SetDlgItemInt(hwnd, kMaxBoxId, static_cast<UINT>(maxLines_), FALSE);
    fillingMax_ = false;
    RECT client;
    GetClientRect(hwnd, &client);
    Layout(client.right, client.bottom);
    return true;
}

void CBuddyEventView::Layout(int width, int height)
{
    if (!list_)
        return;
    // The list fills all but 50 pixels at the bottom, where the controls row goes.
    MoveWindow(list_, 10, 10, width - 20, height - 50, TRUE);
    RECT listClient;
    GetClientRect(list_, &listClient);
    ListView_SetColumnWidth(list_, 0, listClient.right - ScrollBarWidth());
    const int row = height - 28;
    HWND label = GetDlgItem(Hwnd(), kMaxLabelId);
    int labelWidth = 150;
    // The label is sized to its text in the UI font plus 4 pixels. 150 is kept when the text
    // cannot be measured.
    if (HDC dc = GetDC(label)) {
        HGDIOBJ old = SelectObject(dc, UiFont());
        const std::wstring text = LoadLangString(IDS_MAX_EVENT_LINES);
        SIZE size = {};
        if (GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size))
            labelWidth = size.cx + 4;
        SelectObject(dc, old);
        ReleaseDC(label, dc);
    }
    MoveWindow(label, 10, row, labelWidth, 20, TRUE);
    MoveWindow(GetDlgItem(Hwnd(), kMaxBoxId), 10 + labelWidth + 4, row, kMaxBoxWidth, 20, TRUE);
    // Hide sits 10 pixels from the right edge and Clear 5 pixels to its left: at width 400 Hide
    // starts at 315 and Clear at 235, ending at 310. The buttons start 3 pixels above the row
    // because they are 25 tall against its 20.
    MoveWindow(GetDlgItem(Hwnd(), kHideId), width - 10 - kButtonWidth, row - 3, kButtonWidth, kButtonHeight, TRUE);
    MoveWindow(GetDlgItem(Hwnd(), kClearId), width - 15 - 2 * kButtonWidth, row - 3, kButtonWidth, kButtonHeight,
               TRUE);
}

void CBuddyEventView::AddEvent(BuddyEvent event, const std::wstring& buddy, const std::wstring& statusText,
                               const std::wstring& presenceMessage)
{
    const std::wstring text = BuddyEventText(event, buddy, statusText, presenceMessage);
    // An event with no text neither adds a line nor makes the window.
    if (text.empty() || !Create())
        return;
    // The oldest line beyond the cap goes before the new one arrives.
    if (maxLines_ > 0 && ListView_GetItemCount(list_) >= maxLines_)
        ListView_DeleteItem(list_, maxLines_ - 1);
    // With a cap of 3 and three lines, the line at index 2 was removed, and this one at index 0
    // makes three again. A cap of 0 means no limit.
    std::wstring line = CurrentTime() + L" " + text;
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    // New lines go in at index 0, so the list runs newest first.
    item.iItem = 0;
    item.iImage = LookOfBuddyEvent(event).icon;
    item.pszText = line.data();
    ListView_InsertItem(list_, &item);
}

void CBuddyEventView::Clear()
{
    if (list_)
        ListView_DeleteAllItems(list_);
}

void CBuddyEventView::Close()
{
    if (!Hwnd())
        return;
    SaveWindowPlacement(Settings(), Hwnd(), kPlacementKey);
    DestroyWindow(Hwnd());
}

std::vector<std::wstring> CBuddyEventView::Lines() const
{
    std::vector<std::wstring> lines;
    if (!list_)
        return lines;
    const int count = ListView_GetItemCount(list_);
    for (int i = 0; i < count; ++i) {
        // Lines longer than 1023 characters come back cut.
        wchar_t text[1024] = {};
        ListView_GetItemText(list_, i, 0, text, ARRAYSIZE(text));
        lines.emplace_back(text);
    }
    return lines;
}

void CBuddyEventView::OnMaxChanged()
{
    // Set while Build or this method fills the box itself.
    if (fillingMax_)
        return;
    wchar_t text[8] = {};
    GetDlgItemTextW(Hwnd(), kMaxBoxId, text, ARRAYSIZE(text));
    // An empty box reads as 0 and so turns the cap off.
    const long typed = std::wcstol(text, nullptr, 10);
    maxLines_ = ClampMax(typed);
    // A negative number is replaced in the box by 0 under the fillingMax_ guard. Large ones are
    // only clamped in maxLines_.
    if (typed < 0) {
        fillingMax_ = true;
        SetDlgItemInt(Hwnd(), kMaxBoxId, 0, FALSE);
        fillingMax_ = false;
    }
    // Each change is written straight away.
    Settings().WriteInt(kGeneral, kMaxKey, maxLines_);
}

void CBuddyEventView::OnBuddyChanged(CAIMConnection* connection, AIMCC::IAccUser* before, AIMCC::IAccUser* now,
                                     long property)
{
    BuddyChange change;
    // Changes that DescribeBuddyChange cannot describe are ignored.
    if (!DescribeBuddyChange(connection, before, now, property, change))
        return;
    const BuddyEvent event = DecideBuddyEvent(change);
    if (event == BuddyEvent::None)
        return;
    // The alias is shown when set, else the buddy's name from the change.
    std::wstring name = ReadText(now, AIMCC::AccUserProp::Alias);
    if (name.empty())
        name = change.buddy;
    if (event == BuddyEvent::PersonalMessage)
        AddEvent(event, name, MessageText(now, AIMCC::AccUserProp::StatusText),
                 MessageText(now, BuddyProperty::PresenceMessage));
    else
        AddEvent(event, name);
}

LRESULT CBuddyEventView::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        // A minimised window reports a zero client size, which would squeeze the layout to
        // nothing.
        if (wParam != SIZE_MINIMIZED)
            Layout(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_GETMINMAXINFO:
        // Keeps the client area at least kMinClientWidth by kMinClientHeight.
        SetMinimumClientSize(*reinterpret_cast<MINMAXINFO*>(lParam), {kMinClientWidth, kMinClientHeight}, kStyle, kExStyle);
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kClearId:
            Clear();
            return 0;
        case kHideId:
        // Escape arrives as IDCANCEL and hides the window like the Hide button.
        case IDCANCEL:
            Show(false);
            return 0;
        case kMaxBoxId:
            if (HIWORD(wParam) == EN_CHANGE)
                OnMaxChanged();
            return 0;
        default:
            break;
        }
        break;
    case WM_CLOSE:
        // Closing saves the placement and destroys the window, unlike Hide.
        Close();
        return 0;
    case WM_NCDESTROY: {
        // The base handler runs first, then the members tied to the destroyed window are reset.
        const LRESULT result = CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
        // The next event makes the window again, empty.
        list_ = nullptr;
        icons_.reset();
        maxLines_ = 0;
        return result;
    }
    default:
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
