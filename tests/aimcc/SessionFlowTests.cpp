// A session driven in-process over a scripted network: sign-on states and
// failures, preferences read afresh at each sign-on, the buddy list with its
// offline group, buddy-list edits, presence, and instant messages. Every
// report of the "server" reaches the session through its message loop, and
// every event reaches the sink on the creating thread.
#include "aimcc/src/Backoff.h"
#include "aimcc/src/EventWindow.h"
#include "aimcc/src/Session.h"
#include "tests/aimcc/AccTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace AIMCC;
using namespace acctest;

namespace {

// An arrival report for a user who is online, with a fixed sign-on time and class. away selects
// the away presence.
UserInfo Online(const wchar_t* name, bool away = false)
{
    UserInfo info;
    info.screenName = name;
    info.away = away;
    info.signOnTime = 1700000000;
    info.userClass = 0x10;
    return info;
}

class SessionFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scripted server's list: Buddies with Bob and Carol, and Family with Dave. Carol's
        // third string comes back as her note.
        network_.buddyList.groups = {
            {L"Buddies", {{L"Bob", L"Bobby", L""}, {L"Carol", L"", L"met at work"}}},
            {L"Family", {{L"Dave", L"", L""}}},
        };
        ASSERT_HRESULT_SUCCEEDED(CreateScriptedSession(network_, &session_));
        ASSERT_HRESULT_SUCCEEDED(sink_->Connect(session_.Get()));
        ASSERT_HRESULT_SUCCEEDED(session_->put_PrefsHook(hook_.Get()));
        // Unlike the expression fixture, this one does not sign on. Each test calls SignOnAndWait
        // itself when it needs to be online.
        ASSERT_HRESULT_SUCCEEDED(session_->put_Identity(CBstr(L"Alice")));
    }
    void TearDown() override
    {
        sink_->Disconnect();
        session_.Reset();
        PumpPending();
    }

    void SignOnAndWait()
    {
        // Returns once the buddy list is ready, or fails the test if the wait times out.
        ASSERT_HRESULT_SUCCEEDED(session_->SignOn(CBstr(L"secret")));
        ASSERT_TRUE(sink_->WaitFor(AccEvent::BuddyListReady));
    }
    ComPtr<IAccBuddyList> List()
    {
        ComPtr<IAccBuddyList> list;
        // EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions that
        // return void.
        EXPECT_HRESULT_SUCCEEDED(session_->get_BuddyList(&list));
        return list;
    }
    ComPtr<IAccGroup> Group(long index)
    {
        ComPtr<IAccGroup> group;
        EXPECT_HRESULT_SUCCEEDED(List()->GetGroupByIndex(index, &group));
        return group;
    }
    std::vector<std::wstring> GroupNames()
    {
        // The names in list order, with the offline group included whenever it is shown.
        std::vector<std::wstring> names;
        long count = 0;
        List()->get_GroupCount(&count);
        for (long i = 0; i < count; ++i)
            names.push_back(PropertyText(Group(i).Get(), AccGroupProp::Name));
        return names;
    }
    std::vector<std::wstring> Listed(IAccGroup* group)
    {
        // The buddies a group lists, in order. With the default preferences only online buddies
        // are listed, as the tests below show.
        std::vector<std::wstring> names;
        long count = 0;
        group->get_BuddyCount(&count);
        for (long i = 0; i < count; ++i) {
            ComPtr<IAccUser> user;
            group->GetBuddyByIndex(i, &user);
            names.push_back(PropertyText(user.Get(), AccUserProp::Name));
        }
        return names;
    }
    // Casts down to the concrete session so the tests can call ReconnectPending and
    // OnNetworkChange on it.
    CAccSession* Session() { return static_cast<CAccSession*>(session_.Get()); }
    // Reports from the "server" arrive through the loop, like a socket's.
    void Report(std::function<void(ITransportEvents&)> report)
    {
        // The network's address is captured instead of this. The Alive check drops any report that
        // arrives after the transport is gone.
        CFakeNetwork* network = &network_;
        network_.Loop()->Post([network, report] {
            if (network->Alive())
                report(*network->Events());
        });
    }

    CFakeNetwork network_;
    ComPtr<IAccSession> session_;
    ComPtr<CEventRecorder> sink_ = CEventRecorder::Make();
    ComPtr<CMapHook> hook_ = CMapHook::Make();
};

TEST_F(SessionFlowTest, SignOnGoesThroughEveryStateToOnline)
{
    SignOnAndWait();
    // The seven state values that a successful sign-on passes through, in order.
    const std::vector<long> expected = {100, 150, 200, 300, 350, 400, 500};
    EXPECT_EQ(sink_->States(), expected);
    // Every event reaches the sink on this thread, and each state change has three arguments with
    // S_OK as argument 2.
    for (const RecordedEvent& event : sink_->Events()) {
        EXPECT_EQ(event.threadId, GetCurrentThreadId());
        if (event.id == AccEvent::StateChange) {
            ASSERT_EQ(event.args.size(), 3u);
            EXPECT_EQ(event.Long(2), S_OK);
        }
    }
    // The list comes before "online"; "ready" (5) follows it.
    size_t listAt = 0, onlineAt = 0, readyAt = 0;
    // Each index ends up as the position of the last matching event.
    for (size_t i = 0; i < sink_->Events().size(); ++i) {
        const RecordedEvent& event = sink_->Events()[i];
        if (event.id == AccEvent::BuddyListChange)
            listAt = i;
        if (event.id == AccEvent::StateChange && event.Long(1) == AccState::Online)
            onlineAt = i;
        if (event.id == AccEvent::BuddyListReady) {
            readyAt = i;
            EXPECT_EQ(event.Long(2), AccBuddyListReadyValue);
        }
    }
    EXPECT_LT(listAt, onlineAt);
    EXPECT_LT(onlineAt, readyAt);
    long state = 0;
    ASSERT_HRESULT_SUCCEEDED(session_->get_State(&state));
    EXPECT_EQ(state, AccState::Online);
    // The screen name and the password reach the transport exactly as the session was given them.
    EXPECT_EQ(network_.lastSignOn.screenName, L"Alice");
    EXPECT_EQ(network_.lastSignOn.password, L"secret");
    // A second sign-on while online is refused.
    EXPECT_EQ(session_->SignOn(CBstr(L"secret")), E_UNEXPECTED);
}

TEST_F(SessionFlowTest, AWrongPasswordEndsInStateZeroWithItsResultAndSigningOnAgainWorks)
{
    ASSERT_HRESULT_SUCCEEDED(session_->SignOn(CBstr(L"wrong")));
    // A failed sign-on stops after the state value 200 and returns straight to 0, with
    // ACC_E_INVALID_LOGIN as the state change's result.
    auto ended = sink_->WaitFor(AccEvent::StateChange, [](const RecordedEvent& e) { return e.Long(1) == 0; });
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->Long(2), ACC_E_INVALID_LOGIN);
    const std::vector<long> failed = {100, 150, 200, 0};
    EXPECT_EQ(sink_->States(), failed);
    long state = -1;
    ASSERT_HRESULT_SUCCEEDED(session_->get_State(&state));
    EXPECT_EQ(state, AccState::Offline);

    sink_->Clear();
    // The failure leaves nothing behind that blocks a new sign-on, and the network counts both
    // attempts.
    SignOnAndWait();
    EXPECT_EQ(sink_->States().back(), AccState::Online);
    EXPECT_EQ(network_.signOns, 2);
}

