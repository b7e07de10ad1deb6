/*
 * Drives the chat half of the transport. A room asked for by name first goes through the
 * navigation connection, whose reply supplies the room's cookie; a room already known by cookie
 * connects straight away. Each room in rooms_ owns its own service connection, whose SNACs pass
 * through OnRoomSnac to events_, and EndRoom forgets a room and reports either its closing or its
 * failed entry. Invitations travel on BOS through host_.sendOnBos, and invitations_ keeps each
 * sent one's cookie with its BOS request id until an ICBM error or a cancel answers it.
 */
#include "aimcc/src/ChatClient.h"

#include "aimcc/include/AccCore.h"
#include "aimcc/src/OscarResults.h"
#include "aimcc/src/Utf8.h"

#include "aimcc/oscar/Icbm.h"

namespace AIMCC {

namespace chat = oscar::chat;
namespace im = oscar::icbm;

namespace {

// TLV of a service request that names the room.
constexpr uint16_t kTagRoom = 0x0001;
// What a room's name may be, in bytes (the navigation service's limit).
constexpr size_t kMaxRoomName = 100;

// "4-0-Tea Room" names the room "Tea Room": the name of a room known only
// from an invitation until its info arrives.
std::string NameFromCookie(const std::string& cookie)
{
    // Finds the first two dashes; with fewer than two the whole cookie comes back. E.g. "4-0-Tea
    // Room": first=1, second=3, substr(4) gives "Tea Room", while "4-x" has no second dash and
    // stays as it is.
    size_t first = cookie.find('-');
    size_t second = first == std::string::npos ? first : cookie.find('-', first + 1);
    return second == std::string::npos ? cookie : cookie.substr(second + 1);
}

// Returns wide screen names in input order. Users with an empty screen name are left out, so the
// result can be shorter than the input.
std::vector<std::wstring> NamesOf(const std::vector<oscar::UserInfo>& users)
{
    std::vector<std::wstring> names;
    for (const oscar::UserInfo& user : users)
        if (!user.screenName.empty())
            names.push_back(Wide(user.screenName));
    return names;
}

} // namespace

CChatClient::CChatClient(std::shared_ptr<CEventWindow> loop, ITransportEvents& events, Host host)
    : loop_(std::move(loop)), events_(events), host_(std::move(host))
{
}

// Any copy of alive_ held elsewhere sees false from here on.
CChatClient::~CChatClient()
{
    *alive_ = false;
}

void CChatClient::Close()
{
    // Retire takes over each connection. Rooms and pending invitations are then forgotten without
    // any event, unlike EndRoom, which reports.
    CServiceConnection::Retire(std::move(nav_));
    for (auto& entry : rooms_)
        CServiceConnection::Retire(std::move(entry.second.connection));
    rooms_.clear();
    invitations_.clear();
}

// A token already in rooms_ is refused, so a token names at most one room at a time. A room with a
// cookie skips the name check; one without needs a narrow name of 1 to 100 bytes. Any cookie over
// 255 bytes is refused.
HRESULT CChatClient::Enter(uint32_t token, const ChatRoomAddress& address)
{
    if (rooms_.count(token))
        return E_UNEXPECTED;
    const std::string name = Narrow(address.name);
    if (address.cookie.empty() && (name.empty() || name.size() > kMaxRoomName))
        return E_INVALIDARG;
    if (address.cookie.size() > 255)
        return E_INVALIDARG;
    // Stored before any request goes out, so replies and failures can find it by token.
    Room& room = rooms_[token];
    room.address = address;
    // The cookie is already known, e.g. from an invitation, so no navigation step is needed.
    if (!address.cookie.empty()) {
        Connect(token, room);
        return S_OK;
    }
    // With the navigation connection ready, the request goes now and its id waits in navRequest.
    // Otherwise StartNav brings the connection up, and its ready handler sends this room's request
    // later.
    if (nav_ && nav_->Ready()) {
        chat::NavCreateRoom create;
        // Same request as the ready handler in StartNav builds; the two must stay in step.
        create.room.ref = chat::RoomRef{address.exchange, chat::kCreateCookie, 0xFFFF};
        create.room.properties.AddString(chat::roomtag::kName, name);
        create.room.properties.AddString(chat::roomtag::kCharset, "us-ascii");
        create.room.properties.AddString(chat::roomtag::kLanguage, "en");
        room.navRequest = nav_->Send(oscar::MakeSnac(create, 0));
    } else {
        StartNav();
    }
    return S_OK;
}

void CChatClient::StartNav()
{
    // Returns while any navigation connection exists, even one still starting, so several Enter
    // calls share one connection.
    if (nav_)
        return;
    CServiceConnection::Handlers handlers;
    handlers.sendOnBos = host_.sendOnBos;
    handlers.ready = [this] {
        // The rooms that waited for the service are asked for now.
        for (auto& [token, room] : rooms_) {
            // Skips rooms already connected, rooms with a request in flight, and rooms known by
            // cookie, which never need the service.
            if (room.connection || room.navRequest || !room.address.cookie.empty())
                continue;
            chat::NavCreateRoom create;
            create.room.ref = chat::RoomRef{room.address.exchange, chat::kCreateCookie, 0xFFFF};
            create.room.properties.AddString(chat::roomtag::kName, Narrow(room.address.name));
            create.room.properties.AddString(chat::roomtag::kCharset, "us-ascii");
            create.room.properties.AddString(chat::roomtag::kLanguage, "en");
            // OnNavSnac matches the reply to this room by this request id.
            room.navRequest = nav_->Send(oscar::MakeSnac(create, 0));
        }
    };
    handlers.snac = [this](const oscar::Snac& snac) { OnNavSnac(snac); };
    handlers.ended = [this](HRESULT result) { NavEnded(result); };
    // The TLV list is empty because no room goes into this service request, unlike the one Connect
    // builds.
    nav_ = std::make_unique<CServiceConnection>(loop_, oscar::foodgroup::kChatNav, oscar::TlvList(),
                                                std::move(handlers));
    nav_->Start();
}

void CChatClient::NavEnded(HRESULT)
{
    // Retired before any EndRoom, so nav_ is null while those events run and a later Enter starts
    // a fresh connection. The result is not used: every waiting room ends as unavailable.
    CServiceConnection::Retire(std::move(nav_));
    // Rooms still waiting for their cookie cannot be had now; the next
    // request starts the service afresh.
    std::vector<uint32_t> waiting;
    // Tokens are gathered first because EndRoom erases from rooms_, which would break iteration
    // over it.
    for (const auto& [token, room] : rooms_)
        if (!room.connection && room.address.cookie.empty())
            waiting.push_back(token);
    for (uint32_t token : waiting)
        EndRoom(token, ACC_E_ROOM_UNAVAILABLE);
}

void CChatClient::OnNavSnac(const oscar::Snac& snac)
{
    // Finds the room by request id. A zero navRequest never matches, so rooms with nothing in
    // flight are passed over, and a reply with an unknown id is ignored.
    auto it = rooms_.begin();
    for (; it != rooms_.end(); ++it)
        if (it->second.navRequest && it->second.navRequest == snac.requestId)
            break;
    if (it == rooms_.end())
        return;
    const uint32_t token = it->first;
    Room& room = it->second;
    // An error reply ends that room as unavailable.
    if (snac.subgroup == oscar::kSubgroupError) {
        EndRoom(token, ACC_E_ROOM_UNAVAILABLE);
        return;
    }
    chat::NavInfoReply reply;
    // Any other SNAC, or a body that doesn't decode, is dropped and the room keeps waiting.
    if (!snac.Is(chat::kNavInfoReply) || !chat::Decode(snac.body, reply))
        return;
    std::optional<chat::RoomInfo> info = reply.Room();
    if (!info) {
        EndRoom(token, ACC_E_ROOM_UNAVAILABLE);
        return;
    }
    // Clearing navRequest stops this lookup from matching the room again. The server's exchange,
    // cookie and instance replace what was asked for.
    room.navRequest = 0;
    room.address.exchange = info->ref.exchange;
    room.address.cookie = info->ref.cookie;
    room.address.instance = info->ref.instance;
    Connect(token, room);
}

void CChatClient::Connect(uint32_t token, Room& room)
{
    oscar::TlvList tlvs;
    // The room reference rides in the service request under kTagRoom.
    tlvs.Add(kTagRoom, chat::EncodeRoomRef({room.address.exchange, room.address.cookie, room.address.instance}));
    CServiceConnection::Handlers handlers;
    handlers.sendOnBos = host_.sendOnBos;
    // The handlers capture the token, not the Room, and look it up again each time, because the
    // entry may be erased before they fire.
    handlers.snac = [this, token](const oscar::Snac& snac) { OnRoomSnac(token, snac); };
    handlers.ended = [this, token](HRESULT result) {
        auto it = rooms_.find(token);
        // A room that was never entered could not be had.
        bool entered = it != rooms_.end() && it->second.entered;
        // A connection that ends before entry is always reported as ACC_E_ROOM_UNAVAILABLE,
        // whatever its result. After entry, its own result is passed on.
        EndRoom(token, entered ? result : ACC_E_ROOM_UNAVAILABLE);
    };
    room.connection = std::make_unique<CServiceConnection>(loop_, oscar::foodgroup::kChat, tlvs,
                                                           std::move(handlers));
    room.connection->Start();
}

void CChatClient::MarkEntered(uint32_t token, Room& room, const std::string& name)
{
    // Entry is reported once per room; later info updates and join lists do nothing here.
    if (room.entered)
        return;
    room.entered = true;
    events_.OnChatRoomEntered(token, Wide(name), S_OK);
}

void CChatClient::OnRoomSnac(uint32_t token, const oscar::Snac& snac)
{
    auto it = rooms_.find(token);
    if (it == rooms_.end())
        return;
    Room& room = it->second;
    // Name used when the server gives none: the name asked for, or for a room entered by
    // invitation the part of the cookie after its second dash.
    const std::string knownName =
        room.address.name.empty() ? NameFromCookie(room.address.cookie) : Narrow(room.address.name);
    if (snac.Is(chat::kRoomInfoUpdate)) {
        chat::RoomInfoUpdate update;
        if (!chat::Decode(snac.body, update))
            return;
        std::string name = update.room.Name();
        MarkEntered(token, room, name.empty() ? knownName : name);
    } else if (snac.Is(chat::kUsersJoined)) {
        chat::UsersJoined joined;
        if (!chat::Decode(snac.body, joined))
            return;
        // A join list may come before the room's info, so it marks entry too.
        MarkEntered(token, room, knownName);
        // The event raised in MarkEntered may have led to the room being erased, so it is looked
        // up again.
        if (rooms_.count(token))
            events_.OnChatMembersJoined(token, NamesOf(joined.users));
    } else if (snac.Is(chat::kUsersLeft)) {
        chat::UsersLeft left;
        // Leaves and messages are dropped until the room is entered.
        if (room.entered && chat::Decode(snac.body, left))
            events_.OnChatMembersLeft(token, NamesOf(left.users));
    } else if (snac.Is(chat::kChannelMsgToClient)) {
        chat::ChannelMsgToClient message;
        oscar::UserInfo sender;
        chat::RoomText text;
        if (room.entered && chat::Decode(snac.body, message) && chat::ReadRoomMessage(message, sender, text))
            events_.OnChatMessage(token, Wide(sender.screenName), Wide(text.ToUtf8()));
    }
}

void CChatClient::EndRoom(uint32_t token, HRESULT result)
{
    auto it = rooms_.find(token);
    if (it == rooms_.end())
        return;
    // The flag and name are copied because erase destroys the Room. For a failed entry, a success
    // result becomes ACC_E_ROOM_UNAVAILABLE, so the caller never gets a failed entry carrying
    // S_OK.
    const bool entered = it->second.entered;
    const std::wstring name = it->second.address.name;
    CServiceConnection::Retire(std::move(it->second.connection));
    rooms_.erase(it);
    if (entered)
        events_.OnChatRoomClosed(token, result);
    else
        events_.OnChatRoomEntered(token, name, FAILED(result) ? result : ACC_E_ROOM_UNAVAILABLE);
}

HRESULT CChatClient::Say(uint32_t token, const std::wstring& html)
{
    auto it = rooms_.find(token);
    // Needs an entered room with a live connection.
    if (it == rooms_.end() || !it->second.entered || !it->second.connection)
        return ACC_E_NOT_CONNECTED;
    chat::RoomText text = chat::RoomText::FromUtf8(Narrow(html));
    // The limit applies to the encoded text, not the wide input: anything over 0xFF00 (65280) is
    // refused.
    if (text.text.size() > 0xFF00)
        return ACC_E_MESSAGE_TOO_LARGE;
    it->second.connection->Send(oscar::MakeSnac(chat::MakeRoomMessage(host_.nextCookie(), text, false), 0));
    return S_OK;
}

// An unknown token is ignored, and no event is raised, unlike EndRoom.
void CChatClient::Leave(uint32_t token)
{
    auto it = rooms_.find(token);
    if (it == rooms_.end())
        return;
    CServiceConnection::Retire(std::move(it->second.connection));
    rooms_.erase(it);
}

HRESULT CChatClient::Invite(uint32_t token, const std::wstring& to, const std::wstring& text, uint64_t* cookie)
{
    auto it = rooms_.find(token);
    // Only an entered room can be shared, since by then its cookie and instance come from the
    // server. The recipient must be 1 to 97 narrow bytes.
    if (it == rooms_.end() || !it->second.entered)
        return ACC_E_NOT_CONNECTED;
    const std::string recipient = Narrow(to);
    if (recipient.empty() || recipient.size() > 97)
        return E_INVALIDARG;
    chat::ChatInvitation invitation;
    invitation.cookie = host_.nextCookie();
    invitation.text = Narrow(text);
    invitation.room = chat::RoomRef{it->second.address.exchange, it->second.address.cookie,
                                    it->second.address.instance};
    im::ChannelMsgToHost message;
    message.cookie = invitation.cookie;
    message.channel = im::channel::kRendezvous;
    message.recipient = recipient;
    message.tlvs.Add(im::tag::kRendezvousData, chat::EncodeChatInvitation(invitation));
    // The BOS request id is kept under the cookie so OnBosSnac can tie an ICBM error back to this
    // invitation. The cookie goes to the caller to match later answers.
    invitations_[invitation.cookie] = host_.sendOnBos(oscar::MakeSnac(message, 0));
    *cookie = invitation.cookie;
    return S_OK;
}

// Sends a cancel with reason declined, reusing the invitation's own cookie. Nothing is recorded,
// because no answer is awaited.
HRESULT CChatClient::Decline(const std::wstring& from, uint64_t cookie)
{
    const std::string recipient = Narrow(from);
    if (recipient.empty())
        return E_INVALIDARG;
    chat::ChatInvitation cancel;
    cancel.type = chat::rendezvous::kCancel;
    cancel.cookie = cookie;
    cancel.cancelReason = chat::rendezvous::kReasonDeclined;
    im::ChannelMsgToHost message;
    message.cookie = cookie;
    message.channel = im::channel::kRendezvous;
    message.recipient = recipient;
    message.tlvs.Add(im::tag::kRendezvousData, chat::EncodeChatInvitation(cancel));
    host_.sendOnBos(oscar::MakeSnac(message, 0));
    return S_OK;
}

bool CChatClient::OnBosSnac(const oscar::Snac& snac)
{
    // Claims go in order: the navigation connection, each room connection, incoming rendezvous,
    // then ICBM errors for sent invitations. The first claim ends the search.
    if (nav_ && nav_->OnBosSnac(snac))
        return true;
    for (auto& [token, room] : rooms_)
        if (room.connection && room.connection->OnBosSnac(snac))
            return true;
    if (snac.Is(im::kChannelMsgToClient))
        return OnRendezvous(snac);
    if (snac.group == oscar::foodgroup::kIcbm && snac.subgroup == oscar::kSubgroupError) {
        for (auto it = invitations_.begin(); it != invitations_.end(); ++it) {
            if (it->second != snac.requestId)
                continue;
            oscar::SnacError error;
            // A body that won't decode counts as a general failure; MessageErrorResult maps the
            // code to the reported result.
            uint16_t code = oscar::Decode(snac.body, error) ? error.code : oscar::snacerror::kGeneralFailure;
            const uint64_t cookie = it->first;
            // Erasing invalidates it, which is harmless only because the loop is left right after.
            invitations_.erase(it);
            events_.OnChatInvitationAnswer(cookie, MessageErrorResult(code));
            return true;
        }
    }
    return false;
}

bool CChatClient::OnRendezvous(const oscar::Snac& snac)
{
    im::ChannelMsgToClient message;
    // Returns false and leaves the SNAC to others unless it is a rendezvous carrying a chat data
    // block.
    if (!im::Decode(snac.body, message) || message.channel != im::channel::kRendezvous)
        return false;
    const oscar::Tlv* block = message.tlvs.Find(im::tag::kRendezvousData);
    if (!block || !chat::IsChatRendezvous(block->value))
        return false;
    // From here on it is ours: taken, even when it is dropped.
    chat::ChatInvitation invitation;
    if (!chat::DecodeChatInvitation(block->value, message.cookie, invitation))
        return true;
    // A sender the host does not allow is dropped; with no allows callback, every sender passes.
    if (host_.allows && !host_.allows(message.sender.screenName))
        return true;
    if (invitation.type == chat::rendezvous::kPropose) {
        ChatInvitationOffer offer;
        offer.from = Wide(message.sender.screenName);
        offer.text = Wide(invitation.text);
        offer.cookie = invitation.cookie;
        offer.room.exchange = invitation.room.exchange;
        offer.room.cookie = invitation.room.cookie;
        offer.room.instance = invitation.room.instance;
        // The offer carries no room name, so one is derived from the cookie, e.g. "4-0-Tea Room"
        // gives "Tea Room".
        offer.room.name = Wide(NameFromCookie(invitation.room.cookie));
        events_.OnChatInvitation(offer);
    } else if (invitation.type == chat::rendezvous::kCancel) {
        // A cancel matters only for an invitation this client sent that is still pending; any
        // other is ignored.
        auto it = invitations_.find(invitation.cookie);
        if (it != invitations_.end()) {
            invitations_.erase(it);
            events_.OnChatInvitationAnswer(invitation.cookie, ACC_E_DECLINED);
        }
    }
    return true;
}

} // namespace AIMCC
