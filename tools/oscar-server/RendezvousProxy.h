// The local server's rendezvous proxy: two clients that cannot reach each
// other both connect here. The first announces itself (init-send) and is
// given a port number to pass to the other in its proposal; the other names
// that port and the rendezvous cookie (init-receive); both then hear "ready"
// and every byte one sends goes to the other, untouched, until either closes.
//
// It runs on a thread and port of its own, beside the OSCAR service.
#pragma once

#include "aimcc/oscar/PeerProxy.h"
#include "tools/oscar-server/Net.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace oscar::server {

class RendezvousProxy {
public:
    // How long an announced sender waits for its partner.
    static constexpr std::chrono::seconds kPartnerTimeout{60};
    // Bytes held for a slow reader before the writer is no longer read.
    static constexpr size_t kMaxPending = 1 << 20;

    RendezvousProxy() = default;
    ~RendezvousProxy();
    RendezvousProxy(const RendezvousProxy&) = delete;
    RendezvousProxy& operator=(const RendezvousProxy&) = delete;

    // `advertisedIp` is what the ack tells clients (host byte order).
    bool Start(const std::string& host, uint16_t port, uint32_t advertisedIp, std::string* error);
    void Stop();
    uint16_t Port() const { return port_; }
    // Sessions joined so far (for tests).
    size_t JoinedCount() const { return joined_; }
    // Cuts every joined pair off at once, as a broken network would (for
    // tests of what the clients do when their connection dies).
    void DropJoined();

private:
    struct Client {
        std::string input;               // before it is joined: the first packet
        std::string pending;             // to write
        net::Socket partner = net::kInvalidSocket;
        bool joined = false;
        bool closing = false;            // close once pending is written
        uint16_t port = 0;               // an announced sender's session
        uint64_t cookie = 0;
        std::chrono::steady_clock::time_point since;
    };

    void Loop();
    void Accept();
    void Read(net::Socket s);
    void Handle(net::Socket s, const proxy::Packet& packet);
    void Write(net::Socket s);
    void Send(net::Socket s, const proxy::Packet& packet);
    void Fail(net::Socket s, uint16_t code);
    void Close(net::Socket s);
    void ExpireWaiting();

    net::Socket listener_ = net::kInvalidSocket;
    net::Socket wake_ = net::kInvalidSocket;
    uint16_t wakePort_ = 0;
    uint16_t port_ = 0;
    uint32_t advertisedIp_ = 0;
    uint16_t nextSessionPort_ = 0x4000;
    std::map<net::Socket, Client> clients_;
    std::map<std::pair<uint16_t, uint64_t>, net::Socket> waiting_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> dropJoined_{false};
    std::atomic<size_t> joined_{0};
};

} // namespace oscar::server
