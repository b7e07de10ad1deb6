// The expression-item (BART) messages and the service redirect that leads to
// them, against bytes written down by hand from the protocol reference's
// layout tables; then what the decoders refuse, and the icon file check.
#include "native/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

using namespace oscar;
using codectest::Hex;

namespace {

// A 16-byte hash written in hex; the layouts below put its length, 0x10, in front of it.
const char kIconHash[] = "01 23 45 67 89 AB CD EF FE DC BA 98 76 54 32 10";

// The full SNAC with its 10-byte header, for comparing against hand-written frames.
Bytes SnacBytes(const Snac& snac)
{
    return EncodeSnac(snac);
}

// A buddy-icon ID around kIconHash, so that tests differ only in the flags byte.
bart::Id IconId(uint8_t flags)
{
    return bart::Id{bart::type::kBuddyIcon, flags, Hex(kIconHash)};
}

TEST(CodecBartLayout, ServiceRequestAndRedirect)
{
    // 01,04 asking for food group 0x10 with no TLVs.
    EXPECT_EQ(Hex("00 01 00 04 00 00 00 00 00 09  00 10"),
              SnacBytes(MakeSnac(oservice::ServiceRequest{bart::kUploadRequest.group, {}}, 9)));

    // 01,05: TLV 0x000D food group, 0x0005 host:port, 0x0006 cookie.
    const char reply[] = "00 0D 00 02 00 10  00 05 00 0E 31 32 37 2E 30 2E 30 2E 31 3A 35 31 39 30"
                         "  00 06 00 04 C0 FF EE 01";
    oservice::ServiceResponse response;
    ASSERT_TRUE(oservice::Decode(Hex(reply), response));
    EXPECT_EQ(foodgroup::kBart, response.foodGroup);
    EXPECT_EQ("127.0.0.1:5190", response.address);
    EXPECT_EQ(Hex("C0 FF EE 01"), response.cookie);
    EXPECT_EQ(Hex(reply), oservice::Encode(response));
}

// In the upload, type 0x0001 is the buddy icon and 00 04 is the length of the four data bytes. In
// the reply, code 00 is success, followed by type 0001, flags 01 (kCustom) and hash length 0x10.
TEST(CodecBartLayout, UploadRequestAndReply)
{
    // 10,02: u16 type, u16 length, data.
    const char upload[] = "00 10 00 02 00 00 00 00 00 03  00 01 00 04 47 49 46 38";
    bart::UploadRequest request{bart::type::kBuddyIcon, Hex("47 49 46 38")};
    EXPECT_EQ(Hex(upload), SnacBytes(MakeSnac(request, 3)));
    Snac snac;
    ASSERT_TRUE(DecodeSnac(Hex(upload), snac));
    ASSERT_TRUE(snac.Is(bart::kUploadRequest));
    bart::UploadRequest read;
    ASSERT_TRUE(bart::Decode(snac.body, read));
    EXPECT_EQ(bart::type::kBuddyIcon, read.type);
    EXPECT_EQ(Hex("47 49 46 38"), read.data);

    // 10,03: u8 code, then the BART ID (type, flags, string08 hash).
    const std::string reply = std::string("00  00 01 01 10 ") + kIconHash;
    EXPECT_EQ(Hex(reply), bart::Encode(bart::UploadReply{bart::code::kSuccess, IconId(bart::flag::kCustom)}));
    bart::UploadReply answer;
    ASSERT_TRUE(bart::Decode(Hex(reply), answer));
    EXPECT_EQ(bart::code::kSuccess, answer.code);
    EXPECT_EQ(IconId(bart::flag::kCustom), answer.id);
}

// Here the ID's flags byte is 00, which is what kKnown encodes as, and the command byte 01 sits
// between the name and the ID.
TEST(CodecBartLayout, DownloadRequestAndReply)
{
    // 10,04: string08 screen name, u8 command, BART ID.
    const std::string request = std::string("00 10 00 04 00 00 00 00 00 05  03 62 6F 62  01  00 01 00 10 ") + kIconHash;
    bart::DownloadRequest query{"bob", bart::kDownloadCommand, IconId(bart::flag::kKnown)};
    EXPECT_EQ(Hex(request), SnacBytes(MakeSnac(query, 5)));

    // 10,05: string08 screen name, BART ID, u16 length, data.
    const std::string reply = std::string("03 62 6F 62  00 01 00 10 ") + kIconHash + "  00 03 AA BB CC";
    bart::DownloadReply answer;
    ASSERT_TRUE(bart::Decode(Hex(reply), answer));
    EXPECT_EQ("bob", answer.screenName);
    EXPECT_EQ(IconId(bart::flag::kKnown), answer.id);
    EXPECT_EQ(Hex("AA BB CC"), answer.data);
    EXPECT_EQ(Hex(reply), bart::Encode(answer));

    // The server's answer for a hash it does not know: zero-length data.
    bart::DownloadReply empty;
    ASSERT_TRUE(bart::Decode(Hex(std::string("03 62 6F 62  00 01 00 10 ") + kIconHash + " 00 00"), empty));
    EXPECT_TRUE(empty.data.empty());
}

// The flags byte 0x41 is kCustom (0x01) plus 0x40. Header bytes "80 00 00 00" re-encode from
// kServerRequestId, so that constant is the request ID 0x80000000. In the user-info block, TLV
// 0x1D has length 0x20 = 32: a 20-byte icon ID (type, flags, length and 16-byte hash) plus a
// 12-byte status-text ID.
TEST(CodecBartLayout, OwnItemReplyAndUserInfo)
{
    // 01,21: one BART ID; flag 0x40 asks for the upload.
    const std::string own = std::string("00 01 00 21 00 00 80 00 00 00  00 01 41 10 ") + kIconHash;
    Snac snac;
    ASSERT_TRUE(DecodeSnac(Hex(own), snac));
    ASSERT_TRUE(snac.Is(bart::kOwnItemReply));
    bart::OwnItemReply reply;
    ASSERT_TRUE(bart::Decode(snac.body, reply));
    EXPECT_EQ(IconId(bart::flag::kCustom | bart::flag::kUnknown), reply.id);
    EXPECT_EQ(Hex(own), SnacBytes(MakeSnac(reply, kServerRequestId)));

    // TLV 0x001D of a user-info block: an icon and a status text back to back.
    const std::string block = std::string("03 62 6F 62 00 00 00 01  00 1D 00 20  00 01 00 10 ") + kIconHash
        + "  00 02 04 08 00 04 68 69 21 21 00 00";
    const Bytes blockBytes = Hex(block);
    ByteReader r(blockBytes);
    UserInfo info = ReadUserInfo(r);
    ASSERT_TRUE(r.Done());
    const Tlv* tlv = info.tlvs.Find(userinfo::kTagBartIds);
    ASSERT_NE(nullptr, tlv);
    std::vector<bart::Id> ids;
    ASSERT_TRUE(bart::DecodeIds(tlv->value, ids));
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ(IconId(bart::flag::kKnown), ids[0]);
    EXPECT_EQ(bart::type::kStatusText, ids[1].type);
    // The status item carries its text inline, as a u16 length of 4 and "hi!!" followed by two
    // zero bytes. DecodeInline returns only the text.
    EXPECT_EQ(std::optional<std::string>("hi!!"), bart::DecodeInline(ids[1]));

    bart::Id text;
    ASSERT_TRUE(bart::EncodeInline("hi!!", text, bart::type::kStatusText));
    // EncodeInline rebuilds those same 12 bytes, trailing zeros included, from the text alone.
    EXPECT_EQ(Hex("00 02 04 08 00 04 68 69 21 21 00 00"), bart::EncodeIds({text}));
}

// The item is name "1", group 0, item 7, class 0x14, with 0x16 = 22 attribute bytes. That is one
// TLV 0x00D5 with a 4-byte header and 18 bytes of content: a flags byte, a length byte of 16, and
// the hash.
TEST(CodecBartLayout, FeedbagIconItem)
{
    // Class 0x14, named "1", attribute 0x00D5 = u8 flags, u8 16, MD5.
    const std::string item = std::string("00 01 31 00 00 00 07 00 14 00 16  00 D5 00 12 01 10 ") + kIconHash;
    feedbag::ItemList list;
    ASSERT_TRUE(feedbag::Decode(Hex(item), list));
    ASSERT_EQ(1u, list.items.size());
    EXPECT_EQ(feedbag::itemclass::kBart, list.items[0].classId);
    EXPECT_EQ("1", list.items[0].name);
    const Tlv* info = list.items[0].attributes.Find(feedbag::attr::kBartInfo);
    ASSERT_NE(nullptr, info);
    uint8_t flags = 0;
    Bytes hash;
    ASSERT_TRUE(bart::DecodeItemInfo(info->value, flags, hash));
    EXPECT_EQ(bart::flag::kCustom, flags);
    EXPECT_EQ(Hex(kIconHash), hash);
    EXPECT_EQ(info->value, bart::EncodeItemInfo(bart::flag::kCustom, Hex(kIconHash)));
}

TEST(CodecBartLayout, ClearIconAndMd5)
{
    EXPECT_EQ(Hex("02 01 D2 04 72"), bart::kClearIconHash);
    // MD5("abc"), the RFC's test vector, as a hash field.
    EXPECT_EQ(Hex("90 01 50 98 3C D2 4F B0 D6 96 3F 7D 28 E1 7F 72"), bart::HashOf(Bytes{'a', 'b', 'c'}));
}

// Each case pairs input bytes with a decoder. A captureless lambda converts to the plain function
// pointer the struct holds.
TEST(CodecBartMalformed, DecodersRefuse)
{
    struct Case {
        const char* what;
        const char* bytes;
        bool (*decode)(const Bytes&);
    } cases[] = {
        {"upload cut inside its length", "00 01 00",
         [](const Bytes& b) { bart::UploadRequest m; return bart::Decode(b, m); }},
        {"upload data past the end", "00 01 00 05 47 49",
         [](const Bytes& b) { bart::UploadRequest m; return bart::Decode(b, m); }},
        {"upload with bytes after the data", "00 01 00 01 47 49",
         [](const Bytes& b) { bart::UploadRequest m; return bart::Decode(b, m); }},
        {"upload reply without an ID", "00",
         [](const Bytes& b) { bart::UploadReply m; return bart::Decode(b, m); }},
        {"hash longer than the reply", "00 00 01 01 10 AA",
         [](const Bytes& b) { bart::UploadReply m; return bart::Decode(b, m); }},
        {"download for an empty name", "00 01 00 01 00 00",
         [](const Bytes& b) { bart::DownloadRequest m; return bart::Decode(b, m); }},
        {"download without the ID", "03 62 6F 62 01",
         [](const Bytes& b) { bart::DownloadRequest m; return bart::Decode(b, m); }},
        {"reply data length past the end", "03 62 6F 62 00 01 00 00 FF FF 01 02",
         [](const Bytes& b) { bart::DownloadReply m; return bart::Decode(b, m); }},
        {"reply without a data length", "03 62 6F 62 00 01 00 00",
         [](const Bytes& b) { bart::DownloadReply m; return bart::Decode(b, m); }},
        {"own item cut short", "00 01 01",
         [](const Bytes& b) { bart::OwnItemReply m; return bart::Decode(b, m); }},
        {"ID list with a truncated second ID", "00 01 00 00 00 02",
         [](const Bytes& b) { std::vector<bart::Id> m; return bart::DecodeIds(b, m); }},
        {"item info hash past the end", "01 10 AA",
         [](const Bytes& b) { uint8_t f; Bytes h; return bart::DecodeItemInfo(b, f, h); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Traced cases: "00 01 00 05 47 49" claims 5 data bytes but has 2; "00 01 00 01 47 49" has
        // one byte left over, so a decoder must also refuse trailing bytes. In "03 62 6F 62 00 01
        // 00 00 FF FF 01 02" the ID has an empty hash, then the data length 0xFFFF runs past the
        // two bytes that remain.
        EXPECT_FALSE(c.decode(Hex(c.bytes)));
    }

    // An inline value whose text length runs past the field reads as no text.
    EXPECT_EQ(std::nullopt, bart::DecodeInline(bart::Id{bart::type::kStatusText, bart::flag::kData, Hex("00 09 41")}));
    // An item that is not inline has no text, whatever its hash holds.
    EXPECT_EQ(std::nullopt, bart::DecodeInline(bart::Id{bart::type::kStatusText, 0, Hex("00 01 41 00 00")}));
    bart::Id tooLong;
    // One character over kMaxInlineText is refused rather than cut.
    EXPECT_FALSE(bart::EncodeInline(std::string(bart::kMaxInlineText + 1, 'x'), tooLong, bart::type::kStatusText));
}

// Pictures made of their headers only: enough for the size, which is all the
// check reads.
Bytes Gif(uint16_t w, uint16_t h)
{
    // Six signature bytes, then width and height as little-endian u16, then three padding bytes.
    return Bytes{'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 0, 0};
}

Bytes Png(uint32_t w, uint32_t h)
{
    // The PNG signature, then a chunk length of 13 and the chunk type the check expects first.
    // Width and height follow big-endian, pushed most significant byte first.
    Bytes b = Hex("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48 44 52");
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(uint8_t(v >> s));
    return b;
}

Bytes Bmp(int32_t w, int32_t h)
{
    // A zeroed 54-byte header with "BM", info-header size 40 at offset 14, and signed
    // little-endian width and height at offsets 18 and 22. A negative height is accepted as
    // top-down, a negative width is not.
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    b[14] = 40;
    for (int i = 0; i < 4; ++i) {
        b[18 + i] = uint8_t(uint32_t(w) >> (8 * i));
        b[22 + i] = uint8_t(uint32_t(h) >> (8 * i));
    }
    return b;
}

// A JPEG whose frame header follows an application segment.
Bytes Jpeg(uint16_t w, uint16_t h)
{
    // The application segment's length 00 04 counts its own two bytes, so the check must skip
    // exactly two more bytes to reach FF C0. The frame header then gives length 11, precision 8,
    // height and width big-endian, and one component.
    Bytes b = Hex("FF D8 FF E0 00 04 4A 46 FF C0 00 0B 08");
    b.insert(b.end(), {uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w), 1, 1, 0x11, 0});
    return b;
}

TEST(CodecBartIcon, FormatsAndLimits)
{
    // resize pads with zeros after the header, so only the byte count changes. 64x64 at exactly
    // kMaxIconBytes passes, and one byte more fails as too big.
    Bytes bigGif = Gif(48, 48);
    bigGif.resize(bart::kMaxIconBytes + 1);
    Bytes fullGif = Gif(64, 64);
    fullGif.resize(bart::kMaxIconBytes);
    struct Case {
        const char* what;
        Bytes data;
        uint8_t expected;
    } cases[] = {
        {"GIF 48x48", Gif(48, 48), bart::code::kSuccess},
        {"GIF 64x64 of exactly the byte limit", fullGif, bart::code::kSuccess},
        {"PNG 15x64", Png(15, 64), bart::code::kSuccess},
        {"BMP top-down 32x32", Bmp(32, -32), bart::code::kSuccess},
        {"JPEG 50x40", Jpeg(50, 40), bart::code::kSuccess},
        {"GIF 14x20", Gif(14, 20), bart::code::kTooSmall},
        {"PNG 65x40", Png(65, 40), bart::code::kTooBig},
        {"PNG of a hostile size", Png(0xFFFFFFFF, 0x7FFFFFFF), bart::code::kTooBig},
        {"one byte over the limit", bigGif, bart::code::kTooBig},
        {"GIF of zero width", Gif(0, 20), bart::code::kInvalid},
        {"BMP of a negative width", Bmp(-32, 32), bart::code::kInvalid},
        {"JPEG without a frame header", Hex("FF D8 FF E0 00 04 4A 46 FF D9"), bart::code::kInvalid},
        {"JPEG segment length past the end", Hex("FF D8 FF E0 FF FF 00"), bart::code::kInvalid},
        {"PNG without its header chunk", Hex("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 44 41 54 00 00 00 20 00 00 00 20"),
         bart::code::kInvalid},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, bart::code::kInvalid},
        {"nothing", Bytes{}, bart::code::kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Limits in the cases: 14 pixels is too small while 15 passes, and 65 is too big while 64
        // passes. A huge PNG size reports kTooBig rather than wrapping to a small value. Zero
        // width, negative BMP width, a missing frame or header chunk, a segment running past the
        // end, text and empty input are all kInvalid.
        EXPECT_EQ(c.expected, bart::CheckOwnIcon(c.data));
    }
}

} // namespace
