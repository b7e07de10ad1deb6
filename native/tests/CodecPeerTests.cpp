// The peer-connection codecs: rendezvous blocks (channel 2), the proxy's
// packets and the file-transfer header, with the malformed input each must
// refuse, and the cleaning of file names that come from another user.
#include "native/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace oscar;
using codectest::Hex;

namespace {

// The cookie written into every block built here and the one each Decode call expects; the "inner
// cookie differs" case writes kCookie + 1 to show that a block whose own cookie differs from the
// expected one is refused.
constexpr uint64_t kCookie = 0x0102030405060708ull;

rdv::Rendezvous Proposal()
{
    rdv::Rendezvous m;
    m.type = rdv::type::kPropose;
    m.cookie = kCookie;
    m.capability = rdv::kSendFileCapability;
    m.sequence = 1;
    m.rendezvousIp = 0x7F000001;
    m.proposerIp = 0x7F000001;
    m.port = 4443;
    // The SendFileInfo fields go in the order kind, file count, total bytes, name, as the
    // SendFileInfo test reads them back.
    m.serviceData = rdv::Encode(rdv::SendFileInfo{rdv::SendFileInfo::kOneFile, 1, 1234, "a.txt"});
    return m;
}

// A rendezvous block from its head and hand-written TLVs.
Bytes Block(uint16_t type, const std::string& tlvHex, uint64_t cookie = kCookie)
{
    // The head is a 16-bit type, the 64-bit cookie and the send-file capability. The hex TLVs are
    // appended unchecked, so a case can build any fault. The boundary walk in
    // RendezvousRefusesMalformed takes the first TLV to start 26 bytes in, right after this head.
    ByteWriter w;
    w.U16(type);
    w.U64(cookie);
    w.Append(rdv::kSendFileCapability.data(), rdv::kSendFileCapability.size());
    w.Append(Hex(tlvHex));
    return w.Take();
}

} // namespace

TEST(CodecPeer, RendezvousRoundTrips)
{
    // Two fields differ from Proposal, so the round trip shows that useProxy and a sequence other
    // than 1 survive, not just the defaults.
    rdv::Rendezvous in = Proposal();
    in.useProxy = true;
    in.sequence = 3;
    Bytes wire = rdv::Encode(in);
    rdv::Rendezvous out;
    ASSERT_TRUE(rdv::Decode(wire, kCookie, out));
    EXPECT_EQ(out.type, rdv::type::kPropose);
    EXPECT_EQ(out.sequence, 3);
    EXPECT_EQ(out.rendezvousIp, in.rendezvousIp);
    EXPECT_EQ(out.port, in.port);
    EXPECT_TRUE(out.useProxy);
    EXPECT_EQ(out.serviceData, in.serviceData);
    // For this proxied proposal, ConnectIp yields the rendezvous address.
    EXPECT_EQ(out.ConnectIp(), in.rendezvousIp);

    // A cancel carries only its reason. Unlike the "cancel without reason" case below, this one
    // decodes.
    rdv::Rendezvous cancel;
    cancel.type = rdv::type::kCancel;
    cancel.cookie = kCookie;
    cancel.cancelReason = rdv::reason::kDeclined;
    ASSERT_TRUE(rdv::Decode(rdv::Encode(cancel), kCookie, out));
    EXPECT_EQ(out.type, rdv::type::kCancel);
    EXPECT_EQ(out.cancelReason, rdv::reason::kDeclined);

    // An accept with no TLVs at all is accepted, whereas a proposal needs at least its sequence
    // TLV.
    rdv::Rendezvous accept;
    accept.type = rdv::type::kAccept;
    accept.cookie = kCookie;
    ASSERT_TRUE(rdv::Decode(rdv::Encode(accept), kCookie, out));
    EXPECT_EQ(out.type, rdv::type::kAccept);
}

TEST(CodecPeer, RendezvousLayout)
{
    // Emptying serviceData and resetting the optional proposerIp leaves only the TLVs that the
    // expected bytes list.
    rdv::Rendezvous m = Proposal();
    m.serviceData.clear();
    // Worked: each check is the bitwise complement of its value. ~0x7F000001 = 0x80FFFFFE, and
    // port 4443 = 0x115B gives ~0x115B = 0xEEA4. TLV 0x000A holds sequence 1, and Block(0, ...)
    // shows kPropose is written as type 0.
    m.proposerIp.reset();
    // sequence, IP and its check, port and its check, in that order.
    EXPECT_EQ(rdv::Encode(m), Block(0, "000A 0002 0001  0002 0004 7F000001  0016 0004 80FFFFFE"
                                       "0005 0002 115B  0017 0002 EEA4"));
}

