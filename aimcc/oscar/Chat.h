// Chat rooms: the navigation service (food group 0x0D), where a room is
// created or looked up by name, and the room service (0x0E), one connection
// per room, where members come and go and messages are said to everyone.
//
// A room is named on the wire by its exchange, a cookie and an instance
// (RoomRef); the service request for a room connection (01,04) carries that
// triple in TLV 0x0001.
//
// Invitations travel between users as ICBM channel-2 rendezvous messages
// with the chat capability: ChatInvitation is that rendezvous block, and its
// service data (TLV 0x2711) is the room's RoomRef.
#pragma once

#include "aimcc/oscar/Snac.h"
#include "aimcc/oscar/UserInfo.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oscar::chat {

// CHAT_NAV
constexpr SnacId kNavRightsQuery{foodgroup::kChatNav, 0x0002};     // empty body
constexpr SnacId kNavExchangeQuery{foodgroup::kChatNav, 0x0003};
constexpr SnacId kNavRoomInfoQuery{foodgroup::kChatNav, 0x0004};
constexpr SnacId kNavCreateRoom{foodgroup::kChatNav, 0x0008};
constexpr SnacId kNavInfoReply{foodgroup::kChatNav, 0x0009};
// CHAT
constexpr SnacId kRoomInfoUpdate{foodgroup::kChat, 0x0002};
constexpr SnacId kUsersJoined{foodgroup::kChat, 0x0003};
constexpr SnacId kUsersLeft{foodgroup::kChat, 0x0004};
constexpr SnacId kChannelMsgToHost{foodgroup::kChat, 0x0005};
constexpr SnacId kChannelMsgToClient{foodgroup::kChat, 0x0006};

// The exchange of rooms anybody may create.
constexpr uint16_t kPrivateExchange = 4;
constexpr uint16_t kPublicExchange = 5;
constexpr uint8_t kDetailFull = 2;
constexpr uint16_t kMessageChannel = 3;
// The cookie of a create request; the server answers with the real one.
constexpr char kCreateCookie[] = "create";

// Tags of 0D,09.
namespace navtag {
constexpr uint16_t kMaxRooms = 0x0002;
constexpr uint16_t kExchangeInfo = 0x0003;
constexpr uint16_t kRoomInfo = 0x0004;
} // namespace navtag

// Room and exchange properties.
namespace roomtag {
constexpr uint16_t kFlags = 0x00C9;
constexpr uint16_t kCreateTime = 0x00CA;
constexpr uint16_t kMaxMessageLength = 0x00D1;
constexpr uint16_t kMaxOccupancy = 0x00D2;
constexpr uint16_t kName = 0x00D3;
constexpr uint16_t kCreatePermission = 0x00D5;
constexpr uint16_t kCharset = 0x00D6;
constexpr uint16_t kLanguage = 0x00D7;
constexpr uint16_t kFullName = 0x006A;
} // namespace roomtag

// Tags of 0E,05 / 0E,06.
namespace msgtag {
constexpr uint16_t kPublic = 0x0001;
constexpr uint16_t kWhisperTarget = 0x0002;
constexpr uint16_t kSender = 0x0003;
constexpr uint16_t kMessageInfo = 0x0005;
constexpr uint16_t kReflect = 0x0006;
// Inside kMessageInfo.
constexpr uint16_t kText = 0x0001;
constexpr uint16_t kCharset = 0x0002;
constexpr uint16_t kLanguage = 0x0003;
} // namespace msgtag

struct RoomRef {
    uint16_t exchange = kPrivateExchange;
    std::string cookie;
    uint16_t instance = 0;

    bool operator==(const RoomRef& o) const
    {
        return exchange == o.exchange && cookie == o.cookie && instance == o.instance;
    }
};

void WriteRoomRef(ByteWriter& w, const RoomRef& ref);
RoomRef ReadRoomRef(ByteReader& r);
// The value of TLV 0x0001 of a room's service request, and of an invitation's
// service data.
Bytes EncodeRoomRef(const RoomRef& ref);
bool DecodeRoomRef(const Bytes& bytes, RoomRef& ref);

// A room with its properties: 0D,04 / 0D,08 ask (0D,08 names the room in
// kName), 0D,09 TLV 0x0004 and 0E,02 answer.
struct RoomInfo {
    RoomRef ref;
    uint8_t detail = kDetailFull;
    TlvList properties;

    std::string Name() const { return properties.String(roomtag::kName).value_or(""); }
};
void WriteRoomInfo(ByteWriter& w, const RoomInfo& info);
RoomInfo ReadRoomInfo(ByteReader& r);

struct NavRoomInfoQuery {
    static constexpr SnacId kId = kNavRoomInfoQuery;
    RoomInfo room;                       // properties not sent
};
struct NavCreateRoom {
    static constexpr SnacId kId = kNavCreateRoom;
    RoomInfo room;                       // cookie "create", kName required
};
struct NavExchangeQuery {
    static constexpr SnacId kId = kNavExchangeQuery;
    uint16_t exchange = kPrivateExchange;
};
// 0D,09: the answer to every navigation request.
struct NavInfoReply {
    static constexpr SnacId kId = kNavInfoReply;
    TlvList tlvs;

