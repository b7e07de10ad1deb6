// The settings as the settings window edits them: every row of the page
// tables loaded into one set of values (stored values out of range are
// corrected here, in memory, and the file keeps them until the user changes
// that row), and Apply, which writes the rows whose value differs from what
// was loaded and sets off what each key changes elsewhere in the program.
#pragma once

#include "settings/SettingsPages.h"

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CIni;
class ISettingsPrefs;

// One row's value: a flag (0 / 1), a position, a number or a colour in
// `number`; a text in `text`; a stored font in `bytes`.
struct SettingValue {
    int number = 0;
    std::wstring text;
    std::vector<BYTE> bytes;

    bool operator==(const SettingValue& other) const
    {
        return number == other.number && text == other.text && bytes == other.bytes;
    }
    bool operator!=(const SettingValue& other) const { return !(*this == other); }
};

class CSettingsValues {
public:
    void Set(int page, int id, SettingValue value) { values_[{page, id}] = std::move(value); }
    void SetNumber(int page, int id, int number);
    void SetText(int page, int id, const std::wstring& text);
    // Null when the row has no value (headers, rows acted on at once).
    const SettingValue* Find(int page, int id) const;
    int Number(int page, int id) const;
    std::wstring Text(int page, int id) const;

private:
    std::map<std::pair<int, int>, SettingValue> values_;
};

// The notification manager as the settings see it.
class INotificationSwitch {
public:
    virtual ~INotificationSwitch() = default;
    // Makes (true) or takes away (false) the manager's window; toasts show
    // only while it exists.
    virtual void SetNotificationsOn(bool on) = 0;
    virtual void CloseAllToasts() = 0;
};

// What applying a row sets off outside the settings file.
struct SettingsEffects {
    INotificationSwitch* notifications = nullptr;
    // Lays down the style sheets the logs point at.
    std::function<void()> layLogFiles;
    // The application lock reads its password again.
    std::function<void()> lockPasswordChanged;
    std::function<bool()> isAway;
    // The program's file, for the Run value of "RunOnStartup".
    std::wstring programPath;
};

// The current user's Run value "Velmora": the quoted program path (so a
// path with blanks starts the program, not a prefix of it), or none. False
// with the system's error as the last error when Windows refused.
bool SetRunOnStartup(bool on, const std::wstring& programPath);
// The stored Run value; empty when there is none.
std::wstring RunOnStartupValue();

// Whether the row is enabled for the values of its page.
bool IsSettingRowEnabled(const SettingsPage& page, const SettingRow& row, const CSettingsValues& values);

class CSettingsModel {
public:
    // `account`: the screen name whose sections are read and written; empty
    // for the plain sections.
    CSettingsModel(const CIni& ini, ISettingsPrefs& prefs, std::wstring account);

    // Reads every row of every page.
    void Load();
    const CSettingsValues& Current() const { return current_; }
    const std::wstring& Account() const { return account_; }

    // Writes every row of `edited` that differs from the current value, page
    // by page in page order, and runs its side effect. False when a layer
    // preference could not be set: the rows before it stay written and
    // LastFailure says why.
    bool Apply(const CSettingsValues& edited, const SettingsEffects& effects);
    HRESULT LastFailure() const { return lastFailure_; }
    // The row whose value was refused before anything was written (a port
    // that is no port); null when none was.
    const SettingRow* RefusedRow() const { return refused_; }

private:
    SettingValue LoadRow(const SettingRow& row);
    int LoadNumber(const SettingRow& row) const;
    int CorrectNumber(const SettingRow& row, int value) const;
    std::wstring Section(const SettingRow& row) const;
    // Writes one row that changed; false on a failed preference.
    bool WriteRow(const SettingRow& row, const SettingValue& value, const SettingsEffects& effects);
    bool RunEffect(const SettingRow& row, const SettingValue& value, const SettingsEffects& effects);
    // The records several rows share: written once when any member changed.
    void WriteMask(const SettingsPage& page, const SettingRow& any, const CSettingsValues& edited);
    void WriteColsFonts(const SettingsPage& page, const CSettingsValues& edited);
    void WriteAutoHeight(const SettingsPage& page, const CSettingsValues& edited);
    std::vector<BYTE> ReadRecord(const SettingRow& row) const;

    const CIni& ini_;
    ISettingsPrefs& prefs_;
    std::wstring account_;
    CSettingsValues current_;
    HRESULT lastFailure_ = S_OK;
    const SettingRow* refused_ = nullptr;
};

// Whether the text can be a TCP port: empty (the default applies), or a
// decimal number from 1 to 65535 with blanks around it at most.
bool IsPortText(const std::wstring& text);

// Loads the model and brings up what the loaded values ask for: the
// notification manager unless "DisableAll", the log files when a log option
// is on.
void LoadSettings(CSettingsModel& model, const SettingsEffects& effects);
