#pragma once
// The switch's sense of time: milliseconds of a monotonic clock. Tests hand in a clock they move by hand.

#include <cstdint>

namespace Sim {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual std::uint64_t NowMs() const = 0;
};

// The monotonic clock of the system (never jumps with the wall clock).
class SteadyClock final : public Clock
{
public:
    std::uint64_t NowMs() const override;
};

} // namespace Sim
