#pragma once
// The switch's sense of time: milliseconds of a monotonic clock. Tests hand in a clock they move by hand.
// The line's pace needs finer steps: microseconds of the same clock.

#include <cstdint>

namespace Sim {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual std::uint64_t NowMs() const = 0;
    // The same time in microseconds; a clock that counts milliseconds only gives their start.
    virtual std::uint64_t NowUs() const { return NowMs() * 1000; }
};

// The monotonic clock of the system (never jumps with the wall clock).
class SteadyClock final : public Clock
{
public:
    std::uint64_t NowMs() const override;
    std::uint64_t NowUs() const override;
};

} // namespace Sim
