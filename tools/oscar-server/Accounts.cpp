/*
 * Turns the account file's text into Account records and back again. ParseAccounts reads the text
 * line by line. Each keyword line applies to the latest account, and buddy, alias and note lines
 * also apply to its latest group or buddy, so the order of lines within an account matters.
 * Results are built in a local vector and handed over only when the whole text parses; the first
 * problem is reported as "line N: reason". FormatAccounts writes a fixed order that ParseAccounts
 * reads back, and WriteAccountsFile stores that text through a temporary file and a rename.
 */
#include "tools/oscar-server/Accounts.h"

#include "aimcc/oscar/ScreenName.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace oscar::server {

namespace {

// Strips spaces, tabs and carriage returns at both ends, so lines of a CRLF file, which is read in
// binary, lose their '\r'. An all-blank line becomes empty.
std::string Trim(const std::string& s)
{
    size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    size_t end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

// Always returns false, so a caller can report and fail in one return statement. The error pointer
// may be null.
bool Fail(std::string* error, int line, const std::string& reason)
{
    if (error)
        *error = "line " + std::to_string(line) + ": " + reason;
    return false;
}

} // namespace

bool ParseAccounts(const std::string& text, std::vector<Account>& accounts, std::string* error)
{
    accounts.clear();
    std::vector<Account> parsed;
    // Screen names already seen, kept in normalised form, so two accounts whose names normalise
    // alike count as a duplicate.
    std::set<std::string> names;
    std::istringstream in(text);
    std::string raw;
    // Counts every line read, blank and comment lines included, so the number in an error matches
    // the line in the file.
    int lineNumber = 0;
    while (std::getline(in, raw)) {
        ++lineNumber;
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        // The keyword runs to the first space or tab, and the value is the trimmed rest. For
        // example, "buddy   Jo Ann " gives "buddy" and "Jo Ann". A lone keyword gives an empty
        // value.
        size_t space = line.find_first_of(" \t");
        std::string keyword = line.substr(0, space);
        std::string value = space == std::string::npos ? std::string() : Trim(line.substr(space));

        if (keyword == "account") {
            if (value.empty())
                return Fail(error, lineNumber, "account without a screen name");
            if (!names.insert(NormalizeScreenName(value)).second)
                return Fail(error, lineNumber, "account \"" + value + "\" is defined twice");
            // An account's password is checked when the next account begins; the last account's
            // password is checked after the loop.
            if (!parsed.empty() && parsed.back().password.empty())
                return Fail(error, lineNumber, "account \"" + parsed.back().screenName + "\" has no password");
            parsed.push_back(Account{});
            parsed.back().screenName = value;
            continue;
        }
        if (parsed.empty())
            return Fail(error, lineNumber, "\"" + keyword + "\" before the first account");
        Account& account = parsed.back();
        if (keyword == "password") {
            if (value.empty())
                return Fail(error, lineNumber, "empty password");
            account.password = value;
        } else if (keyword == "profile") {
            account.profile = value;
        } else if (keyword == "group") {
            if (value.empty())
                return Fail(error, lineNumber, "group without a name");
            account.groups.push_back(AccountGroup{value, {}});
        } else if (keyword == "buddy") {
            if (account.groups.empty())
                return Fail(error, lineNumber, "buddy before the first group");
            if (value.empty())
                return Fail(error, lineNumber, "buddy without a screen name");
            account.groups.back().buddies.push_back(value);
        } else if (keyword == "alias" || keyword == "note") {
            if (account.groups.empty() || account.groups.back().buddies.empty())
                return Fail(error, lineNumber, keyword + " before the first buddy");
            const std::string& buddy = account.groups.back().buddies.back();
            // An alias and a note for the same buddy share one entry only when they follow each
            // other. For example, "alias J" then "note n" under buddy Jo give one entry {Jo, J,
            // n}. Names are compared exactly as written here.
            if (account.details.empty() || account.details.back().buddy != buddy)
                account.details.push_back(BuddyDetails{buddy, {}, {}});
            (keyword == "alias" ? account.details.back().alias : account.details.back().note) = value;
        } else if (keyword == "privacy") {
            // The value must be exactly one digit from 1 to 5: "05" fails on its size, and "6"
            // fails on its value.
            if (value.size() != 1 || value[0] < '1' || value[0] > '5')
                return Fail(error, lineNumber, "privacy must be a mode from 1 to 5");
            account.pdMode = value[0] - '0';
        } else if (keyword == "permit" || keyword == "deny") {
            if (value.empty())
                return Fail(error, lineNumber, keyword + " without a screen name");
            (keyword == "permit" ? account.permit : account.deny).push_back(value);
        } else if (keyword == "script") {
            // The mode is the text before the first space. For "away Out to lunch", substr(4)
            // skips the word "away" and the trimmed rest becomes the message. "away" alone leaves
            // the message empty and fails. After "online", any further words are ignored.
            std::string mode = value.substr(0, value.find(' '));
            if (mode == "online") {
                account.script = ScriptMode::Online;
            } else if (mode == "away") {
                account.script = ScriptMode::Away;
                account.scriptAway = value.size() > 4 ? Trim(value.substr(4)) : std::string();
                if (account.scriptAway.empty())
                    return Fail(error, lineNumber, "script away without a message");
            } else {
                return Fail(error, lineNumber, "script must be \"online\" or \"away <message>\"");
            }
        } else {
            return Fail(error, lineNumber, "unknown keyword \"" + keyword + "\"");
        }
    }
    // The last account is checked here because no later account line exists to check it.
    if (!parsed.empty() && parsed.back().password.empty())
        return Fail(error, lineNumber, "account \"" + parsed.back().screenName + "\" has no password");
    accounts = std::move(parsed);
    return true;
}

bool ReadAccountsFile(const std::string& path, std::vector<Account>& accounts, std::string* error)
{
    // Binary mode keeps line endings as they are; Trim then removes the '\r' from each line.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseAccounts(text.str(), accounts, error);
}

// Emits, for each account: name, password, profile and script, then groups with their buddies and
// details, then privacy, permit and deny. Lines come out in this order whatever order the source
// file used. Comments are not kept, and a pdMode of 0 writes no privacy line.
std::string FormatAccounts(const std::vector<Account>& accounts)
{
    std::string out = "# Accounts of the local OSCAR server (format: tools/oscar-server/README.md)\n";
    for (const Account& account : accounts) {
        out += "\naccount " + account.screenName + "\n";
        out += "password " + account.password + "\n";
        if (!account.profile.empty())
            out += "profile " + account.profile + "\n";
        if (account.script == ScriptMode::Online)
            out += "script online\n";
        else if (account.script == ScriptMode::Away)
            out += "script away " + account.scriptAway + "\n";
        // A buddy's details follow its first line; the file keeps one set per name.
        std::set<std::string> detailed;
        for (const AccountGroup& group : account.groups) {
            out += "group " + group.name + "\n";
            for (const std::string& buddy : group.buddies) {
                out += "buddy " + buddy + "\n";
                // Details go under the first buddy line whose name matches by SameScreenName. The
                // insert into detailed then fails for every later match. As a result, a buddy
                // listed in two groups gets its details once, and of several entries for one name
                // only the first is written.
                for (const BuddyDetails& d : account.details) {
                    if (!SameScreenName(d.buddy, buddy) || !detailed.insert(NormalizeScreenName(buddy)).second)
                        continue;
                    if (!d.alias.empty())
                        out += "alias " + d.alias + "\n";
                    if (!d.note.empty())
                        out += "note " + d.note + "\n";
                }
            }
        }
        if (account.pdMode)
            out += "privacy " + std::to_string(account.pdMode) + "\n";
        for (const std::string& name : account.permit)
            out += "permit " + name + "\n";
        for (const std::string& name : account.deny)
            out += "deny " + name + "\n";
    }
    return out;
}

// Returns false when the temporary file cannot be opened or flushed, or when the rename fails.
bool WriteAccountsFile(const std::string& path, const std::vector<Account>& accounts)
{
    // Written beside and renamed over, so a crash never leaves half a file.
    std::string temp = path + ".tmp";
    {
        // The inner scope closes the stream, so the temporary file is complete and closed before
        // it is renamed.
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file)
            return false;
        file << FormatAccounts(accounts);
        if (!file.flush())
            return false;
    }
#ifdef _WIN32
    std::remove(path.c_str());           // rename does not replace on Windows
#endif
    // A zero result from std::rename means the new file now carries the final name.
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

} // namespace oscar::server
