// aim: links and the client's own vlm:// links: what each text asks for, and
// the queue that holds the actions until the buddy list is there.
#include "app/AimUrl.h"
#include "app/PendingActions.h"
#include "base/AppMessageIds.h"
#include "base/InternalLinkPost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = PendingAction::Kind;

// Turns one action into compact text naming its kind and fields in a fixed order, so that a whole
// case compares as one string. A kind outside the switch yields "?".
std::wstring Describe(const PendingAction& action)
{
    switch (action.kind) {
    case Kind::AddBuddy:
        return L"add[" + action.group + L"|" + action.screenName + L"]";
    case Kind::OpenIm:
        return L"im[" + action.message + L"|" + action.screenName + L"]";
    case Kind::JoinChat:
        return L"chat[" + action.room + L"|" + action.exchange + L"|" + action.instance + L"]";
    }
    return L"?";
}

// Appends ";" after each action, so an empty list gives "", which is how the no-action cases are
// written.
std::wstring DescribeAll(const std::vector<PendingAction>& actions)
{
    std::wstring text;
    for (const PendingAction& action : actions)
        text += Describe(action) + L";";
    return text;
}

TEST(AimUrlTest, LinksBecomeTheActionsTheyAskFor)
{
    // Parameter names and the verb match without regard to case. A repeated parameter keeps its
    // last value, unknown parameters are ignored, and values are trimmed. An empty name inside a
    // buddy list ends that list, so "a,b,,c" adds only a and b. An exchange must be digits alone.
    struct Case {
        std::wstring url;
        std::wstring actions;
    } cases[] = {
        // Decoding: "+" and "%20" are blanks, "%2B" a plus, nothing else.
        {L"aim:goim?screenname=Joe+Smith&message=hi%20there", L"im[hi there|Joe Smith];"},
        {L"aim:goim?screenname=bob&message=1%2B1%3D2", L"im[1+1%3D2|bob];"},
        {L"aim:GOIM?SCREENNAME=x", L"im[|x];"},
        {L"aim:goim?screenname=%20x%20", L"im[|x];"},
        {L"aim:goim?screenname=a&screenname=b", L"im[|b];"},
        {L"aim:goim?unknown=1&screenname=b", L"im[|b];"},
        // An empty parameter ends the list.
        {L"aim:goim?&screenname=x", L""},
        {L"aim:goim?message=hi&&screenname=x", L""},
        {L"aim:goim?screenname=", L""},
        {L"aim:goim", L""},
        {L"aim:", L""},
        {L"aim:?screenname=x", L""},
        {L"aim:sendfile?screenname=x", L""},
        {L"http:goim?screenname=x", L""},
        {L"aim:addbuddy?listofscreennames=a,b,,c&groupname=Friends", L"add[Friends|a];add[Friends|b];"},
        {L"aim:addbuddy?screennames= a , b &groupname=", L"add[|a];add[|b];"},
        {L"aim:addbuddy?groupname=Friends", L""},
        {L"aim:gochat?roomname=Lounge&exchange=4", L"chat[Lounge|4|];"},
        {L"aim:gochat?roomname=+Lounge+&exchange=4&instance=2", L"chat[Lounge|4|2];"},
        {L"aim:gochat?exchange=4", L""},
        // Hostile input: no control characters in names, no script in a
        // screen name, numbers that are numbers.
        {L"aim:goim?screenname=<b>x</b>", L""},
        {L"aim:goim?screenname=a%0Ab", L""},
        {L"aim:gochat?roomname=a\nb&exchange=4", L""},
        {L"aim:gochat?roomname=r&exchange=4;drop", L""},
        {L"aim:addbuddy?screenname=x&groupname=a\x202E" L"b", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.url));
        EXPECT_EQ(c.actions, DescribeAll(ParseAimUrl(c.url)));
    }
}

// The first link is the prefix plus kAimUrlLimit characters, so it exceeds the limit and yields
// nothing. 200 names are capped at kAimUrlBuddyLimit actions. A screen name of 97 characters is
// accepted and 98 is refused.
TEST(AimUrlTest, OversizedLinksAreBounded)
{
    // A link past the limit is no link at all, and one link adds a bounded
    // number of buddies.
    EXPECT_TRUE(ParseAimUrl(L"aim:goim?screenname=x&message=" + std::wstring(kAimUrlLimit, L'm')).empty());
    std::wstring many = L"aim:addbuddy?groupname=g&screennames=";
    for (int i = 0; i < 200; ++i)
        many += L"b" + std::to_wstring(i) + L",";
    EXPECT_EQ(kAimUrlBuddyLimit, ParseAimUrl(many).size());
    EXPECT_TRUE(ParseAimUrl(L"aim:goim?screenname=" + std::wstring(98, L'n')).empty());
    EXPECT_EQ(1u, ParseAimUrl(L"aim:goim?screenname=" + std::wstring(97, L'n')).size());
}