TEST_F(SessionFlowTest, ASignOnTheTransportRefusesFailsAtOnce)
{
    network_.refuseSignOn = ACC_E_CONNECT_FAILED;
    // The transport's refusal comes back from SignOn itself. No state event follows, even after
    // the loop is pumped.
    EXPECT_EQ(session_->SignOn(CBstr(L"secret")), ACC_E_CONNECT_FAILED);
    PumpPending();
    EXPECT_TRUE(sink_->States().empty());
    network_.refuseSignOn = S_OK;
    SignOnAndWait();
}

struct HostCase {
    // A null port likewise leaves that value unset.
    const wchar_t* address;    // null: not stored, the hook answers "not set"
    const wchar_t* port;
    const wchar_t* host;
    unsigned short expectedPort;
};

TEST_F(SessionFlowTest, ReadsTheServerFromThePreferencesAfreshAtEverySignOn)
{
    const HostCase cases[] = {
        {L"192.0.2.10", L"6000", L"192.0.2.10", 6000},
        {nullptr, nullptr, L"127.0.0.1", 5190},
        {L"aim.example.net", L"443", L"aim.example.net", 443},
        {L"aim.example.net", L"99999", L"aim.example.net", 5190},
        {nullptr, L"not a port", L"127.0.0.1", 5190},
    };
    int signOns = 0;
    for (const HostCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // The settings window writes straight into the store between sign-ons.
        hook_->values.erase(L"aimcc.connect.host.address");
        hook_->values.erase(L"aimcc.connect.host.port");
        if (c.address)
            hook_->values[L"aimcc.connect.host.address"] = c.address;
        if (c.port)
            hook_->values[L"aimcc.connect.host.port"] = c.port;

        sink_->Clear();
        SignOnAndWait();
        ++signOns;
        EXPECT_EQ(network_.lastSignOn.host, c.host);
        EXPECT_EQ(network_.lastSignOn.port, c.expectedPort);
        // One read of each value per sign-on shows that they are read afresh each time and never
        // kept from an earlier sign-on.
        EXPECT_EQ(hook_->reads[L"aimcc.connect.host.address"], signOns);
        EXPECT_EQ(hook_->reads[L"aimcc.connect.host.port"], signOns);

        ASSERT_HRESULT_SUCCEEDED(session_->SignOff());
        // The wait for state 0 makes sure each case starts its sign-on from offline.
        ASSERT_TRUE(sink_->WaitFor(AccEvent::StateChange, [](const RecordedEvent& e) { return e.Long(1) == 0; }));
    }
}

TEST_F(SessionFlowTest, SigningOffGoesThroughFiftyToZero)
{
    SignOnAndWait();
    sink_->Clear();
    ASSERT_HRESULT_SUCCEEDED(session_->SignOff());
    // Nothing is told before the call has returned.
    EXPECT_TRUE(sink_->Events().empty());
    ASSERT_TRUE(sink_->WaitFor(AccEvent::StateChange, [](const RecordedEvent& e) { return e.Long(1) == 0; }));
    const std::vector<long> expected = {50, 0};
    EXPECT_EQ(sink_->States(), expected);
    EXPECT_EQ(sink_->Of(AccEvent::StateChange).back().Long(2), S_OK);
    EXPECT_EQ(network_.CallsOf(L"SignOff").size(), 1u);
    // The transport is gone: its late reports change nothing.
    PumpPending();
    // After signing off, the transport is no longer alive.
    EXPECT_FALSE(network_.Alive());
}

TEST_F(SessionFlowTest, AConnectionTheServerEndsIsReportedWithItsResult)
{
    SignOnAndWait();
    // A server-side end arrives as an offline state carrying its own result. That result is passed
    // on to the sink unchanged.
    Report([](ITransportEvents& events) { events.OnState(AccState::Offline, ACC_E_SIGNED_ON_ELSEWHERE); });
    auto ended = sink_->WaitFor(AccEvent::StateChange, [](const RecordedEvent& e) { return e.Long(1) == 0; });
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->Long(2), ACC_E_SIGNED_ON_ELSEWHERE);
    PumpPending();
    // The transport is gone after the server ends the connection, and a new sign-on works after
    // that.
    EXPECT_FALSE(network_.Alive());
    SignOnAndWait();
}

