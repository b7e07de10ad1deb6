// Appearing idle: the primary account's session is told, through its idle
// properties, to report the chosen minutes, and a buddy signed on with a
// session of its own over the local server sees the account idle that long,
// then active again. Nothing moves while the account is signed off.
#include <winsock2.h>

#include "aim/Accounts.h"
#include "aim/AccValues.h"
#include "aim/IdleController.h"
#include "aim/PreferenceStore.h"
#include "aim/UserPrefs.h"
#include "aimcc/include/AccHelpers.h"
#include "base/AppState.h"
#include "base/ComTypes.h"
#include "tests/common/LiveServer.h"
#include "tests/common/TestSupport.h"

#include "tools/oscar-server/OscarServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Microsoft::WRL::ComPtr;

const char kAccounts[] =
    "account Alice Demo\n"
    "password welcome1\n"
    "group Buddies\n"
    "buddy Bob Demo\n"
    "\n"
    "account Bob Demo\n"
    "password welcome2\n"
    "group Buddies\n"
    "buddy Alice Demo\n";

class IdleControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.Start(folder, kAccounts);
        ASSERT_FALSE(HasFatalFailure());
        Settings().WriteInt(L"Status", L"IdleTime", 10);
    }
    void TearDown() override
    {
        IdleController().SetAppearIdle(false);
        if (bob) {
            bob->SignOff();
            bob.Reset();
        }
        server.Stop();
    }

    // Bob signs on with a session of the layer the client has loaded, and
    // watches Alice from his buddy list.
    void SignOnBob()
    {
        ASSERT_HRESULT_SUCCEEDED(AIMCC::AccCreateSession(bob.GetAddressOf()));
        ComPtr<CUserPrefs> prefs = CUserPrefs::Create();
        ASSERT_TRUE(prefs);
        ASSERT_HRESULT_SUCCEEDED(bob->put_PrefsHook(prefs.Get()));
        ASSERT_HRESULT_SUCCEEDED(bob->put_Identity(ScopedBstr(L"Bob Demo").get()));
        ASSERT_HRESULT_SUCCEEDED(bob->SignOn(ScopedBstr(L"welcome2").get()));
        ASSERT_HRESULT_SUCCEEDED(bob->GetUser(ScopedBstr(L"Alice Demo").get(), &alice));
        ASSERT_TRUE(PumpUntil([&] { return AlicePresence() == AIMCC::AccPresence::Available; }));
    }
    long AlicePresence() const { return LongOr(alice.Get(), AIMCC::AccUserProp::Presence, -1); }
    long AliceIdleSeconds() const { return LongOr(alice.Get(), AIMCC::AccUserProp::IdleTime, -1); }

    ComPtr<AIMCC::IAccSession> bob;
    ComPtr<AIMCC::IAccUser> alice;   // as Bob's session knows her

    TempFolder folder;
    CLiveServer server;
};

TEST_F(IdleControllerTest, ABuddySeesTheChosenMinutesWhileAppearingIdleAndNotAfter)
{
    // Signed off: the choice changes nothing, then or at the next sign-on.
    IdleController().SetAppearIdle(true);
    EXPECT_FALSE(IdleController().AppearingIdle());

    SignOnPrimary(L"Alice Demo", L"welcome1");
    ASSERT_TRUE(PumpUntil([] { return IsPrimaryOnline(); }));
    EXPECT_FALSE(IdleController().AppearingIdle());
    SignOnBob();
    ASSERT_FALSE(HasFatalFailure());

    // What the file holds is kept within the offered range before it goes
    // out; 0 minutes is still idle, for less than a minute.
    const struct {
        const wchar_t* stored;
        long minutes;
    } cases[] = {{L"10", 10}, {L"2000000000", 90}, {L"-5", 0}};
    for (const auto& c : cases) {
        Settings().WriteString(L"Status", L"IdleTime", c.stored);
        IdleController().SetAppearIdle(true);
        EXPECT_TRUE(IdleController().AppearingIdle()) << c.stored;
        ASSERT_TRUE(PumpUntil([&] { return AlicePresence() == AIMCC::AccPresence::Idle; })) << c.stored;
        const long seen = AliceIdleSeconds();
        EXPECT_GE(seen, c.minutes * 60 + (c.minutes == 0 ? 1 : 0)) << c.stored;
        EXPECT_LT(seen, c.minutes * 60 + 60) << c.stored;

        IdleController().SetAppearIdle(false);
        EXPECT_FALSE(IdleController().AppearingIdle()) << c.stored;
        ASSERT_TRUE(PumpUntil([&] { return AlicePresence() == AIMCC::AccPresence::Available; })) << c.stored;
        EXPECT_EQ(0, AliceIdleSeconds()) << c.stored;
    }
}

TEST(IdleMinutesTest, StoredValuesAreKeptWithinTheOfferedRange)
{
    TempFolder folder;
    Settings().SetPath(folder.File(L"Velmora.ini").c_str());
    const struct {
        const wchar_t* stored;
        int minutes;
    } cases[] = {{L"10", 10}, {L"-5", 0}, {L"90", 90}, {L"2000000000", 90}, {L"junk", 0}};
    for (const auto& c : cases) {
        Settings().WriteString(L"Status", L"IdleTime", c.stored);
        EXPECT_EQ(c.minutes, IdleMinutesSetting()) << c.stored;
    }
    Settings().SetPath(nullptr);
}

} // namespace
