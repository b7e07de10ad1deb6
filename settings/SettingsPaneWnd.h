// CSettingsPaneWnd: one page of the settings window. It builds the page's
// rows from its table (SettingsPages.h) in an options list, fills them from
// the loaded values, keeps dependent rows enabled or greyed as their
// controlling rows change, and reads the rows back as values for Apply.
// What the rows need from outside (sounds to play, the lists edited at once,
// the click rows) it asks of its host, the settings window.
#pragma once

#include "settings/SettingsModel.h"
#include "settings/SettingsPages.h"
#include "ui/OptsPane.h"
#include "ui/SubclsWnd.h"

#include <windows.h>

#include <string>
#include <vector>

class ISettingsPaneHost {
public:
    // The user changed a row.
    virtual void RowChanged(int page, int id) = 0;
    // A click or static row was clicked.
    virtual void RowClicked(int page, int id) = 0;
    // Whether the program can do what the row edits; a row it cannot is
    // greyed.
    virtual bool RowAvailable(int page, int id) = 0;
    // The entries of a list row, and its add and remove: true when the
    // change was made.
    virtual std::vector<std::wstring> ListEntries(int page, int id) = 0;
    virtual bool EditList(int page, int id, bool add, const std::wstring& text) = 0;
    virtual void PlaySound(const std::wstring& file) = 0;

protected:
    ~ISettingsPaneHost() = default;
};

class CSettingsPaneWnd : public CSubclsWnd {
public:
    CSettingsPaneWnd(const SettingsPage& page, ISettingsPaneHost& host) : page_(page), host_(host) {}
    ~CSettingsPaneWnd() override;

    // The pane (control id = the page number) with its rows filled from
    // `values`; false (after the error box) when it cannot be made.
    bool Create(HWND parent, const RECT& rect, const CSettingsValues& values);
    int Page() const { return page_.page; }
    // The value of every row with a stored value.
    void Collect(CSettingsValues& values) const;
    COptsPane& Options() { return options_; }

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void AddRows();
    void AddRow(const SettingRow& row);
    void Fill(const SettingRow& row, const SettingValue& value);
    bool CollectRow(const SettingRow& row, SettingValue& value) const;
    // Greys or enables every dependent row for the current values.
    void UpdateEnabled();
    void FillStyles(const std::wstring& selected);
    LRESULT OnNotify(const NMHDR& header);

    const SettingsPage& page_;
    ISettingsPaneHost& host_;
    COptsPane options_;
    // The values the rows were filled from: what a row that cannot say
    // (a choice with nothing chosen) keeps.
    CSettingsValues loaded_;
};

// The message font row edits the 88-byte record of the conversation
// windows through the font dialog's LOGFONT.
LOGFONTW MessageFontToLogFont(const std::vector<BYTE>& record);
std::vector<BYTE> LogFontToMessageFont(const LOGFONTW& font, const std::vector<BYTE>& record);
