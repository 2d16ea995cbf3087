#include <profiles/plan.h>

#include <protocol/modbusrtu.h>

#include <algorithm>

namespace Profiles {

using namespace Device;

namespace {

// One register with 06 (the window's Set of a one-register setting); otherwise the values' registers,
// high word first, with 16.
Module1::ByteArray WriteRequest(std::uint8_t address, const Setting& setting, int firstPort, const std::vector<Value>& values)
{
    const std::uint16_t reg = RegisterOf(setting, firstPort);
    if (setting.width == 1 && values.size() == 1)
        return Rtu::WriteOneRequest(address, reg, static_cast<std::uint16_t>(values.front()));
    std::vector<std::uint16_t> words;
    for (const Value value : values) {
        if (setting.width == 2)
            words.push_back(static_cast<std::uint16_t>(value >> 16));
        words.push_back(static_cast<std::uint16_t>(value & 0xFFFF));
    }
    return Rtu::WriteManyRequest(address, reg, words);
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
            plan.push_back({setting.id, WriteRequest(address, setting, 0, *values), changes});
            return;
        }
    }
    // A switch-wide setting, or a family not read whole: one frame per port, as the window's Set sends.
    for (const Change& change : changes)
        plan.push_back({setting.id, WriteRequest(address, setting, change.port, {change.to}), {change}});
}

} // namespace

Config Merged(const Config& current, const Config& wanted)
{
    Config merged = current;
    for (const Setting& setting : Settings())
        for (int port = 0; port < PortsOf(setting); ++port)
            if (const auto& want = wanted.at(setting.id, port))
                merged.at(setting.id, port) = want;
    return merged;
}

std::vector<Change> Differences(const Config& current, const Config& wanted)
{
    std::vector<Change> changes;
    for (const Setting& setting : Settings())
        for (int port = 0; port < PortsOf(setting); ++port) {
            const auto& want = wanted.at(setting.id, port);
            const auto& have = current.at(setting.id, port);
            if (want && have != want)
                changes.push_back({setting.id, port, have, *want});
        }
    return changes;
}

std::vector<PlannedWrite> PlanApply(const Config& current, const Config& wanted, std::uint8_t address)
{
    const std::vector<Change> all = Differences(current, wanted);
    std::vector<PlannedWrite> plan;
    for (const Setting& setting : Settings())
        PlanSetting(setting, ChangesOf(all, setting.id), current, wanted, address, plan);
    return plan;
}

std::vector<RegisterSpan> WindowReads(std::uint16_t start, std::uint16_t count)
{
    std::vector<RegisterSpan> spans;
    auto add = [&](std::uint16_t reg, std::uint16_t width) {
        const bool inside = reg >= start && reg + width <= start + count;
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

} // namespace Profiles
