/*
 * Builds the two panes the main window shows before and during sign-on. The sign-on pane holds a
 * screen-name combo, a password edit, three check boxes and a drop-down button. It fills the combo
 * from "Users", restores a stored password when a name is chosen, writes the remember choices back
 * on sign-on and hands the name and password to SignOnPrimary. The progress pane owner-draws a
 * status line over the main background and offers a cancel button that calls SignOffPrimary. Two
 * file-level values, the sign-on option and whether the user started the sign-on, are shared
 * through accessor functions.
 */
#include "aim/SignOnPane.h"

#include "aim/Accounts.h"
#include "aim/AccountSettings.h"
#include "base/AppState.h"
#include "base/Ini.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/MediaLibrary.h"
#include "base/PasswordProtection.h"
#include "base/WindowsVersion.h"
#include "ui/BackgroundBitmap.h"
#include "ui/ControlNotifications.h"
#include "ui/OtherWindows.h"
#include "ui/WindowKinds.h"

#include <uxtheme.h>

#include <algorithm>
#include <cwctype>

namespace {

constexpr wchar_t kUsers[] = L"Users";
constexpr wchar_t kAutoSignOnSection[] = L"AutoSignOn";
// These limits go to CB_LIMITTEXT and EM_LIMITTEXT and are used again when the text is read back.
constexpr int kNameLimit = 128;
constexpr int kPasswordLimit = 64;
constexpr int kMargin = 16;

// The sign-on option runs from 1 to 3 and also indexes the button picture as option - 1.
int g_signOnOption = 1;
// SignOn sets this just before SignOnPrimary, also when the auto sign-on timer triggers SignOn.
// Nothing in this file sets it false.
bool g_startedByUser = false;

std::wstring Trim(const std::wstring& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && iswspace(text[first]))
        ++first;
    while (last > first && iswspace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::wstring WindowText(HWND hwnd, int limit)
{
    // A buffer of limit + 1 holds limit characters plus the terminator. The resize keeps only the
    // count GetWindowTextW copied, which is 0 on failure.
    std::wstring text(limit + 1, L'\0');
    text.resize(GetWindowTextW(hwnd, text.data(), limit + 1));
    return text;
}

HWND MakeControl(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style, int id)
{
    // Controls start at 10 by 10 at the origin until Layout places them. The control id travels in
    // the HMENU argument, as child windows require.
    HWND hwnd = CreateWindowExW(0, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(App().uiFont.Normal()), FALSE);
    return hwnd;
}

// A flat toolbar with one button showing its text; the sign-on pane's has a
// drop-down arrow and a picture, the progress pane's only text.
HWND MakeButtonBar(HWND parent, int barId, int command, UINT textId, bool dropDown, HIMAGELIST images, int image)
{
    DWORD style = TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NOPARENTALIGN | CCS_NORESIZE;
    HWND bar = MakeControl(parent, TOOLBARCLASSNAMEW, L"", style, barId);
    SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // Mixed buttons show text only where BTNS_SHOWTEXT is set, and the one button sets it. The
    // drop-down variant also draws a separate arrow.
    SendMessageW(bar, TB_SETEXTENDEDSTYLE, 0, dropDown ? TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS
                                                       : TBSTYLE_EX_MIXEDBUTTONS);
    if (images)
        SendMessageW(bar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    // Before Vista the toolbars look best without visual styles.
    if (!IsVistaOrLater())
        SetWindowTheme(bar, L"", L"");
    const std::wstring text = LoadLangString(textId);
    TBBUTTON button = {};
    button.iBitmap = images ? image : I_IMAGENONE;
    button.idCommand = command;
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = BTNS_AUTOSIZE | BTNS_SHOWTEXT | (dropDown ? BTNS_DROPDOWN : BTNS_BUTTON);
    button.iString = reinterpret_cast<INT_PTR>(text.c_str());
    SendMessageW(bar, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
    // TB_AUTOSIZE after the button is added lets BarSize read the real size.
    SendMessageW(bar, TB_AUTOSIZE, 0, 0);
    return bar;
}

SIZE BarSize(HWND bar)
{
    SIZE size = {};
    // TB_GETMAXSIZE gives the total size of the buttons, which the layouts use to centre the bar.
    SendMessageW(bar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
    return size;
}

} // namespace

int SignOnOption()
{
    return g_signOnOption;
}

void SetSignOnOption(int option)
{
    // Any option outside 1 to 3, such as 0 from a damaged setting, becomes 1.
    g_signOnOption = (option >= 1 && option <= 3) ? option : 1;
}

bool SignOnStartedByUser()
{
    return g_startedByUser;
}

void SetSignOnStartedByUser(bool started)
{
    g_startedByUser = started;
}

bool CMainSignOnPane::Create(HWND parent)
{
    // If the base window cannot be made, no controls are created.
    if (!CPaneWnd::Create(parent, kKindSignOnPane, 2))
        return false;
    return CreateControls(Hwnd());
}

bool CMainSignOnPane::CreateControls(HWND hwnd)
{
    MakeControl(hwnd, L"STATIC", LoadLangString(IDS_SCREEN_NAME_LABEL), SS_LEFT, kNameLabel);
    // For a drop-down combo the 150 includes its list height; Layout reads back the height the box
    // actually took.
    RECT none = {0, 0, 10, 150};
    if (!nameBox_.Create(hwnd, kNameBox, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0,
                         none))
        return false;
    SendMessageW(nameBox_.Hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(App().uiFont.Normal()), FALSE);
    SendMessageW(nameBox_.Hwnd(), CB_LIMITTEXT, kNameLimit, 0);
    MakeControl(hwnd, L"STATIC", LoadLangString(IDS_PASSWORD_LABEL), SS_LEFT, kPasswordLabel);
    RECT edit = {0, 0, 10, 10};
    if (!passwordBox_.Create(hwnd, kPasswordBox, WS_VISIBLE | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL,
                             WS_EX_CLIENTEDGE, edit))
        return false;
    SendMessageW(passwordBox_.Hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(App().uiFont.Normal()), FALSE);
    SendMessageW(passwordBox_.Hwnd(), EM_LIMITTEXT, kPasswordLimit, 0);
    MakeControl(hwnd, L"BUTTON", LoadLangString(IDS_SAVE_SCREEN_NAME), BS_AUTOCHECKBOX | WS_TABSTOP, kRememberName);
    MakeControl(hwnd, L"BUTTON", LoadLangString(IDS_SAVE_PASSWORD), BS_AUTOCHECKBOX | WS_TABSTOP, kRememberPassword);
    MakeControl(hwnd, L"BUTTON", LoadLangString(IDS_SIGN_ON_AUTOMATICALLY), BS_AUTOCHECKBOX | WS_TABSTOP, kAutoSignOn);

    // Three 16-pixel icons are added in the order of options 1, 2 and 3, so image index option - 1
    // selects each one.
    images_.reset(ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 3, 0));
    for (int id : {102, 100, 101}) {
        ScopedIcon icon(LoadMediaIcon(id, 16));
        ImageList_AddIcon(images_.get(), icon.get());
    }
    // The stored option is read before the bar is built, so the button starts with that option's
    // picture.
    SetSignOnOption(static_cast<int>(Settings().GetUInt(L"Status", L"SignOn", 1)));
    toolbar_ = MakeButtonBar(hwnd, kSignOnBar, kSignOnBar, 6, true, images_.get(), SignOnOption() - 1);
    // The names are filled last, so selecting the recent user can set check boxes that already
    // exist.
    LoadRememberedUsers();
    return true;
}

void CMainSignOnPane::Layout(int width)
{
    // The inner width never drops below 40 pixels: a 60-pixel pane gives max(40, 28) = 40.
    const int inner = std::max(40, width - 2 * kMargin);
    // A font height of 0 or less falls back to 14, which gives a 16-pixel label line and a
    // 24-pixel edit box.
    const int line = App().uiFont.height > 0 ? App().uiFont.height : 14;
    const int boxHeight = line + 10;
    int y = 20;
    // place puts a control at the running y and moves y below it; the lambda changes y by
    // reference.
    auto place = [&](int id, int height) {
        SetWindowPos(GetDlgItem(Hwnd(), id), nullptr, kMargin, y, inner, height, SWP_NOZORDER | SWP_NOACTIVATE);
        y += height;
    };
    place(kNameLabel, line + 2);
    // y then advances by the combo's real window height plus 10, not by the 150 passed here.
    SetWindowPos(nameBox_.Hwnd(), nullptr, kMargin, y, inner, 150, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT combo;
    GetWindowRect(nameBox_.Hwnd(), &combo);
    y += (combo.bottom - combo.top) + 10;
    place(kPasswordLabel, line + 2);
    place(kPasswordBox, boxHeight);
    y += 10;
    for (int id : {kRememberName, kRememberPassword, kAutoSignOn}) {
        place(id, line + 6);
        y += 2;
    }
    const SIZE bar = BarSize(toolbar_);
    // The button bar is centred horizontally, 14 pixels below the last check box.
    SetWindowPos(toolbar_, nullptr, (width - bar.cx) / 2, y + 14, bar.cx, bar.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CMainSignOnPane::IsChecked(int id) const
{
    return IsDlgButtonChecked(Hwnd(), id) == BST_CHECKED;
}

void CMainSignOnPane::Check(int id, bool checked)
{
    CheckDlgButton(Hwnd(), id, checked ? BST_CHECKED : BST_UNCHECKED);
}

std::wstring CMainSignOnPane::TypedName() const
{
    // The typed name is trimmed but keeps its inner spaces and case.
    return Trim(WindowText(nameBox_.Hwnd(), kNameLimit));
}

std::wstring CMainSignOnPane::SelectedName() const
{
    const LRESULT index = SendMessageW(nameBox_.Hwnd(), CB_GETCURSEL, 0, 0);
    if (index == CB_ERR)
        return {};
    const LRESULT length = SendMessageW(nameBox_.Hwnd(), CB_GETLBTEXTLEN, index, 0);
    if (length == CB_ERR)
        return {};
    std::wstring text(length + 1, L'\0');
    // CB_GETLBTEXT returns the copied length, so the resize drops the spare terminator slot.
    text.resize(SendMessageW(nameBox_.Hwnd(), CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data())));
    // The entry is compacted because SignOn stores names under their compact form.
    return CompactScreenName(text);
}

void CMainSignOnPane::LoadRememberedUsers()
{
    CIni& ini = Settings();
    // The recent name is cut to the combo's limit before the case-insensitive comparison.
    const std::wstring recent = ini.GetString(L"General", L"RecentUser").substr(0, kNameLimit);
    for (const std::wstring& name : ini.KeyNames(kUsers)) {
        // The index CB_ADDSTRING returns is the one selected when the entry is the recent user.
        const LRESULT index = SendMessageW(nameBox_.Hwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        if (!recent.empty() && _wcsicmp(name.c_str(), recent.c_str()) == 0) {
            SendMessageW(nameBox_.Hwnd(), CB_SETCURSEL, index, 0);
            // For the recent user only the check boxes are set here; no password is opened.
            ShowSelectedUser();
        }
    }
}

void CMainSignOnPane::OnSelectUser()
{
    ShowSelectedUser();
    // Choosing from the list sets the check boxes first. For a remembered name it then fills the
    // password and prepares the session.
    CompleteSelectedUser();
}

void CMainSignOnPane::CompleteSelectedUser()
{
    const std::wstring name = SelectedName();
    // A selection that is not a key of "Users" opens no password and prepares nothing.
    if (name.empty() || !Settings().KeyExists(kUsers, name.c_str()))
        return;
    OpenStoredPassword(name);
    PreparePrimarySession(name);
}

void CMainSignOnPane::ShowSelectedUser()
{
    CIni& ini = Settings();
    const std::wstring name = SelectedName();
    const bool remembered = !name.empty() && ini.KeyExists(kUsers, name.c_str());
    Check(kRememberName, remembered);
    // A name that is not remembered cannot keep a remembered password, so that box is cleared too.
    if (!remembered)
        Check(kRememberPassword, false);
    // The auto box shows what "AutoSignOn" stores for this name, and false when the name is
    // absent.
    Check(kAutoSignOn, !name.empty() && ini.GetBool(kAutoSignOnSection, name.c_str(), false));
}

void CMainSignOnPane::OpenStoredPassword(const std::wstring& name)
{
    const std::vector<BYTE> stored = Settings().GetBinary(kUsers, name.c_str());
    std::wstring password;
    // An empty stored value is a name that SignOn kept without its password.
    if (stored.empty()) {
        SetWindowTextW(passwordBox_.Hwnd(), L"");
        Check(kRememberPassword, false);
    } else if (OpenSecret(stored, password)) {
        SetWindowTextW(passwordBox_.Hwnd(), password.c_str());
        Check(kRememberPassword, true);
    }
    // A value that does not open leaves the field and the box as they are.
}

bool CMainSignOnPane::ForgetSelectedName()
{
    HWND edit = nameBox_.EditHwnd();
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(nameBox_.Hwnd(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const int length = edit ? GetWindowTextLengthW(edit) : 0;
    // Only a fully selected name counts: with "abc" in the box the selection must run from 0 to 3.
    // Otherwise this returns false, so the caller reports the key as not handled.
    if (length == 0 || start != 0 || end != static_cast<DWORD>(length))
        return false;
    CIni& ini = Settings();
    const std::wstring name = CompactScreenName(TypedName());
    if (name.empty() || !ini.KeyExists(kUsers, name.c_str()))
        return false;
    // Answering No keeps the name and still returns true.
    if (ShowErrorBox(Hwnd(), IDS_FORGET_SCREEN_NAME, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) != IDYES)
        return true;
    // Forgetting removes both the stored password and the auto sign-on choice for the name.
    ini.DeleteKey(kUsers, name.c_str());
    ini.DeleteKey(kAutoSignOnSection, name.c_str());
    // The compact name is searched from the start of the list (-1) as an exact entry.
    const LRESULT index = SendMessageW(nameBox_.Hwnd(), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(name.c_str()));
    if (index != CB_ERR)
        SendMessageW(nameBox_.Hwnd(), CB_DELETESTRING, index, 0);
    SetWindowTextW(nameBox_.Hwnd(), L"");
    SetWindowTextW(passwordBox_.Hwnd(), L"");
    return true;
}

void CMainSignOnPane::ResetSignOnPane()
{
    // A password that is not marked to be remembered is cleared; a remembered one stays for the
    // next sign-on.
    if (!IsChecked(kRememberPassword))
        SetWindowTextW(passwordBox_.Hwnd(), L"");
}

void CMainSignOnPane::StartAutoSignOn()
{
    // Auto sign-on needs all three boxes checked. The timer fires once, because WindowProc kills
    // it and posts the sign-on command.
    if (IsChecked(kRememberName) && IsChecked(kRememberPassword) && IsChecked(kAutoSignOn))
        SetTimer(Hwnd(), kAutoSignOnTimer, kAutoSignOnDelay, nullptr);
}

void CMainSignOnPane::SignOn()
{
    const std::wstring name = TypedName();
    const std::wstring current = PrimaryIdentity();
    // Signing on as an account other than the current primary (compacted, ignoring case) first
    // offers to close the other windows and release the other sessions. With no other windows
    // open, that happens without asking.
    if (!current.empty() && _wcsicmp(CompactScreenName(current).c_str(), CompactScreenName(name).c_str()) != 0) {
        if (!OtherWindowsOpen()
            || ShowErrorBox(Hwnd(), IDS_SWITCH_CLOSES_WINDOWS, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND)
                   == IDYES) {
            CloseOtherWindows();
            ReleaseOtherSessions();
        }
    }
    // The checks run in order: empty name, a name that cannot be stored, then empty password. Each
    // stops with a warning before anything is written.
    if (name.empty()) {
        ShowErrorBox(Hwnd(), IDS_ENTER_SCREEN_NAME, MB_ICONWARNING | MB_SETFOREGROUND);
        return;
    }
    const std::wstring compact = CompactScreenName(name);
    if (!IsStorableScreenName(compact)) {
        ShowErrorBox(Hwnd(), FormatLangString(IDS_SCREEN_NAME_UNSTORABLE, {name}), MB_ICONWARNING | MB_SETFOREGROUND);
        return;
    }
    // The password is trimmed as well, so one made only of spaces counts as empty.
    const std::wstring password = Trim(WindowText(passwordBox_.Hwnd(), kPasswordLimit));
    if (password.empty()) {
        ShowErrorBox(Hwnd(), IDS_ENTER_PASSWORD, MB_ICONWARNING | MB_SETFOREGROUND);
        return;
    }
    CIni& ini = Settings();
    if (IsChecked(kRememberName)) {
        // Without remember-password the bytes stay empty, so only the name is kept. Sealed bytes
        // are what OpenStoredPassword reads back.
        const std::vector<BYTE> stored = IsChecked(kRememberPassword) ? SealSecret(password) : std::vector<BYTE>();
        // RecentUser gets the compact name, which LoadRememberedUsers selects on the next start.
        ini.WriteString(L"General", L"RecentUser", compact.c_str());
        ini.DeleteKey(kUsers, compact.c_str());
        static const BYTE kNothing = 0;
        // kNothing gives WriteBinary a pointer for a zero-length write when nothing is sealed.
        ini.WriteBinary(kUsers, compact.c_str(), stored.empty() ? &kNothing : stored.data(),
                        static_cast<DWORD>(stored.size()));
    } else if (!IsChecked(kRememberPassword)) {
        ini.DeleteKey(kUsers, compact.c_str());
        ini.WriteString(kUsers, compact.c_str(), L"");
    }
    // The flag is set before SignOnPrimary, so anything that call starts already sees a
    // user-started sign-on.
    SetSignOnStartedByUser(true);
    SignOnPrimary(name, password);
}

void CMainSignOnPane::ShowOptionMenu()
{
    HMENU menu = CreatePopupMenu();
    // The menu item ids are the option numbers 1 to 3, and their texts are the strings after
    // IDS_SIGN_ON_OPTION_FIRST.
    for (int option = 1; option <= 3; ++option) {
        const UINT flags = MF_STRING | (option == SignOnOption() ? MF_CHECKED : MF_UNCHECKED);
        AppendMenuW(menu, flags, option, LoadLangString(IDS_SIGN_ON_OPTION_FIRST + option).c_str());
    }
    RECT button = {};
    SendMessageW(toolbar_, TB_GETRECT, kSignOnBar, reinterpret_cast<LPARAM>(&button));
    // Both corners of the button rectangle go to screen coordinates, to place the menu and to mark
    // the area the menu must not cover.
    MapWindowPoints(toolbar_, nullptr, reinterpret_cast<POINT*>(&button), 2);
    TPMPARAMS exclude = {};
    exclude.cbSize = sizeof(exclude);
    exclude.rcExclude = button;
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, and 0 when the menu is
    // dismissed.
    const int chosen = TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_VERTICAL | TPM_LEFTALIGN, button.left,
                                        button.bottom, Hwnd(), &exclude);
    DestroyMenu(menu);
    // A dismissed menu leaves the option, the file and the picture as they were.
    if (chosen < 1 || chosen > 3)
        return;
    SetSignOnOption(chosen);
    Settings().WriteUInt(L"Status", L"SignOn", static_cast<UINT>(chosen));
    SendMessageW(toolbar_, TB_CHANGEBITMAP, kSignOnBar, chosen - 1);
}

LRESULT CMainSignOnPane::OnCommand(HWND hwnd, int id, int code, HWND control)
{
    switch (id) {
    case kNameBox:
        if (code == CBN_SELCHANGE)
            OnSelectUser();
        else if (code == kNotifyComboDeleteKey)
            return ForgetSelectedName() ? 1 : 0;
        return 0;
    case kRememberName:
        // Unchecking remember-name also unchecks remember-password, so a password is never kept
        // without its name.
        if (code == BN_CLICKED && !IsChecked(kRememberName))
            Check(kRememberPassword, false);
        return 0;
    case kRememberPassword:
        // Remembering a password means remembering its name too.
        if (code == BN_CLICKED && IsChecked(kRememberPassword) && !IsChecked(kRememberName)) {
            Check(kRememberName, true);
            // The synthetic BN_CLICKED runs the remember-name handler as if the user had clicked
            // that box.
            SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(kRememberName, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(hwnd, kRememberName)));
        }
        return 0;
    case kAutoSignOn:
        if (code == BN_CLICKED) {
            // The choice is saved at once under the selected name; when nothing is selected from
            // the list, it is not saved.
            const std::wstring name = SelectedName();
            if (!name.empty())
                Settings().WriteBool(kAutoSignOnSection, name.c_str(), IsChecked(kAutoSignOn));
        }
        return 0;
    case kSignOnBar:
        // Both a button click and the command posted by the auto sign-on timer arrive here.
        SignOn();
        return 0;
    default:
        return CPaneWnd::WindowProc(hwnd, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
    }
}

LRESULT CMainSignOnPane::OnNotify(HWND hwnd, NMHDR* header)
{
    if (header->hwndFrom == toolbar_ && header->code == TBN_DROPDOWN) {
        ShowOptionMenu();
        // TBDDRET_DEFAULT tells the toolbar the drop-down was handled.
        return TBDDRET_DEFAULT;
    }
    if (header->code == TTN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
        // The static string keeps the tip text alive after return, because the tooltip reads
        // lpszText afterwards. Every tooltip query reaching the pane gets this same text.
        static std::wstring tip;
        tip = LoadLangString(IDS_SIGN_ON_BUTTON_TIP);
        info->lpszText = const_cast<wchar_t*>(tip.c_str());
        return 0;
    }
    return CPaneWnd::WindowProc(hwnd, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

LRESULT CMainSignOnPane::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        return OnCommand(hwnd, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_NOTIFY:
        return OnNotify(hwnd, reinterpret_cast<NMHDR*>(lParam));
    case WM_SIZE:
        // Only the width of the new client size is used.
        Layout(LOWORD(lParam));
        return 0;
    case WM_TIMER:
        if (wParam == kAutoSignOnTimer) {
            KillTimer(hwnd, kAutoSignOnTimer);
            // The sign-on then runs from the message loop after this handler returns, through
            // OnCommand like a click.
            PostMessageW(hwnd, WM_COMMAND, kSignOnBar, 0);
            return 0;
        }
        break;
    case WM_SETFOCUS:
        // Focus given to the pane moves on to the name combo.
        SetFocus(nameBox_.Hwnd());
        return 0;
    default:
        break;
    }
    return CPaneWnd::WindowProc(hwnd, message, wParam, lParam);
}

bool CMainSignOnStatePane::Create(HWND parent)
{
    if (!CPaneWnd::Create(parent, kKindSignOnProgressPane, 21))
        return false;
    // The text area is four lines tall, 56 pixels with the 14-pixel fallback.
    textHeight_ = 4 * (App().uiFont.height > 0 ? App().uiFont.height : 14);
    // SS_OWNERDRAW makes the static send WM_DRAWITEM to the pane, and DrawProgress answers it.
    text_ = MakeControl(Hwnd(), L"STATIC", LoadLangString(IDS_SIGN_ON_STATUS_LABEL), SS_OWNERDRAW, kProgressText);
    toolbar_ = MakeButtonBar(Hwnd(), kCancelBar, kCancelBar, 7, false, nullptr, 0);
    return text_ && toolbar_;
}

void CMainSignOnStatePane::SetProgressText(UINT stringId)
{
    SetProgressText(LoadLangString(stringId));
}

void CMainSignOnStatePane::SetProgressText(const std::wstring& text)
{
    SetWindowTextW(text_, text.c_str());
    // Invalidating with erase forces the owner-drawn text to repaint with the new content.
    InvalidateRect(text_, nullptr, TRUE);
}

std::wstring CMainSignOnStatePane::ProgressText() const
{
    return WindowText(text_, 1024);
}

void CMainSignOnStatePane::Layout(int width)
{
    // The text spans the width less 20 pixels on each side; the cancel bar sits 30 pixels below
    // it, centred.
    SetWindowPos(text_, nullptr, 20, 20, std::max(0, width - 40), textHeight_, SWP_NOZORDER | SWP_NOACTIVATE);
    const SIZE bar = BarSize(toolbar_);
    SetWindowPos(toolbar_, nullptr, (width - bar.cx) / 2, 20 + textHeight_ + 30, bar.cx, bar.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMainSignOnStatePane::DrawProgress(const DRAWITEMSTRUCT* item)
{
    RECT rect = item->rcItem;
    CBackgroundBitmap& background = MainBackground();
    // The background bitmap is copied under the text only when it has both a DC and an owner;
    // otherwise the button face colour fills the area.
    if (background.Dc() && background.owner)
        background.CopyTo(item->hDC, background.owner, item->hwndItem, rect);
    else
        FillRect(item->hDC, &rect, GetSysColorBrush(COLOR_BTNFACE));
    const std::wstring text = WindowText(item->hwndItem, 1024);
    // When no UI font exists, the stock GUI font is used.
    ScopedSelectObject font(item->hDC, App().uiFont.Normal() ? App().uiFont.Normal() : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(item->hDC, TRANSPARENT);
    ::SetTextColor(item->hDC, background.textColor);
    // The text is drawn transparently in the background's text colour, centred on a single line
    // and cut with an ellipsis.
    DrawTextW(item->hDC, text.c_str(), -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

LRESULT CMainSignOnStatePane::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == kCancelBar) {
            // Cancel signs the primary account off.
            SignOffPrimary();
            return 0;
        }
        break;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlID == kProgressText) {
            DrawProgress(item);
            // Returning TRUE tells the system the item was drawn.
            return TRUE;
        }
        break;
    }
    case WM_SIZE:
        Layout(LOWORD(lParam));
        return 0;
    default:
        break;
    }
    return CPaneWnd::WindowProc(hwnd, message, wParam, lParam);
}
