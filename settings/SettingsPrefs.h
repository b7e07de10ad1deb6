// Where the settings model reads and writes the AIM layer's preferences.
// With an account signed on they go through that account's preferences
// object, so the layer hears of each change (a privacy mode goes to the
// server at once); with none, straight into the settings file in the
// layout the preferences hook reads at the next sign-on.
#pragma once

#include "aimcc/include/AccCore.h"

#include <windows.h>
#include <wrl/client.h>

#include <string>
#include <vector>

class CIni;

class ISettingsPrefs {
public:
    virtual ~ISettingsPrefs() = default;
    // S_OK with the stored text (booleans "-1" / "0"); ACC_E_PREFERENCE_NOT_SET
    // when nothing is stored.
    virtual HRESULT Read(const std::wstring& name, std::wstring& text) = 0;
    virtual HRESULT WriteBool(const std::wstring& name, bool value) = 0;
    virtual HRESULT WriteNumber(const std::wstring& name, long value) = 0;
    virtual HRESULT WriteText(const std::wstring& name, const std::wstring& text) = 0;
    // An empty list erases the preference.
    virtual HRESULT WriteList(const std::wstring& name, const std::vector<std::wstring>& items) = 0;
};

// The settings file itself, through CPreferenceStore.
class CStoreSettingsPrefs : public ISettingsPrefs {
public:
    explicit CStoreSettingsPrefs(const CIni& ini) : ini_(ini) {}
    HRESULT Read(const std::wstring& name, std::wstring& text) override;
    HRESULT WriteBool(const std::wstring& name, bool value) override;
    HRESULT WriteNumber(const std::wstring& name, long value) override;
    HRESULT WriteText(const std::wstring& name, const std::wstring& text) override;
    HRESULT WriteList(const std::wstring& name, const std::vector<std::wstring>& items) override;

private:
    const CIni& ini_;
};

// A signed-on account's preferences object.
class CSessionSettingsPrefs : public ISettingsPrefs {
public:
    explicit CSessionSettingsPrefs(AIMCC::IAccPreferences* prefs) : prefs_(prefs) {}
    HRESULT Read(const std::wstring& name, std::wstring& text) override;
    HRESULT WriteBool(const std::wstring& name, bool value) override;
    HRESULT WriteNumber(const std::wstring& name, long value) override;
    HRESULT WriteText(const std::wstring& name, const std::wstring& text) override;
    HRESULT WriteList(const std::wstring& name, const std::vector<std::wstring>& items) override;

private:
    HRESULT Set(const std::wstring& name, VARIANT& value);
    Microsoft::WRL::ComPtr<AIMCC::IAccPreferences> prefs_;
};

// A stored preference text as a flag: "-1", any other non-zero number,
// "true" and "yes" are on.
bool PreferenceTextIsOn(const std::wstring& text);