TEST(CodecPeer, RendezvousRefusesMalformed)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each case changes one thing from a minimal valid proposal (type 0, sequence 1). "TLV runs
    // past the end" declares 5 bytes but only 2 follow. "IP check disagrees" sends 0x80FFFFFF
    // where ~0x7F000001 is 0x80FFFFFE. "port check disagrees" sends 0xEEA5 against 0xEEA4. The
    // proxy flag TLV 0x0010 must be empty, and an empty flag with no IP TLV is still refused.
    const Case cases[] = {
        {"empty", {}},
        {"cut in the cookie", Hex("0000 01020304")},
        {"cut in the capability", Hex("0000 0102030405060708 09461343 4C7F11D1")},
        {"unknown type", Block(7, "000A00020001")},
        {"inner cookie differs", Block(0, "000A00020001", kCookie + 1)},
        {"TLV runs past the end", Block(0, "000A00050001")},
        {"proposal without sequence", Block(0, "000500021234")},
        {"sequence zero", Block(0, "000A00020000")},
        {"sequence one byte", Block(0, "000A000101")},
        {"port three bytes", Block(0, "000A00020001 0005 0003 123456")},
        {"IP two bytes", Block(0, "000A00020001 0002 0002 7F00")},
        {"verified IP five bytes", Block(0, "000A00020001 0004 0005 7F00000100")},
        {"IP check disagrees", Block(0, "000A00020001 00020004 7F000001 00160004 80FFFFFF")},
        {"IP check without IP", Block(0, "000A00020001 00160004 80FFFFFE")},
        {"port check disagrees", Block(0, "000A00020001 00050002 115B 00170002 EEA5")},
        {"proxy flag with a value", Block(0, "000A00020001 00100001 01")},
        {"proxy without address", Block(0, "000A00020001 00100000")},
        {"cancel without reason", Block(1, "")},
        {"cancel reason one byte", Block(1, "000B000101")},
    };
    for (const Case& c : cases) {
        // A fresh message for each case, so nothing a failed Decode leaves behind carries into the
        // next case.
        rdv::Rendezvous m;
        EXPECT_FALSE(rdv::Decode(c.bytes, kCookie, m)) << c.what;
    }
    // Every cut inside the head or inside a TLV fails too (a cut between
    // two TLVs is a shorter block, which the checks above judge).
    Bytes good = rdv::Encode(Proposal());
    // boundary[k] is true where a TLV starts in the encoded proposal. The walk begins past the
    // 26-byte head and steps by 4 plus the big-endian length in bytes at+2 and at+3. For the
    // sequence TLV 000A 0002 0001 that is 26 → 32. boundary[good.size()] is never set, but the
    // check loop stops below good.size() anyway.
    std::vector<bool> boundary(good.size() + 1, false);
    for (size_t at = 26; at < good.size(); at += 4 + (good[at + 2] << 8 | good[at + 3]))
        boundary[at] = true;
    // Each prefix of length n that does not end at a TLV start must fail. Prefixes that end at a
    // TLV start are skipped, since they are whole, shorter blocks.
    for (size_t n = 0; n < good.size(); ++n) {
        rdv::Rendezvous m;
        if (!boundary[n])
            EXPECT_FALSE(rdv::Decode(Bytes(good.begin(), good.begin() + n), kCookie, m)) << n;
    }
}

TEST(CodecPeer, SendFileInfo)
{
    // kSeveral with 50 files and 99999 bytes, so a count above 1 and a total above 16 bits are
    // both carried.
    rdv::SendFileInfo in{rdv::SendFileInfo::kSeveral, 50, 99999, "Photos"};
    rdv::SendFileInfo out;
    ASSERT_TRUE(rdv::Decode(rdv::Encode(in), out));
    EXPECT_EQ(out.kind, in.kind);
    EXPECT_EQ(out.fileCount, 50);
    EXPECT_EQ(out.totalBytes, 99999u);
    EXPECT_EQ(out.name, "Photos");

    // The layout in these strings is a 16-bit kind, a 16-bit file count, a 32-bit total and a
    // NUL-terminated name. Kind 0001 with a count of 2 is refused, as is kind 0002 with a count of
    // 0. Kind 0003 is neither kind.
    const char* bad[] = {
        "",                                  // nothing
        "0001 0001 00000010 61",             // name not terminated
        "0001 0001 00000010 00",             // empty name
        "0001 0001 00000010 6100 6200",      // a NUL inside the name
        "0001 0002 00000010 6100",           // one file, two counted
        "0002 0000 00000010 6100",           // no files
        "0003 0001 00000010 6100",           // unknown kind
        "0001 0001 0000",                    // cut
    };
    for (const char* hex : bad)
        EXPECT_FALSE(rdv::Decode(Hex(hex), out)) << hex;
}

