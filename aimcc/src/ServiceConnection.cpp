/*
 * Takes one secondary service connection through its states. Start sends the service request over
 * BOS and arms a watchdog. OnBosSnac picks out the answer by its request id, and OnRedirect opens
 * a FLAP connection to the host it names. OnFrame signs on there with the redirect's cookie, and
 * OnSnac walks the start-up until Ready, after which SNACs go straight to the owner. End is the
 * one path that reports; Close and Retire end without a word, and both the socket and a retired
 * object are released from posted tasks.
 */
#include "aimcc/src/ServiceConnection.h"

#include "aimcc/include/AccCore.h"

#include "aimcc/oscar/Bucp.h"

namespace AIMCC {

namespace os = oscar::oservice;

namespace {

// How long the redirect and the start-up may take.
const UINT kAnswerTimeoutMs = 30000;

} // namespace

CServiceConnection::CServiceConnection(std::shared_ptr<CEventWindow> loop, uint16_t foodGroup,
                                       oscar::TlvList requestTlvs, Handlers handlers)
    : loop_(std::move(loop)), foodGroup_(foodGroup), requestTlvs_(std::move(requestTlvs)),
      handlers_(std::move(handlers))
{
}

CServiceConnection::~CServiceConnection()
{
    *alive_ = false;
    StopWatch();
    DropConnection();
}

void CServiceConnection::DropConnection()
{
    if (!connection_)
        return;
    connection_->Close();
    // Its own callback may be running now: it goes from a posted task.
    std::shared_ptr<CFlapConnection> closing(std::move(connection_));
    // The empty task holds the last reference, so the connection is destroyed when the queue runs
    // it, after the callback that may be on the stack now has returned.
    loop_->Post([closing] {});
}

void CServiceConnection::Watch()
{
    StopWatch();
    std::weak_ptr<bool> alive = alive_;
    // The timer holds only a weak handle to alive_; if the object has died, lock fails or the flag
    // reads false and the callback does nothing.
    watchdog_ = loop_->StartTimer(kAnswerTimeoutMs, [this, alive] {
        auto live = alive.lock();
        if (!live || !*live)
            return;
        StopWatch();
        // The time-out only counts while the redirect or the start-up is under way; a connection
        // that reached Ready is left alone.
        if (state_ != State::Ready)
            End(ACC_E_CONNECT_TIMEOUT);
    });
}

void CServiceConnection::StopWatch()
{
    if (watchdog_) {
        loop_->StopTimer(watchdog_);
        watchdog_ = 0;
    }
}

void CServiceConnection::Start()
{
    // A second Start, or one after the end, does nothing, so the service request goes out at most
    // once.
    if (state_ != State::Idle)
        return;
    state_ = State::Requested;
    Watch();
    // The id BOS gives the request is kept, so that OnBosSnac can tell this connection's answer
    // from every other SNAC on the shared BOS connection.
    serviceRequest_ = handlers_.sendOnBos(oscar::MakeSnac(os::ServiceRequest{foodGroup_, requestTlvs_}, 0));
}

bool CServiceConnection::OnBosSnac(const oscar::Snac& snac)
{
    // Returning false lets the caller offer the SNAC elsewhere; only the answer to serviceRequest_
    // while Requested is taken.
    if (state_ != State::Requested || snac.requestId != serviceRequest_)
        return false;
    if (snac.Is(os::kServiceResponse)) {
        OnRedirect(snac);
        return true;
    }
    if (snac.subgroup == oscar::kSubgroupError) {
        End(ACC_E_SERVICE_UNAVAILABLE);
        return true;
    }
    // A matching SNAC of any other kind is not taken, and the request stays open until the
    // watchdog ends it.
    return false;
}

void CServiceConnection::OnRedirect(const oscar::Snac& snac)
{
    os::ServiceResponse redirect;
    std::string host;
    uint16_t port = 0;
    // A redirect for another food group, or an address that does not split into host and port,
    // ends the connection as a protocol error.
    if (!os::Decode(snac.body, redirect) || redirect.foodGroup != foodGroup_
        || !oscar::bucp::SplitHostPort(redirect.address, host, port)) {
        End(ACC_E_PROTOCOL_ERROR);
        return;
    }
    state_ = State::Starting;
    connection_ = std::make_unique<CFlapConnection>(loop_);
    CFlapConnection::Handlers handlers;
    // The cookie is copied into the frame handler, because the decoded redirect is gone by the
    // time the server's sign-on frame arrives.
    oscar::Bytes cookie = redirect.cookie;
    handlers.frame = [this, cookie](oscar::FlapFrame& frame) { OnFrame(frame, cookie); };
    handlers.ended = [this](HRESULT result) { End(result); };
    HRESULT hr = connection_->Connect(host, port, std::move(handlers));
    if (FAILED(hr))
        End(hr);
}

void CServiceConnection::OnFrame(oscar::FlapFrame& frame, const oscar::Bytes& cookie)
{
    if (frame.channel == oscar::flap::kSignon) {
        oscar::SignonFrame signon;
        signon.tlvs.Add(oscar::signon::kTagCookie, cookie);
        // The server's sign-on frame is answered with the redirect's cookie alone.
        connection_->Send(oscar::flap::kSignon, oscar::Encode(signon));
        return;
    }
    if (frame.channel == oscar::flap::kSignoff) {
        End(ACC_E_CONNECTION_LOST);
        return;
    }
    // Frames on any other channel are dropped without a word.
    if (frame.channel != oscar::flap::kData)
        return;
    oscar::Snac snac;
    if (!oscar::DecodeSnac(frame.payload, snac)) {
        End(ACC_E_PROTOCOL_ERROR);
        return;
    }
    OnSnac(snac);
}

void CServiceConnection::OnSnac(const oscar::Snac& snac)
{
    // Once Ready, every SNAC goes to the owner; the start-up SNACs below only count before then.
    if (state_ == State::Ready) {
        if (handlers_.snac)
            handlers_.snac(snac);
        return;
    }
    if (snac.Is(os::kHostOnline)) {
        os::ClientVersions versions;
        // Asks for version 4 of the generic service group and version 1 of this connection's own
        // group; the client-online entries below name the same pair.
        versions.versions = {{oscar::foodgroup::kOservice, 4}, {foodGroup_, 1}};
        Send(oscar::MakeSnac(versions, 0));
    } else if (snac.Is(os::kHostVersions)) {
        Send(oscar::MakeEmptySnac(os::kRateParamsQuery, 0));
    } else if (snac.Is(os::kRateParamsReply)) {
        os::RateParamsReply rates;
        if (!os::Decode(snac.body, rates)) {
            End(ACC_E_PROTOCOL_ERROR);
            return;
        }
        os::RateParamsSubscribe subscribe;
        // Subscribes to every rate class the server listed, by its id.
        for (const os::RateClass& rateClass : rates.classes)
            subscribe.classIds.push_back(rateClass.id);
        Send(oscar::MakeSnac(subscribe, 0));
        os::ClientOnline online;
        online.entries.push_back(os::ClientOnlineEntry{oscar::foodgroup::kOservice, 4, 0x0110, 0x164F});
        online.entries.push_back(os::ClientOnlineEntry{foodGroup_, 1, 0x0110, 0x164F});
        // The client-online SNAC follows the subscription at once, with no reply awaited, and the
        // connection is declared Ready right after it.
        Send(oscar::MakeSnac(online, 0));
        state_ = State::Ready;
        StopWatch();
        // ready runs last, after the state and the watchdog are settled, so the owner may send at
        // once or even destroy the object from it.
        if (handlers_.ready)
            handlers_.ready();
    }
}

uint32_t CServiceConnection::Send(oscar::Snac snac)
{
    // Ids run from 1 up to one below kServerRequestId and then wrap back to 1, so 0 is never
    // handed out and ids stay out of the server's range.
    uint32_t id = nextRequest_++;
    if (nextRequest_ >= oscar::kServerRequestId)
        nextRequest_ = 1;
    snac.requestId = id;
    // Without a connection (before the redirect or after Close) the SNAC is dropped but still uses
    // up an id.
    if (connection_)
        connection_->SendSnac(snac);
    return id;
}

void CServiceConnection::Close()
{
    StopWatch();
    // State goes to Ended before the socket is dropped, so End called from a callback the close
    // sets off reports nothing.
    state_ = State::Ended;
    DropConnection();
}

void CServiceConnection::Retire(std::unique_ptr<CServiceConnection> connection)
{
    if (!connection)
        return;
    connection->Close();
    // The loop is copied out before the object is moved into the shared pointer it is released
    // with.
    const std::shared_ptr<CEventWindow> loop = connection->loop_;
    std::shared_ptr<CServiceConnection> closing(std::move(connection));
    // Destruction waits for the posted task, so Retire called from this connection's own handler
    // does not free it while that handler still runs.
    loop->Post([closing] {});
}

void CServiceConnection::End(HRESULT result)
{
    // Reports at most once: a second End, or one after Close, returns at once.
    if (state_ == State::Ended)
        return;
    Close();
    // The owner may destroy this object from the handler.
    auto ended = handlers_.ended;
    if (ended)
        ended(result);
}

} // namespace AIMCC
