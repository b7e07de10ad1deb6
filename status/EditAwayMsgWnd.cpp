/*
 * A top-level editor for one identity's stored away messages: on the left a category list (store
 * order, then a final uncategorized row) over a message list, on the right name fields, an HTML
 * editor and the buttons. categories_ and rows_ are cached from a CAwayMessageStore by Reload, and
 * FillLists repaints both list boxes from them; every command that changes the store ends in
 * Reload, so list row numbers keep matching the cached vectors. listed_ holds the category marker
 * used as a filter (a row index, or kUncategorized for the last row), or nothing to show every
 * message.
 */
#include "status/EditAwayMsgWnd.h"

#include "aim/AccountSettings.h"
#include "aim/Accounts.h"
#include "aim/AIMConnection.h"
#include "base/AppState.h"
#include "base/LangIds.h"
#include "base/LangStrings.h"
#include "base/WindowPlacement.h"
#include "status/StatusChanges.h"
#include "ui/PaneWnd.h"
#include "ui/WindowKinds.h"

#include <windowsx.h>

namespace {

constexpr wchar_t kPlacementKey[] = L"EditAwayMsg";
constexpr wchar_t kEditorPage[] = L"res://VLMMedia.dll/Input.htm";
// Layout sizes in pixels, used by Layout to place every control.
constexpr int kMargin = 8;
constexpr int kListWidth = 180;
constexpr int kLabelHeight = 16;
constexpr int kFieldHeight = 22;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 26;

void SetFont(HWND control)
{
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(App().uiFont.Normal()), FALSE);
}

// Only spaces and tabs are trimmed; an all-blank string becomes empty.
std::wstring Trimmed(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    // The length runs from the first to the last kept character: for "  ab " first is 2 and last
    // is 3, giving "ab".
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}


} // namespace

CEditAwayMsgWnd::CEditAwayMsgWnd() = default;

CEditAwayMsgWnd::~CEditAwayMsgWnd()
{
    // A window still open when the object goes is destroyed with it.
    if (Hwnd())
        DestroyWindow(Hwnd());
}