TEST(CodecPeer, ProxyPackets)
{
    proxy::Packet send;
    // kInitSend carries the screen name, cookie and capability, which Decode must bring back.
    send.command = proxy::command::kInitSend;
    send.screenName = "alice";
    send.cookie = kCookie;
    send.capability = rdv::kSendFileCapability;
    Bytes wire = proxy::Encode(send);
    // PacketSize returns a long, hence the cast of the unsigned wire size. A whole packet reports
    // its full length.
    EXPECT_EQ(proxy::PacketSize(wire.data(), wire.size()), static_cast<long>(wire.size()));
    // Three bytes are too few to know the packet's size, so PacketSize returns 0, not the -1 it
    // uses for a refused length.
    EXPECT_EQ(proxy::PacketSize(wire.data(), 3), 0);
    proxy::Packet out;
    ASSERT_TRUE(proxy::Decode(wire.data(), wire.size(), out));
    EXPECT_EQ(out.screenName, "alice");
    EXPECT_EQ(out.cookie, kCookie);
    EXPECT_EQ(out.capability, rdv::kSendFileCapability);

    proxy::Packet ack;
    ack.command = proxy::command::kAck;
    ack.port = 4321;
    ack.ip = 0x7F000001;
    wire = proxy::Encode(ack);
    // Worked: the leading 0x0010 = 16 counts the bytes after it. These are version 044A (2),
    // command 0003 (2), four zero bytes, two zero bytes, port 4321 = 0x10E1 (2) and IP 0x7F000001
    // (4), so the whole packet is 18 bytes.
    EXPECT_EQ(wire, Hex("0010 044A 0003 00000000 0000 10E1 7F000001"));
    ASSERT_TRUE(proxy::Decode(wire.data(), wire.size(), out));
    EXPECT_EQ(out.port, 4321);

    // A bodiless head has length 0x000A: version, command, 4 bytes and 2 bytes after the length
    // field. The cases are version 044B, a length of 8 that cannot hold a head, command 0009, and
    // one byte where a 16-bit error code is due. They also cover a body on command 0005, and a
    // zero name length whose 8-byte cookie is followed by only 3 capability bytes.
    const char* bad[] = {
        "000A 044B 0005 00000000 0000",           // wrong version
        "0008 044A 0005 00000000",                // shorter than a head
        "000A 044A 0009 00000000 0000",           // unknown command
        "000B 044A 0001 00000000 0000 00",        // error code cut
        "000B 044A 0005 00000000 0000 00",        // ready with a body
        "0016 044A 0002 00000000 0000 00 0102030405060708 000000", // no name, capability cut
    };
    for (const char* hex : bad) {
        Bytes b = Hex(hex);
        EXPECT_FALSE(proxy::Decode(b.data(), b.size(), out)) << hex;
    }
    // A declared length of 0xFFFF makes PacketSize return -1 although only six bytes are present.
    // The limit is judged from the length field alone.
    Bytes huge = Hex("FFFF 044A 0005");
    EXPECT_EQ(proxy::PacketSize(huge.data(), huge.size()), -1);
}

