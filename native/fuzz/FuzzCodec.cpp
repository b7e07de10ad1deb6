// Fuzz target for the OSCAR codec. The input is read three ways: as a TCP
// stream cut into FLAP frames (fed in two pieces, as a socket would), each
// DATA frame's SNAC decoded by the decoder its ID names; as the body of every
// message type; and as the loose pieces (user-info block, feedbag item, TLV
// blocks). Whatever decodes must encode, and decode again to the same bytes:
// a decoder that accepts what its encoder cannot reproduce is a bug too.
#include "aimcc/oscar/Oscar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace oscar;

namespace {

// Turns a failed round-trip into a crash. It prints the reason to stderr and aborts, which the
// fuzzer records as a finding along with the input that caused it.
void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz: %s\n", what);
        std::abort();
    }
}

// Decodes the body as M, encodes the result, then decodes and encodes that again. The second
// encoding must match the first, not the original body, so encoders may normalise input but their
// output must be a fixed point.
template <class M>
void Stable(const Bytes& body)
{
    M first;
    // Bytes that M rejects are no finding; only what a decoder accepts has to survive the
    // round-trip.
    if (!Decode(body, first))
        return;
    Bytes once = Encode(first);
    M second;
    Check(Decode(once, second), "a decoded message does not decode after encoding");
    Check(Encode(second) == once, "encoding is not stable");
}

// Tries the same bytes as every message type, whatever SNAC ID they came with, so each decoder
// also sees bodies the dispatch would never give it.
void AllMessages(const Bytes& body)
{
    Stable<SnacError>(body);
    Stable<SignonFrame>(body);
    Stable<bucp::ChallengeRequest>(body);
    Stable<bucp::ChallengeResponse>(body);
    Stable<bucp::LoginRequest>(body);
    Stable<bucp::LoginResponse>(body);
    Stable<oservice::HostOnline>(body);
    Stable<oservice::ClientVersions>(body);
    Stable<oservice::Motd>(body);
    Stable<oservice::RateParamsReply>(body);
    Stable<oservice::RateParamsSubscribe>(body);
    Stable<oservice::RateParamChange>(body);
    Stable<oservice::PauseRequest>(body);
    Stable<oservice::MigrateGroups>(body);
    Stable<oservice::ClientOnline>(body);
    Stable<oservice::UserInfoUpdate>(body);
    Stable<oservice::EvilNotification>(body);
    Stable<oservice::IdleNotification>(body);
    Stable<oservice::SetUserInfoFields>(body);
    Stable<oservice::ServiceRequest>(body);
    Stable<oservice::ServiceResponse>(body);
    Stable<admin::InfoChangeRequest>(body);
    Stable<admin::InfoChangeReply>(body);
    Stable<locate::RightsReply>(body);
    Stable<locate::SetInfo>(body);
    Stable<locate::UserInfoQuery>(body);
    Stable<locate::UserInfoQuery2>(body);
    Stable<locate::UserInfoReply>(body);
    Stable<buddy::RightsReply>(body);
    Stable<buddy::Arrived>(body);
    Stable<buddy::AddBuddies>(body);
    Stable<icbm::Params>(body);
    Stable<icbm::ChannelMsgToHost>(body);
    Stable<icbm::ChannelMsgToClient>(body);
    Stable<icbm::HostAck>(body);
    Stable<icbm::ClientError>(body);
    Stable<icbm::ClientEvent>(body);
    Stable<icbm::EvilRequest>(body);
    Stable<icbm::EvilReply>(body);
    Stable<feedbag::RightsReply>(body);
    Stable<feedbag::QueryIfModified>(body);
    Stable<feedbag::Reply>(body);
    Stable<feedbag::InsertItems>(body);
    Stable<feedbag::Status>(body);
    Stable<feedbag::StartCluster>(body);
    Stable<bart::UploadRequest>(body);
    Stable<bart::UploadReply>(body);
    Stable<bart::DownloadRequest>(body);
    Stable<bart::DownloadReply>(body);
    Stable<bart::OwnItemReply>(body);
    Stable<chat::NavRoomInfoQuery>(body);
    Stable<chat::NavCreateRoom>(body);
    Stable<chat::NavExchangeQuery>(body);
    Stable<chat::NavInfoReply>(body);
    Stable<chat::RoomInfoUpdate>(body);
    Stable<chat::UsersJoined>(body);
    Stable<chat::UsersLeft>(body);
    Stable<chat::ChannelMsgToHost>(body);
    Stable<chat::ChannelMsgToClient>(body);
}

