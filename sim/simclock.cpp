/*
 * Reads the system's monotonic clock in microseconds and cuts that down to milliseconds, so both
 * readings share one origin.
 */
#include "simclock.h"

#include <chrono>

namespace Sim {

std::uint64_t SteadyClock::NowMs() const
{
    return NowUs() / 1000;
}

std::uint64_t SteadyClock::NowUs() const
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

} // namespace Sim
