/*
 * Loads every settings row declared by SettingsPages into a CSettingsValues keyed by page and row
 * id. It writes edited values back to the settings file, the preference store or the registry,
 * running side effects for rows that need them. CSettingsModel keeps current_ as the last loaded
 * or written state, and Apply compares edited values against it so only changed rows are written.
 * Rows sharing one stored value (mask bits, the columns-and-fonts record, the auto-height record)
 * are collected per page and written once after that page's other rows. LoadSettings loads and
 * then pushes the notification and logging state to the effects.
 */
#include "settings/SettingsModel.h"

#include "aim/AccountSettings.h"
#include "base/Ini.h"
#include "base/PasswordProtection.h"
#include "base/ScopedHandle.h"
#include "buddylist/BLSettings.h"
#include "buddylist/ColsFonts.h"
#include "settings/SettingsPrefs.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kRunValue[] = L"Velmora";
constexpr wchar_t kHideOfflineGroup[] = L"aimcc.buddyList.hideOfflineGroup";
constexpr wchar_t kHideOfflineBuddies[] = L"aimcc.buddyList.hideOfflineBuddies";
constexpr wchar_t kBuddyIconsEnabled[] = L"aimcc.buddyIcons.enabled";
constexpr wchar_t kAcceptCustomIcons[] = L"aimcc.buddyIcons.permissions.acceptCustomFromBuddies";
// The bit of a "Buddies" mask that logs conversations, beside the ten
// buddy events.
constexpr UINT kLogConversationsBit = 0x400;
// The page and row ids below are read directly by Apply and LoadSettings to drive notifications
// and log files.
constexpr int kMsPerSecond = 1000;
constexpr int kLoggingPage = 207;
constexpr int kLogImsRow = 100;
constexpr int kLogChatsRow = 103;
constexpr int kDisableAllPage = 209;
constexpr int kDisableAllRow = 100;

// The privacy combo's positions stand for these preference values.
constexpr int kPrivacyModes[] = {1, 5, 3, 2, 4};

// Parses a leading decimal number after any leading blanks. Text with no digits gives def, and
// trailing text is ignored, so "12ab" gives 12.
int ToInt(const std::wstring& text, int def)
{
    wchar_t* end = nullptr;
    const long number = wcstol(text.c_str(), &end, 10);
    return end == text.c_str() ? def : static_cast<int>(number);
}

// Rows that share one stored value, which is written once per apply.
bool IsRecordMember(RowStore store)
{
    return store == RowStore::MaskBit || store == RowStore::ColsFonts || store == RowStore::AutoHeight;
}

// The comparison uses the row's declared section, not the account-expanded one, and ignores case
// in both section and key.
bool SameKey(const SettingRow& a, const SettingRow& b)
{
    return a.store == b.store && _wcsicmp(a.section, b.section) == 0 && _wcsicmp(a.key, b.key) == 0;
}

} // namespace

void CSettingsValues::SetNumber(int page, int id, int number)
{
    SettingValue value;
    value.number = number;
    Set(page, id, std::move(value));
}

void CSettingsValues::SetText(int page, int id, const std::wstring& text)
{
    SettingValue value;
    value.text = text;
    Set(page, id, std::move(value));
}

const SettingValue* CSettingsValues::Find(int page, int id) const
{
    const auto found = values_.find({page, id});
    return found == values_.end() ? nullptr : &found->second;
}

int CSettingsValues::Number(int page, int id) const
{
    const SettingValue* value = Find(page, id);
    // A missing value reads as 0 and Text reads empty, so a row that was never loaded looks like
    // No.
    return value ? value->number : 0;
}

std::wstring CSettingsValues::Text(int page, int id) const
{
    const SettingValue* value = Find(page, id);
    return value ? value->text : std::wstring();
}

bool SetRunOnStartup(bool on, const std::wstring& programPath)
{
    ScopedRegKey key;
    HKEY opened = nullptr;
    // The Run key is created if it does not exist; only permission to set values is requested.
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened,
                                     nullptr);
    if (status == ERROR_SUCCESS) {
        key.reset(opened);
        if (!on) {
            status = RegDeleteValueW(key.get(), kRunValue);
            // Deleting a value that is already absent counts as success, so turning the option off
            // twice does not fail.
            if (status == ERROR_FILE_NOT_FOUND)
                status = ERROR_SUCCESS;
        } else if (programPath.empty()) {
            // An empty path cannot be registered; it is reported through the last error like any
            // registry failure.
            status = ERROR_FILE_NOT_FOUND;
        } else {
            // The quotes keep a path with spaces as one program name; the byte count includes the
            // terminating null.
            const std::wstring command = L"\"" + programPath + L"\"";
            status = RegSetValueExW(key.get(), kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                    static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        }
    }
    // The status becomes the thread's last error so WriteRow can turn it into an HRESULT; on
    // success the last error is set to zero.
    SetLastError(static_cast<DWORD>(status));
    return status == ERROR_SUCCESS;
}

