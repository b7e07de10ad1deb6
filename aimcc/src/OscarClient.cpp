/*
 * Implements the OSCAR transport of one account: a login connection that runs the BUCP challenge
 * and hashed-password login, then a service connection opened with the cookie the login returned,
 * which runs the start-up until the buddy list has loaded and the client is online. Every outgoing
 * SNAC on the service connection goes through Send, which keeps one FIFO queue paced by the rate
 * limiter and held while the server pauses or moves the session. The request ids and cookies Send
 * hands out key the maps through which acknowledgements, errors and replies reach the caller's
 * tokens. Buddy-list edits change the local list at once and fall back to a snapshot when the
 * server refuses. bart_ and chat_ see each service SNAC first, a separate ADMIN connection handles
 * screen-name formatting, and the shared alive_ flag keeps timers and posted tasks from touching a
 * destroyed client.
 */
#include "aimcc/src/OscarClient.h"

#include "aimcc/include/AccCore.h"
#include "aimcc/src/OscarResults.h"
#include "aimcc/src/Utf8.h"

#include "aimcc/oscar/Bart.h"
#include "aimcc/oscar/Admin.h"
#include "aimcc/oscar/Bucp.h"
#include "aimcc/oscar/Buddy.h"
#include "aimcc/oscar/Chat.h"
#include "aimcc/oscar/Icbm.h"
#include "aimcc/oscar/Locate.h"
#include "aimcc/oscar/Rendezvous.h"
#include "aimcc/oscar/Oservice.h"
#include "aimcc/oscar/ScreenName.h"

#include <algorithm>
#include <climits>

namespace AIMCC {

namespace fb = oscar::feedbag;

namespace {

// A sign-on that has not reached "online" by then has failed.
const UINT kSignOnTimeoutMs = 30000;

// The food groups and versions this client speaks.
const oscar::oservice::FoodGroupVersion kVersions[] = {
    {oscar::foodgroup::kOservice, 4}, {oscar::foodgroup::kLocate, 1}, {oscar::foodgroup::kBuddy, 1},
    {oscar::foodgroup::kIcbm, 1},     {oscar::foodgroup::kFeedbag, 4},
};

// Messages that may wait in the send queue for their rate class; a send
// past this is refused at once, so that the user hears of it instead of
// watching a message wait for minutes.
const size_t kMaxWaitingIms = 64;

// Milliseconds since boot; the limiter gets this same clock in Wait, Sent, SetClasses and Apply,
// so all the times it compares share one base.
uint64_t NowMs()
{
    return GetTickCount64();
}

// What the ADMIN connection speaks.
const oscar::oservice::FoodGroupVersion kAdminVersions[] = {
    {oscar::foodgroup::kOservice, 4},
    {oscar::foodgroup::kAdmin, 1},
};

// Profile and away texts go out as UTF-8.
const char kTextMime[] = "text/aolrtf; charset=\"utf-8\"";

// Profile and away texts arrive in the charset their MIME type names.
std::wstring DecodeText(const std::optional<std::string>& mime, const std::string& bytes)
{
    // The MIME type is matched case-insensitively and by substring, so a type that names the
    // charset anywhere selects it; a missing type falls through to Wide. For unicode-2-0 the bytes
    // are big-endian 16-bit units: 0x00 0x41 0x00 0x42 gives L"AB", and an odd final byte is
    // dropped because the loop needs both bytes of a pair.
    std::string type = mime.value_or("");
    std::transform(type.begin(), type.end(), type.begin(), [](char c) { return static_cast<char>(tolower(c)); });
    if (type.find("unicode-2-0") != std::string::npos) {
        std::wstring out;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            out += static_cast<wchar_t>((static_cast<uint8_t>(bytes[i]) << 8) | static_cast<uint8_t>(bytes[i + 1]));
        return out;
    }
    if (type.find("iso-8859-1") != std::string::npos) {
        std::wstring out;
        for (char c : bytes)
            out += static_cast<wchar_t>(static_cast<uint8_t>(c));
        return out;
    }
    return Wide(bytes);
}

// Builds the caller-facing record from a server user block; fields the block lacks keep the
// defaults of UserInfo.
UserInfo ToUserInfo(const oscar::UserInfo& info)
{
    namespace bart = oscar::bart;
    UserInfo out;
    out.screenName = Wide(info.screenName);
    out.userClass = info.Flags();
    // Away when either the user flags say so or the status word carries the away bit; a missing
    // status counts as 0, which carries no bits.
    out.away = info.IsAway() || (info.Status().value_or(0) & oscar::userinfo::kStatusAway);
    if (std::optional<uint16_t> idle = info.tlvs.U16(oscar::userinfo::kTagIdleMinutes))
        out.idleMinutes = *idle;
    out.signOnTime = info.SignonTime().value_or(0);
    // Each capability is formatted and wrapped in braces, so the caller receives the textual GUID
    // form rather than raw bytes.
    for (const oscar::Capability& cap : info.Capabilities())
        out.capabilities.push_back(L"{" + Wide(oscar::FormatCapability(cap)) + L"}");
    std::vector<bart::Id> ids;
    if (const oscar::Tlv* tlv = info.tlvs.Find(oscar::userinfo::kTagBartIds))
        bart::DecodeIds(tlv->value, ids);   // a malformed list reads as none
    // Status text and link come inline in their ids and are decoded here; when the list holds two
    // of one kind the later one wins. Of the other ids only those without the data flag and with a
    // hash become references the caller can fetch later.
    for (const bart::Id& id : ids) {
        if (id.type == bart::type::kStatusText || id.type == bart::type::kStatusLink) {
            std::optional<std::string> text = bart::DecodeInline(id);
            if (!text)
                continue;
            bool link = id.type == bart::type::kStatusLink;
            (link ? out.hasStatusLink : out.hasStatusText) = true;
            (link ? out.statusLink : out.statusText) = Wide(*text);
        } else if (!(id.flags & bart::flag::kData) && !id.hash.empty()) {
            out.items.push_back(BartRef{id.type, id.flags, id.hash});
        }
    }
    return out;
}

// Unknown typing events read as not typing, so a value this client does not know clears the
// indicator instead of leaving it set.
long TypingState(uint16_t event)
{
    switch (event) {
    case oscar::icbm::typing::kBegun:
        return AccTyping::Typing;
    case oscar::icbm::typing::kPaused:
        return AccTyping::TextEntered;
    default:
        return AccTyping::None;
    }
}

// The reverse mapping: any state other than the two known ones is sent as finished.
uint16_t TypingEvent(long state)
{
    switch (state) {
    case AccTyping::Typing:
        return oscar::icbm::typing::kBegun;
    case AccTyping::TextEntered:
        return oscar::icbm::typing::kPaused;
    default:
        return oscar::icbm::typing::kFinished;
    }
}

// The TLVs of a signoff frame: an error code on a refused login, a reason
// when the server ends a session.
oscar::TlvList SignoffTlvs(const oscar::FlapFrame& frame)
{
    // The whole payload of the signoff frame is read as TLVs; the callers pick the error code or
    // the reason out of it.
    oscar::ByteReader reader(frame.payload);
    return oscar::ReadTlvRest(reader);
}

// Moves or inserts `id` at `position` after removing every copy of it already there. With order
// {5,7,9}: id 7 at 0 gives {7,5,9}; id 7 at 5 first becomes {5,9}, then 5 is past the end (size 2)
// and is clamped to 2, giving {5,9,7}. A negative position also appends.
std::vector<uint16_t> InsertAt(std::vector<uint16_t> order, uint16_t id, long position)
{
    order.erase(std::remove(order.begin(), order.end(), id), order.end());
    if (position < 0 || position > static_cast<long>(order.size()))
        position = static_cast<long>(order.size());
    order.insert(order.begin() + position, id);
    return order;
}

// Order-sensitive comparison that also requires equal length (the four-iterator std::equal), so
// the same TLVs in a different order count as different.
bool SameTlvs(const oscar::TlvList& a, const oscar::TlvList& b)
{
    return std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end(),
                      [](const oscar::Tlv& x, const oscar::Tlv& y) { return x.tag == y.tag && x.value == y.value; });
}

// Removes every occurrence of `id`; an id not present leaves the order unchanged.
std::vector<uint16_t> Without(std::vector<uint16_t> order, uint16_t id)
{
    order.erase(std::remove(order.begin(), order.end(), id), order.end());
    return order;
}

} // namespace

// The lambdas handed to bart_ and chat_ capture this, so those helpers send through this client's
// own queue and limiter and must not outlive it; the chat helper consults the buddy list for
// blocking via list_.Allows.
COscarClient::COscarClient(std::shared_ptr<CEventWindow> loop, ITransportEvents& events)
    : loop_(std::move(loop)), events_(events)
{
    // Message cookies only need to differ between this client's messages.
    nextCookie_ = (static_cast<uint64_t>(GetTickCount()) << 32) | GetCurrentProcessId();
    // The cookie mixes the tick count and process id into the high and low halves; later cookies
    // are taken with ++nextCookie_, so they stay distinct within this client.
    CBartConnection::Host host;
    host.sendOnBos = [this](oscar::Snac snac) { return Send(std::move(snac)); };
    host.downloaded = [this](uint32_t token, HRESULT result, const oscar::Bytes& data) {
        events_.OnBartData(token, result, data);
    };
    bart_ = std::make_unique<CBartConnection>(loop_, std::move(host));
    chat_ = std::make_unique<CChatClient>(
        loop_, events_,
        CChatClient::Host{[this](oscar::Snac snac) { return Send(std::move(snac)); }, [this] { return ++nextCookie_; },
                          [this](const std::string& name) { return list_.Allows(name); }});
}

// Clearing the shared flag first makes every timer callback and posted task that holds a weak copy
// of alive_ return without touching the freed client.
COscarClient::~COscarClient()
{
    *alive_ = false;
    StopTimers();
}

// Each timer field is zeroed after stopping, which is how StartKeepAlive and Drain tell that no
// timer of that kind is running.
void COscarClient::StopTimers()
{
    for (UINT_PTR* timer : {&timeout_, &keepAlive_, &drainTimer_}) {
        if (*timer)
            loop_->StopTimer(*timer);
        *timer = 0;
    }
}

