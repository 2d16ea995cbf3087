#pragma once
// Reading a switch's registers over a link: in one request, or, when the switch refuses a read that long
// (an exception reply), with the window's frames, one per setting and reading. What kt540ctl and the
// window's whole-switch view read a switch with.

#include <profiles/link.h>
#include <profiles/plan.h>

#include <cstdint>

namespace Profiles {

struct ReadOutcome
{
    Exchange exchange;          // the last exchange: a Reply when everything was read
    bool fellBack = false;      // the long read was refused and the window's frames were used
    RegisterSpan failed{0, 0};  // the read that got no reply (when exchange is no Reply)
    bool Done() const { return exchange.outcome == Exchange::Outcome::Reply; }
};

// Reads registers [start, start + count) (at most a Modbus read's 125) into image.
ReadOutcome ReadRegisters(Link& link, std::uint8_t address, std::uint16_t start, std::uint16_t count,
                          Device::RegisterImage& image);

// Every setting and reading of the switch; config holds what was read, also when not all of it was.
ReadOutcome ReadSwitch(Link& link, std::uint8_t address, Device::Config& config);

} // namespace Profiles
