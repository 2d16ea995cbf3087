#pragma once
// The switch itself, without its line: it takes received frames and the line settings seen on the
// terminal, and gives the log lines and the replies to send, each after its delay. Time comes from the
// Clock handed in, so the setup window can be driven without waiting.

#include "frameassembler.h"
#include "registermap.h"
#include "simclock.h"

#include <protocol/framecodec.h>
#include <protocol/modbus.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace Sim {

// The switch's setup port: 9600 bit/s, 8 data bits, no parity, 2 stop bits. The rate, the data bits and
// the parity must match for a frame to be understood; the stop bits do not matter to a receiver.
struct LineSettings
{
    enum class Parity { None, Odd, Even };

    std::uint32_t rate = 9600;     // output rate, bit/s
    std::uint32_t inputRate = 0;   // 0: the same as the output rate
    int dataBits = 8;
    Parity parity = Parity::None;
    int stopBits = 2;
    bool echo = false;             // the terminal echoes what it receives: replies would come back as requests
};

// Faults injected into the replies on request.
struct Faults
{
    std::uint32_t delayMs = 0;   // every reply starts this late
    std::uint32_t splitMs = 0;   // every reply goes in two pieces with this gap (0: in one piece)
    bool badCrc = false;         // every reply's CRC is wrong
    std::uint32_t noise = 0;     // random bytes sent right after every reply
    std::uint32_t flood = 0;     // the first reply is replaced by this many random bytes
    bool silent = false;         // frames are received and logged, never answered
    bool forgetWrites = false;   // writes are acknowledged, and the registers keep what they held
    double randomRate = 0;       // share of requests (0..1) that meet one fault drawn at random (RandomFault)
};

// The faults that --fault-rate draws from. Each is one of the faults above, met by one reply, except the
// power cycle, which loses the request and its reply and leaves setup mode as a restart does.
enum class RandomFault { None, Late, Split, BadCrc, Noise, NoAnswer, PowerCycle };

// The name that the log gives a fault: "late", "split", "bad-crc", "noise", "no-answer", "power-cycle".
const char* FaultName(RandomFault fault);

// Draws, for each request, whether it meets a fault and which: a fault with probability rate, then the
// five reply faults alike, a power cycle only for PowerCycleShare of the faults. The same seed gives the
// same sequence.
class FaultDice
{
public:
    static constexpr double PowerCycleShare = 0.05;
    static constexpr std::uint32_t LateMs = 1000;   // a late reply: well beyond the window's 400 ms wait
    static constexpr std::uint32_t SplitMs = 150;   // a gap longer than the window's 100 ms quiet time
    static constexpr std::uint32_t NoiseBytes = 8;

    FaultDice(double rate, std::uint32_t seed);
    RandomFault Next();

private:
    double m_rate;
    std::mt19937 m_random;
};

struct SwitchConfig
{
    std::uint8_t address = 1;      // besides 0, which every switch answers
    std::uint32_t rate = 9600;
    bool startInSetup = false;     // at start only; a power cycle opens the 2 s window again
    std::string statePath;         // empty: the registers are not kept
    std::uint16_t maxRead = MODBUS_MAX_READ_REGISTERS; // a read of more registers gets exception 03 (a switch that refuses long reads)
    Faults faults;
    std::uint32_t seed = 1;        // for noise and flood bytes and the faults drawn at random
};

struct LogEntry
{
    enum class Kind { In, Out, Note, Error };
    Kind kind;
    Module1::ByteArray bytes; // the frame of an In or Out line
    std::string text;
};

struct Transmission
{
    std::uint32_t afterMs;    // after the previous transmission, or after the request for the first
    Module1::ByteArray bytes;
    std::string meaning;
};

struct Outcome
{
    std::vector<LogEntry> log;
    std::vector<Transmission> replies;
};

class VirtualSwitch
{
public:
    static constexpr std::uint32_t SetupWindowMs = 2000;

    VirtualSwitch(const SwitchConfig& config, const Clock& clock, const Registers& registers);

    // Power on (or on again): the setup window opens and setup mode is left.
    std::vector<LogEntry> PowerUp();
    // The bytes that the line delivered between two silences.
    Outcome HandleReceived(const ReceivedFrame& frame, const LineSettings& line);
    // Tells, once, that the setup window has closed without the switch entering setup mode.
    std::vector<LogEntry> Tick();
    // When Tick has something to tell.
    std::optional<std::uint64_t> NextTickMs() const;

    bool InSetupMode() const { return m_setupMode; }
    // How many faults were drawn at random so far (--fault-rate).
    std::uint64_t RandomFaults() const { return m_randomFaults; }
    const Registers& RegisterFile() const { return m_registers; }

private:
    struct Reply
    {
        Module1::ByteArray bytes;
        std::string meaning;
    };

    void HandleRequest(const Module1::ByteArray& frame, const LineSettings& line, Outcome& outcome);
    std::string Refusal(const Module1::ByteArray& frame, const LineSettings& line) const;
    bool WindowOpen() const;
    Reply Execute(const Module1::ByteArray& frame, Outcome& outcome);
    static Reply Exception(const Module1::ByteArray& frame, std::uint8_t code, const std::string& why);
    Reply Read(const Module1::ByteArray& frame);
    Reply Write(const Module1::ByteArray& frame, Outcome& outcome);
    void Store(std::uint16_t start, const std::vector<std::uint16_t>& values, Outcome& outcome);
    void Send(const Reply& reply, Outcome& outcome, RandomFault fault);
    RandomFault DrawFault(Outcome& outcome);
    Module1::ByteArray RandomBytes(std::size_t count);

    SwitchConfig m_config;
    const Clock& m_clock;
    Registers m_registers;
    bool m_setupMode = false;
    bool m_windowClosedTold = true;
    bool m_floodSent = false;
    int m_powerUps = 0;
    std::uint64_t m_powerUpMs = 0;
    std::mt19937 m_random;
    FaultDice m_dice;
    std::uint64_t m_randomFaults = 0;
};

} // namespace Sim
