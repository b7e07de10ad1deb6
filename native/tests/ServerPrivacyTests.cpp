// What the local server does with an account's privacy and storage, over
// loopback sockets: permit/deny settings kept apart both ways (presence and
// messages), IMs kept for an offline account until it asks for them, and the
// screen name's format changed through the ADMIN service's own connection.
#include "native/tests/TestClient.h"
#include "tools/oscar-server/OscarServer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace oscar;
using namespace oscar::server;

namespace {

// Alice lists Bob and Carol, and each of them lists Alice, so any change to Alice's privacy shows
// up from both sides of each pair. Each account's lines follow its "account" line until the next
// one.
const char kAccounts[] =
    "account Alice Demo\npassword alicepw\ngroup Buddies\nbuddy Bob Demo\nbuddy Carol\n"
    "account Bob Demo\npassword bobpw\ngroup Buddies\nbuddy Alice Demo\n"
    "account Carol\npassword carolpw\ngroup Buddies\nbuddy Alice Demo\n";

// Every test builds its own server from kAccounts in SetUp, so deny lists, permit lists and stored
// messages never carry over between tests.
class ServerPrivacyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<Account> accounts;
        std::string error;
        ASSERT_TRUE(ParseAccounts(kAccounts, accounts, &error)) << error;
        OscarServer::Options options;
        // With a port of 0 the server chooses the control port; ControlPort() reports the one it
        // chose.
        options.controlPort = 0;
        server_ = std::make_unique<OscarServer>(accounts, options);
        ASSERT_TRUE(server_->Start(&error)) << error;
    }

    // Signing on takes two connections: a login connection that returns the BOS address and
    // cookie, then a separate client that signs on to BOS with them. EXPECT is used instead of
    // ASSERT because gtest's ASSERT cannot return a value, so a failed sign-on still hands back a
    // client.
    std::unique_ptr<TestClient> SignOn(const std::string& name, const std::string& password)
    {
        TestClient login;
        bucp::LoginResponse response = login.Login(server_->LoginPort(), name, password);
        EXPECT_TRUE(response.Succeeded()) << name;
        auto client = std::make_unique<TestClient>();
        EXPECT_TRUE(client->SignOnBos(response)) << name;
        return client;
    }

    // Sends one feedbag edit and waits for its status.
    static uint16_t Edit(TestClient& client, SnacId kind, const feedbag::Item& item)
    {
        // Each call sends exactly one item, so the status carries one code and only the first is
        // read; 0xFFFF stands in when no codes come back at all.
        feedbag::ItemList list;
        list.items = {item};
        Snac snac = MakeEmptySnac(kind, 0);
        snac.body = feedbag::Encode(list);
        snac.requestId = 0x4242;
        client.SendSnac(snac);
        feedbag::Status status;
        EXPECT_TRUE(client.Expect(status));
        return status.codes.empty() ? 0xFFFF : status.codes[0];
    }

    // requestHostAck is always set, so every send is answered by either a host ack or an ICBM
    // error, and SendOutcome depends on that. The fixed cookie is checked again on stored
    // messages. Returns the request ID that Send assigned.
    static uint32_t SendIm(TestClient& from, const std::string& to, const std::string& text, bool store = false)
    {
        icbm::InstantMessage im = icbm::InstantMessage::FromUtf8(text);
        im.requestHostAck = true;
        im.storeOffline = store;
        return from.Send(icbm::MakeImToHost(0x0102030405060708ull, to, im));
    }

    // The error code the server answered request `id` with, or 0 for a host ack.
    static uint16_t SendOutcome(TestClient& client, uint32_t id)
    {
        Snac snac;
        // Waits for whichever comes first of the ack and the error; 0xFFFF means neither arrived.
        if (!client.ExpectAny({icbm::kHostAck, SnacId{foodgroup::kIcbm, kSubgroupError}}, snac))
            return 0xFFFF;
        EXPECT_EQ(id, snac.requestId);
        if (snac.Is(icbm::kHostAck))
            return 0;
        SnacError error;
        EXPECT_TRUE(Decode(snac.body, error));
        return error.code;
    }

    // Skips arrivals for other users until one matches. SameScreenName is used instead of ==, so a
    // name in a different form still matches, such as the normalised one that departures carry.
    static bool SawArrivalOf(TestClient& client, const std::string& name)
    {
        buddy::Arrived arrived;
        while (client.Expect(arrived))
            if (SameScreenName(arrived.user.screenName, name))
                return true;
        return false;
    }

    static bool SawDepartureOf(TestClient& client, const std::string& name)
    {
        buddy::Departed departed;
        while (client.Expect(departed))
            if (SameScreenName(departed.user.screenName, name))
                return true;
        return false;
    }

    std::unique_ptr<OscarServer> server_;
};