TEST(CodecPeer, OftHeader)
{
    oft::Header in;
    in.type = oft::type::kResume;
    in.cookie = kCookie;
    in.fileCount = 3;
    in.filesLeft = 2;
    // totalBytes and fileBytes of 30e9 and 20e9 exceed 32 bits, so their return shows the sizes
    // are carried in full. The slashes in the name come back unchanged.
    in.totalBytes = 30000000000ull;
    in.fileBytes = 20000000000ull;
    in.modifiedTime = 1700000000;
    in.checksum = 0xDEADBEEF;
    in.receivedBytes = 5000;
    in.receivedChecksum = 0x12345678;
    in.name = "folder/sub/file.bin";
    Bytes wire = oft::Encode(in);
    // The wire size is kFixedSize plus the name's bytes, so no terminator follows the name.
    EXPECT_EQ(wire.size(), oft::kFixedSize + in.name.size());
    // Five bytes are too few for HeaderSize to judge, so it returns 0. The whole header returns
    // its full size.
    EXPECT_EQ(oft::HeaderSize(wire.data(), 5), 0);
    EXPECT_EQ(oft::HeaderSize(wire.data(), wire.size()), static_cast<long>(wire.size()));
    oft::Header out;
    ASSERT_TRUE(oft::Decode(wire.data(), wire.size(), out));
    EXPECT_EQ(out.totalBytes, in.totalBytes);
    EXPECT_EQ(out.fileBytes, in.fileBytes);
    EXPECT_EQ(out.receivedBytes, 5000u);
    EXPECT_EQ(out.name, in.name);

    // Malformed: each change below makes the header unusable.
    std::vector<std::pair<const char*, std::function<void(Bytes&)>>> breaks = {
        {"magic", [](Bytes& b) { b[0] = 'X'; }},
        {"length too small", [](Bytes& b) { b[4] = 0; b[5] = 10; }},
        {"unknown type", [](Bytes& b) { b[6] = 0x7F; }},
        {"no files", [](Bytes& b) { b[16] = 0; b[17] = 0; }},
        {"more left than files", [](Bytes& b) { b[19] = 9; }},
        {"file larger than the transfer", [](Bytes& b) { b[28] = 0xFF; }},
        {"resume past the file's end", [](Bytes& b) { b[44] = 0xFF; }},
        {"name longer than the header", [](Bytes& b) { b[oft::kFixedSize - 1] += 1; }},
        {"NUL in the name", [](Bytes& b) { b[oft::kFixedSize + 2] = 0; }},
    };
    // Each change works on a fresh copy of the good header. The lambdas touch the magic at 0 and
    // the big-endian header length at 4–5 (set to 10). They also touch the type at 6, the file
    // count at 16–17 (set to 0), the low byte of files left at 19 (set to 9, above the 3 files),
    // one byte each of the file size at 28 and of the received count at 44 (set to 0xFF), the byte
    // at kFixedSize - 1 just before the name, and the third byte of the name (set to NUL).
    for (auto& [what, change] : breaks) {
        Bytes b = wire;
        change(b);
        EXPECT_FALSE(oft::Decode(b.data(), b.size(), out)) << what;
    }
    // Every prefix of the header must be refused, from zero bytes up to one ending inside the
    // name.
    for (size_t n = 0; n < wire.size(); ++n)
        EXPECT_FALSE(oft::Decode(wire.data(), n, out)) << n;
}

namespace {

// A frame as built by hand: header fields, then `payload` behind them.
Bytes OdcFrame(uint16_t type, uint16_t flags, uint32_t textLength, const std::string& payload,
               const std::string& sender = "Alice")
{
    // The fields are the ODC2 magic, a 16-bit header length of kFixedSize plus the sender's bytes,
    // a 16-bit type, the 64-bit cookie, 16-bit flags, a 32-bit payload length taken from payload,
    // the caller's 32-bit text length, then the sender. So the header length sits at bytes 4–5 and
    // the payload length at 18–21. textLength is not checked against the payload, so a case can
    // state any value.
    ByteWriter w;
    w.Append(std::string_view("ODC2"));
    w.U16(static_cast<uint16_t>(odc::kFixedSize + sender.size()));
    w.U16(type);
    w.U64(kCookie);
    w.U16(flags);
    w.U32(static_cast<uint32_t>(payload.size()));
    w.U32(textLength);
    w.String08(sender);
    w.Append(payload);
    return w.Take();
}

// Header and payload of a whole frame, as the connection reads them.
bool DecodeOdcFrame(const Bytes& frame, odc::Header& h, odc::Message& m)
{
    // A size of 0 or less means too few bytes or a refused header. A size beyond the frame means
    // the header is cut.
    long size = odc::HeaderSize(frame.data(), frame.size());
    if (size <= 0 || static_cast<size_t>(size) > frame.size() ||
        !odc::DecodeHeader(frame.data(), static_cast<size_t>(size), h))
        return false;
    // The payload must fill the rest of the frame exactly, so both a cut payload and extra bytes
    // fail.
    if (frame.size() - static_cast<size_t>(size) != h.payloadLength)
        return false;
    // Only message frames have a payload to parse. Other types, such as typing, pass on their
    // header alone and leave m as it was.
    return h.type != odc::type::kMessage ||
           odc::DecodeMessage(frame.data() + size, h.payloadLength, h.textLength, m);
}

} // namespace

