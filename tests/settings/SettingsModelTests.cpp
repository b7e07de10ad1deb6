// Loading and applying the settings on real settings files in a temporary
// folder: corrections made in memory only, the per-account rule, the keys
// that share one stored value, the password placeholder, the layer's
// preferences, and the side effects (the Run value in Wine's registry).
#include "settings/SettingsModel.h"

#include "aim/PreferenceStore.h"
#include "base/Ini.h"
#include "base/PasswordProtection.h"
#include "buddylist/ColsFonts.h"
#include "settings/SettingsPrefs.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// The account's sections carry its name without the space, as JoSmith.
constexpr wchar_t kAccount[] = L"Jo Smith";

// Records each call to the notification switch as a word, in order, so tests can compare the whole
// sequence.
class RecordingSwitch : public INotificationSwitch {
public:
    void SetNotificationsOn(bool on) override { calls.push_back(on ? L"on" : L"off"); }
    void CloseAllToasts() override { calls.push_back(L"close"); }
    std::vector<std::wstring> calls;
};

class SettingsModelTest : public ::testing::Test {
protected:
    // The folder is declared before ini and ini before prefs, so the temporary folder exists when
    // the settings file is opened in it, and ini is built before the prefs that take it.
    SettingsModelTest() : ini(folder.File(L"Velmora.ini").c_str()), prefs(ini) {}

    // A model of `account` loaded from the file as it is now.
    CSettingsModel Loaded(const std::wstring& account = kAccount)
    {
        // The model is loaded before it is returned, so Current holds the stored values with any
        // corrections.
        CSettingsModel model(ini, prefs, account);
        model.Load();
        return model;
    }
    // Applies one changed row over the loaded values.
    bool ApplyOne(CSettingsModel& model, int page, int id, SettingValue value)
    {
        // Every other row keeps its loaded value, so only this one row counts as changed.
        CSettingsValues edited = model.Current();
        edited.Set(page, id, std::move(value));
        return model.Apply(edited, effects);
    }
    static SettingValue Number(int n)
    {
        SettingValue value;
        value.number = n;
        return value;
    }
    static SettingValue Text(const std::wstring& text)
    {
        SettingValue value;
        value.text = text;
        return value;
    }
    std::wstring Raw(const wchar_t* section, const wchar_t* key) const
    {
        return ini.GetString(section, key, L"<none>");
    }

    TempFolder folder;
    CIni ini;
    CStoreSettingsPrefs prefs;
    SettingsEffects effects;
};

// Stored values out of range load corrected and stay in the file as they
// are while their rows are not changed.
TEST_F(SettingsModelTest, OutOfRangeValuesAreCorrectedInMemoryAndNotWrittenBack)
{
    // Each case stores a value outside its row's range with the value the row loads instead: 200
    // for BuddyIconSize loads as 64, and 0 or 700000 ms for Duration loads as the ten-second
    // default.
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* stored;
        int page;
        int id;
        int loaded;
    };
    const Case cases[] = {
        {L"Settings.BL", L"AutoHide", L"7", 201, 115, 0},
        {L"Settings.BL", L"TBarPos", L"-1", 201, 109, 0},
        {L"Settings.BL", L"BuddyIconSize", L"200", 201, 112, 64},
        {L"Settings.BL.JoSmith", L"BuddyIconPos", L"4", 201, 113, 0},
        {L"Settings.XPRSN.JoSmith", L"ShowBuddyIcons", L"9", 210, 103, 3},
        {L"Settings.NOTIFY", L"Position", L"12", 209, 101, 3},
        {L"Settings.NOTIFY", L"Duration", L"0", 209, 110, 10},
        {L"Settings.NOTIFY.JoSmith", L"Duration", L"700000", 209, 110, 10},
        {L"Settings.MSG", L"MsgWndFocus", L"3", 202, 100, 0},
        {L"Status", L"IdleTime", L"500", 208, 104, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << "/" << c.id);
        // Clears the per-account notification section before each case, so a value one case wrote
        // for the account is not read in another.
        ini.DeleteSection(L"Settings.NOTIFY.JoSmith");
        ASSERT_TRUE(ini.WriteString(c.section, c.key, c.stored));
        CSettingsModel model = Loaded();
        EXPECT_EQ(c.loaded, model.Current().Number(c.page, c.id));

        // An apply of another row leaves the stored value alone.
        ASSERT_TRUE(ApplyOne(model, 201, 117, Number(1)));
        // Applying row 117 of page 201, OnTop, writes that row alone; the out-of-range value stays
        // as stored.
        EXPECT_EQ(c.stored, Raw(c.section, c.key));
        // Removing OnTop again makes the next case's apply a change from the loaded value, since
        // an unchanged row is not written.
        ini.DeleteKey(L"Settings.BL.JoSmith", L"OnTop");
    }
    // AutoHide, stored in the plain section, was never copied into Jo Smith's own.
    EXPECT_EQ(L"<none>", Raw(L"Settings.BL.JoSmith", L"AutoHide"));
}

