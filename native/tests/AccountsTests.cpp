/*
 * Checks the test server's account file reader and writer. ParseAccounts reads keyword lines into
 * Account records: groups with buddies, per-buddy alias and note, privacy mode with permit and
 * deny lists, and an optional script. FormatAccounts writes those records as text that parses back
 * to the same formatted output. On failure the error names the line, counted from 1, and the
 * output vector is left empty. The last test loads the file named by VLM_DEMO_ACCOUNTS through
 * ReadAccountsFile and checks what the demo needs to hold.
 */
#include "aimcc/oscar/ScreenName.h"
#include "tools/oscar-server/Accounts.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace oscar::server;

namespace {

TEST(Accounts, ParsesListsAndScripts)
{
    // The input mixes a comment line, a blank line, values that contain spaces, a line indented
    // and padded with a carriage return, a group with no buddies, and both script forms, so one
    // parse covers each tolerance.
    const char text[] =
        "# comment\n"
        "\n"
        "account Alice Demo\n"
        "password pass word\n"
        "profile <b>hi</b>\n"
        "group Buddies\n"
        "buddy Bob Demo\n"
        "  buddy   Carol  \r\n"
        "group Empty\n"
        "account Bot\n"
        "password x\n"
        "script away Out to lunch\n"
        "account Echo\n"
        "password y\n"
        "script online\n";
    std::vector<Account> accounts;
    std::string error;
    ASSERT_TRUE(ParseAccounts(text, accounts, &error)) << error;
    ASSERT_EQ(3u, accounts.size());
    const Account& alice = accounts[0];
    // A value is the whole rest of the line after the keyword, so the inner space of "Alice Demo"
    // and "pass word" is kept.
    EXPECT_EQ("Alice Demo", alice.screenName);
    EXPECT_EQ("pass word", alice.password);
    EXPECT_EQ("<b>hi</b>", alice.profile);
    // An account with no script line defaults to None.
    EXPECT_EQ(ScriptMode::None, alice.script);
    ASSERT_EQ(2u, alice.groups.size());
    EXPECT_EQ("Buddies", alice.groups[0].name);
    // The line "  buddy   Carol  \r" gives "Carol": leading blanks, the run of spaces after the
    // keyword, trailing spaces and the CR are all dropped.
    EXPECT_EQ((std::vector<std::string>{"Bob Demo", "Carol"}), alice.groups[0].buddies);
    // "group Empty" still makes a group even though no buddy follows it.
    EXPECT_TRUE(alice.groups[1].buddies.empty());
    EXPECT_EQ(ScriptMode::Away, accounts[1].script);
    EXPECT_EQ("Out to lunch", accounts[1].scriptAway);
    EXPECT_EQ(ScriptMode::Online, accounts[2].script);

    // The comment and blank lines are not kept, so the round trip compares formatted text with
    // formatted text rather than with the input.
    std::vector<Account> again;
    ASSERT_TRUE(ParseAccounts(FormatAccounts(accounts), again, &error)) << error;
    EXPECT_EQ(FormatAccounts(accounts), FormatAccounts(again));
    EXPECT_EQ(alice.groups[0].buddies, again[0].groups[0].buddies);
}

// What a buddy list holds beyond its buddies: alias and note after a buddy,
// the privacy mode and the permit and deny names of the account.
TEST(Accounts, KeepsAliasesNotesAndPrivacy)
{
    const char text[] =
        "account Alice\npassword p\n"
        "group Buddies\nbuddy Bob\nalias Bobby B\nnote met at work\nbuddy Carol\n"
        "group Work\nbuddy Bob\n"
        "privacy 4\npermit Dave\ndeny Mallory\ndeny Eve Ill\n";
    std::vector<Account> accounts;
    std::string error;
    ASSERT_TRUE(ParseAccounts(text, accounts, &error)) << error;
    const Account& alice = accounts[0];
    // Bob is listed in two groups but has one details entry, and Carol, with no alias or note, has
    // none.
    ASSERT_EQ(1u, alice.details.size());
    EXPECT_EQ("Bob", alice.details[0].buddy);
    EXPECT_EQ("Bobby B", alice.details[0].alias);
    EXPECT_EQ("met at work", alice.details[0].note);
    EXPECT_EQ(4, alice.pdMode);
    EXPECT_EQ(std::vector<std::string>{"Dave"}, alice.permit);
    EXPECT_EQ((std::vector<std::string>{"Mallory", "Eve Ill"}), alice.deny);
    // Written once, after the buddy's first line, and read back the same.
    std::string formatted = FormatAccounts(accounts);
    // Details are written once, directly after Bob's line in the first group, and are not repeated
    // under Work.
    EXPECT_NE(std::string::npos, formatted.find("buddy Bob\nalias Bobby B\nnote met at work\nbuddy Carol\n"));
    std::vector<Account> again;
    ASSERT_TRUE(ParseAccounts(formatted, again, &error)) << error;
    EXPECT_EQ(formatted, FormatAccounts(again));
}

TEST(Accounts, ErrorsNameTheLine)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"buddy x\n", "line 1: \"buddy\" before the first account"},
        {"account A\npassword p\nbuddy B\n", "line 3: buddy before the first group"},
        {"account A\npassword p\naccount a\n", "line 3: account \"a\" is defined twice"},
        {"account A B\npassword p\naccount ab\n", "line 3: account \"ab\" is defined twice"},
        {"account A\naccount B\npassword p\n", "line 2: account \"A\" has no password"},
        {"account A\n", "line 1: account \"A\" has no password"},
        {"account\n", "line 1: account without a screen name"},
        {"account A\npassword p\nscript sideways\n", "line 3: script must be \"online\" or \"away <message>\""},
        {"account A\npassword p\nscript away\n", "line 3: script away without a message"},
        {"account A\npassword p\nfrobnicate\n", "line 3: unknown keyword \"frobnicate\""},
        {"account A\npassword p\ngroup\n", "line 3: group without a name"},
        {"account A\npassword p\nalias Bobby\n", "line 3: alias before the first buddy"},
        {"account A\npassword p\ngroup G\nnote hi\n", "line 4: note before the first buddy"},
        {"account A\npassword p\nprivacy 6\n", "line 3: privacy must be a mode from 1 to 5"},
        {"account A\npassword p\nprivacy four\n", "line 3: privacy must be a mode from 1 to 5"},
        {"account A\npassword p\ndeny\n", "line 3: deny without a screen name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The vector starts with one element so that the emptiness check below proves a failed
        // parse clears its output.
        std::vector<Account> accounts(1);
        std::string error;
        EXPECT_FALSE(ParseAccounts(c.text, accounts, &error));
        EXPECT_EQ(c.error, error);
        EXPECT_TRUE(accounts.empty());
    }
}