std::wstring RunOnStartupValue()
{
    wchar_t buffer[MAX_PATH * 2] = {};
    // The buffer starts zeroed and one character is held back, so the text stays terminated. An
    // absent value, or one longer than the buffer, reads as empty.
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return {};
    return buffer;
}

bool IsSettingRowEnabled(const SettingsPage& page, const SettingRow& row, const CSettingsValues& values)
{
    // A row without a dependency is always enabled.
    if (row.dependsOn == 0)
        return true;
    const int number = values.Number(page.page, row.dependsOn);
    switch (row.rule) {
    case DependRule::Yes:
        return number == 1;
    case DependRule::EitherYes:
        // EitherYes enables the row when either of its two controlling rows is Yes.
        return number == 1 || values.Number(page.page, row.dependsOn2) == 1;
    case DependRule::SelectsFile:
        // SelectsFile enables the row only at the controlling combo's position 2.
        return number == 2;
    case DependRule::ThemeChosen:
        // ThemeChosen looks at the controlling row's text, not its number.
        return !values.Text(page.page, row.dependsOn).empty();
    }
    return true;
}

CSettingsModel::CSettingsModel(const CIni& ini, ISettingsPrefs& prefs, std::wstring account)
    : ini_(ini), prefs_(prefs), account_(std::move(account))
{
}

std::wstring CSettingsModel::Section(const SettingRow& row) const
{
    // Plain rows use their section name as written; any other form gets its section from
    // AccountSection with this model's account.
    if (row.form == SectionForm::Plain)
        return row.section;
    return AccountSection(row.section, account_);
}

int CSettingsModel::CorrectNumber(const SettingRow& row, int value) const
{
    // A combo with three entries loaded as 3 or -1 falls back to row.def. Up-downs clamp into
    // min…max, and other kinds pass through unchanged.
    if (row.kind == RowKind::Combo) {
        if (value < 0 || value >= static_cast<int>(row.entries.size()))
            return row.def;
        return value;
    }
    if (row.kind == RowKind::UpDown)
        return std::clamp(value, row.min, row.max);
    return value;
}

int CSettingsModel::LoadNumber(const SettingRow& row) const
{
    // The default in the form the key is stored in.
    const int def = row.effect == RowEffect::DurationSeconds ? row.def * kMsPerSecond : row.def;
    // Account rows are read through ReadAccountInt, which takes the declared section and the
    // account separately.
    if (row.form == SectionForm::Account)
        return ReadAccountInt(ini_, row.section, account_, row.key, def);
    return ini_.GetInt(Section(row).c_str(), row.key, def);
}

std::vector<BYTE> CSettingsModel::ReadRecord(const SettingRow& row) const
{
    const std::wstring own = Section(row);
    // An account row's own section is used when it holds the key; otherwise the record comes from
    // the row's plain section.
    if (row.form != SectionForm::Plain && ini_.KeyExists(own.c_str(), row.key))
        return ini_.GetBinary(own.c_str(), row.key);
    return ini_.GetBinary(row.section, row.key);
}