TEST(ReconnectDelay, DoublesFromTheFirstWaitUpToAMinute)
{
    // The wait is first doubled attempt times and capped at 60000. With a first wait of 2000,
    // attempt 4 gives 32000, while attempt 5 would give 64000 and is capped. A first wait of 0
    // counts as 1, and a first wait of 90000 is capped even at attempt 0.
    const struct {
        uint64_t first;
        long attempt;
        uint64_t expected;
    } cases[] = {
        {2000, 0, 2000}, {2000, 1, 4000}, {2000, 4, 32000}, {2000, 5, 60000}, {2000, 40, 60000},
        {0, 0, 1},       {1, 3, 8},       {90000, 0, 60000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReconnectDelayMs(c.first, c.attempt), c.expected) << c.first << " " << c.attempt;
}

TEST_F(SessionFlowTest, ALostConnectionIsRetriedUntilTheAttemptsAreUsedUp)
{
    // A one-millisecond wait and three attempts keep the test short.
    hook_->values[L"aimcc.connect.autoReconnectDelay"] = L"1";
    hook_->values[L"aimcc.connect.autoReconnectAttempts"] = L"3";
    SignOnAndWait();
    // The server stays unreachable: every attempt ends in state 0 again.
    network_.goodPassword = L"not any more";
    network_.signOnFailure = ACC_E_CONNECT_FAILED;
    sink_->Clear();
    Report([](ITransportEvents& events) { events.OnState(AccState::Offline, ACC_E_CONNECTION_LOST); });
    // Four sign-ons in all, the first and three retries. The wait also requires that no retry is
    // left pending and that the last transport is gone.
    ASSERT_TRUE(PumpUntil([&] { return network_.signOns == 4 && !Session()->ReconnectPending() && !network_.Alive(); }));
    PumpPending();
    // The 0 of the loss, then for each attempt the states up to 200 followed by another 0.
    const std::vector<long> states = {0, 100, 150, 200, 0, 100, 150, 200, 0, 100, 150, 200, 0};
    EXPECT_EQ(sink_->States(), states);
    EXPECT_EQ(sink_->Of(AccEvent::StateChange).front().Long(2), ACC_E_CONNECTION_LOST);
    EXPECT_EQ(sink_->Of(AccEvent::StateChange).back().Long(2), ACC_E_CONNECT_FAILED);
    // Each attempt signed on with the password of the user's sign-on.
    EXPECT_EQ(network_.lastSignOn.password, L"secret");
}

TEST_F(SessionFlowTest, AttemptsStopAtAFailureNoRetryCures)
{
    hook_->values[L"aimcc.connect.autoReconnectDelay"] = L"1";
    SignOnAndWait();
    network_.goodPassword = L"changed elsewhere";
    network_.signOnFailure = ACC_E_INVALID_LOGIN;
    Report([](ITransportEvents& events) { events.OnState(AccState::Offline, ACC_E_CONNECTION_LOST); });
    ASSERT_TRUE(sink_->WaitFor(AccEvent::StateChange, [](const RecordedEvent& e) {
        // A wrong password ends the retries after the first attempt, with no further attempt
        // pending.
        return e.Long(1) == 0 && e.Long(2) == ACC_E_INVALID_LOGIN;
    }));
    PumpPending();
    EXPECT_FALSE(Session()->ReconnectPending());
    EXPECT_EQ(network_.signOns, 2);
}

TEST_F(SessionFlowTest, TheNetworkComingBackCutsTheWaitShortAndSigningOffCancelsIt)
{
    // A wait far longer than the test: only the network's news can end it.
    hook_->values[L"aimcc.connect.autoReconnectDelay"] = L"600000";
    SignOnAndWait();
    Report([](ITransportEvents& events) { events.OnState(AccState::Offline, ACC_E_CONNECTION_LOST); });
    ASSERT_TRUE(sink_->WaitFor(AccEvent::StateChange, [](const RecordedEvent& e) { return e.Long(1) == 0; }));
    EXPECT_TRUE(Session()->ReconnectPending());
    EXPECT_EQ(network_.signOns, 1);
    sink_->Clear();
    // The retry starts within the call itself: the sign-on count rises before any pumping.
    Session()->OnNetworkChange();
    EXPECT_EQ(network_.signOns, 2);
    ASSERT_TRUE(sink_->WaitFor(AccEvent::BuddyListReady));
    EXPECT_EQ(sink_->States(), (std::vector<long>{100, 150, 200, 300, 350, 400, 500}));

    // Lost again; this time the user signs off while the attempt waits.
    Report([](ITransportEvents& events) { events.OnState(AccState::Offline, ACC_E_CONNECTION_LOST); });
    // The loss report travels through the loop, so the test pumps until the retry has been
    // scheduled.
    ASSERT_TRUE(PumpUntil([&] { return Session()->ReconnectPending(); }));
    EXPECT_EQ(session_->SignOff(), S_OK);
    EXPECT_FALSE(Session()->ReconnectPending());
    // With the retry cancelled by signing off, news of the network changes nothing.
    Session()->OnNetworkChange();
    EXPECT_EQ(network_.signOns, 2);
}

TEST_F(SessionFlowTest, ReconnectingOffLeavesALostConnectionLost)
{
    // With automatic reconnection off, a lost connection schedules no retry, and the network's
    // news does not start one.
    hook_->values[L"aimcc.connect.autoReconnect"] = L"0";
    SignOnAndWait();
    Report([](ITransportEvents& events) { events.OnState(AccState::Offline, ACC_E_CONNECTION_LOST); });
    ASSERT_TRUE(sink_->WaitFor(AccEvent::StateChange, [](const RecordedEvent& e) { return e.Long(1) == 0; }));
    EXPECT_FALSE(Session()->ReconnectPending());
    Session()->OnNetworkChange();
    EXPECT_EQ(network_.signOns, 1);
}

// Reports handed over by a worker thread (as a socket thread would) reach
// the sink on the thread that created the session, never on the worker.
TEST_F(SessionFlowTest, ReportsFromAnotherThreadArriveOnTheCreatingThread)
{
    SignOnAndWait();
    // The poster is taken on this thread and only used on the worker, which is the path a socket
    // thread would take.
    std::shared_ptr<CTaskPoster> poster = network_.Loop()->Poster();
    CFakeNetwork* network = &network_;
    std::atomic<DWORD> workerId{0};
    std::atomic<bool> posted{false};
    std::thread worker([&] {
        workerId = GetCurrentThreadId();
        // posted only says that the task was queued. Running it waits for this thread's loop.
        posted = poster->Post([network] { network->Events()->OnUserArrived(Online(L"Bob")); });
    });
    worker.join();
    ASSERT_TRUE(posted);
    // Joined and posted, yet not delivered: delivery waits for this loop.
    EXPECT_EQ(sink_->Count(AccEvent::BuddyChange), 0u);

    // The wait pumps the loop, which is where the queued report finally runs.
    auto change = sink_->WaitFor(AccEvent::BuddyChange);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->threadId, GetCurrentThreadId());
    EXPECT_NE(change->threadId, workerId.load());
    // An arrival shows up as a presence change of that buddy.
    EXPECT_EQ(change->Long(3), AccUserProp::Presence);
}

TEST(EventWindow, TasksFromManyThreadsRunOnTheWindowThreadInEachThreadsOrder)
{
    std::shared_ptr<CEventWindow> window = CEventWindow::Create();
    ASSERT_TRUE(window);
    const int kThreads = 4;
    const int kTasks = 200;
    // seen and ranOn are touched only by the tasks, and every task runs on this thread, so neither
    // needs a lock.
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<DWORD> ranOn;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread takes its own copy of the poster, captured by value.
        threads.emplace_back([&, t, poster = window->Poster()] {
            for (int i = 0; i < kTasks; ++i)
                poster->Post([&, t, i] {
                    seen[t].push_back(i);
                    ranOn.push_back(GetCurrentThreadId());
                });
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Order is checked within each thread only. How the four threads interleave is left open.
    ASSERT_TRUE(PumpUntil([&] { return ranOn.size() == size_t(kThreads * kTasks); }));
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kTasks));
        for (int i = 0; i < kTasks; ++i)
            EXPECT_EQ(seen[t][i], i);
    }
    for (DWORD id : ranOn)
        EXPECT_EQ(id, GetCurrentThreadId());
}

TEST(EventWindow, TasksLeftWhenTheWindowGoesAreDroppedAndLaterPostsRefused)
{
    std::shared_ptr<CEventWindow> window = CEventWindow::Create();
    ASSERT_TRUE(window);
    auto token = std::make_shared<int>(0);
    bool ran = false;
    ASSERT_TRUE(window->Post([&ran, token] { ran = true; }));
    std::shared_ptr<CTaskPoster> poster = window->Poster();
    // One reference is held by the test and one by the queued task.
    EXPECT_EQ(token.use_count(), 2);
    // Destroying the window releases its queue, and with it the captured token.
    window.reset();
    // The queued task was destroyed with what it held, and never ran.
    EXPECT_EQ(token.use_count(), 1);
    PumpPending();
    EXPECT_FALSE(ran);
    // A poster that outlives its window refuses new tasks instead of queuing them.
    EXPECT_FALSE(poster->Post([&ran] { ran = true; }));
}

