// The page tables against the pages as the settings window must show them:
// every row in order with its label, kind, key, default and range.
#include "settings/SettingsPages.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace {

using K = RowKind;

// One row as the test expects it. The id, label and kind are compared for every row. The def field
// is compared for every non-header row, so its zero default is a real expectation, not a skip. The
// min and max fields are compared only for UpDown rows.
struct Expected {
    int id;
    int label;
    RowKind kind;
    const wchar_t* key; // null: the row has no key of its own
    int def = 0;
    int min = 0;
    int max = 0;
};

// Builds an expected header row. Headers are compared on id, label and kind, and the key check is
// skipped when the key is null, so every header in SettingsPages() must carry id 0. For example,
// H(39) expects id 0, label 39 and kind Header.
Expected H(int label)
{
    return {0, label, K::Header, nullptr};
}

// One page as expected: its page id, its name label and its rows. The rows are kept in display
// order, and the index in the rows vector must equal the row's index in the matching page of
// SettingsPages().
struct ExpectedPage {
    int page;
    int name;
    std::vector<Expected> rows;
};

// Eleven pages, 200 through 210, in the order the page list must hold them. Values after the key
// are def, min and max in that order. For example, {141, 710, UpDown, "AutoAdjustHeight", 100, 1,
// 100} expects default 100 within 1..100.
std::vector<ExpectedPage> ExpectedPages()
{
    // Rows are listed in display order, which is not id order: page 201 opens with ids 115, 117,
    // 114, 100. Many rows share one key ("AutoAdjustHeight", "ColsFonts", "Buddies", "Misc"), so
    // within a page only the id tells rows apart.
    return {
        {200, 39,
         {H(39), {100, 238, K::Combo, L"UpdateCheck"}, {111, 454, K::YesNo, L"RunOnStartup"},
          {112, 546, K::YesNo, L"AllowClones"}, {113, 567, K::YesNo, L"ProcessAIMURLS"},
          {114, 572, K::Password, L"AppLock"}, {115, 635, K::YesNo, L"CanDock"}, H(372),
          {101, 370, K::YesNo, L"aimcc.connect.autoReconnect", 1},
          {102, 371, K::UpDown, L"aimcc.connect.autoReconnectTimeout", 2147483647, 0, 2147483647}, H(275),
          {103, 276, K::Edit, L"aimcc.connect.host.address"}, {104, 277, K::Edit, L"aimcc.connect.host.port"},
          {116, kAdditionalAccountsLabel, K::ListEditor, nullptr},
          {117, kAdditionalPasswordLabel, K::Password, nullptr}, H(327),
          {105, 328, K::YesNo, L"aimcc.connect.proxy.enabled"}, {106, 329, K::Edit, L"aimcc.connect.proxy.address"},
          {107, 330, K::Edit, L"aimcc.connect.proxy.port"}, {108, 331, K::Combo, L"aimcc.connect.proxy.protocol"},
          {109, 332, K::Edit, L"aimcc.connect.proxy.username"},
          {110, 333, K::Password, L"aimcc.connect.proxy.password"}}},
        {201, 40,
         {H(39), {115, 376, K::Combo, L"AutoHide"}, {117, 483, K::YesNo, L"OnTop"},
          {114, 375, K::YesNo, L"HideTaskbarBtn"}, {100, 42, K::YesNo, L"SnapToScreen"},
          {116, 479, K::YesNo, L"ShowMainMenu", 1}, {109, 362, K::Combo, L"TBarPos"},
          {108, 357, K::Combo, L"IDPanelStyle"}, H(705), {139, 706, K::YesNo, L"AutoAdjustHeight"},
          {140, 707, K::Combo, L"AutoAdjustHeight"}, {141, 710, K::UpDown, L"AutoAdjustHeight", 100, 1, 100}, H(43),
          {110, 345, K::YesNo, L"ShowMyBuddyIcon"}, {111, 44, K::YesNo, L"ShowBuddyIcons"},
          {112, 45, K::UpDown, L"BuddyIconSize", 16, 16, 64}, {113, 46, K::Combo, L"BuddyIconPos"}, H(368),
          {101, 49, K::Combo, L"aimcc.buddyList.hideOfflineGroup"}, {102, 353, K::YesNo, L"ShowMobileBuddies"},
          {103, 51, K::YesNo, L"ShowAlias"}, {105, 52, K::YesNo, L"ShowFeedIndicator"},
          {104, 339, K::YesNo, L"ShowPMsg"}, {106, 70, K::YesNo, L"SortAlpha"}, {107, 354, K::YesNo, L"SortStatus"},
          H(676), {135, 235, K::ComboText, L"Theme"}, {136, 678, K::YesNo, L"UseThemeCols"},
          {137, 679, K::YesNo, L"UseThemeFonts"}, {138, 680, K::YesNo, L"UseThemeImage"}, H(618),
          {118, 619, K::Colour, L"ColsFonts"}, {142, 734, K::YesNo, L"TextDropShadow"},
          {143, 735, K::Colour, L"ColsFonts"}, {119, 630, K::Font, L"ColsFonts"}, {120, 628, K::Colour, L"ColsFonts"},
          {121, 627, K::Colour, L"ColsFonts"}, {122, 626, K::Colour, L"ColsFonts"},
          {123, 646, K::Colour, L"ColsFonts"}, {125, 641, K::Colour, L"ColsFonts"},
          {124, 625, K::Colour, L"ColsFonts"}, {126, 645, K::Colour, L"ColsFonts"}, {127, 631, K::Font, L"ColsFonts"},
          {128, 624, K::Colour, L"ColsFonts"}, {129, 623, K::Colour, L"ColsFonts"}, {130, 632, K::Font, L"ColsFonts"},
          {131, 622, K::Colour, L"ColsFonts"}, {132, 621, K::Colour, L"ColsFonts"},
          {134, 642, K::Colour, L"ColsFonts"}, {133, 620, K::Colour, L"ColsFonts"}}},
        {202, 41,
         {H(39), {105, 185, K::MessageFont, L"Font"}, {100, 199, K::Combo, L"MsgWndFocus"},
          {101, 203, K::YesNo, L"FlashMsgWnd"}, {102, 194, K::YesNo, L"GroupMsgWnd"},
          {103, 374, K::YesNo, L"ShowTabsAlways"}, {104, 373, K::YesNo, L"aimcc.away.autoRespond", 1},
          {118, 495, K::YesNo, L"aimcc.im.showTimeStamps"}, {121, 607, K::YesNo, L"InlineSmilies"},
          {127, 711, K::YesNo, L"InlineSpellCheck"}, {122, 651, K::YesNo, L"EnterInsertsReturn"},
          {128, 720, K::YesNo, L"ShowSmiliesAsTxt"}, H(234), {106, 235, K::ComboText, L"Theme"},
          {107, 236, K::ComboText, L"Style"}, H(367),
          {111, 407, K::Combo, L"aimcc.im.standard.permissions.buddies"},
          {112, 408, K::Combo, L"aimcc.im.standard.permissions.nonBuddies"}, H(402),
          {113, 400, K::Combo, L"aimcc.im.direct.permissions.buddies", 1},
          {114, 401, K::Combo, L"aimcc.im.direct.permissions.nonBuddies", 1},
          {115, 690, K::YesNo, L"aimcc.im.direct.receiveRtim"}, H(417),
          {116, 418, K::Combo, L"aimcc.im.chat.permissions.buddies", 1},
          {117, 419, K::Combo, L"aimcc.im.chat.permissions.nonBuddies", 1}, {119, 203, K::YesNo, L"FlashChatMsgWnd"},
          {120, 584, K::YesNo, L"GroupChatMsgWnd"}, H(251),
          {108, 252, K::YesNo, L"aimcc.im.permissions.allowImStorage"},
          {109, 253, K::YesNo, L"aimcc.im.standard.storedImAware"}, {110, 254, K::YesNo, L"ConfirmOIMSend"}, H(652),
          {123, 653, K::Static, nullptr}, {124, 656, K::Static, nullptr}, {125, 655, K::File, nullptr},
          {126, 658, K::Static, nullptr}}},
        {203, 151,
         {H(39), {100, 152, K::Combo, L"aimcc.privacy.mode"},
          {101, 158, K::ListEditor, L"aimcc.privacy.permittedUsers"},
          {102, 159, K::ListEditor, L"aimcc.privacy.deniedUsers"}, H(162),
          {103, 163, K::YesNo, L"aimcc.privacy.discloseIdleTime", 1},
          {104, 164, K::YesNo, L"aimcc.privacy.discloseTypingStatus", 1},
          {105, 165, K::YesNo, L"aimcc.privacy.discloseWireless", 1},
          {106, 166, K::YesNo, L"aimcc.privacy.discloseBuddyFeed"},
          {107, 687, K::YesNo, L"aimcc.privacy.disclosePluginsToBuddyFeed"}}},
        {204, 283,
         {H(39), {100, 290, K::Folder, L"aimcc.folders.downloads"}, H(284),
          {101, 285, K::Combo, L"aimcc.fileXfer.permissions.buddies", 1},
          {102, 286, K::Combo, L"aimcc.fileXfer.permissions.nonBuddies", 1}, H(588),
          {103, 591, K::FolderList, L"aimcc.fileSharing.sharedItems"},
          {104, 589, K::Combo, L"aimcc.fileSharing.permissions.buddies", 1},
          {105, 590, K::Combo, L"aimcc.fileSharing.permissions.nonBuddies", 2}}},
        {205, 302, {H(39), {100, 303, K::Info, nullptr}, H(321)}},
        {206, 382,
         {H(39), {100, 383, K::YesNo, L"Disable"}, H(40), {101, 384, K::Combo, L"BLSignIn"},
          {102, 389, K::SoundFile, L"BLSignInFile"}, {103, 385, K::Combo, L"BLSignOut"},
          {104, 389, K::SoundFile, L"BLSignOutFile"}, H(41), {106, 500, K::Combo, L"MSGFirstRecv"},
          {107, 389, K::SoundFile, L"MSGFirstRecvFile"}, {108, 392, K::Combo, L"MSGRecv"},
          {109, 389, K::SoundFile, L"MSGRecvFile"}, {110, 393, K::Combo, L"MSGSend"},
          {111, 389, K::SoundFile, L"MSGSendFile"}, {105, 394, K::YesNo, L"MSGOnceOnly"}}},
        {207, 439,
         {H(39), {104, 444, K::Folder, L"aimcc.folders.logs"}, H(41), {100, 440, K::YesNo, L"LogIMs"},
          {101, 441, K::YesNo, L"LogSentDIMFiles"}, {102, 442, K::YesNo, L"LogRecvDIMFiles"},
          {103, 443, K::YesNo, L"LogChatRooms"}, H(701), {105, 529, K::YesNo, L"Buddies"},
          {106, 530, K::YesNo, L"Buddies"}, {107, 531, K::YesNo, L"Buddies"}, {108, 532, K::YesNo, L"Buddies"},
          {109, 533, K::YesNo, L"Buddies"}, {110, 534, K::YesNo, L"Buddies"}, {111, 535, K::YesNo, L"Buddies"},
          {112, 536, K::YesNo, L"Buddies"}, {113, 548, K::YesNo, L"Buddies"}, {114, 553, K::YesNo, L"Buddies"}}},
        {208, 455,
         {H(39), {100, 456, K::Combo, L"SignOn", 1}, H(61), {103, 460, K::YesNo, L"AllowMsgWhenAway"},
          {102, 459, K::YesNo, L"MuteWhenAway"}, {105, 575, K::YesNo, L"NoNotifyWhenAway"},
          {101, 458, K::YesNo, L"HideIMsWhenAway"}, H(62), {104, 560, K::UpDown, L"IdleTime", 0, 0, 90}, H(663),
          {107, 664, K::Combo, L"MediaPlayer"}, {106, 668, K::YesNo, L"ShowMediaMsg"},
          {108, 670, K::Edit, L"MsgFmt"}, {109, 673, K::YesNo, L"ShowMediaProfile"},
          {110, 674, K::Edit, L"ProfileFmt"}}},
        {209, 521,
         {H(39), {100, 522, K::YesNo, L"DisableAll"}, {101, 523, K::Combo, L"Position", 3},
          {110, 547, K::UpDown, L"Duration", 10, 1, 600}, {115, 562, K::YesNo, L"DisableOnFSWnd"}, H(528),
          {102, 529, K::YesNo, L"Buddies"}, {103, 530, K::YesNo, L"Buddies"}, {104, 531, K::YesNo, L"Buddies"},
          {105, 532, K::YesNo, L"Buddies"}, {106, 533, K::YesNo, L"Buddies"}, {107, 534, K::YesNo, L"Buddies"},
          {108, 535, K::YesNo, L"Buddies"}, {109, 536, K::YesNo, L"Buddies"}, {111, 548, K::YesNo, L"Buddies"},
          {112, 553, K::YesNo, L"Buddies"}, H(552), {114, 556, K::YesNo, L"Misc"}, {116, 636, K::YesNo, L"Misc"},
          {113, 551, K::YesNo, L"Misc"}}},
        {210, 602,
         {H(39), {100, 605, K::PictureFile, L"BuddyIcon"}, {101, 604, K::YesNo, L"Enable"},
          {103, 608, K::Combo, L"ShowBuddyIcons", 3}, {104, 613, K::YesNo, L"ShowWallpaper", 1},
          {102, 603, K::Click, nullptr}}},
    };
}

