// Expression items on the local server over loopback sockets: the service
// redirect to the icon connection, an icon announced through the buddy list,
// uploaded when the server asks for it and fetched by a buddy; status text
// and link set with 01,1E and relayed in user info; uploads the server refuses.
#include "native/tests/CodecTestSupport.h"
#include "native/tests/TestClient.h"
#include "tools/oscar-server/OscarServer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace oscar;
using namespace oscar::server;

namespace {

// Each account lists the other in its Buddies group, so each one is sent arrivals of the other.
// NextItemsOf below depends on that.
const char kAccounts[] = "account Alice Demo\npassword alicepw\ngroup Buddies\nbuddy Bob Demo\n"
                         "account Bob Demo\npassword bobpw\ngroup Buddies\nbuddy Alice Demo\n";

// A 32 x 32 GIF as far as its header goes; the server checks no more.
Bytes IconBytes(uint8_t variant = 0)
{
    // The six GIF signature bytes come first. Then come width and height as little-endian 16-bit
    // values (32, 0 reads as 32), then three more header bytes.
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 32, 0, 32, 0, 0x80, 0, 0};
    // Padding to 300 bytes fills everything after the 13 header bytes with `variant`. So
    // IconBytes(7) differs from IconBytes() in 287 bytes, and its hash differs too.
    gif.resize(300, variant);
    return gif;
}

class ServerBartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure in SetUp stops the test before its body runs, so no test works with a
        // half-built server.
        ASSERT_TRUE(ParseAccounts(kAccounts, accounts, &error)) << error;
        OscarServer::Options options;
        options.controlPort = 0;
        server = std::make_unique<OscarServer>(accounts, options);
        ASSERT_TRUE(server->Start(&error)) << error;
    }

    // Logs in on the login port, then signs on to BOS with the cookie from that response. The
    // login client goes out of scope on return, so only the BOS connection stays open.
    std::unique_ptr<TestClient> SignOn(const std::string& name, const std::string& password)
    {
        TestClient login;
        bucp::LoginResponse response = login.Login(server->LoginPort(), name, password);
        // These checks use EXPECT, not ASSERT, because the function returns a value. A failed
        // login still returns a client, and later steps report the failure.
        EXPECT_TRUE(response.Succeeded()) << name;
        auto client = std::make_unique<TestClient>();
        EXPECT_TRUE(client->SignOnBos(response)) << name;
        return client;
    }

    // Asks BOS for the icon service and goes through that connection's start-up.
    std::unique_ptr<TestClient> OpenBart(TestClient& bos)
    {
        uint32_t request = bos.Send(oservice::ServiceRequest{foodgroup::kBart, {}});
        Snac snac;
        oservice::ServiceResponse redirect;
        // Returns nullptr on any broken step so callers can ASSERT_TRUE on the result.
        if (!bos.Expect(oservice::kServiceResponse, snac) || !oservice::Decode(snac.body, redirect)) {
            ADD_FAILURE() << "no redirect";
            return nullptr;
        }
        EXPECT_EQ(request, snac.requestId);
        EXPECT_EQ(foodgroup::kBart, redirect.foodGroup);
        std::string host;
        uint16_t port = 0;
        auto bart = std::make_unique<TestClient>();
        // Only the port from the redirect address is used; the host is parsed and then ignored.
        if (!bucp::SplitHostPort(redirect.address, host, port) || !bart->Connect(port))
            return nullptr;
        SignonFrame signon;
        // The redirect's cookie is the only credential the icon connection presents.
        signon.tlvs.Add(signon::kTagCookie, redirect.cookie);
        bart->SendFrame(flap::kSignon, Encode(signon));
        oservice::HostOnline online;
        EXPECT_TRUE(bart->Expect(online));
        // The host-online list must name exactly the icon group and then the service group, in
        // that order.
        EXPECT_EQ((std::vector<uint16_t>{foodgroup::kBart, foodgroup::kOservice}), online.foodGroups);
        oservice::ClientVersions versions;
        versions.versions = {{foodgroup::kOservice, 4}, {foodgroup::kBart, 1}};
        bart->Send(versions);
        oservice::HostVersions hostVersions;
        EXPECT_TRUE(bart->Expect(hostVersions));
        bart->SendEmpty(oservice::kRateParamsQuery);
        oservice::RateParamsReply rates;
        EXPECT_TRUE(bart->Expect(rates));
        // "Client online" ends the start-up. Only after it does the connection carry BART
        // requests.
        bart->Send(oservice::ClientOnline{});
        return bart;
    }

    // The default item ID is the same for every call, so an UpdateItems built with it targets the
    // item an earlier InsertItems created.
    static feedbag::Item IconItem(const Bytes& hash, uint16_t itemId = 0x0777)
    {
        feedbag::Item item;
        item.name = bart::kIconItemName;
        item.itemId = itemId;
        item.classId = feedbag::itemclass::kBart;
        item.attributes.Add(feedbag::attr::kBartInfo, bart::EncodeItemInfo(bart::flag::kCustom, hash));
        return item;
    }

    // The BART IDs of the next arrival of `name` that carries any.
    static std::vector<bart::Id> NextItemsOf(TestClient& client, const std::string& name)
    {
        buddy::Arrived arrived;
        // Skips arrivals of other users. It returns at the first arrival of `name`, even one with
        // no BART IDs TLV, which yields an empty list.
        while (client.Expect(arrived)) {
            if (arrived.user.screenName != name)
                continue;
            std::vector<bart::Id> ids;
            if (const Tlv* tlv = arrived.user.tlvs.Find(userinfo::kTagBartIds))
                EXPECT_TRUE(bart::DecodeIds(tlv->value, ids));
            return ids;
        }
        // Reached only when Expect runs out of arrivals.
        ADD_FAILURE() << "no arrival of " << name;
        return {};
    }

    static bart::DownloadReply Download(TestClient& bart, const std::string& name, const bart::Id& id)
    {
        // The reply must carry the request ID that Send returned. This ties each reply to its own
        // request when downloads follow one another.
        uint32_t request = bart.Send(bart::DownloadRequest{name, bart::kDownloadCommand, id});
        Snac snac;
        bart::DownloadReply reply;
        EXPECT_TRUE(bart.Expect(bart::kDownloadReply, snac) && bart::Decode(snac.body, reply));
        EXPECT_EQ(request, snac.requestId);
        return reply;
    }

    std::vector<Account> accounts;
    std::unique_ptr<OscarServer> server;
};