bool CEditAwayMsgWnd::Open(CAIMConnection* connection)
{
    // A null connection gives an empty identity, which is handled here like any other.
    const std::wstring identity = connection ? connection->Identity() : std::wstring();
    if (Hwnd()) {
        // Reopening for another identity clears the fields, the filter and the lists; for the same
        // identity the window is only brought forward, keeping unsaved edits.
        if (identity != identity_) {
            identity_ = identity;
            StartNew();
            listed_.reset();
            Reload();
        }
        ShowWindow(Hwnd(), SW_SHOWNORMAL);
        SetForegroundWindow(Hwnd());
        return true;
    }
    identity_ = identity;
    listed_.reset();
    if (!RegisterMainClass())
        return false;
    HWND hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kMainClassName, LoadLangString(IDS_AWAY_EDITOR_TITLE).c_str(),
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 600, 420, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) {
        ShowErrorBox(nullptr, 0, MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    // Attach comes before CreateControls, which parents every control on Hwnd().
    Attach(hwnd, kKindAwayMsgEditor);
    if (!CreateControls()) {
        // A failed control leaves a half-built window, so it is destroyed and Open reports
        // failure.
        DestroyWindow(hwnd);
        return false;
    }
    Reload();
    RestoreWindowPlacement(Settings(), hwnd, kPlacementKey);
    // Controls are placed for the client size the restored placement gives.
    Layout();
    ShowWindow(hwnd, SW_SHOW);
    SetForegroundWindow(hwnd);
    SetFocus(GetDlgItem(hwnd, kTitleField));
    return true;
}

bool CEditAwayMsgWnd::CreateControls()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    struct Control {
        int id;
        const wchar_t* className;
        DWORD style;
        DWORD exStyle;
        UINT textId;
    };
    const DWORD listStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    const DWORD fieldStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
    const DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    // Every control starts at 10 by 10 at the origin; Layout gives the real places. Creation order
    // also sets the tab order: lists and fields, then the editor, then the buttons.
    const Control controls[] = {
        {kCategoriesLabel, L"STATIC", WS_CHILD | WS_VISIBLE, 0, IDS_AWAY_CATEGORIES_LABEL},
        {kCategoryList, L"LISTBOX", listStyle, WS_EX_CLIENTEDGE, 0},
        {kMessagesLabel, L"STATIC", WS_CHILD | WS_VISIBLE, 0, IDS_AWAY_MESSAGES_LABEL},
        {kMessageList, L"LISTBOX", listStyle, WS_EX_CLIENTEDGE, 0},
        {kCategoryLabel, L"STATIC", WS_CHILD | WS_VISIBLE, 0, IDS_AWAY_CATEGORY_LABEL},
        {kCategoryField, L"EDIT", fieldStyle, WS_EX_CLIENTEDGE, 0},
        {kTitleLabel, L"STATIC", WS_CHILD | WS_VISIBLE, 0, IDS_AWAY_TITLE_LABEL},
        {kTitleField, L"EDIT", fieldStyle, WS_EX_CLIENTEDGE, 0},
    };
    for (const Control& control : controls) {
        const std::wstring text = control.textId ? LoadLangString(control.textId) : std::wstring();
        HWND child = CreateWindowExW(control.exStyle, control.className, text.c_str(), control.style, 0, 0, 10, 10,
                                     Hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance,
                                     nullptr);
        if (!child) {
            ShowErrorBox(Hwnd(), 0, MB_ICONERROR);
            return false;
        }
        SetFont(child);
    }
    // The fields hold what the store can: a longer name is refused when
    // saved, but need not be typed at all.
    Edit_LimitText(GetDlgItem(Hwnd(), kCategoryField), kMaxAwayNameLength);
    Edit_LimitText(GetDlgItem(Hwnd(), kTitleField), kMaxAwayNameLength);

    editor_ = std::make_unique<CIEInputWnd>(identity_);
    // A failed editor returns false without a message box; Open then destroys the window.
    if (!editor_->CreateEditor(Hwnd(), kEditorPage, this, kEditorId, CIEInputWnd::kSimpleMode, AwayEditorButtons()))
        return false;

    const Control buttons[] = {
        {kSaveButton, L"BUTTON", buttonStyle | BS_DEFPUSHBUTTON, 0, IDS_AWAY_SAVE},
        {kNewButton, L"BUTTON", buttonStyle, 0, IDS_AWAY_NEW},
        {kCloseButton, L"BUTTON", buttonStyle, 0, IDS_AWAY_CLOSE},
    };
    for (const Control& control : buttons) {
        HWND child = CreateWindowExW(0, control.className, LoadLangString(control.textId).c_str(), control.style, 0, 0,
                                     10, 10, Hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)),
                                     instance, nullptr);
        if (!child) {
            ShowErrorBox(Hwnd(), 0, MB_ICONERROR);
            return false;
        }
        SetFont(child);
    }
    return true;
}

void CEditAwayMsgWnd::Layout()
{
    RECT client = {};
    GetClientRect(Hwnd(), &client);
    const int width = client.right;
    const int height = client.bottom;
    // Sizes are clamped at zero, so a very small client never gives a negative width or height.
    auto place = [&](int id, int x, int y, int w, int h) {
        if (HWND child = GetDlgItem(Hwnd(), id))
            MoveWindow(child, x, y, std::max(w, 0), std::max(h, 0), TRUE);
    };
    // The space for both lists is the height less the top and bottom margins, the two labels and
    // the gap between the lists; with a client 380 high that is 380 - 16 - 32 - 8 = 324, of which
    // the categories get 324 * 2 / 5 = 129.
    const int listsHeight = height - 2 * kMargin - 2 * kLabelHeight - kMargin;
    const int categoriesHeight = listsHeight * 2 / 5;
    int y = kMargin;
    place(kCategoriesLabel, kMargin, y, kListWidth, kLabelHeight);
    y += kLabelHeight;
    place(kCategoryList, kMargin, y, kListWidth, categoriesHeight);
    y += categoriesHeight + kMargin;
    place(kMessagesLabel, kMargin, y, kListWidth, kLabelHeight);
    y += kLabelHeight;
    // The message list takes the rest, down to the bottom margin.
    place(kMessageList, kMargin, y, kListWidth, height - kMargin - y);

    // The right column starts past the lists and two margins, and right is its width up to the
    // right margin.
    const int x = kMargin * 2 + kListWidth;
    const int right = width - kMargin - x;
    y = kMargin;
    place(kCategoryLabel, x, y, right, kLabelHeight);
    y += kLabelHeight;
    place(kCategoryField, x, y, right, kFieldHeight);
    y += kFieldHeight + kMargin / 2;
    place(kTitleLabel, x, y, right, kLabelHeight);
    y += kLabelHeight;
    place(kTitleField, x, y, right, kFieldHeight);
    y += kFieldHeight + kMargin;
    const int buttonsTop = height - kMargin - kButtonHeight;
    if (editor_ && editor_->Hwnd())
        MoveWindow(editor_->Hwnd(), x, y, std::max(right, 0), std::max(buttonsTop - kMargin - y, 0), TRUE);
    int buttonX = width - kMargin - kButtonWidth;
    // Buttons are placed right to left, so Close sits at the right edge and Save is leftmost.
    for (int id : {kCloseButton, kNewButton, kSaveButton}) {
        place(id, buttonX, buttonsTop, kButtonWidth, kButtonHeight);
        buttonX -= kButtonWidth + kMargin;
    }
}