TEST_F(ServerPrivacyTest, ADeniedUserAndTheBlockerNoLongerSeeOrReachEachOther)
{
    auto alice = SignOn("Alice Demo", "alicepw");
    auto bob = SignOn("Bob Demo", "bobpw");
    ASSERT_TRUE(SawArrivalOf(*alice, "Bob Demo"));

    // Block some, Bob among them.
    ASSERT_EQ(feedbag::status::kSuccess, Edit(*alice, feedbag::kInsertItems, feedbag::Item::PdInfo(1, feedbag::pdmode::kDenySome)));
    // The deny-some mode goes in before the deny entry. The entry is written "bobdemo", and it
    // still blocks the account shown as "Bob Demo".
    ASSERT_EQ(feedbag::status::kSuccess, Edit(*alice, feedbag::kInsertItems, feedbag::Item::Deny("bobdemo", 2)));
    EXPECT_TRUE(SawDepartureOf(*alice, "Bob Demo"));
    EXPECT_TRUE(SawDepartureOf(*bob, "Alice Demo"));

    // Bob is told Alice is not there; Alice is told she blocks Bob.
    EXPECT_EQ(snacerror::kNotLoggedOn, SendOutcome(*bob, SendIm(*bob, "Alice Demo", "hello?")));
    // The two sides get different answers: Bob, who is blocked, was told kNotLoggedOn, as if Alice
    // were offline. Alice is told that her own permit/deny settings stop the message.
    EXPECT_EQ(snacerror::kInLocalPermitDeny, SendOutcome(*alice, SendIm(*alice, "Bob Demo", "psst")));
    // Nor does he get her profile, nor do his typing events reach her.
    icbm::ClientEvent typing;
    typing.channel = icbm::channel::kIm;
    typing.screenName = "Alice Demo";
    typing.event = icbm::typing::kBegun;
    bob->Send(typing);
    locate::UserInfoQuery2 query;
    query.flags = locate::query::kProfile;
    query.screenName = "Alice Demo";
    // This query's ID must be the one on the LOCATE error, so the refusal belongs to the profile
    // query and not to the typing event before it.
    uint32_t queryId = bob->Send(query);
    Snac error;
    ASSERT_TRUE(bob->Expect(SnacId{foodgroup::kLocate, kSubgroupError}, error));
    EXPECT_EQ(queryId, error.requestId);
    // Alice's connection is checked only after a successful Sync; neither Bob's typing event nor
    // any IM of his may be among what she holds.
    ASSERT_TRUE(alice->Sync());
    EXPECT_FALSE(alice->Holds(icbm::kClientEvent));
    EXPECT_FALSE(alice->Holds(icbm::kChannelMsgToClient));

    // Unblocking restores presence both ways and the messages.
    ASSERT_EQ(feedbag::status::kSuccess, Edit(*alice, feedbag::kDeleteItems, feedbag::Item::Deny("bobdemo", 2)));
    // Deleting the same deny entry (same name, item ID 2) brings the arrivals back on both sides.
    EXPECT_TRUE(SawArrivalOf(*alice, "Bob Demo"));
    EXPECT_TRUE(SawArrivalOf(*bob, "Alice Demo"));
    // An outcome of 0 is a host ack, so Bob's IM is accepted again and reaches Alice.
    EXPECT_EQ(0, SendOutcome(*bob, SendIm(*bob, "Alice Demo", "back again")));
    icbm::ChannelMsgToClient received;
    ASSERT_TRUE(alice->Expect(received));
    EXPECT_EQ("Bob Demo", received.sender.screenName);
}