TEST_F(ServerBartTest, IconIsUploadedWhenAskedAndFetchedByABuddy)
{
    auto alice = SignOn("Alice Demo", "alicepw");
    auto bob = SignOn("Bob Demo", "bobpw");
    // This is the arrival that follows sign-on, before Alice has any icon item.
    EXPECT_TRUE(NextItemsOf(*bob, "Alice Demo").empty());

    const Bytes icon = IconBytes();
    const Bytes hash = bart::HashOf(icon);
    feedbag::InsertItems insert;
    insert.items = {IconItem(hash)};
    alice->Send(insert);
    feedbag::Status status;
    ASSERT_TRUE(alice->Expect(status));
    // One item was inserted, so exactly one status code is expected.
    EXPECT_EQ((std::vector<uint16_t>{feedbag::status::kSuccess}), status.codes);
    bart::OwnItemReply own;
    ASSERT_TRUE(alice->Expect(own));
    EXPECT_EQ(bart::type::kBuddyIcon, own.id.type);
    EXPECT_EQ(hash, own.id.hash);
    // The server has the hash but not the bytes yet, so it flags the item and expects Alice to
    // upload it.
    EXPECT_TRUE(own.id.flags & bart::flag::kUnknown);

    // Announced at once; the data is not there yet.
    std::vector<bart::Id> announced = NextItemsOf(*bob, "Alice Demo");
    ASSERT_EQ(1u, announced.size());
    EXPECT_EQ(hash, announced[0].hash);
    auto bobBart = OpenBart(*bob);
    ASSERT_TRUE(bobBart);
    // A download before the upload succeeds but returns no data.
    EXPECT_TRUE(Download(*bobBart, "Alice Demo", announced[0]).data.empty());

    auto aliceBart = OpenBart(*alice);
    ASSERT_TRUE(aliceBart);
    aliceBart->Send(bart::UploadRequest{bart::type::kBuddyIcon, icon});
    bart::UploadReply uploaded;
    ASSERT_TRUE(aliceBart->Expect(uploaded));
    EXPECT_EQ(bart::code::kSuccess, uploaded.code);
    EXPECT_EQ(hash, uploaded.id.hash);

    // Buddies hear of it again once the bytes are there, and can fetch them.
    ASSERT_EQ(1u, NextItemsOf(*bob, "Alice Demo").size());
    // The counter is read after the empty download above. The single fetch below must raise it by
    // exactly one.
    size_t before = server->BartDownloads();
    bart::DownloadReply fetched = Download(*bobBart, "Alice Demo", announced[0]);
    EXPECT_EQ("Alice Demo", fetched.screenName);
    EXPECT_EQ(announced[0], fetched.id);
    EXPECT_EQ(icon, fetched.data);
    EXPECT_EQ(before + 1, server->BartDownloads());

    // Setting the same icon again needs no upload.
    feedbag::UpdateItems update;
    update.items = {IconItem(hash)};
    alice->Send(update);
    ASSERT_TRUE(alice->Expect(status));
    ASSERT_TRUE(alice->Expect(own));
    // The server already holds bytes for this hash, so the flag is clear and no upload is asked
    // for.
    EXPECT_FALSE(own.id.flags & bart::flag::kUnknown);
}

