// The local server over real loopback sockets, driven by the test client:
// login outcomes, presence between two users, IMs and typing both ways,
// away messages, buddy-list edits, and a buddy scripted through the
// in-process API and through the text control channel.
#include "native/tests/CodecTestSupport.h"
#include "native/tests/TestClient.h"
#include "tools/oscar-server/OscarServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

using namespace oscar;
using namespace oscar::server;

namespace {

// Account order matters: saved[1] is Bob and saved[5] is Busy Bee. Alice has two groups, Buddies
// and then Work; Scripty has a profile; Dave has no groups. Busy Bee and Echo have script lines,
// which DemoBuddiesAnswer relies on.
const char kAccounts[] =
    "account Alice Demo\npassword alicepw\ngroup Buddies\nbuddy Bob Demo\nbuddy Scripty\ngroup Work\nbuddy Carol\n"
    "account Bob Demo\npassword bobpw\ngroup Buddies\nbuddy Alice Demo\nbuddy Scripty\n"
    "account Carol\npassword carolpw\ngroup Buddies\nbuddy Alice Demo\n"
    "account Scripty\npassword scriptpw\nprofile <b>I am a script</b>\ngroup Buddies\nbuddy Alice Demo\n"
    "account Dave\npassword davepw\n"
    "account Busy Bee\npassword busypw\nscript away Gone fishing\n"
    "account Echo\npassword echopw\nscript online\n";

// SetUp only parses the accounts. Each test starts the server itself through StartServer, so it
// can pass Options first.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(ParseAccounts(kAccounts, accounts, &error)) << error;
    }

    void StartServer(OscarServer::Options options = {})
    {
        // The control port is set to 0 even when the caller passed Options, so the server always
        // chooses it; ControlPort() reports the one it chose.
        options.controlPort = 0;
        server = std::make_unique<OscarServer>(accounts, options);
        std::string error;
        ASSERT_TRUE(server->Start(&error)) << error;
    }

    // As in the privacy tests: a login connection yields the cookie, then a second client signs on
    // to BOS. A failure also reports the login error code.
    std::unique_ptr<TestClient> SignOn(const std::string& name, const std::string& password)
    {
        TestClient login;
        bucp::LoginResponse response = login.Login(server->LoginPort(), name, password);
        EXPECT_TRUE(response.Succeeded()) << name << ": error " << response.errorCode;
        auto client = std::make_unique<TestClient>();
        EXPECT_TRUE(client->SignOnBos(response)) << name;
        return client;
    }

    std::unique_ptr<TestClient> Alice() { return SignOn("Alice Demo", "alicepw"); }
    std::unique_ptr<TestClient> Bob() { return SignOn("Bob Demo", "bobpw"); }

    // Only an exact match with the display form counts here. Arrivals for other users are skipped,
    // and the first match is returned. When none comes, the test fails and an empty UserInfo is
    // returned.
    static UserInfo ExpectArrival(TestClient& client, const std::string& name)
    {
        buddy::Arrived arrived;
        while (client.Expect(arrived))
            if (arrived.user.screenName == name)
                return arrived.user;
        ADD_FAILURE() << "no arrival of " << name;
        return {};
    }

    // Departures carry the normalised name, so callers pass forms such as "bobdemo", compared
    // exactly.
    static void ExpectDeparture(TestClient& client, const std::string& normalizedName)
    {
        buddy::Departed departed;
        while (client.Expect(departed))
            if (departed.user.screenName == normalizedName)
                return;
        ADD_FAILURE() << "no departure of " << normalizedName;
    }

    // By default a host ack is requested and the cookie is 0x1122334455667788, the value
    // ImBothWaysWithTyping expects back. Returns the request ID from Send.
    static uint32_t SendIm(TestClient& from, const std::string& to, const std::string& text, bool requestAck = true,
                           bool autoResponse = false, uint64_t cookie = 0x1122334455667788ull)
    {
        icbm::InstantMessage im = icbm::InstantMessage::FromUtf8(text);
        im.requestHostAck = requestAck;
        im.autoResponse = autoResponse;
        return from.Send(icbm::MakeImToHost(cookie, to, im));
    }

    static bool ExpectHostAck(TestClient& client)
    {
        icbm::HostAck ack;
        return client.Expect(ack);
    }

    // Decodes the next channel message into an InstantMessage; if message is non-null, the whole
    // received message is copied there too.
    static icbm::InstantMessage ExpectIm(TestClient& client, icbm::ChannelMsgToClient* message = nullptr)
    {
        icbm::ChannelMsgToClient received;
        icbm::InstantMessage im;
        EXPECT_TRUE(client.Expect(received));
        EXPECT_TRUE(icbm::ImFromTlvs(received.tlvs, im));
        if (message)
            *message = received;
        return im;
    }

    std::vector<Account> accounts;
    std::unique_ptr<OscarServer> server;
};

TEST_F(ServerTest, LoginOutcomes)
{
    StartServer();
    struct Case {
        const char* name;
        const char* password;
        bool weakHash;
        uint16_t error;                  // 0: success
        const char* formatted;
    } cases[] = {
        {"Alice Demo", "alicepw", false, 0, "Alice Demo"},
        {"ALICEDEMO", "alicepw", false, 0, "Alice Demo"},       // names compare without case and spaces
        {"Alice Demo", "alicepw", true, 0, "Alice Demo"},       // older clients' hash
        {"Alice Demo", "wrong", false, bucp::loginerror::kWrongPassword, "Alice Demo"},
        {"Alice Demo", "ALICEPW", false, bucp::loginerror::kWrongPassword, "Alice Demo"},
        {"Nobody Here", "x", false, bucp::loginerror::kInvalidNameOrPassword, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.password);
        TestClient client;
        // A new connection for each case; weakHash selects the older password hash.
        bucp::LoginResponse response = client.Login(server->LoginPort(), c.name, c.password, c.weakHash);
        EXPECT_EQ(c.error, response.errorCode);
        EXPECT_EQ(c.error == 0, response.Succeeded());
        EXPECT_EQ(c.formatted, response.screenName);
        if (c.error == 0) {
            // A successful login points to the BOS port on loopback and carries a non-empty
            // cookie.
            EXPECT_EQ("127.0.0.1:" + std::to_string(server->BosPort()), response.bosAddress);
            EXPECT_FALSE(response.cookie.empty());
        }
        // Either way the login connection ends, after an empty signoff frame.
        EXPECT_TRUE(client.WaitClosed());
        // Exactly one signoff frame, with an empty payload, whether the login succeeded or failed.
        ASSERT_EQ(1u, client.signoffs.size());
        EXPECT_TRUE(client.signoffs[0].payload.empty());
    }
}