// Compares SettingsPages() against the table above, index by index: the page count first, then
// each page's id and name, then each row's fields.
TEST(SettingsPages, EveryPageListsItsRowsInOrderWithKeyKindDefaultAndRange)
{
    const std::vector<ExpectedPage> expected = ExpectedPages();
    // An assertion rather than an expectation, because the loop below indexes SettingsPages() with
    // the table's indices and would run past its end on a mismatch.
    ASSERT_EQ(SettingsPages().size(), expected.size());
    for (size_t p = 0; p < expected.size(); ++p) {
        const SettingsPage& page = SettingsPages()[p];
        EXPECT_EQ(page.page, expected[p].page);
        EXPECT_EQ(page.name, expected[p].name);
        // Guards the inner loop, which indexes expected[p].rows with the actual row count. The
        // streamed page id names which page came up short or long.
        ASSERT_EQ(page.rows.size(), expected[p].rows.size()) << "page " << page.page;
        for (size_t r = 0; r < page.rows.size(); ++r) {
            const SettingRow& row = page.rows[r];
            const Expected& want = expected[p].rows[r];
            // Tags every failure in this row with the page, the expected id and the label. This
            // matters because rows on a page often share both kind and key.
            SCOPED_TRACE(testing::Message() << "page " << page.page << " row " << want.id << " label " << want.label);
            EXPECT_EQ(row.id, want.id);
            EXPECT_EQ(row.label, want.label);
            EXPECT_EQ(row.kind, want.kind);
            // A null expected key skips the check; it does not demand that the row's key be null.
            // A non-null key must match exactly and case-sensitively, and a row whose key is null
            // fails instead of crashing, because of the short-circuit.
            if (want.key) {
                EXPECT_TRUE(row.key && wcscmp(row.key, want.key) == 0);
            }
            // Headers stop here, so their def, min and max are never compared.
            if (want.kind == K::Header)
                continue;
            EXPECT_EQ(row.def, want.def);
            // Only spinner rows compare a range. For example, page 201 row 112 "BuddyIconSize"
            // expects default 16 within 16..64, and page 208 row 104 "IdleTime" expects 0 within
            // 0..90.
            if (want.kind == K::UpDown) {
                EXPECT_EQ(row.min, want.min);
                EXPECT_EQ(row.max, want.max);
            }
        }
    }
}