TEST_F(SettingsModelTest, APlainKeyServesEveryAccountUntilOneAppliesItsOwn)
{
    ASSERT_TRUE(ini.WriteString(L"Settings.BL", L"ShowAlias", L"1"));
    CSettingsModel jo = Loaded(L"Jo Smith");
    EXPECT_EQ(1, jo.Current().Number(201, 103));
    // Ann has no section of her own, so both accounts read the plain 1.
    EXPECT_EQ(1, Loaded(L"Ann").Current().Number(201, 103));

    ASSERT_TRUE(ApplyOne(jo, 201, 103, Number(0)));
    EXPECT_EQ(L"0", Raw(L"Settings.BL.JoSmith", L"ShowAlias"));
    EXPECT_EQ(L"1", Raw(L"Settings.BL", L"ShowAlias"));
    EXPECT_EQ(0, Loaded(L"Jo Smith").Current().Number(201, 103));
    EXPECT_EQ(1, Loaded(L"Ann").Current().Number(201, 103));

    // Without an account the plain section is the one written.
    CSettingsModel nobody = Loaded(L"");
    ASSERT_TRUE(ApplyOne(nobody, 201, 103, Number(0)));
    EXPECT_EQ(L"0", Raw(L"Settings.BL", L"ShowAlias"));
    // A key read from the account section alone ignores the plain one.
    ASSERT_TRUE(ini.WriteString(L"Settings.XPRSN", L"ShowWallpaper", L"0"));
    // The plain 0 is ignored, and the row loads 1.
    EXPECT_EQ(1, Loaded().Current().Number(210, 104));
}

TEST_F(SettingsModelTest, ToastDurationIsShownInSecondsAndStoredInMilliseconds)
{
    EXPECT_EQ(10, Loaded().Current().Number(209, 110)) << "nothing stored: the default ten seconds";
    ASSERT_TRUE(ini.WriteString(L"Settings.NOTIFY", L"Duration", L"4000"));
    CSettingsModel model = Loaded();
    // 4000 ms shows as 4 seconds.
    EXPECT_EQ(4, model.Current().Number(209, 110));
    ASSERT_TRUE(ApplyOne(model, 209, 110, Number(15)));
    // 15 seconds is written as 15000, into Jo Smith's own section.
    EXPECT_EQ(L"15000", Raw(L"Settings.NOTIFY.JoSmith", L"Duration"));
    EXPECT_EQ(15, Loaded().Current().Number(209, 110));
}

TEST_F(SettingsModelTest, LoggingConversationsSetsItsOwnBitOfBuddiesAndKeepsTheOthers)
{
    int laid = 0;
    effects.layLogFiles = [&] { ++laid; };
    CSettingsModel model = Loaded();
    // Row 100 of page 207 turns on conversation logging: LogIMs becomes 1 and bit 0x400, 1024, is
    // set in Buddies.
    ASSERT_TRUE(ApplyOne(model, 207, 100, Number(1)));
    EXPECT_EQ(L"1", Raw(L"Settings.LOGS.JoSmith", L"LogIMs"));
    EXPECT_EQ(L"1024", Raw(L"Settings.LOGS.JoSmith", L"Buddies"));
    EXPECT_EQ(1, laid) << "the logs' style sheets are laid down once conversations are logged";

    // Events 1 and 2 and a bit the logging page does not show, then
    // conversations off: only 0x400 goes.
    ASSERT_TRUE(ini.WriteUInt(L"Settings.LOGS.JoSmith", L"Buddies", 0x800 | 0x400 | 0x3));
    // Loading 3075 (0x800 | 0x400 | 0x3) shows rows 105 and 106 on and row 107 off.
    model.Load();
    EXPECT_EQ(1, model.Current().Number(207, 105));
    EXPECT_EQ(1, model.Current().Number(207, 106));
    EXPECT_EQ(0, model.Current().Number(207, 107));
    ASSERT_TRUE(ApplyOne(model, 207, 100, Number(0)));
    // Turning conversations off clears only 0x400: 3075 becomes 2051.
    EXPECT_EQ(std::to_wstring(0x800 | 0x3), Raw(L"Settings.LOGS.JoSmith", L"Buddies"));
    EXPECT_EQ(L"0", Raw(L"Settings.LOGS.JoSmith", L"LogIMs"));

    // An event row changes its bit alone.
    ASSERT_TRUE(ApplyOne(model, 207, 114, Number(1)));
    // Row 114 sets 0x200, so 2051 becomes 2563.
    EXPECT_EQ(std::to_wstring(0x800 | 0x200 | 0x3), Raw(L"Settings.LOGS.JoSmith", L"Buddies"));
}