// The permit list is set before Bob and Carol sign on, so presence is decided at sign-on and not
// by a later change. Only Carol is permitted: she and Alice see each other, and Bob and Alice see
// nothing.
TEST_F(ServerPrivacyTest, SigningOnBlockedShowsNeitherSide)
{
    auto alice = SignOn("Alice Demo", "alicepw");
    ASSERT_EQ(feedbag::status::kSuccess, Edit(*alice, feedbag::kInsertItems, feedbag::Item::PdInfo(1, feedbag::pdmode::kPermitSome)));
    ASSERT_EQ(feedbag::status::kSuccess, Edit(*alice, feedbag::kInsertItems, feedbag::Item::Permit("carol", 2)));
    auto bob = SignOn("Bob Demo", "bobpw");
    auto carol = SignOn("Carol", "carolpw");
    EXPECT_TRUE(SawArrivalOf(*alice, "Carol"));
    EXPECT_TRUE(SawArrivalOf(*carol, "Alice Demo"));
    ASSERT_TRUE(alice->Sync());
    ASSERT_TRUE(bob->Sync());
    EXPECT_FALSE(alice->Holds(buddy::kArrived));
    EXPECT_FALSE(bob->Holds(buddy::kArrived));
}

TEST_F(ServerPrivacyTest, ADenyEntryForOneselfIsRefused)
{
    auto alice = SignOn("Alice Demo", "alicepw");
    // An entry naming the account itself is refused with kInvalid and never stored.
    EXPECT_EQ(feedbag::status::kInvalid, Edit(*alice, feedbag::kInsertItems, feedbag::Item::Deny("Alice Demo", 3)));
}

TEST_F(ServerPrivacyTest, MessagesForAnOfflineAccountAreKeptUntilItAsks)
{
    auto alice = SignOn("Alice Demo", "alicepw");
    // Only with the sender's "store" flag, and only for an account that exists.
    EXPECT_EQ(snacerror::kNotLoggedOn, SendOutcome(*alice, SendIm(*alice, "Carol", "not kept")));
    // Asking to store the message is not enough when no such account exists; the answer matches
    // that for an offline account without the flag.
    EXPECT_EQ(snacerror::kNotLoggedOn, SendOutcome(*alice, SendIm(*alice, "Nobody Here", "nowhere", true)));
    // Each accepted message is acknowledged at once with a host ack, although Carol is not there
    // to receive it.
    EXPECT_EQ(0, SendOutcome(*alice, SendIm(*alice, "Carol", "first", true)));
    EXPECT_EQ(0, SendOutcome(*alice, SendIm(*alice, "Carol", "second \xC3\xA9", true)));

    auto carol = SignOn("Carol", "carolpw");
    ASSERT_TRUE(carol->Sync());
    // Stored messages are not pushed at sign-on; they stay held until an offline-retrieve request
    // arrives.
    EXPECT_FALSE(carol->Holds(icbm::kChannelMsgToClient));   // nothing until asked
    carol->SendEmpty(icbm::kOfflineRetrieve);
    // The messages come back in the order they were sent, and the UTF-8 in the second one arrives
    // unchanged.
    for (const char* text : {"first", "second \xC3\xA9"}) {
        icbm::ChannelMsgToClient message;
        ASSERT_TRUE(carol->Expect(message));
        EXPECT_EQ("Alice Demo", message.sender.screenName);
        // A stored message carries only the sender's name, without the user-info TLVs of a live
        // delivery; the cookie is the fixed one from SendIm.
        EXPECT_EQ(0u, message.sender.tlvs.Size());
        EXPECT_EQ(0x0102030405060708ull, message.cookie);
        icbm::InstantMessage im;
        ASSERT_TRUE(icbm::ImFromTlvs(message.tlvs, im));
        EXPECT_EQ(text, im.TextUtf8());
        // The server adds a send time and removes the store and host-ack flags, which only it acts
        // on.
        EXPECT_TRUE(im.sendTime.has_value());
        EXPECT_FALSE(message.tlvs.Has(icbm::tag::kStoreOffline));
        EXPECT_FALSE(message.tlvs.Has(icbm::tag::kRequestHostAck));
    }
    Snac done;
    // A done marker follows the last message, and no message comes after it.
    ASSERT_TRUE(carol->Expect(icbm::kOfflineRetrieveDone, done));
    EXPECT_FALSE(carol->Holds(icbm::kChannelMsgToClient));

    // The store is empty afterwards.
    carol->SendEmpty(icbm::kOfflineRetrieve);
    // A second retrieve gets only the done marker: the first retrieve emptied the store.
    ASSERT_TRUE(carol->Expect(icbm::kOfflineRetrieveDone, done));
    EXPECT_FALSE(carol->Holds(icbm::kChannelMsgToClient));
}