TEST_F(SessionFlowTest, TheBuddyListLoadsInOrderWithTheOfflineGroupLast)
{
    SignOnAndWait();
    // The offline group is not on the server's list. It is added after the server's groups.
    const std::vector<std::wstring> groups = {L"Buddies", L"Family", L"Offline"};
    EXPECT_EQ(GroupNames(), groups);
    EXPECT_FALSE(PropertyBool(Group(0).Get(), AccGroupProp::IsOfflineGroup));
    EXPECT_TRUE(PropertyBool(Group(2).Get(), AccGroupProp::IsOfflineGroup));

    // Nobody is online yet: every buddy is in the offline group, in list order.
    EXPECT_TRUE(Listed(Group(0).Get()).empty());
    const std::vector<std::wstring> everyone = {L"Bob", L"Carol", L"Dave"};
    EXPECT_EQ(Listed(Group(2).Get()), everyone);

    ComPtr<IAccUser> carol;
    // Names are matched regardless of case, here and in HoldsBuddy and GetGroupByName below.
    ASSERT_HRESULT_SUCCEEDED(session_->GetUser(CBstr(L"carol"), &carol));
    EXPECT_EQ(PropertyText(carol.Get(), AccUserProp::Note), L"met at work");
    EXPECT_EQ(PropertyLong(carol.Get(), AccUserProp::Presence), AccPresence::Offline);
    EXPECT_TRUE(PropertyBool(carol.Get(), AccUserProp::OnBuddyList));
    long groupsOfCarol = 0;
    ASSERT_HRESULT_SUCCEEDED(carol->get_GroupCount(&groupsOfCarol));
    EXPECT_EQ(groupsOfCarol, 1);
    VARIANT_BOOL holds = VARIANT_FALSE;
    ASSERT_HRESULT_SUCCEEDED(List()->HoldsBuddy(CBstr(L"DAVE"), &holds));
    EXPECT_EQ(holds, VARIANT_TRUE);
    ASSERT_HRESULT_SUCCEEDED(List()->HoldsBuddy(CBstr(L"Mallory"), &holds));
    EXPECT_EQ(holds, VARIANT_FALSE);
    ComPtr<IAccGroup> byName;
    EXPECT_EQ(List()->GetGroupByName(CBstr(L"family"), &byName), S_OK);
    // A missing group is S_FALSE, not a failure.
    EXPECT_EQ(List()->GetGroupByName(CBstr(L"Strangers"), &byName), S_FALSE);
}

TEST_F(SessionFlowTest, ArrivalsAndDeparturesMoveBuddiesAndCarryTheOldValues)
{
    SignOnAndWait();
    Report([](ITransportEvents& events) { events.OnUserArrived(Online(L"Bob")); });
    auto arrived = sink_->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) {
        return e.Long(3) == AccUserProp::Presence;
    });
    ASSERT_TRUE(arrived);
    // Five arguments. Argument 1 holds the values from before the change and argument 2 those
    // after it, read through Property.
    ASSERT_EQ(arrived->args.size(), 5u);
    EXPECT_EQ(arrived->Long(4), S_OK);
    long before = 0, now = 0;
    VariantToLong(arrived->Property(1, AccUserProp::Presence).Get(), before);
    VariantToLong(arrived->Property(2, AccUserProp::Presence).Get(), now);
    EXPECT_EQ(before, AccPresence::Offline);
    EXPECT_EQ(now, AccPresence::Available);

    const std::vector<std::wstring> bob = {L"Bob"};
    const std::vector<std::wstring> rest = {L"Carol", L"Dave"};
    // Bob leaves the offline group for Buddies, and the group now counts one buddy online.
    EXPECT_EQ(Listed(Group(0).Get()), bob);
    EXPECT_EQ(Listed(Group(2).Get()), rest);
    EXPECT_EQ(PropertyLong(Group(0).Get(), AccGroupProp::OnlineCount), 1);

    sink_->Clear();
    // A second arrival of a user who is already online updates their presence in place, and the
    // event carries Available as the old value.
    Report([](ITransportEvents& events) { events.OnUserArrived(Online(L"Bob", true)); });
    auto away = sink_->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) {
        long presence = 0;
        VariantToLong(e.Property(2, AccUserProp::Presence).Get(), presence);
        return e.Long(3) == AccUserProp::Presence && presence == AccPresence::Away;
    });
    ASSERT_TRUE(away);
    long wasPresence = 0;
    VariantToLong(away->Property(1, AccUserProp::Presence).Get(), wasPresence);
    EXPECT_EQ(wasPresence, AccPresence::Available);
    ComPtr<IAccUser> user;
    ASSERT_HRESULT_SUCCEEDED(session_->GetUser(CBstr(L"bob"), &user));
    EXPECT_EQ(PropertyLong(user.Get(), AccUserProp::Presence), AccPresence::Away);

    sink_->Clear();
    // The departure is reported in lower case and still finds Bob.
    Report([](ITransportEvents& events) { events.OnUserDeparted(L"bob"); });
    auto left = sink_->WaitFor(AccEvent::BuddyChange, [](const RecordedEvent& e) {
        return e.Long(3) == AccUserProp::Presence;
    });
    ASSERT_TRUE(left);
    EXPECT_EQ(PropertyLong(user.Get(), AccUserProp::Presence), AccPresence::Offline);
    EXPECT_TRUE(Listed(Group(0).Get()).empty());
}

struct OfflineModeCase {
    const wchar_t* hideOfflineGroup;
    const wchar_t* hideOfflineBuddies;
    std::vector<std::wstring> groups;
    // The existing comment covers buddiesListed. The two text fields hold the preference values
    // "0" and "-1".
    std::vector<std::wstring> buddiesListed;   // of "Buddies", with Bob online
};

TEST_F(SessionFlowTest, WhatTheGroupsListFollowsTheOfflinePreferences)
{
    SignOnAndWait();
    Report([](ITransportEvents& events) { events.OnUserArrived(Online(L"Bob")); });
    ASSERT_TRUE(sink_->WaitFor(AccEvent::BuddyChange));

    ComPtr<IAccPreferences> prefs;
    ASSERT_HRESULT_SUCCEEDED(session_->get_Prefs(&prefs));
    // With the offline group hidden but offline buddies shown, Carol is listed in her own group.
    // When both are hidden she is not listed anywhere, and when only offline buddies are hidden,
    // the offline group is back.
    const OfflineModeCase cases[] = {
        {L"0", L"0", {L"Buddies", L"Family", L"Offline"}, {L"Bob"}},
        {L"-1", L"0", {L"Buddies", L"Family"}, {L"Bob", L"Carol"}},
        {L"-1", L"-1", {L"Buddies", L"Family"}, {L"Bob"}},
        {L"0", L"-1", {L"Buddies", L"Family", L"Offline"}, {L"Bob"}},
    };
    for (const OfflineModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        sink_->Clear();
        // Each case waits for one buddy list change after writing both preferences.
        ASSERT_HRESULT_SUCCEEDED(prefs->SetValue(CBstr(L"aimcc.buddyList.hideOfflineGroup"), CVariant::Text(c.hideOfflineGroup).Get()));
        ASSERT_HRESULT_SUCCEEDED(prefs->SetValue(CBstr(L"aimcc.buddyList.hideOfflineBuddies"), CVariant::Text(c.hideOfflineBuddies).Get()));
        ASSERT_TRUE(sink_->WaitFor(AccEvent::BuddyListChange));
        EXPECT_EQ(GroupNames(), c.groups);
        EXPECT_EQ(Listed(Group(0).Get()), c.buddiesListed);
    }
}