// ---------------------------------------------------------------------------
// Sign-on
// ---------------------------------------------------------------------------

HRESULT COscarClient::SignOn(const SignOnSettings& settings)
{
    // Only an idle client signs on; if Connect fails the phase stays Idle, so SignOn can be called
    // again.
    if (phase_ != Phase::Idle)
        return E_UNEXPECTED;
    settings_ = settings;
    login_ = std::make_unique<CFlapConnection>(loop_);
    CFlapConnection::Handlers handlers;
    handlers.frame = [this](oscar::FlapFrame& frame) { OnLoginFrame(frame); };
    // This handler also runs when the login connection drops after the redirect step has retired
    // it only if the connection still reports; once the phase is Ended, Fail ignores it.
    handlers.ended = [this](HRESULT result) {
        // Connecting to the login host is the first step; anything else
        // ending the login connection early is the server's doing.
        Fail(result == ACC_E_CONNECTION_LOST ? ACC_E_SERVER_CLOSED : result);
    };
    HRESULT hr = login_->Connect(Narrow(settings.host), settings.port, std::move(handlers));
    if (FAILED(hr))
        return hr;
    phase_ = Phase::Login;
    std::weak_ptr<bool> alive = alive_;
    // The timeout callback checks both the alive flag and the phase, so it does nothing once the
    // client is destroyed or online; FinishStartUp also stops it on reaching Online.
    timeout_ = loop_->StartTimer(kSignOnTimeoutMs, [this, alive] {
        auto live = alive.lock();
        if (live && *live && phase_ != Phase::Online)
            Fail(ACC_E_CONNECT_TIMEOUT);
    });
    return S_OK;
}

void COscarClient::SignOff()
{
    // Setting Ended first makes any Fail raised by the closes below return at once, so a sign-off
    // reports no Offline state. Queued messages are dropped without OnSendResult, unlike in
    // FailSends.
    phase_ = Phase::Ended;
    StopTimers();
    // Nothing is reported after this; the session answers what it still
    // waits for itself.
    queue_.clear();
    // CloseAdmin clears a pending format request without calling FormatDone, so the caller hears
    // nothing about it.
    CloseAdmin();
    // The signoff frame is sent before the close so the server learns the session ended on
    // purpose.
    if (service_) {
        service_->Send(oscar::flap::kSignoff, {});
        service_->Close();
    }
    if (login_)
        login_->Close();
    bart_->Close();
    chat_->Close();
}

// Reports each waiting message exactly once: those still in the queue with ACC_E_NOT_CONNECTED,
// since they never left, and those sent but unconfirmed with ACC_E_CONNECTION_LOST.
void COscarClient::FailSends()
{
    // What was still waiting to go did not go: each message hears so.
    for (const oscar::Snac& waiting : queue_) {
        // Queued SNACs that are not messages (no entry in sendsByRequest_) are skipped and simply
        // dropped with the queue.
        auto send = sendsByRequest_.find(waiting.requestId);
        if (send == sendsByRequest_.end())
            continue;
        uint32_t token = send->second;
        sendsByRequest_.erase(send);
        events_.OnSendResult(token, ACC_E_NOT_CONNECTED);
    }
    queue_.clear();
    // What left and was not confirmed may or may not have reached the
    // server: each hears that the connection went under it.
    std::map<uint32_t, uint32_t> unconfirmed;
    // Swapping out the map empties sendsByRequest_ before any handler runs, so a handler that
    // reenters the client sees no stale entries and the loop does not iterate a map being changed.
    unconfirmed.swap(sendsByRequest_);
    sendsByCookie_.clear();
    for (const auto& send : unconfirmed)
        events_.OnSendResult(send.second, ACC_E_CONNECTION_LOST);
}

void COscarClient::Fail(HRESULT result)
{
    // Fail runs at most once per session; the check stops repeated reports when several
    // connections end one after another.
    if (phase_ == Phase::Ended)
        return;
    phase_ = Phase::Ended;
    StopTimers();
    if (login_)
        login_->Close();
    if (service_)
        service_->Close();
    bart_->Close();
    chat_->Close();
    // FailSends runs after the connections are closed, so no message can still go out while its
    // sender is being told it failed.
    FailSends();
    CloseAdmin();
    events_.OnState(AccState::Offline, result);
}

// The connection is closed now but destroyed only from a posted task, because the caller may be
// running inside that connection's own frame or ended handler and freeing it there would free code
// still on the stack.
void COscarClient::Retire(std::unique_ptr<CFlapConnection> connection)
{
    if (!connection)
        return;
    connection->Close();
    // It may be the connection whose callback is running now.
    retired_.push_back(std::move(connection));
    std::weak_ptr<bool> alive = alive_;
    // One posted task clears everything retired so far; a connection retired after the task is
    // queued is freed by the same task or a later one.
    loop_->Post([this, alive] {
        auto live = alive.lock();
        if (live && *live)
            retired_.clear();
    });
}

// Login frames come on three channels: the server's hello on signon, a refusal on signoff, and
// BUCP SNACs on data; any other channel is ignored by DataSnac.
void COscarClient::OnLoginFrame(oscar::FlapFrame& frame)
{
    if (frame.channel == oscar::flap::kSignon) {
        // The server's hello: answer with ours (no TLVs: BUCP follows), then
        // ask for the key for this name.
        login_->Send(oscar::flap::kSignon, oscar::Encode(oscar::SignonFrame{}));
        // The challenge request carries only the screen name; the server answers with the key that
        // the password hash is made from.
        oscar::bucp::ChallengeRequest request;
        request.screenName = Narrow(settings_.screenName);
        login_->SendSnac(oscar::MakeSnac(request, NextRequestId()));
        events_.OnState(AccState::Challenge, S_OK);
        return;
    }
    if (frame.channel == oscar::flap::kSignoff) {
        // Some servers refuse a login with the error inside a signoff frame.
        auto code = SignoffTlvs(frame).U8OrU16(oscar::signoff::kTagErrorCode);
        Fail(code ? LoginErrorResult(*code) : ACC_E_SERVER_CLOSED);
        return;
    }
    oscar::Snac snac;
    if (DataSnac(frame, snac))
        OnLoginSnac(snac);
}

void COscarClient::OnLoginSnac(const oscar::Snac& snac)
{
    if (snac.Is(oscar::bucp::kChallengeResponse)) {
        oscar::bucp::ChallengeResponse challenge;
        if (!oscar::bucp::Decode(snac.body, challenge)) {
            Fail(ACC_E_PROTOCOL_ERROR);
            return;
        }
        oscar::bucp::LoginRequest request;
        request.screenName = Narrow(settings_.screenName);
        // The password is never sent itself: it is hashed with the key from the challenge
        // response.
        request.passwordHash = oscar::bucp::StrongPasswordHash(challenge.key, Narrow(settings_.password));
        request.clientName = Narrow(settings_.clientDescription);
        // The four version parts go out in order: major, minor, point, build.
        request.majorVersion = settings_.version[0];
        request.minorVersion = settings_.version[1];
        request.pointVersion = settings_.version[2];
        request.buildNumber = settings_.version[3];
        login_->SendSnac(oscar::MakeSnac(request, NextRequestId()));
        events_.OnState(AccState::Authorizing, S_OK);
        return;
    }
    if (snac.Is(oscar::bucp::kLoginResponse)) {
        OnLoginResponse(snac);
        return;
    }
    if (snac.Is(oscar::bucp::kError))
        Fail(ACC_E_SERVICE_UNAVAILABLE);
}

// A failed login with no error code, or an answer that does not decode, ends as a protocol error.
void COscarClient::OnLoginResponse(const oscar::Snac& snac)
{
    oscar::bucp::LoginResponse response;
    if (!oscar::bucp::Decode(snac.body, response)) {
        Fail(ACC_E_PROTOCOL_ERROR);
        return;
    }
    if (!response.Succeeded()) {
        Fail(response.errorCode ? LoginErrorResult(response.errorCode) : ACC_E_PROTOCOL_ERROR);
        return;
    }
    events_.OnState(AccState::Redirecting, S_OK);
    // The state handler may have signed off; continuing would open a service connection for an
    // ended session.
    if (phase_ == Phase::Ended)
        return;
    // The login connection is retired before the service connection is made, so login_ is empty
    // from here on.
    Retire(std::move(login_));
    ConnectService(response.bosAddress, response.cookie);
}

// The host:port text comes from the login response; a malformed address ends the sign-on as a
// protocol error.
void COscarClient::ConnectService(const std::string& address, const oscar::Bytes& cookie)
{
    std::string host;
    uint16_t port = 0;
    if (!oscar::bucp::SplitHostPort(address, host, port)) {
        Fail(ACC_E_PROTOCOL_ERROR);
        return;
    }
    // The phase changes before Connect, so an ended handler that fires during connecting applies
    // the pre-online mapping of lost connections.
    phase_ = Phase::Service;
    service_ = std::make_unique<CFlapConnection>(loop_);
    CFlapConnection::Handlers handlers;
    // The cookie is captured by value, since the login response it came from is gone by the time
    // the server's hello arrives.
    handlers.frame = [this, cookie](oscar::FlapFrame& frame) {
        if (frame.channel == oscar::flap::kSignon) {
            oscar::SignonFrame signon;
            signon.tlvs.Add(oscar::signon::kTagCookie, cookie);
            service_->Send(oscar::flap::kSignon, oscar::Encode(signon));
            return;
        }
        OnServiceFrame(frame);
    };
    // Before Online a lost connection is reported as the server closing it; once online the result
    // passes through unchanged.
    handlers.ended = [this](HRESULT result) {
        if (phase_ == Phase::Online)
            Fail(result);
        else
            Fail(result == ACC_E_CONNECTION_LOST ? ACC_E_SERVER_CLOSED : result);
    };
    HRESULT hr = service_->Connect(host, port, std::move(handlers));
    if (FAILED(hr)) {
        Fail(hr);
        return;
    }
    events_.OnState(AccState::ConnectingService, S_OK);
}

