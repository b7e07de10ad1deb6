// Chat rooms on the local server over loopback sockets: the navigation
// service (exchange info, create and look up rooms of exchange 4), the room
// connection reached through a redirect that names the room, who hears of
// whom joining and leaving, messages to everyone, whispers and reflection,
// invitations relayed between accounts on ICBM channel 2, and the requests
// the server refuses.
#include "native/tests/TestClient.h"
#include "tools/oscar-server/OscarServer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace oscar;
using namespace oscar::server;

namespace {

// Unlike the icon tests, these accounts have no groups or buddies, so signing on sends no buddy
// arrivals.
const char kAccounts[] = "account Alice Demo\npassword alicepw\n"
                         "account Bob Demo\npassword bobpw\n"
                         "account Carol Demo\npassword carolpw\n";

class ServerChatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(ParseAccounts(kAccounts, accounts, &error)) << error;
        OscarServer::Options options;
        options.controlPort = 0;
        server = std::make_unique<OscarServer>(accounts, options);
        ASSERT_TRUE(server->Start(&error)) << error;
    }

    std::unique_ptr<TestClient> SignOn(const std::string& name, const std::string& password)
    {
        TestClient login;
        bucp::LoginResponse response = login.Login(server->LoginPort(), name, password);
        EXPECT_TRUE(response.Succeeded()) << name;
        auto client = std::make_unique<TestClient>();
        EXPECT_TRUE(client->SignOnBos(response)) << name;
        return client;
    }

    // Asks BOS for a service and goes through that connection's start-up,
    // up to (not including) "client online".
    std::unique_ptr<TestClient> OpenService(TestClient& bos, uint16_t foodGroup, TlvList tlvs = {})
    {
        // The TLVs are moved into the request. For a room connection they name the room, and the
        // server decides from them whether to redirect.
        uint32_t request = bos.Send(oservice::ServiceRequest{foodGroup, std::move(tlvs)});
        Snac snac;
        oservice::ServiceResponse redirect;
        if (!bos.Expect(oservice::kServiceResponse, snac) || !oservice::Decode(snac.body, redirect)) {
            ADD_FAILURE() << "no redirect";
            return nullptr;
        }
        EXPECT_EQ(request, snac.requestId);
        EXPECT_EQ(foodGroup, redirect.foodGroup);
        std::string host;
        uint16_t port = 0;
        auto service = std::make_unique<TestClient>();
        // Returns nullptr if the address does not parse or the connect fails. Callers must check
        // it before use.
        if (!bucp::SplitHostPort(redirect.address, host, port) || !service->Connect(port))
            return nullptr;
        SignonFrame signon;
        signon.tlvs.Add(signon::kTagCookie, redirect.cookie);
        service->SendFrame(flap::kSignon, Encode(signon));
        oservice::HostOnline online;
        EXPECT_TRUE(service->Expect(online));
        // The host-online list must be exactly the requested group followed by the service group.
        EXPECT_EQ((std::vector<uint16_t>{foodGroup, foodgroup::kOservice}), online.foodGroups);
        oservice::ClientVersions versions;
        versions.versions = {{foodgroup::kOservice, 4}, {foodGroup, 1}};
        service->Send(versions);
        oservice::HostVersions hostVersions;
        EXPECT_TRUE(service->Expect(hostVersions));
        service->SendEmpty(oservice::kRateParamsQuery);
        oservice::RateParamsReply rates;
        EXPECT_TRUE(service->Expect(rates));
        // "Client online" is left to the caller. A navigation connection sends it at once, while
        // Enter sends it and then reads the member list.
        return service;
    }

    // Creates (or finds) a room of exchange 4 by name on a navigation connection.
    static std::optional<chat::RoomInfo> CreateRoom(TestClient& nav, const std::string& name)
    {
        chat::NavCreateRoom create;
        // Exchange, create cookie and instance together ask the server to create a room, or return
        // an existing one.
        create.room.ref = chat::RoomRef{chat::kPrivateExchange, chat::kCreateCookie, 0xFFFF};
        create.room.properties.AddString(chat::roomtag::kName, name);
        create.room.properties.AddString(chat::roomtag::kCharset, "us-ascii");
        uint32_t request = nav.Send(create);
        Snac snac;
        chat::NavInfoReply reply;
        // Returns nullopt when no info reply arrives or it does not decode. A refusal arrives as
        // an error SNAC, not an info reply.
        if (!nav.Expect(chat::kNavInfoReply, snac) || !chat::Decode(snac.body, reply))
            return std::nullopt;
        EXPECT_EQ(request, snac.requestId);
        return reply.Room();
    }

    // Enters a room: the redirect naming it, the start-up, "client online";
    // the lists the newcomer hears first are checked.
    std::unique_ptr<TestClient> Enter(TestClient& bos, const chat::RoomRef& room,
                                      const std::vector<std::string>& present)
    {
        TlvList tlvs;
        // TLV 1 carries the encoded room reference. The server answers it with a redirect to that
        // room's connection.
        tlvs.Add(0x0001, chat::EncodeRoomRef(room));
        auto conn = OpenService(bos, foodgroup::kChat, tlvs);
        if (!conn)
            return nullptr;
        conn->Send(oservice::ClientOnline{});
        // Right after "client online" the newcomer gets a join list naming everyone present,
        // itself included, in the order given by `present`.
        EXPECT_EQ(present, Names(*conn, chat::kUsersJoined));
        chat::RoomInfoUpdate info;
        EXPECT_TRUE(conn->Expect(info));
        // The room-info update that follows must describe the room that was entered.
        EXPECT_EQ(room, info.room.ref);
        return conn;
    }

    // The names of the next 0E,03 or 0E,04.
    static std::vector<std::string> Names(TestClient& conn, SnacId id)
    {
        Snac snac;
        std::vector<std::string> names;
        chat::UsersJoined users;     // 0E,03 and 0E,04 share their layout
        // Returns an empty list and records a failure when the SNAC does not come or does not
        // decode.
        if (!conn.Expect(id, snac) || !chat::Decode(snac.body, users)) {
            ADD_FAILURE() << "no member list";
            return names;
        }
        for (const UserInfo& user : users.users)
            names.push_back(user.screenName);
        return names;
    }

    static void Say(TestClient& conn, const std::string& text, bool reflect = false, const char* whisperTo = nullptr)
    {
        // The message cookie is always 42; the tests look only at sender and text.
        chat::ChannelMsgToHost message = chat::MakeRoomMessage(42, chat::RoomText::FromUtf8(text), reflect);
        if (whisperTo) {
            // A whisper replaces the public TLV with a target TLV, so the message is addressed to
            // one member only.
            message.tlvs.Remove(chat::msgtag::kPublic);
            message.tlvs.AddString(chat::msgtag::kWhisperTarget, whisperTo);
        }
        conn.Send(message);
    }

    // Sender and text of the next room message.
    static std::pair<std::string, std::string> Heard(TestClient& conn)
    {
        chat::ChannelMsgToClient message;
        UserInfo sender;
        chat::RoomText text;
        if (!conn.Expect(message) || !chat::ReadRoomMessage(message, sender, text)) {
            ADD_FAILURE() << "no room message";
            // The empty pair records a failure without stopping the test.
            return {};
        }
        return {sender.screenName, text.ToUtf8()};
    }

    static SnacError ErrorOf(TestClient& conn, uint16_t group, uint32_t request)
    {
        Snac snac;
        SnacError error;
        // Both the group and the request ID must match, so an error for another request counts as
        // a failure.
        EXPECT_TRUE(conn.Expect(SnacId{group, kSubgroupError}, snac) && Decode(snac.body, error));
        EXPECT_EQ(request, snac.requestId);
        return error;
    }

    std::vector<Account> accounts;
    std::unique_ptr<OscarServer> server;
};

