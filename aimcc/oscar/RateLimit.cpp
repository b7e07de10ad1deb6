/*
 * Implements the rate arithmetic both ends share and the sending-side Limiter built on it.
 * SetClasses loads the server's classes and maps each SNAC (group, subgroup) to its class. Apply
 * overwrites one class from a change notice. Before a send, Wait says how long to hold a SNAC
 * back, and Sent folds the actual gap into the class's average. Each class keeps its own average,
 * the time of its last SNAC and the server's limited flag, all in the caller's milliseconds.
 */
#include "aimcc/oscar/RateLimit.h"

#include <algorithm>

namespace oscar::rate {

// A moving average over windowSize SNACs: window 20, average 5000, gap 100 gives (5000*19 + 100) /
// 20 = 4755. A zero window would divide by zero, so it reads as the maximum, and no result exceeds
// maxLevel.
uint32_t NextAverage(const oservice::RateClass& c, uint32_t average, uint64_t gapMs)
{
    if (c.windowSize == 0)
        return c.maxLevel;
    const uint64_t next = (uint64_t(average) * (c.windowSize - 1) + gapMs) / c.windowSize;
    return static_cast<uint32_t>(std::min<uint64_t>(next, c.maxLevel));
}

// Checked from the lowest level up, so disconnect wins over everything else. The limited branch
// keeps a class limited between limitLevel and clearLevel.
State StateFor(const oservice::RateClass& c, uint32_t average, State previous)
{
    if (average < c.disconnectLevel)
        return State::Disconnected;
    if (previous == State::Limited && average < c.clearLevel)
        return State::Limited;
    if (average < c.limitLevel)
        return State::Limited;
    if (average < c.alertLevel)
        return State::Alert;
    return State::Clear;
}

// Window 20, average 4000, target 4000: 80000 - 76000 = 4000 ms. With average 5000 the kept part
// alone is 95000, so no gap is needed and the result is 0.
uint64_t GapToKeep(const oservice::RateClass& c, uint32_t average, uint32_t target)
{
    if (c.windowSize == 0)
        return 0;
    // (average * (window - 1) + gap) / window >= target, solved for the gap.
    const uint64_t wanted = uint64_t(target) * c.windowSize;
    const uint64_t kept = uint64_t(average) * (c.windowSize - 1);
    return wanted > kept ? wanted - kept : 0;
}

// Replaces all earlier state. Each average starts at the server's current level, capped at the
// maximum. A group naming an unannounced class is skipped, and a SNAC listed in two groups ends up
// in the later one.
void Limiter::SetClasses(const oservice::RateParamsReply& reply, uint64_t nowMs)
{
    classes_.clear();
    members_.clear();
    for (const oservice::RateClass& params : reply.classes) {
        Class& c = classes_[params.id];
        c.params = params;
        c.average = std::min(params.currentLevel, params.maxLevel);
        c.last = nowMs;
    }
    for (const oservice::RateGroup& group : reply.groups) {
        if (!classes_.count(group.classId))
            continue;
        for (const SnacId& id : group.members)
            members_[{id.group, id.subgroup}] = group.classId;
    }
}

// A change for a class that SetClasses never announced is ignored; codes other than limited and
// clear leave the flag as it was.
void Limiter::Apply(const oservice::RateParamChange& change, uint64_t nowMs)
{
    auto it = classes_.find(change.rateClass.id);
    if (it == classes_.end())
        return;
    Class& c = it->second;
    c.params = change.rateClass;
    c.average = std::min(change.rateClass.currentLevel, change.rateClass.maxLevel);
    c.last = nowMs;
    if (change.code == oservice::ratecode::kLimited)
        c.limited = true;
    else if (change.code == oservice::ratecode::kClear)
        c.limited = false;
}

const Limiter::Class* Limiter::ClassOf(SnacId id) const
{
    auto member = members_.find({id.group, id.subgroup});
    if (member == members_.end())
        return nullptr;
    auto it = classes_.find(member->second);
    return it == classes_.end() ? nullptr : &it->second;
}

uint64_t Limiter::Wait(SnacId id, uint64_t nowMs) const
{
    const Class* c = ClassOf(id);
    if (!c)
        return 0;
    // A clear level above the maximum could never be reached; the maximum
    // is as far as any wait needs to go.
    const uint32_t target = std::min(c->params.clearLevel, c->params.maxLevel);
    const uint64_t gap = GapToKeep(c->params, c->average, target);
    // The gap counts from the last send, so time already spent since then is taken off the wait.
    const uint64_t elapsed = nowMs > c->last ? nowMs - c->last : 0;
    return gap > elapsed ? gap - elapsed : 0;
}

void Limiter::Sent(SnacId id, uint64_t nowMs)
{
    auto member = members_.find({id.group, id.subgroup});
    if (member == members_.end())
        return;
    Class& c = classes_[member->second];
    const uint64_t gap = nowMs > c.last ? nowMs - c.last : 0;
    c.average = NextAverage(c.params, c.average, gap);
    c.last = nowMs;
    // The limited flag also clears locally once the average reaches clearLevel again, without
    // waiting for the server's notice.
    if (c.limited && c.average >= c.params.clearLevel)
        c.limited = false;
}

bool Limiter::Limited(SnacId id) const
{
    const Class* c = ClassOf(id);
    return c && c->limited;
}

} // namespace oscar::rate
