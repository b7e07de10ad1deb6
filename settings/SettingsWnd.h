// CSettingsWnd: the settings window. A list of the pages on the left, one
// CSettingsPaneWnd per page on the right (all built when the window is made
// and kept until it closes), and OK, Cancel and Apply. Its values come from
// a CSettingsModel loaded for the first signed-on account (the plain
// sections while none is on line); Apply writes what the user changed
// through it, with the layer's preferences going through that account, or
// straight into the settings file while no account is on line.
#pragma once

#include "settings/SettingsModel.h"
#include "settings/SettingsPaneWnd.h"
#include "settings/SettingsPrefs.h"
#include "ui/SubclsWnd.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the settings window needs from the rest of the program.
struct SettingsWindowServices {
    SettingsEffects effects;
    std::function<void(const std::wstring& file)> playSound;
    // After an apply that wrote something: open windows read their settings
    // again.
    std::function<void()> applied;
};

class CSettingsWnd : public CSubclsWnd, private ISettingsPaneHost {
public:
    enum ControlId : int { kOkId = 100, kCancelId = 101, kApplyId = 102, kPageListId = 103 };
    static constexpr int kClientWidth = 632;
    static constexpr int kClientHeight = 470;

    CSettingsWnd() = default;
    ~CSettingsWnd() override;

    void SetServices(SettingsWindowServices services) { services_ = std::move(services); }

    // Makes the window when needed, with every page (`pages` empty) or the
    // listed ones, selects `firstPage`, shows it and focuses the page list.
    bool Open(int firstPage, const std::vector<int>& pages = {});
    bool Apply();
    void Close();

    // The page shown, 0 when none.
    int CurrentPage() const;
    CSettingsPaneWnd* Pane(int page) const;
    const CSettingsModel* Model() const { return model_.get(); }

protected:
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool Build(const std::vector<int>& pages);
    bool CreateControls(HWND hwnd);
    void ShowPage(int page);
    void OnCommand(WORD id, WORD code);

    // ISettingsPaneHost
    void RowChanged(int page, int id) override;
    void RowClicked(int page, int id) override;
    bool RowAvailable(int page, int id) override;
    std::vector<std::wstring> ListEntries(int page, int id) override;
    bool EditList(int page, int id, bool add, const std::wstring& text) override;
    void PlaySound(const std::wstring& file) override;
    void SetOwnIconFromRow();

    bool EditAdditionalAccounts(bool add, const std::wstring& text);
    bool EditPrivacyList(int id, bool add, const std::wstring& text);
    std::wstring AdditionalAccountsOwner() const;

    SettingsWindowServices services_;
    std::unique_ptr<ISettingsPrefs> prefs_;
    std::unique_ptr<CSettingsModel> model_;
    // The first signed-on account, whose preferences and sections are edited.
    Microsoft::WRL::ComPtr<AIMCC::IAccSession> session_;
    std::vector<std::unique_ptr<CSettingsPaneWnd>> panes_;
    HWND pageList_ = nullptr;
    HWND applyButton_ = nullptr;
};