TEST_F(ServerBartTest, StatusTextAndLinkReachBuddies)
{
    auto alice = SignOn("Alice Demo", "alicepw");
    auto bob = SignOn("Bob Demo", "bobpw");
    // This consumes Bob's first arrival of Alice, so each later NextItemsOf sees the arrival
    // caused by setItems.
    NextItemsOf(*bob, "Alice Demo");

    auto setItems = [&](const std::string& text, const std::string& link) {
        // Slot 0 is always the status text and slot 1 the link; both go into one user-info TLV.
        std::vector<bart::Id> ids(2);
        EXPECT_TRUE(bart::EncodeInline(text, ids[0], bart::type::kStatusText));
        EXPECT_TRUE(bart::EncodeInline(link, ids[1], bart::type::kStatusLink));
        oservice::SetUserInfoFields fields;
        fields.other.Add(userinfo::kTagBartIds, bart::EncodeIds(ids));
        alice->Send(fields);
        oservice::UserInfoUpdate own;
        // Waiting for Alice's own user-info update keeps each change in step with Bob's next
        // arrival.
        EXPECT_TRUE(alice->Expect(own));
    };
    auto inlineText = [](const std::vector<bart::Id>& ids, uint16_t type) {
        const bart::Id* id = bart::FindId(ids, type);
        // Yields nullopt both when the type is absent and when the inline data does not decode.
        return id ? bart::DecodeInline(*id) : std::nullopt;
    };

    // The trailing bytes are UTF-8 for a non-ASCII letter, so the round trip covers more than
    // ASCII.
    setItems("Out to lunch \xC3\xA9", "http://example.com/menu");
    std::vector<bart::Id> seen = NextItemsOf(*bob, "Alice Demo");
    EXPECT_EQ(std::optional<std::string>("Out to lunch \xC3\xA9"), inlineText(seen, bart::type::kStatusText));
    EXPECT_EQ(std::optional<std::string>("http://example.com/menu"), inlineText(seen, bart::type::kStatusLink));

    // An empty text clears its item and leaves the other one.
    setItems("", "http://example.com/menu");
    seen = NextItemsOf(*bob, "Alice Demo");
    EXPECT_EQ(std::nullopt, inlineText(seen, bart::type::kStatusText));
    EXPECT_EQ(std::optional<std::string>("http://example.com/menu"), inlineText(seen, bart::type::kStatusLink));

    // A malformed list is refused and changes nothing.
    oservice::SetUserInfoFields broken;
    // The list is built from raw bytes so the server gets a BART ID list it cannot decode.
    broken.other.Add(userinfo::kTagBartIds, codectest::Hex("00 02 04 09 00"));
    uint32_t request = alice->Send(broken);
    Snac error;
    // The refusal arrives as an error in the service group and echoes the request ID.
    ASSERT_TRUE(alice->Expect(SnacId{foodgroup::kOservice, kSubgroupError}, error));
    EXPECT_EQ(request, error.requestId);
}

