/*
 * Runs the proxy on a thread that Start creates and Stop joins. While that thread runs, only it
 * touches the maps; other threads reach it through the atomics and a poke of the wake socket. A
 * connection's bytes collect in its input until one whole packet is there. Handle then either
 * records the client as an announced sender in waiting_ or joins it to that sender. After that,
 * Read copies each side's bytes into its partner's pending buffer, which Write drains. Fail and
 * Close end a client and pass the end on to its partner.
 */
#include "tools/oscar-server/RendezvousProxy.h"

#include <vector>

namespace oscar::server {

RendezvousProxy::~RendezvousProxy()
{
    // Stop returns at once when no thread was started, so destroying a proxy that never ran does
    // nothing more.
    Stop();
}

bool RendezvousProxy::Start(const std::string& host, uint16_t port, uint32_t advertisedIp, std::string* error)
{
    if (!net::Startup())
        return false;
    advertisedIp_ = advertisedIp;
    // port_ receives the bound port, so asking for port 0 still leaves the real number for Port().
    listener_ = net::Listen(host, port, &port_, error);
    wake_ = net::WakeSocket(&wakePort_);
    // If either socket failed, both are closed, so a failed Start leaves nothing open and gives
    // Stop no thread to join.
    if (listener_ == net::kInvalidSocket || wake_ == net::kInvalidSocket) {
        net::Close(listener_);
        net::Close(wake_);
        listener_ = wake_ = net::kInvalidSocket;
        return false;
    }
    // Cleared here so that a proxy stopped earlier can start again.
    stopping_ = false;
    thread_ = std::thread([this] { Loop(); });
    return true;
}

void RendezvousProxy::Stop()
{
    if (!thread_.joinable())
        return;
    // Set before the poke so that the loop, woken out of Poll, sees it at the top of its while and
    // leaves.
    stopping_ = true;
    net::Poke(wake_, wakePort_);
    thread_.join();
    // Sockets close only after the join, so the loop thread never polls a socket closed under it.
    for (auto& [s, client] : clients_)
        net::Close(s);
    clients_.clear();
    waiting_.clear();
    net::Close(listener_);
    net::Close(wake_);
    listener_ = wake_ = net::kInvalidSocket;
}

void RendezvousProxy::Loop()
{
    while (!stopping_) {
        std::vector<net::PollEntry> entries;
        // The wake socket is entry 0 and the listener entry 1; the servicing loop below counts
        // clients from index 2 on this layout.
        entries.push_back({wake_});
        entries.push_back({listener_});
        for (auto& [s, client] : clients_) {
            net::PollEntry e{s};
            e.wantWrite = !client.pending.empty();
            // A joined client is read only while its partner is keeping up.
            if (client.joined) {
                auto partner = clients_.find(client.partner);
                // With kMaxPending at 1 << 20, a partner holding 1048576 or more unsent bytes
                // stops this side being read until Write brings it below that, so one pair holds
                // at most about that plus one 64 KiB read.
                e.wantRead = partner != clients_.end() && partner->second.pending.size() < kMaxPending;
            }
            // A closing client is never read again; it stays only until its pending bytes are
            // written.
            e.wantRead = e.wantRead && !client.closing;
            entries.push_back(e);
        }
        // The one-second timeout lets ExpireWaiting run even when no socket stirs; a failed poll
        // ends the loop and the thread.
        if (!net::Poll(entries, 1000))
            break;
        if (entries[0].readable)
            net::Drain(wake_);
        // exchange clears the flag as it reads it, so one DropJoined cuts the pairs once. The
        // sockets are closed directly, not through Close, because both ends of every pair are
        // joined and both go.
        if (dropJoined_.exchange(false)) {
            std::vector<net::Socket> joined;
            for (auto& [s, client] : clients_)
                if (client.joined)
                    joined.push_back(s);
            for (net::Socket s : joined) {
                auto it = clients_.find(s);
                if (it != clients_.end()) {
                    net::Close(s);
                    clients_.erase(it);
                }
            }
            // The entries gathered this pass name sockets just closed, so none is serviced; the
            // next pass polls afresh.
            continue;
        }
        if (entries[1].readable)
            Accept();
        // Each call checks clients_ first because a Read or Write earlier in this pass may already
        // have closed this socket or its partner.
        for (size_t i = 2; i < entries.size(); ++i) {
            net::Socket s = entries[i].socket;
            if (entries[i].writable && clients_.count(s))
                Write(s);
            if (entries[i].readable && entries[i].wantRead && clients_.count(s))
                Read(s);
        }
        ExpireWaiting();
    }
}

void RendezvousProxy::DropJoined()
{
    // Only an atomic and a poke, so any thread may call it; the closing happens on the loop
    // thread.
    dropJoined_ = true;
    net::Poke(wake_, wakePort_);
}

void RendezvousProxy::Accept()
{
    // Accepts until net::Accept reports no more, so connections arriving together are all taken in
    // one pass.
    for (;;) {
        net::Socket s = net::Accept(listener_);
        if (s == net::kInvalidSocket)
            return;
        Client client;
        // since starts the partner timeout at accept, so a client that never sends a packet is
        // failed by ExpireWaiting as well.
        client.since = std::chrono::steady_clock::now();
        clients_[s] = std::move(client);
    }
}

void RendezvousProxy::Read(net::Socket s)
{
    uint8_t buffer[64 * 1024];
    long n = net::Recv(s, buffer, sizeof buffer);
    if (n == net::kWouldBlock)
        return;
    // Zero or a negative count other than kWouldBlock means the peer is gone or the socket failed.
    if (n <= 0) {
        Close(s);
        return;
    }
    Client& client = clients_[s];
    if (client.joined) {
        auto partner = clients_.find(client.partner);
        if (partner == clients_.end()) {
            Close(s);
            return;
        }
        partner->second.pending.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
        // Written at once, so forwarded bytes need not wait for the next poll.
        Write(client.partner);
        return;
    }
    client.input.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    const auto* data = reinterpret_cast<const uint8_t*>(client.input.data());
    long size = proxy::PacketSize(data, client.input.size());
    if (size < 0) {
        Fail(s, proxy::error::kBadRequest);
        return;
    }
    // A result of zero, or fewer bytes than the reported size, waits for more; for example, 5
    // bytes of a 12-byte packet stay in input.
    if (size == 0 || client.input.size() < static_cast<size_t>(size))
        return;
    proxy::Packet packet;
    // Whatever follows the first packet belongs to the peers; a sender has
    // nothing to say before "ready", so anything extra is an error.
    if (!proxy::Decode(data, static_cast<size_t>(size), packet) || client.input.size() != static_cast<size_t>(size)) {
        Fail(s, proxy::error::kBadRequest);
        return;
    }
    // Input is emptied so that the client's state, not its bytes, now records what it asked for.
    client.input.clear();
    Handle(s, packet);
}

void RendezvousProxy::Handle(net::Socket s, const proxy::Packet& packet)
{
    Client& client = clients_[s];
    // Joined clients never get here, because Read forwards their bytes before any packet is
    // parsed.
    if (client.port != 0) {
        // An announced sender says nothing more until it is joined.
        Fail(s, proxy::error::kBadRequest);
        return;
    }
    if (packet.command == proxy::command::kInitSend) {
        // Session ports run upward from 0x4000. After 0xFFFF the counter wraps to 0 and is reset
        // to 0x4000, so 0, which marks an unannounced client, is never given out.
        uint16_t port = nextSessionPort_++;
        if (nextSessionPort_ == 0)
            nextSessionPort_ = 0x4000;
        client.port = port;
        client.cookie = packet.cookie;
        client.since = std::chrono::steady_clock::now();
        // Keyed on port and cookie together, so a receiver must name both to join.
        waiting_[{port, packet.cookie}] = s;
        proxy::Packet ack;
        ack.command = proxy::command::kAck;
        ack.port = port;
        ack.ip = advertisedIp_;
        Send(s, ack);
        return;
    }
    if (packet.command == proxy::command::kInitReceive) {
        // The entry is erased on a match, so a second init-receive for the same session gets
        // kUnknownSession.
        auto found = waiting_.find({packet.port, packet.cookie});
        if (found == waiting_.end()) {
            Fail(s, proxy::error::kUnknownSession);
            return;
        }
        net::Socket sender = found->second;
        waiting_.erase(found);
        // Close removes a sender's waiting entry together with the client, so the sender found
        // here is still in clients_.
        Client& other = clients_[sender];
        client.joined = other.joined = true;
        client.partner = sender;
        other.partner = s;
        ++joined_;
        proxy::Packet ready;
        ready.command = proxy::command::kReady;
        // Each side hears ready through Send, which tries to write at once.
        Send(s, ready);
        Send(sender, ready);
        return;
    }
    Fail(s, proxy::error::kBadRequest);
}

void RendezvousProxy::Send(net::Socket s, const proxy::Packet& packet)
{
    Bytes bytes = proxy::Encode(packet);
    clients_[s].pending.append(bytes.begin(), bytes.end());
    Write(s);
}

void RendezvousProxy::Fail(net::Socket s, uint16_t code)
{
    proxy::Packet error;
    error.command = proxy::command::kError;
    error.errorCode = code;
    Send(s, error);
    // Looked up again because the write inside Send may already have closed the socket after a
    // send error.
    auto it = clients_.find(s);
    if (it != clients_.end()) {
        it->second.closing = true;
        if (it->second.pending.empty())
            Close(s);
    }
}

void RendezvousProxy::Write(net::Socket s)
{
    auto it = clients_.find(s);
    if (it == clients_.end())
        return;
    Client& client = it->second;
    // A partial write erases only what was taken; kWouldBlock leaves the rest for the next
    // writable poll.
    while (!client.pending.empty()) {
        long n = net::Send(s, reinterpret_cast<const uint8_t*>(client.pending.data()), client.pending.size());
        if (n == net::kWouldBlock)
            return;
        if (n <= 0) {
            Close(s);
            return;
        }
        client.pending.erase(0, static_cast<size_t>(n));
    }
    if (client.closing)
        Close(s);
}

void RendezvousProxy::Close(net::Socket s)
{
    auto it = clients_.find(s);
    if (it == clients_.end())
        return;
    // Read before the erase, which would destroy the entry holding it.
    net::Socket partner = it->second.partner;
    // Only an announced sender that was never joined has a waiting_ entry; erasing it keeps a
    // receiver from joining a closed socket.
    if (it->second.port != 0 && !it->second.joined)
        waiting_.erase({it->second.port, it->second.cookie});
    net::Close(s);
    clients_.erase(it);
    // The partner hears the end once it has what was already on its way.
    auto other = clients_.find(partner);
    if (other != clients_.end()) {
        other->second.partner = net::kInvalidSocket;
        // The partner's own partner field is cleared first, so closing it later does not lead back
        // here.
        other->second.closing = true;
        if (other->second.pending.empty())
            Close(partner);
    }
}

void RendezvousProxy::ExpireWaiting()
{
    auto now = std::chrono::steady_clock::now();
    // Collected first because Fail may close a client and erase it from the map being walked.
    std::vector<net::Socket> expired;
    // Every unjoined client is subject to this, announced or not. For example, a client accepted
    // at t that sends init-send at t+50s has since reset and fails at t+110s.
    for (auto& [s, client] : clients_)
        if (!client.joined && now - client.since > kPartnerTimeout)
            expired.push_back(s);
    // Closing clients are skipped so that none receives a second error.
    for (net::Socket s : expired)
        if (clients_.count(s) && !clients_[s].closing)
            Fail(s, proxy::error::kTimeout);
}

} // namespace oscar::server
