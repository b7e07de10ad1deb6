/*
 * Presents chat rooms to COM clients as IAccImSession objects and keeps them in step with the
 * transport. CChatRooms makes each CAccChatRoom under a fresh token and passes Create, Say,
 * Invite, Accept, Reject and Close through to the session's ITransport. Its On… methods turn
 * reports about a token into session events. A room starts as Offered when invited or Closed when
 * being created, becomes Ready on entry, and becomes Closed again when it ends. rooms_ holds each
 * live room by token, and invitations_ holds each sent invitation by cookie until it is answered.
 */
#include "aimcc/src/ChatRoom.h"

#include "aimcc/src/Im.h"
#include "aimcc/src/ScreenNames.h"
#include "aimcc/src/Session.h"
#include "aimcc/src/User.h"

#include <shlwapi.h>

#include <algorithm>

namespace AIMCC {

using Microsoft::WRL::ComPtr;

namespace {

// What a room's name may be, in characters (session property 28).
constexpr size_t kMaxRoomName = 128;

} // namespace

// ---------------------------------------------------------------------------
// CAccChatRoom
// ---------------------------------------------------------------------------

CAccChatRoom::CAccChatRoom(CChatRooms* rooms, uint32_t token, ChatRoomAddress address)
    : rooms_(rooms), token_(token), address_(std::move(address)), state_(AccSecondaryState::Closed)
{
}

HRESULT STDMETHODCALLTYPE CAccChatRoom::QueryInterface(REFIID riid, void** object)
{
    static const QITAB table[] = {AIMCC_QI_ENTRIES(CAccChatRoom, IAccImSession), {}};
    return QISearch(this, table, riid, object);
}

// Keeps the inviter and cookie so Reject can decline to the right sender.
void CAccChatRoom::MarkOffered(const std::wstring& from, const std::wstring& text, uint64_t cookie)
{
    state_ = AccSecondaryState::Offered;
    inviter_ = from;
    inviteText_ = text;
    invitationCookie_ = cookie;
}

bool CAccChatRoom::AddMember(ComPtr<CAccUser> user)
{
    // Compares object identity. False means the user is already present, so the caller raises no
    // second join event.
    for (const ComPtr<CAccUser>& member : members_)
        if (member.Get() == user.Get())
            return false;
    members_.push_back(std::move(user));
    return true;
}

bool CAccChatRoom::RemoveMember(CAccUser* user)
{
    auto it = std::find_if(members_.begin(), members_.end(),
                           [user](const ComPtr<CAccUser>& member) { return member.Get() == user; });
    // False when the user isn't a member, so no leave event is raised for someone never seen
    // joining.
    if (it == members_.end())
        return false;
    members_.erase(it);
    return true;
}

HRESULT STDMETHODCALLTYPE CAccChatRoom::SetTypingState(long state)
{
    // Rooms carry no typing notices; the client's reports are taken and dropped.
    if (state < AccTyping::None || state > AccTyping::Typing)
        return E_INVALIDARG;
    // While attached the report is a no-op; a detached room answers E_UNEXPECTED.
    return rooms_ ? S_OK : E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE CAccChatRoom::CreateIm(BSTR text, BSTR mimeType, IAccIm** im)
{
    return CAccIm::Create(text, mimeType, im);
}

HRESULT STDMETHODCALLTYPE CAccChatRoom::SendIm(IAccIm* im)
{
    if (!im)
        return E_POINTER;
    // Only a Ready room may send.
    if (!rooms_ || state_ != AccSecondaryState::Ready)
        return E_UNEXPECTED;
    return ComBoundary([&]() -> HRESULT {
        std::wstring html;
        CVariant content = CVariant::Object(im);
        if (!ContentToHtml(content.Get(), html))
            return E_INVALIDARG;
        // The content is rendered to HTML and wrapped in a fresh text/html message, so Say and its
        // MessageSent event carry this copy, not the caller's object.
        ComPtr<CAccIm> message = CAccIm::Make(html, L"text/html");
        return rooms_->Say(this, message.Get());
    });
}

HRESULT STDMETHODCALLTYPE CAccChatRoom::UpgradeToDirect(VARIANT_BOOL)
{
    // A room has no one other party to connect to.
    return E_UNEXPECTED;
}

HRESULT STDMETHODCALLTYPE CAccChatRoom::Invite(BSTR screenName, BSTR message, long* requestId)
{
    // requestId is zeroed before any check, so it reads 0 on every failure.
    if (!requestId)
        return E_POINTER;
    *requestId = 0;
    if (!rooms_ || state_ != AccSecondaryState::Ready)
        return E_UNEXPECTED;
    std::wstring name = screenName ? std::wstring(screenName, SysStringLen(screenName)) : std::wstring();
    // A name that normalizes to empty is refused before the transport is asked.
    if (NormalizeScreenName(name).empty())
        return E_INVALIDARG;
    std::wstring text = message ? std::wstring(message, SysStringLen(message)) : std::wstring();
    // The caller gets a session request id; the transport's cookie stays inside CChatRooms.
    return ComBoundary([&]() -> HRESULT { return rooms_->Invite(this, name, text, requestId); });
}

HRESULT STDMETHODCALLTYPE CAccChatRoom::Accept()
{
    if (!rooms_ || state_ == AccSecondaryState::Closed)
        return E_UNEXPECTED;
    // A Ready room is already in, so Accept returns S_FALSE. Otherwise the transport is asked to
    // enter, and Ready follows only with OnEntered.
    if (state_ == AccSecondaryState::Ready)
        return S_FALSE;
    return ComBoundary([&]() -> HRESULT { return rooms_->Accept(this); });
}

HRESULT STDMETHODCALLTYPE CAccChatRoom::Reject(long)
{
    // On a closed or detached room, returns S_FALSE and does nothing.
    if (!rooms_ || state_ == AccSecondaryState::Closed)
        return S_FALSE;
    return ComBoundary([&]() -> HRESULT { return rooms_->Reject(this); });
}

HRESULT STDMETHODCALLTYPE CAccChatRoom::Close()
{
    if (!rooms_ || state_ == AccSecondaryState::Closed)
        return S_FALSE;
    return ComBoundary([&]() -> HRESULT { return rooms_->Close(this); });
}

HRESULT STDMETHODCALLTYPE CAccChatRoom::CancelSendingItems()
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CAccChatRoom::CancelReceivingItems()
{
    return E_NOTIMPL;
}

// Type is always Im and mode always Chat. The inviter serves as remote name and stays empty for
// rooms this account created. A detached room reads as Closed, and its Session leaves value as
// given.
HRESULT CAccChatRoom::GetProperty(long id, VARIANT* value)
{
    switch (id) {
    case AccImSessionProp::Session:
        return rooms_ ? CVariant::Object(rooms_->SessionDispatch()).CopyTo(value) : S_OK;
    case AccImSessionProp::Type:
        return CVariant::Int(AccSecondaryType::Im).CopyTo(value);
    case AccImSessionProp::State:
        return CVariant::Int(rooms_ ? state_ : AccSecondaryState::Closed).CopyTo(value);
    case AccImSessionProp::InviteText:
        return CVariant::Text(inviteText_).CopyTo(value);
    case AccImSessionProp::RemotePresence:
        return CVariant::Int(AccPresence::Unknown).CopyTo(value);
    case AccImSessionProp::RemoteName:
        return CVariant::Text(inviter_).CopyTo(value);
    case AccImSessionProp::Members: {
        std::vector<IDispatch*> members;
        // Raw pointers are handed over; members_ keeps the users alive while the array is built.
        for (const ComPtr<CAccUser>& member : members_)
            members.push_back(member.Get());
        return CVariant::ObjectArray(members).CopyTo(value);
    }
    case AccImSessionProp::Mode:
    case AccImSessionProp::OfferedMode:
        return CVariant::Int(AccImMode::Chat).CopyTo(value);
    case AccImSessionProp::RoomName:
        return CVariant::Text(address_.name).CopyTo(value);
    case AccImSessionProp::ItemsPending:
    case AccImSessionProp::RealTime:
    case AccImSessionProp::RealTimeText:
        return CVariant::Bool(false).CopyTo(value);
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

// ---------------------------------------------------------------------------
// CChatRooms
// ---------------------------------------------------------------------------

CChatRooms::~CChatRooms()
{
    DetachAll();
}

void CChatRooms::DetachAll()
{
    // Each room is detached before the maps are cleared, and no events are raised.
    for (auto& [token, room] : rooms_)
        room->Detach();
    rooms_.clear();
    invitations_.clear();
}

IDispatch* CChatRooms::SessionDispatch()
{
    return session_.Dispatch();
}

ComPtr<CAccUser> CChatRooms::LocalUser()
{
    return session_.LocalUser();
}

CAccChatRoom* CChatRooms::Find(uint32_t token)
{
    auto it = rooms_.find(token);
    return it == rooms_.end() ? nullptr : it->second.Get();
}

void CChatRooms::RaiseState(CAccChatRoom* room, long state, HRESULT result)
{
    session_.Raise(AccEvent::SecondarySessionState, {CVariant::Object(session_.Dispatch()), CVariant::Object(room),
                                                     CVariant::Int(state), CVariant::Int(result)});
}

HRESULT CChatRooms::Create(BSTR name, long exchange, long instance, IAccImSession** chat)
{
    if (!chat)
        return E_POINTER;
    *chat = nullptr;
    std::wstring room = name ? std::wstring(name, SysStringLen(name)) : std::wstring();
    // Surrounding blanks are not part of a room's name.
    const size_t first = room.find_first_not_of(L" \t\r\n");
    // E.g. "  Tea Room\n": first=2 and last=9, so substr(2, 8) gives "Tea Room". An all-blank name
    // ends up empty and is refused.
    room = first == std::wstring::npos ? std::wstring() : room.substr(first, room.find_last_not_of(L" \t\r\n") - first + 1);
    if (room.empty() || room.size() > kMaxRoomName)
        return E_INVALIDARG;
    // Exchange 0 is the default: rooms anybody may make.
    if (exchange == 0)
        exchange = 4;
    if (exchange < 0 || exchange > 0xFFFF || instance < 0 || instance > 0xFFFF)
        return E_INVALIDARG;
    ITransport* transport = session_.Transport();
    if (!transport)
        return ACC_E_NOT_CONNECTED;
    // An existing room with the same exchange, and a name equal under screen-name comparison, is
    // returned instead of a new one. Offered rooms are never matched.
    return ComBoundary([&]() -> HRESULT {
        // The room already entered (or being entered) under this name is the one.
        for (auto& [token, existing] : rooms_)
            if (existing->State() != AccSecondaryState::Offered &&
                CompareScreenNames(existing->Address().name, room) == 0 && existing->Address().exchange == exchange)
                return existing->QueryInterface(IID_PPV_ARGS(chat));
        ChatRoomAddress address;
        address.exchange = static_cast<uint16_t>(exchange);
        address.instance = static_cast<uint16_t>(instance);
        address.name = room;
        // If EnterChatRoom fails, the room is never stored and this token goes unused.
        const uint32_t token = nextToken_++;
        ComPtr<CAccChatRoom> object;
        object.Attach(new CAccChatRoom(this, token, address));
        HRESULT hr = transport->EnterChatRoom(token, address);
        if (FAILED(hr))
            return hr;
        rooms_[token] = object;
        return object->QueryInterface(IID_PPV_ARGS(chat));
    });
}

HRESULT CChatRooms::Say(CAccChatRoom* room, CAccIm* message)
{
    ITransport* transport = session_.Transport();
    if (!transport)
        return ACC_E_NOT_CONNECTED;
    // MessageSent is raised only after the transport accepts the message, with the local user as
    // sender.
    HRESULT hr = transport->SendChatMessage(room->Token(), message->Html());
    if (FAILED(hr))
        return hr;
    ComPtr<CAccUser> self = LocalUser();
    session_.Raise(AccEvent::MessageSent, {CVariant::Object(session_.Dispatch()), CVariant::Object(room),
                                           CVariant::Object(self.Get()), CVariant::Object(message)});
    return S_OK;
}

HRESULT CChatRooms::Invite(CAccChatRoom* room, const std::wstring& screenName, const std::wstring& text,
                           long* requestId)
{
    ITransport* transport = session_.Transport();
    if (!transport)
        return ACC_E_NOT_CONNECTED;
    uint64_t cookie = 0;
    // The transport's cookie keys the record that OnInvitationAnswer, or a join by that name,
    // later settles. requestId is written only on success.
    HRESULT hr = transport->SendChatInvitation(room->Token(), screenName, text, &cookie);
    if (FAILED(hr))
        return hr;
    *requestId = session_.NextRequestId();
    invitations_[cookie] = SentInvitation{room, *requestId, screenName};
    return S_OK;
}

HRESULT CChatRooms::Accept(CAccChatRoom* room)
{
    ITransport* transport = session_.Transport();
    if (!transport)
        return ACC_E_NOT_CONNECTED;
    // Still state 50 until the server lets the account in.
    return transport->EnterChatRoom(room->Token(), room->Address());
}

HRESULT CChatRooms::Reject(CAccChatRoom* room)
{
    // Holds a reference so the room outlives Close, whose erase from rooms_ may drop the last one.
    ComPtr<CAccChatRoom> keep(room);
    // Only an offered room is declined to its inviter; any room is then closed.
    if (room->State() == AccSecondaryState::Offered) {
        if (ITransport* transport = session_.Transport())
            transport->DeclineChatInvitation(room->Inviter(), room->InvitationCookie());
    }
    return Close(room);
}

HRESULT CChatRooms::Close(CAccChatRoom* room)
{
    ComPtr<CAccChatRoom> keep(room);
    // Leaves on the transport if there is one, then closes locally with S_OK either way.
    if (ITransport* transport = session_.Transport())
        transport->LeaveChatRoom(room->Token());
    Closed(room, S_OK);
    return S_OK;
}

void CChatRooms::Closed(CAccChatRoom* room, HRESULT result)
{
    // The state is set and the room unlinked from rooms_ and from its pending invitations before
    // the event, so handlers see it fully closed.
    ComPtr<CAccChatRoom> keep(room);
    room->SetState(AccSecondaryState::Closed);
    rooms_.erase(room->Token());
    for (auto it = invitations_.begin(); it != invitations_.end();)
        it = it->second.room.Get() == room ? invitations_.erase(it) : std::next(it);
    RaiseState(room, AccSecondaryState::Closed, result);
}

void CChatRooms::EndAll(HRESULT result)
{
    std::map<uint32_t, ComPtr<CAccChatRoom>> rooms;
    // Swapping rooms_ out first means any room added by an event handler lands in the fresh map
    // and is not ended here. Unlike Closed, members are cleared too.
    rooms.swap(rooms_);
    invitations_.clear();
    for (auto& [token, room] : rooms) {
        room->SetState(AccSecondaryState::Closed);
        room->ClearMembers();
        RaiseState(room.Get(), AccSecondaryState::Closed, result);
    }
}

void CChatRooms::OnEntered(uint32_t token, const std::wstring& name, HRESULT result)
{
    CAccChatRoom* room = Find(token);
    if (!room)
        return;
    // A failed entry closes the room with the transport's result. On success, the server's name
    // replaces the stored one when one is given.
    if (FAILED(result)) {
        Closed(room, result);
        return;
    }
    if (!name.empty())
        room->SetName(name);
    room->SetState(AccSecondaryState::Ready);
    RaiseState(room, AccSecondaryState::Ready, S_OK);
}

void CChatRooms::OnMembersJoined(uint32_t token, const std::vector<std::wstring>& names)
{
    CAccChatRoom* room = Find(token);
    if (!room)
        return;
    for (const std::wstring& name : names) {
        ComPtr<CAccUser> user = session_.User(name);
        // Names with no user object, or already members, are skipped, so a repeated join list
        // raises no duplicate events.
        if (!user || !room->AddMember(user))
            continue;
        session_.Raise(AccEvent::ChatMemberJoined,
                       {CVariant::Object(session_.Dispatch()), CVariant::Object(room), CVariant::Object(user.Get())});
        // Whoever this room invited has come: the invitation is answered.
        for (auto it = invitations_.begin(); it != invitations_.end();) {
            // A join by someone this room invited settles every pending invitation to that name in
            // this room with S_OK.
            if (it->second.room.Get() == room && SameScreenName(it->second.screenName, name)) {
                session_.Raise(AccEvent::InviteResult,
                               {CVariant::Object(session_.Dispatch()), CVariant::Object(room),
                                CVariant::Int(it->second.requestId), CVariant::Text(it->second.screenName),
                                CVariant::Int(S_OK)});
                it = invitations_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void CChatRooms::OnMembersLeft(uint32_t token, const std::vector<std::wstring>& names)
{
    CAccChatRoom* room = Find(token);
    if (!room)
        return;
    for (const std::wstring& name : names) {
        ComPtr<CAccUser> user = session_.User(name);
        // Only current members raise a leave event. The event's extra arguments are fixed at 0,
        // empty text and S_OK.
        if (!user || !room->RemoveMember(user.Get()))
            continue;
        session_.Raise(AccEvent::ChatMemberLeft,
                       {CVariant::Object(session_.Dispatch()), CVariant::Object(room), CVariant::Object(user.Get()),
                        CVariant::Int(0), CVariant::Text(L""), CVariant::Int(S_OK)});
    }
}

void CChatRooms::OnMessage(uint32_t token, const std::wstring& from, const std::wstring& html)
{
    CAccChatRoom* room = Find(token);
    // Dropped when the token is unknown or no user object exists for the sender.
    ComPtr<CAccUser> sender = room ? session_.User(from) : nullptr;
    if (!sender)
        return;
    ComPtr<CAccIm> message = CAccIm::Make(html, L"text/html");
    session_.Raise(AccEvent::MessageReceived, {CVariant::Object(session_.Dispatch()), CVariant::Object(room),
                                               CVariant::Object(sender.Get()), CVariant::Object(message.Get())});
}

void CChatRooms::OnClosed(uint32_t token, HRESULT result)
{
    if (CAccChatRoom* room = Find(token))
        Closed(room, result);
}

void CChatRooms::OnInvitation(const ChatInvitationOffer& offer)
{
    // Offers missing a sender or room cookie are ignored. Every other offer gets a new token and
    // room, even for a room already open.
    if (offer.from.empty() || offer.room.cookie.empty())
        return;
    const uint32_t token = nextToken_++;
    ComPtr<CAccChatRoom> room;
    room.Attach(new CAccChatRoom(this, token, offer.room));
    room->MarkOffered(offer.from, offer.text, offer.cookie);
    rooms_[token] = room;
    // SecondarySessionOffered comes first, then the Offered state event.
    session_.Raise(AccEvent::SecondarySessionOffered, {CVariant::Object(session_.Dispatch()),
                                                       CVariant::Object(room.Get()), CVariant::Int(AccSecondaryType::Im)});
    RaiseState(room.Get(), AccSecondaryState::Offered, S_OK);
}

void CChatRooms::OnInvitationAnswer(uint64_t cookie, HRESULT result)
{
    auto it = invitations_.find(cookie);
    if (it == invitations_.end())
        return;
    // Copied before erase because the event needs its fields. Unknown cookies, including those
    // already settled by a join, are ignored.
    SentInvitation sent = it->second;
    invitations_.erase(it);
    session_.Raise(AccEvent::InviteResult, {CVariant::Object(session_.Dispatch()), CVariant::Object(sent.room.Get()),
                                            CVariant::Int(sent.requestId), CVariant::Text(sent.screenName),
                                            CVariant::Int(result)});
}

} // namespace AIMCC