TEST_F(SettingsModelTest, NotificationMasksAndTheManagerFollowTheirRows)
{
    RecordingSwitch notifications;
    effects.notifications = &notifications;
    CSettingsModel model = Loaded();
    CSettingsValues edited = model.Current();
    edited.SetNumber(209, 100, 1);  // DisableAll
    edited.SetNumber(209, 112, 1);  // the tenth event
    edited.SetNumber(209, 116, 1);  // chat messages
    ASSERT_TRUE(model.Apply(edited, effects));
    // DisableAll turns the switch off once, with no close call.
    EXPECT_EQ(std::vector<std::wstring>{L"off"}, notifications.calls);
    // Row 112 alone gives 512 in Buddies and row 116 gives 4 in Misc.
    EXPECT_EQ(L"512", Raw(L"Settings.NOTIFY.JoSmith", L"Buddies"));
    EXPECT_EQ(L"4", Raw(L"Settings.NOTIFY.JoSmith", L"Misc"));

    // Applying the same values again writes and sets off nothing.
    ASSERT_TRUE(ini.DeleteKey(L"Settings.NOTIFY.JoSmith", L"Misc"));
    // After an apply the model holds the applied values, so the same set again finds nothing
    // changed: the deleted Misc key is not restored and the switch is not called.
    ASSERT_TRUE(model.Apply(edited, effects));
    EXPECT_EQ(L"<none>", Raw(L"Settings.NOTIFY.JoSmith", L"Misc"));
    EXPECT_EQ(1u, notifications.calls.size());

    // Loading brings the manager up unless everything is off.
    notifications.calls.clear();
    ASSERT_TRUE(ini.WriteString(L"Settings.NOTIFY.JoSmith", L"DisableAll", L"0"));
    CSettingsModel again(ini, prefs, kAccount);
    // LoadSettings runs the effects of loading, which Load alone does not; with DisableAll 0 in
    // the account section the switch is turned on.
    LoadSettings(again, effects);
    EXPECT_EQ(std::vector<std::wstring>{L"on"}, notifications.calls);

    // Toasts close when the user stops them while away.
    notifications.calls.clear();
    effects.isAway = [] { return true; };
    // Row 105 of page 208 is NoNotifyWhenAway in the Status section; with isAway answering true,
    // turning it on asks the switch to close the toasts.
    ASSERT_TRUE(ApplyOne(again, 208, 105, Number(1)));
    EXPECT_EQ(std::vector<std::wstring>{L"close"}, notifications.calls);
    EXPECT_EQ(L"1", Raw(L"Status", L"NoNotifyWhenAway"));
}

