// CAccImSession: a conversation with one other user, relayed by the server
// (mode 0) or, once upgraded, over a direct connection between the two
// clients (mode 1). Chat rooms are CAccChatRoom (ChatRoom.h).
//
// A conversation someone else starts may first be offered (state 50) when
// the account's permission for that sender is "ask": its messages are held
// until the client accepts (state 500, then the messages) or rejects it.
//
// Direct IM: UpgradeToDirect proposes a rendezvous with the direct-IM
// capability and joins the two ends with a CPeerConnector (direct, then
// reverse, then the proxy; event 501 names each way tried with the
// AccFileXferState numbers while the session itself stays usable). The
// other end hears an offer (501 with state 50, property 1001 = 1) that
// Accept takes. Once joined, 501 with 500 and property 1000 = 1; messages
// and typing then go over the connection, each message with its attached
// streams as items (606 and 612 on the receiving end, 607 and 613 on the
// sending end). When the connection cannot be made or breaks, 501 with 500
// and ACC_E_CONNECTION_LOST: the session is a plain IM again and its next
// messages go over the server.
#pragma once

#include "aimcc/src/ComBase.h"
#include "aimcc/src/DirectImConnection.h"
#include "aimcc/src/PeerConnector.h"

#include "aimcc/oscar/Rendezvous.h"

#include <wrl/client.h>

#include <memory>
#include <string>
#include <vector>

namespace AIMCC {

class CAccIm;
class CAccSession;
class CAccUser;

class CAccImSession final : public CAccObject<IAccImSession> {
public:
    CAccImSession(CAccSession* session, Microsoft::WRL::ComPtr<CAccUser> remote);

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

    CAccUser* Remote() const { return remote_.Get(); }
    bool Closed() const { return closed_; }
    void MarkClosed() { closed_ = true; }
    bool Offered() const { return offered_ && !closed_; }
    void MarkOffered() { offered_ = true; }
    void Hold(Microsoft::WRL::ComPtr<CAccIm> message) { held_.push_back(std::move(message)); }
    // Ends the offer: the held messages, oldest first.
    std::vector<Microsoft::WRL::ComPtr<CAccIm>> TakeHeld();
    // The account goes: a direct connection goes with it, at once.
    void Detach();
    // A new connection knows nothing of what was said about typing.
    void ForgetTyping() { typingSent_ = AccTyping::None; }

    // Direct IM, for the session's routing of rendezvous messages.
    uint64_t DirectCookie() const { return directCookie_; }
    bool DirectIdle() const { return direct_ == Direct::None; }
    // A proposal from the other party: the offer (state 50).
    void OfferDirect(const oscar::rdv::Rendezvous& proposal);
    void OnDirectRendezvous(const oscar::rdv::Rendezvous& block);
    // A rendezvous message of ours did not reach the other party.
    void OnDirectUnreachable(HRESULT result);
    // The account signs off or the session closes: the connection goes, nothing is raised.
    void StopDirect();

private:
    enum class Direct { None, Proposing, Offered, Connecting, Connected };

    ~CAccImSession() override;
    HRESULT GetProperty(long id, VARIANT* value) override;

    void MakeConnector();
    void OnDirectConnected(SocketHandle socket, PeerPath path, std::vector<uint8_t> leftover);
    // Back to a plain IM, telling the client why.
    void FallBack(HRESULT result);
    void SendDirectCancel(uint16_t reason);
    HRESULT SendDirectIm(IAccIm* original);
    void OnDirectMessage(const oscar::odc::Header& header, oscar::odc::Message message);
    void RaiseState(long state, HRESULT result);

    CAccSession* session_;
    Microsoft::WRL::ComPtr<CAccUser> remote_;
    bool closed_ = false;
    // The typing state last sent: the client reports the state at every
    // keystroke, the wire carries only its changes.
    long typingSent_ = AccTyping::None;
    bool offered_ = false;
    std::vector<Microsoft::WRL::ComPtr<CAccIm>> held_;

    Direct direct_ = Direct::None;
    uint64_t directCookie_ = 0;
    oscar::rdv::Rendezvous proposal_;              // offered: as it came
    std::unique_ptr<CPeerConnector> connector_;
    std::unique_ptr<CDirectImConnection> connection_;
};

} // namespace AIMCC
