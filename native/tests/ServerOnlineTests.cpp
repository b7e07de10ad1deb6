// What keeps a session on line, on the core with its clock driven by hand:
// rate classes metered per connection (warning, limited and dropped, clear
// again, disconnected only past the last level), a connection dropped as by
// a network failure, and a session moved to a new connection by migration.
#include "native/tests/TestClient.h"
#include "tools/oscar-server/ControlCommands.h"
#include "tools/oscar-server/ServerCore.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

using namespace oscar;
using namespace oscar::server;
using namespace std::chrono_literals;

namespace {

const char kAccounts[] = "account Alice\npassword alicepw\ngroup Buddies\nbuddy Bob\n"
                         "account Bob\npassword bobpw\ngroup Buddies\nbuddy Alice\n";

// Ten IMs a second on average: window 10, warned below a 110 ms average gap,
// limited below 100, cut off below 50; a fresh connection starts at 1000.
const RateLimit kTenPerSecond{3, 10, 120, 110, 100, 50, 1000};

class ServerOnlineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<Account> accounts;
        std::string error;
        ASSERT_TRUE(ParseAccounts(kAccounts, accounts, &error)) << error;
        core = std::make_unique<ServerCore>(accounts);
        core->SetClock([this] { return now; });
        core->SetRateLimit(kTenPerSecond);
        core->SetBosAddress("127.0.0.1:5190");
        bob = SignOn("Bob", "bobpw");
        alice = SignOn("Alice", "alicepw");
    }

    std::unique_ptr<TestClient> SignOn(const std::string& name, const std::string& password)
    {
        auto client = std::make_unique<TestClient>(*core);
        bucp::LoginResponse login = client->Login(0, name, password);
        EXPECT_TRUE(login.Succeeded()) << name;
        EXPECT_TRUE(client->SignOnBos(login)) << name;
        return client;
    }

    void SendIm(const std::string& text)
    {
        icbm::InstantMessage im = icbm::InstantMessage::FromUtf8(text);
        alice->Send(icbm::MakeImToHost(++cookie, "Bob", im));
    }

    // The texts Bob has received so far, in order.
    std::vector<std::string> BobsMessages()
    {
        std::vector<std::string> texts;
        icbm::ChannelMsgToClient message;
        while (bob->Expect(message, 0)) {
            icbm::InstantMessage im;
            EXPECT_TRUE(icbm::ImFromTlvs(message.tlvs, im));
            texts.push_back(im.TextUtf8());
        }
        return texts;
    }

    std::vector<uint16_t> RateCodes()
    {
        std::vector<uint16_t> codes;
        oservice::RateParamChange change;
        while (alice->Expect(change, 0)) {
            EXPECT_EQ(kTenPerSecond.id, change.rateClass.id);
            codes.push_back(change.code);
        }
        return codes;
    }

    ServerCore::Clock::time_point now = ServerCore::Clock::now();
    std::unique_ptr<ServerCore> core;
    std::unique_ptr<TestClient> alice;
    std::unique_ptr<TestClient> bob;
    uint64_t cookie = 0;
};

TEST_F(ServerOnlineTest, TheAnnouncedClassIsTheOneEnforced)
{
    TestClient client(*core);
    bucp::LoginResponse login = client.Login(0, "Bob", "bobpw");
    ASSERT_TRUE(login.Succeeded());
    ASSERT_TRUE(client.Connect(0));
    SignonFrame signon;
    signon.tlvs.Add(signon::kTagCookie, login.cookie);
    client.SendFrame(flap::kSignon, Encode(signon));
    client.Send(oservice::ClientVersions{{{{1, 4}}}});
    client.SendEmpty(oservice::kRateParamsQuery);
    oservice::RateParamsReply rates;
    ASSERT_TRUE(client.Expect(rates));
    bool found = false;
    for (size_t i = 0; i < rates.classes.size(); ++i) {
        if (rates.classes[i].id != kTenPerSecond.id)
            continue;
        found = true;
        EXPECT_EQ(10u, rates.classes[i].windowSize);
        EXPECT_EQ(110u, rates.classes[i].alertLevel);
        EXPECT_EQ(100u, rates.classes[i].limitLevel);
        EXPECT_EQ(50u, rates.classes[i].disconnectLevel);
        const std::vector<SnacId>& members = rates.groups[i].members;
        EXPECT_NE(std::find(members.begin(), members.end(), icbm::kChannelMsgToHost), members.end());
    }
    EXPECT_TRUE(found);
}

TEST_F(ServerOnlineTest, TooFastIsWarnedThenDroppedThenClearAgain)
{
    // 60 ms apart pulls the average down from 1000: a warning first, then
    // the limit, where messages stop arriving without an answer.
    int sent = 0;
    std::vector<uint16_t> codes;
    while (codes.size() < 2 && sent < 100) {
        now += 60ms;
        SendIm("m" + std::to_string(++sent));
        for (uint16_t code : RateCodes())
            codes.push_back(code);
    }
    ASSERT_EQ((std::vector<uint16_t>{oservice::ratecode::kWarning, oservice::ratecode::kLimited}), codes);
    const size_t delivered = BobsMessages().size();
    EXPECT_EQ(static_cast<size_t>(sent - 1), delivered);   // the one that hit the limit is gone
    EXPECT_EQ(1u, core->CountsOf("Alice").dropped);
    EXPECT_FALSE(alice->Holds(SnacId{foodgroup::kIcbm, kSubgroupError}));

    // Still limited while the average is below "clear", however slowly it rises.
    now += 100ms;
    SendIm("still too soon");
    EXPECT_TRUE(BobsMessages().empty());
    EXPECT_TRUE(RateCodes().empty());
    // A long pause brings it back over "clear": delivered, and told.
    now += 2s;
    SendIm("after a pause");
    EXPECT_EQ((std::vector<std::string>{"after a pause"}), BobsMessages());
    EXPECT_EQ((std::vector<uint16_t>{oservice::ratecode::kClear}), RateCodes());
    EXPECT_FALSE(alice->WaitClosed(0));
    EXPECT_TRUE(core->IsOnline("Alice"));
    EXPECT_EQ(2u, core->CountsOf("Alice").rateWarnings);
}

