#include "app/PendingActions.h"

namespace {

CPendingActions* g_queue = nullptr;

} // namespace

CPendingActions::CPendingActions(ReadyCheck ready, Runner run) : ready_(std::move(ready)), run_(std::move(run))
{
    g_queue = this;
}

CPendingActions::~CPendingActions()
{
    if (timer_)
        KillTimer(nullptr, timer_);
    if (g_queue == this)
        g_queue = nullptr;
}

void CPendingActions::Queue(const std::vector<PendingAction>& actions)
{
    waiting_.insert(waiting_.end(), actions.begin(), actions.end());
    if (!waiting_.empty() && !timer_)
        timer_ = SetTimer(nullptr, 0, kPeriodMs, &CPendingActions::OnTimer);
}

void CPendingActions::RunIfReady()
{
    if (waiting_.empty() || !ready_ || !ready_())
        return;
    // An action may open a window whose creation pumps messages, and a tick
    // then comes back in here: each action leaves the queue before it runs.
    std::deque<PendingAction> again;
    while (!waiting_.empty()) {
        PendingAction action = waiting_.front();
        waiting_.pop_front();
        if (run_ && run_(action) == Outcome::AnotherRound && ++action.rounds < kMaxRounds)
            again.push_back(action);
    }
    if (!again.empty()) {
        waiting_.insert(waiting_.begin(), again.begin(), again.end());
        return;
    }
    if (timer_) {
        KillTimer(nullptr, timer_);
        timer_ = 0;
    }
}

void CALLBACK CPendingActions::OnTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    if (g_queue && g_queue->timer_ == id)
        g_queue->RunIfReady();
}