TEST_F(SessionFlowTest, BuddyEditsGoToTheServerAndComeBackAsEvents)
{
    SignOnAndWait();
    Report([](ITransportEvents& events) { events.OnUserArrived(Online(L"Erin")); });
    ASSERT_TRUE(sink_->WaitFor(AccEvent::BuddyChange));

    // Add: the user object comes back at once, the event once the server agrees.
    ComPtr<IAccUser> erin;
    // The user object comes back at once, and the network call names the target group first.
    ASSERT_HRESULT_SUCCEEDED(Group(0)->AddBuddy(CBstr(L"Erin"), 0, &erin));
    ASSERT_EQ(network_.CallsOf(L"AddBuddy").size(), 1u);
    EXPECT_EQ(network_.CallsOf(L"AddBuddy")[0].args[0], L"Buddies");
    auto added = sink_->WaitFor(AccEvent::BuddyAdded);
    ASSERT_TRUE(added);
    ASSERT_EQ(added->args.size(), 5u);
    // The event arguments are the group, the user, the index, and the result as argument 4.
    EXPECT_EQ(added->Object(1), static_cast<IDispatch*>(Group(0).Get()));
    EXPECT_EQ(added->Object(2), static_cast<IDispatch*>(erin.Get()));
    EXPECT_EQ(added->Long(3), 0);
    EXPECT_EQ(added->Long(4), S_OK);
    const std::vector<std::wstring> withErin = {L"Erin"};
    // Only Erin is listed, because Bob and Carol are offline.
    EXPECT_EQ(Listed(Group(0).Get()), withErin);
    long index = -1;
    ASSERT_HRESULT_SUCCEEDED(Group(0)->GetBuddyIndex(CBstr(L"erin"), &index));
    EXPECT_EQ(index, 0);

    // Move Carol to Family, then remove Dave.
    ASSERT_HRESULT_SUCCEEDED(Group(0)->MoveBuddy(CBstr(L"Carol"), Group(1).Get(), -1));
    auto moved = sink_->WaitFor(AccEvent::BuddyMoved);
    ASSERT_TRUE(moved);
    // Seven arguments. Argument 1 is the old group, argument 3 the new one and argument 6 the
    // result.
    ASSERT_EQ(moved->args.size(), 7u);
    EXPECT_EQ(moved->Property(1, AccGroupProp::Name).Get().bstrVal, std::wstring(L"Buddies"));
    EXPECT_EQ(moved->Property(3, AccGroupProp::Name).Get().bstrVal, std::wstring(L"Family"));
    EXPECT_EQ(moved->Long(6), S_OK);
    ComPtr<IAccUser> carol;
    ASSERT_HRESULT_SUCCEEDED(session_->GetUser(CBstr(L"Carol"), &carol));
    ComPtr<IAccGroup> carolsGroup;
    ASSERT_HRESULT_SUCCEEDED(carol->GetGroup(0, &carolsGroup));
    EXPECT_EQ(PropertyText(carolsGroup.Get(), AccGroupProp::Name), L"Family");

    // Dave is in Family, which is Group(1), so the removal goes there.
    ASSERT_HRESULT_SUCCEEDED(Group(1)->RemoveBuddy(CBstr(L"Dave")));
    auto removed = sink_->WaitFor(AccEvent::BuddyRemoved);
    ASSERT_TRUE(removed);
    ASSERT_EQ(removed->args.size(), 4u);
    EXPECT_EQ(removed->Long(3), S_OK);
    VARIANT_BOOL holds = VARIANT_TRUE;
    ASSERT_HRESULT_SUCCEEDED(List()->HoldsBuddy(CBstr(L"Dave"), &holds));
    EXPECT_EQ(holds, VARIANT_FALSE);

    // Removing a buddy the group does not hold, or editing the offline group, is refused here.
    EXPECT_EQ(Group(0)->RemoveBuddy(CBstr(L"Dave")), E_INVALIDARG);
    ComPtr<IAccUser> none;
    // The offline group takes no buddies, whoever is added.
    EXPECT_EQ(Group(2)->AddBuddy(CBstr(L"Zed"), -1, &none), E_ACCESSDENIED);
    // Dave is no longer on the list, so there is no buddy to move.
    EXPECT_EQ(Group(0)->MoveBuddy(CBstr(L"Dave"), Group(1).Get(), 0), E_INVALIDARG);
    EXPECT_EQ(Group(0)->MoveBuddy(CBstr(L"Erin"), Group(2).Get(), 0), E_ACCESSDENIED);
    EXPECT_EQ(Group(0)->MoveBuddy(CBstr(L"Erin"), nullptr, 0), E_INVALIDARG);
    // The counts stay at 1: each refused edit was turned down before it reached the network.
    EXPECT_EQ(network_.CallsOf(L"MoveBuddy").size(), 1u);
    EXPECT_EQ(network_.CallsOf(L"RemoveBuddy").size(), 1u);
}

TEST_F(SessionFlowTest, GroupEditsGoToTheServerAndComeBackAsEvents)
{
    SignOnAndWait();
    ComPtr<IAccGroup> friends;
    // The index 1 puts Friends between Buddies and Family. The offline group stays last.
    ASSERT_HRESULT_SUCCEEDED(List()->InsertGroup(CBstr(L"Friends"), 1, &friends));
    auto added = sink_->WaitFor(AccEvent::GroupAdded);
    ASSERT_TRUE(added);
    ASSERT_EQ(added->args.size(), 5u);
    EXPECT_EQ(added->Long(3), 1);
    EXPECT_EQ(added->Long(4), S_OK);
    EXPECT_EQ(added->Object(2), static_cast<IDispatch*>(friends.Get()));
    const std::vector<std::wstring> inserted = {L"Buddies", L"Friends", L"Family", L"Offline"};
    EXPECT_EQ(GroupNames(), inserted);

    // A move is reported as a group change of kind Moved, not as a removal and an addition.
    ASSERT_HRESULT_SUCCEEDED(List()->MoveGroup(friends.Get(), 0));
    auto moved = sink_->WaitFor(AccEvent::GroupChange);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->Long(2), AccGroupChange::Moved);
    EXPECT_EQ(GroupNames()[0], L"Friends");

    sink_->Clear();
    // A rename is reported as an Appearance change of the same group.
    ASSERT_HRESULT_SUCCEEDED(friends->put_Name(CBstr(L"Pals")));
    auto renamed = sink_->WaitFor(AccEvent::GroupChange);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->Long(2), AccGroupChange::Appearance);
    EXPECT_EQ(PropertyText(friends.Get(), AccGroupProp::Name), L"Pals");

    ASSERT_HRESULT_SUCCEEDED(List()->RemoveGroup(friends.Get()));
    auto removed = sink_->WaitFor(AccEvent::GroupRemoved);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->Long(2), S_OK);
    const std::vector<std::wstring> after = {L"Buddies", L"Family", L"Offline"};
    EXPECT_EQ(GroupNames(), after);
    // The offline group can neither be removed nor moved.
    EXPECT_EQ(List()->RemoveGroup(Group(2).Get()), E_ACCESSDENIED);
    EXPECT_EQ(List()->MoveGroup(Group(2).Get(), 0), E_ACCESSDENIED);
    EXPECT_EQ(List()->RemoveGroup(nullptr), E_INVALIDARG);
    EXPECT_EQ(List()->MoveGroup(nullptr, 0), E_INVALIDARG);
    // One call each, so none of the refused edits was sent.
    EXPECT_EQ(network_.CallsOf(L"MoveGroup").size(), 1u);
    EXPECT_EQ(network_.CallsOf(L"RemoveGroup").size(), 1u);
}

