// Rate classes as both ends keep them. A server meters each connection's
// SNACs per class with a moving average of the milliseconds between them
// and warns, drops or disconnects as the average falls through the class's
// levels; a client that keeps the same average for its own sending can hold
// a SNAC back until it no longer pulls the average under a level. The server
// (tools/oscar-server) and the layer's sender (OscarClient) share this.
#pragma once

#include "aimcc/oscar/Oservice.h"

#include <cstdint>
#include <map>
#include <utility>

namespace oscar::rate {

enum class State { Clear, Alert, Limited, Disconnected };

// The average after one more SNAC `gapMs` after the previous one of its class.
uint32_t NextAverage(const oservice::RateClass& c, uint32_t average, uint64_t gapMs);
// The state an average puts a class in. Once limited, a class stays limited
// until its average is back at the clear level.
State StateFor(const oservice::RateClass& c, uint32_t average, State previous);
// The shortest gap after the previous SNAC with which the next one keeps the
// average at `target` or above.
uint64_t GapToKeep(const oservice::RateClass& c, uint32_t average, uint32_t target);

// The sending side: the classes a server announced, and for each the
// average of what was sent. Times are milliseconds on any steady clock the
// caller chooses, so that a test can drive it by hand.
class Limiter {
public:
    void SetClasses(const oservice::RateParamsReply& reply, uint64_t nowMs);
    // A change notice (01,0A): new levels, the server's own average, and
    // whether the server now drops this class's SNACs.
    void Apply(const oservice::RateParamChange& change, uint64_t nowMs);
    // How long a SNAC must wait before it may go: 0 to send it now. A class
    // is paced to stay at its clear level, so that the server never has a
    // reason to warn; while the server says it is limited, until the average
    // has come back to that level.
    uint64_t Wait(SnacId id, uint64_t nowMs) const;
    void Sent(SnacId id, uint64_t nowMs);
    // The server said it drops SNACs of this SNAC's class.
    bool Limited(SnacId id) const;
    bool Known() const { return !classes_.empty(); }

private:
    struct Class {
        oservice::RateClass params;
        uint32_t average = 0;
        uint64_t last = 0;
        bool limited = false;
    };
    const Class* ClassOf(SnacId id) const;

    std::map<uint16_t, Class> classes_;
    std::map<std::pair<uint16_t, uint16_t>, uint16_t> members_;   // (group, subgroup) -> class id
};

} // namespace oscar::rate
