// The server's chat rooms: the navigation service (0x0D), where rooms of
// exchange 4 are created and looked up, and the room service (0x0E), one
// connection per member and room.
//
// A member's room connection is attached when it signs on with the cookie
// of its service request, and joins the room at "client online" (01,02): it
// then hears everyone present (itself included, 0E,03) and the room's info
// (0E,02), and the others hear of it (0E,03). Messages (0E,05) go to every
// other member as 0E,06, or to one named member only (a whisper), and back
// to the sender when it asks for reflection. When the connection ends, or
// the member's BOS session does, the others hear 0E,04.
//
// Like the core, it has no sockets: it speaks through its Host, and every
// call comes from the core with the core's serialisation.
#pragma once

#include "aimcc/oscar/Oscar.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace oscar::server {

class ChatService {
public:
    using ConnId = uint32_t;

    struct Host {
        std::function<void(ConnId, const Snac&)> send;
        // The user-info block of a signed-on user, by normalised name.
        std::function<std::optional<UserInfo>(const std::string& userKey)> infoOf;
        std::function<uint32_t()> now;
    };

    explicit ChatService(Host host) : host_(std::move(host)) {}

    // A SNAC on a navigation connection (after the service start-up).
    void OnNavSnac(ConnId conn, const Snac& snac);
    // Whether a room may be entered: it exists.
    bool RoomExists(const chat::RoomRef& ref) const;
    // A room connection signed on with the cookie of a request for `room`.
    void Attach(ConnId conn, const std::string& userKey, const chat::RoomRef& room);
    // A SNAC on a room connection; "client online" joins the room.
    void OnRoomSnac(ConnId conn, const Snac& snac);
    // The room connection is gone: the member leaves.
    void Detach(ConnId conn);
    // The room connections of a user (its BOS session ended: they close).
    std::vector<ConnId> ConnectionsOf(const std::string& userKey) const;

    // For tests: the members of a room by display name, in order of arrival.
    std::vector<std::string> MembersOf(const std::string& cookie) const;

private:
    struct Member {
        ConnId conn = 0;
        std::string userKey;
        bool joined = false;
    };
    struct Room {
        chat::RoomInfo info;
        std::vector<Member> members;
    };

    void Error(ConnId conn, const Snac& snac, uint16_t code);
    void ReplyRoom(ConnId conn, const Snac& snac, const Room& room);
    void Join(Room& room, Member& member);
    void Relay(Room& room, const Member& sender, const Snac& snac);
    Room* RoomOf(ConnId conn, Member** member);

    Host host_;
    std::map<std::string, Room> rooms_;     // by cookie
};

} // namespace oscar::server
