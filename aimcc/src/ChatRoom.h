// Chat rooms as the client sees them.
//
// CAccChatRoom is an IM session object of mode 2 (AccImMode::Chat): the
// room's name (p1003), its members (p5, users in order of arrival, this
// account included), its state (p1) and, for an invitation, who invited
// (p4) and with what text (p2).
//
// A room the client opens (CreateChatRoom) is returned at once and becomes
// ready when the server lets the account in: event 501 with state 500, or
// state 0 with ACC_E_ROOM_UNAVAILABLE when it cannot be had. Then members
// come (503) and go (504), messages arrive (604) and are sent (601), and
// each invitation sent gets its answer (506): S_OK when the invitee comes
// into the room, ACC_E_DECLINED when declined, or the reason it could not
// be delivered.
//
// An invitation from someone else is offered: event 500, then 501 with
// state 50. Accept enters the room (501 with 500 once in); Reject tells the
// inviter it was declined and closes the object (state 0).
//
// CChatRooms, owned by the session, keeps the rooms by the token the
// transport knows them by and turns the transport's reports into events.
#pragma once

#include "aimcc/src/ComBase.h"
#include "aimcc/src/Transport.h"
#include "aimcc/src/User.h"

#include <wrl/client.h>

#include <map>
#include <string>
#include <vector>

namespace AIMCC {

// The chat capability as the layer writes capabilities ("{GUID}").
inline constexpr wchar_t kChatCapabilityText[] = L"{748F2420-6287-11D1-8222-444553540000}";

class CAccIm;
class CAccSession;
class CChatRooms;

class CAccChatRoom final : public CAccObject<IAccImSession> {
public:
    CAccChatRoom(CChatRooms* rooms, uint32_t token, ChatRoomAddress address);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE SetTypingState(long state) override;
    HRESULT STDMETHODCALLTYPE CreateIm(BSTR text, BSTR mimeType, IAccIm** im) override;
    HRESULT STDMETHODCALLTYPE SendIm(IAccIm* im) override;
    HRESULT STDMETHODCALLTYPE UpgradeToDirect(VARIANT_BOOL realTime) override;
    HRESULT STDMETHODCALLTYPE Invite(BSTR screenName, BSTR message, long* requestId) override;
    HRESULT STDMETHODCALLTYPE Accept() override;
    HRESULT STDMETHODCALLTYPE Reject(long reason) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE CancelSendingItems() override;
    HRESULT STDMETHODCALLTYPE CancelReceivingItems() override;

    // ---- for CChatRooms ----
    uint32_t Token() const { return token_; }
    long State() const { return state_; }
    void SetState(long state) { state_ = state; }
    const ChatRoomAddress& Address() const { return address_; }
    void SetName(const std::wstring& name) { address_.name = name; }
    void MarkOffered(const std::wstring& from, const std::wstring& text, uint64_t cookie);
    const std::wstring& Inviter() const { return inviter_; }
    uint64_t InvitationCookie() const { return invitationCookie_; }
    // Members by normalised name, in order of arrival.
    bool AddMember(Microsoft::WRL::ComPtr<CAccUser> user);
    bool RemoveMember(CAccUser* user);
    void ClearMembers() { members_.clear(); }
    void Detach() { rooms_ = nullptr; }

private:
    ~CAccChatRoom() override = default;
    HRESULT GetProperty(long id, VARIANT* value) override;

    CChatRooms* rooms_;
    uint32_t token_;
    ChatRoomAddress address_;
    long state_;
    std::wstring inviter_;
    std::wstring inviteText_;
    uint64_t invitationCookie_ = 0;
    std::vector<Microsoft::WRL::ComPtr<CAccUser>> members_;
};

class CChatRooms {
public:
    explicit CChatRooms(CAccSession& session) : session_(session) {}
    ~CChatRooms();
    CChatRooms(const CChatRooms&) = delete;
    CChatRooms& operator=(const CChatRooms&) = delete;

    // IAccSession::CreateChatRoom.
    HRESULT Create(BSTR name, long exchange, long instance, IAccImSession** chat);
    // The session ended: every room closes (501 with state 0 and `result`).
    void EndAll(HRESULT result);
    // The session object goes: the rooms the client still holds answer E_UNEXPECTED.
    void DetachAll();

    // ---- for CAccChatRoom ----
    IDispatch* SessionDispatch();
    Microsoft::WRL::ComPtr<CAccUser> LocalUser();
    HRESULT Say(CAccChatRoom* room, CAccIm* message);
    HRESULT Invite(CAccChatRoom* room, const std::wstring& screenName, const std::wstring& text, long* requestId);
    HRESULT Accept(CAccChatRoom* room);
    HRESULT Reject(CAccChatRoom* room);
    HRESULT Close(CAccChatRoom* room);

    // ---- the transport's reports ----
    void OnEntered(uint32_t token, const std::wstring& name, HRESULT result);
    void OnMembersJoined(uint32_t token, const std::vector<std::wstring>& names);
    void OnMembersLeft(uint32_t token, const std::vector<std::wstring>& names);
    void OnMessage(uint32_t token, const std::wstring& from, const std::wstring& html);
    void OnClosed(uint32_t token, HRESULT result);
    void OnInvitation(const ChatInvitationOffer& offer);
    void OnInvitationAnswer(uint64_t cookie, HRESULT result);

private:
    CAccChatRoom* Find(uint32_t token);
    // State 0 with `result`; the room is forgotten.
    void Closed(CAccChatRoom* room, HRESULT result);
    void RaiseState(CAccChatRoom* room, long state, HRESULT result);
    void Answer(uint64_t cookie, HRESULT result);

    CAccSession& session_;
    uint32_t nextToken_ = 1;
    std::map<uint32_t, Microsoft::WRL::ComPtr<CAccChatRoom>> rooms_;
    // Invitations sent and not yet answered, by their cookie.
    struct SentInvitation {
        Microsoft::WRL::ComPtr<CAccChatRoom> room;
        long requestId = 0;
        std::wstring screenName;
    };
    std::map<uint64_t, SentInvitation> invitations_;
};

} // namespace AIMCC
