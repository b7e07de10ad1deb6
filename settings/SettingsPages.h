// The eleven pages of the settings window as data: for every row its id,
// label, kind, where its value is kept (an INI key, a bit or field of a
// stored record, or an AIM layer preference), its default, its range, the
// row it depends on and what applying it sets off. The window builds its
// rows from these tables and the settings model loads and applies from
// them, so a key is named in one place only.
#pragma once

#include <windows.h>

#include <vector>

enum class RowKind {
    Header,
    YesNo,
    Combo,       // stores the entry's position
    ComboText,   // stores the entry's text (theme and style folders)
    UpDown,
    Edit,
    Password,
    File,
    SoundFile,
    Folder,
    FolderList,
    PictureFile,
    Colour,
    Font,
    MessageFont,
    ListEditor,  // names added and removed at once, never by Apply
    Static,
    Click,
    Info,
};

// Where a row's value lives and the form it is written in.
enum class RowStore {
    None,            // headers, rows the window acts on at once
    Flag,            // "1" / "0"
    Number,          // decimal
    Text,            // the text itself
    Bytes,           // bytes form (fonts)
    Protected,       // a sealed secret in bytes form
    MaskBit,         // the bit `field` of the mask key
    ColsFonts,       // the "ColsFonts" record field at byte offset `field`
    AutoHeight,      // the "AutoAdjustHeight" record's integer `field` (0-2)
    PrefBool,        // layer preference "-1" / "0"
    PrefNumber,      // layer preference, decimal text
    PrefText,        // layer preference, text
    PrefPrivacyMode, // positions 0-4 stand for the values 1, 5, 3, 2, 4
    PrefHideOffline, // the position picks the two "hide offline" flags
};

// Which INI section a row reads: the plain one, the account's own with the
// plain one behind it, or the account's own alone.
enum class SectionForm { Plain, Account, AccountOnly };

// When a dependent row is enabled.
enum class DependRule {
    Yes,          // the controlling row is Yes
    EitherYes,    // either of the two controlling rows is Yes
    SelectsFile,  // the sound combo above selects its third entry, a file
    ThemeChosen,  // the theme combo names a theme
};

enum class RowEffect {
    None,
    RunOnStartup,      // the Run value of the current user follows the flag
    AppLockPassword,   // placeholder keeps, empty deletes, else seals
    DisableAll,        // the notification manager goes or comes
    NoNotifyWhenAway,  // switched on while away: open toasts close
    LogConversations,  // "LogIMs": also the conversation bit of "Buddies"
    DurationSeconds,   // shown in seconds, stored in milliseconds
    BuddyIconPrefs,    // also the two buddy-icon preferences of the layer
    DeleteWhenEmpty,   // no choice deletes the key
    PortNumber,        // empty or a port number 1-65535, else refused
};

struct SettingRow {
    int id = 0;
    int label = 0;
    RowKind kind = RowKind::Header;
    RowStore store = RowStore::None;
    const wchar_t* section = nullptr; // INI section (the group of an account section)
    const wchar_t* key = nullptr;     // INI key, or the preference's full name
    SectionForm form = SectionForm::Plain;
    int def = 0;
    const wchar_t* defText = L"";
    int min = 0;                      // up-down range
    int max = 0;
    std::vector<int> entries;         // combo entries, language string ids in order
    int dependsOn = 0;
    int dependsOn2 = 0;
    DependRule rule = DependRule::Yes;
    UINT field = 0;
    RowEffect effect = RowEffect::None;
};

struct SettingsPage {
    int page = 0;
    int name = 0; // language string of the page list
    std::vector<SettingRow> rows;
};

constexpr int kFirstSettingsPage = 200;
constexpr int kSettingsPageCount = 11;

// The pages in page order, 200 to 210.
const std::vector<SettingsPage>& SettingsPages();
const SettingsPage* FindSettingsPage(int page);
const SettingRow* FindSettingRow(int page, int id);

// The character the application-lock row shows while a password is stored.
constexpr wchar_t kStoredPasswordPlaceholder[] = L"\u00A0";

// The connection page's list of accounts that sign on with the primary.
constexpr int kAdditionalAccountsLabel = 760;
constexpr int kAdditionalPasswordLabel = 761;
