// The rate arithmetic both ends share, and the sender's pacing: what the
// limiter lets through must never move the server's average under a level.
#include "aimcc/oscar/Icbm.h"
#include "aimcc/oscar/RateLimit.h"

#include <gtest/gtest.h>

using namespace oscar;

namespace {

// Class 3 of the reference's table: window 20, clear 5100, alert 5000, limit 4000,
// disconnect 3000, max 6000.
oservice::RateClass MessageClass(uint32_t current = 6000)
{
    oservice::RateClass c;
    c.id = 3;
    c.windowSize = 20;
    c.clearLevel = 5100;
    c.alertLevel = 5000;
    c.limitLevel = 4000;
    c.disconnectLevel = 3000;
    c.currentLevel = current;
    c.maxLevel = 6000;
    return c;
}

TEST(RateLimit, AverageAndStates)
{
    const oservice::RateClass c = MessageClass();
    // (old * 19 + gap) / 20, never above the maximum.
    EXPECT_EQ(5700u, rate::NextAverage(c, 6000, 0));
    EXPECT_EQ(5000u, rate::NextAverage(c, 5000, 5000));
    EXPECT_EQ(6000u, rate::NextAverage(c, 5900, 1000000));

    struct Case {
        uint32_t average;
        rate::State previous, expected;
    } cases[] = {
        {5100, rate::State::Clear, rate::State::Clear},
        {4999, rate::State::Clear, rate::State::Alert},
        {3999, rate::State::Alert, rate::State::Limited},
        {5050, rate::State::Limited, rate::State::Limited},   // limited until clear
        {5100, rate::State::Limited, rate::State::Clear},
        {2999, rate::State::Clear, rate::State::Disconnected},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.expected, rate::StateFor(c, k.average, k.previous)) << k.average;

    // The gap that keeps the average exactly at a target, and none when above it.
    EXPECT_EQ(20u * 5100 - 19u * 5000, rate::GapToKeep(c, 5000, 5100));
    EXPECT_EQ(0u, rate::GapToKeep(c, 6000, 5100));
}

oservice::RateParamsReply OneClass(const oservice::RateClass& c)
{
    oservice::RateParamsReply reply;
    reply.classes = {c};
    reply.groups = {oservice::RateGroup{c.id, {icbm::kChannelMsgToHost}}};
    return reply;
}

TEST(RateLimit, PacedSendingNeverDropsUnderClear)
{
    const oservice::RateClass c = MessageClass();
    rate::Limiter limiter;
    limiter.SetClasses(OneClass(c), 0);
    EXPECT_EQ(0u, limiter.Wait(icbm::kClientEvent, 0));   // not in any class: never waits

    // A burst of 50: the first go at once, then each waits its turn. The
    // server's average, computed from the same send times, stays clear.
    uint64_t now = 0;
    uint32_t serverAverage = c.currentLevel;
    uint64_t lastSent = 0;
    int immediate = 0;
    for (int i = 0; i < 50; ++i) {
        const uint64_t wait = limiter.Wait(icbm::kChannelMsgToHost, now);
        if (wait == 0 && now == 0)
            ++immediate;
        now += wait;
        limiter.Sent(icbm::kChannelMsgToHost, now);
        serverAverage = rate::NextAverage(c, serverAverage, now - lastSent);
        lastSent = now;
        EXPECT_EQ(rate::State::Clear, rate::StateFor(c, serverAverage, rate::State::Clear)) << i;
    }
    EXPECT_GT(immediate, 1);
    EXPECT_LT(immediate, 50);
}

TEST(RateLimit, ServerNoticesSteerTheSender)
{
    rate::Limiter limiter;
    limiter.SetClasses(OneClass(MessageClass()), 0);
    EXPECT_EQ(0u, limiter.Wait(icbm::kChannelMsgToHost, 0));

    // The server says it is limited with an average of 3900: hold back until
    // a SNAC would bring the average back to the clear level.
    oservice::RateParamChange change;
    change.code = oservice::ratecode::kLimited;
    change.rateClass = MessageClass(3900);
    limiter.Apply(change, 1000);
    EXPECT_TRUE(limiter.Limited(icbm::kChannelMsgToHost));
    const uint64_t wait = limiter.Wait(icbm::kChannelMsgToHost, 1000);
    EXPECT_EQ(20u * 5100 - 19u * 3900, wait);
    limiter.Sent(icbm::kChannelMsgToHost, 1000 + wait);
    EXPECT_FALSE(limiter.Limited(icbm::kChannelMsgToHost));

    // A notice for a class never announced changes nothing.
    change.rateClass.id = 9;
    limiter.Apply(change, 2000);
    EXPECT_FALSE(limiter.Limited(icbm::kChannelMsgToHost));
}

} // namespace
