/*
 * Shows one settings page as a child window. Create attaches the pane and builds an options list
 * inside it. It adds one row per table entry through AddRow, fills the rows from the values passed
 * in through Fill, and greys dependent rows. Those values are kept in loaded_. Collect reads back,
 * through CollectRow, only the rows that have a store and a loaded value. UpdateEnabled runs
 * Collect over a copy of loaded_, so dependency rules are judged against what is on screen. Change
 * notifications from the options list rebuild the style choices when the message theme changes,
 * re-evaluate enabling and tell the host. The two free functions convert between the stored
 * message font record and the font dialog's LOGFONTW.
 */
#include "settings/SettingsPaneWnd.h"

#include "base/AppState.h"
#include "base/LangStrings.h"
#include "conversation/FontRecord.h"
#include "dialogs/OwnBuddyIcon.h"
#include "settings/ThemeChoices.h"
#include "ui/PaneWnd.h"
#include "ui/WindowKinds.h"

#include <cstring>
#include <memory>

namespace {

constexpr int kBuddyListPage = 201;
constexpr int kMessagesPage = 202;
constexpr int kMessageThemeRow = 106;
constexpr int kMessageStyleRow = 107;
// Line count handed to each info-tip row.
constexpr int kInfoLines = 3;

// Each filter is display text and pattern pairs, every item ending in its own NUL; the literal's
// final explicit NUL closes the list.
const wchar_t kSoundFilter[] = L"Sound Files (*.mp3;*.wav)\0*.mp3;*.wav\0";
const wchar_t kCertificateFilter[] = L"PKCS12 Files (*.p12)\0*.p12\0PFX Files (*.pfx)\0*.pfx\0";

// size is the array's byte count. Dividing by sizeof(wchar_t) gives characters, and minus one
// drops only the literal's implicit terminator, so the explicit final NUL stays inside the string.
std::wstring Filter(const wchar_t* filter, size_t size)
{
    // The pairs end in NULs of their own, which a plain string would stop at.
    return std::wstring(filter, size / sizeof(wchar_t) - 1);
}

std::wstring ThemesFolder(const wchar_t* kind)
{
    const std::wstring data = DataFolder();
    return data.empty() ? std::wstring() : data + L"Themes\\" + kind + L"\\";
}

// HTML font sizes 1-7 and the point sizes the font dialog offers for them.
constexpr int kPointsOfSize[] = {8, 10, 12, 14, 18, 24, 36};

// A negative LOGFONT height asks for character height, so points become minus pixels at the
// screen's vertical DPI, with 96 used when no screen DC is available. For example, 12 points at 96
// DPI gives -MulDiv(12, 96, 72) = -16.
int PointsToPixels(int points)
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return -MulDiv(points, dpi, 72);
}

// Works on the magnitude, so either sign of height is accepted: -16 or 16 at 96 DPI both give 12
// points.
int PixelsToPoints(int height)
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return MulDiv(height < 0 ? -height : height, 72, dpi);
}

} // namespace

// A record that does not parse gives an all-zero LOGFONTW with an empty face name.
LOGFONTW MessageFontToLogFont(const std::vector<BYTE>& record)
{
    LOGFONTW font = {};
    const std::optional<FontRecord> parsed = ParseFontRecord(record);
    if (!parsed)
        return font;
    // The HTML size indexes the table from zero: size 3 picks 12 points, which is -16 pixels at 96
    // DPI.
    font.lfHeight = PointsToPixels(kPointsOfSize[ClampFontSize(parsed->size) - 1]);
    font.lfWeight = parsed->bold ? FW_BOLD : FW_NORMAL;
    font.lfItalic = parsed->italic;
    font.lfUnderline = parsed->underline;
    font.lfCharSet = DEFAULT_CHARSET;
    // _TRUNCATE cuts a face name too long for lfFaceName instead of failing.
    wcsncpy_s(font.lfFaceName, parsed->face.c_str(), _TRUNCATE);
    return font;
}

