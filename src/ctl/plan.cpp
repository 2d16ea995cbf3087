/*
 * Works out which settings of a switch differ from a wanted configuration and builds the Modbus
 * request bytes that read or write them. PlanApply compares the two configurations, groups the
 * changes by setting and turns each group into one frame or several, each kept with the changes it
 * makes. Nothing here sends anything or keeps state: the requests begin with the device address,
 * and no checksum is appended.
 */
#include "plan.h"

#include "replyframing.h"

#include <algorithm>

namespace Ctl {
namespace {


// High byte first, as Modbus orders a register: 0x1234 gives 12 34. Bits above the low 16 are
// dropped, which AppendValue relies on.
void AppendWord(Module1::ByteArray& bytes, std::uint32_t word)
{
    bytes.push_back(static_cast<std::uint8_t>(word >> 8 & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

// A two-register value goes high word first: 0x00012345 becomes 00 01 23 45.
void AppendValue(Module1::ByteArray& bytes, const Setting& setting, Value value)
{
    if (setting.width == 2)
        AppendWord(bytes, value >> 16);
    AppendWord(bytes, value);
}

Module1::ByteArray WriteRequest(std::uint8_t address, const Setting& setting, int firstPort, const std::vector<Value>& values)
{
    const std::uint16_t reg = RegisterOf(setting, firstPort);
    if (setting.width == 1 && values.size() == 1) {
        Module1::ByteArray request{address, MODBUS_FC_WRITE_SINGLE_REGISTER};
        AppendWord(request, reg);
        AppendWord(request, values.front());
        return request;
    }
    // Counts registers, not values: four values of width 2 make a quantity of 8 and a byte count
    // of 16. The byte count is a single byte, so a frame must stay below 128 registers.
    const auto quantity = static_cast<std::uint16_t>(values.size() * static_cast<std::size_t>(setting.width));
    Module1::ByteArray request{address, MODBUS_FC_WRITE_MULTIPLE_REGISTERS};
    AppendWord(request, reg);
    AppendWord(request, quantity);
    request.push_back(static_cast<std::uint8_t>(2 * quantity));
    for (const Value value : values)
        AppendValue(request, setting, value);
    return request;
}

std::vector<Change> ChangesOf(const std::vector<Change>& all, SettingId id)
{
    std::vector<Change> changes;
    std::copy_if(all.begin(), all.end(), std::back_inserter(changes), [id](const Change& c) { return c.id == id; });
    return changes;
}

// The whole family in one frame, or nothing when a port that is not changed was not read or holds what
// may not be sent (57600, an index the lists lack): that frame would send it back.
std::optional<std::vector<Value>> FamilyValues(const Setting& setting, const Config& current, const Config& wanted)
{
    std::vector<Value> values;
    for (int port = 0; port < PortCount; ++port) {
        // The wanted value wins; a port the wanted configuration leaves out is filled with what
        // was read from the switch.
        const auto& value = wanted.at(setting.id, port) ? wanted.at(setting.id, port) : current.at(setting.id, port);
        if (!value || !Unwritable(setting, *value).empty())
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

void PlanSetting(const Setting& setting, const std::vector<Change>& changes, const Config& current,
                 const Config& wanted, std::uint8_t address, std::vector<PlannedWrite>& plan)
{
    if (changes.empty())
        return;
    if (setting.perPort) {
        if (const auto values = FamilyValues(setting, current, wanted)) {
            // The values fill consecutive registers from port 0 on, but the entry lists only the
            // ports that really change.
            plan.push_back({setting.id, WriteRequest(address, setting, 0, *values), changes});
            return;
        }
    }
    // A switch-wide setting, or a family not read whole: one frame per port, as the window's Set sends.
    for (const Change& change : changes)
        plan.push_back({setting.id, WriteRequest(address, setting, change.port, {change.to}), {change}});
}

} // namespace

std::vector<Change> Differences(const Config& current, const Config& wanted)
{
    std::vector<Change> changes;
    for (const Setting& setting : Settings())
        for (int port = 0; port < PortsOf(setting); ++port) {
            const auto& want = wanted.at(setting.id, port);
            const auto& have = current.at(setting.id, port);
            // A setting the wanted configuration leaves empty is left alone. One that was not read
            // compares unequal to any wanted value, so it counts as a change with no old value.
            if (want && have != want)
                changes.push_back({setting.id, port, have, *want});
        }
    return changes;
}

// Writes follow the order of Settings(), and a setting without changes adds none. The request from
// EnterSetupRequest is not part of the plan.
std::vector<PlannedWrite> PlanApply(const Config& current, const Config& wanted, std::uint8_t address)
{
    const std::vector<Change> all = Differences(current, wanted);
    std::vector<PlannedWrite> plan;
    for (const Setting& setting : Settings())
        PlanSetting(setting, ChangesOf(all, setting.id), current, wanted, address, plan);
    return plan;
}

Module1::ByteArray ReadRequest(std::uint8_t address, std::uint16_t start, std::uint16_t count)
{
    Module1::ByteArray request{address, MODBUS_FC_READ_HOLDING_REGISTERS};
    AppendWord(request, start);
    AppendWord(request, count);
    return request;
}

// Lists the known registers that lie wholly within the window, so a two-register value is never
// split: with start 10 and count 4, one at 12 is kept and one at 13 is left out.
std::vector<RegisterSpan> WindowReads(std::uint16_t start, std::uint16_t count)
{
    std::vector<RegisterSpan> spans;
    auto add = [&](std::uint16_t reg, std::uint16_t width) {
        const bool inside = reg >= start && reg + width <= start + count;
        // A register shared by several settings or ports is listed once, with the width it was
        // first added with.
        const bool known = std::any_of(spans.begin(), spans.end(), [reg](const RegisterSpan& s) { return s.start == reg; });
        if (inside && !known)
            spans.push_back({reg, width});
    };
    for (const Setting& setting : Settings())
        for (int port = 0; port < PortsOf(setting); ++port)
            add(RegisterOf(setting, port), static_cast<std::uint16_t>(setting.width));
    for (const std::uint16_t reg : {TemperatureRegister, ModuleTemperatureRegister, DeviceIdRegister})
        add(reg, 1);
    return spans;
}

Module1::ByteArray EnterSetupRequest(std::uint8_t address)
{
    Module1::ByteArray request{address, MODBUS_FC_WRITE_SINGLE_REGISTER};
    AppendWord(request, EnterSetupRegister);
    AppendWord(request, 1);
    return request;
}

} // namespace Ctl