// The scheme and the two-letter kind match without regard to case. IM and BI need exactly an
// account and a non-empty buddy, while ML takes an account only. Any other shape gives None with
// both fields empty.
TEST(InternalLinkTest, OnlyWellFormedLinksOfKnownKindsAreTaken)
{
    struct Case {
        std::wstring link;
        InternalLink::Kind kind;
        std::wstring account;
        std::wstring buddy;
    } cases[] = {
        {L"vlm://IM/Velmora Demo/Echo Bot", InternalLink::Kind::Im, L"Velmora Demo", L"Echo Bot"},
        {L"VLM://bi/me/you", InternalLink::Kind::BuddyInfo, L"me", L"you"},
        {L"vlm://ML/me", InternalLink::Kind::Mail, L"me", L""},
        {L"vlm://IM/", InternalLink::Kind::None, L"", L""},
        {L"vlm://IM/me", InternalLink::Kind::None, L"", L""},
        {L"vlm://IM/me/", InternalLink::Kind::None, L"", L""},
        {L"vlm://IM/me/a/b", InternalLink::Kind::None, L"", L""},
        {L"vlm://XX/me/you", InternalLink::Kind::None, L"", L""},
        {L"vlm://IMme/you", InternalLink::Kind::None, L"", L""},
        {L"aim://IM/me/you", InternalLink::Kind::None, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.link));
        const InternalLink parsed = ParseInternalLink(c.link);
        EXPECT_EQ(static_cast<int>(c.kind), static_cast<int>(parsed.kind));
        EXPECT_EQ(c.account, parsed.account);
        EXPECT_EQ(c.buddy, parsed.buddy);
    }
}

TEST(InternalLinkTest, OnlyTextsThisProcessPostedAreTaken)
{
    // A message-only window, enough to receive the posted message without showing anything.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(PostInternalLink(window, L"vlm://IM/a/b"));
    MSG msg = {};
    ASSERT_TRUE(PeekMessageW(&msg, window, kAppMessage, kAppMessage, PM_REMOVE));
    // The link text travels behind wParam of kAppMessage, and lParam is kAppInternalLink to
    // identify what it carries.
    EXPECT_EQ(kAppInternalLink, msg.lParam);
    std::wstring link;
    ASSERT_TRUE(TakeInternalLink(msg.wParam, link));
    EXPECT_EQ(L"vlm://IM/a/b", link);
    // Taken once only; a forged pointer is refused, never freed.
    EXPECT_FALSE(TakeInternalLink(msg.wParam, link));
    std::wstring foreign = L"vlm://IM/x/y";
    EXPECT_FALSE(TakeInternalLink(reinterpret_cast<WPARAM>(&foreign), link));
    EXPECT_FALSE(TakeInternalLink(0, link));
    // A post that cannot go leaves nothing behind.
    DestroyWindow(window);
    // The window is gone, so posting fails and returns false.
    EXPECT_FALSE(PostInternalLink(window, L"vlm://IM/a/b"));
}

TEST(PendingActionsTest, ActionsWaitUntilReadyAndRunOldestFirst)
{
    bool ready = false;
    std::vector<std::wstring> ran;
    CPendingActions queue([&] { return ready; }, [&](PendingAction& action) {
        ran.push_back(action.screenName);
        return CPendingActions::Outcome::Done;
    });
    EXPECT_FALSE(queue.TimerRunning());
    // Two buddies and one IM make three waiting actions. Queuing a non-empty batch starts the
    // timer, while RunIfReady runs nothing until the ready callback returns true.
    queue.Queue(ParseAimUrl(L"aim:addbuddy?screennames=a,b"));
    queue.Queue(ParseAimUrl(L"aim:goim?screenname=c"));
    EXPECT_TRUE(queue.TimerRunning());
    queue.RunIfReady();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(3u, queue.Waiting());

    // The timer's tick carries them out once the buddy list is there.
    ready = true;
    MSG msg = {};
    // Pumps messages until an action runs or ten timer periods pass. The signed difference stays
    // correct when the tick count wraps around.
    const DWORD deadline = GetTickCount() + 10 * CPendingActions::kPeriodMs;
    while (ran.empty() && static_cast<LONG>(deadline - GetTickCount()) > 0 && GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), ran);
    EXPECT_EQ(0u, queue.Waiting());
    EXPECT_FALSE(queue.TimerRunning());

    // Nothing queued starts no timer.
    queue.Queue({});
    EXPECT_FALSE(queue.TimerRunning());
}

// Each RunIfReady counts as one round for an action that answers AnotherRound. After kMaxRounds
// rounds the action is dropped, so twice as many ticks still give exactly kMaxRounds runs, and the
// timer stops.
TEST(PendingActionsTest, AnActionAsksForAnotherRoundABoundedNumberOfTimes)
{
    int runs = 0;
    CPendingActions queue([] { return true; }, [&](PendingAction&) {
        ++runs;
        return CPendingActions::Outcome::AnotherRound;
    });
    queue.Queue(ParseAimUrl(L"aim:goim?screenname=c"));
    for (int tick = 0; tick < 2 * CPendingActions::kMaxRounds; ++tick)
        queue.RunIfReady();
    EXPECT_EQ(CPendingActions::kMaxRounds, runs);
    EXPECT_EQ(0u, queue.Waiting());
    EXPECT_FALSE(queue.TimerRunning());
}

} // namespace