// Exercises the loose decoders and helpers. Calls whose results are discarded are there only so
// sanitizers can catch crashes and bad memory access inside them.
void Pieces(const Bytes& bytes)
{
    {
        // A user-info block read from the start of the input. Its re-encoding must read back and
        // use up every written byte; the fields are not compared.
        ByteReader r(bytes);
        UserInfo info = ReadUserInfo(r);
        if (r.Ok()) {
            info.Flags();
            info.Capabilities();
            ByteWriter w;
            WriteUserInfo(w, info);
            ByteReader again(w.Data());
            ReadUserInfo(again);
            Check(again.Done(), "a user-info block does not read back");
        }
    }
    {
        ByteReader r(bytes);
        feedbag::Item item = feedbag::ReadItem(r);
        if (r.Ok()) {
            item.Order();
            // The list holds the same item twice, so group, buddy and new-ID lookups face
            // duplicate IDs.
            feedbag::FeedbagList list{{item, item}};
            list.Groups();
            list.Buddies(item.groupId);
            list.NewItemId();
        }
    }
    {
        // What the chat layer reads from a room, the navigation service and an invitation.
        chat::NavInfoReply reply;
        if (Decode(bytes, reply))
            reply.Room();
        chat::ChannelMsgToClient message;
        UserInfo sender;
        chat::RoomText text;
        if (Decode(bytes, message) && chat::ReadRoomMessage(message, sender, text))
            text.ToUtf8();
        chat::ChatInvitation invitation;
        // The cookie comes from input bytes 2 to 9, so at least 10 bytes are needed. The
        // re-encoded invitation is decoded with the cookie it carries.
        if (bytes.size() >= 10 && chat::DecodeChatInvitation(bytes, ByteReader(bytes.data() + 2, 8).U64(), invitation)) {
            chat::ChatInvitation again;
            Check(chat::DecodeChatInvitation(chat::EncodeChatInvitation(invitation), invitation.cookie, again),
                  "a chat invitation does not read back");
        }
    }
    // Each TLV reader starts from a fresh reader over the whole input.
    for (auto read : {ReadTlvRest, ReadTlvCounted, ReadTlvSized}) {
        ByteReader r(bytes);
        read(r);
    }
    std::vector<bart::Id> ids;
    // Decoded BART IDs must re-encode to an equal list. Each ID that decodes as inline text must,
    // when re-encoded with its own type, give back the same text. EncodeInline refusing the text
    // is no finding.
    if (bart::DecodeIds(bytes, ids)) {
        std::vector<bart::Id> again;
        Check(bart::DecodeIds(bart::EncodeIds(ids), again) && again == ids, "BART IDs do not read back");
        for (const bart::Id& id : ids) {
            if (std::optional<std::string> text = bart::DecodeInline(id)) {
                bart::Id inlineId;
                if (bart::EncodeInline(*text, inlineId, id.type))
                    Check(bart::DecodeInline(inlineId) == text, "an inline text does not read back");
            }
        }
    }
    {
        uint8_t flags = 0;
        Bytes hash;
        // Only the hash is compared; `flags` is reused as the output of the second decode.
        if (bart::DecodeItemInfo(bytes, flags, hash)) {
            Bytes hashAgain;
            Check(bart::DecodeItemInfo(bart::EncodeItemInfo(flags, hash), flags, hashAgain) && hashAgain == hash,
                  "a BART item's info does not read back");
        }
        // Icon facts and the own-icon check run on the raw bytes only to catch crashes.
        bart::IconFacts facts;
        bart::ReadIconFacts(bytes, facts);
        bart::CheckOwnIcon(bytes);
    }
    icbm::InstantMessage im;
    // IM data is compared by its UTF-8 text, not its bytes, after a decode, encode and decode.
    if (icbm::DecodeImData(bytes, im)) {
        im.TextUtf8();
        icbm::InstantMessage again;
        Check(icbm::DecodeImData(icbm::EncodeImData(im), again), "IM data does not read back");
        Check(again.TextUtf8() == im.TextUtf8(), "IM text changed on the way");
    }
    // The raw bytes are taken as UCS-2 text and converted to UTF-8 and back; separately, they are
    // taken as UTF-8 and converted both ways.
    icbm::ImText text;
    text.charset = icbm::charset::kUcs2;
    text.text = bytes;
    icbm::ImText::FromUtf8(text.ToUtf8());
    icbm::ImText::FromUtf8(std::string(bytes.begin(), bytes.end())).ToUtf8();
    Capability cap;
    ParseCapability(std::string(bytes.begin(), bytes.end()), cap);
    std::string host;
    uint16_t port;
    bucp::SplitHostPort(std::string(bytes.begin(), bytes.end()), host, port);
    // Whatever classes a server announces, the sender's pacing stays within
    // what reaching the clear level (or the maximum) can need.
    oservice::RateParamsReply rates;
    // The bound is the largest min(clearLevel, maxLevel) × windowSize over all classes. For
    // example, clear 3000, max 6000 and window 20 give 60000. No single wait may exceed it.
    if (Decode(bytes, rates) && !rates.classes.empty()) {
        rate::Limiter limiter;
        limiter.SetClasses(rates, 0);
        uint64_t bound = 0;
        for (const oservice::RateClass& c : rates.classes)
            bound = std::max(bound, uint64_t(std::min(c.clearLevel, c.maxLevel)) * c.windowSize);
        for (const oservice::RateGroup& group : rates.groups) {
            for (const SnacId& id : group.members) {
                uint64_t wait = limiter.Wait(id, 1);
                Check(wait <= bound, "a pacing wait beyond what any class can need");
                // Passing 1 + wait records the send when the wait would end, so each following
                // member is paced after the sends before it.
                limiter.Sent(id, 1 + wait);
            }
        }
    }
}