SettingValue CSettingsModel::LoadRow(const SettingRow& row)
{
    SettingValue value;
    switch (row.store) {
    case RowStore::None:
        break;
    case RowStore::Flag:
        if (row.form == SectionForm::Account)
            value.number = ReadAccountBool(ini_, row.section, account_, row.key, row.def != 0) ? 1 : 0;
        else
            value.number = ini_.GetBool(Section(row).c_str(), row.key, row.def != 0) ? 1 : 0;
        break;
    case RowStore::Number:
        if (row.effect == RowEffect::DurationSeconds) {
            // Stored in milliseconds; what no toast could last is the default.
            const int stored = LoadNumber(row);
            // Take def 5 and max 30. Stored 7000 loads as 7, while 0 or 45000 falls outside
            // 1…30000 and loads as 5. Stored 500 divides to 0 and is then clamped up to row.min.
            const int ms = stored >= 1 && stored <= row.max * kMsPerSecond ? stored : row.def * kMsPerSecond;
            value.number = std::clamp(ms / kMsPerSecond, row.min, row.max);
        } else {
            value.number = CorrectNumber(row, LoadNumber(row));
        }
        break;
    case RowStore::Text:
        if (row.form == SectionForm::Account)
            value.text = ReadAccountString(ini_, row.section, account_, row.key, row.defText);
        else
            value.text = ini_.GetString(Section(row).c_str(), row.key, row.defText);
        break;
    case RowStore::Bytes:
        value.bytes = ReadRecord(row);
        break;
    case RowStore::Protected: {
        // The password itself never reaches the row: a stored one shows as
        // the placeholder, which Apply knows to leave alone.
        std::wstring plain;
        // Only whether a non-empty password is stored reaches the row.
        if (OpenSecret(ini_.GetBinary(Section(row).c_str(), row.key), plain) && !plain.empty())
            value.text = kStoredPasswordPlaceholder;
        // The decrypted text is overwritten before the string is freed.
        SecureZeroMemory(plain.data(), plain.size() * sizeof(wchar_t));
        break;
    }
    case RowStore::MaskBit: {
        const UINT mask = row.form == SectionForm::Account
                              ? ReadAccountUInt(ini_, row.section, account_, row.key, 0)
                              : ini_.GetUInt(Section(row).c_str(), row.key, 0);
        // row.field is this row's bit in the mask; the row reads as Yes when that bit is set.
        value.number = (mask & row.field) ? 1 : 0;
        break;
    }
    case RowStore::ColsFonts: {
        BLColsFonts record;
        ResetColsFonts(record);
        LoadColsFonts(ReadRecord(row), record);
        // row.field is a byte offset into the record. Font rows copy a whole LOGFONTW into bytes,
        // and colour rows copy a COLORREF into number.
        const BYTE* field = reinterpret_cast<const BYTE*>(&record) + row.field;
        if (row.kind == RowKind::Font) {
            value.bytes.assign(field, field + sizeof(LOGFONTW));
        } else {
            COLORREF colour = 0;
            std::memcpy(&colour, field, sizeof(colour));
            value.number = static_cast<int>(colour);
        }
        break;
    }
    case RowStore::AutoHeight: {
        const BLAutoHeight height = ParseAutoHeight(ReadRecord(row));
        const int fields[3] = {height.enabled ? 1 : 0, height.anchor, height.maxPercent};
        // Field 0 is enabled, 1 is anchor and 2 is the maximum percentage; any field above 2 reads
        // the percentage.
        value.number = CorrectNumber(row, fields[std::min<UINT>(row.field, 2)]);
        break;
    }
    case RowStore::PrefBool: {
        std::wstring text;
        // Any read result other than S_OK, including S_FALSE, gives row.def.
        value.number = prefs_.Read(row.key, text) == S_OK ? (PreferenceTextIsOn(text) ? 1 : 0) : row.def;
        break;
    }
    case RowStore::PrefNumber: {
        std::wstring text;
        value.number = CorrectNumber(row, prefs_.Read(row.key, text) == S_OK ? ToInt(text, row.def) : row.def);
        break;
    }
    case RowStore::PrefText: {
        std::wstring text;
        value.text = prefs_.Read(row.key, text) == S_OK ? text : row.defText;
        break;
    }
    case RowStore::PrefPrivacyMode: {
        std::wstring text;
        // A stored 3 is found at position 2, so the combo shows 2. A value missing from the table,
        // or an unread preference, shows position 0.
        const int mode = prefs_.Read(row.key, text) == S_OK ? ToInt(text, 1) : 1;
        value.number = 0;
        for (int i = 0; i < static_cast<int>(std::size(kPrivacyModes)); ++i) {
            if (kPrivacyModes[i] == mode)
                value.number = i;
        }
        break;
    }
    case RowStore::PrefHideOffline: {
        std::wstring text;
        const bool group = prefs_.Read(kHideOfflineGroup, text) == S_OK && PreferenceTextIsOn(text);
        const bool buddies = prefs_.Read(kHideOfflineBuddies, text) == S_OK && PreferenceTextIsOn(text);
        // Two preferences fold into three positions. Group off gives 0 whatever the buddies flag
        // says, group on with buddies off gives 1, and both on gives 2. WriteRow splits them back
        // the same way.
        value.number = !group ? 0 : (!buddies ? 1 : 2);
        break;
    }
    }
    return value;
}

