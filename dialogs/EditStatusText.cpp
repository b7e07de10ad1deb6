/*
 * Implements the in-place status editor and the combo box subclass that turns its drop-down button
 * into a menu. BeginStatusEdit builds the pane, combo box and field once per session, loads both
 * presence texts into the message_ and link_ buffers, and shows the buffer of the current mode in
 * the field. The field's handlers call Commit, Cancel and OnFocusLost, while drop-down requests
 * are posted back as kMsgShowMenu and end in RunMenuItem. Every close goes through RequestClose
 * and the posted kMsgClose, and WM_NCDESTROY resets the state so the same object can build a new
 * window later.
 */
#include "dialogs/EditStatusText.h"

#include "aim/AccValues.h"
#include "aim/LayerRefusal.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "ui/PaneWnd.h"
#include "ui/WindowText.h"
#include "ui/WindowKinds.h"

#include <commctrl.h>

using Microsoft::WRL::ComPtr;
using namespace AIMCC;

namespace {

// Posted to the editor's own window: destroy it now.
constexpr UINT kMsgClose = WM_APP + 0x51;
// Posted after the combo box said it drops down: show the menu instead.
constexpr UINT kMsgShowMenu = WM_APP + 0x52;
constexpr int kDroppedHeight = 200;

// The text of an own presence property (an item whose content is the text).
std::wstring ReadPresenceText(IAccSession* session, long property)
{
    // A missing item gives an empty text, and texts over kMaxChars are cut to fit, matching the
    // combo box's CB_LIMITTEXT.
    ComPtr<IAccBartItem> item = ReadObject<IAccBartItem>(session, property);
    std::wstring text = item ? ReadText(item.Get(), AccBartProp::Content, AccRead::Exact) : std::wstring();
    if (text.size() > static_cast<size_t>(CEditStatusText::kMaxChars))
        text.resize(static_cast<size_t>(CEditStatusText::kMaxChars));
    return text;
}

} // namespace

LRESULT CStatusComboWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if ((message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) && dropDown_) {
        COMBOBOXINFO info = {};
        info.cbSize = sizeof(info);
        // The coordinates are cast to short so that negative client positions keep their sign;
        // rcButton is compared in the same client coordinates.
        const POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (GetComboBoxInfo(hwnd, &info) && PtInRect(&info.rcButton, point)) {
            // Returning 0 here keeps the press from the default handler, so the list never drops.
            dropDown_();
            return 0;
        }
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}

CEditStatusText::~CEditStatusText()
{
    if (Hwnd())
        DestroyWindow(Hwnd());
}

bool CEditStatusText::BeginStatusEdit(HWND parent, IAccSession* session, const RECT& place)
{
    if (!session || !parent)
        return false;
    // A window on its way out, or one editing another account, makes way.
    if (Hwnd() && (closing_ || session_.Get() != session))
        DestroyWindow(Hwnd());
    if (!Hwnd()) {
        mode_ = kMessageMode;
        session_ = session;
        if (!Build(parent)) {
            ShowErrorBox(GetAncestor(parent, GA_ROOT), 0, MB_ICONERROR | MB_SETFOREGROUND);
            if (Hwnd())
                DestroyWindow(Hwnd());
            session_.Reset();
            return false;
        }
        // Load runs only for a newly built window.
        Load();
    }
    RECT combo;
    GetWindowRect(combo_, &combo);
    // The pane takes the closed combo box's height, while the combo box itself is given
    // kDroppedHeight, because a combo box's height includes its drop-down list.
    const int height = combo.bottom - combo.top;
    const int width = place.right - place.left;
    SetWindowPos(Hwnd(), HWND_TOP, place.left, place.top, width, height, SWP_SHOWWINDOW);
    SetWindowPos(combo_, nullptr, 0, 0, width, kDroppedHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    SetFocus(EditHwnd());
    // Selecting all lets typing replace the old text at once.
    SendMessageW(EditHwnd(), EM_SETSEL, 0, -1);
    return true;
}

bool CEditStatusText::Build(HWND parent)
{
    if (!RegisterPaneClass())
        return false;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND hwnd = CreateWindowExW(0, kPaneClassName, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 10, 10,
                                parent, nullptr, instance, nullptr);
    if (!hwnd || !Attach(hwnd, kKindNone))
        return false;
    // The flags are reset here as well as in WM_NCDESTROY, so a new window never inherits a
    // pending close.
    closing_ = false;
    busy_ = false;
    combo_ = CreateWindowExW(0, WC_COMBOBOXW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                             0, 0, 10, kDroppedHeight, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kComboId)),
                             instance, nullptr);
    if (!combo_)
        return false;
    if (font_)
        SendMessageW(combo_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SendMessageW(combo_, CB_LIMITTEXT, kMaxChars, 0);
    COMBOBOXINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetComboBoxInfo(combo_, &info) || !info.hwndItem)
        return false;
    // The icons are loaded once and survive later windows; the field starts with the message icon,
    // matching kMessageMode set by BeginStatusEdit.
    if (!messageIcon_)
        messageIcon_.reset(LoadMediaIcon(kMessageIcon, CCBoxIconEditWnd::kIconSize));
    if (!linkIcon_)
        linkIcon_.reset(LoadMediaIcon(kLinkIcon, CCBoxIconEditWnd::kIconSize));
    // The menu comes after the press or key has been handled.
    auto dropDown = [this] { PostMessageW(Hwnd(), kMsgShowMenu, 0, 0); };
    if (!comboButton_.Attach(combo_, kKindNone))
        return false;
    comboButton_.SetDropDownHandler(dropDown);
    CCBoxIconEditWnd::Handlers handlers;
    handlers.commit = [this] { Commit(); };
    handlers.cancel = [this] { Cancel(); };
    handlers.focusLost = [this](HWND to) { OnFocusLost(to); };
    handlers.dropDown = dropDown;
    return field_.AttachField(info.hwndItem, messageIcon_.get(), std::move(handlers));
}

