#pragma once
// What apply and diff make of two configurations: the differences, and the frames that write them.
// Plain functions, so the plan can be checked frame by frame.

#include <protocol/devicemodel.h>
#include <protocol/framecodec.h>

#include <vector>

namespace Profiles {

struct Change
{
    Device::SettingId id;
    int port;                          // 0 for a switch-wide setting
    std::optional<Device::Value> from; // what the switch holds (nothing when it was not read)
    Device::Value to;
};

// What the switch holds once `wanted` is applied to it: `current` with every setting `wanted` gives.
Device::Config Merged(const Device::Config& current, const Device::Config& wanted);

// Every setting that `wanted` gives and `current` does not hold, in table order, port by port.
std::vector<Change> Differences(const Device::Config& current, const Device::Config& wanted);

struct PlannedWrite
{
    Device::SettingId id;
    Module1::ByteArray request;  // without CRC
    std::vector<Change> changes; // what this frame changes
};

// The frames that make the switch hold `wanted`: a per-port setting that differs anywhere is written
// with one function-16 frame over all six ports (the ports the profile leaves out keep what they
// hold); a switch-wide one with function 06. A family whose other ports were not read is written port
// by port. Nothing for settings that already agree.
std::vector<PlannedWrite> PlanApply(const Device::Config& current, const Device::Config& wanted, std::uint8_t address);

// The window's frames, one per setting and reading, for the registers [start, start + count).
struct RegisterSpan
{
    std::uint16_t start;
    std::uint16_t count;
};
std::vector<RegisterSpan> WindowReads(std::uint16_t start, std::uint16_t count);

} // namespace Profiles
