// Sign-on and sign-off sounds over the local server: the buddies the
// account finds on line when it signs on ring nothing, a buddy who goes
// afterwards rings the file the settings name. (A buddy coming later is
// told apart by the second it signed on, which a test cannot wait for: the
// manager's tests show that case.)
#include <winsock2.h>

#include "aim/AIMConnection.h"
#include "aim/AccValues.h"
#include "aim/ConnectionObserver.h"
#include "aim/SoundManager.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "tests/aim/FakeSoundPlayer.h"
#include "tests/common/LiveServer.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

// Alice and Carol each list Bob in a group, and Bob lists nobody. Blank lines separate the
// accounts.
const char kAccounts[] =
    "account Alice Demo\n"
    "password welcome1\n"
    "group Buddies\n"
    "buddy Bob Demo\n"
    "\n"
    "account Bob Demo\n"
    "password welcome2\n"
    "\n"
    "account Carol Smith\n"
    "password welcome3\n"
    "group Friends\n"
    "buddy Bob Demo\n";

class SoundLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The check stops SetUp when Start failed a fatal assertion, since such an assertion
        // returns only from the helper itself.
        server.Start(folder, kAccounts);
        ASSERT_FALSE(HasFatalFailure());
        signOn = folder.File(L"on.wav");
        signOff = folder.File(L"off.mp3");
        // One byte is written to each file so that both paths name files that exist.
        for (const std::wstring& file : {signOn, signOff})
            ASSERT_TRUE(WriteFileBytes(file, "x"));
        // These are written before Create, so the manager is built with both the sign-in and the
        // sign-out entries in place.
        Settings().WriteString(L"Settings.SOUNDS", L"BLSignIn", L"2");
        Settings().WriteString(L"Settings.SOUNDS", L"BLSignInFile", signOn.c_str());
        Settings().WriteString(L"Settings.SOUNDS", L"BLSignOut", L"2");
        Settings().WriteString(L"Settings.SOUNDS", L"BLSignOutFile", signOff.c_str());
        ASSERT_TRUE(sounds.Create());
        SubscribeToConnections(&sounds);
    }
    // Teardown runs in reverse order: the manager is unsubscribed before it is destroyed, and the
    // server stops last.
    void TearDown() override
    {
        UnsubscribeFromConnections(&sounds);
        sounds.Destroy();
        server.Stop();
    }

    TempFolder folder;
    CLiveServer server;
    std::wstring signOn;
    std::wstring signOff;
    // Declared before sounds, which is built with a reference to it, so the player exists first.
    CFakeSoundPlayer player;
    CSoundManager sounds{Settings(), player};
};

TEST_F(SoundLiveTest, BuddiesFoundOnLineAtSignOnRingNothingAndOneWhoLeavesRings)
{
    ASSERT_TRUE(server->SignOn("Bob Demo"));
    CAIMConnection* alice = server.SignOn(L"Alice Demo", L"welcome1");
    ASSERT_TRUE(alice);
    ComPtr<AIMCC::IAccUser> bob;
    ASSERT_HRESULT_SUCCEEDED(alice->Session()->GetUser(ScopedBstr(L"Bob Demo").get(), &bob));
    // LongOr gives -1 while the presence can't be read, so the wait ends only once Alice's session
    // sees Bob with a positive presence.
    ASSERT_TRUE(PumpUntil([&] { return LongOr(bob.Get(), AIMCC::AccUserProp::Presence, -1) > 0; }));
    // Draining the queued messages lets any sound caused by Alice's sign-on arrive before the
    // empty check.
    PumpPending();
    EXPECT_TRUE(player.played.empty()) << "Bob was on before Alice signed on";

    ASSERT_TRUE(server->SignOff("Bob Demo"));
    ASSERT_TRUE(PumpUntil([&] { return player.played.size() == 1; }));
    EXPECT_EQ(signOff, player.played[0].path);
}

} // namespace

namespace {

TEST_F(SoundLiveTest, ABuddyTwoAccountsListLeavesWithOneSound)
{
    ASSERT_TRUE(server->SignOn("Bob Demo"));
    std::vector<ComPtr<AIMCC::IAccUser>> bobs;
    // Signs on both accounts and keeps each session's own user object for Bob.
    for (const auto& [name, password] : {std::pair{L"Alice Demo", L"welcome1"}, {L"Carol Smith", L"welcome3"}}) {
        CAIMConnection* account = server.SignOn(name, password);
        ASSERT_TRUE(account);
        ComPtr<AIMCC::IAccUser> bob;
        ASSERT_HRESULT_SUCCEEDED(account->Session()->GetUser(ScopedBstr(L"Bob Demo").get(), &bob));
        bobs.push_back(bob);
    }
    // True when every account's view of Bob matches online: present means a presence above zero,
    // with -1 when it can't be read.
    auto everyAccountSeesBob = [&](bool online) {
        return std::all_of(bobs.begin(), bobs.end(), [&](const ComPtr<AIMCC::IAccUser>& bob) {
            return (LongOr(bob.Get(), AIMCC::AccUserProp::Presence, -1) > 0) == online;
        });
    };
    ASSERT_TRUE(PumpUntil([&] { return everyAccountSeesBob(true); }));

    ASSERT_TRUE(server->SignOff("Bob Demo"));
    ASSERT_TRUE(PumpUntil([&] { return everyAccountSeesBob(false); }));
    // Both sessions saw Bob leave, yet only one play of the sign-off file may be recorded.
    PumpPending();
    EXPECT_EQ(std::vector<std::wstring>{signOff}, player.PlayedPaths());
}

} // namespace