// A record that does not parse starts from a default FontRecord, so the result is always a
// complete record.
std::vector<BYTE> LogFontToMessageFont(const LOGFONTW& font, const std::vector<BYTE>& record)
{
    // The colours stay as the record had them: the font dialog has none.
    FontRecord out = ParseFontRecord(record).value_or(FontRecord());
    // Weight at or above FW_BOLD (700) counts as bold, so a semibold 600 does not.
    out.bold = font.lfWeight >= FW_BOLD;
    out.italic = font.lfItalic != 0;
    out.underline = font.lfUnderline != 0;
    out.face = font.lfFaceName;
    // The smallest HTML size whose point size is at least the chosen one wins. For example, 11
    // points gives size 3 (12 points), and anything above 36 points stays at 7.
    const int points = PixelsToPoints(font.lfHeight);
    out.size = 7;
    for (int size = 1; size <= 7; ++size) {
        if (points <= kPointsOfSize[size - 1]) {
            out.size = size;
            break;
        }
    }
    return SerializeFontRecord(out);
}

// Destroys the pane window if it is still attached.
CSettingsPaneWnd::~CSettingsPaneWnd()
{
    if (Hwnd())
        DestroyWindow(Hwnd());
}

// loaded_ is set first because Fill, UpdateEnabled and CollectRow all read it. A child window's
// HMENU is its control id, here the page number.
bool CSettingsPaneWnd::Create(HWND parent, const RECT& rect, const CSettingsValues& values)
{
    loaded_ = values;
    HWND hwnd = nullptr;
    if (RegisterPaneClass())
        hwnd = CreateWindowExW(WS_EX_CONTROLPARENT, kPaneClassName, L"", WS_CHILD | WS_CLIPCHILDREN, rect.left,
                               rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(page_.page)), GetModuleHandleW(nullptr),
                               nullptr);
    // The error is saved before DestroyWindow, which may overwrite it, and restored so
    // ShowErrorBox is given the creation failure.
    if (!hwnd || !Attach(hwnd, kKindNone)) {
        const DWORD error = GetLastError();
        if (hwnd)
            DestroyWindow(hwnd);
        SetLastError(error);
        ShowErrorBox(parent, 0, MB_ICONERROR);
        return false;
    }
    // The options list covers the pane in the pane's own client coordinates.
    const RECT inside = {0, 0, rect.right - rect.left, rect.bottom - rect.top};
    // On failure the pane window stays attached until the destructor destroys it.
    if (!options_.Create(hwnd, inside))
        return false;
    AddRows();
    // Only rows with a value in values are filled; the others keep their control's initial state.
    for (const SettingRow& row : page_.rows) {
        if (const SettingValue* value = values.Find(page_.page, row.id))
            Fill(row, *value);
    }
    // Style choices depend on the selected theme, so they are built after Fill has set the theme
    // row, and the stored style is then picked among them.
    if (page_.page == kMessagesPage)
        FillStyles(values.Text(kMessagesPage, kMessageStyleRow));
    // Greys dependent rows once every value is in place.
    UpdateEnabled();
    return true;
}

void CSettingsPaneWnd::AddRows()
{
    for (const SettingRow& row : page_.rows)
        AddRow(row);
}