// Sends a SNAC body to the decoder its ID names, as a client would. Some IDs share a decoder:
// Arrived/Departed, the three feedbag item changes, and the two admin replies. Any ID not named
// falls through to every decoder.
void DecodeByIdNamed(const Snac& snac)
{
    SnacId id = snac.Id();
    const Bytes& b = snac.body;
    // Checked first so that an error in any family goes to SnacError.
    if (id.subgroup == kSubgroupError)
        return Stable<SnacError>(b);
    if (id == bucp::kChallengeRequest)
        return Stable<bucp::ChallengeRequest>(b);
    if (id == bucp::kLoginRequest)
        return Stable<bucp::LoginRequest>(b);
    if (id == bucp::kLoginResponse)
        return Stable<bucp::LoginResponse>(b);
    if (id == oservice::kRateParamsReply)
        return Stable<oservice::RateParamsReply>(b);
    if (id == oservice::kMigrateGroups)
        return Stable<oservice::MigrateGroups>(b);
    if (id == oservice::kRateParamChange)
        return Stable<oservice::RateParamChange>(b);
    if (id == oservice::kUserInfoUpdate)
        return Stable<oservice::UserInfoUpdate>(b);
    if (id == locate::kUserInfoReply)
        return Stable<locate::UserInfoReply>(b);
    if (id == buddy::kArrived || id == buddy::kDeparted)
        return Stable<buddy::Arrived>(b);
    if (id == icbm::kChannelMsgToHost)
        return Stable<icbm::ChannelMsgToHost>(b);
    // The IM is also pulled from the TLVs before the round-trip, which is the path a received
    // message takes.
    if (id == icbm::kChannelMsgToClient) {
        icbm::ChannelMsgToClient m;
        icbm::InstantMessage im;
        if (Decode(b, m))
            icbm::ImFromTlvs(m.tlvs, im);
        return Stable<icbm::ChannelMsgToClient>(b);
    }
    if (id == bart::kUploadRequest)
        return Stable<bart::UploadRequest>(b);
    if (id == bart::kUploadReply)
        return Stable<bart::UploadReply>(b);
    if (id == bart::kDownloadRequest)
        return Stable<bart::DownloadRequest>(b);
    // The icon data of a decoded download reply is also parsed.
    if (id == bart::kDownloadReply) {
        bart::DownloadReply m;
        if (Decode(b, m)) {
            bart::IconFacts facts;
            bart::ReadIconFacts(m.data, facts);
        }
        return Stable<bart::DownloadReply>(b);
    }
    if (id == bart::kOwnItemReply)
        return Stable<bart::OwnItemReply>(b);
    if (id == oservice::kServiceResponse)
        return Stable<oservice::ServiceResponse>(b);
    if (id == admin::kInfoChangeRequest)
        return Stable<admin::InfoChangeRequest>(b);
    if (id == admin::kInfoChangeReply || id == admin::kInfoReply)
        return Stable<admin::InfoChangeReply>(b);
    if (id == feedbag::kReply) {
        feedbag::Reply reply;
        if (Decode(b, reply)) {
            // The questions a client and the server ask of a loaded list.
            feedbag::FeedbagList list{reply.items};
            list.PrivacySettings();
            list.Allows("bob");
        }
        return Stable<feedbag::Reply>(b);
    }
    if (id == feedbag::kInsertItems || id == feedbag::kUpdateItems || id == feedbag::kDeleteItems)
        return Stable<feedbag::InsertItems>(b);
    // Any ID not named above.
    AllMessages(b);
}

} // namespace