// Rules every page must keep, independent of the table above. Each page opens with a header
// labelled 39, and non-header ids are unique per page. A combo's default indexes one of its
// entries, and a dependency names a row on the same page. A stored row with no section uses an
// "aimcc." key.
TEST(SettingsPages, RowsAreConsistent)
{
    for (const SettingsPage& page : SettingsPages()) {
        // Asserted because front() on an empty vector is undefined.
        ASSERT_FALSE(page.rows.empty());
        EXPECT_EQ(page.rows.front().kind, K::Header);
        EXPECT_EQ(page.rows.front().label, 39);
        // A fresh set per page, so the same id may recur across pages; 100 appears on most of
        // them.
        std::set<int> ids;
        for (const SettingRow& row : page.rows) {
            if (row.kind == K::Header)
                continue;
            SCOPED_TRACE(testing::Message() << "page " << page.page << " row " << row.id);
            // insert().second is false for an id already seen on this page. Headers were skipped
            // above, since they all carry id 0.
            EXPECT_TRUE(ids.insert(row.id).second) << "ids are unique within a page";
            // A combo's default is an index into its entries, so 0 <= def < entries.size(). Page
            // 209 row 101 "Position", with default 3, therefore needs at least four entries.
            if (row.kind == K::Combo) {
                EXPECT_FALSE(row.entries.empty());
                EXPECT_GE(row.def, 0);
                EXPECT_LT(row.def, static_cast<int>(row.entries.size()));
            }
            // dependsOn 0 means the row depends on nothing. Otherwise FindSettingRow looks the id
            // up on this same page, so a dependency on another page's row fails here.
            if (row.dependsOn != 0) {
                EXPECT_NE(FindSettingRow(page.page, row.dependsOn), nullptr);
            }
            // A row that is stored but has no section must be keyed in the "aimcc." namespace.
            // wcsncmp with 6 compares exactly the six characters of that prefix.
            if (row.store != RowStore::None && !row.section) {
                EXPECT_TRUE(row.key && wcsncmp(row.key, L"aimcc.", 6) == 0) << "a row without section is a preference";
            }
        }
    }
}

