// The codec against bytes written down by hand from the protocol reference
// (its worked examples and layout tables), not against our own encoder: a
// mistake made in both encoder and decoder would pass a round trip, not these.
#include "native/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

using namespace oscar;
using codectest::Hex;

namespace {

// Wraps a SNAC in a data-channel FLAP frame with the given sequence. It uses EXPECT, not ASSERT,
// because gtest's ASSERT macros only work in functions returning void.
Bytes DataFrame(uint16_t sequence, const Snac& snac)
{
    FlapFrame frame;
    frame.channel = flap::kData;
    frame.sequence = sequence;
    frame.payload = EncodeSnac(snac);
    Bytes out;
    EXPECT_TRUE(EncodeFlap(frame, out));
    return out;
}

// Parses exactly one whole frame and its SNAC.
Snac ParseDataFrame(const Bytes& bytes, uint16_t expectedSequence)
{
    FlapFrame frame;
    size_t consumed = 0;
    EXPECT_EQ(FlapParse::Frame, ParseFlap(bytes.data(), bytes.size(), frame, consumed));
    EXPECT_EQ(bytes.size(), consumed);
    EXPECT_EQ(flap::kData, frame.channel);
    EXPECT_EQ(expectedSequence, frame.sequence);
    Snac snac;
    EXPECT_TRUE(DecodeSnac(frame.payload, snac));
    return snac;
}

// The FLAP header is 2A, channel 02, sequence 0x1234 and payload length 0x13 = 19: the 10-byte
// SNAC header (request ID 1 in its last four bytes) plus 9 body bytes, which are TLV 1 of length 5
// holding "alice".
const char kChallengeRequestFrame[] =
    "2A 02 12 34 00 13  00 17 00 06 00 00 00 00 00 01  00 01 00 05 61 6C 69 63 65";

TEST(CodecLayout, ChallengeRequestFrame)
{
    EXPECT_EQ(Hex(kChallengeRequestFrame), DataFrame(0x1234, MakeSnac(bucp::ChallengeRequest{"alice"}, 1)));

    Snac snac = ParseDataFrame(Hex(kChallengeRequestFrame), 0x1234);
    EXPECT_TRUE(snac.Is(bucp::kChallengeRequest));
    EXPECT_EQ(0u, snac.flags);
    EXPECT_EQ(1u, snac.requestId);
    bucp::ChallengeRequest request;
    ASSERT_TRUE(Decode(snac.body, request));
    EXPECT_EQ("alice", request.screenName);
}

TEST(CodecLayout, ChallengeResponseFrame)
{
    // Sequence 101 appears as 0x0065. The body is a bare u16 length and key with no TLV: 2 + 10 =
    // 12 bytes, plus the 10-byte header, gives the length 0x16 = 22.
    const char bytes[] = "2A 02 00 65 00 16  00 17 00 07 00 00 00 00 00 01  00 0A 31 32 33 34 35 36 37 38 39 30";
    EXPECT_EQ(Hex(bytes), DataFrame(101, MakeSnac(bucp::ChallengeResponse{"1234567890"}, 1)));

    bucp::ChallengeResponse response;
    ASSERT_TRUE(Decode(ParseDataFrame(Hex(bytes), 101).body, response));
    EXPECT_EQ("1234567890", response.key);
}

TEST(CodecLayout, ServerHelloAndCookieSignon)
{
    FlapFrame hello;
    hello.channel = flap::kSignon;
    hello.sequence = 100;
    hello.payload = Encode(SignonFrame{});
    Bytes out;
    ASSERT_TRUE(EncodeFlap(hello, out));
    // The hello payload is only the four-byte version 1, hence length 00 04.
    EXPECT_EQ(Hex("2A 01 00 64 00 04 00 00 00 01"), out);

    // The reference gives the head of a signon with a 256-byte cookie.
    Bytes cookie(256);
    for (size_t i = 0; i < cookie.size(); ++i)
        cookie[i] = static_cast<uint8_t>(i * 7);
    SignonFrame signon;
    signon.tlvs.Add(signon::kTagCookie, cookie);
    FlapFrame frame;
    frame.channel = flap::kSignon;
    frame.sequence = 0x0042;
    frame.payload = Encode(signon);
    ASSERT_TRUE(EncodeFlap(frame, out));
    // The payload length 0x0108 = 264 is 4 version bytes, plus a 4-byte TLV header with type 6 and
    // length 0x0100, plus the 256 cookie bytes.
    Bytes expected = Hex("2A 01 00 42 01 08 00 00 00 01 00 06 01 00");
    expected.insert(expected.end(), cookie.begin(), cookie.end());
    EXPECT_EQ(expected, out);

    SignonFrame read;
    // Skipping the 6-byte FLAP header leaves just the payload, which is what Decode for
    // SignonFrame reads.
    ASSERT_TRUE(Decode(Bytes(expected.begin() + 6, expected.end()), read));
    EXPECT_EQ(1u, read.version);
    ASSERT_NE(nullptr, read.tlvs.Find(signon::kTagCookie));
    EXPECT_EQ(cookie, read.tlvs.Find(signon::kTagCookie)->value);
}

TEST(CodecLayout, LoginRequestTlvs)
{
    bucp::LoginRequest request;
    request.screenName = "alice";
    request.clientName = "Velmora, 1.0";
    request.passwordHash = bucp::StrongPasswordHash("1234567890", "welcome1");
    request.clientId = 0x0109;
    request.majorVersion = 1;
    request.buildNumber = 3000;
    request.distribution = 0xD2;
    request.multiConn = bucp::multiconn::kMultiple;
    // language and country were never set on the request, yet TLVs 0x0F "en" and 0x0E "us" are
    // expected, as are zero TLVs for minor version and point. Encode therefore supplies these
    // fields itself. The build number 3000 is 0x0BB8, and distribution is widened to four bytes.
    const char body[] =
        "00 01 00 05 61 6C 69 63 65"                                       // screen name
        "00 03 00 0C 56 65 6C 6D 6F 72 61 2C 20 31 2E 30"                  // client name
        "00 25 00 10 B0 13 5E 68 72 D9 7D 72 05 C6 31 4A 4C DC CF 05"      // strong hash
        "00 16 00 02 01 09  00 17 00 02 00 01  00 18 00 02 00 00"          // id, major, minor
        "00 19 00 02 00 00  00 1A 00 02 0B B8"                             // point, build
        "00 14 00 04 00 00 00 D2"                                          // distribution
        "00 0F 00 02 65 6E  00 0E 00 02 75 73"                             // language, country
        "00 4A 00 01 01";                                                  // multi-connection
    EXPECT_EQ(Hex(body), Encode(request));

    bucp::LoginRequest read;
    ASSERT_TRUE(Decode(Hex(body), read));
    EXPECT_EQ("alice", read.screenName);
    EXPECT_EQ("Velmora, 1.0", read.clientName);
    EXPECT_EQ(request.passwordHash, read.passwordHash);
    EXPECT_EQ(0x0109, read.clientId);
    EXPECT_EQ(3000, read.buildNumber);
    EXPECT_EQ(0xD2u, read.distribution);
    EXPECT_EQ("en", read.language);
    EXPECT_EQ("us", read.country);
    EXPECT_EQ(bucp::multiconn::kMultiple, read.multiConn);
}

TEST(CodecLayout, LoginResponses)
{
    // A success reply carries the name, the address with length 14, a 4-byte cookie and TLV 0x8E.
    // Re-encoding must reproduce this exact order.
    const char success[] =
        "00 01 00 05 61 6C 69 63 65"
        "00 05 00 0E 31 32 37 2E 30 2E 30 2E 31 3A 35 31 39 30"            // 127.0.0.1:5190
        "00 06 00 04 01 02 03 04"
        "00 8E 00 01 00";
    bucp::LoginResponse response;
    ASSERT_TRUE(Decode(Hex(success), response));
    EXPECT_TRUE(response.Succeeded());
    EXPECT_EQ("alice", response.screenName);
    EXPECT_EQ("127.0.0.1:5190", response.bosAddress);
    EXPECT_EQ(Hex("01 02 03 04"), response.cookie);
    EXPECT_EQ(Hex(success), Encode(response));

    // The second case has no name TLV at all. The third sends its error code one byte wide, so the
    // decoder must accept a one-byte TLV 0x0008 as the code.
    struct Case {
        const char* bytes;
        uint16_t code;
    } failures[] = {
        {"00 01 00 05 61 6C 69 63 65 00 08 00 02 00 05", bucp::loginerror::kWrongPassword},
        {"00 08 00 02 00 01", bucp::loginerror::kInvalidNameOrPassword},      // unknown name: no TLV 1
        {"00 08 00 01 18", bucp::loginerror::kReservationRateLimit},         // sent one byte wide
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.bytes);
        bucp::LoginResponse failed;
        ASSERT_TRUE(Decode(Hex(c.bytes), failed));
        EXPECT_FALSE(failed.Succeeded());
        EXPECT_EQ(c.code, failed.errorCode);
    }
    bucp::LoginResponse wrong;
    wrong.screenName = "alice";
    wrong.errorCode = bucp::loginerror::kWrongPassword;
    // A failure encodes as the name TLV then the error TLV only, matching the first failure case
    // byte for byte.
    EXPECT_EQ(Hex(failures[0].bytes), Encode(wrong));
}