// Each kind maps to one options item class. Combo and ComboText share the combo item and differ
// only in how Fill and CollectRow treat it.
void CSettingsPaneWnd::AddRow(const SettingRow& row)
{
    COptionsRows& rows = options_.Rows();
    std::wstring label = LoadLangString(static_cast<UINT>(row.label));
    std::unique_ptr<COptionsItem> item;
    switch (row.kind) {
    case RowKind::Header:
        item = std::make_unique<COptionsHeaderItem>(row.id, label);
        break;
    case RowKind::YesNo:
        item = std::make_unique<COptionsYesNoItem>(row.id, label);
        break;
    case RowKind::Combo:
    case RowKind::ComboText:
        item = std::make_unique<COptionsCBoxItem>(row.id, label);
        break;
    case RowKind::UpDown:
        item = std::make_unique<COptionsUpDownItem>(row.id, label, row.min, row.max);
        break;
    case RowKind::Edit:
        item = std::make_unique<COptionsEditItem>(row.id, label, false);
        break;
    case RowKind::Password:
        item = std::make_unique<COptionsEditItem>(row.id, label, true);
        break;
    case RowKind::File:
        item = std::make_unique<COptionsFileEditItem>(row.id, label, Filter(kCertificateFilter, sizeof(kCertificateFilter)));
        break;
    case RowKind::PictureFile:
        item = std::make_unique<COptionsFileEditItem>(row.id, label, Filter(kIconPictureFilter, sizeof(kIconPictureFilter)));
        break;
    case RowKind::SoundFile:
        item = std::make_unique<COptionsSoundFileItem>(row.id, label, Filter(kSoundFilter, sizeof(kSoundFilter)),
                                                       [this](const std::wstring& file) { host_.PlaySound(file); });
        break;
    case RowKind::Folder:
        item = std::make_unique<COptionsFolderEditItem>(row.id, label, false);
        break;
    case RowKind::FolderList:
        item = std::make_unique<COptionsFolderEditItem>(row.id, label, true);
        break;
    case RowKind::Colour:
        item = std::make_unique<COptionsColourItem>(row.id, label);
        break;
    case RowKind::Font:
    case RowKind::MessageFont:
        item = std::make_unique<COptionsFontItem>(row.id, label);
        break;
    case RowKind::ListEditor: {
        // The page and row id are captured by value for the add and remove callback, which
        // forwards straight to the host's EditList.
        const int page = page_.page;
        const int id = row.id;
        item = std::make_unique<COptionsCBoxEditItem>(
            row.id, label, [this, page, id](HWND, bool add, const std::wstring& text, COptionsCBoxEditItem&) {
                return host_.EditList(page, id, add, text);
            });
        break;
    }
    case RowKind::Static:
        item = std::make_unique<COptionsStaticItem>(row.id, label);
        break;
    case RowKind::Click:
        item = std::make_unique<COptionsClickItem>(row.id, label, 0);
        break;
    case RowKind::Info:
        item = std::make_unique<COptionsInfoTipItem>(row.id, label, kInfoLines);
        break;
    }
    // Guards a kind value outside the enum: such a row is skipped.
    if (!item)
        return;
    rows.AddItem(std::move(item));
    // Fixed language entries come first, so position 0 is the first fixed entry, and any folder
    // names follow them.
    if (row.kind == RowKind::Combo || row.kind == RowKind::ComboText) {
        for (int entry : row.entries)
            rows.AddItemChoice(row.id, LoadLangString(static_cast<UINT>(entry)));
    }
    // Every ComboText row on the buddy-list page is offered the App theme folder names, and the
    // message theme row the Msgs ones. The message style row gets its names later, in FillStyles.
    if (row.kind == RowKind::ComboText && page_.page == kBuddyListPage) {
        for (const std::wstring& name : ThemeFolderNames(ThemesFolder(L"App"), L"config.xml"))
            rows.AddItemChoice(row.id, name);
    }
    if (row.kind == RowKind::ComboText && page_.page == kMessagesPage && row.id == kMessageThemeRow) {
        for (const std::wstring& name : ThemeFolderNames(ThemesFolder(L"Msgs"), nullptr))
            rows.AddItemChoice(row.id, name);
    }
    // List entries are read from the host once, when the row is built; later adds and removes go
    // through EditList at once.
    if (row.kind == RowKind::ListEditor) {
        for (const std::wstring& entry : host_.ListEntries(page_.page, row.id))
            rows.AddItemListEntry(row.id, entry);
    }
    // Rows the host cannot serve are greyed here, and UpdateEnabled skips them, so they never
    // become enabled.
    if (row.kind != RowKind::Header && !host_.RowAvailable(page_.page, row.id))
        rows.SetItemEnabled(row.id, false);
}