TEST(CodecPeer, OdcMessageWithItems)
{
    odc::Message in;
    in.html = "<b>look</b> <img src=\"aoldim:/m/1\">";
    // An item's bytes may look like the section's own tags.
    in.items.push_back({"1", Bytes{'<', '/', 'D', 'A', 'T', 'A', '>', 0, 0xFF}});
    in.items.push_back({"2", Bytes{}});
    Bytes wire;
    ASSERT_TRUE(odc::EncodeMessage(kCookie, "Alice", odc::flag::kAutoResponse, in, wire));
    odc::Header h;
    odc::Message out;
    ASSERT_TRUE(DecodeOdcFrame(wire, h, out));
    EXPECT_EQ(h.cookie, kCookie);
    EXPECT_EQ(h.sender, "Alice");
    EXPECT_EQ(h.flags, odc::flag::kAutoResponse);
    EXPECT_EQ(out.html, in.html);
    ASSERT_EQ(out.items.size(), 2u);
    EXPECT_EQ(out.items[0].id, "1");
    EXPECT_EQ(out.items[0].data, in.items[0].data);
    EXPECT_TRUE(out.items[1].data.empty());
    // The section is written as documented.
    const std::string text(wire.begin(), wire.end());
    // The first item is 9 bytes ('<' '/' 'D' 'A' 'T' 'A' '>' 0 0xFF), hence SIZE="9". The frame
    // must end in the 9-character "</BINARY>", which substr(size - 9) compares.
    EXPECT_NE(text.find("<BINARY><DATA ID=\"1\" SIZE=\"9\">"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 9), "</BINARY>");

    // Typing frames carry one state and nothing else.
    ASSERT_TRUE(odc::EncodeTyping(kCookie, "Alice", odc::flag::kTyping, wire));
    ASSERT_TRUE(DecodeOdcFrame(wire, h, out));
    EXPECT_EQ(h.type, odc::type::kTyping);
    EXPECT_EQ(h.flags, odc::flag::kTyping);
    // Two typing states at once are refused when encoding, just as the decoder refuses the "two
    // typing states" frame.
    EXPECT_FALSE(odc::EncodeTyping(kCookie, "Alice", odc::flag::kTyping | odc::flag::kTextEntered, wire));

    // What cannot be written is refused, not cut.
    odc::Message badId = in;
    // "x" is not a number, and the "id not a number" decode case refuses such ids on input too.
    badId.items[1].id = "x";
    EXPECT_FALSE(odc::EncodeMessage(kCookie, "Alice", 0, badId, wire));
    odc::Message twice = in;
    // Reusing id "1" gives two items with the same id.
    twice.items[1].id = "1";
    EXPECT_FALSE(odc::EncodeMessage(kCookie, "Alice", 0, twice, wire));
    // A sender one byte over kMaxNameSize, and below it an empty sender, both make encoding fail.
    EXPECT_FALSE(odc::EncodeMessage(kCookie, std::string(odc::kMaxNameSize + 1, 'a'), 0, in, wire));
    EXPECT_FALSE(odc::EncodeMessage(kCookie, "", 0, in, wire));
}