TEST_F(ServerPrivacyTest, ABlockedSenderCannotLeaveMessagesEither)
{
    auto carol = SignOn("Carol", "carolpw");
    // Carol denies everyone and then leaves. Storing for her is then refused with the same
    // kNotLoggedOn a missing account gets, so the message store does not bypass her setting.
    ASSERT_EQ(feedbag::status::kSuccess, Edit(*carol, feedbag::kInsertItems, feedbag::Item::PdInfo(1, feedbag::pdmode::kDenyAll)));
    carol->Close();
    auto alice = SignOn("Alice Demo", "alicepw");
    EXPECT_EQ(snacerror::kNotLoggedOn, SendOutcome(*alice, SendIm(*alice, "Carol", "let me in", true)));
}

TEST_F(ServerPrivacyTest, AliasNoteAndPrivacyOutliveTheServer)
{
    auto alice = SignOn("Alice Demo", "alicepw");
    // Bob's buddy item is taken from the feedbag Alice received at sign-on, so the update keeps
    // his item's IDs.
    const feedbag::Item* bobItem = nullptr;
    for (const feedbag::Item& item : alice->feedbag.items)
        if (item.IsBuddy() && item.name == "Bob Demo")
            bobItem = &item;
    ASSERT_NE(nullptr, bobItem);
    // The item is copied, so the alias and note go on the copy sent as an update, not on the
    // client's stored list.
    feedbag::Item bob = *bobItem;
    bob.attributes.AddString(feedbag::attr::kAlias, "Bobby").AddString(feedbag::attr::kNote, "met at work");
    ASSERT_EQ(feedbag::status::kSuccess, Edit(*alice, feedbag::kUpdateItems, bob));
    ASSERT_EQ(feedbag::status::kSuccess, Edit(*alice, feedbag::kInsertItems, feedbag::Item::PdInfo(40, feedbag::pdmode::kDenySome)));
    ASSERT_EQ(feedbag::status::kSuccess, Edit(*alice, feedbag::kInsertItems, feedbag::Item::Deny("Carol", 41)));

    // What --save writes is what a new server starts from.
    std::vector<Account> saved = server_->ExportAccounts();
    ASSERT_FALSE(saved.empty());
    ASSERT_EQ(1u, saved[0].details.size());
    EXPECT_EQ("Bobby", saved[0].details[0].alias);
    EXPECT_EQ("met at work", saved[0].details[0].note);
    EXPECT_EQ(feedbag::pdmode::kDenySome, saved[0].pdMode);
    EXPECT_EQ(std::vector<std::string>{"Carol"}, saved[0].deny);
    // Alice's client goes before the server stops, and the new server starts only from the
    // exported accounts.
    alice.reset();
    server_->Stop();
    std::string error;
    OscarServer::Options options;
    options.controlPort = 0;
    server_ = std::make_unique<OscarServer>(saved, options);
    ASSERT_TRUE(server_->Start(&error)) << error;

    alice = SignOn("Alice Demo", "alicepw");
    feedbag::FeedbagList list{alice->feedbag.items};
    const feedbag::Item* reloaded = list.FindBuddy("Bob Demo");
    ASSERT_NE(nullptr, reloaded);
    EXPECT_EQ("Bobby", reloaded->Alias().value_or(""));
    EXPECT_EQ("met at work", reloaded->attributes.String(feedbag::attr::kNote).value_or(""));
    // The reloaded list itself still holds the deny-some mode and the Carol entry.
    EXPECT_FALSE(list.Allows("Carol"));
    EXPECT_TRUE(list.Allows("Bob Demo"));
    // And it is enforced from the start.
    auto carol = SignOn("Carol", "carolpw");
    // The restored deny list works from the first message: Carol is told Alice is not logged on.
    EXPECT_EQ(snacerror::kNotLoggedOn, SendOutcome(*carol, SendIm(*carol, "Alice Demo", "hi")));
}

