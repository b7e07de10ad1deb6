// CNetworkWatch: hears when the machine's network addresses change (a cable
// plugged in, Wi-Fi back, a VPN up) and tells the session's thread, so that
// a reconnection waiting out its back-off can try at once instead.
//
// Windows signals an address change through an overlapped NotifyAddrChange;
// a thread-pool wait on its event posts the news to the session's loop and
// asks for the next change. Where the system cannot watch (the call fails),
// the watch does nothing and the back-off alone decides.
#pragma once

#include "aimcc/src/EventWindow.h"

#include <windows.h>

#include <functional>
#include <memory>

namespace AIMCC {

class CNetworkWatch {
public:
    // `changed` runs on the loop's thread.
    CNetworkWatch(std::shared_ptr<CTaskPoster> poster, std::function<void()> changed);
    ~CNetworkWatch();
    CNetworkWatch(const CNetworkWatch&) = delete;
    CNetworkWatch& operator=(const CNetworkWatch&) = delete;

    bool Watching() const { return wait_ != nullptr; }

private:
    struct State;
    static void CALLBACK OnSignal(void* context, BOOLEAN timedOut);
    bool Arm();

    std::shared_ptr<State> state_;
    HANDLE wait_ = nullptr;
};

} // namespace AIMCC