TEST_F(ServerTest, CookiesAreCheckedAndGoodOnce)
{
    StartServer();
    TestClient login;
    bucp::LoginResponse response = login.Login(server->LoginPort(), "Alice Demo", "alicepw");
    ASSERT_TRUE(response.Succeeded());

    bucp::LoginResponse forged = response;
    // Flipping the cookie's first byte makes a forged cookie. It must be refused without
    // HostOnline, before the real cookie is first used.
    forged.cookie[0] ^= 0xFF;
    TestClient bad;
    EXPECT_FALSE(bad.SignOnBos(forged));
    EXPECT_TRUE(bad.WaitClosed());
    EXPECT_FALSE(bad.Holds(oservice::kHostOnline));

    TestClient first;
    EXPECT_TRUE(first.SignOnBos(response));
    TestClient again;
    // A cookie already used to sign on is refused the second time.
    EXPECT_FALSE(again.SignOnBos(response));
    EXPECT_TRUE(again.WaitClosed());
}

TEST_F(ServerTest, BuddiesSeeEachOtherArriveAndLeave)
{
    StartServer();
    auto alice = Alice();
    auto bob = Bob();

    UserInfo bobSeen = ExpectArrival(*alice, "Bob Demo");
    // Bob's arrival carries the free flag and a sign-on time, and he is not away.
    EXPECT_TRUE(bobSeen.Flags() & userinfo::kFlagFree);
    EXPECT_FALSE(bobSeen.IsAway());
    EXPECT_TRUE(bobSeen.SignonTime().has_value());
    UserInfo aliceSeen = ExpectArrival(*bob, "Alice Demo");
    EXPECT_FALSE(aliceSeen.IsAway());

    // Closing Bob's connection is enough for Alice to get a departure.
    bob->Close();
    // Departures carry the normalised name.
    ExpectDeparture(*alice, "bobdemo");

    // Carol and Scripty are on Alice's list but not signed on: no arrival for them.
    ASSERT_TRUE(alice->Sync());
    // Whatever arrivals Alice still holds after Sync must all be Bob's, so Carol and Scripty never
    // arrived.
    buddy::Arrived arrived;
    while (alice->Expect(arrived, 0))
        EXPECT_EQ("Bob Demo", arrived.user.screenName);
}

TEST_F(ServerTest, InvisibleLooksDepartedAndBackArrives)
{
    StartServer();
    auto alice = Alice();
    auto bob = Bob();
    ExpectArrival(*alice, "Bob Demo");

    oservice::SetUserInfoFields invisible;
    // Invisible status looks like a departure to Alice. Going back to available sends a fresh
    // arrival.
    invisible.status = userinfo::kStatusInvisible;
    bob->Send(invisible);
    ExpectDeparture(*alice, "bobdemo");

    oservice::SetUserInfoFields visible;
    visible.status = userinfo::kStatusAvailable;
    bob->Send(visible);
    ExpectArrival(*alice, "Bob Demo");
}

TEST_F(ServerTest, ImBothWaysWithTyping)
{
    StartServer();
    auto alice = Alice();
    auto bob = Bob();

    icbm::ClientEvent typing;
    // The typing event is addressed to the normalised "bobdemo", yet Bob sees Alice's display name
    // as its sender.
    typing.screenName = "bobdemo";
    typing.event = icbm::typing::kBegun;
    uint32_t typingId = alice->Send(typing);
    icbm::ClientEvent seen;
    oscar::Snac seenSnac;
    ASSERT_TRUE(bob->Expect(icbm::kClientEvent, seenSnac));
    ASSERT_TRUE(Decode(seenSnac.body, seen));
    EXPECT_EQ("Alice Demo", seen.screenName);            // the sender, as displayed
    EXPECT_EQ(icbm::typing::kBegun, seen.event);
    EXPECT_EQ(typingId, seenSnac.requestId);              // relayed with the sender's request ID

    uint32_t imId = SendIm(*alice, "Bob Demo", "<HTML><BODY>Hello Bob</BODY></HTML>");
    oscar::Snac ackSnac;
    ASSERT_TRUE(alice->Expect(icbm::kHostAck, ackSnac));
    EXPECT_EQ(imId, ackSnac.requestId);
    icbm::HostAck ack;
    ASSERT_TRUE(Decode(ackSnac.body, ack));
    // The host ack echoes the IM's cookie, and the delivered message carries that same cookie.
    EXPECT_EQ(0x1122334455667788ull, ack.cookie);
    icbm::ChannelMsgToClient received;
    icbm::InstantMessage im = ExpectIm(*bob, &received);
    EXPECT_EQ("<HTML><BODY>Hello Bob</BODY></HTML>", im.TextUtf8());
    EXPECT_EQ("Alice Demo", received.sender.screenName);
    EXPECT_EQ(0x1122334455667788ull, received.cookie);
    EXPECT_FALSE(received.tlvs.Has(icbm::tag::kRequestHostAck));   // meant for the server only
    EXPECT_TRUE(im.wantsTypingEvents);                             // Alice announced typing support
    EXPECT_FALSE(im.autoResponse);

    typing.screenName = "Alice Demo";
    typing.event = icbm::typing::kPaused;
    bob->Send(typing);
    ASSERT_TRUE(alice->Expect(seen));
    EXPECT_EQ("Bob Demo", seen.screenName);
    EXPECT_EQ(icbm::typing::kPaused, seen.event);

    // Bob's reply asks for no ack, is marked as an automatic response, and uses cookie 7, which
    // must arrive unchanged.
    SendIm(*bob, "alicedemo", "Back at you \xE2\x98\xBA", false, true, 7);
    im = ExpectIm(*alice, &received);
    EXPECT_EQ("Back at you \xE2\x98\xBA", im.TextUtf8());
    EXPECT_TRUE(im.autoResponse);
    EXPECT_EQ(7u, received.cookie);
    EXPECT_EQ("Bob Demo", received.sender.screenName);
    ASSERT_TRUE(bob->Sync());
    EXPECT_FALSE(bob->Holds(icbm::kHostAck));                      // none asked for, none sent
}

