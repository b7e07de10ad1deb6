/*
 * Runs the settings window: a page list on the left, one CSettingsPaneWnd per page stacked in the
 * same rectangle with only the selected one shown, and OK, Cancel and Apply buttons. Build picks
 * the preferences back end (the first online account's preferences object, else the settings file)
 * and loads a CSettingsModel. It then creates the panes from the model's current values, and the
 * window acts as every pane's host. Apply copies the model's values, lets each pane overwrite what
 * it shows and hands the result to the model. List rows skip Apply and are written as soon as they
 * are edited. WM_NCDESTROY drops panes, model, back end and session, so the next build starts from
 * nothing.
 */
#include "settings/SettingsWnd.h"

#include "aim/AIMConnection.h"
#include "aim/AccountSettings.h"
#include "aim/AccValues.h"
#include "aim/Accounts.h"
#include "aim/PreferenceStore.h"
#include "base/AppState.h"
#include "base/Foreground.h"
#include "base/Ini.h"
#include "base/LangStrings.h"
#include "base/Monitors.h"
#include "base/UiFont.h"
#include "base/WindowPlacement.h"
#include "dialogs/OwnBuddyIcon.h"
#include "settings/AdditionalAccounts.h"
#include "settings/PrivacyLists.h"
#include "ui/PaneWnd.h"
#include "ui/WindowFrame.h"
#include "ui/WindowKinds.h"

#include <algorithm>

namespace {

// The name the window placement is saved and restored under.
constexpr wchar_t kPlacementKey[] = L"Prefs";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;
constexpr int kTitleId = 53;
constexpr int kOkTextId = 37;
constexpr int kCancelTextId = 7;
constexpr int kApplyTextId = 38;
// Client layout in pixels: the list at x 5 is 125 wide, panes start at 135 and are 395 tall, and
// the buttons sit at y 410, 65 wide at 70-pixel steps.
constexpr int kMargin = 5;
constexpr int kListWidth = 125;
constexpr int kPaneLeft = 135;
constexpr int kPaneHeight = 395;
constexpr int kButtonWidth = 65;
constexpr int kButtonHeight = 24;
constexpr int kButtonTop = 410;
constexpr int kOkLeft = 415;
constexpr int kCancelLeft = 485;
constexpr int kApplyLeft = 555;

constexpr int kGeneralPage = 200;
constexpr int kAccountsRow = 116;
constexpr int kAccountPasswordRow = 117;
constexpr int kPrivacyPage = 203;
// Rows of the messages page that RowAvailable always greys.
constexpr int kCertificateRows[] = {123, 124, 125, 126};
constexpr int kMessagesPage = 202;
constexpr int kFilesPage = 204;
constexpr int kSharedFoldersRow = 103;
constexpr int kExpressionsPage = 210;
constexpr int kBuddyIconRow = 100;
constexpr int kExpressionsLinkRow = 102;

// Language strings of the additional accounts' answers.
constexpr UINT IDS_ACCOUNT_NEEDS_PASSWORD = 762;
constexpr UINT IDS_ACCOUNT_LISTED = 763;
constexpr UINT IDS_ACCOUNT_IS_PRIMARY = 764;
constexpr UINT IDS_ACCOUNT_BAD_NAME = 765;
constexpr UINT IDS_ACCOUNT_NO_PRIMARY = 766;
constexpr UINT IDS_LIST_FULL = 167;
constexpr UINT IDS_NOT_A_PORT = 767;

// extra adds WS_DISABLED for Apply or BS_DEFPUSHBUTTON for OK. Each button gets the shared UI font
// without a redraw.
HWND MakeButton(HWND parent, int id, int textId, int left, DWORD extra)
{
    HWND button = CreateWindowExW(0, L"BUTTON", LoadLangString(static_cast<UINT>(textId)).c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | extra, left, kButtonTop,
                                  kButtonWidth, kButtonHeight, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (button)
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(App().uiFont.normal.get()), FALSE);
    return button;
}

// The first account on line: the one whose preferences the window edits.
Microsoft::WRL::ComPtr<AIMCC::IAccSession> FirstOnlineSession()
{
    // Connections with no session, or not online, are skipped; the order of Connections() decides
    // which account counts as first.
    for (const auto& connection : Connections()) {
        if (connection && connection->Session() && connection->State() == AIMCC::AccState::Online)
            return connection->Session();
    }
    return nullptr;
}

// Row 101 is the permit list; every other id maps to the deny list.
std::wstring PrivacyListName(int id)
{
    return id == 101 ? L"aimcc.privacy.permittedUsers" : L"aimcc.privacy.deniedUsers";
}

} // namespace

