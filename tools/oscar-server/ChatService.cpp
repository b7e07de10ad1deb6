/*
 * Keeps the chat rooms in rooms_, keyed by cookie, each with its members in order of arrival. It
 * talks only through the Host callbacks: send for every outgoing SNAC, infoOf for user details,
 * and now for creation times. Navigation requests create rooms or look them up. A room connection
 * is then added by Attach as a member that has not joined. OnRoomSnac joins that member at "client
 * online" and relays its messages, and Detach removes it and tells the rest. Members are found by
 * connection id through a scan of every room.
 */
#include "tools/oscar-server/ChatService.h"

#include <algorithm>
#include <cctype>

namespace oscar::server {

namespace {

// Room and exchange limits sent to clients. kMaxNameLength is also enforced when a room is
// created, and kMaxMessageLength on each relayed message.
constexpr uint8_t kMaxRoomsPerUser = 10;
constexpr uint16_t kMaxNameLength = 100;
constexpr uint16_t kMaxMessageLength = 1024;
constexpr uint16_t kMaxOccupancy = 100;
// Room flags: evilable, nav-only, instancing allowed, occupant peek allowed.
constexpr uint16_t kRoomFlags = 0x000F;
// Creation by anybody on the exchange.
constexpr uint8_t kCreateByExchange = 2;

// Lower-cases byte by byte through unsigned char, as std::tolower requires. Used for room-name and
// charset comparisons.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Rooms are found by name without regard to case; the cookie keeps the
// spelling of whoever made the room.
std::string CookieFor(uint16_t exchange, const std::string& name)
{
    // For example, exchange 4 with the name "Lunch" gives "4-0-Lunch".
    return std::to_string(exchange) + "-0-" + name;
}

// Builds one reply: the per-user room limit, then for each exchange an exchange-info block holding
// the exchange number followed by its counted property list.
chat::NavInfoReply ExchangeReply(std::initializer_list<uint16_t> exchanges)
{
    chat::NavInfoReply reply;
    reply.tlvs.AddU8(chat::navtag::kMaxRooms, kMaxRoomsPerUser);
    for (uint16_t exchange : exchanges) {
        TlvList props;
        props.AddU8(0x0003, kMaxRoomsPerUser);
        props.AddU16(0x0002, 0x0010);
        props.AddU16(0x0004, kMaxNameLength);
        props.AddU16(chat::roomtag::kFlags, kRoomFlags);
        props.AddU8(chat::roomtag::kCreatePermission, kCreateByExchange);
        props.AddString(chat::roomtag::kCharset, "us-ascii");
        props.AddString(chat::roomtag::kLanguage, "en");
        ByteWriter w;
        w.U16(exchange);
        WriteTlvCounted(w, props);
        reply.tlvs.Add(chat::navtag::kExchangeInfo, w.Take());
    }
    return reply;
}

} // namespace

// The error carries the request's group and request id, so the client can match it to what it
// asked.
void ChatService::Error(ConnId conn, const Snac& snac, uint16_t code)
{
    host_.send(conn, MakeErrorSnac(snac.group, snac.requestId, code));
}

void ChatService::ReplyRoom(ConnId conn, const Snac& snac, const Room& room)
{
    chat::NavInfoReply reply;
    ByteWriter w;
    WriteRoomInfo(w, room.info);
    reply.tlvs.Add(chat::navtag::kRoomInfo, w.Take());
    // The reply takes the asker's request id.
    host_.send(conn, MakeSnac(reply, snac.requestId));
}

void ChatService::OnNavSnac(ConnId conn, const Snac& snac)
{
    // The rights reply lists the private exchange alone, and the exchange query is answered only
    // for that exchange.
    if (snac.Is(chat::kNavRightsQuery)) {
        host_.send(conn, MakeSnac(ExchangeReply({chat::kPrivateExchange}), snac.requestId));
    } else if (snac.Is(chat::kNavExchangeQuery)) {
        chat::NavExchangeQuery query;
        if (!Decode(snac.body, query))
            Error(conn, snac, snacerror::kBustedPayload);
        else if (query.exchange != chat::kPrivateExchange)
            Error(conn, snac, snacerror::kNotSupportedByHost);
        else
            host_.send(conn, MakeSnac(ExchangeReply({query.exchange}), snac.requestId));
    } else if (snac.Is(chat::kNavRoomInfoQuery)) {
        chat::NavRoomInfoQuery query;
        if (!Decode(snac.body, query)) {
            Error(conn, snac, snacerror::kBustedPayload);
            return;
        }
        // The cookie finds the room, but the whole stored ref must equal the one asked for. A
        // matching cookie with another exchange or instance therefore gets kNoMatch.
        auto it = rooms_.find(query.room.ref.cookie);
        if (it == rooms_.end() || !(it->second.info.ref == query.room.ref))
            Error(conn, snac, snacerror::kNoMatch);
        else
            ReplyRoom(conn, snac, it->second);
    } else if (snac.Is(chat::kNavCreateRoom)) {
        chat::NavCreateRoom create;
        if (!Decode(snac.body, create)) {
            Error(conn, snac, snacerror::kBustedPayload);
            return;
        }
        const std::string name = create.room.Name();
        // Checks run in this order: exchange, then name length, then an existing room of that
        // name.
        if (create.room.ref.exchange != chat::kPrivateExchange) {
            Error(conn, snac, snacerror::kNotSupportedByHost);
            return;
        }
        if (name.size() > kMaxNameLength) {
            Error(conn, snac, snacerror::kBustedPayload);
            return;
        }
        // A name matching an existing room of the exchange, ignoring case, returns that room
        // instead of creating a new one. For example, asking for "lunch" when "Lunch" exists
        // answers with "4-0-Lunch", and no second cookie is made.
        for (const auto& [cookie, room] : rooms_) {
            if (room.info.ref.exchange == create.room.ref.exchange && Lower(room.info.Name()) == Lower(name)) {
                ReplyRoom(conn, snac, room);
                return;
            }
        }
        Room room;
        // New rooms are instance 0 with full detail, and the cookie keeps the spelling given.
        room.info.ref = chat::RoomRef{create.room.ref.exchange, CookieFor(create.room.ref.exchange, name), 0};
        room.info.detail = chat::kDetailFull;
        room.info.properties.AddU16(chat::roomtag::kFlags, kRoomFlags);
        room.info.properties.AddU32(chat::roomtag::kCreateTime, host_.now());
        room.info.properties.AddU16(chat::roomtag::kMaxMessageLength, kMaxMessageLength);
        room.info.properties.AddU16(chat::roomtag::kMaxOccupancy, kMaxOccupancy);
        room.info.properties.AddU8(chat::roomtag::kCreatePermission, kCreateByExchange);
        room.info.properties.AddString(chat::roomtag::kFullName, name);
        room.info.properties.AddString(chat::roomtag::kName, name);
        // The cookie is copied before room is moved into the map, and the reply is built from the
        // stored room.
        const std::string cookie = room.info.ref.cookie;
        ReplyRoom(conn, snac, rooms_[cookie] = std::move(room));
    } else {
        Error(conn, snac, snacerror::kInvalidSnac);
    }
}

bool ChatService::RoomExists(const chat::RoomRef& ref) const
{
    auto it = rooms_.find(ref.cookie);
    // Applies the same whole-ref check as the room-info query.
    return it != rooms_.end() && it->second.info.ref == ref;
}

void ChatService::Attach(ConnId conn, const std::string& userKey, const chat::RoomRef& ref)
{
    // An unknown cookie adds nothing. A known one gets a member that has not joined, so it hears
    // nothing until "client online".
    auto it = rooms_.find(ref.cookie);
    if (it != rooms_.end())
        it->second.members.push_back(Member{conn, userKey, false});
}

// Returns the first room holding a member with this connection and sets *member to that member.
// *member is left untouched when none is found. The pointer stays valid only until that room's
// member list changes.
ChatService::Room* ChatService::RoomOf(ConnId conn, Member** member)
{
    for (auto& [cookie, room] : rooms_) {
        for (Member& m : room.members) {
            if (m.conn == conn) {
                *member = &m;
                return &room;
            }
        }
    }
    return nullptr;
}

void ChatService::Join(Room& room, Member& member)
{
    // Without user info, because the user is not signed on, the member stays unjoined and nobody
    // is told.
    std::optional<UserInfo> self = host_.infoOf(member.userKey);
    if (!self)
        return;
    // A second connection of the same user to the room replaces the first
    // in the list others see; the old one stays open but hears nothing more.
    member.joined = true;
    // Because joined is set first, the list sent to the newcomer includes itself. Joined members
    // whose info lookup fails are left out.
    chat::UsersJoined present;
    for (const Member& m : room.members)
        if (m.joined)
            if (std::optional<UserInfo> info = host_.infoOf(m.userKey))
                present.users.push_back(*info);
    // The newcomer hears who is present and then the room info, both as server-initiated SNACs.
    // Only then are the other joined members told it arrived.
    host_.send(member.conn, MakeSnac(present, kServerRequestId));
    host_.send(member.conn, MakeSnac(chat::RoomInfoUpdate{room.info}, kServerRequestId));
    chat::UsersJoined arrived;
    arrived.users.push_back(*self);
    for (const Member& m : room.members)
        if (m.joined && m.conn != member.conn)
            host_.send(m.conn, MakeSnac(arrived, kServerRequestId));
}

void ChatService::OnRoomSnac(ConnId conn, const Snac& snac)
{
    Member* member = nullptr;
    // A connection that was never attached gets kNotLoggedOn for whatever it sends.
    Room* room = RoomOf(conn, &member);
    if (!room) {
        Error(conn, snac, snacerror::kNotLoggedOn);
        return;
    }
    if (snac.Is(oservice::kClientOnline)) {
        // A repeated "client online" after joining does nothing.
        if (!member->joined)
            Join(*room, *member);
        return;
    }
    if (snac.Is(oservice::kUserInfoQuery)) {
        if (std::optional<UserInfo> self = host_.infoOf(member->userKey))
            host_.send(conn, MakeSnac(oservice::UserInfoUpdate{{*self}}, snac.requestId));
        return;
    }
    // A message from a member not yet joined falls through to kInvalidSnac.
    if (snac.Is(chat::kChannelMsgToHost) && member->joined) {
        Relay(*room, *member, snac);
        return;
    }
    Error(conn, snac, snacerror::kInvalidSnac);
}

void ChatService::Relay(Room& room, const Member& sender, const Snac& snac)
{
    chat::ChannelMsgToHost message;
    chat::RoomText text;
    const Tlv* info = nullptr;
    // Each test runs only if the one before it passed. The body must decode, it must hold a
    // message-info TLV, and that TLV must decode as room text. info is set inside the condition.
    if (!Decode(snac.body, message) || !(info = message.tlvs.Find(chat::msgtag::kMessageInfo)) ||
        !chat::DecodeRoomText(info->value, text)) {
        Error(sender.conn, snac, snacerror::kBustedPayload);
        return;
    }
    // The limit counts the bytes of the text.
    if (text.text.size() > kMaxMessageLength) {
        Error(sender.conn, snac, snacerror::kBustedPayload);
        return;
    }
    // A message from a sender with no user info is dropped without an error.
    std::optional<UserInfo> self = host_.infoOf(sender.userKey);
    if (!self)
        return;
    // Any casing of "iso 8859" is passed on as "iso-8859-1".
    if (Lower(text.charset) == "iso 8859")
        text.charset = "iso-8859-1";
    chat::ChannelMsgToClient out;
    out.cookie = message.cookie;
    // Channel 0xFFFF from the client becomes the message channel; any other value is kept.
    out.channel = message.channel == 0xFFFF ? chat::kMessageChannel : message.channel;
    ByteWriter who;
    WriteUserInfo(who, *self);
    out.tlvs.Add(chat::msgtag::kSender, who.Take());
    const bool isPublic = message.tlvs.Has(chat::msgtag::kPublic);
    if (isPublic)
        out.tlvs.AddEmpty(chat::msgtag::kPublic);
    // Only the text, its charset and language go on.
    out.tlvs.Add(chat::msgtag::kMessageInfo, chat::EncodeRoomText(text));

    // A whisper target counts only when the message is not public. It is normalised so it can be
    // compared with members' user keys. A target not in the room reaches nobody.
    std::optional<std::string> whisper = message.tlvs.String(chat::msgtag::kWhisperTarget);
    const std::string target = whisper && !isPublic ? NormalizeScreenName(*whisper) : std::string();
    const Snac relayed = MakeSnac(out, kServerRequestId);
    // Unjoined members and the sender's own connection are skipped. One SNAC is built and sent to
    // each remaining member.
    for (const Member& m : room.members) {
        if (!m.joined || m.conn == sender.conn)
            continue;
        if (!target.empty() && m.userKey != target)
            continue;
        host_.send(m.conn, relayed);
    }
    // Reflection sends the same message back to the sender under its own request id, whispers
    // included.
    if (message.tlvs.Has(chat::msgtag::kReflect))
        host_.send(sender.conn, MakeSnac(out, snac.requestId));
}

void ChatService::Detach(ConnId conn)
{
    Member* member = nullptr;
    Room* room = RoomOf(conn, &member);
    if (!room)
        return;
    // joined and userKey are copied first, since erasing from members invalidates the member
    // pointer.
    const bool joined = member->joined;
    const std::string userKey = member->userKey;
    // Every entry with this connection is erased from the room found, not only the first.
    room->members.erase(std::remove_if(room->members.begin(), room->members.end(),
                                       [conn](const Member& m) { return m.conn == conn; }),
                        room->members.end());
    // A member that never joined leaves without notice, since nobody heard it arrive.
    if (!joined)
        return;
    std::optional<UserInfo> info = host_.infoOf(userKey);
    chat::UsersLeft left;
    if (info) {
        left.users.push_back(*info);
    } else {
        // The BOS session went first: the name alone says who left.
        UserInfo bare;
        // The key is the normalised name, so the others may see a spelling that differs from the
        // display name.
        bare.screenName = userKey;
        left.users.push_back(bare);
    }
    for (const Member& m : room->members)
        if (m.joined)
            host_.send(m.conn, MakeSnac(left, kServerRequestId));
}

std::vector<ChatService::ConnId> ChatService::ConnectionsOf(const std::string& userKey) const
{
    std::vector<ConnId> conns;
    // Collects members whether or not they joined, across all rooms, in cookie order and then
    // arrival order.
    for (const auto& [cookie, room] : rooms_)
        for (const Member& m : room.members)
            if (m.userKey == userKey)
                conns.push_back(m.conn);
    return conns;
}

std::vector<std::string> ChatService::MembersOf(const std::string& cookie) const
{
    std::vector<std::string> names;
    auto it = rooms_.find(cookie);
    if (it == rooms_.end())
        return names;
    for (const Member& m : it->second.members) {
        // Only joined members are listed. A member whose info is gone appears by its user key.
        if (!m.joined)
            continue;
        std::optional<UserInfo> info = host_.infoOf(m.userKey);
        names.push_back(info ? info->screenName : m.userKey);
    }
    return names;
}

} // namespace oscar::server
