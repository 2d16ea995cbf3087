#pragma once
// What apply and diff make of two configurations: the differences, and the frames that write them.
// Plain functions, so the plan can be checked frame by frame.

#include "settings.h"

#include <protocol/framecodec.h>

#include <vector>

namespace Ctl {

struct Change
{
    SettingId id;
    int port;                    // 0 for a switch-wide setting
    std::optional<Value> from;   // what the switch holds (nothing when it was not read)
    Value to;
};

// Every setting that `wanted` gives and `current` does not hold, in table order, port by port.
std::vector<Change> Differences(const Config& current, const Config& wanted);

struct PlannedWrite
{
    SettingId id;
    Module1::ByteArray request;  // without CRC
    std::vector<Change> changes; // what this frame changes
};

// The frames that make the switch hold `wanted`: a per-port setting that differs anywhere is written
// with one function-16 frame over all six ports (the ports the profile leaves out keep what they
// hold); a switch-wide one with function 06. A family whose other ports were not read is written port
// by port. Nothing for settings that already agree.
std::vector<PlannedWrite> PlanApply(const Config& current, const Config& wanted, std::uint8_t address);

// Frames to read registers [start, start + count) in one request; and the window's frames, one per
// setting and reading, for those inside the range.
Module1::ByteArray ReadRequest(std::uint8_t address, std::uint16_t start, std::uint16_t count);
struct RegisterSpan
{
    std::uint16_t start;
    std::uint16_t count;
};
std::vector<RegisterSpan> WindowReads(std::uint16_t start, std::uint16_t count);

// The enter-setup write: 1 to register 0.
Module1::ByteArray EnterSetupRequest(std::uint8_t address);

} // namespace Ctl