// Opens the ADMIN connection the way a client must: a service request on
// BOS, then a connection with the cookie it grants.
std::unique_ptr<TestClient> OpenAdmin(TestClient& bos)
{
    // The ADMIN service is asked for on the BOS connection. The answer gives an address and a
    // cookie for a new connection.
    oservice::ServiceRequest request;
    request.foodGroup = foodgroup::kAdmin;
    bos.Send(request);
    oservice::ServiceResponse response;
    // A response naming another food group counts as a failure, just like no response.
    if (!bos.Expect(response) || response.foodGroup != foodgroup::kAdmin)
        return nullptr;
    std::string host;
    uint16_t port = 0;
    auto admin = std::make_unique<TestClient>();
    // Only the port from the returned address is passed to Connect.
    if (!bucp::SplitHostPort(response.address, host, port) || !admin->Connect(port))
        return nullptr;
    SignonFrame signon;
    // The granted cookie goes in a signon frame, in place of a password.
    signon.tlvs.Add(signon::kTagCookie, response.cookie);
    admin->SendFrame(flap::kSignon, Encode(signon));
    oservice::HostOnline online;
    // The new connection must announce exactly OSERVICE and ADMIN, in that order; anything else
    // returns null.
    if (!admin->Expect(online) || online.foodGroups != std::vector<uint16_t>{foodgroup::kOservice, foodgroup::kAdmin})
        return nullptr;
    return admin;
}

TEST_F(ServerPrivacyTest, TheScreenNameFormatChangesOnlyInCaseAndSpaces)
{
    auto alice = SignOn("Alice Demo", "alicepw");
    auto bob = SignOn("Bob Demo", "bobpw");
    ASSERT_TRUE(SawArrivalOf(*bob, "Alice Demo"));
    auto admin = OpenAdmin(*alice);
    ASSERT_TRUE(admin);

    // Each refused format differs from the account's name in a way other than case and spaces: an
    // extra letter, a digit in place of a letter, a trailing space, or so many spaces that it
    // becomes too long.
    struct Case {
        const char* name;
        uint16_t error;
    } refused[] = {
        {"Alice Demos", admin::error::kNameDiffers},
        {"Alice Dem0", admin::error::kNameDiffers},
        {"Alice Demo ", admin::error::kNameEndsInSpace},
        {"A l i c e D e m o", admin::error::kNameTooLong},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        uint32_t id = admin->Send(admin::InfoChangeRequest::ScreenNameFormat(c.name));
        admin::InfoChangeReply reply;
        Snac snac;
        // The raw SNAC is read first so its request ID can be compared before the body is decoded.
        ASSERT_TRUE(admin->Expect(admin::kInfoChangeReply, snac));
        EXPECT_EQ(id, snac.requestId);
        ASSERT_TRUE(admin::Decode(snac.body, reply));
        EXPECT_EQ(c.error, reply.ErrorCode().value_or(0));
        // A refused change returns an error code and no screen name.
        EXPECT_FALSE(reply.ScreenName());
    }

    // "ALICE demo" differs from "Alice Demo" only in case and spacing, so it is accepted and
    // echoed back without an error code.
    admin->Send(admin::InfoChangeRequest::ScreenNameFormat("ALICE demo"));
    admin::InfoChangeReply reply;
    ASSERT_TRUE(admin->Expect(reply));
    EXPECT_EQ("ALICE demo", reply.ScreenName().value_or(""));
    EXPECT_FALSE(reply.ErrorCode());
    // The owner and its watchers see the new form.
    oservice::UserInfoUpdate own;
    // The owner gets its own user info back in the new form, and Bob, who watches Alice, gets a
    // fresh arrival with it.
    ASSERT_TRUE(alice->Expect(own));
    ASSERT_FALSE(own.users.empty());
    EXPECT_EQ("ALICE demo", own.users[0].screenName);
    buddy::Arrived arrived;
    ASSERT_TRUE(bob->Expect(arrived));
    EXPECT_EQ("ALICE demo", arrived.user.screenName);
    // And the next login gets it too.
    TestClient login;
    // The later login uses the normalised "alicedemo" and still gets the new display form.
    EXPECT_EQ("ALICE demo", login.Login(server_->LoginPort(), "alicedemo", "alicepw").screenName);
}

TEST_F(ServerPrivacyTest, OtherServicesAreNotOffered)
{
    auto alice = SignOn("Alice Demo", "alicepw");
    oservice::ServiceRequest request;
    request.foodGroup = foodgroup::kStats;
    uint32_t id = alice->Send(request);
    Snac snac;
    // A service request for a food group the server does not offer fails on OSERVICE with
    // kServiceUnavailable, under the request's own ID.
    ASSERT_TRUE(alice->Expect(SnacId{foodgroup::kOservice, kSubgroupError}, snac));
    EXPECT_EQ(id, snac.requestId);
    SnacError error;
    ASSERT_TRUE(Decode(snac.body, error));
    EXPECT_EQ(snacerror::kServiceUnavailable, error.code);
}

} // namespace