void CEditAwayMsgWnd::Reload(const std::optional<AwayMessageRef>& select)
{
    const CAwayMessageStore store(Settings(), identity_);
    categories_ = store.Categories();
    // The empty string stands for the uncategorized row and is always last, so categories_.size()
    // - 1 counts the named categories.
    categories_.push_back(std::wstring());
    // A listed category that went (deleted, or moved to another place) is
    // no longer a sensible filter.
    if (listed_ && *listed_ >= static_cast<int>(categories_.size()) - 1)
        listed_.reset();
    rows_.clear();
    const int count = static_cast<int>(categories_.size()) - 1;
    // k runs one past the named categories; that extra pass, with marker kUncategorized, gathers
    // the messages with an empty category.
    for (int k = 0; k <= count; ++k) {
        const int marker = k < count ? k : kUncategorized;
        if (listed_ && *listed_ != marker)
            continue;
        const std::wstring& category = k < count ? categories_[static_cast<size_t>(k)] : std::wstring();
        for (const std::wstring& title : store.Titles(category))
            rows_.push_back({category, title});
    }
    FillLists(select);
}

void CEditAwayMsgWnd::FillLists(const std::optional<AwayMessageRef>& select)
{
    HWND categoryList = GetDlgItem(Hwnd(), kCategoryList);
    HWND messageList = GetDlgItem(Hwnd(), kMessageList);
    if (!categoryList || !messageList)
        return;
    ListBox_ResetContent(categoryList);
    for (size_t row = 0; row < categories_.size(); ++row) {
        const bool last = row + 1 == categories_.size();
        const std::wstring text = last ? LoadLangString(IDS_UNCATEGORIZED) : categories_[row];
        const int index = ListBox_AddString(categoryList, text.c_str());
        // Each category row carries its marker as item data: its own index for named categories,
        // kUncategorized for the last row.
        ListBox_SetItemData(categoryList, index, CategoryMarker(static_cast<int>(row)));
    }
    ListBox_ResetContent(messageList);
    const CAwayMessageStore store(Settings(), identity_);
    for (const AwayMessageRef& message : rows_) {
        const int index = ListBox_AddString(messageList, message.title.c_str());
        // Each message row carries its category's index in the store, or kUncategorized when the
        // category is empty.
        const int marker = message.category.empty() ? kUncategorized : store.CategoryIndex(message.category);
        ListBox_SetItemData(messageList, index, marker);
        // After a save the saved message is selected again by matching both category and title.
        if (select && SameAwayName(select->category, message.category) && SameAwayName(select->title, message.title))
            ListBox_SetCurSel(messageList, index);
    }
}

int CEditAwayMsgWnd::CategoryMarker(int row) const
{
    // With three named categories (size 4), rows 0 to 2 give themselves, while row 3 and any row
    // out of range give kUncategorized.
    return row >= 0 && row + 1 < static_cast<int>(categories_.size()) ? row : kUncategorized;
}

std::wstring CEditAwayMsgWnd::FieldText(int id) const
{
    HWND field = GetDlgItem(Hwnd(), id);
    if (!field)
        return {};
    // Same extra terminator slot and shrink to the copied count as for window titles.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(field, text.data(), static_cast<int>(text.size()))));
    return text;
}

void CEditAwayMsgWnd::SetFields(const std::wstring& category, const std::wstring& title)
{
    SetDlgItemTextW(Hwnd(), kCategoryField, category.c_str());
    SetDlgItemTextW(Hwnd(), kTitleField, title.c_str());
}