// The length 0x2F = 47 is a 10-byte header plus 37 body bytes: 8 cookie, 2 channel, 4 name, 4 + 15
// for TLV 2, and 4 for the empty TLV 3. TLV 2 holds a features fragment with one byte 01, then a
// text fragment of length 6: two zero u16 charset fields and "hi".
const char kSendImFrame[] =
    "2A 02 12 35 00 2F"
    "00 04 00 06 00 00 00 00 00 02"
    "01 02 03 04 05 06 07 08"
    "00 01"
    "03 62 6F 62"
    "00 02 00 0F"
    "05 01 00 01 01"
    "01 01 00 06 00 00 00 00 68 69"
    "00 03 00 00";

TEST(CodecLayout, SendImFrame)
{
    icbm::InstantMessage im = icbm::InstantMessage::FromUtf8("hi");
    // requestHostAck is what produces the empty TLV 0x0003 at the end of the frame; the receive
    // frame below has no such TLV and decodes without it.
    im.requestHostAck = true;
    auto message = icbm::MakeImToHost(0x0102030405060708ull, "bob", im);
    EXPECT_EQ(Hex(kSendImFrame), DataFrame(0x1235, MakeSnac(message, 2)));

    Snac snac = ParseDataFrame(Hex(kSendImFrame), 0x1235);
    ASSERT_TRUE(snac.Is(icbm::kChannelMsgToHost));
    EXPECT_EQ(2u, snac.requestId);
    icbm::ChannelMsgToHost read;
    ASSERT_TRUE(Decode(snac.body, read));
    EXPECT_EQ(0x0102030405060708ull, read.cookie);
    EXPECT_EQ(icbm::channel::kIm, read.channel);
    EXPECT_EQ("bob", read.recipient);
    icbm::InstantMessage readIm;
    ASSERT_TRUE(icbm::ImFromTlvs(read.tlvs, readIm));
    EXPECT_EQ(Bytes{0x01}, readIm.features);
    ASSERT_EQ(1u, readIm.parts.size());
    EXPECT_EQ(icbm::charset::kAscii, readIm.parts[0].charset);
    EXPECT_EQ("hi", readIm.TextUtf8());
    EXPECT_TRUE(readIm.requestHostAck);
    EXPECT_FALSE(readIm.autoResponse);
}