// Hands out request ids in sequence; when the counter reaches kServerRequestId it wraps to 1, so
// the id just returned is kServerRequestId minus one and the next is 1, and 0 is never handed out
// after a wrap.
uint32_t COscarClient::NextRequestId()
{
    uint32_t id = nextRequest_++;
    // Our request ids stay below the range servers use for their own.
    if (nextRequest_ >= oscar::kServerRequestId)
        nextRequest_ = 1;
    return id;
}

// Returns the request id the SNAC was stamped with; callers key their pending maps on it. Without
// a service connection the id is still returned, but nothing is sent or queued.
uint32_t COscarClient::Send(oscar::Snac snac)
{
    const uint32_t id = NextRequestId();
    snac.requestId = id;
    if (!service_)
        return id;
    // One queue keeps the order: a SNAC never overtakes one that waits.
    if (queue_.empty() && !paused_ && limiter_.Wait(snac.Id(), NowMs()) == 0) {
        Transmit(snac);
        return id;
    }
    // Drain may send this SNAC at once or start a timer for the head of the queue.
    queue_.push_back(std::move(snac));
    Drain();
    return id;
}

// During a migration paused_ is true, so going through Send would park the start-up behind the
// very queue it has to release.
void COscarClient::StartUpSend(oscar::Snac snac)
{
    // The start-up of a migrated connection goes past the queue it will
    // release; any other start-up takes the queue like everything else.
    if (!migrating_) {
        Send(std::move(snac));
        return;
    }
    // The start-up SNAC bypasses the queue but still gets a fresh id and is still recorded by the
    // limiter in Transmit.
    snac.requestId = NextRequestId();
    Transmit(snac);
}

// Recording the send after it leaves lets the next Wait for that class count it.
void COscarClient::Transmit(const oscar::Snac& snac)
{
    service_->SendSnac(snac);
    limiter_.Sent(snac.Id(), NowMs());
}

void COscarClient::Drain()
{
    // Any scheduled drain is cancelled first, so at most one drain timer exists and a drain that
    // runs early does not leave a second one behind.
    if (drainTimer_) {
        loop_->StopTimer(drainTimer_);
        drainTimer_ = 0;
    }
    // The loop stops at the first SNAC that must wait, even if later SNACs belong to classes that
    // are clear: that keeps the queue's order strict.
    while (!queue_.empty() && !paused_ && service_) {
        uint64_t wait = limiter_.Wait(queue_.front().Id(), NowMs());
        if (wait > 0) {
            DrainAfter(wait);
            return;
        }
        oscar::Snac next = std::move(queue_.front());
        queue_.pop_front();
        Transmit(next);
    }
}

// Schedules the next Drain after the limiter's wait; a wait longer than USER_TIMER_MAXIMUM is
// shortened to it, and the drain then asks the limiter again.
void COscarClient::DrainAfter(uint64_t waitMs)
{
    std::weak_ptr<bool> alive = alive_;
    const UINT delay = static_cast<UINT>(std::min<uint64_t>(waitMs, USER_TIMER_MAXIMUM));
    drainTimer_ = loop_->StartTimer(delay, [this, alive] {
        auto live = alive.lock();
        if (live && *live)
            Drain();
    });
}

// Counts queued SNACs of the ICBM channel-message-to-host kind whatever their channel, so
// rendezvous blocks waiting in the queue count toward the limit too.
size_t COscarClient::WaitingIms() const
{
    return static_cast<size_t>(std::count_if(queue_.begin(), queue_.end(), [](const oscar::Snac& snac) {
        return snac.Is(oscar::icbm::kChannelMsgToHost);
    }));
}

void COscarClient::StartKeepAlive()
{
    // A running keep-alive is not started twice, and a setting of 0 turns keep-alives off.
    if (keepAlive_ || settings_.keepAliveMs == 0)
        return;
    std::weak_ptr<bool> alive = alive_;
    const UINT interval = static_cast<UINT>(std::min<unsigned long>(settings_.keepAliveMs, USER_TIMER_MAXIMUM));
    // Each firing sends an empty keep-alive frame while online; the alive flag keeps the callback
    // from reaching a destroyed client.
    keepAlive_ = loop_->StartTimer(interval, [this, alive] {
        auto live = alive.lock();
        if (live && *live && Online())
            service_->Send(oscar::flap::kKeepAlive, {});
    });
}

// A signoff frame on the service connection always ends the session; only the result differs.
void COscarClient::OnServiceFrame(oscar::FlapFrame& frame)
{
    if (frame.channel == oscar::flap::kSignoff) {
        oscar::TlvList tlvs = SignoffTlvs(frame);
        // An error code is read as a login failure only before Online; once online the reason TLV
        // decides, and a missing reason is passed as 0.
        if (auto code = tlvs.U8OrU16(oscar::signoff::kTagErrorCode); code && phase_ != Phase::Online)
            Fail(LoginErrorResult(*code));
        else
            Fail(SignoffResult(tlvs.U8OrU16(oscar::signoff::kTagReason).value_or(0)));
        return;
    }
    oscar::Snac snac;
    if (DataSnac(frame, snac))
        OnServiceSnac(snac);
}

// Non-data frames return false without failing; a data frame that does not decode as a SNAC ends
// the whole session.
bool COscarClient::DataSnac(const oscar::FlapFrame& frame, oscar::Snac& snac)
{
    if (frame.channel != oscar::flap::kData)
        return false;
    if (!oscar::DecodeSnac(frame.payload, snac)) {
        Fail(ACC_E_PROTOCOL_ERROR);
        return false;
    }
    return true;
}

void COscarClient::OnServiceSnac(const oscar::Snac& snac)
{
    // The BART and chat helpers see every SNAC first; one they claim goes no further, not even to
    // the error handling below.
    if (bart_->OnBosSnac(snac) || chat_->OnBosSnac(snac))
        return;
    // Errors of every food group go to OnError before the group switch, because it finds the
    // request the error answers by request id alone.
    if (snac.subgroup == oscar::kSubgroupError) {
        OnError(snac);
        return;
    }
    switch (snac.group) {
    case oscar::foodgroup::kOservice:
        OnOservice(snac);
        return;
    case oscar::foodgroup::kBuddy:
        if (snac.Is(oscar::buddy::kArrived)) {
            oscar::buddy::Arrived arrived;
            if (oscar::buddy::Decode(snac.body, arrived))
                events_.OnUserArrived(ToUserInfo(arrived.user));
        } else if (snac.Is(oscar::buddy::kDeparted)) {
            oscar::buddy::Departed departed;
            if (oscar::buddy::Decode(snac.body, departed))
                events_.OnUserDeparted(Wide(departed.user.screenName));
        }
        return;
    case oscar::foodgroup::kIcbm:
        OnMessage(snac);
        return;
    case oscar::foodgroup::kLocate:
        if (snac.Is(oscar::locate::kUserInfoReply))
            OnUserInfoReply(snac);
        return;
    // Everything in the feedbag group that is not the list reply or an edit status, cluster
    // markers included, goes to OnServerEdit.
    case oscar::foodgroup::kFeedbag:
        if (snac.Is(fb::kReply))
            OnBuddyListPart(snac);
        else if (snac.Is(fb::kStatus))
            OnEditStatus(snac);
        else
            OnServerEdit(snac);
        return;
    default:
        return;
    }
}

void COscarClient::OnOservice(const oscar::Snac& snac)
{
    namespace os = oscar::oservice;
    // The food groups the host lists are kept both for the version request here and for the pause
    // acknowledgement.
    if (snac.Is(os::kHostOnline)) {
        os::HostOnline online;
        if (!os::Decode(snac.body, online)) {
            Fail(ACC_E_PROTOCOL_ERROR);
            return;
        }
        foodGroups_ = online.foodGroups;
        // A migrated connection repeats this start-up, but the caller has already seen
        // ServiceSetup once.
        if (!migrating_)
            events_.OnState(AccState::ServiceSetup, S_OK);
        // The state handler may have ended the session; nothing more should go out then.
        if (phase_ == Phase::Ended)
            return;
        os::ClientVersions versions;
        // Only versions of food groups this host offers are requested; a group the host lacks is
        // left out.
        for (const os::FoodGroupVersion& version : kVersions) {
            if (std::find(foodGroups_.begin(), foodGroups_.end(), version.foodGroup) != foodGroups_.end())
                versions.versions.push_back(version);
        }
        StartUpSend(oscar::MakeSnac(versions, 0));
        return;
    }
    if (snac.Is(os::kHostVersions)) {
        StartUpSend(oscar::MakeEmptySnac(os::kRateParamsQuery, 0));
        return;
    }
    if (snac.Is(os::kRateParamsReply)) {
        OnRatesKnown(snac);
        return;
    }
    if (snac.Is(os::kUserInfoUpdate)) {
        os::UserInfoUpdate update;
        if (os::Decode(snac.body, update) && !update.users.empty())
            events_.OnSelfInfo(ToUserInfo(update.users.front()));
        return;
    }
    if (snac.Is(os::kRateParamChange)) {
        OnRateChange(snac);
        return;
    }
    if (snac.Is(os::kPauseRequest)) {
        OnPause();
        return;
    }
    // While migrating, a resume does not release the queue: OnRatesKnown does that once the new
    // connection has its rates.
    if (snac.Is(os::kResume)) {
        if (!migrating_) {
            paused_ = false;
            Drain();
        }
        return;
    }
    if (snac.Is(os::kMigrateGroups)) {
        OnMigrate(snac);
        return;
    }
    if (snac.Is(oscar::bart::kOwnItemReply)) {
        OnOwnItemReply(snac);
        return;
    }
    // A service response counts only when its request id is the one stored for the ADMIN request;
    // the id is cleared first so a second response is ignored.
    if (snac.Is(os::kServiceResponse) && snac.requestId == adminServiceRequest_) {
        adminServiceRequest_ = 0;
        os::ServiceResponse response;
        if (!os::Decode(snac.body, response) || response.foodGroup != oscar::foodgroup::kAdmin) {
            FormatDone(L"", ACC_E_PROTOCOL_ERROR);
            return;
        }
        ConnectAdmin(response);
        return;
    }
    // Message of the day, warnings: nothing the client shows.
}