    // The first room of the reply, when there is a well-formed one.
    std::optional<RoomInfo> Room() const;
};
struct RoomInfoUpdate {
    static constexpr SnacId kId = kRoomInfoUpdate;
    RoomInfo room;
};
// 0E,03 / 0E,04: at least one user-info block.
struct UsersJoined {
    static constexpr SnacId kId = kUsersJoined;
    std::vector<UserInfo> users;
};
struct UsersLeft {
    static constexpr SnacId kId = kUsersLeft;
    std::vector<UserInfo> users;
};

// The message info block (TLV 0x0005) of a room message.
struct RoomText {
    std::string charset = "us-ascii";
    std::string language = "en";
    Bytes text;

    // "us-ascii" when the text is, "unicode-2-0" (UTF-16BE) otherwise.
    static RoomText FromUtf8(std::string_view utf8);
    // UTF-16BE for "unicode-2-0", Latin-1 for "iso-8859-1", otherwise UTF-8
    // where valid and Latin-1 where not.
    std::string ToUtf8() const;
};
Bytes EncodeRoomText(const RoomText& text);
bool DecodeRoomText(const Bytes& bytes, RoomText& text);   // needs kText

// 0E,05: said to the room.
struct ChannelMsgToHost {
    static constexpr SnacId kId = kChannelMsgToHost;
    uint64_t cookie = 0;
    uint16_t channel = kMessageChannel;
    TlvList tlvs;
};
// 0E,06: said in the room by someone (kSender).
struct ChannelMsgToClient {
    static constexpr SnacId kId = kChannelMsgToClient;
    uint64_t cookie = 0;
    uint16_t channel = kMessageChannel;
    TlvList tlvs;
};
// A public message with its text; with `reflect` the server also returns it to the sender.
ChannelMsgToHost MakeRoomMessage(uint64_t cookie, const RoomText& text, bool reflect);
// The sender and text of a received message; false when either is missing or malformed.
bool ReadRoomMessage(const ChannelMsgToClient& message, UserInfo& sender, RoomText& text);

Bytes Encode(const NavRoomInfoQuery& m);
bool Decode(const Bytes& body, NavRoomInfoQuery& m);
Bytes Encode(const NavCreateRoom& m);
bool Decode(const Bytes& body, NavCreateRoom& m);
Bytes Encode(const NavExchangeQuery& m);
bool Decode(const Bytes& body, NavExchangeQuery& m);
Bytes Encode(const NavInfoReply& m);
bool Decode(const Bytes& body, NavInfoReply& m);
Bytes Encode(const RoomInfoUpdate& m);
bool Decode(const Bytes& body, RoomInfoUpdate& m);
Bytes Encode(const UsersJoined& m);
bool Decode(const Bytes& body, UsersJoined& m);
Bytes Encode(const UsersLeft& m);
bool Decode(const Bytes& body, UsersLeft& m);
Bytes Encode(const ChannelMsgToHost& m);
bool Decode(const Bytes& body, ChannelMsgToHost& m);
Bytes Encode(const ChannelMsgToClient& m);
bool Decode(const Bytes& body, ChannelMsgToClient& m);

// ---- invitations (ICBM channel 2, TLV 0x0005) ----

// 748F2420-6287-11D1-8222-444553540000
extern const Capability kChatCapability;

namespace rendezvous {
constexpr uint16_t kPropose = 0;
constexpr uint16_t kCancel = 1;
constexpr uint16_t kAccept = 2;
constexpr uint16_t kTagSequence = 0x000A;
constexpr uint16_t kTagCancelReason = 0x000B;
constexpr uint16_t kTagText = 0x000C;
constexpr uint16_t kTagCharset = 0x000D;
constexpr uint16_t kTagLanguage = 0x000E;
constexpr uint16_t kTagServiceData = 0x2711;
constexpr uint16_t kReasonDeclined = 1;
} // namespace rendezvous

// The rendezvous block of a chat invitation, or of its cancel.
struct ChatInvitation {
    uint16_t type = rendezvous::kPropose;
    uint64_t cookie = 0;                 // equal to the ICBM cookie
    std::string text;                    // UTF-8 (proposals)
    RoomRef room;                        // proposals
    uint16_t cancelReason = 0;           // cancels
};
// The whole rendezvous block; the caller puts it in ICBM TLV 0x0005.
Bytes EncodeChatInvitation(const ChatInvitation& m);
// False when the block is malformed, is not of the chat capability, a
// proposal lacks its room, or the cookie differs from the ICBM's.
bool DecodeChatInvitation(const Bytes& block, uint64_t icbmCookie, ChatInvitation& m);
// Whether a rendezvous block is of the chat capability (well formed or not
// past its head): a chat-capable client takes it, another ignores it.
bool IsChatRendezvous(const Bytes& block);

} // namespace oscar::chat
