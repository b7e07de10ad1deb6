// What the codec does with bytes that are wrong: truncated frames, lengths
// that point past the end, zero lengths where a value is required. Every
// case must come back as an error (and, run under the fuzz target's
// sanitizers, without reading a byte too far).
#include "native/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace oscar;
using codectest::Hex;

namespace {

using Decoder = std::function<bool(const Bytes&)>;

// Default-constructs an M and returns Decode's verdict, so one case table can hold many message
// types behind the common Decoder signature.
template <class M>
bool DecodeAs(const Bytes& bytes)
{
    M message;
    return Decode(bytes, message);
}

// Goes through DecodeSnac, so the bytes are judged as a whole SNAC, header included, and not as
// the body of any one message.
bool DecodeSnacPayload(const Bytes& bytes)
{
    Snac snac;
    return DecodeSnac(bytes, snac);
}

// Reads every remaining TLV and then asks two things: that the reader never ran past the end, and
// that ImFromTlvs accepts the list. A list cut inside a TLV header fails on the first check even
// if ImFromTlvs would accept the TLVs read before the cut.
bool DecodeImTlvs(const Bytes& bytes)
{
    ByteReader r(bytes);
    TlvList tlvs = ReadTlvRest(r);
    icbm::InstantMessage im;
    return r.Ok() && icbm::ImFromTlvs(tlvs, im);
}

// The parsed block is discarded; only the reader's state after ReadUserInfo decides the outcome,
// so any overrun inside the block counts as a refusal.
bool DecodeUserInfoBlock(const Bytes& bytes)
{
    ByteReader r(bytes);
    ReadUserInfo(r);
    return r.Ok();
}

// Each case pairs raw header bytes with the outcome ParseFlap must give. "2A 02 00 01 00 04 00 00"
// declares four payload bytes but carries only two, so the result is NeedMore rather than
// Malformed.
TEST(CodecMalformed, FlapHeaders)
{
    struct Case {
        const char* bytes;
        FlapParse result;
    } cases[] = {
        {"", FlapParse::NeedMore},
        {"2A", FlapParse::NeedMore},
        {"2A 02 00", FlapParse::NeedMore},
        {"2A 02 00 01 00 04 00 00", FlapParse::NeedMore},      // two of four payload bytes
        {"2B", FlapParse::Malformed},                          // not the marker
        {"00 02 00 01 00 00", FlapParse::Malformed},
        {"2A 00", FlapParse::Malformed},                       // no channel 0
        {"2A 06 00 01 00 00", FlapParse::Malformed},           // nor 6
        {"2A 05 00 01 00 00", FlapParse::Frame},               // an empty keep-alive is whole
        {"2A 02 00 01 00 00", FlapParse::Frame},               // an empty DATA frame is a frame; its SNAC is not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Bytes bytes = Hex(c.bytes);
        FlapFrame frame;
        // Seeded with 99 so the test sees whether ParseFlap writes consumed on every outcome, not
        // only when it returns a frame.
        size_t consumed = 99;
        EXPECT_EQ(c.result, ParseFlap(bytes.data(), bytes.size(), frame, consumed));
        // Each Frame case holds exactly one whole frame, so consumed must equal the buffer size.
        // For example, "2A 05 00 01 00 00" is a six-byte header with length 0, so consumed is 6.
        // NeedMore and Malformed must report 0.
        EXPECT_EQ(c.result == FlapParse::Frame ? bytes.size() : 0u, consumed);
    }
}

// The first six bytes form a complete keep-alive frame. The trailing FF is not a marker, and from
// then on the reader keeps answering Malformed, even after a well-formed frame is appended.
TEST(CodecMalformed, FlapReaderStaysBrokenAfterGarbage)
{
    FlapReader reader;
    FlapFrame frame;
    reader.Append(Hex("2A 05 00 01 00 00  FF"));
    EXPECT_EQ(FlapParse::Frame, reader.Next(frame));
    EXPECT_EQ(FlapParse::Malformed, reader.Next(frame));
    // Nothing after a bad header can be trusted to start a frame.
    reader.Append(Hex("2A 05 00 02 00 00"));
    EXPECT_EQ(FlapParse::Malformed, reader.Next(frame));
}

// Feeds the stream one byte at a time, so every header and payload arrives split. The reader must
// buffer partial frames and still yield all three with channel, sequence and payload intact.
TEST(CodecMalformed, FlapReaderByteByByte)
{
    Bytes stream = Hex("2A 02 00 07 00 02 AB CD  2A 05 00 08 00 00  2A 04 00 09 00 00");
    FlapReader reader;
    std::vector<FlapFrame> frames;
    FlapFrame frame;
    for (uint8_t b : stream) {
        reader.Append(&b, 1);
        // Drains every frame completed so far; Next gives something other than Frame until a
        // frame's last byte has arrived.
        while (reader.Next(frame) == FlapParse::Frame)
            frames.push_back(frame);
    }
    ASSERT_EQ(3u, frames.size());
    EXPECT_EQ(Hex("AB CD"), frames[0].payload);
    EXPECT_EQ(flap::kKeepAlive, frames[1].channel);
    // The third header's sequence bytes are "00 09", read as a two-byte value.
    EXPECT_EQ(9, frames[2].sequence);
    // Zero means the reader dropped the bytes of each frame it returned; nothing is left over from
    // the 8 + 6 + 6 bytes fed in.
    EXPECT_EQ(0u, reader.Buffered());
}

// Each case names a defect, gives the bytes that show it and the decoder to run. Every decoder
// must return false; no case checks what it read before failing.
TEST(CodecMalformed, DecodersRefuse)
{
    struct Case {
        const char* what;
        const char* bytes;
        Decoder decode;
    } cases[] = {
        {"SNAC shorter than its header", "00 17 00 06 00 00 00 00 00", DecodeSnacPayload},
        {"SNAC extra block past the end", "00 13 00 06 80 00 00 00 00 01 00 10 00 01", DecodeSnacPayload},
        {"signon without its version", "00 00 01", DecodeAs<SignonFrame>},
        {"signon TLV past the end", "00 00 00 01 00 06 01 00 AA", DecodeAs<SignonFrame>},
        {"TLV value past the end", "00 01 00 06 61 6C 69 63 65", DecodeAs<bucp::ChallengeRequest>},
        {"TLV header cut short", "00 01 00", DecodeAs<bucp::ChallengeRequest>},
        {"zero-length screen name", "00 01 00 00", DecodeAs<bucp::ChallengeRequest>},
        {"challenge without a name", "00 4B 00 00 00 5A 00 00", DecodeAs<bucp::ChallengeRequest>},
        {"key length past the end", "00 0A 31 32", DecodeAs<bucp::ChallengeResponse>},
        {"empty challenge reply", "", DecodeAs<bucp::ChallengeResponse>},
        {"login hash of 15 bytes", "00 01 00 01 61 00 25 00 0F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
         DecodeAs<bucp::LoginRequest>},
        {"login without a hash", "00 01 00 01 61 00 4A 00 01 01", DecodeAs<bucp::LoginRequest>},
        {"login reply without a cookie", "00 05 00 01 41", DecodeAs<bucp::LoginResponse>},
        {"login reply with nothing", "", DecodeAs<bucp::LoginResponse>},
        {"odd food group list", "00 01 00", DecodeAs<oservice::HostOnline>},
        {"version pair cut short", "00 01 00 03 00 13", DecodeAs<oservice::ClientVersions>},
        {"client online entry cut short", "00 01 00 03", DecodeAs<oservice::ClientOnline>},
        {"rate class count past the end", "00 02 00 01 00 00 00 50", DecodeAs<oservice::RateParamsReply>},
        {"rate pairs past the end",
         "00 01 00 01 00 00 00 50 00 00 09 C4 00 00 07 D0 00 00 05 DC 00 00 03 20 00 00 17 70 00 00 17 70"
         "00 01 00 09 00 01 00 02",
         DecodeAs<oservice::RateParamsReply>},
        {"rate change of the wrong size", "00 02 00 01 00 00", DecodeAs<oservice::RateParamChange>},
        {"own info with no block", "", DecodeAs<oservice::UserInfoUpdate>},
        {"own info cut inside its second block", "03 62 6F 62 00 00 00 00  03 62", DecodeAs<oservice::UserInfoUpdate>},
        {"status of three bytes", "00 06 00 03 00 00 00", DecodeAs<oservice::SetUserInfoFields>},
        {"idle without its seconds", "00 00 01", DecodeAs<oservice::IdleNotification>},
        {"TLV count past the end", "03 62 6F 62 00 00 00 02 00 01 00 02 00 10", DecodeUserInfoBlock},
        {"hostile TLV count", "03 62 6F 62 00 00 FF FF 00 01 00 00", DecodeUserInfoBlock},
        {"name length past the end", "09 62 6F 62 00 00 00 00", DecodeUserInfoBlock},
        {"capabilities not whole UUIDs", "00 05 00 11 09 46 13 43 4C 7F 11 D1 82 22 44 45 53 54 00 00 00",
         DecodeAs<locate::SetInfo>},
        {"admin change with a cut TLV", "00 01 00 0A 41 4C", DecodeAs<admin::InfoChangeRequest>},
        {"admin reply without its count", "00 03", DecodeAs<admin::InfoChangeReply>},
        {"admin reply count past the end", "00 03 00 02 00 08 00 02 00 01", DecodeAs<admin::InfoChangeReply>},
        {"admin reply with nothing", "", DecodeAs<admin::InfoChangeReply>},
        {"profile query with an empty name", "00 01 00", DecodeAs<locate::UserInfoQuery>},
        {"profile query name past the end", "00 00 00 01 05 62", DecodeAs<locate::UserInfoQuery2>},
        {"profile reply cut inside the block", "03 62 6F 62 00 00 00 01 00 01", DecodeAs<locate::UserInfoReply>},
        {"buddy name past the end", "03 62 6F", DecodeAs<buddy::AddBuddies>},
        {"zero-length buddy name", "03 62 6F 62 00", DecodeAs<buddy::AddBuddies>},
        {"arrival with an empty name", "00 00 00 00 00", DecodeAs<buddy::Arrived>},
        {"ICBM cookie cut short", "01 02 03", DecodeAs<icbm::ChannelMsgToHost>},
        {"ICBM with no recipient", "01 02 03 04 05 06 07 08 00 01 00", DecodeAs<icbm::ChannelMsgToHost>},
        {"ICBM TLV past the end", "01 02 03 04 05 06 07 08 00 01 03 62 6F 62 00 02 00 20 05 01",
         DecodeAs<icbm::ChannelMsgToHost>},
        {"ICBM sender block past the end", "01 02 03 04 05 06 07 08 00 01 05 61 6C 69 63 65 00 00 00 01",
         DecodeAs<icbm::ChannelMsgToClient>},
        {"IM without message data", "00 03 00 00", DecodeImTlvs},
        {"text fragment shorter than charset and language", "00 02 00 06 01 01 00 02 00 00", DecodeImTlvs},
        {"fragment past the end of the data", "00 02 00 05 05 01 00 05 01", DecodeImTlvs},
        {"typing event without the event", "00 00 00 00 00 00 00 00 00 01 03 62 6F 62 00",
         DecodeAs<icbm::ClientEvent>},
        {"typing event for nobody", "00 00 00 00 00 00 00 00 00 01 00 00 02", DecodeAs<icbm::ClientEvent>},
        {"ICBM parameters of 15 bytes", "00 00 00 00 00 0B 1F 40 03 E7 03 E7 00 00 00", DecodeAs<icbm::Params>},
        {"warning an empty name", "00 00 00", DecodeAs<icbm::EvilRequest>},
        {"feedbag count past the items", "00 00 01", DecodeAs<feedbag::Reply>},
        {"feedbag hostile count", "00 FF FF 00 00 00 00 00 00 00 01 00 00", DecodeAs<feedbag::Reply>},
        {"feedbag last-modified cut short", "00 00 00 00 00", DecodeAs<feedbag::Reply>},
        {"feedbag item attributes past the end", "00 01 41 00 01 00 02 00 00 00 08 01 31 00 01 41",
         DecodeAs<feedbag::InsertItems>},
        {"feedbag item name past the end", "00 09 41 42", DecodeAs<feedbag::UpdateItems>},
        {"feedbag edit with no items", "", DecodeAs<feedbag::DeleteItems>},
        {"feedbag status of odd size", "00 00 00", DecodeAs<feedbag::Status>},
        {"error without its code", "00", DecodeAs<SnacError>},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's description, because the hex strings alone do not say
        // which rule was broken.
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.decode(Hex(c.bytes)));
    }
}

