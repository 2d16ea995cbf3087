#include "linecheck.h"

#include <algorithm>

namespace LineCheck {
namespace {

// The lists' indexes (devicemodel.cpp): stop bits 1.0/1.5/2.0/0.5, parity NONE/ODD/EVEN, byte length 8b/7b/6b/5b.
constexpr double StopBitsOf[] = {1.0, 1.5, 2.0, 0.5};
constexpr int ParityBitsOf[] = {0, 1, 1};
constexpr int DataBitsOf[] = {8, 7, 6, 5};
constexpr Value NoParity = 0;
constexpr Value OneStopBit = 0;
constexpr Value StoreAndForward = 1; // work mode 1, 收完再发; 0 is 边收边发

template <typename T, std::size_t N>
std::optional<T> Entry(const T (&table)[N], Value index)
{
    return index < N ? std::optional<T>(table[index]) : std::nullopt;
}

// How long after the last of n characters has come in on one line (c_in a character) the last has gone out on
// the other (c_out), forwarded character by character as each is whole.
double ForwardLag(int n, double inMs, double outMs)
{
    return std::max(outMs, n * outMs - (n - 1) * inMs);
}

void Add(std::vector<Finding>& findings, Rule rule, int port, std::optional<SettingId> setting, std::optional<Value> value,
         std::optional<double> figureMs = std::nullopt, std::optional<double> limitMs = std::nullopt,
         std::optional<double> bits = std::nullopt)
{
    findings.push_back({LevelOf(rule), rule, port, setting, value, figureMs, limitMs, bits});
}

void CheckPort(const Config& config, const PortTiming& timing, std::vector<Finding>& findings)
{
    const int port = timing.port;
    for (const Device::Setting& setting : Device::PortSettings()) {
        const std::optional<Value>& value = config.at(setting.id, port);
        if (!value)
            continue;
        if (!Device::Unwritable(setting, *value).empty())
            Add(findings, Rule::Unwritable, port, setting.id, value);
        switch (setting.id) {
        case SettingId::StopBits:
            if (timing.dataBits == 8 && config.at(SettingId::Parity, port) == NoParity && *value == OneStopBit)
                Add(findings, Rule::TenBitCharacter, port, setting.id, value, std::nullopt, std::nullopt, timing.bitsPerCharacter);
            break;
        case SettingId::ByteLength:
            if (timing.dataBits == 6 || timing.dataBits == 5)
                Add(findings, Rule::DataBitsNotModbus, port, setting.id, value);
            else if (timing.dataBits == 7)
                Add(findings, Rule::SevenDataBits, port, setting.id, value);
            break;
        case SettingId::OverflowTime:
            if (!timing.silenceMs || !timing.t15Ms || !timing.t35Ms)
                break;
            if (*timing.silenceMs < *timing.t15Ms)
                Add(findings, Rule::SilenceBelowT15, port, setting.id, value, timing.silenceMs, timing.t15Ms);
            else if (*timing.silenceMs < *timing.t35Ms)
                Add(findings, Rule::SilenceBelowT35, port, setting.id, value, timing.silenceMs, timing.t35Ms);
            break;
        default:
            break;
        }
    }
}

void CheckSwitch(const Config& config, std::vector<Finding>& findings)
{
    for (const Device::Setting& setting : Device::SwitchWideSettings()) {
        const std::optional<Value>& value = config.at(setting.id, 0);
        if (!value)
            continue;
        if (!Device::Unwritable(setting, *value).empty())
            Add(findings, Rule::Unwritable, 0, setting.id, value);
        if (setting.id == SettingId::SlaveTimeout) {
            const auto held = static_cast<std::int16_t>(*value & 0xFFFF);
            if (held < 0)
                Add(findings, Rule::NegativeSlaveTimeout, 0, setting.id, value);
            else if (held == 0)
                Add(findings, Rule::ZeroSlaveTimeout, 0, setting.id, value);
        }
    }
}

} // namespace

Level LevelOf(Rule rule)
{
    switch (rule) {
    case Rule::DataBitsNotModbus:
    case Rule::Unwritable:
        return Level::Error;
    case Rule::SilenceBelowT15:
    case Rule::SevenDataBits:
    case Rule::NegativeSlaveTimeout:
    case Rule::ResponseOverTimeout:
        return Level::Warning;
    case Rule::SilenceBelowT35:
    case Rule::TenBitCharacter:
    case Rule::ZeroSlaveTimeout:
        break;
    }
    return Level::Note;
}

std::optional<double> BitsPerCharacter(Value stopBits, Value parity, Value byteLength)
{
    const auto stop = Entry(StopBitsOf, stopBits);
    const auto parityBits = Entry(ParityBitsOf, parity);
    const auto data = Entry(DataBitsOf, byteLength);
    if (!stop || !parityBits || !data)
        return std::nullopt;
    return 1 + *data + *parityBits + *stop; // the start bit first
}

std::optional<int> DataBits(Value byteLength)
{
    return Entry(DataBitsOf, byteLength);
}

double T15Ms(std::uint32_t rate, double characterMs)
{
    return rate > FixedTimesAbove ? FixedT15Ms : T15Characters * characterMs;
}

double T35Ms(std::uint32_t rate, double characterMs)
{
    return rate > FixedTimesAbove ? FixedT35Ms : T35Characters * characterMs;
}

PortTiming TimingOf(const Config& config, int port)
{
    PortTiming timing;
    timing.port = port;
    if (const auto rate = config.at(SettingId::Baud, port); rate && *rate > 0)
        timing.rate = *rate;
    if (const auto length = config.at(SettingId::ByteLength, port))
        timing.dataBits = DataBits(*length);
    const auto stop = config.at(SettingId::StopBits, port);
    const auto parity = config.at(SettingId::Parity, port);
    const auto length = config.at(SettingId::ByteLength, port);
    if (stop && parity && length)
        timing.bitsPerCharacter = BitsPerCharacter(*stop, *parity, *length);
    if (timing.rate && timing.bitsPerCharacter)
        timing.characterMs = *timing.bitsPerCharacter * 1000.0 / *timing.rate;
    if (timing.rate) {
        timing.fixedTimes = *timing.rate > FixedTimesAbove;
        if (timing.fixedTimes || timing.characterMs) {
            timing.t15Ms = T15Ms(*timing.rate, timing.characterMs.value_or(0));
            timing.t35Ms = T35Ms(*timing.rate, timing.characterMs.value_or(0));
        }
    }
    if (const auto overflow = config.at(SettingId::OverflowTime, port))
        timing.overflowTime = static_cast<std::uint16_t>(*overflow);
    if (timing.overflowTime && timing.characterMs)
        timing.silenceMs = *timing.overflowTime * *timing.characterMs;
    return timing;
}

Budget BudgetOf(const Config& config, const BudgetOptions& options)
{
    Budget budget;
    budget.options = options;
    budget.workMode = config.at(SettingId::WorkMode, 0);
    if (const auto held = config.at(SettingId::SlaveTimeout, 0)) {
        const auto steps = static_cast<std::int16_t>(*held & 0xFFFF);
        budget.slaveWait = steps > 0 ? SlaveWait::Counted : steps == 0 ? SlaveWait::Zero : SlaveWait::Negative;
        if (steps > 0)
            budget.slaveWaitMs = steps * SlaveTimeoutStepMs;
    }
    const PortTiming slave = TimingOf(config, 0);
    const double q = options.requestBytes;
    const double r = options.replyBytes;
    for (int i = 0; i < MasterCount; ++i)
        budget.masters[static_cast<std::size_t>(i)].port = i + 1;
    if (!slave.characterMs)
        return budget;
    const double cs = *slave.characterMs;
    std::array<std::optional<double>, MasterCount> masterSilence{};
    std::array<double, MasterCount> masterCharacter{};
    for (MasterBudget& master : budget.masters) {
        const PortTiming line = TimingOf(config, master.port);
        master.requestSlaveMs = q * cs;
        master.replySlaveMs = r * cs;
        if (!line.characterMs)
            continue;
        const double cm = *line.characterMs;
        masterCharacter[static_cast<std::size_t>(master.port - 1)] = cm;
        master.requestMasterMs = q * cm;
        master.replyMasterMs = r * cm;
        masterSilence[static_cast<std::size_t>(master.port - 1)] = line.silenceMs;
        // Everything below needs the work mode and the slave's time known (or known to be left out).
        if (!budget.workMode || *budget.workMode > StoreAndForward || budget.slaveWait == SlaveWait::Unknown)
            continue;
        const double w = budget.slaveWaitMs;
        if (*budget.workMode == StoreAndForward) {
            if (!slave.silenceMs || !line.silenceMs)
                continue;
            master.busyMs = q * cs + w + r * cs + *slave.silenceMs + r * cm;
            master.aloneMs = *line.silenceMs + *master.busyMs;
        } else {
            master.aloneMs = ForwardLag(options.requestBytes, cm, cs) + w + r * cs + ForwardLag(options.replyBytes, cs, cm);
            if (slave.silenceMs)
                master.busyMs = q * cs + w + r * cs + std::max(*slave.silenceMs, ForwardLag(options.replyBytes, cs, cm));
        }
    }
    // All five at once: the master served last waits for the four others' exchanges.
    for (const MasterBudget& master : budget.masters) {
        if (!master.busyMs)
            return budget;
    }
    double lead = 0;
    if (*budget.workMode == StoreAndForward) {
        for (const auto& silence : masterSilence)
            lead = std::max(lead, silence.value_or(0));
    }
    double all = 0;
    for (const MasterBudget& master : budget.masters)
        all += *master.busyMs;
    const double w = budget.slaveWaitMs;
    double worst = 0;
    for (MasterBudget& master : budget.masters) {
        const double cm = masterCharacter[static_cast<std::size_t>(master.port - 1)];
        const double own = q * cs + w + r * cs
                           + (*budget.workMode == StoreAndForward ? *slave.silenceMs + r * cm
                                                                  : ForwardLag(options.replyBytes, cs, cm));
        master.allFiveMs = lead + (all - *master.busyMs) + own;
        worst = std::max(worst, *master.allFiveMs);
    }
    budget.worstMs = worst;
    return budget;
}

std::optional<Level> Check::Worst() const
{
    std::optional<Level> worst;
    for (const Finding& finding : findings)
        if (!worst || finding.level > *worst)
            worst = finding.level;
    return worst;
}

int Check::Count(Level level) const
{
    return static_cast<int>(
        std::count_if(findings.begin(), findings.end(), [level](const Finding& finding) { return finding.level == level; }));
}

Check CheckConfig(const Config& config, const BudgetOptions& options)
{
    Check check;
    for (int port = 0; port < PortCount; ++port) {
        check.ports[static_cast<std::size_t>(port)] = TimingOf(config, port);
        CheckPort(config, check.ports[static_cast<std::size_t>(port)], check.findings);
    }
    CheckSwitch(config, check.findings);
    check.budget = BudgetOf(config, options);
    if (options.mastersTimeoutMs) {
        for (const MasterBudget& master : check.budget.masters)
            if (master.allFiveMs && *master.allFiveMs > *options.mastersTimeoutMs)
                Add(check.findings, Rule::ResponseOverTimeout, master.port, std::nullopt, std::nullopt, master.allFiveMs,
                    options.mastersTimeoutMs);
    }
    for (const Device::Setting& setting : Device::Settings())
        for (int port = 0; port < Device::PortsOf(setting); ++port)
            if (!config.at(setting.id, port))
                check.unchecked.push_back({setting.id, port});
    return check;
}

} // namespace LineCheck
