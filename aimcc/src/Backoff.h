// The waits between attempts to get back on line: short at first, so that a
// server that is back at once takes the first attempt, then doubling, so
// that one that stays away is not hammered, up to a minute.
#pragma once

#include <algorithm>
#include <cstdint>

namespace AIMCC {

inline constexpr uint64_t kMaxReconnectDelayMs = 60000;

// The wait before attempt `attempt` (0 = the first) when the first waits `firstMs`.
inline uint64_t ReconnectDelayMs(uint64_t firstMs, long attempt)
{
    uint64_t delay = std::max<uint64_t>(firstMs, 1);
    for (long i = 0; i < attempt && delay < kMaxReconnectDelayMs; ++i)
        delay *= 2;
    return std::min(delay, kMaxReconnectDelayMs);
}

} // namespace AIMCC