TEST_F(ServerChatTest, MembersSeeEachOtherJoinTalkAndLeave)
{
    auto alice = SignOn("Alice Demo", "alicepw");
    auto bob = SignOn("Bob Demo", "bobpw");
    auto carol = SignOn("Carol Demo", "carolpw");

    auto aliceNav = OpenService(*alice, foodgroup::kChatNav);
    ASSERT_TRUE(aliceNav);
    aliceNav->Send(oservice::ClientOnline{});
    std::optional<chat::RoomInfo> room = CreateRoom(*aliceNav, "Tea Room");
    ASSERT_TRUE(room);
    // The cookie is built from the exchange, the instance and the name; the instance comes back as
    // 0.
    EXPECT_EQ((chat::RoomRef{4, "4-0-Tea Room", 0}), room->ref);
    EXPECT_EQ("Tea Room", room->Name());
    // Asking again, in another case, finds the same room.
    auto bobNav = OpenService(*bob, foodgroup::kChatNav);
    ASSERT_TRUE(bobNav);
    // The same name in lower case finds the room Alice made instead of making a second one.
    std::optional<chat::RoomInfo> again = CreateRoom(*bobNav, "tea room");
    ASSERT_TRUE(again);
    EXPECT_EQ(room->ref, again->ref);

    auto aliceRoom = Enter(*alice, room->ref, {"Alice Demo"});
    ASSERT_TRUE(aliceRoom);
    auto bobRoom = Enter(*bob, room->ref, {"Alice Demo", "Bob Demo"});
    ASSERT_TRUE(bobRoom);
    // Each earlier member is told only of the newcomer, not the whole list again.
    EXPECT_EQ(std::vector<std::string>{"Bob Demo"}, Names(*aliceRoom, chat::kUsersJoined));
    auto carolRoom = Enter(*carol, room->ref, {"Alice Demo", "Bob Demo", "Carol Demo"});
    ASSERT_TRUE(carolRoom);
    EXPECT_EQ(std::vector<std::string>{"Carol Demo"}, Names(*aliceRoom, chat::kUsersJoined));
    EXPECT_EQ(std::vector<std::string>{"Carol Demo"}, Names(*bobRoom, chat::kUsersJoined));
    // The server lists members by room cookie, in the order they joined.
    EXPECT_EQ((std::vector<std::string>{"Alice Demo", "Bob Demo", "Carol Demo"}),
              server->ChatMembers(room->ref.cookie));

    // To everyone but the sender; back to the sender only with reflection.
    Say(*aliceRoom, "hello \xC3\xA9veryone");
    EXPECT_EQ(std::make_pair(std::string("Alice Demo"), std::string("hello \xC3\xA9veryone")), Heard(*bobRoom));
    EXPECT_EQ(std::make_pair(std::string("Alice Demo"), std::string("hello \xC3\xA9veryone")), Heard(*carolRoom));
    // After the sync Alice holds no room message, so a message without reflection is not echoed to
    // its sender.
    EXPECT_TRUE(aliceRoom->Sync());
    EXPECT_FALSE(aliceRoom->Holds(chat::kChannelMsgToClient));
    Say(*bobRoom, "echo", true);
    // With reflection the sender also gets its own message.
    EXPECT_EQ("echo", Heard(*bobRoom).second);
    EXPECT_EQ("echo", Heard(*aliceRoom).second);
    EXPECT_EQ("echo", Heard(*carolRoom).second);
    // A whisper reaches the one it names.
    Say(*carolRoom, "psst", false, "alicedemo");
    EXPECT_EQ(std::make_pair(std::string("Carol Demo"), std::string("psst")), Heard(*aliceRoom));
    // After the sync Bob holds no room message, so the whisper reached Alice only.
    EXPECT_TRUE(bobRoom->Sync());
    EXPECT_FALSE(bobRoom->Holds(chat::kChannelMsgToClient));

    // Closing the room connection leaves the room; so does signing off.
    bobRoom->Close();
    EXPECT_EQ(std::vector<std::string>{"Bob Demo"}, Names(*aliceRoom, chat::kUsersLeft));
    EXPECT_EQ(std::vector<std::string>{"Bob Demo"}, Names(*carolRoom, chat::kUsersLeft));
    // Closing Carol's BOS connection also takes her out of the room and closes her room
    // connection.
    carol->Close();
    EXPECT_EQ(std::vector<std::string>{"Carol Demo"}, Names(*aliceRoom, chat::kUsersLeft));
    EXPECT_TRUE(carolRoom->WaitClosed());
    EXPECT_EQ(std::vector<std::string>{"Alice Demo"},
              server->ChatMembers(room->ref.cookie));
}