TEST_F(ServerTest, TypingDoesNotReachSomeoneAwayOrIdle)
{
    struct Case {
        const char* what;
        bool away;
    } cases[] = {{"away", true}, {"idle", false}};
    StartServer();
    auto alice = Alice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Bob signs on in each case, and the new session replaces any earlier one (see
        // SecondSignOnReplacesTheFirst). The away message or idle notice applies only to this
        // session.
        auto bob = Bob();
        if (c.away) {
            locate::SetInfo info;
            info.awayMessage = "out";
            bob->Send(info);
        } else {
            bob->Send(oservice::IdleNotification{600});
        }
        ASSERT_TRUE(bob->Sync());
        icbm::ClientEvent typing;
        typing.screenName = "Bob Demo";
        typing.event = icbm::typing::kBegun;
        alice->Send(typing);
        // The typing event went out before the IM on the same connection. Once the IM has arrived,
        // any relayed typing event would already be held, so Holds can show that it was dropped.
        SendIm(*alice, "Bob Demo", "still delivered");
        ASSERT_TRUE(ExpectHostAck(*alice));
        EXPECT_EQ("still delivered", ExpectIm(*bob).TextUtf8());
        EXPECT_FALSE(bob->Holds(icbm::kClientEvent));
    }
}

TEST_F(ServerTest, ImErrorsKeepTheRequestId)
{
    StartServer();
    auto alice = Alice();
    struct Case {
        const char* what;
        const char* recipient;
        bool busted;
        uint16_t code;
    } cases[] = {
        {"recipient offline", "Carol", false, snacerror::kNotLoggedOn},
        {"no such account", "Nobody", false, snacerror::kNotLoggedOn},
        {"message data unreadable", "Alice Demo", true, snacerror::kBustedPayload},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t id;
        // The IM-data TLV is built by hand with a body the server cannot parse, so the error comes
        // from decoding, not from the recipient. Alice addresses herself, so no offline error can
        // arise first.
        if (c.busted) {
            icbm::ChannelMsgToHost message;
            message.recipient = c.recipient;
            message.tlvs.Add(icbm::tag::kImData, Bytes{0x01, 0x01, 0x00, 0x09});
            id = alice->Send(message);
        } else {
            id = SendIm(*alice, c.recipient, "hello?");
        }
        Snac snac;
        ASSERT_TRUE(alice->Expect(icbm::kError, snac));
        EXPECT_EQ(id, snac.requestId);
        SnacError error;
        ASSERT_TRUE(Decode(snac.body, error));
        EXPECT_EQ(c.code, error.code);
    }
    // An error answers a request; the connection goes on.
    EXPECT_TRUE(alice->Sync());
}

TEST_F(ServerTest, AProfileOverTheRightsLimitIsRefusedNotCut)
{
    StartServer();
    auto alice = Alice();
    auto bob = Bob();
    ExpectArrival(*alice, "Bob Demo");

    alice->SendEmpty(locate::kRightsQuery);
    locate::RightsReply rights;
    ASSERT_TRUE(alice->Expect(rights));
    // The limit is read from the server's rights reply, not fixed in the test.
    const size_t limit = rights.maxProfileLength;
    ASSERT_GT(limit, 0u);

    struct Case {
        const char* what;
        size_t length;
        bool taken;
    } cases[] = {
        {"at the limit", limit, true},
        {"one byte over", limit + 1, false},
    };
    // held tracks the last profile the server accepted; each query must return it.
    std::string held;
    for (const Case& c : cases) {
        locate::SetInfo info;
        info.profile = std::string(c.length, 'p');
        // An away message goes with each profile. The accepted request makes Bob away; the refused
        // one must change nothing at all.
        info.awayMessage = "taken only with the profile";
        const uint32_t id = bob->Send(info);
        if (!c.taken) {
            Snac snac;
            ASSERT_TRUE(bob->Expect(locate::kError, snac)) << c.what;
            EXPECT_EQ(id, snac.requestId) << c.what;
            SnacError error;
            ASSERT_TRUE(Decode(snac.body, error)) << c.what;
            EXPECT_EQ(snacerror::kRequestDenied, error.code) << c.what;
        } else {
            held = *info.profile;
            EXPECT_TRUE(ExpectArrival(*alice, "Bob Demo").IsAway()) << c.what;
        }
        // After the over-limit request, the profile must still be the one at the limit, so it was
        // refused whole and not cut short.
        alice->Send(locate::UserInfoQuery2{locate::query::kProfile, "Bob Demo"});
        locate::UserInfoReply reply;
        ASSERT_TRUE(alice->Expect(reply)) << c.what;
        EXPECT_EQ(held, reply.profile.value_or("")) << c.what;
    }
}