// The rate classes from this reply become the limiter's table, and the client subscribes to every
// class the server listed.
void COscarClient::OnRatesKnown(const oscar::Snac& snac)
{
    namespace os = oscar::oservice;
    os::RateParamsReply rates;
    if (!os::Decode(snac.body, rates)) {
        Fail(ACC_E_PROTOCOL_ERROR);
        return;
    }
    limiter_.SetClasses(rates, NowMs());
    os::RateParamsSubscribe subscribe;
    for (const os::RateClass& rateClass : rates.classes)
        subscribe.classIds.push_back(rateClass.id);
    // The order matters: subscribe and client-online go out through StartUpSend while paused_ is
    // still true, then the flags clear and Drain releases the SNACs held since the pause.
    if (migrating_) {
        // The moved session needs no start-up beyond the rates: the server
        // kept everything else. It is on line here once it says so.
        StartUpSend(oscar::MakeSnac(subscribe, 0));
        os::ClientOnline online;
        for (const os::FoodGroupVersion& version : kVersions)
            online.entries.push_back(os::ClientOnlineEntry{version.foodGroup, version.version, 0x0110, 0x164F});
        StartUpSend(oscar::MakeSnac(online, 0));
        migrating_ = false;
        paused_ = false;
        Drain();
        return;
    }
    // From here on every request goes through the ordinary queue, since paused_ is false on a
    // first start-up.
    Request(subscribe);

    // The rest of the start-up; the answers come in any order.
    Send(oscar::MakeEmptySnac(os::kUserInfoQuery, 0));
    Send(oscar::MakeEmptySnac(oscar::locate::kRightsQuery, 0));
    oscar::locate::SetInfo info;
    info.profileMime = kTextMime;
    info.profile = Narrow(settings_.profile);
    if (!settings_.awayMessage.empty()) {
        info.awayMime = kTextMime;
        info.awayMessage = Narrow(settings_.awayMessage);
    }
    // Others' clients invite to chat rooms and offer to send files only to
    // one that says it takes them.
    info.capabilities = std::vector<oscar::Capability>{oscar::chat::kChatCapability, oscar::rdv::kSendFileCapability,
                                                       oscar::rdv::kDirectImCapability};
    Request(info);
    Send(oscar::MakeEmptySnac(oscar::buddy::kRightsQuery, 0));
    Send(oscar::MakeEmptySnac(oscar::icbm::kParamsQuery, 0));
    oscar::icbm::AddParams params;
    params.channel = 0;
    params.flags = oscar::icbm::paramflag::kMessagesAllowed | oscar::icbm::paramflag::kMissedCalls
        | oscar::icbm::paramflag::kTypingNotifications;
    // The message parameters are fixed values sent as they stand; they are not taken from the
    // settings.
    params.maxMessageLength = 8000;
    params.maxSenderWarning = 999;
    params.maxReceiverWarning = 999;
    Request(params);
    Send(oscar::MakeEmptySnac(fb::kRightsQuery, 0));
    // The list is reset just before the query, so the reply parts that follow start from an empty
    // list and listLoaded_ lets OnBuddyListPart accept them.
    list_ = fb::FeedbagList();
    listLoaded_ = false;
    Send(oscar::MakeEmptySnac(fb::kQuery, 0));
}

// A change that does not decode is ignored; the limiter keeps its old state.
void COscarClient::OnRateChange(const oscar::Snac& snac)
{
    oscar::oservice::RateParamChange change;
    if (!oscar::oservice::Decode(snac.body, change))
        return;
    // The server's own average is the truth: pacing follows it from here,
    // and a limited class holds its SNACs until it is clear again.
    limiter_.Apply(change, NowMs());
    // Drain runs right after, because the change may have freed a class whose SNACs are waiting,
    // or may now hold the head of the queue.
    Drain();
}

void COscarClient::OnPause()
{
    // Nothing more goes out until the server resumes or moves us; the
    // acknowledgement itself must go past the held queue.
    paused_ = true;
    // The acknowledgement names the food groups from the host's online message and is sent
    // directly, skipping both the queue and the limiter's record.
    oscar::oservice::PauseAck ack;
    ack.foodGroups = foodGroups_;
    if (service_)
        service_->SendSnac(oscar::MakeSnac(ack, NextRequestId()));
}

// The old service connection is retired and a new one opened to the address the server gave, with
// its cookie sent on the hello just as after login.
void COscarClient::OnMigrate(const oscar::Snac& snac)
{
    oscar::oservice::MigrateGroups migrate;
    std::string host;
    uint16_t port = 0;
    if (!oscar::oservice::Decode(snac.body, migrate) || !oscar::bucp::SplitHostPort(migrate.address, host, port)) {
        Fail(ACC_E_PROTOCOL_ERROR);
        return;
    }
    // A port of 0 in the address means the port from the sign-on settings is used.
    if (!port)
        port = settings_.port;
    // This build has one service connection, so every group moves with it.
    paused_ = true;
    migrating_ = true;
    // Retire closes the old connection, so SNACs sent until the new one is up remain in the queue,
    // held by paused_.
    Retire(std::move(service_));
    service_ = std::make_unique<CFlapConnection>(loop_);
    CFlapConnection::Handlers handlers;
    const oscar::Bytes cookie = migrate.cookie;
    handlers.frame = [this, cookie](oscar::FlapFrame& frame) {
        if (frame.channel == oscar::flap::kSignon) {
            oscar::SignonFrame signon;
            signon.tlvs.Add(oscar::signon::kTagCookie, cookie);
            service_->Send(oscar::flap::kSignon, oscar::Encode(signon));
            return;
        }
        OnServiceFrame(frame);
    };
    // Any end of the new connection, whatever its result, is reported as a lost connection.
    handlers.ended = [this](HRESULT) { Fail(ACC_E_CONNECTION_LOST); };
    if (FAILED(service_->Connect(host, port, std::move(handlers))))
        Fail(ACC_E_CONNECTION_LOST);
}

void COscarClient::OnBuddyListPart(const oscar::Snac& snac)
{
    // Once the list is loaded, further reply parts are ignored, so a repeated reply does not
    // duplicate items.
    if (listLoaded_)
        return;
    fb::Reply reply;
    if (!fb::Decode(snac.body, reply)) {
        Fail(ACC_E_PROTOCOL_ERROR);
        return;
    }
    // Parts are appended in order; with three replies where the first two carry kMoreReplies, all
    // three lists are joined and FinishStartUp runs once, after the third.
    list_.items.insert(list_.items.end(), reply.items.begin(), reply.items.end());
    // A list split over several answers says so in the flags of all but the last.
    if (snac.flags & oscar::snacflag::kMoreReplies)
        return;
    listLoaded_ = true;
    FinishStartUp();
}

void COscarClient::FinishStartUp()
{
    namespace os = oscar::oservice;
    // The caller sees the loaded list before the session is online; its handler may sign off,
    // which the phase check below catches.
    events_.OnBuddyList(Contents());
    if (phase_ == Phase::Ended)
        return;
    // Activation, presence status, status items, icon, idle time and client-online all go out in
    // this order through the same queue, so the server receives them in order.
    Send(oscar::MakeEmptySnac(fb::kUse, 0));
    os::SetUserInfoFields status;
    status.status = settings_.invisible ? oscar::userinfo::kStatusInvisible : oscar::userinfo::kStatusAvailable;
    Request(status);
    if (!settings_.statusText.empty() || !settings_.statusLink.empty())
        SendStatusItems();
    if (!settings_.buddyIcon.empty())
        SendIconItem();
    if (settings_.idleSeconds > 0)
        Request(os::IdleNotification{static_cast<uint32_t>(settings_.idleSeconds)});
    os::ClientOnline online;
    for (const os::FoodGroupVersion& version : kVersions)
        online.entries.push_back(os::ClientOnlineEntry{version.foodGroup, version.version, 0x0110, 0x164F});
    Request(online);
    // The phase becomes Online only after the start-up requests have gone into the send path.
    phase_ = Phase::Online;
    if (timeout_) {
        loop_->StopTimer(timeout_);
        timeout_ = 0;
    }
    StartKeepAlive();
    events_.OnState(AccState::Online, S_OK);
}

// Groups and the buddies in each come in the order the list gives them, with missing aliases and
// notes reported as empty text.
BuddyListContents COscarClient::Contents() const
{
    BuddyListContents contents;
    for (const fb::Item* group : list_.Groups()) {
        BuddyGroupEntry entry;
        entry.name = Wide(group->name);
        for (const fb::Item* buddy : list_.Buddies(group->groupId)) {
            BuddyEntry b;
            b.screenName = Wide(buddy->name);
            b.alias = Wide(buddy->Alias().value_or(""));
            b.note = Wide(buddy->attributes.String(fb::attr::kNote).value_or(""));
            entry.buddies.push_back(b);
        }
        contents.groups.push_back(entry);
    }
    oscar::feedbag::Privacy privacy = list_.PrivacySettings();
    contents.privacy.mode = privacy.mode;
    for (const std::string& name : privacy.permit)
        contents.privacy.permitted.push_back(Wide(name));
    for (const std::string& name : privacy.deny)
        contents.privacy.denied.push_back(Wide(name));
    // The privacy settings count as stored when a PD info item exists or any permit or deny name
    // does; otherwise the mode reported is whatever PrivacySettings gives for a list without those
    // items.
    contents.privacyStored = list_.PdInfo() || !privacy.permit.empty() || !privacy.deny.empty();
    return contents;
}

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------