TEST_F(ServerChatTest, AnInvitationTravelsOnChannelTwoWithItsRoom)
{
    auto alice = SignOn("Alice Demo", "alicepw");
    auto bob = SignOn("Bob Demo", "bobpw");
    chat::ChatInvitation invitation;
    // The ICBM cookie is the invitation's cookie, and the receiver passes the received cookie back
    // in to decode the invitation block.
    invitation.cookie = 0x0102030405060708;
    invitation.text = "Join me";
    invitation.room = chat::RoomRef{4, "4-0-Tea Room", 0};
    icbm::ChannelMsgToHost message;
    message.cookie = invitation.cookie;
    // Invitations travel on channel 2 as rendezvous data inside an ordinary ICBM.
    message.channel = icbm::channel::kRendezvous;
    message.recipient = "Bob Demo";
    message.tlvs.Add(icbm::tag::kRendezvousData, chat::EncodeChatInvitation(invitation));
    alice->Send(message);

    icbm::ChannelMsgToClient received;
    ASSERT_TRUE(bob->Expect(received));
    EXPECT_EQ(icbm::channel::kRendezvous, received.channel);
    EXPECT_EQ("Alice Demo", received.sender.screenName);
    const Tlv* block = received.tlvs.Find(icbm::tag::kRendezvousData);
    ASSERT_TRUE(block);
    chat::ChatInvitation decoded;
    ASSERT_TRUE(chat::DecodeChatInvitation(block->value, received.cookie, decoded));
    EXPECT_EQ("Join me", decoded.text);
    // The text and the room arrive unchanged at Bob, with Alice named as the sender.
    EXPECT_EQ(invitation.room, decoded.room);
}