TEST_F(SessionFlowTest, AnEditTheServerRefusesIsReportedAndChangesNothing)
{
    SignOnAndWait();
    network_.editResult = ACC_E_NOT_PERMITTED;
    ComPtr<IAccUser> user;
    // The call itself succeeds. The server's refusal comes back only in the event's result,
    // argument 4.
    ASSERT_HRESULT_SUCCEEDED(Group(1)->AddBuddy(CBstr(L"Frank"), -1, &user));
    auto added = sink_->WaitFor(AccEvent::BuddyAdded);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->Long(4), ACC_E_NOT_PERMITTED);
    VARIANT_BOOL holds = VARIANT_TRUE;
    ASSERT_HRESULT_SUCCEEDED(List()->HoldsBuddy(CBstr(L"Frank"), &holds));
    // After the refusal, Frank is not on the list at all.
    EXPECT_EQ(holds, VARIANT_FALSE);

    ComPtr<IAccGroup> group;
    ASSERT_HRESULT_SUCCEEDED(List()->InsertGroup(CBstr(L"Nope"), -1, &group));
    auto refused = sink_->WaitFor(AccEvent::GroupAdded);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Long(4), ACC_E_NOT_PERMITTED);
    // The refused group was not added, so three groups remain.
    EXPECT_EQ(GroupNames().size(), 3u);
}

TEST_F(SessionFlowTest, EditsWhileSignedOffAreRefused)
{
    ComPtr<IAccGroup> group;
    // Edits while signed off are refused with ACC_E_NOT_CONNECTED, and no call of any kind reaches
    // the network.
    EXPECT_EQ(List()->InsertGroup(CBstr(L"Friends"), -1, &group), ACC_E_NOT_CONNECTED);
    EXPECT_TRUE(network_.calls.empty());
}

TEST_F(SessionFlowTest, InstantMessagesGoBothWaysWithTypingNotices)
{
    SignOnAndWait();
    // The first message from Bob offers an IM session before the message itself is delivered.
    Report([](ITransportEvents& events) { events.OnImReceived(IncomingIm{L"Bob", L"<b>hi</b> Alice", false, false}); });
    auto offered = sink_->WaitFor(AccEvent::SecondarySessionOffered);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->Long(2), AccSecondaryType::Im);
    auto received = sink_->WaitFor(AccEvent::MessageReceived);
    ASSERT_TRUE(received);
    ASSERT_EQ(received->args.size(), 4u);
    EXPECT_EQ(received->threadId, GetCurrentThreadId());
    std::wstring from;
    VariantToText(received->Property(2, AccUserProp::Name).Get(), from);
    EXPECT_EQ(from, L"Bob");
    ComPtr<IAccIm> message;
    ASSERT_HRESULT_SUCCEEDED(received->Object(3)->QueryInterface(IID_PPV_ARGS(&message)));
    BSTR plain = nullptr;
    // The plain text conversion removes the markup: "<b>hi</b> Alice" becomes "hi Alice".
    ASSERT_HRESULT_SUCCEEDED(message->GetConvertedText(CBstr(L"text/plain"), &plain));
    EXPECT_STREQ(plain, L"hi Alice");
    SysFreeString(plain);

    // The offered session is the one the client gets for that name.
    ComPtr<IAccImSession> im;
    // Asking in lower case returns the offered object itself. Its remote name keeps the case the
    // server used.
    ASSERT_HRESULT_SUCCEEDED(session_->CreateImSession(CBstr(L"bob"), AccImMode::Im, &im));
    EXPECT_EQ(static_cast<IDispatch*>(im.Get()), offered->Object(1));
    EXPECT_EQ(PropertyLong(im.Get(), AccImSessionProp::State), AccSecondaryState::Ready);
    EXPECT_EQ(PropertyText(im.Get(), AccImSessionProp::RemoteName), L"Bob");

    // A second message raises no second offer.
    Report([](ITransportEvents& events) { events.OnImReceived(IncomingIm{L"Bob", L"again", false, false}); });
    ASSERT_TRUE(PumpUntil([&] { return sink_->Count(AccEvent::MessageReceived) == 2; }));
    PumpPending();
    EXPECT_EQ(sink_->Count(AccEvent::SecondarySessionOffered), 1u);
    EXPECT_EQ(sink_->Count(AccEvent::MessageReceived), 2u);

    // Typing, both ways.
    ASSERT_HRESULT_SUCCEEDED(im->SetTypingState(AccTyping::Typing));
    ASSERT_EQ(network_.CallsOf(L"SendTyping").size(), 1u);
    EXPECT_EQ(network_.CallsOf(L"SendTyping")[0].args[1], L"2");
    // A typing notice from "bob" is routed to the same session object.
    Report([](ITransportEvents& events) { events.OnTyping(L"bob", AccTyping::Typing); });
    auto typing = sink_->WaitFor(AccEvent::TypingChange);
    ASSERT_TRUE(typing);
    EXPECT_EQ(typing->Long(3), AccTyping::Typing);
    EXPECT_EQ(typing->Object(1), static_cast<IDispatch*>(im.Get()));

    // Sending: "sent" at once, the server's result after.
    ComPtr<IAccIm> reply;
    // Plain text is escaped before it is sent, so "<Bob>" goes out as "&lt;Bob&gt;".
    ASSERT_HRESULT_SUCCEEDED(im->CreateIm(CBstr(L"hello <Bob>"), CBstr(L"text/plain"), &reply));
    ASSERT_HRESULT_SUCCEEDED(im->SendIm(reply.Get()));
    ASSERT_EQ(network_.CallsOf(L"SendIm").size(), 1u);
    EXPECT_EQ(network_.CallsOf(L"SendIm")[0].args[0], L"Bob");
    EXPECT_EQ(network_.CallsOf(L"SendIm")[0].args[1], L"hello &lt;Bob&gt;");
    auto sent = sink_->WaitFor(AccEvent::MessageSent);
    ASSERT_TRUE(sent);
    std::wstring sender;
    VariantToText(sent->Property(2, AccUserProp::Name).Get(), sender);
    EXPECT_EQ(sender, L"Alice");
    auto result = sink_->WaitFor(AccEvent::SendResult);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->args.size(), 5u);
    EXPECT_EQ(result->Long(4), S_OK);

    // A failed delivery does not fail SendIm. It shows up only as the result in SendResult.
    network_.sendResult = ACC_E_RECIPIENT_UNAVAILABLE;
    sink_->Clear();
    ASSERT_HRESULT_SUCCEEDED(im->SendIm(reply.Get()));
    result = sink_->WaitFor(AccEvent::SendResult);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Long(4), ACC_E_RECIPIENT_UNAVAILABLE);

    // Closing ends the session (501, state 0); a new one can be made.
    ASSERT_HRESULT_SUCCEEDED(im->Close());
    auto closed = sink_->WaitFor(AccEvent::SecondarySessionState);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->Long(2), AccSecondaryState::Closed);
    // A closed session refuses to send, with E_UNEXPECTED.
    EXPECT_EQ(im->SendIm(reply.Get()), E_UNEXPECTED);
    ComPtr<IAccImSession> fresh;
    ASSERT_HRESULT_SUCCEEDED(session_->CreateImSession(CBstr(L"Bob"), AccImMode::Im, &fresh));
    // After Close, the client gets a new session object for the same name.
    EXPECT_NE(fresh.Get(), im.Get());
}

