/*
 * Plays a Modbus switch in memory: received bytes are split into requests, each is checked,
 * described, possibly met by a random fault, carried out on the registers, and turned into log
 * lines and timed replies. Nothing is sent or waited for here; the results gather in an Outcome
 * that the caller plays out. Setup mode ties the parts together: PowerUp opens a short window, a
 * write to the setup register within it sets the mode, and outside that mode other requests are
 * refused. PowerUp has to run first, because the window is measured from the time it records.
 */
#include "virtualswitch.h"

#include "statefile.h"

#include <protocol/modbus.h>
#include <text/numbertext.h>

#include <algorithm>
#include <iterator>


namespace Sim {
namespace {

using Module1::ByteArray;

// High byte first, as Modbus sends registers: the bytes 0x00 0x3C give 60. There is no bounds
// check, so callers test the frame's length before they ask for a word.
std::uint16_t WordAt(const ByteArray& frame, std::size_t at)
{
    return static_cast<std::uint16_t>(frame[at] << 8 | frame[at + 1]);
}

void AppendWord(ByteArray& bytes, std::uint16_t word)
{
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

// The register values that a write request carries, or nothing when the request is malformed.
std::optional<std::vector<std::uint16_t>> WrittenValues(const ByteArray& frame)
{
    // Eight bytes are address, function, register, value and CRC, so the value starts at byte 4.
    // The size is tested first, which keeps the later reads inside the frame.
    if (frame.size() == 8 && frame[1] == MODBUS_FC_WRITE_SINGLE_REGISTER)
        return std::vector<std::uint16_t>{WordAt(frame, 4)};
    // Nine bytes is a multiple write without any data, so from here on the byte count at index 6
    // can be read.
    if (frame.size() < 9 || frame[1] != MODBUS_FC_WRITE_MULTIPLE_REGISTERS)
        return std::nullopt;
    const std::uint16_t quantity = WordAt(frame, 4);
    const std::size_t byteCount = frame[6];
    // Quantity, byte count and real length must all agree: two registers need a byte count of 4
    // and a frame of 13 bytes. This is what keeps the loop below inside the data and off the CRC.
    if (quantity == 0 || quantity > MODBUS_MAX_WRITE_REGISTERS || byteCount != 2u * quantity
        || frame.size() != 9 + byteCount)
        return std::nullopt;
    std::vector<std::uint16_t> values;
    for (std::size_t i = 0; i < quantity; ++i)
        values.push_back(WordAt(frame, 7 + 2 * i));
    return values;
}

// Runs before the request is accepted, so a refused or malformed frame is described in the log
// too. It needs at least two bytes, which HandleRequest has checked.
std::string DescribeRequest(const ByteArray& frame)
{
    const std::uint8_t function = frame[1];
    if (function == MODBUS_FC_READ_HOLDING_REGISTERS)
        return frame.size() == 8 ? DescribeRead(WordAt(frame, 2), WordAt(frame, 4)) : "malformed read request";
    if (function == MODBUS_FC_WRITE_SINGLE_REGISTER || function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS) {
        const auto values = WrittenValues(frame);
        return values ? DescribeWrite(WordAt(frame, 2), *values) : "malformed write request";
    }
    return "function " + NumberText::HexByte(function);
}

const char* ParityName(LineSettings::Parity parity)
{
    switch (parity) {
    case LineSettings::Parity::Odd:
        return "ODD";
    case LineSettings::Parity::Even:
        return "EVEN";
    case LineSettings::Parity::None:
        break;
    }
    return "NONE";
}

// Only a single-register write of the value 1 counts. A multiple write that covers the same
// register does not open setup mode, since Refusal turns it away first.
bool IsEnterSetup(const ByteArray& frame)
{
    return frame.size() == 8 && frame[1] == MODBUS_FC_WRITE_SINGLE_REGISTER && EntersSetup(WordAt(frame, 2))
        && WordAt(frame, 4) == 1;
}

} // namespace

const char* FaultName(RandomFault fault)
{
    switch (fault) {
    case RandomFault::Late:
        return "late";
    case RandomFault::Split:
        return "split";
    case RandomFault::BadCrc:
        return "bad-crc";
    case RandomFault::Noise:
        return "noise";
    case RandomFault::NoAnswer:
        return "no-answer";
    case RandomFault::PowerCycle:
        return "power-cycle";
    case RandomFault::None:
        break;
    }
    return "none";
}

FaultDice::FaultDice(double rate, std::uint32_t seed)
    : m_rate(rate)
    , m_random(seed)
{
}

RandomFault FaultDice::Next()
{
    // Drawn by hand from the engine's numbers: the standard distributions may differ between libraries,
    // and a seed should repeat a run wherever the simulator was built.
    const auto uniform = [this] { return static_cast<double>(m_random()) / (static_cast<double>(std::mt19937::max()) + 1.0); };
    // The draw is below 1, so a rate of 1 makes every request meet a fault. A rate of 0 or less
    // draws no number at all.
    if (m_rate <= 0 || uniform() >= m_rate)
        return RandomFault::None;
    // One second draw decides both the kind and, rescaled, the reply fault.
    const double which = uniform();
    if (which < PowerCycleShare)
        return RandomFault::PowerCycle;
    static constexpr RandomFault ReplyFaults[] = {RandomFault::Late, RandomFault::Split, RandomFault::BadCrc,
                                                  RandomFault::Noise, RandomFault::NoAnswer};
    // Stretches what lies above the power-cycle share evenly over the five entries: a draw of 0.5
    // gives 0.45 / 0.95 * 5 = 2.37, index 2, a bad CRC.
    const auto index = static_cast<std::size_t>((which - PowerCycleShare) / (1.0 - PowerCycleShare) * std::size(ReplyFaults));
    // Rounding could lift a draw just under 1 to index 5, past the end of the table.
    return ReplyFaults[std::min(index, std::size(ReplyFaults) - 1)];
}

// The byte generator and the dice start from the same seed but are separate engines, so drawing
// noise or flood bytes does not shift the sequence of faults.
VirtualSwitch::VirtualSwitch(const SwitchConfig& config, const Clock& clock, const Registers& registers)
    : m_config(config)
    , m_clock(clock)
    , m_registers(registers)
    , m_random(config.seed)
    , m_dice(config.faults.randomRate, config.seed)
{
}

// Also serves as the power cycle in the middle of a run. The registers, the fault count and the
// flood already sent are left as they were.
std::vector<LogEntry> VirtualSwitch::PowerUp()
{
    m_powerUpMs = m_clock.NowMs();
    // The counter is raised after the comparison, so only the first power-up can start in setup
    // mode.
    m_setupMode = m_powerUps++ == 0 && m_config.startInSetup;
    // Starting in setup mode leaves no window to report, so Tick stays quiet; otherwise its one
    // message is armed again.
    m_windowClosedTold = m_setupMode;
    if (m_setupMode)
        return {{LogEntry::Kind::Note, {}, "power on, in setup mode"}};
    return {{LogEntry::Kind::Note, {}, "power on: write 1 to register 0 within 2 s to enter setup mode"}};
}

// May be called at any time: before the due time it returns nothing, and after telling once it
// stays quiet until the next PowerUp.
std::vector<LogEntry> VirtualSwitch::Tick()
{
    const auto due = NextTickMs();
    if (!due || m_clock.NowMs() < *due)
        return {};
    m_windowClosedTold = true;
    return {{LogEntry::Kind::Note, {}, "setup window closed: configuration frames get no answer until the next power cycle"}};
}

std::optional<std::uint64_t> VirtualSwitch::NextTickMs() const
{
    if (m_windowClosedTold || m_setupMode)
        return std::nullopt;
    // The window includes its last millisecond, so the first moment outside it is 2001 ms after
    // power-up. This must stay in step with WindowOpen.
    return m_powerUpMs + SetupWindowMs + 1;
}

bool VirtualSwitch::WindowOpen() const
{
    return m_clock.NowMs() - m_powerUpMs <= SetupWindowMs;
}

Outcome VirtualSwitch::HandleReceived(const ReceivedFrame& frame, const LineSettings& line)
{
    Outcome outcome;
    // Once bytes were dropped the rest cannot be trusted as frames, so the whole burst is logged
    // and none of it is carried out.
    if (frame.dropped > 0) {
        const std::size_t total = frame.bytes.size() + frame.dropped;
        outcome.log.push_back({LogEntry::Kind::In, frame.bytes,
                               "ignored: " + std::to_string(total) + " bytes without a pause, too long for a frame"});
        return outcome;
    }
    // Several requests in one burst are handled in order and share one outcome, so a setup write
    // can open the way for the request behind it.
    for (const ByteArray& request : SplitRequests(frame.bytes))
        HandleRequest(request, line, outcome);
    return outcome;
}

void VirtualSwitch::HandleRequest(const ByteArray& frame, const LineSettings& line, Outcome& outcome)
{
    // Address, function and a two-byte CRC make the smallest frame; the code below reads the first
    // two bytes without checking again.
    if (frame.size() < 4) {
        outcome.log.push_back({LogEntry::Kind::In, frame, "ignored: too short for a request"});
        return;
    }
    if (!Module1::CheckCRC(frame, static_cast<int>(frame.size()))) {
        outcome.log.push_back({LogEntry::Kind::In, frame, "ignored: bad CRC"});
        return;
    }
    const std::string meaning = DescribeRequest(frame);
    // Asked before anything is carried out, so a refused frame changes no register, draws no fault
    // and gets no reply.
    const std::string refusal = Refusal(frame, line);
    if (!refusal.empty()) {
        outcome.log.push_back({LogEntry::Kind::In, frame, meaning + "; ignored: " + refusal});
        return;
    }
    outcome.log.push_back({LogEntry::Kind::In, frame, meaning});
    const RandomFault fault = DrawFault(outcome);
    if (fault == RandomFault::PowerCycle) {
        // The power fails before the request is carried out.
        for (LogEntry& entry : PowerUp())
            outcome.log.push_back(std::move(entry));
        return;
    }
    // The request is carried out before the reply is spoiled, so a write takes effect even when
    // its answer comes late, corrupted or not at all.
    Send(Execute(frame, outcome), outcome, fault);
}

// One log line for each fault drawn, numbered, so that whoever reads the log can count them.
RandomFault VirtualSwitch::DrawFault(Outcome& outcome)
{
    const RandomFault fault = m_dice.Next();
    if (fault != RandomFault::None)
        outcome.log.push_back(
            {LogEntry::Kind::Note, {}, "fault #" + std::to_string(++m_randomFaults) + ": " + FaultName(fault)});
    return fault;
}

// Why the switch does not answer this frame, or the empty text when it does.
std::string VirtualSwitch::Refusal(const ByteArray& frame, const LineSettings& line) const
{
    // The checks run from the line inwards to the switch's own state, and the first that fails
    // gives the reason logged.
    const std::string switchRate = std::to_string(m_config.rate);
    if (line.echo)
        return "the terminal echoes what it receives (it is not raw)";
    if (line.inputRate != 0 && line.inputRate != line.rate)
        return "line receives at " + std::to_string(line.inputRate) + " bit/s and sends at " + std::to_string(line.rate);
    if (line.rate != m_config.rate)
        return "line at " + std::to_string(line.rate) + " bit/s, switch at " + switchRate;
    if (line.dataBits != 8)
        return "line has " + std::to_string(line.dataBits) + " data bits, switch 8";
    if (line.parity != LineSettings::Parity::None)
        return std::string("line has parity ") + ParityName(line.parity) + ", switch none";
    if (frame[0] != 0 && frame[0] != m_config.address)
        return "addressed to " + std::to_string(frame[0]) + ", switch at " + std::to_string(m_config.address);
    // Once entered, setup mode has no time limit; the window only matters for the frame that
    // enters it.
    if (m_setupMode || (IsEnterSetup(frame) && WindowOpen()))
        return {};
    if (WindowOpen())
        return "not in setup mode (write 1 to register 0 first)";
    return "not in setup mode (the 2 s window after power-up has passed; power-cycle with 'restart' or SIGHUP)";
}

VirtualSwitch::Reply VirtualSwitch::Execute(const ByteArray& frame, Outcome& outcome)
{
    switch (frame[1]) {
    case MODBUS_FC_READ_HOLDING_REGISTERS:
        return Read(frame);
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        return Write(frame, outcome);
    default:
        return Exception(frame, MODBUS_EXCEPTION_ILLEGAL_FUNCTION, "function not supported");
    }
}

VirtualSwitch::Reply VirtualSwitch::Exception(const ByteArray& frame, std::uint8_t code, const std::string& why)
{
    // The function code comes back with its top bit set, so a refused 0x06 returns as 0x86,
    // followed by the reason code and the CRC.
    ByteArray bytes{frame[0], static_cast<std::uint8_t>(frame[1] | MODBUS_EXCEPTION_BIT), code};
    Module1::AppendCRC(bytes);
    return {bytes, "exception " + NumberText::HexByte(code) + ": " + why};
}

VirtualSwitch::Reply VirtualSwitch::Read(const ByteArray& frame)
{
    if (frame.size() != 8)
        return Exception(frame, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, "a read request has 8 bytes");
    const std::uint16_t start = WordAt(frame, 2);
    const std::uint16_t quantity = WordAt(frame, 4);
    if (quantity == 0 || quantity > MODBUS_MAX_READ_REGISTERS)
        return Exception(frame, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE,
                         "quantity " + std::to_string(quantity) + " is not 1.."
                             + std::to_string(MODBUS_MAX_READ_REGISTERS));
    // Tested after the protocol's own limit, so the log shows which of the two limits was
    // exceeded.
    if (quantity > m_config.maxRead)
        return Exception(frame, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE,
                         "quantity " + std::to_string(quantity) + " is more than --max-read " + std::to_string(m_config.maxRead));
    // The sum is wider than 16 bits and cannot wrap: start 0xFFFF with quantity 1 gives 65536 and
    // is refused.
    if (start + quantity > RegisterCount)
        return Exception(frame, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, "register outside the map (0x0000..0x0047)");
    // The quantity checks above keep this byte count within one byte: 125 registers make 250.
    ByteArray bytes{frame[0], frame[1], static_cast<std::uint8_t>(2 * quantity)};
    std::vector<std::uint16_t> values(m_registers.begin() + start, m_registers.begin() + start + quantity);
    for (const std::uint16_t value : values)
        AppendWord(bytes, value);
    Module1::AppendCRC(bytes);
    return {bytes, DescribeValues(start, values)};
}

VirtualSwitch::Reply VirtualSwitch::Write(const ByteArray& frame, Outcome& outcome)
{
    const auto values = WrittenValues(frame);
    if (!values)
        return Exception(frame, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, "quantity, byte count and length do not agree");
    const std::uint16_t start = WordAt(frame, 2);
    if (start + values->size() > RegisterCount)
        return Exception(frame, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, "register outside the map (0x0000..0x0047)");
    // Every value is checked before the first is stored, so a write refused at its last register
    // leaves the earlier ones unchanged.
    for (std::size_t i = 0; i < values->size(); ++i) {
        const auto reg = static_cast<std::uint16_t>(start + i);
        const WriteCheck check = CheckWrite(reg, (*values)[i]);
        if (check == WriteCheck::NotWritable)
            return Exception(frame, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS,
                             "register " + RegisterText(reg) + " cannot be written");
        if (check == WriteCheck::OutOfRange)
            return Exception(frame, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE,
                             "value " + std::to_string((*values)[i]) + " out of range for register " + RegisterText(reg));
    }
    Store(start, *values, outcome);
    // A single write is confirmed by the request itself, whose CRC is already right.
    if (frame[1] == MODBUS_FC_WRITE_SINGLE_REGISTER)
        return {frame, "echo"};
    // A multiple write is confirmed by its address, function, start and quantity only; the data is
    // left out, so the CRC is computed anew.
    ByteArray bytes(frame.begin(), frame.begin() + 6);
    Module1::AppendCRC(bytes);
    return {bytes, "written: " + std::to_string(values->size()) + " registers from " + RegisterText(start)};
}

void VirtualSwitch::Store(std::uint16_t start, const std::vector<std::uint16_t>& values, Outcome& outcome)
{
    bool stored = false;
    bool forgotten = false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto reg = static_cast<std::uint16_t>(start + i);
        // The setup register is never stored or forgotten: it only switches the mode, and writing
        // it again in setup mode does nothing.
        if (!EntersSetup(reg) && m_config.faults.forgetWrites) {
            forgotten = true;
        } else if (!EntersSetup(reg)) {
            m_registers[reg] = values[i];
            stored = true;
        } else if (!m_setupMode) {
            m_setupMode = true;
            // Keeps Tick from reporting a closed window after setup mode was entered in time.
            m_windowClosedTold = true;
            outcome.log.push_back({LogEntry::Kind::Note, {}, "setup mode entered"});
        }
    }
    if (forgotten)
        outcome.log.push_back({LogEntry::Kind::Note, {}, "write forgotten (--forget-writes)"});
    // Forgotten writes and a mere entry into setup mode do not touch the file.
    if (!stored || m_config.statePath.empty())
        return;
    const std::string error = StateFile::Save(m_config.statePath, m_registers);
    // A failed save is only logged: the registers in memory keep the new values and the reply
    // still confirms the write.
    if (!error.empty())
        outcome.log.push_back({LogEntry::Kind::Error, {}, "the registers were not saved: " + error});
}

void VirtualSwitch::Send(const Reply& reply, Outcome& outcome, RandomFault fault)
{
    // A copy, so that a fault drawn for this reply does not stick to the later ones.
    Faults faults = m_config.faults;
    switch (fault) {
    case RandomFault::Late:
        // Adds to the configured delay, so 200 ms becomes 1200, while a drawn split or noise
        // replaces its configured value.
        faults.delayMs += FaultDice::LateMs;
        break;
    case RandomFault::Split:
        faults.splitMs = FaultDice::SplitMs;
        break;
    case RandomFault::BadCrc:
        faults.badCrc = true;
        break;
    case RandomFault::Noise:
        faults.noise = FaultDice::NoiseBytes;
        break;
    case RandomFault::NoAnswer:
        faults.silent = true;
        break;
    case RandomFault::PowerCycle:
    case RandomFault::None:
        break;
    }
    // Comes before the flood, so a withheld reply does not use up the one flood.
    if (faults.silent) {
        outcome.log.push_back({LogEntry::Kind::Note, reply.bytes, "reply withheld (silent): " + reply.meaning});
        return;
    }
    // Sent once in the object's life, even across power cycles. It takes the place of the whole
    // reply, so no split or noise follows.
    if (faults.flood > 0 && !m_floodSent) {
        m_floodSent = true;
        outcome.replies.push_back({faults.delayMs, RandomBytes(faults.flood),
                                   "flood: " + std::to_string(faults.flood) + " random bytes instead of the reply"});
        return;
    }
    ByteArray bytes = reply.bytes;
    std::string meaning = reply.meaning;
    if (faults.badCrc) {
        // Flipping all bits of the last byte changes it whatever it held, so the CRC cannot match
        // by chance.
        bytes.back() ^= 0xFF;
        meaning += " (CRC corrupted)";
    }
    if (faults.splitMs > 0 && bytes.size() >= 2) {
        // An odd length leaves the longer piece for last: a 5-byte exception goes out as 2 and 3
        // bytes.
        const auto half = static_cast<long>(bytes.size() / 2);
        outcome.replies.push_back({faults.delayMs, ByteArray(bytes.begin(), bytes.begin() + half), meaning + " (part 1 of 2)"});
        // This delay counts from the first part, so it is the gap itself and the starting delay is
        // not repeated.
        outcome.replies.push_back({faults.splitMs, ByteArray(bytes.begin() + half, bytes.end()), "part 2 of 2"});
    } else {
        outcome.replies.push_back({faults.delayMs, bytes, meaning});
    }
    // No delay, so the noise follows the reply without a pause.
    if (faults.noise > 0)
        outcome.replies.push_back({0, RandomBytes(faults.noise), "noise: " + std::to_string(faults.noise) + " random bytes"});
}

ByteArray VirtualSwitch::RandomBytes(std::size_t count)
{
    // Draws int because the standard distribution is not defined for 8-bit types; each value fits
    // a byte.
    std::uniform_int_distribution<int> byte(0, 255);
    ByteArray bytes(count);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(byte(m_random));
    return bytes;
}

} // namespace Sim