bool CEditAwayMsgWnd::CheckName(const std::wstring& name, int field)
{
    UINT problem = 0;
    switch (CheckAwayName(name)) {
    case AwayNameProblem::None:
        return true;
    case AwayNameProblem::Empty:
        problem = IDS_AWAY_TITLE_MISSING;
        break;
    case AwayNameProblem::TooLong:
        problem = IDS_AWAY_NAME_TOO_LONG;
        break;
    case AwayNameProblem::Unstorable:
        problem = IDS_AWAY_NAME_UNSTORABLE;
        break;
    }
    // The missing-title text has no placeholders; the others are filled with the name and the
    // length limit.
    const std::wstring text = problem == IDS_AWAY_TITLE_MISSING
                                  ? LoadLangString(problem)
                                  : FormatLangString(problem, {name, std::to_wstring(kMaxAwayNameLength)});
    ShowErrorBox(Hwnd(), text, MB_ICONEXCLAMATION);
    // Focus moves to the field that holds the refused name.
    SetFocus(GetDlgItem(Hwnd(), field));
    return false;
}

bool CEditAwayMsgWnd::Save()
{
    const std::wstring title = Trimmed(FieldText(kTitleField));
    const std::wstring category = Trimmed(FieldText(kCategoryField));
    // An empty title is caught before CheckName so the missing-title text is shown; an empty
    // category is allowed and means uncategorized.
    if (title.empty()) {
        ShowErrorBox(Hwnd(), IDS_AWAY_TITLE_MISSING, MB_ICONEXCLAMATION);
        SetFocus(GetDlgItem(Hwnd(), kTitleField));
        return false;
    }
    // The checks run in order (names, editor HTML, both length limits, then the write), and
    // nothing is stored unless all of them pass.
    if (!CheckName(title, kTitleField) || (!category.empty() && !CheckName(category, kCategoryField)))
        return false;
    std::wstring html;
    if (!editor_ || !editor_->GetMessageHtml(&html)) {
        ShowErrorBox(Hwnd(), IDS_AWAY_SAVE_FAILED, MB_ICONEXCLAMATION);
        return false;
    }
    // The editor's measure (twice the plain text) and the layer's (the
    // HTML's characters) differ: a message must pass both, or it would be
    // stored and then refused each time it is chosen.
    AIMCC::IAccSession* session = SessionOfIdentity(identity_);
    if (!FitsAwayLimit(session, html) || !FitsLayerAwayLimit(session, html)) {
        ShowErrorBox(Hwnd(), IDS_AWAY_MESSAGE_TOO_LONG, MB_ICONEXCLAMATION);
        return false;
    }
    const CAwayMessageStore store(Settings(), identity_);
    const AwayMessageRef message{category, title};
    if (!store.WriteMessage(message, html)) {
        ShowErrorBox(Hwnd(), IDS_AWAY_SAVE_FAILED, MB_ICONEXCLAMATION);
        return false;
    }
    // A message saved into a category that is not listed now shows with
    // all the others.
    const int marker = category.empty() ? kUncategorized : store.CategoryIndex(category);
    if (listed_ && *listed_ != marker)
        listed_.reset();
    // Passing the message makes FillLists select its row.
    Reload(message);
    return true;
}

void CEditAwayMsgWnd::StartNew()
{
    // Only the fields, the editor and the selection are cleared; the lists and the filter stay as
    // they are.
    SetFields(L"", L"");
    if (editor_)
        editor_->SetMessageText(L"");
    if (HWND list = GetDlgItem(Hwnd(), kMessageList))
        ListBox_SetCurSel(list, -1);
}

void CEditAwayMsgWnd::ShowMessage(int row)
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    const AwayMessageRef& message = rows_[static_cast<size_t>(row)];
    SetFields(message.category, message.title);
    std::wstring html;
    const CAwayMessageStore store(Settings(), identity_);
    if (editor_)
        editor_->SetMessageHtml(store.ReadText(message, html) ? html : std::wstring());
}

HMENU CEditAwayMsgWnd::BuildMessageMenu(int row) const
{
    // A row of -1 (a keyboard menu with nothing selected) gives no menu.
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return nullptr;
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kMessageSetDefault, LoadLangString(IDS_SET_AS_DEFAULT).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kMessageDelete, LoadLangString(IDS_DELETE_ITEM).c_str());
    return menu;
}