TEST_F(SessionFlowTest, SendingWhileSignedOffIsRefused)
{
    ComPtr<IAccImSession> im;
    // While signed off, the session can still be made, but it starts out Closed.
    ASSERT_HRESULT_SUCCEEDED(session_->CreateImSession(CBstr(L"Bob"), AccImMode::Im, &im));
    EXPECT_EQ(PropertyLong(im.Get(), AccImSessionProp::State), AccSecondaryState::Closed);
    ComPtr<IAccIm> message;
    ASSERT_HRESULT_SUCCEEDED(im->CreateIm(CBstr(L"hi"), CBstr(L"text/plain"), &message));
    EXPECT_EQ(im->SendIm(message.Get()), ACC_E_NOT_CONNECTED);
    EXPECT_EQ(im->SetTypingState(AccTyping::Typing), ACC_E_NOT_CONNECTED);
    ComPtr<IAccImSession> direct;
    // A direct IM asks for its connection over the server at once.
    EXPECT_EQ(session_->CreateImSession(CBstr(L"Bob"), AccImMode::DirectIm, &direct), ACC_E_NOT_CONNECTED);
}

TEST_F(SessionFlowTest, WhileAwayIncomingMessagesGetTheAwayMessageAsAnAutomaticReply)
{
    SignOnAndWait();
    // The away text is passed to the network exactly as it was given, markup included.
    ASSERT_HRESULT_SUCCEEDED(session_->put_Property(AccSessionProp::AwayMessage, CVariant::Text(L"<i>out</i>").Get()));
    ASSERT_EQ(network_.CallsOf(L"SetAwayMessage").size(), 1u);
    EXPECT_EQ(network_.CallsOf(L"SetAwayMessage")[0].args[0], L"<i>out</i>");

    Report([](ITransportEvents& events) { events.OnImReceived(IncomingIm{L"Carol", L"there?", false, false}); });
    // The automatic reply goes out as a sent message to the sender. Its text is the away message,
    // unconverted, and argument 2 is "1".
    ASSERT_TRUE(sink_->WaitFor(AccEvent::MessageSent));
    ASSERT_EQ(network_.CallsOf(L"SendIm").size(), 1u);
    EXPECT_EQ(network_.CallsOf(L"SendIm")[0].args[0], L"Carol");
    EXPECT_EQ(network_.CallsOf(L"SendIm")[0].args[1], L"<i>out</i>");
    EXPECT_EQ(network_.CallsOf(L"SendIm")[0].args[2], L"1");

    // Another automatic reply is not answered, nor anything with the preference off.
    Report([](ITransportEvents& events) { events.OnImReceived(IncomingIm{L"Carol", L"auto", true, false}); });
    // The preference is changed straight in the store after sign-on and still takes effect, so it
    // is read when a message is handled.
    hook_->values[L"aimcc.away.autoRespond"] = L"0";
    Report([](ITransportEvents& events) { events.OnImReceived(IncomingIm{L"Dave", L"hey", false, false}); });
    // Both reports run in order through the loop, so once Dave's message is seen, Carol's has been
    // handled too.
    ASSERT_TRUE(sink_->WaitFor(AccEvent::MessageReceived, [](const RecordedEvent& e) {
        std::wstring name;
        VariantToText(e.Property(2, AccUserProp::Name).Get(), name);
        return name == L"Dave";
    }));
    PumpPending();
    EXPECT_EQ(network_.CallsOf(L"SendIm").size(), 1u);

    // Coming back clears it on the server too.
    ASSERT_HRESULT_SUCCEEDED(session_->put_Property(AccSessionProp::AwayMessage, CVariant().Get()));
    // Clearing the away message sends an empty text to the network.
    ASSERT_EQ(network_.CallsOf(L"SetAwayMessage").size(), 2u);
    EXPECT_EQ(network_.CallsOf(L"SetAwayMessage")[1].args[0], L"");
}

TEST_F(SessionFlowTest, ProfilesAndAwayMessagesOfOthersAreFetchedOnRequest)
{
    SignOnAndWait();
    ComPtr<IAccUser> bob;
    ASSERT_HRESULT_SUCCEEDED(session_->GetUser(CBstr(L"Bob"), &bob));
    CVariant profile;
    // Before anyone asks, the profile is not known, and reading it gives ACC_E_PENDING instead of
    // an empty value.
    EXPECT_EQ(bob->get_Property(AccUserProp::Profile, profile.Out()), ACC_E_PENDING);

    long request = 0;
    ASSERT_HRESULT_SUCCEEDED(bob->RequestProperty(AccUserProp::Profile, &request));
    EXPECT_GT(request, 0);
    auto answered = sink_->WaitFor(AccEvent::UserRequestDone);
    ASSERT_TRUE(answered);
    // Six arguments. The property is argument 2, the request id argument 3 and the result argument
    // 4.
    ASSERT_EQ(answered->args.size(), 6u);
    EXPECT_EQ(answered->Long(2), AccUserProp::Profile);
    EXPECT_EQ(answered->Long(3), request);
    EXPECT_EQ(answered->Long(4), S_OK);

    // Once the request is done, the profile reads as an object that converts to HTML.
    ASSERT_HRESULT_SUCCEEDED(bob->get_Property(AccUserProp::Profile, profile.Out()));
    ASSERT_EQ(profile.Type(), VT_DISPATCH);
    ComPtr<IAccIm> text;
    ASSERT_HRESULT_SUCCEEDED(profile.Get().pdispVal->QueryInterface(IID_PPV_ARGS(&text)));
    BSTR html = nullptr;
    ASSERT_HRESULT_SUCCEEDED(text->GetConvertedText(CBstr(L"text/html"), &html));
    EXPECT_STREQ(html, L"<b>text of Bob</b>");
    SysFreeString(html);

    // Only fetchable properties can be requested, and the name is not one of them.
    EXPECT_EQ(bob->RequestProperty(AccUserProp::Name, &request), E_INVALIDARG);
}