void CSettingsModel::Load()
{
    // Starting empty means no value survives from an earlier load.
    current_ = CSettingsValues();
    for (const SettingsPage& page : SettingsPages()) {
        for (const SettingRow& row : page.rows) {
            // Rows that store nothing get no entry, so Find returns null for them.
            if (row.store != RowStore::None)
                current_.Set(page.page, row.id, LoadRow(row));
        }
    }
}

bool CSettingsModel::RunEffect(const SettingRow& row, const SettingValue& value, const SettingsEffects& effects)
{
    switch (row.effect) {
    case RowEffect::AppLockPassword:
        if (effects.lockPasswordChanged)
            effects.lockPasswordChanged();
        break;
    case RowEffect::DisableAll:
        // Notifications are on exactly when DisableAll is 0.
        if (effects.notifications)
            effects.notifications->SetNotificationsOn(value.number == 0);
        break;
    case RowEffect::NoNotifyWhenAway:
        // Turning the away switch on while already away closes the toasts on screen; turning it
        // off does nothing here.
        if (value.number != 0 && effects.notifications && effects.isAway && effects.isAway())
            effects.notifications->CloseAllToasts();
        break;
    case RowEffect::BuddyIconPrefs: {
        // Position 0 turns icons off, position 1 turns them on but refuses custom ones, and any
        // other position allows both. The second write is skipped when the first fails.
        HRESULT hr = prefs_.WriteBool(kBuddyIconsEnabled, value.number != 0);
        if (SUCCEEDED(hr))
            hr = prefs_.WriteBool(kAcceptCustomIcons, value.number != 1);
        if (FAILED(hr)) {
            lastFailure_ = hr;
            return false;
        }
        break;
    }
    default:
        break;
    }
    return true;
}

bool CSettingsModel::WriteRow(const SettingRow& row, const SettingValue& value, const SettingsEffects& effects)
{
    // A row without a section gets an empty name; the preference stores use only row.key.
    const std::wstring section = row.section ? Section(row) : std::wstring();
    // The Run value first: a flag that says Yes while Windows was not told
    // would be a failure reported as success.
    if (row.effect == RowEffect::RunOnStartup && !SetRunOnStartup(value.number != 0, effects.programPath)) {
        lastFailure_ = HRESULT_FROM_WIN32(GetLastError());
        return false;
    }
    HRESULT hr = S_OK;
    switch (row.store) {
    case RowStore::Flag:
        // Settings-file writes report no failure here, so only the preference writes can set hr.
        ini_.WriteBool(section.c_str(), row.key, value.number != 0);
        break;
    case RowStore::Number:
        // Duration rows go back to milliseconds, so 7 seconds is written as 7000.
        ini_.WriteInt(section.c_str(), row.key,
                      row.effect == RowEffect::DurationSeconds ? value.number * kMsPerSecond : value.number);
        break;
    case RowStore::Text:
        if (row.effect == RowEffect::DeleteWhenEmpty && value.text.empty())
            ini_.DeleteKey(section.c_str(), row.key);
        else
            ini_.WriteString(section.c_str(), row.key, value.text.c_str());
        break;
    case RowStore::Bytes:
        // Empty bytes delete the key instead of writing a zero-length value.
        if (value.bytes.empty())
            ini_.DeleteKey(section.c_str(), row.key);
        else
            ini_.WriteBinary(section.c_str(), row.key, value.bytes.data(), static_cast<DWORD>(value.bytes.size()));
        break;
    case RowStore::Protected:
        // An empty password removes the stored one.
        if (value.text.empty()) {
            ini_.DeleteKey(section.c_str(), row.key);
        } else {
            const std::vector<BYTE> sealed = SealSecret(value.text);
            // When sealing yields nothing, the stored key is left as it was and the row still
            // counts as written.
            if (sealed.empty())
                return true;
            ini_.WriteBinary(section.c_str(), row.key, sealed.data(), static_cast<DWORD>(sealed.size()));
        }
        break;
    case RowStore::PrefBool:
        hr = prefs_.WriteBool(row.key, value.number != 0);
        break;
    case RowStore::PrefNumber:
        hr = prefs_.WriteNumber(row.key, value.number);
        break;
    case RowStore::PrefText:
        hr = prefs_.WriteText(row.key, value.text);
        break;
    case RowStore::PrefPrivacyMode:
        // Positions outside 0…4 are clamped first, so -1 writes the table's first entry.
        hr = prefs_.WriteNumber(row.key, kPrivacyModes[std::clamp(value.number, 0, 4)]);
        break;
    case RowStore::PrefHideOffline:
        // This mirrors LoadRow: 0 clears both flags, 1 sets only the group flag, and 2 sets both.
        hr = prefs_.WriteBool(kHideOfflineGroup, value.number != 0);
        if (SUCCEEDED(hr))
            hr = prefs_.WriteBool(kHideOfflineBuddies, value.number == 2);
        break;
    default:
        break;
    }
    if (FAILED(hr)) {
        lastFailure_ = hr;
        return false;
    }
    // Effects run only after the store has succeeded.
    return RunEffect(row, value, effects);
}