TEST_F(ServerBartTest, AScriptedUsersStatusItemsAreSetThroughTheControlChannel)
{
    auto alice = SignOn("Alice Demo", "alicepw");
    // Bob is signed on by the server itself, with no client connection, so only control commands
    // can set his items.
    ASSERT_TRUE(server->SignOn("Bob Demo"));
    // This drops the arrival of Bob that his sign-on caused.
    NextItemsOf(*alice, "Bob Demo");
    // The quoted name is one argument; everything after it is the status text.
    EXPECT_EQ("ok\n", server->Control("status \"Bob Demo\" Gone fishing"));
    std::vector<bart::Id> seen = NextItemsOf(*alice, "Bob Demo");
    const bart::Id* text = bart::FindId(seen, bart::type::kStatusText);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(std::optional<std::string>("Gone fishing"), bart::DecodeInline(*text));
    // With no text after the name, the status text item is removed.
    EXPECT_EQ("ok\n", server->Control("status \"Bob Demo\""));
    EXPECT_EQ(nullptr, bart::FindId(NextItemsOf(*alice, "Bob Demo"), bart::type::kStatusText));
    // find returning 0 means the answer starts with "error"; an unknown account is refused.
    EXPECT_EQ(0u, server->Control("statuslink Nobody http://x").find("error"));
}

