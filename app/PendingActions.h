// The actions links ask for, waiting until they can be carried out: an IM
// or a buddy needs a signed-on account whose buddy list has arrived. A
// one-second thread timer runs while actions wait; when the client is
// ready it carries them all out, oldest first, and stops.
#pragma once

#include "app/AimUrl.h"

#include <windows.h>

#include <deque>
#include <functional>
#include <vector>

class CPendingActions {
public:
    static constexpr UINT kPeriodMs = 1000;

    // An action that cannot finish yet (its buddy's new group is still on
    // its way to the server) asks for another round, a few times at most.
    static constexpr int kMaxRounds = 10;
    enum class Outcome { Done, AnotherRound };

    using ReadyCheck = std::function<bool()>;
    using Runner = std::function<Outcome(PendingAction&)>;

    // One queue per process: the thread timer finds it without a window.
    CPendingActions(ReadyCheck ready, Runner run);
    ~CPendingActions();
    CPendingActions(const CPendingActions&) = delete;
    CPendingActions& operator=(const CPendingActions&) = delete;

    // Appends the actions and starts the timer when none runs.
    void Queue(const std::vector<PendingAction>& actions);
    size_t Waiting() const { return waiting_.size(); }
    bool TimerRunning() const { return timer_ != 0; }

    // What the timer does: when ready, carry out every waiting action and
    // stop the timer unless one asked for another round; otherwise wait for
    // the next tick.
    void RunIfReady();

private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD);

    ReadyCheck ready_;
    Runner run_;
    std::deque<PendingAction> waiting_;
    UINT_PTR timer_ = 0;
};