void CSettingsModel::WriteMask(const SettingsPage& page, const SettingRow& any, const CSettingsValues& edited)
{
    const std::wstring section = Section(any);
    // The mask is read fresh from the file, so bits written since Load are kept.
    UINT mask = any.form == SectionForm::Account ? ReadAccountUInt(ini_, any.section, account_, any.key, 0)
                                                 : ini_.GetUInt(section.c_str(), any.key, 0);
    // Only the bits of these rows change: whatever else the mask holds (a
    // bit another part of the program keeps there) stays as it is.
    for (const SettingRow& row : page.rows) {
        if (!SameKey(row, any))
            continue;
        // Each row takes its edited value, or its current one when unedited; a row with neither
        // clears its bit. current_ records the outcome.
        const SettingValue* value = edited.Find(page.page, row.id);
        if (!value)
            value = current_.Find(page.page, row.id);
        const bool on = value && value->number != 0;
        mask = on ? (mask | row.field) : (mask & ~row.field);
        current_.SetNumber(page.page, row.id, on ? 1 : 0);
    }
    // The logs' "Buddies" also says whether conversations are logged.
    for (const SettingRow& row : page.rows) {
        // Only the mask stored under the key Buddies carries the conversation bit, taken from the
        // row with the LogConversations effect.
        if (row.effect != RowEffect::LogConversations || _wcsicmp(any.key, L"Buddies") != 0)
            continue;
        const SettingValue* value = edited.Find(page.page, row.id);
        if (!value)
            value = current_.Find(page.page, row.id);
        mask = value && value->number != 0 ? (mask | kLogConversationsBit) : (mask & ~kLogConversationsBit);
    }
    ini_.WriteUInt(section.c_str(), any.key, mask);
}

void CSettingsModel::WriteColsFonts(const SettingsPage& page, const CSettingsValues& edited)
{
    const SettingRow* first = nullptr;
    BLColsFonts record;
    ResetColsFonts(record);
    BYTE* bytes = reinterpret_cast<BYTE*>(&record);
    for (const SettingRow& row : page.rows) {
        if (row.store != RowStore::ColsFonts)
            continue;
        if (!first) {
            first = &row;
            // The stored record under the first member's key is the base, so fields no row covers
            // keep their stored contents.
            LoadColsFonts(ReadRecord(row), record);
        }
        const SettingValue* value = edited.Find(page.page, row.id);
        if (!value)
            value = current_.Find(page.page, row.id);
        if (!value)
            continue;
        if (row.kind == RowKind::Font) {
            // A font value of any other size is skipped, and the stored font stays.
            if (value->bytes.size() == sizeof(LOGFONTW))
                std::memcpy(bytes + row.field, value->bytes.data(), sizeof(LOGFONTW));
        } else {
            const COLORREF colour = static_cast<COLORREF>(value->number);
            std::memcpy(bytes + row.field, &colour, sizeof(colour));
        }
        current_.Set(page.page, row.id, *value);
    }
    if (first)
        ini_.WriteBinary(Section(*first).c_str(), first->key, &record, sizeof(record));
}

void CSettingsModel::WriteAutoHeight(const SettingsPage& page, const CSettingsValues& edited)
{
    const SettingRow* first = nullptr;
    // Fields that no row covers are written as 0 rather than kept from the file.
    INT32 fields[3] = {};
    for (const SettingRow& row : page.rows) {
        if (row.store != RowStore::AutoHeight)
            continue;
        first = first ? first : &row;
        const SettingValue* value = edited.Find(page.page, row.id);
        if (!value)
            value = current_.Find(page.page, row.id);
        // Rows whose field index is 3 or more are ignored.
        if (value && row.field < 3) {
            fields[row.field] = value->number;
            current_.Set(page.page, row.id, *value);
        }
    }
    // The record is always written as three 32-bit integers under the first member's key.
    if (first)
        ini_.WriteBinary(Section(*first).c_str(), first->key, fields, sizeof(fields));
}