TEST(CodecPeer, OdcMalformedFrames)
{
    using odc::type::kMessage;
    using odc::type::kTyping;
    const std::string html = "hi";
    struct Case {
        const char* what;
        Bytes frame;
    };
    Bytes badMagic = OdcFrame(kMessage, 0, 2, html);
    // Changing the fourth magic byte turns "ODC2" into "ODC1".
    badMagic[3] = '1';
    Bytes shortLength = OdcFrame(kMessage, 0, 2, html);
    // Byte 5 is the low byte of the 16-bit header length, and 3 is below kFixedSize.
    shortLength[5] = 3;
    Bytes nameTooLong = OdcFrame(kMessage, 0, 2, html);
    // The byte at kFixedSize - 1, just before the sender, becomes 9 while the header length still
    // counts the five bytes of "Alice".
    nameTooLong[odc::kFixedSize - 1] = 9;
    Bytes payloadHuge = OdcFrame(kMessage, 0, 0, "");
    // Byte 18 is the top byte of the 32-bit payload length, so the declared payload becomes
    // 0x7F000000 bytes with none present.
    payloadHuge[18] = 0x7F;
    // Worked faults: textLength 3 against the two-byte "hi", and SIZE="00000000001" refused
    // although its value is 1, so the number of digits itself is limited. A SIZE of "-1" is
    // refused, and ids "../a" or "" are refused, as is a second item with id 1.
    const Case cases[] = {
        {"magic", badMagic},
        {"header length below the fixed part", shortLength},
        {"name longer than the header says", nameTooLong},
        {"payload past the limit", payloadHuge},
        {"empty name", OdcFrame(kMessage, 0, 2, html, "")},
        {"unknown type", OdcFrame(7, 0, 2, html)},
        {"unknown flag", OdcFrame(kMessage, 0x0100, 2, html)},
        {"typing flag on a message", OdcFrame(kMessage, odc::flag::kTyping, 2, html)},
        {"typing frame with a payload", OdcFrame(kTyping, odc::flag::kTyping, 2, html)},
        {"two typing states", OdcFrame(kTyping, odc::flag::kTyping | odc::flag::kTextEntered, 0, "")},
        {"text longer than the payload", OdcFrame(kMessage, 0, 3, html)},
        {"NUL in the text", OdcFrame(kMessage, 0, 3, std::string("a\0b", 3))},
        {"bytes after the text that are no section", OdcFrame(kMessage, 0, 2, html + "junk")},
        {"empty section", OdcFrame(kMessage, 0, 2, html + "<BINARY></BINARY>")},
        {"section not closed", OdcFrame(kMessage, 0, 2, html + "<BINARY><DATA ID=\"1\" SIZE=\"1\">x</DATA>")},
        {"item size past the end", OdcFrame(kMessage, 0, 2, html + "<BINARY><DATA ID=\"1\" SIZE=\"99\">x</DATA></BINARY>")},
        {"item size of 11 digits", OdcFrame(kMessage, 0, 2, html + "<BINARY><DATA ID=\"1\" SIZE=\"00000000001\">x</DATA></BINARY>")},
        {"signed size", OdcFrame(kMessage, 0, 2, html + "<BINARY><DATA ID=\"1\" SIZE=\"-1\">x</DATA></BINARY>")},
        {"item shorter than its size", OdcFrame(kMessage, 0, 2, html + "<BINARY><DATA ID=\"1\" SIZE=\"2\">x</DATA></BINARY>")},
        {"id not a number", OdcFrame(kMessage, 0, 2, html + "<BINARY><DATA ID=\"../a\" SIZE=\"1\">x</DATA></BINARY>")},
        {"empty id", OdcFrame(kMessage, 0, 2, html + "<BINARY><DATA ID=\"\" SIZE=\"1\">x</DATA></BINARY>")},
        {"id twice", OdcFrame(kMessage, 0, 2, html + "<BINARY><DATA ID=\"1\" SIZE=\"1\">x</DATA><DATA ID=\"1\" SIZE=\"1\">y</DATA></BINARY>")},
        {"bytes after the section", OdcFrame(kMessage, 0, 2, html + "<BINARY><DATA ID=\"1\" SIZE=\"1\">x</DATA></BINARY>!")},
    };
    // The frames above are this one with one fault each.
    {
        odc::Header h;
        odc::Message m;
        // The fault-free frame has text "hi" (textLength 2) followed by one SIZE 1 item holding
        // "x", and it decodes to that single item.
        ASSERT_TRUE(DecodeOdcFrame(OdcFrame(kMessage, 0, 2, html + "<BINARY><DATA ID=\"1\" SIZE=\"1\">x</DATA></BINARY>"), h, m));
        ASSERT_EQ(m.items.size(), 1u);
        EXPECT_EQ(m.items[0].data, Bytes{'x'});
    }
    for (const Case& c : cases) {
        odc::Header h;
        odc::Message m;
        EXPECT_FALSE(DecodeOdcFrame(c.frame, h, m)) << c.what;
    }
    // A frame cut anywhere is not yet a frame.
    Bytes whole;
    // A whole message with one three-byte item. Each strict prefix must fail, either in
    // DecodeOdcFrame's header checks or because the remaining bytes no longer match payloadLength.
    ASSERT_TRUE(odc::EncodeMessage(kCookie, "Alice", 0, odc::Message{html, {{"1", Bytes{1, 2, 3}}}}, whole));
    for (size_t n = 0; n < whole.size(); ++n) {
        odc::Header h;
        odc::Message m;
        EXPECT_FALSE(DecodeOdcFrame(Bytes(whole.begin(), whole.begin() + n), h, m)) << n;
    }
    // More items than a message may carry.
    std::string many = html + "<BINARY>";
    // i runs from 0 to kMaxItems inclusive, giving kMaxItems + 1 items with distinct ids and SIZE
    // 0, so only the count can be at fault.
    for (size_t i = 0; i <= odc::kMaxItems; ++i)
        many += "<DATA ID=\"" + std::to_string(i) + "\" SIZE=\"0\"></DATA>";
    many += "</BINARY>";
    odc::Header h;
    odc::Message m;
    EXPECT_FALSE(DecodeOdcFrame(OdcFrame(kMessage, 0, 2, many), h, m));
}

