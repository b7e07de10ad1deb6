// CServiceConnection: a connection to one more service of the network,
// reached from BOS. The client asks BOS for the food group (01,04, with the
// TLVs that say more, such as the room of a chat connection), is redirected
// with a host and a cookie (01,05), signs on there with the cookie and goes
// through the short start-up (versions, rate classes, "client online");
// after that the owner speaks the service's own SNACs.
//
// The owner hears that the connection is ready, each SNAC that arrives once
// it is, and its end: a refused request, a connection that failed or was
// closed by the server, or a redirect or start-up left unanswered for half a
// minute. After Close, or after the end was reported, nothing more is. The
// object may be destroyed from any of its handlers: it keeps its socket
// alive until a posted task.
#pragma once

#include "aimcc/src/FlapConnection.h"

#include "aimcc/oscar/Oservice.h"
#include "aimcc/oscar/Tlv.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

namespace AIMCC {

class CServiceConnection {
public:
    struct Handlers {
        // Sends a SNAC on the BOS connection; returns its request id.
        std::function<uint32_t(oscar::Snac)> sendOnBos;
        std::function<void()> ready;
        std::function<void(const oscar::Snac&)> snac;
        std::function<void(HRESULT)> ended;
    };

    CServiceConnection(std::shared_ptr<CEventWindow> loop, uint16_t foodGroup, oscar::TlvList requestTlvs,
                       Handlers handlers);
    ~CServiceConnection();
    CServiceConnection(const CServiceConnection&) = delete;
    CServiceConnection& operator=(const CServiceConnection&) = delete;

    // Sends the service request.
    void Start();
    // A SNAC that arrived on BOS: true when it answered this connection's
    // service request (taken here).
    bool OnBosSnac(const oscar::Snac& snac);
    // Once ready: sends a SNAC of the service and returns its request id.
    uint32_t Send(oscar::Snac snac);
    bool Ready() const { return state_ == State::Ready; }
    // Ends the connection; nothing is reported.
    void Close();
    // Closes the connection and lets it go once the event that is running
    // has returned: it may be the one whose callback runs now.
    static void Retire(std::unique_ptr<CServiceConnection> connection);

private:
    enum class State { Idle, Requested, Starting, Ready, Ended };

    void OnRedirect(const oscar::Snac& snac);
    void OnFrame(oscar::FlapFrame& frame, const oscar::Bytes& cookie);
    void OnSnac(const oscar::Snac& snac);
    void End(HRESULT result);
    void Watch();
    void StopWatch();
    void DropConnection();

    std::shared_ptr<CEventWindow> loop_;
    uint16_t foodGroup_;
    oscar::TlvList requestTlvs_;
    Handlers handlers_;
    State state_ = State::Idle;
    uint32_t serviceRequest_ = 0;
    std::unique_ptr<CFlapConnection> connection_;
    uint32_t nextRequest_ = 1;
    UINT_PTR watchdog_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace AIMCC