// The length 0x47 = 71 is the 10-byte header and 8 cookie bytes, plus 2 for the channel. Then come
// 6 for the name, 4 for warning and TLV count, 6 + 8 + 8 for the flags, status and signon-time
// TLVs, and 19 for the message TLV.
const char kReceiveImFrame[] =
    "2A 02 00 66 00 47"
    "00 04 00 07 00 00 80 00 00 00"
    "01 02 03 04 05 06 07 08  00 01"
    "05 61 6C 69 63 65  00 00  00 03"
    "00 01 00 02 00 10"
    "00 06 00 04 00 00 00 00"
    "00 03 00 04 65 00 00 00"
    "00 02 00 0F 05 01 00 01 01 01 01 00 06 00 00 00 00 68 69";

TEST(CodecLayout, ReceiveImFrame)
{
    Snac snac = ParseDataFrame(Hex(kReceiveImFrame), 0x0066);
    ASSERT_TRUE(snac.Is(icbm::kChannelMsgToClient));
    EXPECT_EQ(kServerRequestId, snac.requestId);
    icbm::ChannelMsgToClient read;
    ASSERT_TRUE(Decode(snac.body, read));
    EXPECT_EQ(0x0102030405060708ull, read.cookie);
    EXPECT_EQ("alice", read.sender.screenName);
    EXPECT_EQ(0, read.sender.warningLevel);
    EXPECT_EQ(userinfo::kFlagFree, read.sender.Flags());
    EXPECT_FALSE(read.sender.IsAway());
    // value_or(99) separates a status TLV holding zero from one that is absent.
    EXPECT_EQ(0u, read.sender.Status().value_or(99));
    EXPECT_EQ(0x65000000u, read.sender.SignonTime().value_or(0));
    icbm::InstantMessage im;
    ASSERT_TRUE(icbm::ImFromTlvs(read.tlvs, im));
    EXPECT_EQ("hi", im.TextUtf8());

    icbm::ChannelMsgToClient message;
    message.cookie = 0x0102030405060708ull;
    message.sender.screenName = "alice";
    // The order of these Add calls is the order of the TLVs in the bytes, and it must match flags,
    // status, then signon time as received.
    message.sender.tlvs.AddU16(userinfo::kTagFlags, 0x0010).AddU32(userinfo::kTagStatus, 0);
    message.sender.tlvs.AddU32(userinfo::kTagSignonTime, 0x65000000);
    message.tlvs = icbm::ImToTlvs(icbm::InstantMessage::FromUtf8("hi"));
    EXPECT_EQ(Hex(kReceiveImFrame), DataFrame(0x0066, MakeSnac(message, kServerRequestId)));
}