// The setter follows the row kind. Text-bearing kinds (edits, passwords, files, folders, lists)
// fall to the default and set the text.
void CSettingsPaneWnd::Fill(const SettingRow& row, const SettingValue& value)
{
    COptionsRows& rows = options_.Rows();
    switch (row.kind) {
    case RowKind::YesNo:
        rows.SetItemYesNo(row.id, value.number != 0 ? kOptionYes : kOptionNo);
        break;
    case RowKind::Combo:
        rows.SetItemChoice(row.id, value.number);
        break;
    case RowKind::ComboText:
        // An empty stored text selects the first fixed entry, or nothing (-1) when the row has
        // none; otherwise the entry with that text is picked.
        if (value.text.empty())
            rows.SetItemChoice(row.id, row.entries.empty() ? -1 : 0);
        else
            rows.SelectItemChoice(row.id, value.text);
        break;
    case RowKind::UpDown:
        rows.SetItemNumber(row.id, value.number);
        break;
    case RowKind::Colour:
        rows.SetItemColour(row.id, static_cast<COLORREF>(value.number));
        break;
    case RowKind::Font:
        // Font rows hold a raw LOGFONTW. Bytes of any other length are ignored and the row keeps
        // its initial font.
        if (value.bytes.size() == sizeof(LOGFONTW)) {
            LOGFONTW font;
            std::memcpy(&font, value.bytes.data(), sizeof(font));
            rows.SetItemFont(row.id, font);
        }
        break;
    case RowKind::MessageFont:
        rows.SetItemFont(row.id, MessageFontToLogFont(value.bytes));
        break;
    default:
        rows.SetItemText(row.id, value.text);
        break;
    }
}

// Returning false means the row cannot give a value, and Collect then leaves the value already in
// values untouched.
bool CSettingsPaneWnd::CollectRow(const SettingRow& row, SettingValue& value) const
{
    const COptionsRows& rows = options_.Rows();
    switch (row.kind) {
    case RowKind::YesNo:
        value.number = rows.GetItemYesNo(row.id) == kOptionYes ? 1 : 0;
        return true;
    case RowKind::Combo: {
        const int choice = rows.GetItemChoice(row.id);
        // -1 means nothing is chosen.
        if (choice < 0)
            return false;
        value.number = choice;
        return true;
    }
    case RowKind::ComboText: {
        const int choice = rows.GetItemChoice(row.id);
        if (choice < 0)
            return false;
        // The fixed first entry ("no theme", the default style) stores nothing.
        value.text = !row.entries.empty() && choice == 0 ? std::wstring() : rows.GetItemChoiceText(row.id);
        return true;
    }
    case RowKind::UpDown:
        value.number = rows.GetItemNumber(row.id);
        return true;
    case RowKind::Colour:
        value.number = static_cast<int>(rows.GetItemColour(row.id));
        return true;
    case RowKind::Font: {
        LOGFONTW font;
        if (!rows.GetItemFont(row.id, font))
            return false;
        value.bytes.assign(reinterpret_cast<const BYTE*>(&font), reinterpret_cast<const BYTE*>(&font) + sizeof(font));
        return true;
    }
    case RowKind::MessageFont: {
        LOGFONTW font;
        // A font with no face name counts as nothing chosen.
        if (!rows.GetItemFont(row.id, font) || font.lfFaceName[0] == 0)
            return false;
        // With no loaded record the conversion starts from an empty one, so the comparison below
        // cannot match and a new record is built.
        const SettingValue* before = loaded_.Find(page_.page, row.id);
        const std::vector<BYTE> record = before ? before->bytes : std::vector<BYTE>();
        // Unchanged in the dialog: the stored record as it was, colours and all.
        const LOGFONTW stored = MessageFontToLogFont(record);
        // On a match the stored bytes are reused rather than rebuilt through the point-size
        // rounding of LogFontToMessageFont.
        if (before && std::memcmp(&font, &stored, sizeof(font)) == 0) {
            value = *before;
            return true;
        }
        value.bytes = LogFontToMessageFont(font, record);
        return true;
    }
    default:
        value.text = rows.GetItemText(row.id);
        return true;
    }
}