HMENU CEditAwayMsgWnd::BuildCategoryMenu(int row) const
{
    if (row < 0 || row >= static_cast<int>(categories_.size()))
        return nullptr;
    const int marker = CategoryMarker(row);
    // last is the index of the last named category: Down is greyed there and Up on the first row,
    // and both on any row with a negative marker.
    const int last = static_cast<int>(categories_.size()) - 2;
    auto grey = [](bool greyed) { return greyed ? MF_GRAYED : MF_ENABLED; };
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING | grey(marker <= 0), kCategoryUp, LoadLangString(IDS_MOVE_UP).c_str());
    AppendMenuW(menu, MF_STRING | grey(marker < 0 || marker >= last), kCategoryDown,
                LoadLangString(IDS_MOVE_DOWN).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kCategoryListAll, LoadLangString(IDS_SHOW_ALL_MESSAGES).c_str());
    AppendMenuW(menu, MF_STRING, kCategoryListOnly, LoadLangString(IDS_SHOW_CATEGORY_ONLY).c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    // Renaming takes the name typed in the category field.
    const std::wstring typed = Trimmed(FieldText(kCategoryField));
    // Rename is offered only on a named row, and only when the typed name is non-empty and differs
    // from the row's name.
    if (marker >= 0 && !typed.empty() && typed != categories_[static_cast<size_t>(row)])
        AppendMenuW(menu, MF_STRING, kCategoryRename,
                    FormatLangString(IDS_AWAY_RENAME_CATEGORY, {typed}).c_str());
    AppendMenuW(menu, MF_STRING, kCategoryDelete, LoadLangString(IDS_DELETE_ITEM).c_str());
    return menu;
}

void CEditAwayMsgWnd::RunMessageCommand(int row, UINT command)
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    // The message is copied, not referenced, because Reload rebuilds rows_ and would otherwise
    // leave it dangling.
    const AwayMessageRef message = rows_[static_cast<size_t>(row)];
    const CAwayMessageStore store(Settings(), identity_);
    switch (command) {
    case kMessageSetDefault:
        // Setting the default changes nothing the lists show, so no Reload follows.
        store.SetDefault(message);
        break;
    case kMessageDelete:
        store.DeleteMessage(message);
        Reload();
        break;
    default:
        break;
    }
}