TEST_F(ServerTest, AwayMessageAndProfileReachTheBuddy)
{
    StartServer();
    auto alice = Alice();
    auto bob = Bob();
    ExpectArrival(*alice, "Bob Demo");

    locate::SetInfo info;
    // Both MIME types, including the quoted charset, must reach the buddy unchanged.
    info.profileMime = "text/x-test";
    info.profile = "<b>Bob's profile</b>";
    info.awayMime = "text/plain; charset=\"us-ascii\"";
    info.awayMessage = "At lunch";
    bob->Send(info);
    EXPECT_TRUE(ExpectArrival(*alice, "Bob Demo").IsAway());

    // The query names Bob in lower case with a space, and the reply still has his display form.
    locate::UserInfoQuery2 query{locate::query::kProfile | locate::query::kAwayMessage, "bob demo"};
    uint32_t id = alice->Send(query);
    Snac snac;
    ASSERT_TRUE(alice->Expect(locate::kUserInfoReply, snac));
    EXPECT_EQ(id, snac.requestId);
    locate::UserInfoReply reply;
    ASSERT_TRUE(Decode(snac.body, reply));
    EXPECT_EQ("Bob Demo", reply.user.screenName);
    EXPECT_TRUE(reply.user.IsAway());
    EXPECT_EQ("At lunch", reply.awayMessage.value_or(""));
    EXPECT_EQ(info.awayMime, reply.awayMime.value_or(""));
    EXPECT_EQ("<b>Bob's profile</b>", reply.profile.value_or(""));
    EXPECT_EQ("text/x-test", reply.profileMime.value_or(""));

    locate::SetInfo back;
    // An empty away message clears away status and brings a fresh arrival that is not away.
    back.awayMessage = "";
    bob->Send(back);
    EXPECT_FALSE(ExpectArrival(*alice, "Bob Demo").IsAway());
    // This query asks only for the away message. The reply holds no away message, since Bob is no
    // longer away, and no profile, since none was asked for.
    alice->Send(locate::UserInfoQuery{locate::query::kAwayMessage, "Bob Demo"});
    ASSERT_TRUE(alice->Expect(reply));
    EXPECT_FALSE(reply.awayMessage.has_value());       // sent only while away
    EXPECT_FALSE(reply.profile.has_value());           // not asked for

    // A profile query for an offline account fails with kNotLoggedOn on LOCATE.
    alice->Send(locate::UserInfoQuery2{locate::query::kProfile, "Carol"});
    ASSERT_TRUE(alice->Expect(locate::kError, snac));
    SnacError error;
    ASSERT_TRUE(Decode(snac.body, error));
    EXPECT_EQ(snacerror::kNotLoggedOn, error.code);
}