TEST_F(ServerOnlineTest, PacedAtTheRateEverythingArrivesInOrder)
{
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) {
        now += 110ms;
        expected.push_back("burst " + std::to_string(i));
        SendIm(expected.back());
    }
    EXPECT_EQ(expected, BobsMessages());
    EXPECT_TRUE(RateCodes().empty());
    EXPECT_EQ(50u, core->CountsOf("Alice").Snacs(icbm::kChannelMsgToHost));
}

TEST_F(ServerOnlineTest, OnlyPastTheDisconnectLevelTheConnectionEnds)
{
    // A flood with no gaps at all: warned, limited, and cut off once the
    // average falls under the last level, with Bob seeing Alice leave.
    int sent = 0;
    while (!alice->WaitClosed(0) && sent < 200) {
        SendIm("flood");
        ++sent;
    }
    EXPECT_TRUE(alice->WaitClosed(0));
    EXPECT_GT(sent, 10);
    EXPECT_FALSE(core->IsOnline("Alice"));
    EXPECT_TRUE(alice->signoffs.empty());
    buddy::Departed departed;
    ASSERT_TRUE(bob->Expect(departed, 0));
    EXPECT_EQ("alice", departed.user.screenName);
}

TEST_F(ServerOnlineTest, DropEndsTheConnectionWithoutASignoff)
{
    std::string error;
    ASSERT_TRUE(core->Drop("Alice", &error)) << error;
    EXPECT_TRUE(alice->WaitClosed(0));
    EXPECT_TRUE(alice->signoffs.empty());
    EXPECT_FALSE(core->IsOnline("Alice"));
    buddy::Departed departed;
    ASSERT_TRUE(bob->Expect(departed, 0));
    // Dropping someone not signed on, or a scripted user with no connection, says why.
    EXPECT_FALSE(core->Drop("Alice", &error));
    ASSERT_TRUE(core->SignOn("Alice", &error));
    EXPECT_FALSE(core->Drop("Alice", &error));
    EXPECT_NE(std::string::npos, error.find("no connection"));
}

TEST_F(ServerOnlineTest, MigrationMovesTheSessionWithoutADeparture)
{
    std::string error;
    ASSERT_TRUE(core->Migrate("Alice", &error)) << error;
    oservice::PauseRequest pause;
    ASSERT_TRUE(alice->Expect(pause, 0));
    // Nothing moves until the client says it has paused.
    EXPECT_FALSE(alice->Holds(oservice::kMigrateGroups));
    alice->Send(oservice::PauseAck{{{foodgroup::kOservice, foodgroup::kIcbm}}});
    oservice::MigrateGroups migrate;
    ASSERT_TRUE(alice->Expect(migrate, 0));
    EXPECT_EQ("127.0.0.1:5190", migrate.address);

    TestClient moved(*core);
    ASSERT_TRUE(moved.Connect(0));
    SignonFrame signon;
    signon.tlvs.Add(signon::kTagCookie, migrate.cookie);
    moved.SendFrame(flap::kSignon, Encode(signon));
    oservice::HostOnline online;
    ASSERT_TRUE(moved.Expect(online, 0));
    EXPECT_TRUE(alice->WaitClosed(0));
    EXPECT_TRUE(alice->signoffs.empty());
    EXPECT_TRUE(core->IsOnline("Alice"));
    EXPECT_FALSE(bob->Holds(buddy::kDeparted));

    // The moved session carries on: Bob's message reaches the new connection.
    bob->Send(icbm::MakeImToHost(7, "Alice", icbm::InstantMessage::FromUtf8("still there?")));
    icbm::ChannelMsgToClient message;
    ASSERT_TRUE(moved.Expect(message, 0));
    // The migration cookie was good for one connection only.
    TestClient again(*core);
    ASSERT_TRUE(again.Connect(0));
    again.SendFrame(flap::kSignon, Encode(signon));
    EXPECT_TRUE(again.WaitClosed(0));
}

TEST_F(ServerOnlineTest, ControlCommandsForStayingOnline)
{
    struct Case {
        const char* line;
        const char* answerStart;
    } cases[] = {
        {"rate 3 10 120 110 100 50", "error usage: rate"},
        {"rate 0 10 120 110 100 50 1000", "error usage: rate"},
        {"rate 3 10 120 110 100 50 1000", "ok"},
        {"drop Nobody", "error"},
        {"migrate", "error usage: migrate"},
        {"counts Nobody", "error no account"},
        {"migrate Bob", "ok"},
        {"drop Bob", "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string answer = RunControlCommand(*core, c.line).text;
        EXPECT_EQ(0u, answer.rfind(c.answerStart, 0)) << answer;
    }
    alice->SendFrame(flap::kKeepAlive, {});
    alice->SendFrame(flap::kKeepAlive, {});
    const std::string counts = RunControlCommand(*core, "counts Alice").text;
    EXPECT_NE(std::string::npos, counts.find("snac 01,02 1\n")) << counts;
    EXPECT_NE(std::string::npos, counts.find("keepalive 2\n")) << counts;
    EXPECT_NE(std::string::npos, counts.find("dropped 0\nok\n")) << counts;
}

} // namespace
