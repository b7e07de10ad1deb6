/*
 * Sets up a TCP connection between two users for a rendezvous, trying in turn a direct connection,
 * a reverse one in which the other side connects here, and a relay through a proxy. The two sides
 * coordinate with rendezvous blocks sent through the handlers' send callback. Each block is
 * stamped with this session's cookie and capability, and a rising sequence number lets
 * OnRendezvous drop stale proposals. Sockets and the single step timer are selected onto the event
 * window, and every callback first checks the shared alive_ flag. Each failed step goes through
 * StepFailed, which picks the next path from this end's role and the current path. On success or
 * final failure the connector reports through connected or failed, and stage_ becomes Done.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "aimcc/src/PeerConnector.h"

#include "aimcc/include/AccCore.h"
#include "aimcc/oscar/PeerProxy.h"

#include <random>

namespace AIMCC {

// Seeded once per process from the random device mixed with the tick count. The loop re-draws
// until the value is non-zero, so the cookie returned is never 0.
uint64_t NewRendezvousCookie()
{
    static std::mt19937_64 random{std::random_device{}() ^ GetTickCount64()};
    uint64_t cookie = 0;
    while (cookie == 0)
        cookie = random();
    return cookie;
}

namespace {

constexpr SocketHandle kNoSocket = INVALID_SOCKET;

sockaddr_in Address(uint32_t ip, uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(ip);
    addr.sin_port = htons(port);
    return addr;
}

uint32_t ParseIpv4(const std::string& host)
{
    in_addr addr{};
    std::string numeric = host.empty() || host == "localhost" ? "127.0.0.1" : host;
    if (inet_pton(AF_INET, numeric.c_str(), &addr) != 1)
        return 0;
    return ntohl(addr.s_addr);
}

} // namespace

// Both socket handles start empty; nothing is opened until Propose or Accept.
CPeerConnector::CPeerConnector(std::shared_ptr<CEventWindow> loop, PeerSettings settings, uint64_t cookie,
                               const oscar::rdv::Capability& capability, Handlers handlers)
    : loop_(std::move(loop)), settings_(std::move(settings)), cookie_(cookie), capability_(capability),
      handlers_(std::move(handlers)), listener_(kNoSocket), socket_(kNoSocket)
{
}

// Clearing the flag first makes any timer or socket callback still queued on the window return
// without touching this object.
CPeerConnector::~CPeerConnector()
{
    *alive_ = false;
    Stop();
}

// Closes the timer and both sockets. The stage returns to Idle unless a result was already
// reported, so Done is never undone.
void CPeerConnector::Stop()
{
    StopTimer();
    CloseSocket(listener_);
    CloseSocket(socket_);
    if (stage_ != Stage::Done)
        stage_ = Stage::Idle;
}

// Unregisters the handle from the window before closing it, so no later event for it reaches this
// object. The handle is then reset, so a second call returns at once.
void CPeerConnector::CloseSocket(SocketHandle& s)
{
    if (s == kNoSocket)
        return;
    loop_->ForgetSocket(s);
    closesocket(s);
    s = kNoSocket;
}

// Only one timer runs at a time, and starting a new one replaces the old. Expiry counts as a
// failed step, so a step's deadline leads down the same fallback path as a refused connection.
void CPeerConnector::StartTimer(UINT ms)
{
    StopTimer();
    std::weak_ptr<bool> alive = alive_;
    timer_ = loop_->StartTimer(ms, [this, alive] {
        auto live = alive.lock();
        if (!live || !*live)
            return;
        // The timer is stopped before StepFailed so that it does not fire again; StepFailed may
        // then start a fresh one for the next step.
        StopTimer();
        StepFailed();
    });
}

void CPeerConnector::StopTimer()
{
    if (timer_) {
        loop_->StopTimer(timer_);
        timer_ = 0;
    }
}

void CPeerConnector::Trying(PeerPath path)
{
    path_ = path;
    if (handlers_.trying)
        handlers_.trying(path);
}

// Every outgoing block gets this session's cookie and capability here, so callers fill in only the
// type, sequence and addresses.
void CPeerConnector::SendBlock(oscar::rdv::Rendezvous block)
{
    block.cookie = cookie_;
    block.capability = capability_;
    if (handlers_.send)
        handlers_.send(block);
}

// Binds to any interface with port 0 so that the system picks the port, then reads that port back
// into `port`. When acceptIncoming is off, the socket is neither listening nor selected, yet the
// stage still becomes Listening and the caller still proposes the port.
bool CPeerConnector::OpenListener(uint16_t& port)
{
    // Any previous listener is closed first, so at most one exists.
    CloseSocket(listener_);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return false;
    sockaddr_in addr = Address(INADDR_ANY, 0);
    int size = sizeof addr;
    // A port that is bound but does not listen refuses every connection:
    // what a firewall in front of this end would do.
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        (settings_.acceptIncoming && listen(s, 1) != 0) ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
        closesocket(s);
        return false;
    }
    listener_ = s;
    port = ntohs(addr.sin_port);
    if (settings_.acceptIncoming) {
        std::weak_ptr<bool> alive = alive_;
        // If the window cannot select the socket, the listener is closed and the caller hears
        // false.
        if (loop_->SelectSocket(s, FD_ACCEPT, [this, alive](WORD event, WORD error) {
                auto live = alive.lock();
                if (live && *live)
                    OnListenerEvent(event, error);
            }) != 0) {
            CloseSocket(listener_);
            return false;
        }
    }
    stage_ = Stage::Listening;
    return true;
}

// The first step for the side that starts. It opens a listener and sends a proposal at sequence 1,
// with the local address as both the rendezvous and the proposer IP. If the listener cannot open,
// only the return value says so; the failed handler is not called.
HRESULT CPeerConnector::Propose(const oscar::Bytes& serviceData)
{
    proposer_ = true;
    uint16_t port = 0;
    if (!OpenListener(port))
        return ACC_E_PEER_CONNECT_FAILED;
    oscar::rdv::Rendezvous block;
    block.type = oscar::rdv::type::kPropose;
    block.sequence = sequence_ = 1;
    block.rendezvousIp = settings_.localIp;
    block.proposerIp = settings_.localIp;
    block.port = port;
    block.serviceData = serviceData;
    Trying(PeerPath::Direct);
    SendBlock(block);
    // No time-out here: the other user may take a while to answer.
    return S_OK;
}

// Takes the proposal's sequence as the base, so any later proposal from the other side must carry
// a higher number.
void CPeerConnector::Accept(const oscar::rdv::Rendezvous& proposal)
{
    proposer_ = false;
    sequence_ = proposal.sequence;
    auto ip = proposal.ConnectIp();
    // The proxy flag is checked first. After that, a usable address and port connect directly. An
    // address of 0 or a missing port skips straight to the reverse step, because StepFailed on the
    // accepting side's direct path opens a listener and counter-proposes.
    if (proposal.useProxy && ip && proposal.port) {
        Trying(PeerPath::Proxy);
        JoinProxy(*ip, *proposal.port);
    } else if (ip && proposal.port && *ip != 0) {
        Trying(PeerPath::Direct);
        ConnectTo(*ip, *proposal.port, PeerPath::Direct);
    } else {
        // Nothing to connect to: ask the proposer to connect here.
        Trying(PeerPath::Direct);
        StepFailed();
    }
}

void CPeerConnector::OnRendezvous(const oscar::rdv::Rendezvous& block)
{
    // Only proposals are handled here. One whose sequence is not above the last one seen is
    // dropped: after accepting sequence 1, a counter-proposal at 2 passes, while a repeat of 1
    // does not.
    if (block.type != oscar::rdv::type::kPropose || stage_ == Stage::Done || block.sequence <= sequence_)
        return;
    sequence_ = block.sequence;
    auto ip = block.ConnectIp();
    if (block.useProxy) {
        if (!ip || !block.port)
            return Fail(ACC_E_PEER_CONNECT_FAILED);
        CloseSocket(listener_);
        Trying(PeerPath::Proxy);
        JoinProxy(*ip, *block.port);
        return;
    }
    // A counter-proposal: the other end listens now.
    CloseSocket(listener_);
    Trying(PeerPath::Reverse);
    // An unusable address fails the reverse step. For the proposer that leads to the proxy; for
    // the other side it ends the attempt.
    if (!ip || !block.port || *ip == 0)
        return StepFailed();
    ConnectTo(*ip, *block.port, PeerPath::Reverse);
}

// The socket is registered with the window before connect, so the FD_CONNECT that reports the
// outcome cannot be missed. WSAEWOULDBLOCK is the normal in-progress answer, and any other error
// fails the step at once. The step timer bounds how long the attempt may hang.
void CPeerConnector::ConnectTo(uint32_t ip, uint16_t port, PeerPath path)
{
    CloseSocket(socket_);
    path_ = path;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return StepFailed();
    socket_ = s;
    std::weak_ptr<bool> alive = alive_;
    if (loop_->SelectSocket(s, FD_CONNECT | FD_READ | FD_CLOSE, [this, alive](WORD event, WORD error) {
            auto live = alive.lock();
            if (live && *live)
                OnSocketEvent(event, error);
        }) != 0)
        return StepFailed();
    stage_ = Stage::Connecting;
    StartTimer(settings_.stepTimeoutMs);
    sockaddr_in addr = Address(ip, port);
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && WSAGetLastError() != WSAEWOULDBLOCK)
        StepFailed();
}

// The proposer's last resort. The configured proxy host must be numeric or "localhost", since
// ParseIpv4 does no lookup. The session port is reset because the proposer learns its session from
// the proxy's ack, not from a proposal.
void CPeerConnector::StartProxy()
{
    uint32_t ip = ParseIpv4(settings_.proxyHost);
    if (ip == 0 || settings_.proxyPort == 0)
        return Fail(ACC_E_PEER_CONNECT_FAILED);
    Trying(PeerPath::Proxy);
    proxySessionPort_ = 0;
    ConnectTo(ip, settings_.proxyPort, PeerPath::Proxy);
}

void CPeerConnector::JoinProxy(uint32_t ip, uint16_t port)
{
    // The port of the proposal names the session at the proxy; the proxy
    // itself listens where this account's settings say.
    proxySessionPort_ = port;
    if (settings_.proxyPort == 0)
        return Fail(ACC_E_PEER_CONNECT_FAILED);
    ConnectTo(ip, settings_.proxyPort, PeerPath::Proxy);
}

// Only the first incoming connection is taken; the listener closes right after, so later attempts
// are refused. A failed accept leaves the listener open for another try.
void CPeerConnector::OnListenerEvent(WORD event, WORD error)
{
    if (event != FD_ACCEPT || error != 0 || listener_ == kNoSocket)
        return;
    SOCKET s = accept(listener_, nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return;
    CloseSocket(listener_);
    // Direct when this end proposed first; reverse when it counter-proposed.
    PeerPath path = proposer_ ? PeerPath::Direct : PeerPath::Reverse;
    path_ = path;
    // Only the side that counter-proposed confirms with an accept block.
    if (!proposer_) {
        oscar::rdv::Rendezvous accept;
        accept.type = oscar::rdv::type::kAccept;
        SendBlock(accept);
    }
    // Nothing has been read from an accepted socket yet, so there are no leftover bytes.
    Succeed(s, {});
}

// Reads outside the proxy handshake are ignored here. An FD_CLOSE before a result is reported
// fails the step.
void CPeerConnector::OnSocketEvent(WORD event, WORD error)
{
    if (socket_ == kNoSocket)
        return;
    if (event == FD_CONNECT) {
        if (error != 0)
            return StepFailed();
        OnConnected();
        return;
    }
    if (event == FD_READ && (stage_ == Stage::ProxyAck || stage_ == Stage::ProxyReady)) {
        ReadProxy();
        return;
    }
    if (event == FD_CLOSE && stage_ != Stage::Done)
        StepFailed();
}

// On a direct or reverse path, the finished TCP connect is the whole handshake. An accept block
// goes out unless this end is the proposer on the direct path. The socket is then unregistered and
// handed over.
void CPeerConnector::OnConnected()
{
    if (path_ != PeerPath::Proxy) {
        StopTimer();
        if (!proposer_ || path_ == PeerPath::Reverse) {
            oscar::rdv::Rendezvous accept;
            accept.type = oscar::rdv::type::kAccept;
            SendBlock(accept);
        }
        // The socket is forgotten by the window before Succeed so that its events no longer come
        // to this object once the handler owns it.
        SocketHandle s = socket_;
        loop_->ForgetSocket(s);
        socket_ = kNoSocket;
        Succeed(s, {});
        return;
    }
    oscar::proxy::Packet packet;
    packet.screenName = settings_.localName;
    packet.cookie = cookie_;
    packet.capability = capability_;
    // The proposer asks the proxy for a new session and waits for its ack. The other side joins
    // the session named by the proposal's port and waits for ready.
    if (proposer_) {
        packet.command = oscar::proxy::command::kInitSend;
        stage_ = Stage::ProxyAck;
    } else {
        packet.command = oscar::proxy::command::kInitReceive;
        packet.port = proxySessionPort_;
        stage_ = Stage::ProxyReady;
    }
    SendProxy(oscar::proxy::Encode(packet));
}

void CPeerConnector::SendProxy(const std::vector<uint8_t>& bytes)
{
    // A few bytes on a fresh connection: the socket takes them at once.
    int sent = send(socket_, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0);
    // A short write counts as a failed step; nothing is retried.
    if (sent != static_cast<int>(bytes.size()))
        StepFailed();
}

// Drains the socket into input_ until it would block, then parses as many whole proxy packets as
// the buffer holds.
void CPeerConnector::ReadProxy()
{
    char buffer[4096];
    for (;;) {
        int n = recv(socket_, buffer, sizeof buffer, 0);
        if (n == 0)
            return StepFailed();
        if (n < 0) {
            if (WSAGetLastError() == WSAEWOULDBLOCK)
                break;
            return StepFailed();
        }
        input_.insert(input_.end(), buffer, buffer + n);
        // More than 64 KiB buffered during the handshake fails the step rather than letting the
        // buffer grow.
        if (input_.size() > 64 * 1024)
            return StepFailed();
    }
    // The loop re-checks the socket and stage because StepFailed closes the socket and success
    // hands it over.
    while (socket_ != kNoSocket && (stage_ == Stage::ProxyAck || stage_ == Stage::ProxyReady)) {
        // A negative size means a malformed packet. Zero, or a size larger than what is buffered,
        // means more bytes are needed.
        long size = oscar::proxy::PacketSize(input_.data(), input_.size());
        if (size < 0)
            return StepFailed();
        if (size == 0 || input_.size() < static_cast<size_t>(size))
            return;
        oscar::proxy::Packet packet;
        if (!oscar::proxy::Decode(input_.data(), static_cast<size_t>(size), packet))
            return StepFailed();
        input_.erase(input_.begin(), input_.begin() + size);
        if (packet.command == oscar::proxy::command::kAck && stage_ == Stage::ProxyAck) {
            // Tell the other party where to meet; wait for it there.
            stage_ = Stage::ProxyReady;
            oscar::rdv::Rendezvous block;
            block.type = oscar::rdv::type::kPropose;
            block.sequence = ++sequence_;
            block.useProxy = true;
            // Uses the proxy address from the ack, or the configured proxy host when the ack gives
            // 0.
            block.rendezvousIp = packet.ip ? packet.ip : ParseIpv4(settings_.proxyHost);
            block.port = packet.port;
            SendBlock(block);
            // The proposal goes through the server, at its pace, before the
            // other end can come: more time than for a connection alone.
            StartTimer(settings_.stepTimeoutMs * 3);
        } else if (packet.command == oscar::proxy::command::kReady && stage_ == Stage::ProxyReady) {
            StopTimer();
            SocketHandle s = socket_;
            loop_->ForgetSocket(s);
            socket_ = kNoSocket;
            // Any bytes after the ready packet already belong to the peer stream, so they go to
            // the handler. The moved-from buffer is cleared so that it is known to be empty.
            std::vector<uint8_t> leftover = std::move(input_);
            input_.clear();
            Succeed(s, std::move(leftover));
        } else {
            // Any other packet, or one out of turn such as ready before ack, fails the step, and
            // on the proxy path that failure is final.
            return StepFailed();
        }
    }
}

// Holds the fallback rules. On the proxy path, every failure is final. The proposer moves from its
// reverse attempt to the proxy, and during its direct step it keeps waiting. The accepter moves
// from the direct path to listening and counter-proposing, and fails on any other path.
void CPeerConnector::StepFailed()
{
    if (stage_ == Stage::Done)
        return;
    StopTimer();
    CloseSocket(socket_);
    input_.clear();
    if (path_ == PeerPath::Proxy)
        return Fail(ACC_E_PEER_CONNECT_FAILED);
    if (proposer_) {
        // The other end could not be reached at the address it gave: the proxy.
        if (path_ == PeerPath::Reverse)
            return StartProxy();
        // The proposer's direct step has no timer and no outgoing socket, so the proposer stays on
        // its listener, waiting for the other side to connect or send a counter-proposal.
        return;   // still listening for the first step
    }
    if (path_ == PeerPath::Direct) {
        // Reverse: listen here and ask the proposer to connect.
        uint16_t port = 0;
        Trying(PeerPath::Reverse);
        if (!OpenListener(port))
            return Fail(ACC_E_PEER_CONNECT_FAILED);
        oscar::rdv::Rendezvous block;
        block.type = oscar::rdv::type::kPropose;
        block.sequence = ++sequence_;
        block.rendezvousIp = settings_.localIp;
        block.proposerIp = settings_.localIp;
        block.port = port;
        SendBlock(block);
        // Long enough for the proposer to try and then go to the proxy.
        StartTimer(settings_.stepTimeoutMs * 3);
        return;
    }
    Fail(ACC_E_PEER_CONNECT_FAILED);
}

// Ownership of the socket passes to the connected handler, and without a handler the socket is
// closed here. The listener is closed in every case, so one success ends the whole attempt.
void CPeerConnector::Succeed(SocketHandle s, std::vector<uint8_t> leftover)
{
    StopTimer();
    CloseSocket(listener_);
    stage_ = Stage::Done;
    if (handlers_.connected)
        handlers_.connected(s, path_, std::move(leftover));
    else
        closesocket(s);
}

// Stop resets the stage to Idle, so Done has to be set after it. From then on, StepFailed and
// OnRendezvous ignore anything that arrives later.
void CPeerConnector::Fail(HRESULT result)
{
    Stop();
    stage_ = Stage::Done;
    if (handlers_.failed)
        handlers_.failed(result);
}

} // namespace AIMCC