TEST_F(ServerTest, FeedbagEditsPersist)
{
    StartServer();
    auto alice = Alice();
    feedbag::FeedbagList list{alice->feedbag.items};
    auto groups = list.Groups();
    ASSERT_EQ(2u, groups.size());
    const feedbag::Item buddies = *groups[0];
    const feedbag::Item work = *groups[1];
    const feedbag::Item scripty = *list.FindBuddy("Scripty");
    const feedbag::Item carol = *list.FindBuddy("Carol");
    ASSERT_EQ("Buddies", buddies.name);

    // Each edit must be answered by a feedbag status under its own request ID, with one code for
    // each item, in item order.
    auto edit = [&](auto message, std::vector<uint16_t> expected) {
        uint32_t id = alice->Send(message);
        Snac snac;
        ASSERT_TRUE(alice->Expect(feedbag::kStatus, snac));
        EXPECT_EQ(id, snac.requestId);
        feedbag::Status status;
        ASSERT_TRUE(Decode(snac.body, status));
        EXPECT_EQ(expected, status.codes);
    };

    // The edits go inside a start/end cluster pair, the same framing the server uses for its own
    // edits (see AddBuddyFromTheServerSideUpdatesTheClient).
    alice->Send(feedbag::StartCluster{});
    // A new group "Friends" at the end, then Scripty moved into it.
    uint16_t friendsId = list.NewGroupId();
    uint16_t movedId = list.NewItemId();
    feedbag::Item friends = feedbag::Item::Group("Friends", friendsId, {});
    feedbag::InsertItems insertGroup;
    insertGroup.items = {friends};
    edit(insertGroup, {feedbag::status::kSuccess});
    feedbag::UpdateItems root;
    // The root item lists groups in display order; updating it with Friends last puts Friends
    // after Work.
    root.items = {feedbag::Item::Root({buddies.groupId, work.groupId, friendsId})};
    edit(root, {feedbag::status::kSuccess});

    // A move is a delete followed by an insert with a new item ID in the new group. The alias is
    // attached to the inserted item.
    feedbag::DeleteItems removeScripty;
    removeScripty.items = {scripty};
    edit(removeScripty, {feedbag::status::kSuccess});
    feedbag::InsertItems insertScripty;
    insertScripty.items = {feedbag::Item::Buddy("Scripty", friendsId, movedId)};
    insertScripty.items[0].attributes.AddString(feedbag::attr::kAlias, "The Script");
    edit(insertScripty, {feedbag::status::kSuccess});
    feedbag::Item buddiesNow = buddies;
    // The order lists of both groups are then rewritten: Scripty's old item ID is removed from
    // Buddies, and its new ID is added to Friends.
    std::vector<uint16_t> order = buddies.Order();
    order.erase(std::remove(order.begin(), order.end(), scripty.itemId), order.end());
    buddiesNow.SetOrder(order);
    friends.SetOrder({movedId});
    feedbag::UpdateItems groupsNow;
    groupsNow.items = {buddiesNow, friends};
    edit(groupsNow, {feedbag::status::kSuccess, feedbag::status::kSuccess});

    // Carol deleted from Work, and Work's order emptied.
    feedbag::DeleteItems removeCarol;
    removeCarol.items = {carol};
    feedbag::Item workNow = work;
    workNow.SetOrder({});
    edit(removeCarol, {feedbag::status::kSuccess});
    feedbag::UpdateItems workUpdate;
    workUpdate.items = {workNow};
    edit(workUpdate, {feedbag::status::kSuccess});
    alice->SendEmpty(feedbag::kEndCluster);

    // What the server refuses, item by item in one request.
    feedbag::InsertItems wrong;
    // Each item in one request gets its own status. movedId is already used in Friends, so the
    // first is kAlreadyExists; group 999 does not exist, so the second is kInvalid; only "Fine"
    // goes in.
    wrong.items = {
        feedbag::Item::Buddy("Twice", friendsId, movedId),          // key taken
        feedbag::Item::Buddy("Homeless", 999, 500),                 // no such group
        feedbag::Item::Buddy("Fine", friendsId, 501),
    };
    edit(wrong, {feedbag::status::kAlreadyExists, feedbag::status::kInvalid, feedbag::status::kSuccess});
    feedbag::DeleteItems gone;
    gone.items = {carol};
    edit(gone, {feedbag::status::kNotFound});
    feedbag::UpdateItems classChange;
    // An update keyed like the Work group but built as a buddy item is refused as a change of
    // class.
    classChange.items = {feedbag::Item::Buddy("Work", work.groupId, 0)};
    edit(classChange, {feedbag::status::kInvalid});
    feedbag::DeleteItems fine;
    // "Fine" is removed again so that the reloaded list holds only the edits made inside the
    // cluster.
    fine.items = {feedbag::Item::Buddy("Fine", friendsId, 501)};
    edit(fine, {feedbag::status::kSuccess});

    // A new session loads the list as edited.
    alice.reset();
    // Dropping the client ends the session; a new sign-on loads the feedbag the server stored.
    alice = Alice();
    feedbag::FeedbagList reloaded{alice->feedbag.items};
    auto names = [&](uint16_t groupId) {
        std::vector<std::string> out;
        for (const feedbag::Item* item : reloaded.Buddies(groupId))
            out.push_back(item->name);
        return out;
    };
    auto reloadedGroups = reloaded.Groups();
    ASSERT_EQ(3u, reloadedGroups.size());
    EXPECT_EQ("Buddies", reloadedGroups[0]->name);
    EXPECT_EQ("Work", reloadedGroups[1]->name);
    EXPECT_EQ("Friends", reloadedGroups[2]->name);
    EXPECT_EQ(std::vector<std::string>{"Bob Demo"}, names(buddies.groupId));
    EXPECT_TRUE(names(work.groupId).empty());
    EXPECT_EQ(std::vector<std::string>{"Scripty"}, names(friendsId));
    EXPECT_EQ("The Script", reloaded.FindBuddy("scripty")->Alias().value_or(""));
    // ListOf takes any form of the name. It gives group names, each followed by its buddies
    // indented by two spaces.
    EXPECT_EQ((std::vector<std::string>{"Buddies", "  Bob Demo", "Work", "Friends", "  Scripty"}),
              server->ListOf("alice demo"));
}

TEST_F(ServerTest, AddingAndRemovingAnOnlineBuddyShowsPresence)
{
    StartServer();
    auto bob = Bob();
    auto carol = SignOn("Carol", "carolpw");
    feedbag::FeedbagList list{bob->feedbag.items};
    const feedbag::Item* group = list.Groups()[0];
    feedbag::InsertItems insert;
    insert.items = {feedbag::Item::Buddy("Carol", group->groupId, list.NewItemId())};
    bob->Send(insert);
    // Adding an online buddy sends an arrival at once; deleting that item sends a departure under
    // the normalised name.
    ExpectArrival(*bob, "Carol");

    feedbag::DeleteItems del;
    del.items = insert.items;
    bob->Send(del);
    ExpectDeparture(*bob, "carol");
}

TEST_F(ServerTest, SecondSignOnReplacesTheFirst)
{
    StartServer();
    auto first = Alice();
    auto second = Alice();
    // Signing on again closes the first connection with a single signoff frame. Its reason TLV
    // says signed on elsewhere, and the second session stays usable.
    EXPECT_TRUE(first->WaitClosed());
    ASSERT_EQ(1u, first->signoffs.size());
    ByteReader r(first->signoffs[0].payload);
    TlvList tlvs = ReadTlvRest(r);
    EXPECT_EQ(signoff::kReasonSignedOnElsewhere, tlvs.U8OrU16(signoff::kTagReason).value_or(0));
    EXPECT_TRUE(second->Sync());
}