// The sections the per-account rule covers, and the keys read from the
// account's own section alone.
TEST(SettingsPages, SectionFormsFollowTheAccountRule)
{
    // One row picked by page and id through FindSettingRow, with the section form and section name
    // it must carry.
    struct Case {
        int page;
        int id;
        SectionForm form;
        const wchar_t* section;
    };
    // The form is set per row, not per section. In "Settings.BL", rows 115 and 118 are Account
    // while row 113 is AccountOnly, and both "General" rows are Plain.
    const Case cases[] = {
        {200, 111, SectionForm::Plain, L"General"},          {201, 116, SectionForm::Plain, L"General"},
        {201, 115, SectionForm::Account, L"Settings.BL"},    {201, 113, SectionForm::AccountOnly, L"Settings.BL"},
        {201, 118, SectionForm::Account, L"Settings.BL"},    {202, 100, SectionForm::Account, L"Settings.MSG"},
        {206, 102, SectionForm::Account, L"Settings.SOUNDS"}, {207, 105, SectionForm::Account, L"Settings.LOGS"},
        {208, 104, SectionForm::Plain, L"Status"},           {209, 110, SectionForm::Account, L"Settings.NOTIFY"},
        {210, 103, SectionForm::AccountOnly, L"Settings.XPRSN"},
    };
    for (const Case& c : cases) {
        const SettingRow* row = FindSettingRow(c.page, c.id);
        // Asserted because the next lines dereference the row.
        ASSERT_NE(row, nullptr) << c.page << "/" << c.id;
        EXPECT_EQ(row->form, c.form) << c.page << "/" << c.id;
        EXPECT_STREQ(row->section, c.section);
    }
}

} // namespace