TEST_F(ServerChatTest, MalformedAndRefusedRequestsAreAnsweredAndTheServerGoesOn)
{
    auto alice = SignOn("Alice Demo", "alicepw");
    // A room connection for a room nobody made, or with a broken room TLV.
    for (const Bytes& named : {chat::EncodeRoomRef({4, "4-0-Nowhere", 0}), Bytes{0x00, 0x04, 0x09, 'x'}}) {
        TlvList tlvs;
        tlvs.Add(0x0001, named);
        uint32_t request = alice->Send(oservice::ServiceRequest{foodgroup::kChat, tlvs});
        EXPECT_EQ(snacerror::kServiceUnavailable, ErrorOf(*alice, foodgroup::kOservice, request).code);
    }

    auto nav = OpenService(*alice, foodgroup::kChatNav);
    ASSERT_TRUE(nav);
    chat::NavCreateRoom publicRoom;
    publicRoom.room.ref = chat::RoomRef{chat::kPublicExchange, chat::kCreateCookie, 0xFFFF};
    publicRoom.room.properties.AddString(chat::roomtag::kName, "Lobby");
    uint32_t request = nav->Send(publicRoom);
    // Creating a room on the public exchange is refused; only exchange 4 rooms are made.
    EXPECT_EQ(snacerror::kNotSupportedByHost, ErrorOf(*nav, foodgroup::kChatNav, request).code);
    const struct {
        SnacId id;
        Bytes body;
        uint16_t code;
    } refused[] = {
        {chat::kNavCreateRoom, {0x00, 0x04, 0x06, 'c', 'r', 'e', 'a', 't', 'e', 0, 0, 2, 0, 0}, snacerror::kBustedPayload},
        {chat::kNavCreateRoom, {0x00, 0x04, 0x40, 'c'}, snacerror::kBustedPayload},
        {chat::kNavRoomInfoQuery, chat::Encode(chat::NavRoomInfoQuery{{{4, "4-0-Nowhere", 0}, 2, {}}}),
         snacerror::kNoMatch},
        {chat::kNavRoomInfoQuery, {0x00}, snacerror::kBustedPayload},
        {chat::kNavExchangeQuery, {}, snacerror::kBustedPayload},
        {SnacId{foodgroup::kChatNav, 0x0007}, {}, snacerror::kInvalidSnac},
    };
    for (const auto& c : refused) {
        // The fixed request ID 0x77 is the ID each error must echo.
        Snac snac = MakeEmptySnac(c.id, 0x77);
        snac.body = c.body;
        nav->SendSnac(snac);
        // The subgroup in the failure message shows which row failed.
        EXPECT_EQ(c.code, ErrorOf(*nav, foodgroup::kChatNav, 0x77).code) << c.id.subgroup;
    }

    std::optional<chat::RoomInfo> room = CreateRoom(*nav, "Tea Room");
    ASSERT_TRUE(room);
    auto conn = Enter(*alice, room->ref, {"Alice Demo"});
    ASSERT_TRUE(conn);
    const Bytes badMessages[] = {
        {0x00},                                                               // too short
        chat::Encode(chat::ChannelMsgToHost{1, 3, TlvList().AddEmpty(chat::msgtag::kPublic)}),   // no text
        chat::Encode(chat::ChannelMsgToHost{1, 3, TlvList().Add(chat::msgtag::kMessageInfo, {0x00, 0x01, 0x00, 0x09})}),
    };
    for (const Bytes& body : badMessages) {
        Snac snac = MakeEmptySnac(chat::kChannelMsgToHost, 0x55);
        snac.body = body;
        conn->SendSnac(snac);
        EXPECT_EQ(snacerror::kBustedPayload, ErrorOf(*conn, foodgroup::kChat, 0x55).code);
    }
    // BOS SNACs are not served on a room connection.
    request = conn->SendEmpty(feedbag::kQuery);
    // A BOS SNAC on a room connection is answered with an invalid-SNAC error in the feedbag group.
    EXPECT_EQ(snacerror::kInvalidSnac, ErrorOf(*conn, foodgroup::kFeedbag, request).code);
    // The BOS connection still answers and Alice stays online after every refusal.
    EXPECT_TRUE(alice->Sync());
    EXPECT_TRUE(server->IsOnline("Alice Demo"));
}

} // namespace