TEST(CodecLayout, UserInfoBlocks)
{
    // In the second case the warning 0x7D is 125, which the comment reads as 12.5 %. TLV 1 gives
    // flags 0x0030, TLV 4 an idle time of 3, and TLV 0x1F the value 0x0001, which Flags() places
    // in the upper 16 bits to make 0x00010030.
    struct Case {
        const char* bytes;
        const char* name;
        uint16_t warning;
        uint32_t flags;
        uint16_t idle;
        size_t tlvCount;
    } cases[] = {
        // A departure as servers send it: normalised name, flags 0.
        {"07 62 6F 62 64 65 6D 6F 00 00 00 01 00 01 00 02 00 00", "bobdemo", 0, 0, 0, 1},
        // Away, 12.5 % warned, idle 3 minutes, upper flags from TLV 0x1F.
        {"03 42 6F 62 00 7D 00 03 00 01 00 02 00 30 00 04 00 02 00 03 00 1F 00 02 00 01", "Bob", 125,
         0x00010030, 3, 3},
        // No TLVs at all (system messages).
        {"0D 53 79 73 74 65 6D 20 4E 6F 74 69 63 65 00 00 00 00", "System Notice", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Bytes bytes = Hex(c.bytes);
        ByteReader r(bytes);
        UserInfo info = ReadUserInfo(r);
        ASSERT_TRUE(r.Done());
        EXPECT_EQ(c.name, info.screenName);
        EXPECT_EQ(c.warning, info.warningLevel);
        EXPECT_EQ(c.flags, info.Flags());
        EXPECT_EQ(c.idle, info.IdleMinutes());
        EXPECT_EQ(c.tlvCount, info.tlvs.Size());
        ByteWriter w;
        WriteUserInfo(w, info);
        // Writing must reproduce the count field as well, including 0 for the block without TLVs.
        EXPECT_EQ(Hex(c.bytes), w.Data());
    }
}

TEST(CodecLayout, CapabilitiesInPrintedOrder)
{
    Capability cap;
    // The 16 bytes follow the printed text left to right, with no reordering within the dashed
    // fields.
    ASSERT_TRUE(ParseCapability("09461343-4C7F-11D1-8222-444553540000", cap));
    Bytes expected = Hex("09 46 13 43 4C 7F 11 D1 82 22 44 45 53 54 00 00");
    EXPECT_EQ(expected, Bytes(cap.begin(), cap.end()));
    EXPECT_EQ("09461343-4C7F-11D1-8222-444553540000", FormatCapability(cap));

    // TLV 0x000D of length 16 holds exactly one capability.
    Bytes block = Hex("03 62 6F 62 00 00 00 01 00 0D 00 10 09 46 13 43 4C 7F 11 D1 82 22 44 45 53 54 00 00");
    ByteReader r(block);
    UserInfo info = ReadUserInfo(r);
    ASSERT_TRUE(r.Done());
    ASSERT_EQ(1u, info.Capabilities().size());
    EXPECT_EQ(cap, info.Capabilities()[0]);
}

TEST(CodecLayout, FeedbagGroupItem)
{
    // The bytes are name length 7 and "General", group ID 0x1DCA, item ID 0, class 0x0001 and 6
    // attribute bytes. Those 6 bytes are TLV 0x00C8 of length 2, the order list {0x1F11}.
    const char bytes[] = "00 07 47 65 6E 65 72 61 6C 1D CA 00 00 00 01 00 06 00 C8 00 02 1F 11";
    Bytes itemBytes = Hex(bytes);
    ByteReader r(itemBytes);
    feedbag::Item item = feedbag::ReadItem(r);
    ASSERT_TRUE(r.Done());
    EXPECT_EQ("General", item.name);
    EXPECT_EQ(0x1DCA, item.groupId);
    EXPECT_EQ(0, item.itemId);
    EXPECT_TRUE(item.IsGroup());
    EXPECT_EQ(std::vector<uint16_t>{0x1F11}, item.Order());

    ByteWriter w;
    feedbag::WriteItem(w, feedbag::Item::Group("General", 0x1DCA, {0x1F11}));
    EXPECT_EQ(Hex(bytes), w.Data());
}

TEST(CodecLayout, FeedbagReplyWithRootGroupAndBuddy)
{
    // The version byte is followed by a u16 item count of 3. The root item has an empty name, IDs
    // 0 and 0, and order {1}, which is the ID of the Buddies group. That group's order {5} is the
    // item ID of bob, whose 7 attribute bytes are TLV 0x0131 with "Bob". The last four bytes are
    // the modification time.
    const char body[] =
        "00 00 03"                                                          // version, 3 items
        "00 00 00 00 00 00 00 01 00 06 00 C8 00 02 00 01"                   // root: groups {1}
        "00 07 42 75 64 64 69 65 73 00 01 00 00 00 01 00 06 00 C8 00 02 00 05"  // "Buddies": {5}
        "00 03 62 6F 62 00 01 00 05 00 00 00 07 01 31 00 03 42 6F 62"       // bob, alias "Bob"
        "65 00 00 00";                                                      // last modified
    feedbag::Reply reply;
    ASSERT_TRUE(Decode(Hex(body), reply));
    EXPECT_EQ(0x65000000u, reply.lastModified.value_or(0));
    feedbag::FeedbagList list{reply.items};
    ASSERT_NE(nullptr, list.Root());
    auto groups = list.Groups();
    ASSERT_EQ(1u, groups.size());
    EXPECT_EQ("Buddies", groups[0]->name);
    // Buddies are selected by group ID, here 1, the ID shared by the group item and bob.
    auto buddies = list.Buddies(1);
    ASSERT_EQ(1u, buddies.size());
    EXPECT_EQ("bob", buddies[0]->name);
    EXPECT_EQ("Bob", buddies[0]->Alias().value_or(""));

    feedbag::Reply built;
    // Items encode in push order, so this order must follow the bytes above: root, group, buddy.
    built.items.push_back(feedbag::Item::Root({1}));
    built.items.push_back(feedbag::Item::Group("Buddies", 1, {5}));
    built.items.push_back(feedbag::Item::Buddy("bob", 1, 5));
    built.items.back().attributes.AddString(feedbag::attr::kAlias, "Bob");
    built.lastModified = 0x65000000;
    EXPECT_EQ(Hex(body), Encode(built));
}

// Privacy items sit outside any group: permit (class 2), deny (class 3) and
// the PD-info item (class 4, empty name) with its mode and visibility mask.
TEST(CodecLayout, PermitDenyAndPdInfoItems)
{
    struct Case {
        const char* bytes;
        feedbag::Item built;
    } cases[] = {
        {"00 03 62 6F 62 00 00 00 05 00 02 00 00", feedbag::Item::Permit("bob", 5)},
        {"00 05 63 61 72 6F 6C 00 00 00 06 00 03 00 00", feedbag::Item::Deny("carol", 6)},
        {"00 00 00 00 00 10 00 04 00 0D 00 CA 00 01 04 00 CB 00 04 FF FF FF FF",
         feedbag::Item::PdInfo(0x0010, feedbag::pdmode::kDenySome)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ByteWriter w;
        feedbag::WriteItem(w, c.built);
        EXPECT_EQ(Hex(c.bytes), w.Data());
        Bytes bytes = Hex(c.bytes);
        ByteReader r(bytes);
        feedbag::Item item = feedbag::ReadItem(r);
        ASSERT_TRUE(r.Done());
        EXPECT_EQ(c.built.classId, item.classId);
        // All three privacy items carry group ID 0.
        EXPECT_EQ(0, item.groupId);
        EXPECT_EQ(c.built.name, item.name);
    }
    // PdMode comes from the class-4 item's TLV 0x00CA byte, here 04, which the cases pair with
    // kDenySome.
    feedbag::FeedbagList list;
    Bytes pd = Hex(cases[2].bytes);
    ByteReader r(pd);
    list.items.push_back(feedbag::ReadItem(r));
    EXPECT_EQ(feedbag::pdmode::kDenySome, list.PdMode());
}

// Alias 0x0131 and note 0x013C are strings in the buddy item's attributes.
TEST(CodecLayout, BuddyItemWithAliasAndNote)
{
    // Attributes of length 0x0E = 14 are two 7-byte string TLVs: 0x0131 "Bob" and 0x013C "hi!".
    const char bytes[] = "00 03 62 6F 62 00 01 00 02 00 00 00 0E 01 31 00 03 42 6F 62 01 3C 00 03 68 69 21";
    Bytes itemBytes = Hex(bytes);
    ByteReader r(itemBytes);
    feedbag::Item item = feedbag::ReadItem(r);
    ASSERT_TRUE(r.Done());
    EXPECT_EQ("Bob", item.Alias().value_or(""));
    EXPECT_EQ("hi!", item.attributes.String(feedbag::attr::kNote).value_or(""));

    feedbag::Item built = feedbag::Item::Buddy("bob", 1, 2);
    built.attributes.AddString(feedbag::attr::kAlias, "Bob").AddString(feedbag::attr::kNote, "hi!");
    ByteWriter w;
    feedbag::WriteItem(w, built);
    EXPECT_EQ(Hex(bytes), w.Data());
}

// An IM for storage carries the empty TLV 0x0006; a stored one comes back
// with a sender block of the name alone and the send time in TLV 0x0016.
TEST(CodecLayout, OfflineImToHostAndFromStorage)
{
    // The empty TLV 3 (host ack) comes before the empty TLV 6 (storage), so that is the order
    // Encode must produce.
    const char sent[] =
        "01 02 03 04 05 06 07 08 00 01 03 62 6F 62"
        "00 02 00 0F 05 01 00 01 01 01 01 00 06 00 00 00 00 68 69"
        "00 03 00 00 00 06 00 00";
    icbm::InstantMessage im = icbm::InstantMessage::FromUtf8("hi");
    im.requestHostAck = true;
    im.storeOffline = true;
    EXPECT_EQ(Hex(sent), Encode(icbm::MakeImToHost(0x0102030405060708ull, "bob", im)));

    // The sender block is "alice", warning 0 and a TLV count of 0, so the message TLVs follow
    // directly. TLV 0x0016 holds the send time.
    const char stored[] =
        "01 02 03 04 05 06 07 08 00 01 05 61 6C 69 63 65 00 00 00 00"
        "00 02 00 0F 05 01 00 01 01 01 01 00 06 00 00 00 00 68 69"
        "00 16 00 04 65 00 00 00";
    icbm::ChannelMsgToClient message;
    ASSERT_TRUE(Decode(Hex(stored), message));
    EXPECT_EQ("alice", message.sender.screenName);
    icbm::InstantMessage received;
    ASSERT_TRUE(icbm::ImFromTlvs(message.tlvs, received));
    EXPECT_EQ("hi", received.TextUtf8());
    EXPECT_EQ(0x65000000u, received.sendTime.value_or(0));
    EXPECT_EQ(Hex(stored), Encode(message));

    // Retrieval and its end are bare SNACs.
    EXPECT_EQ(Hex("00 04 00 10 00 00 00 00 00 07"), EncodeSnac(MakeEmptySnac(icbm::kOfflineRetrieve, 7)));
    EXPECT_EQ(Hex("00 04 00 17 00 00 00 00 00 07"), EncodeSnac(MakeEmptySnac(icbm::kOfflineRetrieveDone, 7)));
}

TEST(CodecLayout, AdminServiceAndScreenNameFormat)
{
    // 01,04 for the ADMIN food group: the group, no TLVs.
    oservice::ServiceRequest service;
    // The body is just the group number, here 00 07.
    service.foodGroup = foodgroup::kAdmin;
    EXPECT_EQ(Hex("00 01 00 04 00 00 00 00 00 03 00 07"), EncodeSnac(MakeSnac(service, 3)));
    // 01,05 grants it: TLV 0x000D the food group, 0x0005 "host:port", 0x0006 the cookie.
    const char granted[] = "00 0D 00 02 00 07  00 05 00 0E 31 32 37 2E 30 2E 30 2E 31 3A 35 31 39 30  00 06 00 03 0A 0B 0C";
    oservice::ServiceResponse response;
    ASSERT_TRUE(Decode(Hex(granted), response));
    EXPECT_EQ(foodgroup::kAdmin, response.foodGroup);
    EXPECT_EQ("127.0.0.1:5190", response.address);
    EXPECT_EQ((Bytes{0x0A, 0x0B, 0x0C}), response.cookie);
    EXPECT_EQ(Hex(granted), Encode(response));

    // 07,04: TLVs back to back, 0x0001 the name as it should be written.
    const char request[] = "00 07 00 04 00 00 00 00 00 05 00 01 00 0A 41 4C 49 43 45 20 64 65 6D 6F";
    // The request is TLV 1 of length 10 holding the name exactly as given, uppercase and space
    // included.
    EXPECT_EQ(Hex(request), EncodeSnac(MakeSnac(admin::InfoChangeRequest::ScreenNameFormat("ALICE demo"), 5)));
    admin::InfoChangeRequest decodedRequest;
    Snac requestSnac;
    ASSERT_TRUE(DecodeSnac(Hex(request), requestSnac));
    ASSERT_TRUE(admin::Decode(requestSnac.body, decodedRequest));
    EXPECT_EQ("ALICE demo", decodedRequest.ScreenName().value_or(""));

    // 07,05: permissions, TLV count, then the name or an error code.
    struct Case {
        const char* body;
        const char* name;
        uint16_t error;
    } replies[] = {
        {"00 03 00 01 00 01 00 0A 41 4C 49 43 45 20 64 65 6D 6F", "ALICE demo", 0},
        {"00 03 00 01 00 08 00 02 00 01", nullptr, admin::error::kNameDiffers},
        {"00 03 00 02 00 08 00 02 00 06 00 04 00 03 61 62 63", nullptr, admin::error::kNameEndsInSpace},
    };
    for (const Case& c : replies) {
        SCOPED_TRACE(c.body);
        admin::InfoChangeReply reply;
        ASSERT_TRUE(admin::Decode(Hex(c.body), reply));
        EXPECT_EQ(admin::permission::kReadWrite, reply.permissions);
        EXPECT_EQ(c.name != nullptr, reply.ScreenName().has_value());
        if (c.name)
            EXPECT_EQ(c.name, *reply.ScreenName());
        EXPECT_EQ(c.error, reply.ErrorCode().value_or(0));
        EXPECT_EQ(Hex(c.body), admin::Encode(reply));
    }
}

TEST(CodecLayout, SnacWithExtraBlock)
{
    // A feedbag reply whose flags carry 0x8000: a sized block (TLV 1 = version 4) comes first.
    const char payload[] = "00 13 00 06 80 00 00 00 00 05  00 06 00 01 00 02 00 04  00 00 00 00 00 00 00";
    Snac snac;
    ASSERT_TRUE(DecodeSnac(Hex(payload), snac));
    EXPECT_TRUE(snac.Is(feedbag::kReply));
    EXPECT_EQ(snacflag::kExtraBlock, snac.flags);
    EXPECT_EQ(5u, snac.requestId);
    // extra keeps the block's contents without its 00 06 length, and EncodeSnac writes that length
    // back.
    EXPECT_EQ(Hex("00 01 00 02 00 04"), snac.extra);
    feedbag::Reply reply;
    ASSERT_TRUE(Decode(snac.body, reply));
    EXPECT_TRUE(reply.items.empty());
    // value_or(99) shows the time field is present and zero, not missing.
    EXPECT_EQ(0u, reply.lastModified.value_or(99));
    EXPECT_EQ(Hex(payload), EncodeSnac(snac));
}

TEST(CodecLayout, RateParamsBothForms)
{
    // The head is class count 1, then class ID 1, window 0x50 = 80, and levels 0x09C4 = 2500,
    // 0x07D0 = 2000, 0x05DC = 1500, 0x0320 = 800, and 0x1770 = 6000 twice. The tail is group 1
    // with 2 members, (1,2) and (4,6).
    const char head[] =
        "00 01  00 01 00 00 00 50 00 00 09 C4 00 00 07 D0 00 00 05 DC 00 00 03 20 00 00 17 70 00 00 17 70";
    const char tail[] = "00 01 00 02 00 01 00 02 00 04 00 06";
    struct Case {
        std::string bytes;
        bool extended;
    } cases[] = {
        {std::string(head) + tail, false},
        {std::string(head) + "65 00 00 00 01" + tail, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extended);
        oservice::RateParamsReply reply;
        ASSERT_TRUE(Decode(Hex(c.bytes), reply));
        EXPECT_EQ(c.extended, reply.extended);
        ASSERT_EQ(1u, reply.classes.size());
        const oservice::RateClass& rc = reply.classes[0];
        EXPECT_EQ(1, rc.id);
        EXPECT_EQ(80u, rc.windowSize);
        EXPECT_EQ(2500u, rc.clearLevel);
        EXPECT_EQ(2000u, rc.alertLevel);
        EXPECT_EQ(1500u, rc.limitLevel);
        EXPECT_EQ(800u, rc.disconnectLevel);
        EXPECT_EQ(6000u, rc.currentLevel);
        EXPECT_EQ(6000u, rc.maxLevel);
        EXPECT_EQ(c.extended ? 0x65000000u : 0u, rc.lastTime);
        EXPECT_EQ(c.extended ? 1 : 0, rc.droppingSnacs);
        ASSERT_EQ(1u, reply.groups.size());
        ASSERT_EQ(2u, reply.groups[0].members.size());
        EXPECT_TRUE(reply.groups[0].members[1] == (SnacId{4, 6}));
        EXPECT_EQ(Hex(c.bytes), Encode(reply));
    }
}

TEST(CodecLayout, RateChangeBothForms)
{
    // 01,0A: a code, then one class record as in 01,07 (30 or 35 bytes).
    const char record[] =
        "00 03  00 00 00 14  00 00 13 EC  00 00 13 88  00 00 0F A0  00 00 0B B8  00 00 11 94  00 00 17 70";
    const struct {
        std::string bytes;
        bool extended;
    } cases[] = {
        {std::string("00 02 ") + record, false},
        {std::string("00 02 ") + record + " 00 00 00 05 01", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extended);
        oservice::RateParamChange change;
        ASSERT_TRUE(Decode(Hex(c.bytes), change));
        EXPECT_EQ(oservice::ratecode::kWarning, change.code);
        EXPECT_EQ(c.extended, change.extended);
        EXPECT_EQ(3, change.rateClass.id);
        EXPECT_EQ(20u, change.rateClass.windowSize);
        EXPECT_EQ(5100u, change.rateClass.clearLevel);
        EXPECT_EQ(5000u, change.rateClass.alertLevel);
        EXPECT_EQ(4000u, change.rateClass.limitLevel);
        EXPECT_EQ(3000u, change.rateClass.disconnectLevel);
        EXPECT_EQ(4500u, change.rateClass.currentLevel);
        EXPECT_EQ(6000u, change.rateClass.maxLevel);
        EXPECT_EQ(c.extended ? 5u : 0u, change.rateClass.lastTime);
        EXPECT_EQ(Hex(c.bytes), Encode(change));
    }
    oservice::RateParamChange truncated;
    // Two trailing bytes fit neither the 30-byte nor the 35-byte form, so they are refused rather
    // than ignored.
    EXPECT_FALSE(Decode(Hex(std::string("00 02 ") + record + " 00 00"), truncated));
}

TEST(CodecLayout, MigrationSequence)
{
    // 01,0B from the server with its optional food-group list; the client's
    // 01,0C acknowledges with the groups it pauses; 01,0D has no fields.
    Snac pause = ParseDataFrame(Hex("2A 02 00 70 00 0E  00 01 00 0B 00 00 80 00 00 00  00 01 00 04"), 0x70);
    EXPECT_TRUE(pause.Is(oservice::kPauseRequest));
    oservice::PauseRequest request;
    ASSERT_TRUE(Decode(pause.body, request));
    EXPECT_EQ((std::vector<uint16_t>{1, 4}), request.foodGroups);
    // The food-group list is optional: an empty body is valid and clears the list.
    EXPECT_TRUE(Decode(Hex(""), request));
    EXPECT_TRUE(request.foodGroups.empty());
    // An odd byte count cannot be a list of u16 values.
    EXPECT_FALSE(Decode(Hex("00 01 00"), request));

    oservice::PauseAck ack;
    ack.foodGroups = {1, 2, 3, 4, 0x13};
    // The length 0x14 = 20 is a 10-byte header plus five u16 groups, written in the order given,
    // 0x13 last.
    EXPECT_EQ(Hex("2A 02 00 09 00 14  00 01 00 0C 00 00 00 00 00 07  00 01 00 02 00 03 00 04 00 13"),
              DataFrame(9, MakeSnac(ack, 7)));
    // Resume is the header alone, with flags 0 and request ID 80 00 00 00.
    EXPECT_EQ(Hex("00 01 00 0D 00 00 80 00 00 00"), EncodeSnac(MakeSnac(oservice::Resume{}, kServerRequestId)));

    // 01,12: count, groups, TLV 5 the new host, TLV 6 the cookie.
    const char migrate[] =
        "00 02 00 01 00 04  00 05 00 0E 31 32 37 2E 30 2E 30 2E 31 3A 35 31 39 30  00 06 00 04 C0 FF EE 01";
    oservice::MigrateGroups groups;
    ASSERT_TRUE(Decode(Hex(migrate), groups));
    EXPECT_EQ((std::vector<uint16_t>{1, 4}), groups.foodGroups);
    EXPECT_EQ("127.0.0.1:5190", groups.address);
    EXPECT_EQ(Hex("C0 FF EE 01"), groups.cookie);
    EXPECT_EQ(Hex(migrate), Encode(groups));
    // Without a host or a cookie there is nowhere to go.
    EXPECT_FALSE(Decode(Hex("00 00  00 06 00 01 AA"), groups));
    EXPECT_FALSE(Decode(Hex("00 00  00 05 00 01 41"), groups));
    // A count that claims more groups than the body holds.
    EXPECT_FALSE(Decode(Hex("00 09 00 01"), groups));
}

TEST(CodecLayout, SmallBodies)
{
    // Bodies whose layout the reference spells out field by field.
    oservice::HostOnline online{{1, 2, 3, 4, 9, 0x13}};
    EXPECT_EQ(Hex("00 01 00 02 00 03 00 04 00 09 00 13"), Encode(online));

    // One entry of four u16 values, written in the order given.
    oservice::ClientOnline ready{{{1, 3, 0x0110, 0x08E5}}};
    EXPECT_EQ(Hex("00 01 00 03 01 10 08 E5"), Encode(ready));

    icbm::ClientEvent typing;
    typing.screenName = "bob";
    typing.event = icbm::typing::kBegun;
    // The body is an 8-byte zero cookie, channel 1, string08 "bob" and event 2.
    EXPECT_EQ(Hex("00 00 00 00 00 00 00 00 00 01 03 62 6F 62 00 02"), Encode(typing));

    icbm::ParamsReply params;
    params.channel = 100;
    params.flags = 3;
    params.maxMessageLength = 512;
    params.maxSenderWarning = 999;
    params.maxReceiverWarning = 999;
    // The fields are channel 0x64, u32 flags 3, 0x0200 = 512, and 0x03E7 = 999 twice. The four
    // trailing zeros come from the fields left unset.
    EXPECT_EQ(Hex("00 64 00 00 00 03 02 00 03 E7 03 E7 00 00 00 00"), Encode(params));

    locate::UserInfoQuery2 query;
    query.flags = locate::query::kAwayMessage;
    query.screenName = "bob";
    // A u32 flags value of 2, then string08 "bob".
    EXPECT_EQ(Hex("00 00 00 02 03 62 6F 62"), Encode(query));

    locate::SetInfo away;
    away.awayMime = locate::kDefaultMime;
    away.awayMessage = "Lunch";
    EXPECT_EQ(Hex("00 03 00 1F 74 65 78 74 2F 61 6F 6C 72 74 66 3B 20 63 68 61 72 73 65 74 3D 22 75 73 2D 61 73 63 "
                  "69 69 22 00 04 00 05 4C 75 6E 63 68"),
              Encode(away));

    // The same layout as the head of an ICBM: cookie, channel, string08 name.
    icbm::HostAck ack{0x0102030405060708ull, 1, "bob"};
    EXPECT_EQ(Hex("01 02 03 04 05 06 07 08 00 01 03 62 6F 62"), Encode(ack));

    SnacError error;
    // Code 4 is kNotLoggedOn, followed by TLV 8 of length 2 with subcode 0x000F.
    ASSERT_TRUE(Decode(Hex("00 04 00 08 00 02 00 0F"), error));
    EXPECT_EQ(snacerror::kNotLoggedOn, error.code);
    EXPECT_EQ(0x000F, error.Subcode().value_or(0));
    // The error SNAC takes the given family with subtype 0x0001 and request ID 9, followed by the
    // same body.
    EXPECT_EQ(Hex("00 04 00 01 00 00 00 00 00 09  00 04 00 08 00 02 00 0F"),
              EncodeSnac(MakeErrorSnac(foodgroup::kIcbm, 9, snacerror::kNotLoggedOn, 0x0F)));

    feedbag::Status status{{0, 2, 3}};
    EXPECT_EQ(Hex("00 00 00 02 00 03"), Encode(status));

    // Rights replies: one u16 TLV per limit, numbered from 1.
    buddy::RightsReply buddyRights{100, 200, 300, 400};
    // The values are 0x64 = 100, 0xC8 = 200, 0x012C = 300 and 0x0190 = 400, under TLVs 1 to 4.
    EXPECT_EQ(Hex("00 01 00 02 00 64  00 02 00 02 00 C8  00 03 00 02 01 2C  00 04 00 02 01 90"), Encode(buddyRights));
    locate::RightsReply locateRights;
    // TLV 5 comes before TLV 1, so the decoder matches by tag, not position. TLV 2 is absent,
    // which leaves maxCapabilities at 0, and 0x0400 is 1024.
    ASSERT_TRUE(Decode(Hex("00 05 00 02 00 09  00 01 00 02 04 00"), locateRights));
    EXPECT_EQ(1024, locateRights.maxProfileLength);
    EXPECT_EQ(0, locateRights.maxCapabilities);
    EXPECT_EQ(9, locateRights.maxShortCapabilities);
}

TEST(CodecLayout, LoginHashVectors)
{
    // Vectors of the reference: key 1234567890, password welcome1.
    Md5Digest weak = bucp::WeakPasswordHash("1234567890", "welcome1");
    Md5Digest strong = bucp::StrongPasswordHash("1234567890", "welcome1");
    EXPECT_EQ(Hex("6667a0339b021d92842b0a69220813ca"), Bytes(weak.begin(), weak.end()));
    // The strong digest equals the 16 bytes of TLV 0x25 in LoginRequestTlvs, which uses the same
    // key and password.
    EXPECT_EQ(Hex("b0135e6872d97d7205c6314a4cdccf05"), Bytes(strong.begin(), strong.end()));
}

} // namespace