CSettingsWnd::~CSettingsWnd()
{
    if (Hwnd())
        DestroyWindow(Hwnd());
}

// An empty pages list means every page. An unknown firstPage falls back to the first pane in
// ShowPage.
bool CSettingsWnd::Open(int firstPage, const std::vector<int>& pages)
{
    // A window made with some pages only (the lock's page) is made again
    // when every page is asked for.
    if (Hwnd() && pages.empty() && panes_.size() < SettingsPages().size())
        Close();
    if (!Hwnd()) {
        if (!Build(pages)) {
            if (Hwnd())
                DestroyWindow(Hwnd());
            return false;
        }
        // With no saved placement, the window is centred on a monitor at its created size.
        if (!RestoreWindowPlacement(Settings(), Hwnd(), kPlacementKey)) {
            RECT rect;
            GetWindowRect(Hwnd(), &rect);
            CenterOnMonitor(rect);
            SetWindowPos(Hwnd(), nullptr, rect.left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
    }
    ShowPage(firstPage);
    ShowWindow(Hwnd(), IsIconic(Hwnd()) ? SW_RESTORE : SW_SHOW);
    BringToForeground(Hwnd());
    SetFocus(pageList_);
    return true;
}

bool CSettingsWnd::Build(const std::vector<int>& pages)
{
    // The session and back end are chosen once per build; a sign-on or sign-off after the window
    // opens is seen only when it is built again.
    session_ = FirstOnlineSession();
    Microsoft::WRL::ComPtr<AIMCC::IAccPreferences> prefs;
    if (session_ && SUCCEEDED(session_->get_Prefs(&prefs)) && prefs)
        prefs_ = std::make_unique<CSessionSettingsPrefs>(prefs.Get());
    else
        prefs_ = std::make_unique<CStoreSettingsPrefs>(Settings());
    std::wstring account;
    if (session_)
        account = ReadText(session_.Get(), AIMCC::AccSessionProp::Identity);
    model_ = std::make_unique<CSettingsModel>(Settings(), *prefs_, account);
    model_->Load();

    if (!RegisterMainClass())
        return false;
    const SIZE outer = OuterSizeForClient({kClientWidth, kClientHeight}, kStyle, kExStyle);
    const std::wstring title = LoadLangString(kTitleId) + L" " + kAppName;
    HWND hwnd = CreateWindowExW(kExStyle, kMainClassName, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                outer.cx, outer.cy, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The error box is shown here, and Open destroys the half-built window.
    if (!hwnd || !Attach(hwnd, kKindSettings) || !CreateControls(hwnd)) {
        ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    const RECT paneRect = {kPaneLeft, kMargin, kClientWidth - kMargin, kMargin + kPaneHeight};
    for (const SettingsPage& page : SettingsPages()) {
        // With a page subset, the other pages get neither a pane nor a list entry.
        if (!pages.empty() && std::find(pages.begin(), pages.end(), page.page) == pages.end())
            continue;
        auto pane = std::make_unique<CSettingsPaneWnd>(page, static_cast<ISettingsPaneHost&>(*this));
        if (!pane->Create(hwnd, paneRect, model_->Current()))
            return false;
        // Each list item carries its page number as item data, so a selection maps to a page
        // without depending on list order.
        const LRESULT index = SendMessageW(pageList_, LB_ADDSTRING, 0,
                                           reinterpret_cast<LPARAM>(LoadLangString(static_cast<UINT>(page.name)).c_str()));
        SendMessageW(pageList_, LB_SETITEMDATA, static_cast<WPARAM>(index), page.page);
        panes_.push_back(std::move(pane));
    }
    return true;
}

bool CSettingsWnd::CreateControls(HWND hwnd)
{
    pageList_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                                kMargin, kMargin, kListWidth, kPaneHeight, hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPageListId)), GetModuleHandleW(nullptr),
                                nullptr);
    if (!pageList_)
        return false;
    SendMessageW(pageList_, WM_SETFONT, reinterpret_cast<WPARAM>(App().uiFont.normal.get()), FALSE);
    applyButton_ = MakeButton(hwnd, kApplyId, kApplyTextId, kApplyLeft, WS_DISABLED);
    // Apply starts disabled until a row changes.
    return MakeButton(hwnd, kOkId, kOkTextId, kOkLeft, BS_DEFPUSHBUTTON) && MakeButton(hwnd, kCancelId, kCancelTextId, kCancelLeft, 0)
        && applyButton_;
}

// The visible pane gives the current page; 0 when none is shown.
int CSettingsWnd::CurrentPage() const
{
    for (const auto& pane : panes_) {
        if (IsWindowVisible(pane->Hwnd()))
            return pane->Page();
    }
    return 0;
}

CSettingsPaneWnd* CSettingsWnd::Pane(int page) const
{
    for (const auto& pane : panes_) {
        if (pane->Page() == page)
            return pane.get();
    }
    return nullptr;
}

// A page with no pane, such as one left out of a partial build, falls back to the first pane. The
// list selection is matched by item data, and every other pane is hidden.
void CSettingsWnd::ShowPage(int page)
{
    if (!Pane(page) && !panes_.empty())
        page = panes_.front()->Page();
    const int count = static_cast<int>(SendMessageW(pageList_, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (static_cast<int>(SendMessageW(pageList_, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == page)
            SendMessageW(pageList_, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    }
    for (const auto& pane : panes_)
        ShowWindow(pane->Hwnd(), pane->Page() == page ? SW_SHOW : SW_HIDE);
}

// Starts from the model's current values so rows a pane skips keep them, and each pane then
// overwrites its own rows.
bool CSettingsWnd::Apply()
{
    if (!model_)
        return false;
    CSettingsValues edited = model_->Current();
    for (const auto& pane : panes_)
        pane->Collect(edited);
    const bool applied = model_->Apply(edited, services_.effects);
    // The applied callback runs whether or not the model applied everything.
    if (services_.applied)
        services_.applied();
    // A refused row (a port that is not a number from 1 to 65535) switches to the general page and
    // names the row's label. Any other failure shows the system text of the model's last error.
    if (!applied && model_->RefusedRow()) {
        ShowPage(kGeneralPage);
        ShowErrorBox(Hwnd(),
                     FormatLangString(IDS_NOT_A_PORT, {LoadLangString(static_cast<UINT>(model_->RefusedRow()->label))}),
                     MB_ICONINFORMATION);
        return false;
    }
    if (!applied) {
        ShowErrorBox(Hwnd(), SystemErrorText(static_cast<DWORD>(model_->LastFailure())), MB_ICONERROR);
        return false;
    }
    // Apply is disabled only after a full success, so a failed attempt can be retried.
    EnableWindow(applyButton_, FALSE);
    return true;
}

void CSettingsWnd::Close()
{
    if (!Hwnd())
        return;
    // Placement is saved while the window still exists, before WM_NCDESTROY drops the panes and
    // model.
    SaveWindowPlacement(Settings(), Hwnd(), kPlacementKey);
    DestroyWindow(Hwnd());
}

void CSettingsWnd::OnCommand(WORD id, WORD code)
{
    switch (id) {
    case kOkId:
    case IDOK:
        if (Apply())
            Close();
        break;
    case kApplyId:
        Apply();
        break;
    case kCancelId:
    case IDCANCEL:
        Close();
        break;
    case kPageListId:
        if (code == LBN_SELCHANGE) {
            const LRESULT index = SendMessageW(pageList_, LB_GETCURSEL, 0, 0);
            if (index != LB_ERR)
                ShowPage(static_cast<int>(SendMessageW(pageList_, LB_GETITEMDATA, static_cast<WPARAM>(index), 0)));
        }
        break;
    default:
        break;
    }
}

// Any change enables Apply; the buddy icon row also takes effect at once.
void CSettingsWnd::RowChanged(int page, int id)
{
    EnableWindow(applyButton_, TRUE);
    if (page == kExpressionsPage && id == kBuddyIconRow)
        SetOwnIconFromRow();
}

void CSettingsWnd::SetOwnIconFromRow()
{
    // The picture takes effect at once, as one chosen from the account's own
    // icon menu does, and joins the pictures used last.
    CSettingsPaneWnd* pane = Pane(kExpressionsPage);
    if (!pane || !session_)
        return;
    const std::wstring path = pane->Options().Rows().GetItemText(kBuddyIconRow);
    // An empty path skips the file check and goes to SetBuddyIconFromFile, and is never added to
    // the recent icons.
    if (!path.empty() && !CheckIconFile(Hwnd(), path))
        return;
    if (SetBuddyIconFromFile(Hwnd(), session_.Get(), kOwnBuddyIconPreference, path) && !path.empty())
        AddRecentIcon(path);
}

void CSettingsWnd::RowClicked(int, int)
{
    // The clickable rows (certificates, the expressions page) belong to
    // services this program does not have; they are greyed.
}

// Greyed rows are the certificate rows on the messages page, shared folders, and the expressions
// link. The buddy icon needs an online session, and the additional-account rows need a primary
// account.
bool CSettingsWnd::RowAvailable(int page, int id)
{
    if (page == kMessagesPage)
        return std::find(std::begin(kCertificateRows), std::end(kCertificateRows), id) == std::end(kCertificateRows);
    if (page == kFilesPage && id == kSharedFoldersRow)
        return false;
    if (page == kExpressionsPage && id == kBuddyIconRow)
        return session_ != nullptr;
    if (page == kExpressionsPage && id == kExpressionsLinkRow)
        return false;
    if (page == kGeneralPage && (id == kAccountsRow || id == kAccountPasswordRow))
        return !AdditionalAccountsOwner().empty();
    return true;
}

std::wstring CSettingsWnd::AdditionalAccountsOwner() const
{
    // The primary account: the one on line, else the last one signed on.
    const std::wstring primary = PrimaryIdentity();
    return primary.empty() ? Settings().GetString(L"General", L"RecentUser") : primary;
}

// Privacy lists are read from the settings file; other pages give an empty list.
std::vector<std::wstring> CSettingsWnd::ListEntries(int page, int id)
{
    if (page == kGeneralPage && id == kAccountsRow)
        return CAdditionalAccounts(Settings(), AdditionalAccountsOwner()).Names();
    std::vector<std::wstring> entries;
    if (page == kPrivacyPage)
        CPreferenceStore(Settings()).ReadList(PrivacyListName(id), entries);
    return entries;
}

bool CSettingsWnd::EditList(int page, int id, bool add, const std::wstring& text)
{
    if (page == kGeneralPage && id == kAccountsRow)
        return EditAdditionalAccounts(add, text);
    if (page == kPrivacyPage)
        return EditPrivacyList(id, add, text);
    return false;
}

// Removing needs no password. Adding reads the password row, and the local copy is wiped with
// SecureZeroMemory, which the compiler may not remove; on success the row is emptied too.
bool CSettingsWnd::EditAdditionalAccounts(bool add, const std::wstring& text)
{
    const CAdditionalAccounts accounts(Settings(), AdditionalAccountsOwner());
    if (!add)
        return accounts.Remove(text);
    CSettingsPaneWnd* pane = Pane(kGeneralPage);
    std::wstring password = pane ? pane->Options().Rows().GetItemText(kAccountPasswordRow) : std::wstring();
    const AddAccountResult result = accounts.Add(text, password);
    SecureZeroMemory(password.data(), password.size() * sizeof(wchar_t));
    switch (result) {
    case AddAccountResult::Added:
        if (pane)
            pane->Options().Rows().SetItemText(kAccountPasswordRow, L"");
        return true;
    case AddAccountResult::NoPassword:
        ShowErrorBox(Hwnd(), FormatLangString(IDS_ACCOUNT_NEEDS_PASSWORD, {text}), MB_ICONINFORMATION);
        return false;
    case AddAccountResult::AlreadyListed:
        ShowErrorBox(Hwnd(), FormatLangString(IDS_ACCOUNT_LISTED, {text}), MB_ICONINFORMATION);
        return false;
    case AddAccountResult::SameAsPrimary:
        ShowErrorBox(Hwnd(), FormatLangString(IDS_ACCOUNT_IS_PRIMARY, {text}), MB_ICONINFORMATION);
        return false;
    case AddAccountResult::BadName:
        ShowErrorBox(Hwnd(), FormatLangString(IDS_ACCOUNT_BAD_NAME, {text}), MB_ICONINFORMATION);
        return false;
    case AddAccountResult::NoPrimary:
        ShowErrorBox(Hwnd(), IDS_ACCOUNT_NO_PRIMARY, MB_ICONINFORMATION);
        return false;
    case AddAccountResult::NotStored:
        ShowErrorBox(Hwnd(), 0, MB_ICONERROR);
        return false;
    }
    return false;
}

// Current entries come from the settings file, while writes go through prefs_, so with a session
// the layer sees them. The list limit stays 0 without a session or when the property cannot be
// read.
bool CSettingsWnd::EditPrivacyList(int id, bool add, const std::wstring& text)
{
    const std::wstring name = PrivacyListName(id);
    const std::vector<std::wstring> entries = ListEntries(kPrivacyPage, id);
    HRESULT failure = S_OK;
    PrivacyEdit result = PrivacyEdit::Failed;
    if (add) {
        long limit = 0;
        if (!session_ || !ReadLong(session_.Get(), AIMCC::AccSessionProp::PrivacyListLimit, limit))
            limit = 0;
        result = AddPrivacyName(*prefs_, name, entries, text, limit, &failure);
    } else {
        result = RemovePrivacyName(*prefs_, name, entries, text, &failure);
    }
    switch (result) {
    case PrivacyEdit::Done:
        return true;
    case PrivacyEdit::Full:
        ShowErrorBox(Hwnd(), IDS_LIST_FULL, MB_ICONINFORMATION);
        return false;
    case PrivacyEdit::BadName:
        ShowErrorBox(Hwnd(), FormatLangString(IDS_ACCOUNT_BAD_NAME, {text}), MB_ICONINFORMATION);
        return false;
    case PrivacyEdit::NotListed:
        // A name not on the list is refused without a message.
        return false;
    case PrivacyEdit::Failed:
        ShowErrorBox(Hwnd(), SystemErrorText(static_cast<DWORD>(failure)), MB_ICONERROR);
        return false;
    }
    return false;
}

void CSettingsWnd::PlaySound(const std::wstring& file)
{
    if (services_.playSound)
        services_.playSound(file);
}

// WM_CLOSE goes through Close so the placement is saved. WM_NCDESTROY resets every per-build
// member before the base procedure runs.
LRESULT CSettingsWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CLOSE:
        Close();
        return 0;
    case WM_NCDESTROY:
        panes_.clear();
        model_.reset();
        prefs_.reset();
        session_.Reset();
        pageList_ = nullptr;
        applyButton_ = nullptr;
        break;
    default:
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
