/*
 * Encodes and decodes chat-room bodies: room references and room infos for the navigation queries
 * and replies, membership lists, channel messages to and from the room, and chat invitations
 * carried as rendezvous blocks. Room text is a TLV set labelled with a charset name. Conversion to
 * and from UTF-8 goes through icbm::ImText, with charset names mapped to its charset codes.
 * MakeRoomMessage wraps an encoded RoomText in a channel message, and ReadRoomMessage takes the
 * sender's user info and the text back out of one.
 */
#include "aimcc/oscar/Chat.h"

#include "aimcc/oscar/Icbm.h"

#include <algorithm>
#include <cctype>

namespace oscar::chat {

// The 16 bytes that follow the type and cookie in a chat rendezvous block. IsChatRendezvous
// compares against them.
const Capability kChatCapability = {0x74, 0x8F, 0x24, 0x20, 0x62, 0x87, 0x11, 0xD1,
                                    0x82, 0x22, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00};

namespace {

std::string Lower(std::string s)
{
    // Each byte passes through unsigned char, because passing a negative char to std::tolower is
    // undefined.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Texts labelled with a charset name: the codec's IM text does the work.
icbm::ImText ImTextOf(const std::string& charset, const Bytes& text)
{
    icbm::ImText part;
    // Matching ignores case and uses substrings. "Unicode-2-0" gives UCS-2 and "ISO-8859-1" gives
    // Latin-1, while any other name, including an empty one, falls back to ASCII.
    std::string name = Lower(charset);
    if (name.find("unicode") != std::string::npos || name == "utf-16be")
        part.charset = icbm::charset::kUcs2;
    else if (name.find("8859") != std::string::npos || name == "latin1")
        part.charset = icbm::charset::kLatin1;
    else
        part.charset = icbm::charset::kAscii;
    part.text = text;
    return part;
}

// Shared by the join and leave messages, whose bodies are user-info blocks back to back.
// DecodeRecords reads at least one block.
template <class M>
Bytes EncodeUsers(const M& m)
{
    return EncodeRecords<UserInfo>(m.users, WriteUserInfo);
}

template <class M>
bool DecodeUsers(const Bytes& body, M& m)
{
    return DecodeRecords<UserInfo>(body, m.users, ReadUserInfo);
}

// Layout: u64 cookie, u16 channel, then TLVs to the end of the body.
Bytes EncodeMessage(uint64_t cookie, uint16_t channel, const TlvList& tlvs)
{
    ByteWriter w;
    w.U64(cookie);
    w.U16(channel);
    WriteTlvRest(w, tlvs);
    return w.Take();
}

// The outputs are assigned even when the body is short. Only the return value says whether they
// are valid.
bool DecodeMessage(const Bytes& body, uint64_t& cookie, uint16_t& channel, TlvList& tlvs)
{
    ByteReader r(body);
    cookie = r.U64();
    channel = r.U16();
    tlvs = ReadTlvRest(r);
    return r.Ok();
}

} // namespace

// u16 exchange, string08 cookie, u16 instance. A cookie over 255 bytes is cut and marks the writer
// failed.
void WriteRoomRef(ByteWriter& w, const RoomRef& ref)
{
    w.U16(ref.exchange);
    w.String08(ref.cookie);
    w.U16(ref.instance);
}

RoomRef ReadRoomRef(ByteReader& r)
{
    RoomRef ref;
    ref.exchange = r.U16();
    ref.cookie = r.String08();
    ref.instance = r.U16();
    return ref;
}

Bytes EncodeRoomRef(const RoomRef& ref)
{
    ByteWriter w;
    WriteRoomRef(w, ref);
    return w.Take();
}

bool DecodeRoomRef(const Bytes& bytes, RoomRef& ref)
{
    ByteReader r(bytes);
    ref = ReadRoomRef(r);
    // A reference with an empty cookie is refused even when it parses.
    return r.Ok() && !ref.cookie.empty();
}

void WriteRoomInfo(ByteWriter& w, const RoomInfo& info)
{
    WriteRoomRef(w, info.ref);
    w.U8(info.detail);
    // After the reference come a u8 detail level and then a counted TLV block of properties.
    WriteTlvCounted(w, info.properties);
}

RoomInfo ReadRoomInfo(ByteReader& r)
{
    RoomInfo info;
    info.ref = ReadRoomRef(r);
    info.detail = r.U8();
    info.properties = ReadTlvCounted(r);
    return info;
}

// Parses the room-info TLV anew on each call. It returns nullopt when that TLV is absent or
// truncated or carries an empty cookie.
std::optional<RoomInfo> NavInfoReply::Room() const
{
    const Tlv* room = tlvs.Find(navtag::kRoomInfo);
    if (!room)
        return std::nullopt;
    ByteReader r(room->value);
    RoomInfo info = ReadRoomInfo(r);
    if (!r.Ok() || info.ref.cookie.empty())
        return std::nullopt;
    return info;
}

RoomText RoomText::FromUtf8(std::string_view utf8)
{
    icbm::ImText part = icbm::ImText::FromUtf8(utf8);
    RoomText text;
    // Only two names are produced: UCS-2 text is labelled "unicode-2-0" and anything else
    // "us-ascii". ImTextOf maps both back when ToUtf8 is called.
    text.charset = part.charset == icbm::charset::kUcs2 ? "unicode-2-0" : "us-ascii";
    text.text = std::move(part.text);
    return text;
}

std::string RoomText::ToUtf8() const
{
    return ImTextOf(charset, text).ToUtf8();
}

Bytes EncodeRoomText(const RoomText& text)
{
    TlvList tlvs;
    tlvs.Add(msgtag::kText, text.text);
    tlvs.AddString(msgtag::kCharset, text.charset);
    // The language TLV is written even when empty.
    tlvs.AddString(msgtag::kLanguage, text.language);
    ByteWriter w;
    WriteTlvRest(w, tlvs);
    return w.Take();
}

bool DecodeRoomText(const Bytes& bytes, RoomText& text)
{
    ByteReader r(bytes);
    TlvList tlvs = ReadTlvRest(r);
    const Tlv* body = tlvs.Find(msgtag::kText);
    if (!r.Ok() || !body)
        return false;
    text.text = body->value;
    text.charset = tlvs.String(msgtag::kCharset).value_or("us-ascii");
    text.language = tlvs.String(msgtag::kLanguage).value_or("");
    return true;
}

ChannelMsgToHost MakeRoomMessage(uint64_t cookie, const RoomText& text, bool reflect)
{
    ChannelMsgToHost m;
    m.cookie = cookie;
    // The public and reflect flags are empty TLVs whose mere presence is the signal. The text
    // travels as an encoded TLV block nested in the message-info TLV.
    m.tlvs.AddEmpty(msgtag::kPublic);
    if (reflect)
        m.tlvs.AddEmpty(msgtag::kReflect);
    m.tlvs.Add(msgtag::kMessageInfo, EncodeRoomText(text));
    return m;
}

bool ReadRoomMessage(const ChannelMsgToClient& message, UserInfo& sender, RoomText& text)
{
    const Tlv* who = message.tlvs.Find(msgtag::kSender);
    const Tlv* info = message.tlvs.Find(msgtag::kMessageInfo);
    // Both TLVs are needed. The sender must parse as user info with a name before the text is
    // decoded, and sender may be overwritten even when the result is false.
    if (!who || !info)
        return false;
    ByteReader r(who->value);
    sender = ReadUserInfo(r);
    return r.Ok() && !sender.screenName.empty() && DecodeRoomText(info->value, text);
}

// The query sends the reference and detail but no property TLVs, unlike NavCreateRoom.
Bytes Encode(const NavRoomInfoQuery& m)
{
    ByteWriter w;
    WriteRoomRef(w, m.room.ref);
    w.U8(m.room.detail);
    return w.Take();
}

bool Decode(const Bytes& body, NavRoomInfoQuery& m)
{
    ByteReader r(body);
    m.room.ref = ReadRoomRef(r);
    m.room.detail = r.U8();
    return r.Ok();
}

Bytes Encode(const NavCreateRoom& m)
{
    ByteWriter w;
    WriteRoomInfo(w, m.room);
    return w.Take();
}

bool Decode(const Bytes& body, NavCreateRoom& m)
{
    ByteReader r(body);
    m.room = ReadRoomInfo(r);
    // A create request whose room has an empty Name() is refused.
    return r.Ok() && !m.room.Name().empty();
}

Bytes Encode(const NavExchangeQuery& m)
{
    ByteWriter w;
    w.U16(m.exchange);
    return w.Take();
}

bool Decode(const Bytes& body, NavExchangeQuery& m)
{
    ByteReader r(body);
    m.exchange = r.U16();
    return r.Ok();
}

Bytes Encode(const NavInfoReply& m)
{
    ByteWriter w;
    WriteTlvRest(w, m.tlvs);
    return w.Take();
}

bool Decode(const Bytes& body, NavInfoReply& m)
{
    ByteReader r(body);
    m.tlvs = ReadTlvRest(r);
    return r.Ok();
}

Bytes Encode(const RoomInfoUpdate& m)
{
    ByteWriter w;
    WriteRoomInfo(w, m.room);
    return w.Take();
}

bool Decode(const Bytes& body, RoomInfoUpdate& m)
{
    ByteReader r(body);
    m.room = ReadRoomInfo(r);
    return r.Ok();
}

Bytes Encode(const UsersJoined& m) { return EncodeUsers(m); }
bool Decode(const Bytes& body, UsersJoined& m) { return DecodeUsers(body, m); }
Bytes Encode(const UsersLeft& m) { return EncodeUsers(m); }
bool Decode(const Bytes& body, UsersLeft& m) { return DecodeUsers(body, m); }

Bytes Encode(const ChannelMsgToHost& m) { return EncodeMessage(m.cookie, m.channel, m.tlvs); }
bool Decode(const Bytes& body, ChannelMsgToHost& m) { return DecodeMessage(body, m.cookie, m.channel, m.tlvs); }
Bytes Encode(const ChannelMsgToClient& m) { return EncodeMessage(m.cookie, m.channel, m.tlvs); }
bool Decode(const Bytes& body, ChannelMsgToClient& m) { return DecodeMessage(body, m.cookie, m.channel, m.tlvs); }

Bytes EncodeChatInvitation(const ChatInvitation& m)
{
    ByteWriter w;
    w.U16(m.type);
    w.U64(m.cookie);
    w.Append(kChatCapability.data(), kChatCapability.size());
    TlvList tlvs;
    // A proposal carries sequence 1, the text converted to ASCII or UCS-2 with its matching
    // charset name, language "en" and the encoded room reference. A cancel carries only its
    // reason, and any other type writes no TLVs.
    if (m.type == rendezvous::kPropose) {
        icbm::ImText text = icbm::ImText::FromUtf8(m.text);
        tlvs.AddU16(rendezvous::kTagSequence, 1);
        tlvs.Add(rendezvous::kTagText, text.text);
        tlvs.AddString(rendezvous::kTagCharset, text.charset == icbm::charset::kUcs2 ? "unicode-2-0" : "us-ascii");
        tlvs.AddString(rendezvous::kTagLanguage, "en");
        tlvs.Add(rendezvous::kTagServiceData, EncodeRoomRef(m.room));
    } else if (m.type == rendezvous::kCancel) {
        tlvs.AddU16(rendezvous::kTagCancelReason, m.cancelReason);
    }
    WriteTlvRest(w, tlvs);
    return w.Take();
}

bool IsChatRendezvous(const Bytes& block)
{
    ByteReader r(block);
    // Type and cookie are read only to reach the capability. A block too short for all three fails
    // the reader and gives false.
    r.U16();
    r.U64();
    Bytes cap = r.Take(kChatCapability.size());
    return r.Ok() && std::equal(cap.begin(), cap.end(), kChatCapability.begin());
}

bool DecodeChatInvitation(const Bytes& block, uint64_t icbmCookie, ChatInvitation& m)
{
    if (!IsChatRendezvous(block))
        return false;
    ByteReader r(block);
    m.type = r.U16();
    m.cookie = r.U64();
    // Skipped rather than compared again, because IsChatRendezvous already matched these bytes.
    r.Skip(kChatCapability.size());
    TlvList tlvs = ReadTlvRest(r);
    // The block's cookie must equal the cookie of the message that carried it.
    if (!r.Ok() || m.cookie != icbmCookie)
        return false;
    if (m.type == rendezvous::kPropose) {
        const Tlv* data = tlvs.Find(rendezvous::kTagServiceData);
        if (!data || !DecodeRoomRef(data->value, m.room))
            return false;
        // The text is optional and cleared first, so a value from an earlier decode into m does
        // not linger.
        m.text.clear();
        if (const Tlv* text = tlvs.Find(rendezvous::kTagText))
            m.text = ImTextOf(tlvs.String(rendezvous::kTagCharset).value_or("us-ascii"), text->value).ToUtf8();
        return true;
    }
    if (m.type == rendezvous::kCancel) {
        m.cancelReason = tlvs.U16(rendezvous::kTagCancelReason).value_or(0);
        return true;
    }
    // An accept needs nothing more. Any other type returns false, with m.type and m.cookie already
    // overwritten.
    return m.type == rendezvous::kAccept;
}

} // namespace oscar::chat