// Rows with no store, and rows the model loaded nothing for, are skipped, so Collect only
// overwrites values the model already holds.
void CSettingsPaneWnd::Collect(CSettingsValues& values) const
{
    for (const SettingRow& row : page_.rows) {
        if (row.store == RowStore::None || !loaded_.Find(page_.page, row.id))
            continue;
        SettingValue value;
        if (CollectRow(row, value))
            values.Set(page_.page, row.id, std::move(value));
    }
}

// Starts from loaded_ so rows that cannot give a value still count with their loaded value, then
// overlays what is on screen. IsSettingRowEnabled decides each dependent row against that mix,
// except rows the host cannot serve.
void CSettingsPaneWnd::UpdateEnabled()
{
    CSettingsValues now = loaded_;
    Collect(now);
    for (const SettingRow& row : page_.rows) {
        if (row.dependsOn == 0 || !host_.RowAvailable(page_.page, row.id))
            continue;
        options_.Rows().SetItemEnabled(row.id, IsSettingRowEnabled(page_, row, now));
    }
}

// selected is the style name to keep after the rebuild. OnNotify passes an empty one on a theme
// change, so the style returns to the first entry.
void CSettingsPaneWnd::FillStyles(const std::wstring& selected)
{
    COptionsRows& rows = options_.Rows();
    if (!rows.FindItem(kMessageStyleRow))
        return;
    // Rebuilt from scratch: the row's choices belong to the theme above it.
    const SettingRow* row = FindSettingRow(kMessagesPage, kMessageStyleRow);
    rows.ClearItemChoices(kMessageStyleRow);
    for (int entry : row->entries)
        rows.AddItemChoice(kMessageStyleRow, LoadLangString(static_cast<UINT>(entry)));
    // With no theme chosen, only the fixed entries are listed.
    const std::wstring theme = rows.GetItemChoice(kMessageThemeRow) >= 0 ? rows.GetItemChoiceText(kMessageThemeRow)
                                                                          : std::wstring();
    if (!theme.empty()) {
        for (const std::wstring& name : ThemeStyleNames(ThemesFolder(L"Msgs") + theme + L"\\"))
            rows.AddItemChoice(kMessageStyleRow, name);
    }
    // Position 0 is set first as the fallback before the stored name is looked up.
    rows.SetItemChoice(kMessageStyleRow, 0);
    if (!selected.empty())
        rows.SelectItemChoice(kMessageStyleRow, selected);
}

// idFrom is the row id, and 0 stands for no row. On a change, styles are rebuilt before
// UpdateEnabled and the host see it.
LRESULT CSettingsPaneWnd::OnNotify(const NMHDR& header)
{
    if (header.idFrom == 0)
        return 0;
    const int id = static_cast<int>(header.idFrom);
    if (header.code == kOptionsNotifyChanged) {
        if (page_.page == kMessagesPage && id == kMessageThemeRow)
            FillStyles({});
        UpdateEnabled();
        host_.RowChanged(page_.page, id);
    } else if (header.code == kOptionsNotifyClicked) {
        host_.RowClicked(page_.page, id);
    }
    return 0;
}

// Only notifications from the options list control are handled here. On WM_SIZE, the low and high
// words of lParam are the new client width and height, which the options list is stretched to.
LRESULT CSettingsPaneWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY:
        if (wParam == kOptsPaneControlId && lParam)
            return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
        break;
    case WM_SIZE:
        if (options_.Hwnd())
            MoveWindow(options_.Hwnd(), 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    default:
        break;
    }
    return CSubclsWnd::WindowProc(hwnd, message, wParam, lParam);
}