void CEditStatusText::Load()
{
    message_ = ReadPresenceText(session_.Get(), AccSessionProp::StatusText);
    link_ = ReadPresenceText(session_.Get(), AccSessionProp::StatusLink);
    ShowCurrentText();
}

void CEditStatusText::KeepFieldText()
{
    if (!EditHwnd())
        return;
    // This must run before a mode switch or a store; otherwise the typed text would be lost or the
    // old buffer stored.
    std::wstring text = WindowText(EditHwnd());
    (mode_ == kMessageMode ? message_ : link_) = std::move(text);
}

void CEditStatusText::ShowCurrentText()
{
    if (EditHwnd())
        SetWindowTextW(EditHwnd(), (mode_ == kMessageMode ? message_ : link_).c_str());
}

void CEditStatusText::SwitchMode(Mode mode)
{
    mode_ = mode;
    ShowCurrentText();
    field_.SetIcon(mode_ == kMessageMode ? messageIcon_.get() : linkIcon_.get());
}

bool CEditStatusText::Store(long property, const std::wstring& text, Mode mode)
{
    const HRESULT result = PutText(session_.Get(), property, text);
    if (SUCCEEDED(result))
        return true;
    // The refused text goes back into the field so that it can be shortened.
    if (mode_ != mode)
        SwitchMode(mode);
    // busy_ keeps the focus taken by the message box from cancelling the edit.
    busy_ = true;
    ShowLayerRefusal(GetAncestor(Hwnd(), GA_ROOT), result);
    busy_ = false;
    if (Editing())
        SetFocus(EditHwnd());
    return false;
}

void CEditStatusText::Commit()
{
    if (!Editing() || !session_)
        return;
    KeepFieldText();
    // The message is stored first; if it is refused the link is not tried, and if only the link is
    // refused the stored message stays.
    if (!Store(AccSessionProp::StatusText, message_, kMessageMode) ||
        !Store(AccSessionProp::StatusLink, link_, kLinkMode))
        return;
    RequestClose();
}

void CEditStatusText::Cancel()
{
    RequestClose();
}

void CEditStatusText::RequestClose()
{
    if (!Hwnd() || closing_)
        return;
    closing_ = true;
    // Posting lets the handler that asked (a key or focus handler) return before the window is
    // destroyed.
    PostMessageW(Hwnd(), kMsgClose, 0, 0);
    // Hiding moves the focus away from the field; that asks to close again
    // and finds the close on its way.
    ShowWindow(Hwnd(), SW_HIDE);
}

void CEditStatusText::OnFocusLost(HWND to)
{
    if (busy_ || closing_)
        return;
    // Focus moving to the combo box, its children or its dropped list stays inside the editor and
    // is no reason to cancel.
    if (to && (to == combo_ || IsChild(combo_, to)))
        return;
    COMBOBOXINFO info = {};
    info.cbSize = sizeof(info);
    if (to && GetComboBoxInfo(combo_, &info) && to == info.hwndList)
        return;
    Cancel();
}

