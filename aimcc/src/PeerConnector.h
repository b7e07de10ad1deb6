// CPeerConnector: makes the TCP connection between two clients that agreed
// on a rendezvous (a file transfer now, direct IM later), trying the ways
// in the order that needs the least of the network:
//
//   1. DIRECT:  the proposer listens and says where; the receiver connects.
//   2. REVERSE: that failed (the proposer is behind a firewall): the receiver
//               listens and proposes again (sequence 2); the proposer
//               connects back.
//   3. PROXY:   that failed too: the proposer announces the session at the
//               rendezvous proxy (init-send, ack), proposes a third time with
//               the proxy's address and the port it was given, and the
//               receiver joins it there (init-receive); both hear "ready".
//
// Each step has its own time-out; the owner hears which step is being tried
// and, at the end, either the connected socket or the failure. Everything
// runs on the session's thread through its event window.
//
// The connector does not know what the connection will carry: the owner
// gives it the service data of the first proposal and takes the socket.
#pragma once

#include "aimcc/src/EventWindow.h"

#include "aimcc/oscar/Rendezvous.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AIMCC {

enum class PeerPath : long { None = 0, Direct = 1, Reverse = 2, Proxy = 3 };

struct PeerSettings {
    std::string localName;          // this account, for the proxy
    uint32_t localIp = 0;           // advertised to the other party (host byte order)
    std::string proxyHost;          // dotted IPv4 of the rendezvous proxy
    uint16_t proxyPort = 0;
    // False: this end takes no connections (as behind a firewall); its
    // proposals still name a port, which refuses.
    bool acceptIncoming = true;
    UINT stepTimeoutMs = 10000;
};

// A fresh, non-zero rendezvous cookie.
uint64_t NewRendezvousCookie();

class CPeerConnector {
public:
    struct Handlers {
        // A rendezvous block for the other party (cookie and capability filled in).
        std::function<void(const oscar::rdv::Rendezvous&)> send;
        std::function<void(PeerPath)> trying;
        // The socket is the owner's from now on (no longer selected); any
        // bytes already read past the set-up come with it.
        std::function<void(SocketHandle, PeerPath, std::vector<uint8_t>)> connected;
        std::function<void(HRESULT)> failed;
    };

    CPeerConnector(std::shared_ptr<CEventWindow> loop, PeerSettings settings, uint64_t cookie,
                   const oscar::rdv::Capability& capability, Handlers handlers);
    ~CPeerConnector();
    CPeerConnector(const CPeerConnector&) = delete;
    CPeerConnector& operator=(const CPeerConnector&) = delete;

    // The proposing side: listens and sends the first proposal.
    HRESULT Propose(const oscar::Bytes& serviceData);
    // The receiving side, once its user accepted `proposal`.
    void Accept(const oscar::rdv::Rendezvous& proposal);
    // A later block of this rendezvous from the other party.
    void OnRendezvous(const oscar::rdv::Rendezvous& block);
    // Stops whatever is under way; nothing is reported afterwards.
    void Stop();

private:
    enum class Stage { Idle, Listening, Connecting, ProxyAck, ProxyReady, Done };

    void Trying(PeerPath path);
    // Listens (or, not accepting, holds a port that refuses); returns the port.
    bool OpenListener(uint16_t& port);
    void ConnectTo(uint32_t ip, uint16_t port, PeerPath path);
    void StartProxy();                   // proposer's third step
    void JoinProxy(uint32_t ip, uint16_t port);   // receiver's third step
    void OnListenerEvent(WORD event, WORD error);
    void OnSocketEvent(WORD event, WORD error);
    void OnConnected();
    void ReadProxy();
    void SendProxy(const std::vector<uint8_t>& bytes);
    void StepFailed();
    void StartTimer(UINT ms);
    void StopTimer();
    void CloseSocket(SocketHandle& s);
    void Succeed(SocketHandle s, std::vector<uint8_t> leftover);
    void Fail(HRESULT result);
    void SendBlock(oscar::rdv::Rendezvous block);

    std::shared_ptr<CEventWindow> loop_;
    PeerSettings settings_;
    uint64_t cookie_;
    oscar::rdv::Capability capability_;
    Handlers handlers_;
    bool proposer_ = false;
    Stage stage_ = Stage::Idle;
    PeerPath path_ = PeerPath::None;
    uint16_t sequence_ = 1;
    SocketHandle listener_;
    SocketHandle socket_;
    UINT_PTR timer_ = 0;
    std::vector<uint8_t> input_;         // proxy packets being read
    uint16_t proxySessionPort_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace AIMCC