namespace {

// The peer-connection codecs: what decodes must encode to something that
// decodes to the same fields (their encoders normalise, so bytes may differ).
void PeerPieces(const Bytes& bytes)
{
    // The cookie is read from input bytes 2 to 9 when there are 10 bytes, and is 0 otherwise.
    rdv::Rendezvous block;
    uint64_t cookie = bytes.size() >= 10 ? ByteReader(bytes.data() + 2, 8).U64() : 0;
    if (rdv::Decode(bytes, cookie, block)) {
        rdv::Rendezvous again;
        Check(rdv::Decode(rdv::Encode(block), cookie, again), "a rendezvous block does not decode after encoding");
        // Only fields are compared. A propose block must also keep its port, IP, sequence and
        // proxy choice.
        bool same = again.type == block.type && again.cancelReason == block.cancelReason;
        if (block.type == rdv::type::kPropose)
            same = same && again.port == block.port && again.rendezvousIp == block.rendezvousIp &&
                   again.sequence == block.sequence && again.useProxy == block.useProxy;
        Check(same,
              "a rendezvous block changes when encoded");
    }
    rdv::SendFileInfo info;
    // Unlike the rendezvous block, send-file data must encode back to the exact input bytes.
    if (rdv::Decode(bytes, info))
        Check(rdv::Encode(info) == bytes, "send-file data does not encode back");
    oft::Header header;
    // HeaderSize must be positive and fit the input. Only that prefix is decoded, and the encoded
    // header must equal it byte for byte.
    long headerSize = oft::HeaderSize(bytes.data(), bytes.size());
    if (headerSize > 0 && static_cast<size_t>(headerSize) <= bytes.size() &&
        oft::Decode(bytes.data(), static_cast<size_t>(headerSize), header))
        Check(oft::Encode(header) == Bytes(bytes.begin(), bytes.begin() + headerSize), "an OFT header does not encode back");
    // A direct-IM frame: the header, then the message payload behind it.
    odc::Header frame;
    long frameHeaderSize = odc::HeaderSize(bytes.data(), bytes.size());
    if (frameHeaderSize > 0 && static_cast<size_t>(frameHeaderSize) <= bytes.size() &&
        odc::DecodeHeader(bytes.data(), static_cast<size_t>(frameHeaderSize), frame)) {
        // The payload is everything after the header and must match payloadLength exactly. The
        // re-encoded frame is then compared with the whole input.
        const size_t payloadSize = bytes.size() - static_cast<size_t>(frameHeaderSize);
        odc::Message message;
        if (frame.type == odc::type::kMessage && payloadSize == frame.payloadLength &&
            odc::DecodeMessage(bytes.data() + frameHeaderSize, payloadSize, frame.textLength, message)) {
            Bytes again;
            Check(odc::EncodeMessage(frame.cookie, frame.sender, frame.flags, message, again) && again == bytes,
                  "a direct-IM message does not encode back");
        }
    }
    proxy::Packet packet;
    // Checked like the OFT header: a positive size that fits, then an exact re-encoding of that
    // prefix.
    long packetSize = proxy::PacketSize(bytes.data(), bytes.size());
    if (packetSize > 0 && static_cast<size_t>(packetSize) <= bytes.size() &&
        proxy::Decode(bytes.data(), static_cast<size_t>(packetSize), packet))
        Check(proxy::Encode(packet) == Bytes(bytes.begin(), bytes.begin() + packetSize), "a proxy packet does not encode back");
    std::string name(bytes.begin(), bytes.end());
    // Every cleaned level must be non-empty, not "..", and free of slashes, backslashes and
    // colons.
    for (const std::string& level : SafeRelativePath(name))
        Check(!level.empty() && level != ".." && level.find_first_of("/\\:") == std::string::npos,
              "a cleaned name level is unsafe");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FlapReader reader;
    // The split is between 0 and size. For example, size 10 with first byte 23 gives 23 % 11 = 1,
    // so the first piece is one byte. Empty input gives 0.
    size_t split = size ? data[0] % (size + 1) : 0;
    reader.Append(data, split);
    FlapFrame frame;
    // Pass 0 parses only the first piece. The rest is then appended, so a frame cut by the split
    // must be completed by pass 1. Each pass stops at the first result that is not a whole frame.
    for (int pass = 0; pass < 2; ++pass) {
        FlapParse result;
        while ((result = reader.Next(frame)) == FlapParse::Frame) {
            Bytes again;
            // Only success is required here, not identical bytes.
            Check(EncodeFlap(frame, again), "a parsed frame does not encode");
            if (frame.channel == flap::kSignon) {
                Stable<SignonFrame>(frame.payload);
            } else if (frame.channel == flap::kData) {
                Snac snac;
                if (DecodeSnac(frame.payload, snac)) {
                    // A SNAC must re-encode to exactly the frame payload before its body is
                    // dispatched.
                    Check(EncodeSnac(snac) == frame.payload, "a SNAC does not encode back");
                    DecodeByIdNamed(snac);
                }
            }
        }
        if (pass == 0)
            reader.Append(data + split, size - split);
    }

    // The whole input, ignoring framing, also goes through every message decoder and the loose and
    // peer codecs.
    Bytes bytes(data, data + size);
    AllMessages(bytes);
    Pieces(bytes);
    PeerPieces(bytes);
    return 0;
}