HRESULT COscarClient::SendIm(uint32_t token, const std::wstring& to, const std::wstring& html, long flags)
{
    // A message is refused up front when kMaxWaitingIms messages already wait, rather than being
    // queued behind them.
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    if (WaitingIms() >= kMaxWaitingIms)
        return ACC_E_RATE_LIMITED;
    oscar::icbm::InstantMessage im = oscar::icbm::InstantMessage::FromUtf8(Narrow(html));
    im.autoResponse = (flags & AccImFlags::AutoResponse) != 0;
    im.storeOffline = (flags & AccImFlags::Offline) != 0;
    // The server acknowledges a message it takes; its error otherwise.
    im.requestHostAck = !im.autoResponse;
    // Each message gets a fresh cookie; the server's acknowledgement names the message by this
    // cookie.
    uint64_t cookie = ++nextCookie_;
    uint32_t request = Request(oscar::icbm::MakeImToHost(cookie, Narrow(to), im));
    // If the message is the last SNAC in the queue it was held rather than sent, and the caller is
    // told so with ACC_S_QUEUED.
    const bool waiting = !queue_.empty() && queue_.back().requestId == request;
    // The request id is recorded in every case, so an error SNAC for this message can find its
    // token.
    sendsByRequest_[request] = token;
    if (im.requestHostAck) {
        sendsByCookie_[cookie] = token;
    } else {
        // Nothing will come back for an automatic reply that went out.
        std::weak_ptr<bool> alive = alive_;
        // An automatic reply asks for no acknowledgement, so success is reported from a posted
        // task after SendIm returns; if an error or FailSends has already taken the entry, erase
        // finds nothing and no second result goes out.
        loop_->Post([this, alive, token, request] {
            auto live = alive.lock();
            if (live && *live && sendsByRequest_.erase(request))
                events_.OnSendResult(token, S_OK);
        });
    }
    return waiting ? ACC_S_QUEUED : S_OK;
}

// The block goes out as a channel-rendezvous message with the caller's cookie; only failures are
// reported, through OnRendezvousFailed.
HRESULT COscarClient::SendRendezvous(const std::wstring& to, uint64_t cookie, const std::vector<uint8_t>& block)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    oscar::icbm::ChannelMsgToHost message;
    message.cookie = cookie;
    message.channel = oscar::icbm::channel::kRendezvous;
    message.recipient = Narrow(to);
    message.tlvs.Add(oscar::icbm::tag::kRendezvousData, block);
    // The server confirms it took the block, or says why it did not.
    message.tlvs.AddEmpty(oscar::icbm::tag::kRequestHostAck);
    uint32_t request = Request(message);
    // Entries are kept only while fewer than 1024 wait; past that a block is still sent, but an
    // error for it finds no entry and is not reported.
    if (rendezvousByRequest_.size() < 1024)
        rendezvousByRequest_[request] = {to, cookie};
    return S_OK;
}

// The local address of the service connection; 0 when there is none.
uint32_t COscarClient::LocalIpv4() const
{
    return service_ ? service_->LocalIpv4() : 0;
}

HRESULT COscarClient::SendTyping(const std::wstring& to, long state)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    oscar::icbm::ClientEvent event;
    event.channel = oscar::icbm::channel::kIm;
    event.screenName = Narrow(to);
    // The caller's state is mapped to a wire event; unknown states go out as finished.
    event.event = TypingEvent(state);
    Request(event);
    return S_OK;
}

void COscarClient::OnMessage(const oscar::Snac& snac)
{
    namespace im = oscar::icbm;
    if (snac.Is(im::kChannelMsgToClient)) {
        im::ChannelMsgToClient message;
        if (!im::Decode(snac.body, message))
            return;
        // A rendezvous is passed on only when it carries its data TLV and the sender is allowed by
        // the list; anything else on that channel is dropped.
        if (message.channel == im::channel::kRendezvous) {
            const oscar::Tlv* block = message.tlvs.Find(im::tag::kRendezvousData);
            if (block && list_.Allows(message.sender.screenName))
                events_.OnRendezvous(Wide(message.sender.screenName), message.cookie, block->value);
            return;
        }
        // Channels other than IM and rendezvous are ignored here, as are IM TLVs that do not
        // decode.
        if (message.channel != im::channel::kIm)
            return;
        im::InstantMessage text;
        if (!im::ImFromTlvs(message.tlvs, text))
            return;
        // The server keeps out whom this account blocks; a server that does
        // not is not let through either.
        if (!list_.Allows(message.sender.screenName))
            return;
        IncomingIm incoming;
        incoming.from = Wide(message.sender.screenName);
        incoming.html = Wide(text.TextUtf8());
        incoming.autoResponse = text.autoResponse;
        // A message carrying a send time was stored by the server while this account was away, so
        // it is marked offline.
        incoming.offline = text.sendTime.has_value();
        events_.OnImReceived(incoming);
        return;
    }
    if (snac.Is(im::kClientEvent)) {
        im::ClientEvent event;
        if (im::Decode(snac.body, event) && list_.Allows(event.screenName))
            events_.OnTyping(Wide(event.screenName), TypingState(event.event));
        return;
    }
    // Requests are kept in the order sent, and each done answers the oldest; a done with none
    // pending is ignored.
    if (snac.Is(im::kOfflineRetrieveDone)) {
        // The server answers every request in turn; one "done" ends the oldest.
        if (!offlineRequests_.empty()) {
            offlineRequests_.erase(offlineRequests_.begin());
            events_.OnOfflineImsDone(S_OK);
        }
        return;
    }
    if (snac.Is(im::kHostAck)) {
        // An acknowledgement also clears a rendezvous entry with the same request id, so a later
        // error cannot report that block.
        rendezvousByRequest_.erase(snac.requestId);
        im::HostAck ack;
        if (!im::Decode(snac.body, ack))
            return;
        // Messages are matched by cookie; an acknowledgement for an unknown cookie, such as one
        // already answered, is ignored.
        auto it = sendsByCookie_.find(ack.cookie);
        if (it == sendsByCookie_.end())
            return;
        uint32_t token = it->second;
        sendsByCookie_.erase(it);
        // The request entry is erased by the acknowledgement's request id, so a late error for the
        // same request finds nothing.
        sendsByRequest_.erase(snac.requestId);
        events_.OnSendResult(token, S_OK);
    }
}

// ---------------------------------------------------------------------------
// Texts of other users, own status
// ---------------------------------------------------------------------------

HRESULT COscarClient::RequestUserText(uint32_t token, const std::wstring& screenName, UserText kind)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    // The query asks for either the away message or the profile, matching the kind the caller
    // wants.
    oscar::locate::UserInfoQuery2 query;
    query.flags = kind == UserText::AwayMessage ? oscar::locate::query::kAwayMessage : oscar::locate::query::kProfile;
    query.screenName = Narrow(screenName);
    uint32_t request = Request(query);
    // The token and screen name wait under the request id until the reply or an error SNAC takes
    // them.
    textRequests_[request] = TextRequest{token, screenName, kind};
    return S_OK;
}

void COscarClient::OnUserInfoReply(const oscar::Snac& snac)
{
    // Replies not matched by request id, for instance ones already answered by an error, are
    // dropped.
    auto it = textRequests_.find(snac.requestId);
    if (it == textRequests_.end())
        return;
    TextRequest request = it->second;
    textRequests_.erase(it);
    oscar::locate::UserInfoReply reply;
    if (!oscar::locate::Decode(snac.body, reply)) {
        events_.OnUserText(request.token, request.screenName, request.kind, L"", ACC_E_PROTOCOL_ERROR);
        return;
    }
    // Only the text of the kind asked for is decoded, in the charset its own MIME type names; a
    // missing text becomes empty.
    std::wstring html = request.kind == UserText::AwayMessage
        ? DecodeText(reply.awayMime, reply.awayMessage.value_or(""))
        : DecodeText(reply.profileMime, reply.profile.value_or(""));
    events_.OnUserText(request.token, request.screenName, request.kind, html, S_OK);
}

HRESULT COscarClient::SetAwayMessage(const std::wstring& html)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    // The away message goes out as UTF-8 with the MIME type matching it; the profile is left out
    // of this request.
    oscar::locate::SetInfo info;
    info.awayMime = kTextMime;
    info.awayMessage = Narrow(html);
    Request(info);
    return S_OK;
}

HRESULT COscarClient::SetProfile(const std::wstring& html)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    // Only the profile is sent; the away message is left out of this request.
    oscar::locate::SetInfo info;
    info.profileMime = kTextMime;
    info.profile = Narrow(html);
    Request(info);
    return S_OK;
}

HRESULT COscarClient::SetInvisible(bool invisible)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    oscar::oservice::SetUserInfoFields status;
    status.status = invisible ? oscar::userinfo::kStatusInvisible : oscar::userinfo::kStatusAvailable;
    Request(status);
    return S_OK;
}

HRESULT COscarClient::SetIdle(long seconds)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    // Negative seconds are sent as 0.
    Request(oscar::oservice::IdleNotification{static_cast<uint32_t>(seconds > 0 ? seconds : 0)});
    return S_OK;
}

HRESULT COscarClient::SetStatusText(const std::wstring& text, const std::wstring& link)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    // Both texts are checked as UTF-8 byte counts, so a text of few characters but many bytes can
    // still be refused; a refused text leaves the stored settings untouched.
    if (Narrow(text).size() > oscar::bart::kMaxInlineText || Narrow(link).size() > oscar::bart::kMaxInlineText)
        return E_INVALIDARG;
    // The settings keep the texts because SendStatusItems always sends both items from them.
    settings_.statusText = text;
    settings_.statusLink = link;
    SendStatusItems();
    return S_OK;
}

void COscarClient::SendStatusItems()
{
    namespace bart = oscar::bart;
    // Both items every time: an empty text is how an item is cleared, and a
    // server that keeps only what it was last sent still holds both.
    std::vector<bart::Id> ids(2);
    // If either text fails to encode, nothing is sent at all, so the server never gets one item
    // without the other.
    if (!bart::EncodeInline(Narrow(settings_.statusText), ids[0], bart::type::kStatusText)
        || !bart::EncodeInline(Narrow(settings_.statusLink), ids[1], bart::type::kStatusLink))
        return;
    oscar::oservice::SetUserInfoFields fields;
    fields.other.Add(oscar::userinfo::kTagBartIds, bart::EncodeIds(ids));
    Request(fields);
}

HRESULT COscarClient::SetBuddyIcon(const std::vector<uint8_t>& data)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    // The data is kept in the settings; an empty vector deletes the stored icon item instead of
    // setting one.
    settings_.buddyIcon = data;
    SendIconItem();
    return S_OK;
}