TEST_F(SettingsModelTest, RunOnStartupStoresTheQuotedProgramPathAndRemovesIt)
{
    // The Run value as it was before the test, set back at the end.
    const std::wstring before = RunOnStartupValue();
    effects.programPath = L"C:\\Program Files\\Velmora\\Velmora.exe";
    CSettingsModel model = Loaded();
    ASSERT_TRUE(ApplyOne(model, 200, 111, Number(1)));
    EXPECT_EQ(L"1", Raw(L"General", L"RunOnStartup"));
    // The path is stored inside double quotes.
    EXPECT_EQ(L"\"C:\\Program Files\\Velmora\\Velmora.exe\"", RunOnStartupValue());

    ASSERT_TRUE(ApplyOne(model, 200, 111, Number(0)));
    EXPECT_EQ(L"0", Raw(L"General", L"RunOnStartup"));
    EXPECT_EQ(L"", RunOnStartupValue());

    // On again: the program's current path.
    effects.programPath = L"D:\\Other\\Velmora.exe";
    ASSERT_TRUE(ApplyOne(model, 200, 111, Number(1)));
    EXPECT_EQ(L"\"D:\\Other\\Velmora.exe\"", RunOnStartupValue());
    // Nothing to start: refused, and the flag stays as it was.
    effects.programPath.clear();
    // Turned off first so the next apply is a change. With no program path, turning it on fails
    // with ERROR_FILE_NOT_FOUND as an HRESULT, and neither the flag nor the Run value is written.
    ASSERT_TRUE(ApplyOne(model, 200, 111, Number(0)));
    EXPECT_FALSE(ApplyOne(model, 200, 111, Number(1)));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), model.LastFailure());
    EXPECT_EQ(L"0", Raw(L"General", L"RunOnStartup"));
    EXPECT_EQ(L"", RunOnStartupValue());
    if (!before.empty()) {
        // The saved value is quoted, so its first and last characters are cut before it is set
        // back.
        EXPECT_TRUE(SetRunOnStartup(true, before.substr(1, before.size() - 2)));
    }
}

TEST_F(SettingsModelTest, TheLockPlaceholderKeepsThePasswordAndClearingDeletesIt)
{
    int reloaded = 0;
    effects.lockPasswordChanged = [&] { ++reloaded; };
    // The password is sealed and written as binary, and its stored text is kept to compare later.
    const std::vector<BYTE> sealed = SealSecret(L"hunter2");
    ASSERT_TRUE(ini.WriteBinary(L"General", L"AppLock", sealed.data(), static_cast<DWORD>(sealed.size())));
    const std::wstring stored = Raw(L"General", L"AppLock");

    CSettingsModel model = Loaded();
    // A stored password loads as the placeholder, not as its text.
    EXPECT_EQ(kStoredPasswordPlaceholder, model.Current().Text(200, 114));
    // The placeholder, whatever else changed, writes nothing.
    CSettingsValues edited = model.Current();
    edited.SetText(200, 114, kStoredPasswordPlaceholder);
    // Another row of page 200 changes in the same apply, yet AppLock keeps its stored text and the
    // reload callback does not run.
    edited.SetNumber(200, 112, 1);
    ASSERT_TRUE(model.Apply(edited, effects));
    EXPECT_EQ(stored, Raw(L"General", L"AppLock"));
    EXPECT_EQ(0, reloaded);

    // Real text replaces the sealed password and runs the callback once.
    ASSERT_TRUE(ApplyOne(model, 200, 114, Text(L"n3w pass")));
    std::wstring plain;
    ASSERT_TRUE(OpenSecret(ini.GetBinary(L"General", L"AppLock"), plain));
    EXPECT_EQ(L"n3w pass", plain);
    EXPECT_EQ(1, reloaded);

    // Reloading puts the placeholder back into Current, so the empty text below is a change; it
    // deletes the key and runs the callback a second time.
    model.Load();
    ASSERT_TRUE(ApplyOne(model, 200, 114, Text(L"")));
    EXPECT_FALSE(ini.KeyExists(L"General", L"AppLock"));
    EXPECT_EQ(2, reloaded);
    EXPECT_EQ(L"", Loaded().Current().Text(200, 114));
}