TEST_F(ServerBartTest, UploadsAreChecked)
{
    auto alice = SignOn("Alice Demo", "alicepw");
    auto bart = OpenBart(*alice);
    ASSERT_TRUE(bart);
    Bytes huge = IconBytes();
    // One byte over the limit, with a valid header, so only the size rule applies.
    huge.resize(bart::kMaxIconBytes + 1);
    // A well-formed header that declares 8 x 8, which the server answers as too small.
    Bytes tiny = {'G', 'I', 'F', '8', '9', 'a', 8, 0, 8, 0, 0, 0, 0};
    struct Case {
        const char* what;
        uint16_t type;
        Bytes data;
        uint8_t code;
    } cases[] = {
        {"icon over the byte limit", bart::type::kBuddyIcon, huge, bart::code::kTooBig},
        {"icon of 8 x 8", bart::type::kBuddyIcon, tiny, bart::code::kTooSmall},
        {"icon that is no picture", bart::type::kBuddyIcon, Bytes(100, 'x'), bart::code::kInvalid},
        {"nothing at all", bart::type::kArriveSound, Bytes{}, bart::code::kTooSmall},
        {"a sound of any bytes", bart::type::kArriveSound, Bytes(100, 'x'), bart::code::kSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bart->Send(bart::UploadRequest{c.type, c.data});
        bart::UploadReply reply;
        ASSERT_TRUE(bart->Expect(reply));
        EXPECT_EQ(c.code, reply.code);
        // The ID uses flags 0 and the hash of the bytes sent, the same ID an uploader would
        // announce.
        bart::Id id{c.type, 0, bart::HashOf(c.data)};
        // True only when the fetched bytes match and are not empty. For "nothing at all", an empty
        // reply equals the empty data, but the emptiness check makes the result false, which
        // matches kTooSmall.
        EXPECT_EQ(c.code == bart::code::kSuccess, Download(*bart, "Alice Demo", id).data == c.data && !c.data.empty());
    }
}

TEST_F(ServerBartTest, OnlyTheIconServiceIsRedirectedAndItsCookieOpensNoSession)
{
    auto alice = SignOn("Alice Demo", "alicepw");
    // Of the services asked for here, only the icon service gets a redirect; a chat request is
    // answered with an error.
    uint32_t request = alice->Send(oservice::ServiceRequest{foodgroup::kChat, {}});
    Snac snac;
    ASSERT_TRUE(alice->Expect(SnacId{foodgroup::kOservice, kSubgroupError}, snac));
    EXPECT_EQ(request, snac.requestId);
    SnacError error;
    ASSERT_TRUE(Decode(snac.body, error));
    EXPECT_EQ(snacerror::kServiceUnavailable, error.code);

    // BOS SNACs on the icon connection are not served, and the BOS session
    // stays the one that signed on.
    auto bart = OpenBart(*alice);
    ASSERT_TRUE(bart);
    request = bart->SendEmpty(feedbag::kQuery);
    // A feedbag query on the icon connection is answered with an error in the feedbag group,
    // echoing its request ID.
    ASSERT_TRUE(bart->Expect(SnacId{foodgroup::kFeedbag, kSubgroupError}, snac));
    EXPECT_EQ(request, snac.requestId);
    // The BOS connection still answers and Alice is still online, so the refused query did not
    // disturb her session.
    EXPECT_TRUE(alice->Sync());
    EXPECT_TRUE(server->IsOnline("Alice Demo"));
}


// Turns bytes into lowercase hex, two digits per byte, high nibble first; for example {0x47, 0x0A}
// gives "470a". It builds the text that the control command "icon" reads.
std::string Hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

TEST_F(ServerBartTest, TheControlChannelGivesAScriptedBuddyAnIconThatBuddiesFetch)
{
    // Bob is signed on through the control channel before Alice, so Alice's first arrival of him
    // carries no items.
    ASSERT_EQ("ok\n", server->Control("signon \"Bob Demo\""));
    auto alice = SignOn("Alice Demo", "alicepw");
    EXPECT_TRUE(NextItemsOf(*alice, "Bob Demo").empty());

    const Bytes icon = IconBytes(7);
    // The icon is sent as hex text after the quoted name, and the server answers "ok" when it
    // accepts it.
    ASSERT_EQ("ok\n", server->Control("icon \"Bob Demo\" " + Hex(icon)));
    // Alice hears of it at once, as of any new icon, and fetches its bytes.
    std::vector<bart::Id> announced = NextItemsOf(*alice, "Bob Demo");
    ASSERT_EQ(1u, announced.size());
    EXPECT_EQ(bart::type::kBuddyIcon, announced[0].type);
    EXPECT_EQ(bart::HashOf(icon), announced[0].hash);
    auto bart = OpenBart(*alice);
    ASSERT_TRUE(bart);
    // The bytes set by the command come back unchanged through the icon service.
    EXPECT_EQ(icon, Download(*bart, "Bob Demo", announced[0]).data);

    // What the command refuses changes nothing.
    const struct {
        std::string line;
        const char* why;
    } refused[] = {
        {"icon \"Alice Demo\" " + Hex(icon), "a client sets its own icon"},
        {"icon \"Bob Demo\" " + Hex({'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}), "not a picture"},
        {"icon \"Bob Demo\" 474", "an odd count of digits"},
        {"icon \"Bob Demo\" 47zz", "not hex"},
        {"icon \"Nobody\" " + Hex(icon), "no such account"},
        {"icon", "no name"},
    };
    // rfind with position 0 checks only whether the answer begins with "error".
    for (const auto& c : refused)
        EXPECT_EQ(0u, server->Control(c.line).rfind("error", 0)) << c.why;

    // Nothing after the name takes the icon away again.
    ASSERT_EQ("ok\n", server->Control("icon \"Bob Demo\""));
    EXPECT_TRUE(NextItemsOf(*alice, "Bob Demo").empty());
}

} // namespace