void COscarClient::SendIconItem()
{
    namespace bart = oscar::bart;
    // When the list holds several icon items, the last one found is the one updated or deleted.
    const fb::Item* existing = nullptr;
    for (const fb::Item& item : list_.items)
        if (item.classId == fb::itemclass::kBart && item.name == bart::kIconItemName)
            existing = &item;
    if (settings_.buddyIcon.empty()) {
        if (existing)
            SendEdit({EditStep{fb::kDeleteItems, {*existing}}}, nullptr);
        return;
    }
    // The server answers an insert or update with 01,21, which says whether
    // it still needs the bytes.
    fb::Item item;
    item.name = bart::kIconItemName;
    item.classId = fb::itemclass::kBart;
    item.groupId = 0;
    // An existing item keeps its id so the update replaces it; a new id of 0 means none is free,
    // and then nothing is sent.
    item.itemId = existing ? existing->itemId : list_.NewItemId();
    if (!item.itemId)
        return;
    item.attributes.Add(fb::attr::kBartInfo,
                        bart::EncodeItemInfo(bart::flag::kCustom, bart::HashOf(settings_.buddyIcon)));
    SendEdit({EditStep{existing ? fb::kUpdateItems : fb::kInsertItems, {item}}}, nullptr);
}

// Answers the server's report about this account's own icon; the bytes are uploaded only when the
// server marks the hash unknown and that hash is the one of the icon now set, so a stale request
// for an older icon uploads nothing.
void COscarClient::OnOwnItemReply(const oscar::Snac& snac)
{
    namespace bart = oscar::bart;
    bart::OwnItemReply reply;
    if (!bart::Decode(snac.body, reply) || reply.id.type != bart::type::kBuddyIcon)
        return;
    // Only the bytes of the icon this client set, and only when asked for.
    if ((reply.id.flags & bart::flag::kUnknown) && !settings_.buddyIcon.empty()
        && reply.id.hash == bart::HashOf(settings_.buddyIcon))
        bart_->Upload(bart::type::kBuddyIcon, settings_.buddyIcon);
}

HRESULT COscarClient::RequestBartData(uint32_t token, const std::wstring& screenName, const BartRef& item)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    // The type must fit 16 bits and the hash must hold 1 to 255 bytes, since it is carried with a
    // one-byte length.
    if (item.type < 0 || item.type > 0xFFFF || item.hash.empty() || item.hash.size() > 0xFF)
        return E_INVALIDARG;
    oscar::bart::Id id{static_cast<uint16_t>(item.type), item.flags, item.hash};
    bart_->Download(token, Narrow(screenName), id);
    return S_OK;
}

// An error that does not decode is treated as a general failure; the request id then picks the one
// waiting operation it answers, checked in this order, and the first match takes it.
void COscarClient::OnError(const oscar::Snac& snac)
{
    oscar::SnacError error;
    uint16_t code = oscar::snacerror::kGeneralFailure;
    if (oscar::Decode(snac.body, error))
        code = error.code;
    if (auto send = sendsByRequest_.find(snac.requestId); send != sendsByRequest_.end()) {
        uint32_t token = send->second;
        sendsByRequest_.erase(send);
        // The message's cookie entry is found by its token and dropped too, so a late
        // acknowledgement cannot report the same message again.
        for (auto it = sendsByCookie_.begin(); it != sendsByCookie_.end(); ++it) {
            if (it->second == token) {
                sendsByCookie_.erase(it);
                break;
            }
        }
        events_.OnSendResult(token, MessageErrorResult(code));
        return;
    }
    if (auto rendezvous = rendezvousByRequest_.find(snac.requestId); rendezvous != rendezvousByRequest_.end()) {
        auto [to, cookie] = rendezvous->second;
        rendezvousByRequest_.erase(rendezvous);
        events_.OnRendezvousFailed(to, cookie, MessageErrorResult(code));
        return;
    }
    if (auto text = textRequests_.find(snac.requestId); text != textRequests_.end()) {
        TextRequest request = text->second;
        textRequests_.erase(text);
        events_.OnUserText(request.token, request.screenName, request.kind, L"", MessageErrorResult(code));
        return;
    }
    if (auto retrieval = std::find(offlineRequests_.begin(), offlineRequests_.end(), snac.requestId);
        retrieval != offlineRequests_.end()) {
        offlineRequests_.erase(retrieval);
        events_.OnOfflineImsDone(MessageErrorResult(code));
        return;
    }
    if (adminServiceRequest_ && snac.requestId == adminServiceRequest_) {
        adminServiceRequest_ = 0;
        FormatDone(L"", ACC_E_SERVICE_UNAVAILABLE);
        return;
    }
    // Every step of an edit carries the snapshot taken before the whole edit, so an error on any
    // step puts the list back as it was before the edit; only the first step holds the callback.
    if (auto edit = edits_.find(snac.requestId); edit != edits_.end()) {
        PendingEdit pending = std::move(edit->second);
        edits_.erase(edit);
        list_ = pending.before;
        if (pending.done)
            pending.done(MessageErrorResult(code));
    }
}

// ---------------------------------------------------------------------------
// Buddy-list edits
// ---------------------------------------------------------------------------

const fb::Item* COscarClient::Group(const std::wstring& name) const
{
    // Groups are found by their UTF-8 name, by whatever matching FindGroup applies.
    return list_.FindGroup(Narrow(name));
}

std::vector<uint16_t> COscarClient::BuddyOrder(uint16_t groupId) const
{
    std::vector<uint16_t> order;
    for (const fb::Item* buddy : list_.Buddies(groupId))
        order.push_back(buddy->itemId);
    return order;
}

std::vector<uint16_t> COscarClient::GroupOrder() const
{
    std::vector<uint16_t> order;
    for (const fb::Item* group : list_.Groups())
        order.push_back(group->groupId);
    return order;
}

COscarClient::EditStep COscarClient::RootUpdate(std::vector<uint16_t> order) const
{
    const fb::Item* root = list_.Root();
    // When the list has no root item yet, one is made and inserted instead of updated.
    fb::Item item = root ? *root : fb::Item::Root({});
    item.SetOrder(order);
    return EditStep{root ? fb::kUpdateItems : fb::kInsertItems, {item}};
}

// A copy of the group item with the new buddy order; the group's other attributes go out
// unchanged.
COscarClient::EditStep COscarClient::GroupUpdate(const fb::Item& group, std::vector<uint16_t> order) const
{
    fb::Item item = group;
    item.SetOrder(order);
    return EditStep{fb::kUpdateItems, {item}};
}

void COscarClient::ApplyLocally(const EditStep& step)
{
    // Insert and update kinds are applied as such; any other kind is treated as a deletion by
    // group and item id.
    for (const fb::Item& item : step.items) {
        if (step.kind == fb::kInsertItems)
            list_.Insert(item);
        else if (step.kind == fb::kUpdateItems)
            list_.Update(item);
        else
            list_.Remove(item.groupId, item.itemId);
    }
}

HRESULT COscarClient::SendEdit(std::vector<EditStep> steps, std::function<void(HRESULT)> done)
{
    // The snapshot is taken before anything changes, so it is the state every step rolls back to.
    fb::FeedbagList before = list_;
    // The start and end cluster SNACs tell the server the steps belong together; all go through
    // the queue in order.
    Request(fb::StartCluster{});
    bool first = true;
    for (EditStep& step : steps) {
        fb::ItemList list;
        list.items = step.items;
        oscar::Snac snac;
        snac.group = step.kind.group;
        snac.subgroup = step.kind.subgroup;
        snac.body = fb::Encode(list);
        uint32_t request = Send(snac);
        // The local list changes as each step is sent, so later steps and the caller already see
        // the edit before the server confirms it.
        ApplyLocally(step);
        // Only the first step carries the callback: AddGroup's two steps, the insert and the root
        // order, report once, when the insert's status arrives.
        edits_[request] = PendingEdit{step, first ? std::move(done) : nullptr, before};
        first = false;
    }
    Send(oscar::MakeEmptySnac(fb::kEndCluster, 0));
    return S_OK;
}

// Another signed-on instance of the account (or the server itself) changed
// the stored list: the server sends the same item lists a client sends, in a
// cluster, and the list as it is then is reported once the cluster ends.
void COscarClient::OnServerEdit(const oscar::Snac& snac)
{
    // Edits before the list has loaded are ignored; the list query returns the state after them.
    if (!listLoaded_)
        return;
    if (snac.Is(fb::kStartCluster)) {
        serverCluster_ = true;
        return;
    }
    if (snac.Is(fb::kEndCluster)) {
        serverCluster_ = false;
    } else if (snac.Is(fb::kInsertItems) || snac.Is(fb::kUpdateItems) || snac.Is(fb::kDeleteItems)) {
        fb::ItemList list;
        if (!fb::Decode(snac.body, list))
            return;
        ApplyLocally(EditStep{snac.Id(), std::move(list.items)});
        serverEdited_ = true;
    }
    // A report goes out when the cluster ends or right after a change sent outside a cluster:
    // start, insert, update, end gives one OnBuddyList at the end, while a lone update reports at
    // once.
    if (serverEdited_ && !serverCluster_) {
        serverEdited_ = false;
        events_.OnBuddyList(Contents());
    }
}

void COscarClient::OnEditStatus(const oscar::Snac& snac)
{
    // Statuses whose request id matches no pending edit are ignored.
    auto it = edits_.find(snac.requestId);
    if (it == edits_.end())
        return;
    PendingEdit pending = std::move(it->second);
    edits_.erase(it);
    fb::Status status;
    HRESULT result = S_OK;
    // The server must return one code per item of the step; a different count is treated as a
    // protocol error.
    if (!fb::Decode(snac.body, status) || status.codes.size() != pending.step.items.size()) {
        result = ACC_E_PROTOCOL_ERROR;
    } else {
        // The first code that is not success decides the result; the remaining codes are not
        // examined.
        for (uint16_t code : status.codes) {
            if (code != fb::status::kSuccess) {
                result = FeedbagStatusResult(code);
                break;
            }
        }
    }
    // Any failure puts back the snapshot from before the whole edit, undoing the steps already
    // applied locally as well.
    if (FAILED(result))
        list_ = pending.before;
    if (pending.done)
        pending.done(result);
}