TEST(CodecPeer, ChecksumIsCrc32AndCarriesOn)
{
    // "123456789" is the usual CRC-32 check input, and its CRC-32 is 0xCBF43926.
    const std::string text = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    EXPECT_EQ(oft::ChecksumOf(bytes, text.size()), 0xCBF43926u);
    oft::Checksum pieces;
    // Feeding 4 and then 5 bytes through one Checksum gives the one-shot value, so Add carries its
    // state across calls.
    pieces.Add(bytes, 4);
    pieces.Add(bytes + 4, 5);
    EXPECT_EQ(pieces.Value(), 0xCBF43926u);
    // No bytes give 0, and a null pointer with length 0 is accepted.
    EXPECT_EQ(oft::ChecksumOf(nullptr, 0), 0u);
}

TEST(CodecPeer, SafeNames)
{
    struct Case {
        const char* in;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"report.txt", {"report.txt"}},
        {"..\\..\\evil.exe", {"evil.exe"}},
        {"../../etc/passwd", {"etc", "passwd"}},
        {"C:\\Windows\\system32\\x.dll", {"C_", "Windows", "system32", "x.dll"}},
        {"\\\\server\\share\\x", {"server", "share", "x"}},
        {"CON", {"_CON"}},
        {"con.txt", {"_con.txt"}},
        {"Com1", {"_Com1"}},
        {"LPT9.log", {"_LPT9.log"}},
        {"NUL .txt", {"_NUL .txt"}},
        {"COM\xC2\xB9", {"_COM\xC2\xB9"}},
        {"CONSOLE.txt", {"CONSOLE.txt"}},
        {"photo\xE2\x80\xAEgpj.exe", {"photogpj.exe"}},            // U+202E
        {"a\xE2\x81\xA6" "b\xE2\x80\x8F" "c", {"abc"}},                 // isolate, mark
        {"tab\there\x01", {"tabhere"}},
        {"name.", {"name"}},
        {"name . . ", {"name"}},
        {"file:stream", {"file_stream"}},
        {"a<b>c|d?e*f\"g", {"a_b_c_d_e_f_g"}},
        {"..", {"file"}},
        {"", {"file"}},
        {"\xE2\x80\xAE", {"file"}},
        {"bad\xFF" "byte", {"bad_byte"}},
        {"folder/./sub//x.txt", {"folder", "sub", "x.txt"}},
        {"  lead", {"lead"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeRelativePath(c.in), c.out) << c.in;

    std::string longName(500, 'a');
    // 500 bytes of 'a' come back cut to exactly kMaxComponentBytes.
    EXPECT_EQ(SafeComponent(longName).size(), kMaxComponentBytes);
    // Cut on a character boundary: never half of "é".
    std::string accents;
    // 150 two-byte characters make 300 bytes. The cut keeps kMaxComponentBytes bytes and ends on
    // 0xA9, the second byte of a character, never on a lone lead byte 0xC3.
    for (int i = 0; i < 150; ++i)
        accents += "\xC3\xA9";
    std::string cut = SafeComponent(accents);
    EXPECT_EQ(cut.size(), kMaxComponentBytes);
    EXPECT_EQ(static_cast<uint8_t>(cut.back()), 0xA9);

    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += "d/";
    deep += "last.txt";
    // 100 "d" directories plus a file name. The result has kMaxPathLevels entries and still ends
    // in "last.txt", so levels are dropped among the directories while the file name is kept.
    auto levels = SafeRelativePath(deep);
    EXPECT_EQ(levels.size(), kMaxPathLevels);
    EXPECT_EQ(levels.back(), "last.txt");
}