TEST(AdditionalAccountSignOnTest, UsesTheStoredPasswordOnlyForAnAdditionalAccount)
{
    // The stored password is used only when the given one is empty and the session has a primary
    // session. A typed password always wins, and with nothing stored the result is
    // ACC_E_BAD_PASSWORD.
    struct Case {
        bool additional;
        const wchar_t* stored;
        const wchar_t* given;
        HRESULT result;
        const wchar_t* sent;
    } cases[] = {
        {true, L"secret", L"", S_OK, L"secret"},
        {true, L"secret", L"typed", S_OK, L"typed"},
        {true, nullptr, L"", ACC_E_BAD_PASSWORD, nullptr},
        {false, L"secret", L"", ACC_E_BAD_PASSWORD, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // Each case gets a network of its own, so lastSignOn can only come from that case.
        CFakeNetwork network;
        ComPtr<IAccSession> primary;
        ComPtr<IAccSession> session;
        ASSERT_HRESULT_SUCCEEDED(CreateScriptedSession(network, &primary));
        ASSERT_HRESULT_SUCCEEDED(CreateScriptedSession(network, &session));
        ComPtr<CMapHook> hook = CMapHook::Make();
        if (c.stored)
            hook->values[L"aimcc.accounts.password.bobsmith"] = c.stored;
        ASSERT_HRESULT_SUCCEEDED(session->put_PrefsHook(hook.Get()));
        ASSERT_HRESULT_SUCCEEDED(session->put_Identity(CBstr(L"Bob Smith")));
        if (c.additional) {
            // Setting a primary session is what makes this session an additional account.
            ASSERT_HRESULT_SUCCEEDED(
                session->put_Property(AccSessionProp::PrimarySession, CVariant::Object(primary.Get()).Get()));
        }
        network.goodPassword = L"secret";
        EXPECT_EQ(session->SignOn(CBstr(c.given)), c.result);
        if (c.sent) {
            EXPECT_EQ(network.lastSignOn.password, c.sent);
            // Only cases that signed on need to sign off before the next case.
            session->SignOff();
        }
        PumpPending();
    }
}

} // namespace

namespace {

// The last idle time the session reported to the network, or -1.
long LastReportedIdle(const CFakeNetwork& network)
{
    // All recorded calls are scanned, and the argument of the last SetIdle wins. With no such
    // call, the result stays -1.
    long seconds = -1;
    for (const TransportCall& call : network.calls) {
        if (call.what == L"SetIdle" && !call.args.empty())
            seconds = std::stol(call.args[0]);
    }
    return seconds;
}

} // namespace

TEST_F(SessionFlowTest, WithoutInputPastTheThresholdTheAccountIsReportedIdle)
{
    // Nobody touches this test machine's keyboard: with a one-second
    // threshold the layer's own clock finds the user idle.
    VARIANT threshold;
    threshold.vt = VT_I4;
    threshold.lVal = 1;
    ASSERT_HRESULT_SUCCEEDED(session_->put_Property(AccSessionProp::IdleThreshold, threshold));
    SignOnAndWait();
    // The threshold is in seconds. A one-second threshold with a ten-second wait leaves room for
    // the first report.
    ASSERT_TRUE(PumpUntil([&] { return LastReportedIdle(network_) > 0; }, 10000));

    // A threshold set by the client ends the reported idleness at once.
    threshold.lVal = 3600;
    ASSERT_HRESULT_SUCCEEDED(session_->put_Property(AccSessionProp::IdleThreshold, threshold));
    // The report of 0 is sent within the put itself, with no pumping in between.
    EXPECT_EQ(0, LastReportedIdle(network_));
}

TEST_F(SessionFlowTest, IdleNowReportsTheIdleTimeSetBeforeItAndTheUsualThresholdEndsIt)
{
    SignOnAndWait();
    const struct {
        long idleTime;
        long reported;
    } cases[] = {{600, 600}, {5400, 5400}, {1, 1}, {0, 1}};
    for (const auto& c : cases) {
        network_.calls.clear();
        ASSERT_HRESULT_SUCCEEDED(session_->put_Property(AccSessionProp::IdleTime, CVariant::Int(c.idleTime).Get()));
        // The idle time alone is only held: the threshold is what reports it.
        EXPECT_EQ(-1, LastReportedIdle(network_)) << c.idleTime;
        ASSERT_HRESULT_SUCCEEDED(session_->put_Property(AccSessionProp::IdleThreshold, CVariant::Int(0).Get()));
        EXPECT_EQ(c.reported, LastReportedIdle(network_)) << c.idleTime;
        // Both values read back exactly as they were set, including the 0 that was reported as 1.
        EXPECT_EQ(0, PropertyLong(session_.Get(), AccSessionProp::IdleThreshold));
        EXPECT_EQ(c.idleTime, PropertyLong(session_.Get(), AccSessionProp::IdleTime));

        ASSERT_HRESULT_SUCCEEDED(session_->put_Property(AccSessionProp::IdleTime, CVariant::Int(0).Get()));
        ASSERT_HRESULT_SUCCEEDED(session_->put_Property(AccSessionProp::IdleThreshold, CVariant::Int(600).Get()));
        // Resetting the time and restoring a threshold of 600 reports the account active again.
        EXPECT_EQ(0, LastReportedIdle(network_)) << c.idleTime;
    }
    // Negative times are refused and change nothing.
    EXPECT_EQ(DISP_E_TYPEMISMATCH, session_->put_Property(AccSessionProp::IdleTime, CVariant::Int(-5).Get()));
    // The 0 kept here is from the reset at the end of the last case.
    EXPECT_EQ(0, PropertyLong(session_.Get(), AccSessionProp::IdleTime));
}

TEST_F(SessionFlowTest, IdleNowSetWhileSignedOffIsReportedAtSignOn)
{
    ASSERT_HRESULT_SUCCEEDED(session_->put_Property(AccSessionProp::IdleTime, CVariant::Int(1200).Get()));
    ASSERT_HRESULT_SUCCEEDED(session_->put_Property(AccSessionProp::IdleThreshold, CVariant::Int(0).Get()));
    // While signed off there is no transport, so nothing is reported until sign-on.
    EXPECT_EQ(-1, LastReportedIdle(network_)) << "nothing to report to while signed off";
    SignOnAndWait();
    // The held idle time travels with the sign-on itself, not as a separate report.
    EXPECT_EQ(1200, network_.lastSignOn.idleSeconds);
    ASSERT_HRESULT_SUCCEEDED(session_->SignOff());
    PumpPending();

    // With the usual threshold the account signs on active.
    ASSERT_HRESULT_SUCCEEDED(session_->put_Property(AccSessionProp::IdleThreshold, CVariant::Int(600).Get()));
    sink_->Clear();
    SignOnAndWait();
    // With a threshold of 600 restored, the held 1200 seconds are not sent at sign-on.
    EXPECT_EQ(0, network_.lastSignOn.idleSeconds);
}