HRESULT COscarClient::AddGroup(const std::wstring& name, long position)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    // A name that already finds a group is refused before anything is sent.
    if (Group(name))
        return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    // An id of 0 means no free group id is left.
    uint16_t id = list_.NewGroupId();
    if (!id)
        return ACC_E_NOT_PERMITTED;
    fb::Item group = fb::Item::Group(Narrow(name), id, {});
    // The group is inserted with no buddies, then the root order gets its id at the requested
    // position.
    std::vector<EditStep> steps = {EditStep{fb::kInsertItems, {group}}, RootUpdate(InsertAt(GroupOrder(), id, position))};
    return SendEdit(std::move(steps),
                    [this, name, position](HRESULT result) { events_.OnGroupAdded(name, position, result); });
}

HRESULT COscarClient::RemoveGroup(const std::wstring& name)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    const fb::Item* group = Group(name);
    if (!group)
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    // The buddies of the group are deleted in the same step as the group, before it in the item
    // list, then the root order drops the group.
    EditStep removal{fb::kDeleteItems, {}};
    for (const fb::Item* buddy : list_.Buddies(group->groupId))
        removal.items.push_back(*buddy);
    removal.items.push_back(*group);
    std::vector<EditStep> steps = {removal, RootUpdate(Without(GroupOrder(), group->groupId))};
    return SendEdit(std::move(steps), [this, name](HRESULT result) { events_.OnGroupRemoved(name, result); });
}

HRESULT COscarClient::MoveGroup(const std::wstring& name, long position)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    const fb::Item* group = Group(name);
    if (!group)
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    // Moving a group changes only the root's order; the group item itself stays as it is.
    std::vector<EditStep> steps = {RootUpdate(InsertAt(GroupOrder(), group->groupId, position))};
    return SendEdit(std::move(steps),
                    [this, name, position](HRESULT result) { events_.OnGroupMoved(name, position, result); });
}

HRESULT COscarClient::RenameGroup(const std::wstring& oldName, const std::wstring& newName)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    const fb::Item* group = Group(oldName);
    if (!group)
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    // A new name that finds this very group is let through; only another group with that name
    // blocks the rename.
    if (Group(newName) && Group(newName) != group)
        return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    fb::Item renamed = *group;
    renamed.name = Narrow(newName);
    std::vector<EditStep> steps = {EditStep{fb::kUpdateItems, {renamed}}};
    return SendEdit(std::move(steps), [this, oldName, newName](HRESULT result) {
        events_.OnGroupRenamed(oldName, newName, result);
    });
}

HRESULT COscarClient::AddBuddy(const std::wstring& groupName, const std::wstring& screenName, long position)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    const fb::Item* group = Group(groupName);
    if (!group)
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    // The same screen name may be in other groups; only a duplicate inside this group is refused.
    if (list_.FindBuddy(Narrow(screenName), group->groupId))
        return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    uint16_t id = list_.NewItemId();
    if (!id)
        return ACC_E_NOT_PERMITTED;
    fb::Item buddy = fb::Item::Buddy(Narrow(screenName), group->groupId, id);
    std::vector<EditStep> steps = {EditStep{fb::kInsertItems, {buddy}},
                                   GroupUpdate(*group, InsertAt(BuddyOrder(group->groupId), id, position))};
    return SendEdit(std::move(steps), [this, groupName, screenName, position](HRESULT result) {
        events_.OnBuddyAdded(groupName, BuddyEntry{screenName, L"", L""}, position, result);
    });
}

HRESULT COscarClient::RemoveBuddy(const std::wstring& groupName, const std::wstring& screenName)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    const fb::Item* group = Group(groupName);
    const fb::Item* buddy = group ? list_.FindBuddy(Narrow(screenName), group->groupId) : nullptr;
    if (!buddy)
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    std::vector<EditStep> steps = {EditStep{fb::kDeleteItems, {*buddy}},
                                   GroupUpdate(*group, Without(BuddyOrder(group->groupId), buddy->itemId))};
    return SendEdit(std::move(steps), [this, groupName, screenName](HRESULT result) {
        events_.OnBuddyRemoved(groupName, screenName, result);
    });
}

HRESULT COscarClient::MoveBuddy(const std::wstring& fromGroup, const std::wstring& screenName,
                                const std::wstring& toGroup, long position)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    const fb::Item* from = Group(fromGroup);
    const fb::Item* to = Group(toGroup);
    const fb::Item* buddy = from ? list_.FindBuddy(Narrow(screenName), from->groupId) : nullptr;
    if (!buddy || !to)
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    // Moving a buddy to the group it is in sends nothing and returns S_FALSE.
    if (from == to)
        return S_FALSE;
    // The new item needs a free id; 0 means none is left and the move is refused.
    uint16_t id = list_.NewItemId();
    if (!id)
        return ACC_E_NOT_PERMITTED;
    // A buddy item belongs to its group: moving is a new item in the target
    // (keeping alias and note) and the old one deleted.
    fb::Item moved = *buddy;
    moved.groupId = to->groupId;
    moved.itemId = id;
    std::vector<EditStep> steps = {
        EditStep{fb::kInsertItems, {moved}},
        EditStep{fb::kDeleteItems, {*buddy}},
        GroupUpdate(*from, Without(BuddyOrder(from->groupId), buddy->itemId)),
        GroupUpdate(*to, InsertAt(BuddyOrder(to->groupId), id, position)),
    };
    return SendEdit(std::move(steps), [this, fromGroup, screenName, toGroup, position](HRESULT result) {
        events_.OnBuddyMoved(fromGroup, screenName, toGroup, position, result);
    });
}

// ---------------------------------------------------------------------------
// Stored settings: privacy items, a buddy's alias and note
// ---------------------------------------------------------------------------

HRESULT COscarClient::SetPrivacy(const PrivacySettings& privacy)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    if (privacy.mode < fb::pdmode::kPermitAll || privacy.mode > fb::pdmode::kPermitOnList)
        return E_INVALIDARG;
    // The server's items are brought to the wanted state by the fewest
    // edits: the mode updated in place, names added and removed.
    fb::FeedbagList planned = list_;
    // The planned copy takes each insert as it is made, so NewItemId never returns an id already
    // given to an earlier new item of this call.
    EditStep inserts{fb::kInsertItems, {}};
    EditStep updates{fb::kUpdateItems, {}};
    EditStep deletes{fb::kDeleteItems, {}};
    const uint8_t mode = static_cast<uint8_t>(privacy.mode);
    // An existing PD info item is updated only if its mode differs; a list without one gets a new
    // item with the mode.
    if (const fb::Item* info = planned.PdInfo()) {
        if (info->attributes.U8(fb::attr::kPdMode) != mode) {
            fb::Item changed = *info;
            changed.attributes.Set(fb::attr::kPdMode, oscar::Bytes{mode});
            updates.items.push_back(changed);
        }
    } else {
        uint16_t id = planned.NewItemId();
        if (!id)
            return ACC_E_NOT_PERMITTED;
        fb::Item added = fb::Item::PdInfo(id, mode);
        planned.Insert(added);
        inserts.items.push_back(added);
    }
    // Brings one class of names to the wanted list. With wanted {A, B} and stored {B, C}: C is
    // deleted, A inserted, B left alone. Names that normalize to nothing are skipped and repeats
    // by SameScreenName collapse to one.
    auto syncList = [&](uint16_t classId, const std::vector<std::wstring>& wanted) -> bool {
        std::vector<std::string> names;
        for (const std::wstring& name : wanted) {
            std::string narrow = Narrow(name);
            if (oscar::NormalizeScreenName(narrow).empty())
                continue;
            bool repeated = std::any_of(names.begin(), names.end(),
                                        [&](const std::string& n) { return oscar::SameScreenName(n, narrow); });
            if (!repeated)
                names.push_back(narrow);
        }
        // Deletions are found among the stored items of list_ itself, not in planned, so items
        // inserted by this call are never deleted.
        for (const fb::Item& item : list_.items) {
            if (item.classId != classId)
                continue;
            bool kept = std::any_of(names.begin(), names.end(),
                                    [&](const std::string& n) { return oscar::SameScreenName(n, item.name); });
            if (!kept)
                deletes.items.push_back(item);
        }
        for (const std::string& name : names) {
            if (planned.FindInClass(classId, name))
                continue;
            // Returning false when ids run out makes the whole call fail with ACC_E_NOT_PERMITTED
            // before anything is sent.
            uint16_t id = planned.NewItemId();
            if (!id)
                return false;
            fb::Item item = classId == fb::itemclass::kPermit ? fb::Item::Permit(name, id) : fb::Item::Deny(name, id);
            planned.Insert(item);
            inserts.items.push_back(item);
        }
        return true;
    };
    if (!syncList(fb::itemclass::kPermit, privacy.permitted) || !syncList(fb::itemclass::kDeny, privacy.denied))
        return ACC_E_NOT_PERMITTED;
    // Steps go out as inserts, updates, deletes, with empty steps left out; the callback rides on
    // the first step sent.
    std::vector<EditStep> steps;
    for (EditStep* step : {&inserts, &updates, &deletes})
        if (!step->items.empty())
            steps.push_back(std::move(*step));
    // When nothing differs from the stored state, nothing is sent and S_FALSE is returned.
    if (steps.empty())
        return S_FALSE;
    return SendEdit(std::move(steps), [this](HRESULT result) { events_.OnPrivacySaved(result); });
}

HRESULT COscarClient::SetBuddyDetails(const std::wstring& screenName, const std::wstring& alias,
                                      const std::wstring& note)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    // Names are compared with SameScreenName, so every buddy item of that name, in any group, is
    // updated.
    const std::string name = Narrow(screenName);
    // A buddy in several groups has an item in each; all carry the same details.
    EditStep updates{fb::kUpdateItems, {}};
    bool found = false;
    for (const fb::Item& item : list_.items) {
        if (!item.IsBuddy() || !oscar::SameScreenName(item.name, name))
            continue;
        found = true;
        fb::Item changed = item;
        // An empty text removes the attribute, as a buddy without one has none.
        auto apply = [&](uint16_t tag, const std::wstring& text) {
            const std::string utf8 = Narrow(text);
            if (utf8.empty())
                changed.attributes.Remove(tag);
            else
                changed.attributes.Set(tag, oscar::Bytes(utf8.begin(), utf8.end()));
        };
        apply(fb::attr::kAlias, alias);
        apply(fb::attr::kNote, note);
        // Items whose attributes are unchanged are left out; if none changed, S_FALSE is returned
        // and nothing is sent.
        if (!SameTlvs(changed.attributes, item.attributes))
            updates.items.push_back(changed);
    }
    if (!found)
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    if (updates.items.empty())
        return S_FALSE;
    std::vector<EditStep> steps = {updates};
    return SendEdit(std::move(steps),
                    [this, screenName](HRESULT result) { events_.OnBuddyDetailsSaved(screenName, result); });
}