void CEditStatusText::OnClosePosted()
{
    if (!closing_ || !Hwnd())
        return;
    // The reference is copied because destroying the window runs WM_NCDESTROY, which resets
    // session_.
    ComPtr<IAccSession> session = session_;
    DestroyWindow(Hwnd());
    if (closed_)
        closed_(session.Get());
}

ScopedMenu CEditStatusText::BuildMenu() const
{
    ScopedMenu menu(CreatePopupMenu());
    if (!menu)
        return menu;
    const std::wstring items[] = {
        LoadLangString(mode_ == kMessageMode ? IDS_EDIT_STATUS_LINK : IDS_EDIT_STATUS_MESSAGE),
        LoadLangString(IDS_USE_WEB_PAGE),
        LoadLangString(IDS_CLEAR_STATUS),
    };
    const UINT ids[] = {kMenuOtherText, kMenuWebPage, kMenuClear};
    for (size_t i = 0; i < ARRAYSIZE(ids); ++i) {
        // Without a web page opener the item is greyed and cannot be chosen.
        const UINT flags = ids[i] == kMenuWebPage && !openWebPage_ ? MF_STRING | MF_GRAYED : MF_STRING;
        AppendMenuW(menu.get(), flags, ids[i], items[i].c_str());
    }
    return menu;
}

void CEditStatusText::ShowMenu()
{
    if (!Editing())
        return;
    busy_ = true;
    // This closes any list the combo box began to drop before the menu replaces it.
    SendMessageW(combo_, CB_SHOWDROPDOWN, FALSE, 0);
    // The list that began to drop may still hold the mouse; the menu takes it.
    ReleaseCapture();
    RECT rect;
    GetWindowRect(combo_, &rect);
    ScopedMenu menu = BuildMenu();
    // A menu's owner is a top-level window; the editor is a child.
    HWND owner = GetAncestor(Hwnd(), GA_ROOT);
    const UINT flags = TPM_RIGHTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTBUTTON;
    // With TPM_RETURNCMD and TPM_NONOTIFY the chosen id comes back as the result instead of as
    // WM_COMMAND; 0 means nothing was chosen, which is why no menu id is 0. The menu's top-right
    // corner is placed at the combo box's bottom-right corner.
    const UINT item =
        menu ? static_cast<UINT>(TrackPopupMenu(menu.get(), flags, rect.right, rect.bottom, 0, owner, nullptr)) : 0;
    // busy_ is cleared before the item runs so that its own closing or message boxes follow the
    // normal rules.
    busy_ = false;
    if (item)
        RunMenuItem(item);
    if (Editing())
        SetFocus(EditHwnd());
}

void CEditStatusText::RunMenuItem(UINT item)
{
    if (!Editing())
        return;
    switch (item) {
    case kMenuOtherText:
        KeepFieldText();
        SwitchMode(mode_ == kMessageMode ? kLinkMode : kMessageMode);
        break;
    case kMenuWebPage:
        // The web page window takes the edit over: what is typed here goes.
        if (openWebPage_) {
            // The held reference is what the opener receives, independent of session_ once the
            // close is under way.
            ComPtr<IAccSession> session = session_;
            RequestClose();
            openWebPage_(session.Get());
        }
        break;
    case kMenuClear:
        // Clearing stores both empty texts at once and leaves the editor open; the link is stored
        // only when the message was accepted.
        SetWindowTextW(EditHwnd(), L"");
        message_.clear();
        link_.clear();
        if (Store(AccSessionProp::StatusText, message_, kMessageMode))
            Store(AccSessionProp::StatusLink, link_, kLinkMode);
        break;
    default:
        break;
    }
}

LRESULT CEditStatusText::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == kComboId && HIWORD(wParam) == CBN_DROPDOWN) {
            // This is how the keys that drop the list arrive; the menu is posted so it opens after
            // the notification returns.
            PostMessageW(hwnd, kMsgShowMenu, 0, 0);
            return 0;
        }
        break;
    case kMsgShowMenu:
        ShowMenu();
        return 0;
    case kMsgClose:
        OnClosePosted();
        return 0;
    case WM_NCDESTROY:
        // Destroyed by the post or with the buddy list: either way over.
        session_.Reset();
        combo_ = nullptr;
        closing_ = false;
        busy_ = false;
        break;
    default:
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
