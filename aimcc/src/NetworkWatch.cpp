#include <winsock2.h>

#include "aimcc/src/NetworkWatch.h"

#include <iphlpapi.h>

namespace AIMCC {

// Shared with the thread-pool callback, which may still run while the
// watch is being destroyed; the poster refuses tasks once the loop is gone.
struct CNetworkWatch::State {
    std::shared_ptr<CTaskPoster> poster;
    std::shared_ptr<std::function<void()>> changed;
    OVERLAPPED overlapped = {};
    HANDLE notify = nullptr;
};

CNetworkWatch::CNetworkWatch(std::shared_ptr<CTaskPoster> poster, std::function<void()> changed)
    : state_(std::make_shared<State>())
{
    state_->poster = std::move(poster);
    state_->changed = std::make_shared<std::function<void()>>(std::move(changed));
    state_->overlapped.hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!state_->overlapped.hEvent || !Arm())
        return;
    if (!RegisterWaitForSingleObject(&wait_, state_->overlapped.hEvent, OnSignal, this, INFINITE,
                                     WT_EXECUTEDEFAULT)) {
        wait_ = nullptr;
        CancelIPChangeNotify(&state_->overlapped);
    }
}

CNetworkWatch::~CNetworkWatch()
{
    if (wait_) {
        // INVALID_HANDLE_VALUE: returns once a callback that runs has finished.
        UnregisterWaitEx(wait_, INVALID_HANDLE_VALUE);
        CancelIPChangeNotify(&state_->overlapped);
    }
    if (state_->overlapped.hEvent)
        CloseHandle(state_->overlapped.hEvent);
}

bool CNetworkWatch::Arm()
{
    DWORD result = NotifyAddrChange(&state_->notify, &state_->overlapped);
    return result == ERROR_IO_PENDING;
}

void CALLBACK CNetworkWatch::OnSignal(void* context, BOOLEAN)
{
    auto* self = static_cast<CNetworkWatch*>(context);
    std::shared_ptr<std::function<void()>> changed = self->state_->changed;
    self->state_->poster->Post([changed] { (*changed)(); });
    self->Arm();
}

} // namespace AIMCC