// ---------------------------------------------------------------------------
// Stored messages
// ---------------------------------------------------------------------------

HRESULT COscarClient::RetrieveOfflineIms()
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    // The request id is appended to the list that kOfflineRetrieveDone and errors resolve, oldest
    // first.
    offlineRequests_.push_back(Send(oscar::MakeEmptySnac(oscar::icbm::kOfflineRetrieve, 0)));
    return S_OK;
}

// ---------------------------------------------------------------------------
// The ADMIN connection: the screen name's format
// ---------------------------------------------------------------------------

HRESULT COscarClient::FormatScreenName(const std::wstring& formatted)
{
    if (!Online())
        return ACC_E_NOT_CONNECTED;
    // Only one format request runs at a time, whether it still waits for the connection or was
    // already sent.
    if (pendingFormat_ || formatSent_)
        return ACC_E_PENDING;
    pendingFormat_ = formatted;
    // On a ready connection the request goes out now; otherwise the text waits in pendingFormat_
    // until the ADMIN start-up finishes.
    if (admin_ && adminReady_) {
        SendAdmin(oscar::MakeSnac(oscar::admin::InfoChangeRequest::ScreenNameFormat(Narrow(formatted)), 0));
        pendingFormat_.reset();
        formatSent_ = true;
    } else if (!admin_ && !adminServiceRequest_) {
        // With no ADMIN connection and no request outstanding, the service connection is asked for
        // one; its id is kept to match the response or error.
        oscar::oservice::ServiceRequest request;
        request.foodGroup = oscar::foodgroup::kAdmin;
        adminServiceRequest_ = Request(request);
    }
    return S_OK;
}

// Opens the ADMIN connection to the address and cookie from the service response, then runs its
// own start-up in OnAdminSnac.
void COscarClient::ConnectAdmin(const oscar::oservice::ServiceResponse& response)
{
    std::string host;
    uint16_t port = 0;
    if (!oscar::bucp::SplitHostPort(response.address, host, port)) {
        FormatDone(L"", ACC_E_PROTOCOL_ERROR);
        return;
    }
    // A new connection starts not ready; a format waiting in pendingFormat_ is sent when the
    // start-up completes.
    admin_ = std::make_unique<CFlapConnection>(loop_);
    adminReady_ = false;
    CFlapConnection::Handlers handlers;
    const oscar::Bytes cookie = response.cookie;
    handlers.frame = [this, cookie](oscar::FlapFrame& frame) {
        if (frame.channel == oscar::flap::kSignon) {
            oscar::SignonFrame signon;
            signon.tlvs.Add(oscar::signon::kTagCookie, cookie);
            admin_->Send(oscar::flap::kSignon, oscar::Encode(signon));
            return;
        }
        OnAdminFrame(frame);
    };
    // The account stays signed on without it; only the request in flight fails.
    handlers.ended = [this](HRESULT result) {
        // The connection is retired, not destroyed, since this handler runs inside it; the next
        // format request then asks for a new connection.
        Retire(std::move(admin_));
        adminReady_ = false;
        FormatDone(L"", FAILED(result) ? result : ACC_E_CONNECTION_LOST);
    };
    HRESULT hr = admin_->Connect(host, port, std::move(handlers));
    if (FAILED(hr)) {
        // A connection that failed to start is released at once, since no callback of it can be
        // running.
        admin_.reset();
        FormatDone(L"", hr);
    }
}

// ADMIN SNACs go straight out with a fresh id, outside the service queue and its limiter.
void COscarClient::SendAdmin(oscar::Snac snac)
{
    snac.requestId = NextRequestId();
    if (admin_)
        admin_->SendSnac(snac);
}

void COscarClient::OnAdminFrame(oscar::FlapFrame& frame)
{
    // Frames on channels other than data and signoff are ignored; the hello is handled by the
    // lambda in ConnectAdmin.
    if (frame.channel != oscar::flap::kData) {
        if (frame.channel == oscar::flap::kSignoff) {
            Retire(std::move(admin_));
            adminReady_ = false;
            FormatDone(L"", ACC_E_CONNECTION_LOST);
        }
        return;
    }
    oscar::Snac snac;
    if (!oscar::DecodeSnac(frame.payload, snac)) {
        // A broken frame on this side connection costs the connection, not the sign-on.
        Retire(std::move(admin_));
        adminReady_ = false;
        FormatDone(L"", ACC_E_PROTOCOL_ERROR);
        return;
    }
    OnAdminSnac(snac);
}

void COscarClient::OnAdminSnac(const oscar::Snac& snac)
{
    namespace os = oscar::oservice;
    namespace ad = oscar::admin;
    // The same start-up as the service connection, shortened: versions, rate query, subscription
    // and client-online, after which the connection counts as ready.
    if (snac.Is(os::kHostOnline)) {
        os::ClientVersions versions;
        versions.versions.assign(std::begin(kAdminVersions), std::end(kAdminVersions));
        SendAdmin(oscar::MakeSnac(versions, 0));
    } else if (snac.Is(os::kHostVersions)) {
        SendAdmin(oscar::MakeEmptySnac(os::kRateParamsQuery, 0));
    } else if (snac.Is(os::kRateParamsReply)) {
        os::RateParamsReply rates;
        os::RateParamsSubscribe subscribe;
        // Rates that do not decode leave the subscription empty, and the start-up still continues.
        if (os::Decode(snac.body, rates))
            for (const os::RateClass& rateClass : rates.classes)
                subscribe.classIds.push_back(rateClass.id);
        SendAdmin(oscar::MakeSnac(subscribe, 0));
        os::ClientOnline online;
        for (const os::FoodGroupVersion& version : kAdminVersions)
            online.entries.push_back(os::ClientOnlineEntry{version.foodGroup, version.version, 0x0110, 0x164F});
        SendAdmin(oscar::MakeSnac(online, 0));
        // Ready is set before the waiting format goes out, and formatSent_ then marks it as
        // awaiting the reply.
        adminReady_ = true;
        if (pendingFormat_) {
            SendAdmin(oscar::MakeSnac(ad::InfoChangeRequest::ScreenNameFormat(Narrow(*pendingFormat_)), 0));
            pendingFormat_.reset();
            formatSent_ = true;
        }
    } else if (snac.Is(ad::kInfoChangeReply)) {
        ad::InfoChangeReply reply;
        if (!ad::Decode(snac.body, reply)) {
            FormatDone(L"", ACC_E_PROTOCOL_ERROR);
        } else if (reply.ErrorCode() || !reply.ScreenName()) {
            // The server's reasons (changed name, trailing space, too long)
            // all mean this text is not a format of this account's name.
            FormatDone(L"", E_INVALIDARG);
        } else {
            FormatDone(Wide(*reply.ScreenName()), S_OK);
        }
    } else if (snac.subgroup == oscar::kSubgroupError && snac.group == oscar::foodgroup::kAdmin) {
        oscar::SnacError error;
        uint16_t code = oscar::Decode(snac.body, error) ? error.code : oscar::snacerror::kGeneralFailure;
        // A rate error is reported as rate limited; every other ADMIN error as the service being
        // unavailable.
        FormatDone(L"", code == oscar::snacerror::kRateToHost ? ACC_E_RATE_LIMITED : ACC_E_SERVICE_UNAVAILABLE);
    }
}

// Reports only when a format is waiting or sent, so a second end of the same request, or an end
// with none outstanding, is silent; both flags clear before the callback runs.
void COscarClient::FormatDone(const std::wstring& formatted, HRESULT result)
{
    if (!pendingFormat_ && !formatSent_)
        return;
    pendingFormat_.reset();
    formatSent_ = false;
    events_.OnScreenNameFormatted(formatted, result);
}

// The connection is closed but the object stays in admin_; the flags are cleared so nothing will
// be reported for a request in flight.
void COscarClient::CloseAdmin()
{
    if (admin_)
        admin_->Close();
    adminReady_ = false;
    pendingFormat_.reset();
    formatSent_ = false;
    adminServiceRequest_ = 0;
}

// Each call of the returned factory makes a new client bound to the given event loop and event
// sink.
TransportFactory DefaultTransportFactory()
{
    return [](const std::shared_ptr<CEventWindow>& loop, ITransportEvents& events) -> std::unique_ptr<ITransport> {
        return std::make_unique<COscarClient>(loop, events);
    };
}

// Chat rooms: CChatClient does the work once signed on.
HRESULT COscarClient::EnterChatRoom(uint32_t room, const ChatRoomAddress& address)
{
    // The chat calls go to the chat helper only while online; LeaveChatRoom is passed on at any
    // time.
    return Online() ? chat_->Enter(room, address) : ACC_E_NOT_CONNECTED;
}

HRESULT COscarClient::SendChatMessage(uint32_t room, const std::wstring& html)
{
    return Online() ? chat_->Say(room, html) : ACC_E_NOT_CONNECTED;
}

void COscarClient::LeaveChatRoom(uint32_t room)
{
    chat_->Leave(room);
}

HRESULT COscarClient::SendChatInvitation(uint32_t room, const std::wstring& to, const std::wstring& text,
                                         uint64_t* cookie)
{
    return Online() ? chat_->Invite(room, to, text, cookie) : ACC_E_NOT_CONNECTED;
}

HRESULT COscarClient::DeclineChatInvitation(const std::wstring& from, uint64_t cookie)
{
    return Online() ? chat_->Decline(from, cookie) : ACC_E_NOT_CONNECTED;
}

} // namespace AIMCC