void CEditAwayMsgWnd::DeleteCategoryRow(int row)
{
    const CAwayMessageStore store(Settings(), identity_);
    const int marker = CategoryMarker(row);
    if (marker == kUncategorized) {
        if (ShowErrorBox(Hwnd(), IDS_DELETE_UNCATEGORIZED_QUESTION, MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
            store.DeleteUncategorized();
    } else {
        // Yes and No pass false and true to DeleteCategory; any other answer returns without a
        // Reload, and only a failure on No is reported.
        switch (ShowErrorBox(Hwnd(), IDS_DELETE_CATEGORY_QUESTION, MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDYES:
            store.DeleteCategory(categories_[static_cast<size_t>(row)], false);
            break;
        case IDNO:
            if (!store.DeleteCategory(categories_[static_cast<size_t>(row)], true))
                ShowErrorBox(Hwnd(), IDS_AWAY_SAVE_FAILED, MB_ICONEXCLAMATION);
            break;
        default:
            return;
        }
    }
    Reload();
}

void CEditAwayMsgWnd::RunCategoryCommand(int row, UINT command)
{
    if (row < 0 || row >= static_cast<int>(categories_.size()))
        return;
    const CAwayMessageStore store(Settings(), identity_);
    const int marker = CategoryMarker(row);
    switch (command) {
    case kCategoryUp:
    case kCategoryDown:
        // When the filtered category takes part in the swap the filter follows: with listed_ at 2,
        // moving row 3 up swaps rows 2 and 3 and listed_ becomes 3.
        if (marker >= 0 && store.MoveCategory(marker, command == kCategoryUp ? -1 : 1)) {
            // The listed category moves with its row.
            if (listed_ && *listed_ == marker)
                listed_ = marker + (command == kCategoryUp ? -1 : 1);
            else if (listed_ && *listed_ == marker + (command == kCategoryUp ? -1 : 1))
                listed_ = marker;
            Reload();
        }
        break;
    case kCategoryListAll:
        listed_.reset();
        Reload();
        break;
    case kCategoryListOnly:
        listed_ = marker;
        Reload();
        break;
    case kCategoryDelete:
        // The filter is dropped before the question is asked, so it stays dropped even if the
        // deletion is cancelled.
        if (listed_ && *listed_ == marker)
            listed_.reset();
        DeleteCategoryRow(row);
        break;
    case kCategoryRename: {
        const std::wstring typed = Trimmed(FieldText(kCategoryField));
        // The name is read afresh from the field and checked like a saved name; nothing happens
        // for the uncategorized row.
        if (marker < 0 || !CheckName(typed, kCategoryField))
            break;
        if (!store.RenameCategory(categories_[static_cast<size_t>(row)], typed))
            ShowErrorBox(Hwnd(), FormatLangString(IDS_AWAY_RENAME_FAILED, {typed}), MB_ICONEXCLAMATION);
        Reload();
        break;
    }
    default:
        break;
    }
}

void CEditAwayMsgWnd::OnContextMenu(HWND control, POINT screen)
{
    const int id = GetDlgCtrlID(control);
    if (id != kCategoryList && id != kMessageList)
        return;
    int row = -1;
    // A position of -1, -1 means the menu was asked for from the keyboard; the selected row is
    // used and the menu appears under its corner.
    if (screen.x == -1 && screen.y == -1) {
        // From the keyboard: the selected row, under its own corner.
        row = ListBox_GetCurSel(control);
        RECT item = {};
        ListBox_GetItemRect(control, row, &item);
        screen = {item.left, item.bottom};
        ClientToScreen(control, &screen);
    } else {
        POINT client = screen;
        ScreenToClient(control, &client);
        const LRESULT hit = SendMessageW(control, LB_ITEMFROMPOINT, 0, MAKELPARAM(client.x, client.y));
        // A high word of zero means the point lies on an item; a click below the last item leaves
        // row at -1, so no menu opens. A right click on an item also selects it and, for messages,
        // shows it in the editor.
        if (HIWORD(hit) == 0) {
            row = LOWORD(hit);
            ListBox_SetCurSel(control, row);
            if (id == kMessageList)
                ShowMessage(row);
        }
    }
    HMENU menu = id == kMessageList ? BuildMessageMenu(row) : BuildCategoryMenu(row);
    if (!menu)
        return;
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, and 0 means the menu was
    // dismissed.
    const UINT command = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen.x, screen.y, 0, Hwnd(), nullptr));
    DestroyMenu(menu);
    if (command == 0)
        return;
    if (id == kMessageList)
        RunMessageCommand(row, command);
    else
        RunCategoryCommand(row, command);
}

void CEditAwayMsgWnd::OnCommand(int id, int code)
{
    switch (id) {
    case kSaveButton:
    // IDOK, Enter from the dialog keys, saves like the button.
    case IDOK:
        if (code == BN_CLICKED)
            Save();
        break;
    case kNewButton:
        if (code == BN_CLICKED)
            StartNew();
        break;
    case kCloseButton:
        if (code == BN_CLICKED)
            Close();
        break;
    case kMessageList:
        if (code == LBN_SELCHANGE)
            ShowMessage(ListBox_GetCurSel(GetDlgItem(Hwnd(), kMessageList)));
        break;
    case kCategoryList:
        // The category list has the id of the dialog keys' Cancel: Escape
        // arrives as its command with a button's code.
        static_assert(kCategoryList == IDCANCEL, "Escape shares the category list's id");
        if (code == BN_CLICKED) {
            Close();
        } else if (code == LBN_SELCHANGE) {
            const int row = ListBox_GetCurSel(GetDlgItem(Hwnd(), kCategoryList));
            if (row >= 0 && row < static_cast<int>(categories_.size()))
                SetDlgItemTextW(Hwnd(), kCategoryField, categories_[static_cast<size_t>(row)].c_str());
        }
        break;
    default:
        break;
    }
}

void CEditAwayMsgWnd::Close()
{
    // The placement is saved first, while the window still exists to be read.
    SaveWindowPlacement(Settings(), Hwnd(), kPlacementKey);
    DestroyWindow(Hwnd());
}

LRESULT CEditAwayMsgWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        Layout();
        return 0;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // The window is kept at least 460 by 320 so the fixed-size controls still fit.
        info->ptMinTrackSize = {460, 320};
        return 0;
    }
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CONTEXTMENU:
        OnContextMenu(reinterpret_cast<HWND>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case CIEInputWnd::kUnhandledKey:
        // Enter in the editor writes a new line; the message is saved with
        // the button.
        if (lParam && reinterpret_cast<const EditorKey*>(lParam)->key == VK_RETURN && editor_) {
            // Returning 1 tells the editor that the key has been handled.
            editor_->InsertLineBreak();
            return 1;
        }
        return 0;
    case CIEInputWnd::kSelectionChanged:
    case CIEInputWnd::kCleared:
    case CIEInputWnd::kSendBarCommand:
        // The editor's other notices need nothing from this window.
        return 0;
    case CIEInputWnd::kWheel:
        return 0;
    case WM_CLOSE:
        Close();
        return 0;
    default:
        break;
    }
    // Everything else goes to the base class's handling.
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