TEST_F(ServerTest, BrokenFramesEndTheConnection)
{
    StartServer();
    auto alice = Alice();
    struct Case {
        const char* what;
        const char* bytes;
    } cases[] = {
        {"wrong marker", "2B 02 00 01 00 00"},
        {"unknown channel", "2A 09 00 01 00 00"},
        {"DATA shorter than a SNAC header", "2A 02 00 01 00 03 00 01 00"},
        {"a second signon", "2A 01 00 01 00 04 00 00 00 01"},
        {"the client signs off", "2A 04 00 01 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Bob for each case, so each must arrive before his raw bytes end the connection.
        // After that Alice sees him depart.
        auto bob = Bob();
        ExpectArrival(*alice, "Bob Demo");
        ASSERT_TRUE(bob->SendRaw(codectest::Hex(c.bytes)));
        EXPECT_TRUE(bob->WaitClosed());
        ExpectDeparture(*alice, "bobdemo");
    }
}

TEST_F(ServerTest, InProcessApiScriptsABuddy)
{
    StartServer();
    auto alice = Alice();
    std::string error;
    // Before SignOn, sending for Scripty fails, and the error string names the account.
    EXPECT_FALSE(server->SendIm("Scripty", "Alice Demo", "too early", false, &error));
    EXPECT_EQ("Scripty is not signed on", error);

    ASSERT_TRUE(server->SignOn("Scripty"));
    EXPECT_TRUE(server->IsOnline("scripty"));
    ExpectArrival(*alice, "Scripty");

    SendIm(*alice, "Scripty", "<HTML>Hi script</HTML>");
    // An IM to a scripted account goes into its inbox instead of a socket. TakeInbox returns the
    // waiting entries, and here exactly one was queued.
    ASSERT_TRUE(server->WaitForInbox("Scripty", std::chrono::milliseconds(kTimeoutMs)));
    auto inbox = server->TakeInbox("Scripty");
    ASSERT_EQ(1u, inbox.size());
    EXPECT_EQ(InboxEntry::Kind::Im, inbox[0].kind);
    EXPECT_EQ("Alice Demo", inbox[0].from);
    EXPECT_EQ("<HTML>Hi script</HTML>", inbox[0].text);

    icbm::ClientEvent typing;
    typing.screenName = "Scripty";
    typing.event = icbm::typing::kBegun;
    alice->Send(typing);
    ASSERT_TRUE(server->WaitForInbox("Scripty", std::chrono::milliseconds(kTimeoutMs)));
    inbox = server->TakeInbox("Scripty");
    ASSERT_EQ(1u, inbox.size());
    EXPECT_EQ(InboxEntry::Kind::Typing, inbox[0].kind);
    EXPECT_EQ(icbm::typing::kBegun, inbox[0].typingEvent);

    // Server-side typing and IMs reach Alice with Scripty as sender. The fifth SendIm argument
    // marks the message as an automatic response.
    ASSERT_TRUE(server->SendTyping("Scripty", "Alice Demo", icbm::typing::kBegun));
    icbm::ClientEvent seen;
    ASSERT_TRUE(alice->Expect(seen));
    EXPECT_EQ("Scripty", seen.screenName);
    ASSERT_TRUE(server->SendIm("Scripty", "Alice Demo", "Hello from a script"));
    icbm::ChannelMsgToClient received;
    EXPECT_EQ("Hello from a script", ExpectIm(*alice, &received).TextUtf8());
    EXPECT_EQ("Scripty", received.sender.screenName);
    ASSERT_TRUE(server->SendIm("Scripty", "Alice Demo", "I am away", true));
    EXPECT_TRUE(ExpectIm(*alice).autoResponse);

    // Idle minutes and away status each produce a fresh arrival for Alice, carrying the new value.
    ASSERT_TRUE(server->SetIdle("Scripty", 5));
    EXPECT_EQ(5, ExpectArrival(*alice, "Scripty").IdleMinutes());
    ASSERT_TRUE(server->SetAway("Scripty", "Back soon"));
    EXPECT_TRUE(ExpectArrival(*alice, "Scripty").IsAway());

    ASSERT_TRUE(server->SignOff("Scripty"));
    ExpectDeparture(*alice, "scripty");
    // Signing off an account that is no longer signed on fails.
    EXPECT_FALSE(server->SignOff("Scripty", &error));
}

TEST_F(ServerTest, AddBuddyFromTheServerSideUpdatesTheClient)
{
    StartServer();
    auto alice = Alice();
    ASSERT_TRUE(server->SignOn("Dave"));
    ASSERT_TRUE(server->AddBuddy("Alice Demo", "Friends", "Dave"));

    // The client hears of it as edits from elsewhere: a cluster with the new
    // group and buddy, then the updated orders.
    Snac snac;
    // A server-side edit arrives as a cluster under kServerRequestId. The cluster holds the new
    // group and buddy inserted in one message, then the group's order and the root, whose order
    // now ends with the new group.
    ASSERT_TRUE(alice->Expect(feedbag::kStartCluster, snac));
    EXPECT_EQ(kServerRequestId, snac.requestId);
    feedbag::InsertItems inserted;
    ASSERT_TRUE(alice->Expect(inserted));
    ASSERT_EQ(2u, inserted.items.size());
    EXPECT_TRUE(inserted.items[0].IsGroup());
    EXPECT_EQ("Friends", inserted.items[0].name);
    EXPECT_EQ("Dave", inserted.items[1].name);
    feedbag::UpdateItems updated;
    ASSERT_TRUE(alice->Expect(updated));
    ASSERT_EQ(2u, updated.items.size());
    EXPECT_EQ(std::vector<uint16_t>{inserted.items[1].itemId}, updated.items[0].Order());
    EXPECT_TRUE(updated.items[1].IsRoot());
    EXPECT_EQ(inserted.items[0].groupId, updated.items[1].Order().back());
    ASSERT_TRUE(alice->Expect(feedbag::kEndCluster, snac));
    ExpectArrival(*alice, "Dave");

    std::string error;
    // Adding the same buddy again is refused even with the name in another case.
    EXPECT_FALSE(server->AddBuddy("Alice Demo", "Friends", "dave", &error));
    // Removing the buddy deletes only its item. The Friends group stays, with an empty order.
    ASSERT_TRUE(server->RemoveBuddy("Alice Demo", "Dave"));
    ASSERT_TRUE(alice->Expect(feedbag::kStartCluster, snac));
    feedbag::DeleteItems deleted;
    ASSERT_TRUE(alice->Expect(deleted));
    ASSERT_EQ(1u, deleted.items.size());
    EXPECT_EQ("Dave", deleted.items[0].name);
    ASSERT_TRUE(alice->Expect(updated));
    ASSERT_EQ(1u, updated.items.size());
    EXPECT_EQ("Friends", updated.items[0].name);
    EXPECT_TRUE(updated.items[0].Order().empty());
    ASSERT_TRUE(alice->Expect(feedbag::kEndCluster, snac));
    ExpectDeparture(*alice, "dave");
}

TEST_F(ServerTest, ControlChannelScriptsABuddy)
{
    StartServer();
    auto alice = Alice();
    ControlClient control;
    ASSERT_TRUE(control.Connect(server->ControlPort()));

    // Each command is answered by "ok\n" or by one "error ..." line. Names with spaces are wrapped
    // in double quotes.
    EXPECT_EQ("ok\n", control.Command("signon Scripty"));
    ExpectArrival(*alice, "Scripty");
    // "scripty" is taken as the same account, so a second sign-on under that form is refused.
    EXPECT_EQ("error Scripty is already signed on\n", control.Command("signon scripty"));

    EXPECT_EQ("ok\n", control.Command("away Scripty Out to lunch"));
    EXPECT_TRUE(ExpectArrival(*alice, "Scripty").IsAway());
    alice->Send(locate::UserInfoQuery2{locate::query::kAwayMessage, "Scripty"});
    locate::UserInfoReply reply;
    ASSERT_TRUE(alice->Expect(reply));
    EXPECT_EQ("Out to lunch", reply.awayMessage.value_or(""));
    EXPECT_EQ("ok\n", control.Command("back Scripty"));
    EXPECT_FALSE(ExpectArrival(*alice, "Scripty").IsAway());

    EXPECT_EQ("ok\n", control.Command("im Scripty \"Alice Demo\" Hello there, Alice"));
    icbm::ChannelMsgToClient received;
    EXPECT_EQ("Hello there, Alice", ExpectIm(*alice, &received).TextUtf8());
    EXPECT_EQ("Scripty", received.sender.screenName);

    EXPECT_EQ("ok\n", control.Command("typing Scripty alicedemo paused"));
    icbm::ClientEvent typing;
    ASSERT_TRUE(alice->Expect(typing));
    EXPECT_EQ(icbm::typing::kPaused, typing.event);

    icbm::ClientEvent aliceTyping;
    aliceTyping.screenName = "Scripty";
    aliceTyping.event = icbm::typing::kBegun;
    alice->Send(aliceTyping);
    SendIm(*alice, "Scripty", "Hi back");
    ASSERT_TRUE(ExpectHostAck(*alice));              // the server has it now
    // The host ack shows the server has the IM. inbox lists the waiting entries in arrival order,
    // then "ok"; a second inbox finds nothing left.
    EXPECT_EQ("typing \"Alice Demo\" begun\nim \"Alice Demo\" Hi back\nok\n", control.Command("inbox Scripty"));
    EXPECT_EQ("ok\n", control.Command("inbox Scripty"));

    EXPECT_EQ("ok\n", control.Command("signoff Scripty"));
    ExpectDeparture(*alice, "scripty");
    // After Scripty signs off, only Alice is online; demo mode is off here, so no scripted account
    // is signed on.
    EXPECT_EQ("online Alice Demo\nok\n", control.Command("online"));

    EXPECT_EQ("ok\n", control.Command("addbuddy \"Alice Demo\" \"Night Shift\" Scripty"));
    feedbag::InsertItems inserted;
    ASSERT_TRUE(alice->Expect(inserted));
    EXPECT_EQ("Night Shift", inserted.items[0].name);
    EXPECT_EQ("group Buddies\nbuddy Bob Demo\nbuddy Scripty\ngroup Work\nbuddy Carol\n"
              "group Night Shift\nbuddy Scripty\nok\n",
              control.Command("list \"Alice Demo\""));
    EXPECT_EQ("ok\n", control.Command("delbuddy \"Alice Demo\" Scripty"));
    feedbag::DeleteItems deleted;
    ASSERT_TRUE(alice->Expect(deleted));
    // Scripty was in both Buddies and Night Shift, so delbuddy deletes both items in one message.
    // The groups stay, and Night Shift is left empty.
    EXPECT_EQ(2u, deleted.items.size());                 // from both groups
    EXPECT_EQ("group Buddies\nbuddy Bob Demo\ngroup Work\nbuddy Carol\ngroup Night Shift\nok\n",
              control.Command("list alicedemo"));

    struct Case {
        const char* line;
        const char* answer;
    } errors[] = {
        {"frobnicate", "error unknown command \"frobnicate\"; \"help\" lists them\n"},
        {"im Scripty", "error usage: im <from> <to> <text>\n"},
        {"im Scripty \"Alice Demo\" hi", "error Scripty is not signed on\n"},
        {"signon Nobody", "error no account Nobody\n"},
        {"typing Alice alice sideways", "error usage: typing <from> <to> begun|paused|finished\n"},
        {"idle Scripty soon", "error usage: idle <name> <minutes>\n"},
    };
    for (const Case& c : errors)
        EXPECT_EQ(c.answer, control.Command(c.line)) << c.line;

    // The help text lists commands with their arguments; the check looks for one line of it.
    EXPECT_NE(std::string::npos, control.Command("help").find("addbuddy <owner> <group> <buddy>"));
    EXPECT_EQ("ok\n", control.Command("quit"));
    EXPECT_TRUE(control.WaitClosed());
}

TEST_F(ServerTest, ControlChannelShutdownStopsTheServer)
{
    StartServer();
    auto alice = Alice();
    ControlClient control;
    ASSERT_TRUE(control.Connect(server->ControlPort()));
    EXPECT_EQ("ok\n", control.Command("shutdown"));
    // Wait returns after the shutdown command. Alice's connection is then closed, and the login
    // port no longer accepts connections.
    server->Wait();
    EXPECT_TRUE(alice->WaitClosed());
    TestClient late;
    EXPECT_FALSE(late.Connect(server->LoginPort()));
}

TEST_F(ServerTest, DemoBuddiesAnswer)
{
    OscarServer::Options options;
    options.demo = true;
    // Long enough that the typing notice surely goes out first, short enough
    // to wait for: the server's loop must wake for the answer by itself.
    options.script.typingPause = std::chrono::milliseconds(100);
    StartServer(options);
    // In demo mode, accounts with script lines are signed on at start. Scripty has none, so it
    // stays offline.
    EXPECT_TRUE(server->IsOnline("Echo"));
    EXPECT_TRUE(server->IsOnline("Busy Bee"));
    EXPECT_FALSE(server->IsOnline("Scripty"));
    auto alice = Alice();

    SendIm(*alice, "Echo", "<HTML><BODY>Is anyone there?</BODY></HTML>", false);
    Snac first;
    // The typing notice must come before the echoed IM, and the pause set in options.typingPause
    // separates the two.
    ASSERT_TRUE(alice->ExpectAny({icbm::kClientEvent, icbm::kChannelMsgToClient}, first));
    icbm::ClientEvent typing;
    ASSERT_TRUE(first.Is(icbm::kClientEvent) && Decode(first.body, typing));
    EXPECT_EQ("Echo", typing.screenName);
    EXPECT_EQ(icbm::typing::kBegun, typing.event);
    icbm::ChannelMsgToClient received;
    icbm::InstantMessage echo = ExpectIm(*alice, &received);
    EXPECT_EQ("Echo", received.sender.screenName);
    // rfind with position 0 tests for a prefix: the echo must begin with the quoted text and a
    // line break.
    EXPECT_EQ(0u, echo.TextUtf8().rfind("You said: Is anyone there?<br>", 0)) << echo.TextUtf8();
    EXPECT_FALSE(echo.autoResponse);

    SendIm(*alice, "Busy Bee", "Are you there?", false);
    icbm::InstantMessage away = ExpectIm(*alice, &received);
    EXPECT_EQ("Busy Bee", received.sender.screenName);
    // Busy Bee answers with its scripted away text, marked as an automatic response.
    EXPECT_EQ("Gone fishing", away.TextUtf8());
    EXPECT_TRUE(away.autoResponse);

    // An automatic reply is not answered, or two of them would talk forever.
    server->TakeInbox("Echo");
    // The inbox is emptied first, so WaitForInbox shows that this auto reply reached Echo. Echo
    // must not answer it.
    SendIm(*alice, "Echo", "my auto reply", false, true);
    ASSERT_TRUE(server->WaitForInbox("Echo", std::chrono::milliseconds(kTimeoutMs)));
    ASSERT_TRUE(alice->Sync());
    EXPECT_FALSE(alice->Holds(icbm::kChannelMsgToClient));
}

TEST_F(ServerTest, EditsAreWrittenBackToTheAccountsFile)
{
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("oscar-server-test-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "accounts.txt").string();
    ASSERT_TRUE(WriteAccountsFile(path, accounts));
    OscarServer::Options options;
    // With saveFile set, each edit is written back to this file. The file is read only after the
    // edit's status has arrived.
    options.saveFile = path;
    StartServer(options);
    auto bob = Bob();
    feedbag::FeedbagList list{bob->feedbag.items};
    feedbag::InsertItems insert;
    insert.items = {feedbag::Item::Buddy("Carol", list.Groups()[0]->groupId, list.NewItemId())};
    bob->Send(insert);
    feedbag::Status status;
    ASSERT_TRUE(bob->Expect(status));

    std::vector<Account> saved;
    std::string error;
    ASSERT_TRUE(ReadAccountsFile(path, saved, &error)) << error;
    ASSERT_EQ(accounts.size(), saved.size());
    EXPECT_EQ("Bob Demo", saved[1].screenName);
    ASSERT_EQ(1u, saved[1].groups.size());
    // Carol is added after Bob's existing buddies. His password and Busy Bee's script settings
    // come back unchanged.
    EXPECT_EQ((std::vector<std::string>{"Alice Demo", "Scripty", "Carol"}), saved[1].groups[0].buddies);
    EXPECT_EQ("bobpw", saved[1].password);
    EXPECT_EQ(ScriptMode::Away, saved[5].script);
    EXPECT_EQ("Gone fishing", saved[5].scriptAway);
    // The server goes before its directory is removed.
    server.reset();
    std::filesystem::remove_all(dir);
}

TEST_F(ServerTest, UnhandledSnacsGetAnErrorOfTheirFoodGroup)
{
    StartServer();
    auto alice = Alice();
    struct Case {
        SnacId id;
        uint16_t code;
    } cases[] = {
        {{foodgroup::kBart, 0x0002}, snacerror::kInvalidSnac},          // a food group BOS does not offer
        {{foodgroup::kOservice, 0x0099}, snacerror::kInvalidSnac},
        {{foodgroup::kBucp, 0x0006}, snacerror::kInvalidSnac},          // login SNACs belong to the login connection
        {{foodgroup::kOservice, 0x0004}, snacerror::kBustedPayload},    // a service request names its food group
    };
    for (const Case& c : cases) {
        // The trace shows group and subgroup as one number, the group in the high 16 bits.
        SCOPED_TRACE(c.id.group * 0x10000 + c.id.subgroup);
        uint32_t id = alice->SendEmpty(c.id);
        Snac snac;
        // The error comes back in the food group of the unhandled SNAC, under its request ID.
        ASSERT_TRUE(alice->Expect(SnacId{c.id.group, kSubgroupError}, snac));
        EXPECT_EQ(id, snac.requestId);
        SnacError error;
        ASSERT_TRUE(Decode(snac.body, error));
        EXPECT_EQ(c.code, error.code);
    }
}

} // namespace