TEST_F(SettingsModelTest, LayerPreferencesLoadTheirDefaultsAndStoreTheLayersForms)
{
    CSettingsModel model = Loaded();
    const CSettingsValues& loaded = model.Current();
    // Nothing is stored, so each row here shows its default.
    EXPECT_EQ(1, loaded.Number(200, 101)) << "reconnecting is on while nothing is stored";
    EXPECT_EQ(2147483647, loaded.Number(200, 102));
    EXPECT_EQ(L"127.0.0.1", loaded.Text(200, 103));
    EXPECT_EQ(L"5190", loaded.Text(200, 104));
    EXPECT_EQ(0, loaded.Number(203, 100));

    CSettingsValues edited = loaded;
    edited.SetText(200, 103, L"aim.example.net");
    edited.SetText(200, 104, L"5191");
    edited.SetNumber(200, 101, 0);
    edited.SetNumber(201, 101, 2);  // offline buddies hidden altogether
    edited.SetNumber(203, 100, 1);  // the second position is mode 5
    edited.SetNumber(210, 103, 1);  // buddy icons: the network's only
    ASSERT_TRUE(model.Apply(edited, effects));

    const CPreferenceStore store(ini);
    auto pref = [&](const wchar_t* name) {
        std::wstring text;
        return store.ReadValue(name, text) ? text : L"<none>";
    };
    EXPECT_EQ(L"aim.example.net", pref(L"aimcc.connect.host.address"));
    EXPECT_EQ(L"5191", pref(L"aimcc.connect.host.port"));
    // The bytes form: the text's UTF-16 code units in hex.
    EXPECT_EQ(L"35003100390031000000", Raw(L"aimcc.connect.host", L"port") + L"0000");
    EXPECT_EQ(L"0", pref(L"aimcc.connect.autoReconnect"));
    // Hiding offline buddies altogether, value 2, writes -1 to both the group and the buddies
    // preference.
    EXPECT_EQ(L"-1", pref(L"aimcc.buddyList.hideOfflineGroup"));
    EXPECT_EQ(L"-1", pref(L"aimcc.buddyList.hideOfflineBuddies"));
    EXPECT_EQ(L"5", pref(L"aimcc.privacy.mode"));
    // Row 103 of page 210 is kept in Jo Smith's own section and also sets two layer preferences.
    EXPECT_EQ(L"1", Raw(L"Settings.XPRSN.JoSmith", L"ShowBuddyIcons"));
    EXPECT_EQ(L"-1", pref(L"aimcc.buddyIcons.enabled"));
    EXPECT_EQ(L"0", pref(L"aimcc.buddyIcons.permissions.acceptCustomFromBuddies"));
    EXPECT_EQ(L"<none>", pref(L"aimcc.connect.proxy.enabled")) << "unchanged rows are not written";

    CSettingsModel again = Loaded();
    // Loading again maps the stored preferences back to the rows' positions.
    EXPECT_EQ(2, again.Current().Number(201, 101));
    EXPECT_EQ(1, again.Current().Number(203, 100));
    EXPECT_EQ(L"aim.example.net", again.Current().Text(200, 103));
}

TEST_F(SettingsModelTest, APortThatIsNoPortIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const wchar_t* text;
        bool port;
    };
    // Spaces around the number are allowed, an empty text passes, and only 1 to 65535 counts as a
    // port.
    const Case cases[] = {{L"5190", true}, {L" 443 ", true}, {L"", true},     {L"65535", true},
                          {L"0", false},   {L"65536", false}, {L"80a", false}, {L"-1", false},
                          {L"999999", false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.port, IsPortText(c.text)) << std::string(c.text, c.text + wcslen(c.text));

    CSettingsModel model = Loaded();
    CSettingsValues edited = model.Current();
    edited.SetNumber(200, 112, 1);
    edited.SetText(200, 104, L"51 90");
    // A space inside the port refuses the whole apply, and RefusedRow names the port row.
    EXPECT_FALSE(model.Apply(edited, effects));
    ASSERT_NE(nullptr, model.RefusedRow());
    EXPECT_EQ(104, model.RefusedRow()->id);
    // AllowClones, row 112 of page 200, changed in the same apply but was not written, so the
    // check comes before any write.
    EXPECT_EQ(L"<none>", Raw(L"General", L"AllowClones")) << "nothing written";
    edited.SetText(200, 104, L"5191");
    // With a valid port the same edits apply and RefusedRow is cleared.
    EXPECT_TRUE(model.Apply(edited, effects));
    EXPECT_EQ(nullptr, model.RefusedRow());
    EXPECT_EQ(L"1", Raw(L"General", L"AllowClones"));
}

