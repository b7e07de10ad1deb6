/*
 * Builds the fixed tables of settings rows, one page per settings tab, that the settings model
 * loads and applies and the window lays out. Each page function lists its rows through the
 * chaining Row builder, which fills one SettingRow per line: where its value lives (an INI key or
 * an AIM-layer preference), its default, its range or choices, the row that enables it and the
 * effect a change sets off. Pages whose INI rows belong to the account then have their section
 * form raised by AccountForm. SettingsPages builds all eleven pages once and never changes them,
 * so the pointers FindSettingsPage and FindSettingRow return stay valid for the program's run.
 */
#include "settings/SettingsPages.h"

#include "buddylist/ColsFonts.h"

#include <cstddef>

namespace {

// Section names. AccountForm tells General apart by comparing this pointer, so rows in the General
// section must name it through kGeneral.
constexpr wchar_t kGeneral[] = L"General";
constexpr wchar_t kBuddyList[] = L"Settings.BL";
constexpr wchar_t kMessages[] = L"Settings.MSG";
constexpr wchar_t kSounds[] = L"Settings.SOUNDS";
constexpr wchar_t kLogs[] = L"Settings.LOGS";
constexpr wchar_t kStatus[] = L"Status";
constexpr wchar_t kNotify[] = L"Settings.NOTIFY";
constexpr wchar_t kExpressions[] = L"Settings.XPRSN";

// The label of the first header on every page; the General page's own title uses the same label.
constexpr int kGeneralHeader = 39;
// The default choice list of PrefChoice. The sound combos share kSoundChoices except MSGSend,
// which swaps in a different middle entry.
const std::vector<int> kPermissionChoices = {287, 288, 289};
const std::vector<int> kSoundChoices = {386, 387, 388};
// The ten buddy events in event order, as the logging and notification
// pages label them.
constexpr int kBuddyEventLabels[10] = {529, 530, 531, 532, 533, 534, 535, 536, 548, 553};

// Builds one row of a table, so that each line of a table below reads as
// the row it describes.
class Row {
public:
    // Only id, label and kind are set here; every other field keeps SettingRow's default until a
    // chained call sets it.
    Row(int id, int label, RowKind kind)
    {
        row_.id = id;
        row_.label = label;
        row_.kind = kind;
    }
    // A key of an INI section.
    Row& Ini(RowStore store, const wchar_t* section, const wchar_t* key, int def = 0)
    {
        row_.store = store;
        row_.section = section;
        row_.key = key;
        // def holds only the number default; text defaults are set separately through Text, as
        // PrefEdit does.
        row_.def = def;
        return *this;
    }
    // A preference of the AIM layer.
    Row& Pref(RowStore store, const wchar_t* name, int def = 0)
    {
        // The preference name goes into the key field; the section is not set here.
        row_.store = store;
        row_.key = name;
        row_.def = def;
        return *this;
    }
    Row& Text(const wchar_t* def)
    {
        row_.defText = def;
        return *this;
    }
    Row& Form(SectionForm form)
    {
        row_.form = form;
        return *this;
    }
    Row& Range(int min, int max)
    {
        // Both bounds are set together, e.g. BuddyIconSize accepts 16 to 64 and IdleTime 0 to 90.
        row_.min = min;
        row_.max = max;
        return *this;
    }
    Row& Entries(std::vector<int> entries)
    {
        row_.entries = std::move(entries);
        return *this;
    }
    Row& When(int id, DependRule rule = DependRule::Yes, int id2 = 0)
    {
        // Ties this row's enabled state to another row of the same page under the given rule, Yes
        // unless one is passed. Only EitherYes is given a second row here, for ShowTabsAlways
        // against 102 and 120.
        row_.dependsOn = id;
        row_.dependsOn2 = id2;
        row_.rule = rule;
        return *this;
    }
    Row& Field(UINT field)
    {
        // What the field means depends on the store: one bit for MaskBit rows, a byte offset into
        // BLColsFonts for ColsFonts rows, and 0, 1 or 2 for the parts of the AutoAdjustHeight key.
        row_.field = field;
        return *this;
    }
    Row& Effect(RowEffect effect)
    {
        row_.effect = effect;
        return *this;
    }
    // Converts by copy, so a built Row can go straight into a std::vector<SettingRow> initializer.
    operator SettingRow() const { return row_; }

private:
    SettingRow row_;
};

Row Header(int label)
{
    // Every header has id 0, which FindSettingRow refuses, so headers are never looked up.
    return Row(0, label, RowKind::Header);
}

Row YesNo(int id, int label, const wchar_t* section, const wchar_t* key, int def = 0)
{
    // A 0/1 flag in an INI key, off unless def says otherwise.
    return Row(id, label, RowKind::YesNo).Ini(RowStore::Flag, section, key, def);
}

Row Choice(int id, int label, const wchar_t* section, const wchar_t* key, std::vector<int> entries, int def = 0)
{
    // A combo kept as a number in an INI key; entries lists the label of each choice in display
    // order.
    return Row(id, label, RowKind::Combo).Ini(RowStore::Number, section, key, def).Entries(std::move(entries));
}

Row PrefYesNo(int id, int label, const wchar_t* name, int def)
{
    return Row(id, label, RowKind::YesNo).Pref(RowStore::PrefBool, name, def);
}

Row PrefChoice(int id, int label, const wchar_t* name, int def, std::vector<int> entries = kPermissionChoices)
{
    // Without an entries argument, the combo offers the three kPermissionChoices labels.
    return Row(id, label, RowKind::Combo).Pref(RowStore::PrefNumber, name, def).Entries(std::move(entries));
}

Row PrefEdit(int id, int label, const wchar_t* name, const wchar_t* def)
{
    // A text preference: its default goes into defText while def stays 0.
    return Row(id, label, RowKind::Edit).Pref(RowStore::PrefText, name).Text(def);
}

Row Colour(int id, int label, size_t offset)
{
    // Every Colour and Font row shares the ColsFonts key of the buddy-list section in Account
    // form; offset names the BLColsFonts member the row stands for, e.g. offsetof(BLColsFonts,
    // buddyText) for row 120.
    return Row(id, label, RowKind::Colour)
        .Ini(RowStore::ColsFonts, kBuddyList, L"ColsFonts")
        .Form(SectionForm::Account)
        .Field(static_cast<UINT>(offset));
}

Row Font(int id, int label, size_t offset)
{
    return Row(id, label, RowKind::Font)
        .Ini(RowStore::ColsFonts, kBuddyList, L"ColsFonts")
        .Form(SectionForm::Account)
        .Field(static_cast<UINT>(offset));
}

// The ten buddy-event rows of a "Buddies" mask.
void AddBuddyEventRows(std::vector<SettingRow>& rows, const std::vector<int>& ids, const wchar_t* section)
{
    // ids may hold at most ten entries, one per label in kBuddyEventLabels. Entry i gets label i
    // and bit 1 << i of the Buddies mask, so the fourth id gets label 532 and bit 0x8.
    for (size_t i = 0; i < ids.size(); ++i) {
        rows.push_back(Row(ids[i], kBuddyEventLabels[i], RowKind::YesNo)
                           .Ini(RowStore::MaskBit, section, L"Buddies")
                           .Form(SectionForm::Account)
                           .Field(1u << i));
    }
}

// Every row of an account-section page reads the account's section first.
void AccountForm(std::vector<SettingRow>& rows, SectionForm form)
{
    for (SettingRow& row : rows) {
        // Only rows with a section other than General that are still Plain change. Rows that chose
        // a form keep it, as BuddyIconPos keeps AccountOnly, and ShowMainMenu on the buddy-list
        // page stays in the plain General section. Because the test compares pointers, only a
        // section given as kGeneral counts as General.
        if (row.section && row.section != kGeneral && row.form == SectionForm::Plain)
            row.form = form;
    }
}

SettingsPage GeneralPage()
{
    // Page 200. The page calls no AccountForm, so its rows keep SettingRow's default form.
    SettingsPage page{200, 39, {}};
    // Row 102's default and upper bound are both the largest int, and the row follows the
    // auto-reconnect switch 101. Both port rows carry the PortNumber effect, and rows 106 to 110
    // all follow the proxy switch 105. Rows 116 and 117 set no store.
    page.rows = {
        Header(kGeneralHeader),
        Choice(100, 238, kGeneral, L"UpdateCheck", {239, 240, 241}),
        YesNo(111, 454, kGeneral, L"RunOnStartup").Effect(RowEffect::RunOnStartup),
        YesNo(112, 546, kGeneral, L"AllowClones"),
        YesNo(113, 567, kGeneral, L"ProcessAIMURLS"),
        Row(114, 572, RowKind::Password).Ini(RowStore::Protected, kGeneral, L"AppLock").Effect(RowEffect::AppLockPassword),
        YesNo(115, 635, kGeneral, L"CanDock"),
        Header(372),
        PrefYesNo(101, 370, L"aimcc.connect.autoReconnect", 1),
        Row(102, 371, RowKind::UpDown)
            .Pref(RowStore::PrefNumber, L"aimcc.connect.autoReconnectTimeout", 2147483647)
            .Range(0, 2147483647)
            .When(101),
        Header(275),
        // The layer's own defaults: what it connects to while nothing is stored.
        PrefEdit(103, 276, L"aimcc.connect.host.address", L"127.0.0.1"),
        PrefEdit(104, 277, L"aimcc.connect.host.port", L"5190").Effect(RowEffect::PortNumber),
        Row(116, kAdditionalAccountsLabel, RowKind::ListEditor),
        // The password the next account added to the list signs on with.
        Row(117, kAdditionalPasswordLabel, RowKind::Password),
        Header(327),
        PrefYesNo(105, 328, L"aimcc.connect.proxy.enabled", 0),
        PrefEdit(106, 329, L"aimcc.connect.proxy.address", L"").When(105),
        PrefEdit(107, 330, L"aimcc.connect.proxy.port", L"").When(105).Effect(RowEffect::PortNumber),
        PrefChoice(108, 331, L"aimcc.connect.proxy.protocol", 0, {334, 335, 336, 337}).When(105),
        PrefEdit(109, 332, L"aimcc.connect.proxy.username", L"").When(105),
        Row(110, 333, RowKind::Password).Pref(RowStore::PrefText, L"aimcc.connect.proxy.password").When(105),
    };
    return page;
}

SettingsPage BuddyListPage()
{
    SettingsPage page{201, 40, {}};
    // The three AutoHeight rows split one AutoAdjustHeight key by Field 0, 1 and 2; row 141
    // defaults to 100 within 1 to 100, and 140 and 141 follow 139. Theme row 135 carries
    // DeleteWhenEmpty and enables 136 to 138 through the ThemeChosen rule. Row 143 follows the
    // drop-shadow switch 142.
    page.rows = {
        Header(kGeneralHeader),
        Choice(115, 376, kBuddyList, L"AutoHide", {377, 378, 379, 380}),
        YesNo(117, 483, kBuddyList, L"OnTop"),
        YesNo(114, 375, kBuddyList, L"HideTaskbarBtn"),
        YesNo(100, 42, kBuddyList, L"SnapToScreen"),
        YesNo(116, 479, kGeneral, L"ShowMainMenu", 1),
        Choice(109, 362, kBuddyList, L"TBarPos", {363, 364, 365}),
        Choice(108, 357, kBuddyList, L"IDPanelStyle", {358, 359, 360}),
        Header(705),
        Row(139, 706, RowKind::YesNo).Ini(RowStore::AutoHeight, kBuddyList, L"AutoAdjustHeight").Field(0),
        Row(140, 707, RowKind::Combo)
            .Ini(RowStore::AutoHeight, kBuddyList, L"AutoAdjustHeight")
            .Field(1)
            .Entries({708, 709})
            .When(139),
        Row(141, 710, RowKind::UpDown)
            .Ini(RowStore::AutoHeight, kBuddyList, L"AutoAdjustHeight", 100)
            .Field(2)
            .Range(1, 100)
            .When(139),
        Header(43),
        YesNo(110, 345, kBuddyList, L"ShowMyBuddyIcon"),
        YesNo(111, 44, kBuddyList, L"ShowBuddyIcons"),
        Row(112, 45, RowKind::UpDown).Ini(RowStore::Number, kBuddyList, L"BuddyIconSize", 16).Range(16, 64).When(111),
        Choice(113, 46, kBuddyList, L"BuddyIconPos", {47, 48}).Form(SectionForm::AccountOnly).When(111),
        Header(368),
        Row(101, 49, RowKind::Combo).Pref(RowStore::PrefHideOffline, L"aimcc.buddyList.hideOfflineGroup").Entries({677, 688, 689}),
        YesNo(102, 353, kBuddyList, L"ShowMobileBuddies"),
        YesNo(103, 51, kBuddyList, L"ShowAlias"),
        YesNo(105, 52, kBuddyList, L"ShowFeedIndicator"),
        YesNo(104, 339, kBuddyList, L"ShowPMsg"),
        YesNo(106, 70, kBuddyList, L"SortAlpha"),
        YesNo(107, 354, kBuddyList, L"SortStatus"),
        Header(676),
        Row(135, 235, RowKind::ComboText).Ini(RowStore::Text, kBuddyList, L"Theme").Entries({677}).Effect(RowEffect::DeleteWhenEmpty),
        YesNo(136, 678, kBuddyList, L"UseThemeCols").When(135, DependRule::ThemeChosen),
        YesNo(137, 679, kBuddyList, L"UseThemeFonts").When(135, DependRule::ThemeChosen),
        YesNo(138, 680, kBuddyList, L"UseThemeImage").When(135, DependRule::ThemeChosen),
        Header(618),
        Colour(118, 619, offsetof(BLColsFonts, listBackground)),
        YesNo(142, 734, kBuddyList, L"TextDropShadow"),
        Colour(143, 735, offsetof(BLColsFonts, dropShadow)).When(142),
        Font(119, 630, offsetof(BLColsFonts, buddyFont)),
        Colour(120, 628, offsetof(BLColsFonts, buddyText)),
        Colour(121, 627, offsetof(BLColsFonts, selectedBuddyText)),
        Colour(122, 626, offsetof(BLColsFonts, idleBuddyText)),
        Colour(123, 646, offsetof(BLColsFonts, statusText)),
        Colour(125, 641, offsetof(BLColsFonts, hyperlink)),
        Colour(124, 625, offsetof(BLColsFonts, selectedBackground)),
        Colour(126, 645, offsetof(BLColsFonts, hoverBackground)),
        Font(127, 631, offsetof(BLColsFonts, groupFont)),
        Colour(128, 624, offsetof(BLColsFonts, groupText)),
        Colour(129, 623, offsetof(BLColsFonts, groupBackground)),
        Font(130, 632, offsetof(BLColsFonts, panelFont)),
        Colour(131, 622, offsetof(BLColsFonts, panelText)),
        Colour(132, 621, offsetof(BLColsFonts, panelStatusText)),
        Colour(134, 642, offsetof(BLColsFonts, panelHyperlink)),
        Colour(133, 620, offsetof(BLColsFonts, panelBackground)),
    };
    // Raises the page's INI rows to Account form; rows in General and rows that chose their own
    // form are left alone.
    AccountForm(page.rows, SectionForm::Account);
    return page;
}

SettingsPage MessagesPage()
{
    SettingsPage page{202, 41, {}};
    // Row 103 follows two rows, 102 and 120. Rows 101 and 119 share label 203, and 106 shares
    // label 235 with the buddy-list theme. The four rows under header 652 set no store.
    page.rows = {
        Header(kGeneralHeader),
        Row(105, 185, RowKind::MessageFont).Ini(RowStore::Bytes, kMessages, L"Font"),
        Choice(100, 199, kMessages, L"MsgWndFocus", {200, 201, 202}),
        YesNo(101, 203, kMessages, L"FlashMsgWnd"),
        YesNo(102, 194, kMessages, L"GroupMsgWnd"),
        YesNo(103, 374, kMessages, L"ShowTabsAlways").When(102, DependRule::EitherYes, 120),
        PrefYesNo(104, 373, L"aimcc.away.autoRespond", 1),
        PrefYesNo(118, 495, L"aimcc.im.showTimeStamps", 0),
        YesNo(121, 607, kMessages, L"InlineSmilies"),
        YesNo(127, 711, kMessages, L"InlineSpellCheck"),
        YesNo(122, 651, kMessages, L"EnterInsertsReturn"),
        YesNo(128, 720, kMessages, L"ShowSmiliesAsTxt"),
        Header(234),
        Row(106, 235, RowKind::ComboText).Ini(RowStore::Text, kMessages, L"Theme"),
        Row(107, 236, RowKind::ComboText).Ini(RowStore::Text, kMessages, L"Style").Entries({231}),
        Header(367),
        PrefChoice(111, 407, L"aimcc.im.standard.permissions.buddies", 0),
        PrefChoice(112, 408, L"aimcc.im.standard.permissions.nonBuddies", 0),
        Header(402),
        PrefChoice(113, 400, L"aimcc.im.direct.permissions.buddies", 1),
        PrefChoice(114, 401, L"aimcc.im.direct.permissions.nonBuddies", 1),
        PrefYesNo(115, 690, L"aimcc.im.direct.receiveRtim", 0),
        Header(417),
        PrefChoice(116, 418, L"aimcc.im.chat.permissions.buddies", 1),
        PrefChoice(117, 419, L"aimcc.im.chat.permissions.nonBuddies", 1),
        YesNo(119, 203, kMessages, L"FlashChatMsgWnd"),
        YesNo(120, 584, kMessages, L"GroupChatMsgWnd"),
        Header(251),
        PrefYesNo(108, 252, L"aimcc.im.permissions.allowImStorage", 0),
        PrefYesNo(109, 253, L"aimcc.im.standard.storedImAware", 0),
        YesNo(110, 254, kMessages, L"ConfirmOIMSend").When(109),
        Header(652),
        Row(123, 653, RowKind::Static),
        Row(124, 656, RowKind::Static),
        Row(125, 655, RowKind::File),
        Row(126, 658, RowKind::Static),
    };
    AccountForm(page.rows, SectionForm::Account);
    return page;
}

SettingsPage PrivacyPage()
{
    SettingsPage page{203, 151, {}};
    // Page 203 calls no AccountForm; apart from the headers every row is a preference, with both
    // list editors stored as None.
    page.rows = {
        Header(kGeneralHeader),
        Row(100, 152, RowKind::Combo).Pref(RowStore::PrefPrivacyMode, L"aimcc.privacy.mode").Entries({153, 154, 155, 156, 157}),
        Row(101, 158, RowKind::ListEditor).Pref(RowStore::None, L"aimcc.privacy.permittedUsers"),
        Row(102, 159, RowKind::ListEditor).Pref(RowStore::None, L"aimcc.privacy.deniedUsers"),
        Header(162),
        PrefYesNo(103, 163, L"aimcc.privacy.discloseIdleTime", 1),
        PrefYesNo(104, 164, L"aimcc.privacy.discloseTypingStatus", 1),
        PrefYesNo(105, 165, L"aimcc.privacy.discloseWireless", 1),
        PrefYesNo(106, 166, L"aimcc.privacy.discloseBuddyFeed", 0),
        PrefYesNo(107, 687, L"aimcc.privacy.disclosePluginsToBuddyFeed", 0),
    };
    return page;
}

SettingsPage FilesPage()
{
    SettingsPage page{204, 283, {}};
    // Preference rows only. The shared-items list is stored as None, and non-buddy file sharing
    // defaults to 2, where the other file permissions default to 1.
    page.rows = {
        Header(kGeneralHeader),
        Row(100, 290, RowKind::Folder).Pref(RowStore::PrefText, L"aimcc.folders.downloads"),
        Header(284),
        PrefChoice(101, 285, L"aimcc.fileXfer.permissions.buddies", 1),
        PrefChoice(102, 286, L"aimcc.fileXfer.permissions.nonBuddies", 1),
        Header(588),
        Row(103, 591, RowKind::FolderList).Pref(RowStore::None, L"aimcc.fileSharing.sharedItems"),
        PrefChoice(104, 589, L"aimcc.fileSharing.permissions.buddies", 1),
        PrefChoice(105, 590, L"aimcc.fileSharing.permissions.nonBuddies", 2),
    };
    return page;
}

SettingsPage PluginsPage()
{
    // The plug-in rows come from the first signed-on account's session.
    SettingsPage page{205, 302, {}};
    page.rows = {Header(kGeneralHeader), Row(100, 303, RowKind::Info), Header(321)};
    return page;
}

SettingsPage SoundsPage()
{
    // Each sound-file row has label 389, keeps its path as text in the matching ...File key and is
    // enabled by the SelectsFile rule against its combo, e.g. row 102 against 101.
    auto file = [](int id, const wchar_t* key, int combo) {
        return Row(id, 389, RowKind::SoundFile).Ini(RowStore::Text, kSounds, key).When(combo, DependRule::SelectsFile);
    };
    SettingsPage page{206, 382, {}};
    // MSGSend swaps the middle choice for label 395. MSGOnceOnly, id 105, comes last though its id
    // is lower than the combos above it.
    page.rows = {
        Header(kGeneralHeader),
        YesNo(100, 383, kSounds, L"Disable"),
        Header(40),
        Choice(101, 384, kSounds, L"BLSignIn", kSoundChoices),
        file(102, L"BLSignInFile", 101),
        Choice(103, 385, kSounds, L"BLSignOut", kSoundChoices),
        file(104, L"BLSignOutFile", 103),
        Header(41),
        Choice(106, 500, kSounds, L"MSGFirstRecv", kSoundChoices),
        file(107, L"MSGFirstRecvFile", 106),
        Choice(108, 392, kSounds, L"MSGRecv", kSoundChoices),
        file(109, L"MSGRecvFile", 108),
        Choice(110, 393, kSounds, L"MSGSend", {386, 395, 388}),
        file(111, L"MSGSendFile", 110),
        YesNo(105, 394, kSounds, L"MSGOnceOnly"),
    };
    AccountForm(page.rows, SectionForm::Account);
    return page;
}

SettingsPage LoggingPage()
{
    SettingsPage page{207, 439, {}};
    // Rows 101 and 102 follow LogIMs (100), which carries the LogConversations effect.
    page.rows = {
        Header(kGeneralHeader),
        Row(104, 444, RowKind::Folder).Pref(RowStore::PrefText, L"aimcc.folders.logs"),
        Header(41),
        YesNo(100, 440, kLogs, L"LogIMs").Effect(RowEffect::LogConversations),
        YesNo(101, 441, kLogs, L"LogSentDIMFiles").When(100),
        YesNo(102, 442, kLogs, L"LogRecvDIMFiles").When(100),
        YesNo(103, 443, kLogs, L"LogChatRooms"),
        Header(701),
    };
    // Appends the ten buddy-event rows after header 701: ids 105 to 114 take bits 0x1 to 0x200 of
    // the Buddies key in Settings.LOGS.
    AddBuddyEventRows(page.rows, {105, 106, 107, 108, 109, 110, 111, 112, 113, 114}, kLogs);
    // The event rows already chose Account form; this raises the LogIMs group to it.
    AccountForm(page.rows, SectionForm::Account);
    return page;
}

SettingsPage StatusPage()
{
    SettingsPage page{208, 455, {}};
    // Page 208 calls no AccountForm. SignOn defaults to 1, and MsgFmt and ProfileFmt follow rows
    // 106 and 109.
    page.rows = {
        Header(kGeneralHeader),
        Choice(100, 456, kStatus, L"SignOn", {219, 220, 457}, 1),
        Header(61),
        YesNo(103, 460, kStatus, L"AllowMsgWhenAway"),
        YesNo(102, 459, kStatus, L"MuteWhenAway"),
        YesNo(105, 575, kStatus, L"NoNotifyWhenAway").Effect(RowEffect::NoNotifyWhenAway),
        YesNo(101, 458, kStatus, L"HideIMsWhenAway"),
        Header(62),
        // 0 is "never idle", the value the idle watch starts from.
        Row(104, 560, RowKind::UpDown).Ini(RowStore::Number, kStatus, L"IdleTime", 0).Range(0, 90),
        Header(663),
        Choice(107, 664, kStatus, L"MediaPlayer", {665, 666, 667, 671, 672}),
        YesNo(106, 668, kStatus, L"ShowMediaMsg"),
        Row(108, 670, RowKind::Edit).Ini(RowStore::Text, kStatus, L"MsgFmt").When(106),
        YesNo(109, 673, kStatus, L"ShowMediaProfile"),
        Row(110, 674, RowKind::Edit).Ini(RowStore::Text, kStatus, L"ProfileFmt").When(109),
    };
    return page;
}

SettingsPage NotificationsPage()
{
    SettingsPage page{209, 521, {}};
    // Duration defaults to 10 within 1 to 600 and carries DurationSeconds; DisableAll and the
    // event rows follow it.
    page.rows = {
        Header(kGeneralHeader),
        YesNo(100, 522, kNotify, L"DisableAll").Effect(RowEffect::DisableAll),
        Choice(101, 523, kNotify, L"Position", {524, 525, 526, 527}, 3),
        Row(110, 547, RowKind::UpDown)
            .Ini(RowStore::Number, kNotify, L"Duration", 10)
            .Range(1, 600)
            .Effect(RowEffect::DurationSeconds),
        YesNo(115, 562, kNotify, L"DisableOnFSWnd"),
        Header(528),
    };
    // The event ids skip 110, which Duration already uses, so 102 to 109 take bits 0x1 to 0x80 and
    // 111 and 112 take 0x100 and 0x200.
    AddBuddyEventRows(page.rows, {102, 103, 104, 105, 106, 107, 108, 109, 111, 112}, kNotify);
    page.rows.push_back(Header(552));
    // The three Misc rows share one mask key and are listed in display order, not bit order: 0x2,
    // 0x4, then 0x1. They set no form, so AccountForm below raises them to Account.
    page.rows.push_back(Row(114, 556, RowKind::YesNo).Ini(RowStore::MaskBit, kNotify, L"Misc").Field(0x2));
    page.rows.push_back(Row(116, 636, RowKind::YesNo).Ini(RowStore::MaskBit, kNotify, L"Misc").Field(0x4));
    page.rows.push_back(Row(113, 551, RowKind::YesNo).Ini(RowStore::MaskBit, kNotify, L"Misc").Field(0x1));
    AccountForm(page.rows, SectionForm::Account);
    return page;
}

SettingsPage ExpressionsPage()
{
    SettingsPage page{210, 602, {}};
    // Row 102 follows Enable (101); ShowBuddyIcons defaults to 3 and carries BuddyIconPrefs.
    page.rows = {
        Header(kGeneralHeader),
        Row(100, 605, RowKind::PictureFile).Ini(RowStore::Text, kExpressions, L"BuddyIcon"),
        YesNo(101, 604, kExpressions, L"Enable"),
        Choice(103, 608, kExpressions, L"ShowBuddyIcons", {609, 610, 611, 612}, 3).Effect(RowEffect::BuddyIconPrefs),
        YesNo(104, 613, kExpressions, L"ShowWallpaper", 1),
        Row(102, 603, RowKind::Click).When(101),
    };
    // AccountOnly here, where the other account pages use Account.
    AccountForm(page.rows, SectionForm::AccountOnly);
    return page;
}

} // namespace

const std::vector<SettingsPage>& SettingsPages()
{
    // Built once, on the first call, in tab order, which is also the order Apply walks the pages;
    // C++ makes this first initialisation thread-safe.
    static const std::vector<SettingsPage> pages = {
        GeneralPage(), BuddyListPage(), MessagesPage(), PrivacyPage(), FilesPage(), PluginsPage(),
        SoundsPage(), LoggingPage(), StatusPage(), NotificationsPage(), ExpressionsPage(),
    };
    return pages;
}

const SettingsPage* FindSettingsPage(int page)
{
    // A linear search by page id, 200 to 210 for these tables; any other id gives null.
    for (const SettingsPage& candidate : SettingsPages()) {
        if (candidate.page == page)
            return &candidate;
    }
    return nullptr;
}

const SettingRow* FindSettingRow(int page, int id)
{
    const SettingsPage* found = FindSettingsPage(page);
    // Headers all have id 0 and cannot be told apart, so 0 finds nothing. Row ids repeat across
    // pages (100 is on most), which is why the page is part of the lookup.
    if (!found || id == 0)
        return nullptr;
    // Returns the first row of the page with that id.
    for (const SettingRow& row : found->rows) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}