// Every prefix of a valid body is cut inside some field, and must be refused,
// except where a prefix happens to end a complete message of its own.
TEST(CodecMalformed, EveryTruncationFails)
{
    // validPrefixes lists prefix lengths that are themselves complete messages. For the feedbag
    // reply, the body is 3 + 16 + 13 + 4 = 36 bytes, and the 32-byte prefix stops just before the
    // final four time bytes. For IM to host, 8 cookie + 2 + 4 name bytes gives 14, and one 19-byte
    // TLV brings it to 33.
    struct Case {
        const char* what;
        const char* bytes;
        Decoder decode;
        std::set<size_t> validPrefixes;
    } cases[] = {
        {"ICBM parameters", "00 00 00 00 00 0B 1F 40 03 E7 03 E7 00 00 03 E8", DecodeAs<icbm::Params>, {}},
        {"typing event", "00 00 00 00 00 00 00 00 00 01 03 62 6F 62 00 02", DecodeAs<icbm::ClientEvent>, {}},
        {"profile query", "00 00 00 02 03 62 6F 62", DecodeAs<locate::UserInfoQuery2>, {}},
        {"challenge", "00 01 00 05 61 6C 69 63 65", DecodeAs<bucp::ChallengeRequest>, {}},
        {"feedbag group item", "00 07 47 65 6E 65 72 61 6C 1D CA 00 00 00 01 00 06 00 C8 00 02 1F 11",
         DecodeAs<feedbag::InsertItems>, {}},
        {"feedbag reply",
         "00 00 02  00 00 00 00 00 00 00 01 00 06 00 C8 00 02 00 01"
         "00 03 62 6F 62 00 01 00 05 00 00 00 00  65 00 00 00",
         DecodeAs<feedbag::Reply>, {32}},                  // the last part of a split reply has no time
        {"IM to host",
         "01 02 03 04 05 06 07 08 00 01 03 62 6F 62"
         "00 02 00 0F 05 01 00 01 01 01 01 00 06 00 00 00 00 68 69  00 03 00 00",
         DecodeAs<icbm::ChannelMsgToHost>, {14, 33}},      // TLV boundaries after the recipient
        {"IM to client",
         "01 02 03 04 05 06 07 08 00 01 05 61 6C 69 63 65 00 00 00 03"
         "00 01 00 02 00 10 00 06 00 04 00 00 00 00 00 03 00 04 65 00 00 00"
         "00 02 00 0F 05 01 00 01 01 01 01 00 06 00 00 00 00 68 69",
         DecodeAs<icbm::ChannelMsgToClient>, {42}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes full = Hex(c.bytes);
        // The full body must decode first, so a refusal at some prefix is known to come from the
        // cut and not from bad test data.
        ASSERT_TRUE(c.decode(full));
        // n runs from 0 to size minus one, so the empty input is tried and the full length,
        // already checked above, is left out.
        for (size_t n = 0; n < full.size(); ++n) {
            SCOPED_TRACE(n);
            // count(n) == 1 turns membership in validPrefixes into the expected verdict for that
            // prefix.
            EXPECT_EQ(c.validPrefixes.count(n) == 1, c.decode(Bytes(full.begin(), full.begin() + n)));
        }
    }
}

TEST(CodecMalformed, ReaderFailureIsSticky)
{
    Bytes bytes = Hex("00 05 41 42");
    ByteReader r(bytes);
    // The two-byte length says 5, but only two bytes follow, so String16 gives an empty string and
    // marks the reader failed.
    EXPECT_EQ("", r.String16());         // says 5 bytes, has 2
    EXPECT_FALSE(r.Ok());
    // Once failed, the reader yields zeros, reports nothing remaining and hands out failed
    // sub-readers, so later reads cannot pick up stray bytes.
    EXPECT_EQ(0, r.U8());                // nothing more comes out, though bytes remain
    EXPECT_EQ(0u, r.Remaining());
    EXPECT_FALSE(r.Sub(1).Ok());

    ByteReader whole(bytes);
    // Sub(3) covers the first three bytes and moves whole past them, which is why whole's next U8
    // reads the fourth byte, 0x42.
    ByteReader sub = whole.Sub(3);
    EXPECT_EQ(5, sub.U16());
    EXPECT_EQ(0x41, sub.U8());
    EXPECT_TRUE(sub.Done());
    // This read runs past the sub-reader's three bytes and fails only the sub-reader.
    sub.U8();
    EXPECT_FALSE(sub.Ok());
    EXPECT_TRUE(whole.Ok());             // the sub-reader's overrun stays its own
    EXPECT_EQ(0x42, whole.U8());
}

TEST(CodecMalformed, WriterNeverWritesALengthItCannotHold)
{
    ByteWriter w;
    // 300 bytes cannot fit a one-byte length. The writer marks itself failed, and what it keeps is
    // 256 bytes: a length byte capped at 0xFF plus 255 bytes after it.
    w.String08(std::string(300, 'x'));
    EXPECT_FALSE(w.Ok());
    ASSERT_EQ(256u, w.Size());
    EXPECT_EQ(0xFF, w.Data()[0]);

    FlapFrame frame;
    // 0x10000 is one more than a two-byte length field can hold.
    frame.payload.resize(0x10000);
    Bytes out{1, 2, 3};
    EXPECT_FALSE(EncodeFlap(frame, out));
    // On failure EncodeFlap leaves out exactly as it was, so bytes already in the buffer are not
    // lost or followed by a partial frame.
    EXPECT_EQ((Bytes{1, 2, 3}), out);
}

} // namespace