// A preference the layer refuses stops the apply there: what came before
// stays written, what comes after is not.
TEST_F(SettingsModelTest, AFailedPreferenceStopsTheApply)
{
    // Prefs that deny every text write.
    class RefusingPrefs : public CStoreSettingsPrefs {
    public:
        using CStoreSettingsPrefs::CStoreSettingsPrefs;
        HRESULT WriteText(const std::wstring&, const std::wstring&) override { return E_ACCESSDENIED; }
    } refusing(ini);
    CSettingsModel model(ini, refusing, kAccount);
    model.Load();
    CSettingsValues edited = model.Current();
    edited.SetNumber(200, 100, 2);          // General, before the host row
    edited.SetText(200, 103, L"elsewhere"); // refused
    edited.SetNumber(201, 117, 1);          // a later page
    EXPECT_FALSE(model.Apply(edited, effects));
    // The refusal's HRESULT is kept as LastFailure.
    EXPECT_EQ(E_ACCESSDENIED, model.LastFailure());
    EXPECT_EQ(L"2", Raw(L"General", L"UpdateCheck"));
    EXPECT_EQ(L"<none>", Raw(L"Settings.BL.JoSmith", L"OnTop"));
}

TEST_F(SettingsModelTest, RecordRowsWriteTheirWholeRecordOnce)
{
    CSettingsModel model = Loaded();
    CSettingsValues edited = model.Current();
    // Rows 118 and 143 are colours in the ColsFonts record, and row 141 is a field of
    // AutoAdjustHeight.
    edited.SetNumber(201, 118, RGB(1, 2, 3));
    edited.SetNumber(201, 143, RGB(9, 8, 7));
    edited.SetNumber(201, 141, 50);
    ASSERT_TRUE(model.Apply(edited, effects));

    const std::vector<BYTE> stored = ini.GetBinary(L"Settings.BL.JoSmith", L"ColsFonts");
    // The record is stored as one binary value of sizeof(BLColsFonts); fields that no row changed
    // keep the defaults ResetColsFonts gives.
    ASSERT_EQ(sizeof(BLColsFonts), stored.size());
    BLColsFonts record;
    std::memcpy(&record, stored.data(), sizeof(record));
    EXPECT_EQ(RGB(1, 2, 3), record.listBackground);
    EXPECT_EQ(RGB(9, 8, 7), record.dropShadow);
    BLColsFonts defaults;
    ResetColsFonts(defaults);
    EXPECT_EQ(defaults.groupText, record.groupText);

    const std::vector<BYTE> height = ini.GetBinary(L"Settings.BL.JoSmith", L"AutoAdjustHeight");
    // AutoAdjustHeight is three INT32 fields, 12 bytes; row 141 fills the third and the other two
    // stay 0.
    ASSERT_EQ(12u, height.size());
    INT32 fields[3];
    std::memcpy(fields, height.data(), sizeof(fields));
    EXPECT_EQ(0, fields[0]);
    EXPECT_EQ(0, fields[1]);
    EXPECT_EQ(50, fields[2]);

    CSettingsModel again = Loaded();
    // The colour comes back as the int form of its COLORREF.
    EXPECT_EQ(static_cast<int>(RGB(1, 2, 3)), again.Current().Number(201, 118));
    EXPECT_EQ(50, again.Current().Number(201, 141));
}

TEST(SettingRowEnabling, DependentRowsFollowTheirControllingRows)
{
    CSettingsValues values;
    const SettingsPage& sounds = *FindSettingsPage(206);
    const SettingRow& file = *FindSettingRow(206, 102);
    // Sound row 102 is off while row 101 holds 1, and on with 2.
    values.SetNumber(206, 101, 1);
    EXPECT_FALSE(IsSettingRowEnabled(sounds, file, values));
    values.SetNumber(206, 101, 2);
    EXPECT_TRUE(IsSettingRowEnabled(sounds, file, values));

    const SettingsPage& messages = *FindSettingsPage(202);
    const SettingRow& tabs = *FindSettingRow(202, 103);
    // The tabs row follows row 120: off while it is unset, on with 1.
    EXPECT_FALSE(IsSettingRowEnabled(messages, tabs, values));
    values.SetNumber(202, 120, 1);
    EXPECT_TRUE(IsSettingRowEnabled(messages, tabs, values));

    const SettingsPage& list = *FindSettingsPage(201);
    const SettingRow& themeColours = *FindSettingRow(201, 136);
    // The theme colours row is off while row 135 has no text set, and on once it names a theme,
    // here Blue.
    EXPECT_FALSE(IsSettingRowEnabled(list, themeColours, values));
    values.SetText(201, 135, L"Blue");
    EXPECT_TRUE(IsSettingRowEnabled(list, themeColours, values));
}

} // namespace
