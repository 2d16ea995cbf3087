#pragma once
// Milliseconds since system start as a 32-bit number that wraps after about 49.7 days.
// Compare two readings with unsigned subtraction: (now - then) is right across the wrap.

#include <cstdint>

class TickSource
{
public:
    virtual ~TickSource() = default;
    virtual std::uint32_t GetTickCount() = 0;
};

// The monotonic clock of the system.
TickSource& SystemTicks();