bool IsPortText(const std::wstring& text)
{
    // Blank or all-space text is accepted as a port.
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return true;
    const size_t last = text.find_last_not_of(L" \t");
    const std::wstring digits = text.substr(first, last - first + 1);
    // " 8080 " is trimmed and accepted, while "70000" passes the digit check but exceeds 65535.
    // Both "80a" and "123456" are refused. The five-digit cap keeps stoi within int range.
    if (digits.size() > 5 || digits.find_first_not_of(L"0123456789") != std::wstring::npos)
        return false;
    const int port = std::stoi(digits);
    return port >= 1 && port <= 65535;
}

bool CSettingsModel::Apply(const CSettingsValues& edited, const SettingsEffects& effects)
{
    lastFailure_ = S_OK;
    refused_ = nullptr;
    // Values nothing could use are refused before anything is written.
    for (const SettingsPage& page : SettingsPages()) {
        for (const SettingRow& row : page.rows) {
            const SettingValue* value = edited.Find(page.page, row.id);
            if (row.effect == RowEffect::PortNumber && value && !IsPortText(value->text)) {
                // refused_ points at the first invalid row so the caller can name it; nothing has
                // been written at this point.
                refused_ = &row;
                lastFailure_ = E_INVALIDARG;
                return false;
            }
        }
    }
    for (const SettingsPage& page : SettingsPages()) {
        std::vector<const SettingRow*> masks;
        bool colsFonts = false;
        bool autoHeight = false;
        for (const SettingRow& row : page.rows) {
            if (row.store == RowStore::None)
                continue;
            const SettingValue* value = edited.Find(page.page, row.id);
            const SettingValue* current = current_.Find(page.page, row.id);
            // Rows absent from edited, or equal to their current value, are skipped; a row with no
            // current value is always written.
            if (!value || (current && *current == *value))
                continue;
            // The placeholder stands for the stored password, never for a
            // new one.
            if (row.store == RowStore::Protected && value->text == kStoredPasswordPlaceholder)
                continue;
            // Record members only mark their record for writing at the end of the page; mask rows
            // are listed once per distinct key.
            if (IsRecordMember(row.store)) {
                if (row.store == RowStore::MaskBit) {
                    if (std::none_of(masks.begin(), masks.end(), [&](const SettingRow* m) { return SameKey(*m, row); }))
                        masks.push_back(&row);
                }
                colsFonts |= row.store == RowStore::ColsFonts;
                autoHeight |= row.store == RowStore::AutoHeight;
                continue;
            }
            // A failing row stops Apply. Rows already written on this or earlier pages stay
            // written and stay in current_, and records pending on this page are not written.
            if (!WriteRow(row, *value, effects))
                return false;
            // current_ follows each successful write, so a later Apply sees the row as unchanged.
            current_.Set(page.page, row.id, *value);
            // Conversations switched on or off change the logs' mask too.
            if (row.effect == RowEffect::LogConversations) {
                // The first Buddies mask row not yet listed is queued, so the conversation bit is
                // rewritten even when no mask bit changed.
                for (const SettingRow& member : page.rows) {
                    if (member.store == RowStore::MaskBit && _wcsicmp(member.key, L"Buddies") == 0
                        && std::none_of(masks.begin(), masks.end(),
                                        [&](const SettingRow* m) { return SameKey(*m, member); })) {
                        masks.push_back(&member);
                        break;
                    }
                }
            }
        }
        // After the page's other rows, each listed mask key and each marked record is written
        // once.
        for (const SettingRow* mask : masks)
            WriteMask(page, *mask, edited);
        if (colsFonts)
            WriteColsFonts(page, edited);
        if (autoHeight)
            WriteAutoHeight(page, edited);
    }
    // Log files are laid after every successful Apply in which either logging row is on, whether
    // or not it changed.
    if ((current_.Number(kLoggingPage, kLogImsRow) != 0 || current_.Number(kLoggingPage, kLogChatsRow) != 0)
        && effects.layLogFiles)
        effects.layLogFiles();
    return true;
}

void LoadSettings(CSettingsModel& model, const SettingsEffects& effects)
{
    // Loading first lets the effects below work from the values just read.
    model.Load();
    const CSettingsValues& values = model.Current();
    if (effects.notifications)
        effects.notifications->SetNotificationsOn(values.Number(kDisableAllPage, kDisableAllRow) == 0);
    if ((values.Number(kLoggingPage, kLogImsRow) != 0 || values.Number(kLoggingPage, kLogChatsRow) != 0)
        && effects.layLogFiles)
        effects.layLogFiles();
}