TEST(Accounts, DemoFileHasTwoMutualBuddiesAndScriptedOnes)
{
    std::vector<Account> accounts;
    std::string error;
    ASSERT_TRUE(ReadAccountsFile(VLM_DEMO_ACCOUNTS, accounts, &error)) << error;
    // SameScreenName lets a buddy entry match an account whose name differs only in case or
    // spacing.
    auto lists = [](const Account& a, const std::string& name) {
        for (const AccountGroup& g : a.groups)
            for (const std::string& b : g.buddies)
                if (oscar::SameScreenName(b, name))
                    return true;
        return false;
    };
    // Only unscripted accounts count, and each ordered pair (a, b) is counted separately.
    int mutualPairs = 0;
    for (const Account& a : accounts)
        for (const Account& b : accounts)
            if (&a != &b && a.script == ScriptMode::None && b.script == ScriptMode::None &&
                lists(a, b.screenName) && lists(b, a.screenName))
                ++mutualPairs;
    EXPECT_GE(mutualPairs, 2);           // each pair is seen from both sides
    EXPECT_TRUE(std::any_of(accounts.begin(), accounts.end(), [](const Account& a) { return a.script == ScriptMode::Online; }));
    EXPECT_TRUE(std::any_of(accounts.begin(), accounts.end(), [](const Account& a) { return a.script == ScriptMode::Away; }));
    // Every name in the demo file must pass the AIM screen-name rule, not just the ones listed as
    // buddies.
    for (const Account& a : accounts)
        EXPECT_TRUE(oscar::IsValidAimScreenName(a.screenName)) << a.screenName;
}

} // namespace
