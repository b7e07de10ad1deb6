/*
 * Runs one IM conversation with one remote user: over the server by default, and over a direct
 * peer connection once one has been joined. direct_ goes from None to Proposing (UpgradeToDirect)
 * or Offered (OfferDirect), then to Connecting (Accept), then to Connected (OnDirectConnected).
 * StopDirect or FallBack sends it back to None whenever the peer path ends, and the outcomes are
 * reported through RaiseState. While direct_ is Connected, typing and messages go through
 * connection_; otherwise they go through the owning session. session_ is a raw back pointer that
 * Detach clears, and the connector and connection are freed from a posted task because their
 * handlers may be running.
 */
#include "aimcc/src/ImSession.h"

#include "aimcc/src/Im.h"
#include "aimcc/src/ScreenNames.h"
#include "aimcc/src/Session.h"
#include "aimcc/src/Stream.h"
#include "aimcc/src/User.h"
#include "aimcc/src/Utf8.h"

#include <shlwapi.h>

namespace AIMCC {

using Microsoft::WRL::ComPtr;

CAccImSession::CAccImSession(CAccSession* session, ComPtr<CAccUser> remote)
    : session_(session), remote_(std::move(remote))
{
}

CAccImSession::~CAccImSession() = default;

// session_ is cleared first, so StopDirect skips both the posted task and the cancel, and frees
// the connection and connector at once.
void CAccImSession::Detach()
{
    session_ = nullptr;
    StopDirect();
}

HRESULT STDMETHODCALLTYPE CAccImSession::QueryInterface(REFIID riid, void** object)
{
    static const QITAB table[] = {AIMCC_QI_ENTRIES(CAccImSession, IAccImSession), {}};
    return QISearch(this, table, riid, object);
}

HRESULT STDMETHODCALLTYPE CAccImSession::SetTypingState(long state)
{
    if (!session_ || closed_)
        return E_UNEXPECTED;
    // Only states from None through Typing are accepted.
    if (state < AccTyping::None || state > AccTyping::Typing)
        return E_INVALIDARG;
    // A state equal to the last one sent is not sent again. typingSent_ is reset to None when a
    // direct connection starts or falls back, so the first state on the new path always goes out.
    if (state == typingSent_)
        return S_OK;
    return ComBoundary([&]() -> HRESULT {
        HRESULT hr = S_OK;
        if (direct_ == Direct::Connected) {
            oscar::Bytes frame;
            // Typing and TextEntered each map to one flag bit; None sends a frame with no flags.
            const uint16_t flags = state == AccTyping::Typing        ? oscar::odc::flag::kTyping
                                   : state == AccTyping::TextEntered ? oscar::odc::flag::kTextEntered
                                                                     : 0;
            if (!oscar::odc::EncodeTyping(directCookie_, session_->LocalScreenName(), flags, frame))
                return E_UNEXPECTED;
            connection_->Send(frame);
        } else {
            hr = session_->SendTyping(remote_->Name(), state);
        }
        // The state is recorded only after a successful send, so a failed send is tried again on
        // the next call with the same state. On the direct path hr stays S_OK.
        if (SUCCEEDED(hr))
            typingSent_ = state;
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE CAccImSession::CreateIm(BSTR text, BSTR mimeType, IAccIm** im)
{
    return CAccIm::Create(text, mimeType, im);
}

HRESULT STDMETHODCALLTYPE CAccImSession::SendIm(IAccIm* im)
{
    if (!im)
        return E_POINTER;
    if (!session_ || closed_)
        return E_UNEXPECTED;
    return ComBoundary([&]() -> HRESULT {
        // The direct path is given the original object, so its item events name the message the
        // client holds.
        if (direct_ == Direct::Connected)
            return SendDirectIm(im);
        // A message object made elsewhere is copied into one of ours.
        std::wstring html;
        CVariant content = CVariant::Object(im);
        if (!ContentToHtml(content.Get(), html))
            return E_INVALIDARG;
        CVariant flags;
        long flagBits = 0;
        // If the property read fails or does not convert, the flags stay 0.
        if (SUCCEEDED(im->get_Property(AccImProp::Flags, flags.Out())))
            VariantToLong(flags.Get(), flagBits);
        // Only the HTML and the flags are copied, so streams attached to the original do not go
        // over the server.
        ComPtr<CAccIm> message = CAccIm::Make(html, L"text/html", flagBits);
        // Answering an offered conversation accepts it.
        if (offered_)
            session_->AcceptImSession(this);
        return session_->SendIm(this, message.Get());
    });
}

HRESULT STDMETHODCALLTYPE CAccImSession::UpgradeToDirect(VARIANT_BOOL)
{
    if (!session_ || closed_)
        return E_UNEXPECTED;
    if (direct_ == Direct::Offered)
        return Accept();
    if (direct_ != Direct::None)
        return S_FALSE;   // already joined, or on the way
    return ComBoundary([&]() -> HRESULT {
        if (!session_->Transport())
            return ACC_E_NOT_CONNECTED;
        // A new cookie names this rendezvous. Every proposal, cancel and direct frame carries it.
        directCookie_ = NewRendezvousCookie();
        MakeConnector();
        // direct_ is set before Propose runs, so any handler it calls already sees Proposing.
        direct_ = Direct::Proposing;
        HRESULT hr = connector_->Propose({});
        // On failure everything goes back to None, with cookie 0.
        if (FAILED(hr)) {
            connector_.reset();
            direct_ = Direct::None;
            directCookie_ = 0;
        }
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE CAccImSession::Invite(BSTR, BSTR, long* requestId)
{
    // Invitations are not supported. A given requestId is set to 0.
    if (requestId)
        *requestId = 0;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CAccImSession::Accept()
{
    if (!session_ || closed_)
        return E_UNEXPECTED;
    if (direct_ == Direct::Offered) {
        return ComBoundary([&]() -> HRESULT {
            if (!session_->Transport())
                return ACC_E_NOT_CONNECTED;
            // Taking the direct connection takes the conversation too.
            if (offered_)
                session_->AcceptImSession(this);
            // direct_ is set to Connecting before the connector exists, for the same reason as in
            // UpgradeToDirect.
            direct_ = Direct::Connecting;
            MakeConnector();
            // proposal_ is the one stored by OfferDirect.
            connector_->Accept(proposal_);
            return S_OK;
        });
    }
    // A session this client opened, or one accepted before, is ready already.
    if (!offered_)
        return S_FALSE;
    return ComBoundary([&]() -> HRESULT {
        session_->AcceptImSession(this);
        return S_OK;
    });
}

std::vector<ComPtr<CAccIm>> CAccImSession::TakeHeld()
{
    // offered_ is cleared and the held messages are handed over, leaving held_ empty, so a second
    // call gets nothing.
    offered_ = false;
    std::vector<ComPtr<CAccIm>> held;
    held.swap(held_);
    return held;
}

HRESULT STDMETHODCALLTYPE CAccImSession::Reject(long)
{
    // A pending direct offer is declined over the server before the session closes. The reason
    // argument is not used. Without an offer this is just Close.
    if (direct_ == Direct::Offered)
        SendDirectCancel(oscar::rdv::reason::kDeclined);
    return Close();
}

HRESULT STDMETHODCALLTYPE CAccImSession::Close()
{
    // Closing a second time, or after Detach, returns S_FALSE.
    if (!session_ || closed_)
        return S_FALSE;
    return ComBoundary([&]() -> HRESULT {
        // A direct connection still being agreed on is called off over the server.
        if (direct_ == Direct::Proposing || direct_ == Direct::Connecting || direct_ == Direct::Offered)
            SendDirectCancel(oscar::rdv::reason::kUnspecified);
        // The cancel must come first: StopDirect sets directCookie_ to 0, and SendDirectCancel
        // sends nothing when the cookie is 0.
        StopDirect();
        session_->CloseImSession(this);
        return S_OK;
    });
}

// A message's items travel inside its one frame, which cannot be cut short
// without leaving the stream mid-frame: cancelling them ends the direct
// connection, and the conversation goes on over the server.
HRESULT STDMETHODCALLTYPE CAccImSession::CancelSendingItems()
{
    // There is nothing to cancel unless a direct connection is joined and sending.
    if (direct_ != Direct::Connected || !connection_->Sending())
        return S_FALSE;
    return ComBoundary([&]() -> HRESULT {
        // The conversation drops back to the server and reports Ready with ACC_E_CONNECTION_LOST.
        FallBack(ACC_E_CONNECTION_LOST);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CAccImSession::CancelReceivingItems()
{
    // The same as CancelSendingItems, but for items being received.
    if (direct_ != Direct::Connected || !connection_->Receiving())
        return S_FALSE;
    return ComBoundary([&]() -> HRESULT {
        FallBack(ACC_E_CONNECTION_LOST);
        return S_OK;
    });
}

// ---------------------------------------------------------------------------
// Direct IM

void CAccImSession::RaiseState(long state, HRESULT result)
{
    // Nothing is raised once the session is detached. The event carries the account, this session,
    // the state and the result.
    if (!session_)
        return;
    session_->Raise(AccEvent::SecondarySessionState, {CVariant::Object(session_->Dispatch()), CVariant::Object(this),
                                                      CVariant::Int(state), CVariant::Int(result)});
}

void CAccImSession::MakeConnector()
{
    CPeerConnector::Handlers handlers;
    // Rendezvous blocks go to the remote user through the server transport. directCookie_ is read
    // when the block is sent, not when the handler is made. A block is dropped if the session is
    // detached or has no transport.
    handlers.send = [this](const oscar::rdv::Rendezvous& block) {
        ITransport* transport = session_ ? session_->Transport() : nullptr;
        if (transport)
            transport->SendRendezvous(remote_->Name(), directCookie_, oscar::rdv::Encode(block));
    };
    handlers.trying = [this](PeerPath path) {
        // A path with value 1 raises ConnectingDirect itself; a path with value 2 raises the state
        // after it.
        RaiseState(AccFileXferState::ConnectingDirect + static_cast<long>(path) - 1, S_OK);
    };
    handlers.connected = [this](SocketHandle socket, PeerPath path, std::vector<uint8_t> leftover) {
        OnDirectConnected(socket, path, std::move(leftover));
    };
    handlers.failed = [this](HRESULT) {
        // The cancel goes out while the cookie is still set; FallBack then clears it.
        SendDirectCancel(oscar::rdv::reason::kTimeout);
        FallBack(ACC_E_CONNECTION_LOST);
    };
    // The handlers capture this without a reference. StopDirect stops the connector before it is
    // released.
    connector_ = std::make_unique<CPeerConnector>(session_->Loop(), session_->PeerSettingsNow(), directCookie_,
                                                  oscar::rdv::kDirectImCapability, std::move(handlers));
}

void CAccImSession::OfferDirect(const oscar::rdv::Rendezvous& proposal)
{
    // The proposal is kept for Accept. Its cookie becomes this session's, so later cancels and
    // frames match it.
    proposal_ = proposal;
    directCookie_ = proposal.cookie;
    direct_ = Direct::Offered;
    // Only the offer is reported here; nothing connects until Accept or UpgradeToDirect.
    RaiseState(AccSecondaryState::Offered, S_OK);
}

void CAccImSession::OnDirectRendezvous(const oscar::rdv::Rendezvous& block)
{
    if (block.type == oscar::rdv::type::kCancel) {
        // Once joined, a cancel is ignored.
        if (direct_ == Direct::Connected)
            return;   // joined already: the connection itself says when it ends
        // Both flags are read before StopDirect resets direct_.
        const bool offered = direct_ == Direct::Offered;
        const bool declined = direct_ == Direct::Proposing && block.cancelReason == oscar::rdv::reason::kDeclined;
        // For example: an offer withdrawn on a conversation that is still offered gives Offered
        // with ACC_E_CANCELLED; our proposal declined gives Ready with ACC_E_DECLINED; any other
        // cancel gives Ready with ACC_E_CONNECTION_LOST.
        StopDirect();
        // An offer withdrawn: nothing is left to ask. A proposal turned
        // down or given up by the other end: the session stays a plain IM.
        RaiseState(offered && offered_ ? AccSecondaryState::Offered : AccSecondaryState::Ready,
                   offered ? ACC_E_CANCELLED : declined ? ACC_E_DECLINED : ACC_E_CONNECTION_LOST);
        return;
    }
    // Every other block goes to the connector. A block that arrives when there is no connector is
    // dropped.
    if (connector_)
        connector_->OnRendezvous(block);
}

void CAccImSession::OnDirectUnreachable(HRESULT result)
{
    // This matters only while proposing or connecting. An offer or a joined connection ignores it.
    if (direct_ != Direct::Proposing && direct_ != Direct::Connecting)
        return;
    StopDirect();
    // Only ACC_E_RECIPIENT_OFFLINE is passed through; every other result is reported as
    // ACC_E_CONNECTION_LOST.
    RaiseState(AccSecondaryState::Ready, result == ACC_E_RECIPIENT_OFFLINE ? result : ACC_E_CONNECTION_LOST);
}

void CAccImSession::OnDirectConnected(SocketHandle socket, PeerPath, std::vector<uint8_t> leftover)
{
    CDirectImConnection::Handlers handlers;
    handlers.message = [this](const oscar::odc::Header& header, oscar::odc::Message message) {
        OnDirectMessage(header, std::move(message));
    };
    handlers.typing = [this](uint16_t flags) {
        if (!session_)
            return;
        // If both bits are set, Typing wins.
        const long state = flags & oscar::odc::flag::kTyping        ? AccTyping::Typing
                           : flags & oscar::odc::flag::kTextEntered ? AccTyping::TextEntered
                                                                    : AccTyping::None;
        session_->Raise(AccEvent::TypingChange, {CVariant::Object(session_->Dispatch()), CVariant::Object(this),
                                                 CVariant::Object(remote_.Get()), CVariant::Int(state)});
    };
    handlers.ended = [this](HRESULT) { FallBack(ACC_E_CONNECTION_LOST); };
    // The connection is given the cookie and the remote name, normalised and narrowed.
    connection_ = std::make_unique<CDirectImConnection>(session_->Loop(), directCookie_,
                                                        Narrow(NormalizeScreenName(remote_->Name())),
                                                        std::move(handlers));
    // The state is Connected and typing is reset before Start, so anything Start delivers is
    // handled as a joined session.
    direct_ = Direct::Connected;
    typingSent_ = AccTyping::None;
    connection_->Start(socket, std::move(leftover));
    // Joining is reported as Ready with S_OK.
    RaiseState(AccSecondaryState::Ready, S_OK);
}

void CAccImSession::FallBack(HRESULT result)
{
    // Once direct_ is None this does nothing, so a path that ends twice is reported only once.
    if (direct_ == Direct::None)
        return;
    StopDirect();
    typingSent_ = AccTyping::None;
    RaiseState(AccSecondaryState::Ready, result);
}

void CAccImSession::StopDirect()
{
    direct_ = Direct::None;
    directCookie_ = 0;
    if (connection_)
        connection_->Close();
    if (connector_)
        connector_->Stop();
    // Either may be on the stack (this runs from their handlers): they go
    // from a posted task.
    if (session_ && (connection_ || connector_)) {
        // Ownership moves into shared pointers captured by an empty task. The objects are
        // destroyed when that task runs and is discarded, after the current handler has returned.
        // Without a session there is no loop, so they are reset at once.
        std::shared_ptr<CDirectImConnection> connection(std::move(connection_));
        std::shared_ptr<CPeerConnector> connector(std::move(connector_));
        session_->Loop()->Post([connection, connector] {});
    }
    connection_.reset();
    connector_.reset();
}

void CAccImSession::SendDirectCancel(uint16_t reason)
{
    ITransport* transport = session_ ? session_->Transport() : nullptr;
    // A cancel needs a transport and a cookie other than 0. Callers send it before StopDirect
    // clears the cookie.
    if (!transport || directCookie_ == 0)
        return;
    oscar::rdv::Rendezvous cancel;
    cancel.type = oscar::rdv::type::kCancel;
    cancel.cookie = directCookie_;
    cancel.capability = oscar::rdv::kDirectImCapability;
    cancel.cancelReason = reason;
    transport->SendRendezvous(remote_->Name(), directCookie_, oscar::rdv::Encode(cancel));
}

HRESULT CAccImSession::SendDirectIm(IAccIm* original)
{
    // The client's own message object goes out as it is, so that the item
    // events name the message it holds; one made elsewhere is copied.
    ComPtr<CAccIm> message = CAccIm::Own(original);
    if (!message) {
        std::wstring html;
        CVariant content = CVariant::Object(original);
        if (!ContentToHtml(content.Get(), html))
            return E_INVALIDARG;
        message = CAccIm::Make(html, L"text/html");
    }
    oscar::odc::Message frameMessage;
    frameMessage.html = Narrow(message->Html());
    // total counts the HTML bytes plus all item bytes and is checked after each chunk, so an
    // oversized item stops being read as soon as the limit is passed.
    size_t total = frameMessage.html.size();
    for (const auto& [name, stream] : message->AttachedItems()) {
        oscar::odc::Item item;
        item.id = Narrow(name);
        // One bad item id refuses the whole message before anything is sent.
        if (!oscar::odc::ValidItemId(item.id))
            return E_INVALIDARG;
        // Each stream is read from its start position. If get_StartPosition fails, start stays 0.
        ULONGLONG start = 0;
        stream->get_StartPosition(&start);
        stream->Seek(static_cast<LONGLONG>(start), STREAM_SEEK_SET, nullptr);
        uint8_t buffer[64 * 1024];
        for (;;) {
            ULONG read = 0;
            HRESULT hr = stream->Read(buffer, sizeof buffer, &read);
            if (FAILED(hr))
                return hr;
            // A read of zero bytes ends the item.
            if (read == 0)
                break;
            total += read;
            if (total > oscar::odc::kMaxPayload)
                return ACC_E_MESSAGE_TOO_LARGE;
            item.data.insert(item.data.end(), buffer, buffer + read);
        }
        frameMessage.items.push_back(std::move(item));
    }
    const uint16_t flags = message->Flags() & AccImFlags::AutoResponse ? oscar::odc::flag::kAutoResponse : 0;
    oscar::Bytes frame;
    if (!oscar::odc::EncodeMessage(directCookie_, session_->LocalScreenName(), flags, frameMessage, frame))
        return frame.empty() && total > oscar::odc::kMaxPayload ? ACC_E_MESSAGE_TOO_LARGE : E_INVALIDARG;
    // This keeps the session alive through Send and the events that follow, which run client code.
    ComPtr<CAccImSession> keep(this);
    // If Send refuses the frame, no event is raised.
    if (!connection_->Send(frame))
        return ACC_E_CONNECTION_LOST;
    ComPtr<CAccUser> local = session_->LocalUser();
    IDispatch* account = session_->Dispatch();
    session_->Raise(AccEvent::MessageSent, {CVariant::Object(account), CVariant::Object(this),
                                            CVariant::Object(local.Get()), CVariant::Object(message.Get())});
    session_->Raise(AccEvent::SendResult, {CVariant::Object(account), CVariant::Object(this),
                                           CVariant::Object(remote_.Get()), CVariant::Object(message.Get()),
                                           CVariant::Int(S_OK)});
    // The whole frame was handed to the connection at once, so each item's progress and the
    // items-done event are raised straight away.
    if (!message->AttachedItems().empty()) {
        for (const auto& [name, stream] : message->AttachedItems())
            session_->Raise(AccEvent::DirectItemProgress,
                            {CVariant::Object(account), CVariant::Object(this), CVariant::Object(message.Get()),
                             CVariant::Text(name), CVariant::Object(stream.Get())});
        session_->Raise(AccEvent::SentItemsDone,
                        {CVariant::Object(account), CVariant::Object(this), CVariant::Object(message.Get())});
    }
    return S_OK;
}

void CAccImSession::OnDirectMessage(const oscar::odc::Header& header, oscar::odc::Message frameMessage)
{
    if (!session_)
        return;
    // Only the auto-response bit is carried into the message flags.
    long flags = header.flags & oscar::odc::flag::kAutoResponse ? static_cast<long>(AccImFlags::AutoResponse) : 0L;
    ComPtr<CAccIm> message = CAccIm::Make(Wide(frameMessage.html), L"text/html", flags);
    std::vector<std::pair<std::wstring, ComPtr<IAccStream>>> items;
    for (const oscar::odc::Item& item : frameMessage.items) {
        ComPtr<IAccStream> stream;
        // An item whose stream cannot be made is skipped and not reported.
        if (FAILED(CAccStream::FromBytes(item.data.data(), item.data.size(), &stream)))
            continue;
        std::wstring name = Wide(item.id);
        BSTR itemName = SysAllocString(name.c_str());
        // Attaching the stream makes it count in the message's ItemCount and AttachedItems. The
        // separate list is kept for the events below.
        message->AttachStream(itemName, stream.Get());
        SysFreeString(itemName);
        items.emplace_back(name, stream);
    }
    IDispatch* account = session_->Dispatch();
    session_->Raise(AccEvent::MessageReceived, {CVariant::Object(account), CVariant::Object(this),
                                                CVariant::Object(remote_.Get()), CVariant::Object(message.Get())});
    // MessageReceived comes first, then one DirectItemData per item, then ReceivedItemsDone, but
    // only if there were items.
    if (items.empty())
        return;
    for (const auto& [name, stream] : items)
        session_->Raise(AccEvent::DirectItemData, {CVariant::Object(account), CVariant::Object(this),
                                                   CVariant::Object(message.Get()), CVariant::Text(name),
                                                   CVariant::Object(stream.Get())});
    session_->Raise(AccEvent::ReceivedItemsDone,
                    {CVariant::Object(account), CVariant::Object(this), CVariant::Object(message.Get())});
}

HRESULT CAccImSession::GetProperty(long id, VARIANT* value)
{
    switch (id) {
    case AccImSessionProp::Session:
        // Once detached, this returns S_OK without writing to value.
        return session_ ? CVariant::Object(session_->Dispatch()).CopyTo(value) : S_OK;
    case AccImSessionProp::Type:
        return CVariant::Int(AccSecondaryType::Im).CopyTo(value);
    case AccImSessionProp::State: {
        // Closed wins when the session is closed, detached or offline; next comes Offered, for a
        // pending conversation or direct offer; otherwise the state is Ready.
        long state = closed_ || !session_ || !session_->Online() ? AccSecondaryState::Closed
            : offered_ || direct_ == Direct::Offered             ? AccSecondaryState::Offered
                                                                 : AccSecondaryState::Ready;
        return CVariant::Int(state).CopyTo(value);
    }
    case AccImSessionProp::InviteText:
    case AccImSessionProp::RoomName:
        return CVariant::Text(L"").CopyTo(value);
    case AccImSessionProp::RemotePresence:
        return CVariant::Int(remote_->Presence()).CopyTo(value);
    case AccImSessionProp::RemoteName:
        return CVariant::Text(remote_->Name()).CopyTo(value);
    case AccImSessionProp::Members: {
        // The local user comes first when there is one, then the remote user.
        ComPtr<CAccUser> local = session_ ? session_->LocalUser() : nullptr;
        std::vector<IDispatch*> members;
        if (local)
            members.push_back(local.Get());
        members.push_back(remote_.Get());
        return CVariant::ObjectArray(members).CopyTo(value);
    }
    case AccImSessionProp::Mode:
        return CVariant::Int(direct_ == Direct::Connected ? AccImMode::DirectIm : AccImMode::Im).CopyTo(value);
    case AccImSessionProp::OfferedMode:
        return CVariant::Int(direct_ == Direct::Offered ? AccImMode::DirectIm : AccImMode::Im).CopyTo(value);
    case AccImSessionProp::ItemsPending:
        // Items count as pending only while a direct connection is joined.
        return CVariant::Bool(direct_ == Direct::Connected && (connection_->Sending() || connection_->Receiving()))
            .CopyTo(value);
    case AccImSessionProp::RealTime:
    case AccImSessionProp::RealTimeText:
        return CVariant::Bool(false).CopyTo(value);
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

} // namespace AIMCC
