// The accounts that sign on together with the primary one, as the
// connection page edits them. The AIM layer keeps them as preferences of the
// primary account: the list "aimcc.accounts.additional.<name>" (the
// primary's session property 1) and, for each listed account, its password
// protected under "aimcc.accounts.password.<name>", with the names in the
// layer's normalised form (no blanks, lower case). Editing writes the
// settings file directly, so the list is right at the next sign-on whether
// or not an account is on line now.
#pragma once

#include <string>
#include <vector>

class CIni;

// The layer's form of a screen name: blanks removed, lower case.
std::wstring NormalizedScreenName(const std::wstring& screenName);

std::wstring AdditionalAccountsPreference(const std::wstring& primary);
std::wstring AccountPasswordPreference(const std::wstring& account);

enum class AddAccountResult { Added, NoPrimary, BadName, SameAsPrimary, AlreadyListed, NoPassword, NotStored };

class CAdditionalAccounts {
public:
    CAdditionalAccounts(const CIni& ini, std::wstring primary) : ini_(ini), primary_(std::move(primary)) {}

    // The listed names as they were typed.
    std::vector<std::wstring> Names() const;
    // Lists the account after the others and keeps its password protected.
    AddAccountResult Add(const std::wstring& screenName, const std::wstring& password) const;
    // Takes the account off the list and forgets its password; false when it
    // was not listed.
    bool Remove(const std::wstring& screenName) const;

private:
    const CIni& ini_;
    std::wstring primary_;
};
