// CAccImSession: a conversation with one other user. This build has plain
// server-relayed IM (mode 0); direct IM is a later stage and its operations
// answer E_NOTIMPL. Chat rooms are CAccChatRoom (ChatRoom.h).
//
// A conversation someone else starts may first be offered (state 50) when
// the account's permission for that sender is "ask": its messages are held
// until the client accepts (state 500, then the messages) or rejects it.
#pragma once

#include "aimcc/src/ComBase.h"

#include <wrl/client.h>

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
    void Detach() { session_ = nullptr; }
    // A new connection knows nothing of what was said about typing.
    void ForgetTyping() { typingSent_ = AccTyping::None; }

private:
    ~CAccImSession() override = default;
    HRESULT GetProperty(long id, VARIANT* value) override;

    CAccSession* session_;
    Microsoft::WRL::ComPtr<CAccUser> remote_;
    bool closed_ = false;
    // The typing state last sent: the client reports the state at every
    // keystroke, the wire carries only its changes.
    long typingSent_ = AccTyping::None;
    bool offered_ = false;
    std::vector<Microsoft::WRL::ComPtr<CAccIm>> held_;
};

} // namespace AIMCC
