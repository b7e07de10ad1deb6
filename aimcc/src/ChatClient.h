// CChatClient: the chat part of the OSCAR transport.
//
// - A room given by name is created (or found, if it exists) on the chat
//   navigation service (0D,08 on exchange 4), which answers with the room's
//   cookie; that connection is made on first use and kept for later rooms.
// - Each room has its own connection (CServiceConnection for food group
//   0x0E with the room in the service request). Once it is up, the server
//   lists who is there (0E,03, this account included) and the room's info
//   (0E,02); later 0E,03 / 0E,04 say who came and went, 0E,06 what was said.
//   Leaving is closing that connection.
// - Invitations are ICBM channel-2 rendezvous messages with the chat
//   capability, sent and received on BOS: a proposal carries the room, a
//   decline is a cancel with reason 1. No accept goes back: the invitee
//   simply enters the room.
//
// A malformed SNAC from a room or the navigation service is dropped. Events
// go to ITransportEvents from socket callbacks only, never from inside a
// call of the session.
#pragma once

#include "aimcc/src/ServiceConnection.h"
#include "aimcc/src/Transport.h"

#include "aimcc/oscar/Chat.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace AIMCC {

class CChatClient {
public:
    struct Host {
        // Sends a SNAC on BOS (paced with the rest); returns its request id.
        std::function<uint32_t(oscar::Snac)> sendOnBos;
        // A fresh ICBM cookie.
        std::function<uint64_t()> nextCookie;
        // Whether this account lets the screen name reach it.
        std::function<bool(const std::string&)> allows;
    };

    CChatClient(std::shared_ptr<CEventWindow> loop, ITransportEvents& events, Host host);
    ~CChatClient();
    CChatClient(const CChatClient&) = delete;
    CChatClient& operator=(const CChatClient&) = delete;

    HRESULT Enter(uint32_t room, const ChatRoomAddress& address);
    HRESULT Say(uint32_t room, const std::wstring& html);
    void Leave(uint32_t room);
    HRESULT Invite(uint32_t room, const std::wstring& to, const std::wstring& text, uint64_t* cookie);
    HRESULT Decline(const std::wstring& from, uint64_t cookie);
    // A SNAC that arrived on BOS: true when it was for chat (taken here).
    bool OnBosSnac(const oscar::Snac& snac);
    // The sign-on ended: every connection closes, nothing more is reported.
    void Close();

private:
    struct Room {
        ChatRoomAddress address;
        std::unique_ptr<CServiceConnection> connection;
        bool entered = false;
        uint32_t navRequest = 0;         // 0D,08 sent, not yet answered
    };

    void StartNav();
    void OnNavSnac(const oscar::Snac& snac);
    void NavEnded(HRESULT result);
    void Connect(uint32_t token, Room& room);
    void OnRoomSnac(uint32_t token, const oscar::Snac& snac);
    void MarkEntered(uint32_t token, Room& room, const std::string& name);
    // Reports the room's end and forgets it.
    void EndRoom(uint32_t token, HRESULT result);
    bool OnRendezvous(const oscar::Snac& snac);

    std::shared_ptr<CEventWindow> loop_;
    ITransportEvents& events_;
    Host host_;
    std::unique_ptr<CServiceConnection> nav_;
    std::map<uint32_t, Room> rooms_;
    std::map<uint64_t, uint32_t> invitations_;      // cookie -> BOS request id, for sent ones
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace AIMCC
