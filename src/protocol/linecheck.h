#pragma once
// The line check: what a configuration makes of the Modbus lines on the switch's ports. For each port the
// character (start, data, parity and stop bits), its time, the silences Modbus allows inside a frame (t1.5)
// and between frames (t3.5), and the frame-end silence the port's data overflow time gives; for each master
// the least response time-out it needs, alone and when all five ask at once; and the findings, typed: a
// level, the port and setting, the rule and its figures. The words are the renderers' (kt540ctl's and the
// windows'), never this file's. Plain C++.
//
// The rules and their source, written here once (the manual page and the README say the same):
//
//   Modbus over Serial Line V1.02 (the Modbus organisation's guide to RTU on serial lines), §2.5.1.1 (RTU
//   framing): a frame's characters follow each other with silences of at most 1.5 character times (t1.5); frames are separated
//   by a silence of at least 3.5 character times (t3.5). Above 19200 bit/s fixed values are recommended,
//   750 µs for t1.5 and 1.750 ms for t3.5, and masters are built to them. §2.5.1 (the RTU character): 11
//   bits, 1 start, 8 data, 1 parity bit (even, or odd) and 1 stop bit, or no parity and 2 stop bits.
//   §2.5.2 (ASCII): 7 data bits are the ASCII mode's, not RTU's.
//
//   The switch takes a frame as ended after a silence of its port's data overflow time, counted in byte
//   times; a byte time is taken as the port's whole character (start + data + parity + stop bits; 1.5 and
//   0.5 stop bits count as such). The slave no-data overflow time (in 10 ms) is the longest the switch
//   waits for the slave's answer.
//
//   error    DataBitsNotModbus    6 or 5 data bits: no Modbus mode carries them (§2.5.1, §2.5.2)
//   error    Unwritable           a value the switch cannot be given (57600 bit/s, which the window turns into
//                                 38400 and apply refuses; a rate outside the window's list; an index the lists
//                                 lack) — Device::Unwritable
//   warning  SilenceBelowT15      the frame-end silence is shorter than t1.5 at the port's rate: a frame with a
//                                 pause Modbus permits is cut in two
//   warning  SevenDataBits        7 data bits: Modbus ASCII only, not RTU (§2.5.2)
//   warning  NegativeSlaveTimeout the slave no-data overflow time is negative (the register is signed; a time
//                                 is not); the budget leaves it out
//   warning  ResponseOverTimeout  where the masters' response time-out is given: a master's worst case (all
//                                 five asking at once) is longer than it
//   note     SilenceBelowT35      the frame-end silence is shorter than t3.5 (but not than t1.5)
//   note     TenBitCharacter      8 data bits, no parity and 1 stop bit: 10 bits, outside the RTU rule of 11
//                                 (§2.5.1), though widespread
//   note     ZeroSlaveTimeout     the slave no-data overflow time is 0: what the switch makes of 0 is not
//                                 known; the budget leaves it out
//
// A setting the configuration leaves out is not checked, and a figure that needs it is not given (the
// result lists what was left out). The PC link's own framing (modbusrtu.h) and the simulator's timing are
// their own and do not use this.
//
// The response budget (the model, stated with the figures by the renderers): Q and R are the request's and
// the reply's bytes, c_m and c_s a character's time on the master's and on the slave's line, S_m and S_s the
// two ports' frame-end silences, W the slave no-data overflow time (when it is above 0, else 0), and
// L(n, c_in, c_out) = max(c_out, n·c_out − (n − 1)·c_in) how long after its last character arrives a frame of
// n characters forwarded byte by byte has gone out. A time-out is taken from the end of the request on the
// master's line to the end of the reply there.
//   收完再发 (store-and-forward, work mode 1): each frame is received whole, its end found by its port's
//     frame-end silence, then sent: alone = S_m + Q·c_s + W + R·c_s + S_s + R·c_m.
//   边收边发 (cut-through, work mode 0): each character is sent on as it comes; the silences end the frames
//     for the switch but hold nothing back: alone = L(Q, c_m, c_s) + W + R·c_s + L(R, c_s, c_m).
//   All five at once: the switch serves one request at a time, taking the next once the last one's reply has
//   gone out; a master served last waits for the four others. Each exchange ahead of it holds the switch for
//   busy_k = Q·c_s + W + R·c_s + S_s + R·c_mk (mode 1) or Q·c_s + W + R·c_s + max(S_s, L(R, c_s, c_mk))
//   (mode 0; its request waited, stored); allFive_i = (mode 1: the longest master silence; mode 0: 0)
//   + Σ_{k≠i} busy_k + Q·c_s + W + R·c_s + (mode 1: S_s + R·c_mi; mode 0: L(R, c_s, c_mi)).

#include <protocol/devicemodel.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace LineCheck {

using Device::Config;
using Device::PortCount;
using Device::SettingId;
using Device::Value;

// Modbus over Serial Line V1.02, §2.5.1.1.
constexpr std::uint32_t FixedTimesAbove = 19200; // above this rate t1.5 and t3.5 are the fixed values
constexpr double FixedT15Ms = 0.750;
constexpr double FixedT35Ms = 1.750;
constexpr double T15Characters = 1.5;
constexpr double T35Characters = 3.5;
// The slave no-data overflow time counts in steps of this many ms.
constexpr double SlaveTimeoutStepMs = 10.0;

// The budget's default frames: a read request (8 bytes) and the reply of 125 registers (255 bytes).
constexpr int DefaultRequestBytes = 8;
constexpr int DefaultReplyBytes = 255;
// The frames' sizes an option may give: a Modbus RTU frame is 4 to 256 bytes.
constexpr int MinFrameBytes = 4;
constexpr int MaxFrameBytes = 256;

constexpr int MasterCount = PortCount - 1; // ports 1 to 5

// The longest masters' response time-out the operator may give: ten minutes.
constexpr int MaxMastersTimeoutMs = 600000;

// In rising order, so that the worst of several is their maximum.
enum class Level { Note, Warning, Error };

enum class Rule {
    DataBitsNotModbus,    // error: 6 or 5 data bits
    Unwritable,           // error: a value the switch cannot be given
    SilenceBelowT15,      // warning: frame-end silence < t1.5
    SevenDataBits,        // warning: 7 data bits
    NegativeSlaveTimeout, // warning: slave no-data overflow time < 0
    ResponseOverTimeout,  // warning: a master's worst case over the masters' response time-out
    SilenceBelowT35,      // note: frame-end silence < t3.5
    TenBitCharacter,      // note: 8N1
    ZeroSlaveTimeout,     // note: slave no-data overflow time 0
};
Level LevelOf(Rule rule);

struct Finding
{
    Level level = Level::Note;
    Rule rule = Rule::Unwritable;
    // The port (0 the slave port, 1..5 the masters; 0 for a switch-wide setting, as a Config holds it) and the
    // setting whose cell draws the finding; none for ResponseOverTimeout, which is the master's whole budget.
    int port = 0;
    std::optional<SettingId> setting;
    std::optional<Value> value; // the setting's value as the configuration holds it
    // The figure held against its limit: the frame-end silence and t1.5 or t3.5, the master's worst case and
    // the masters' time-out; the character's bits for TenBitCharacter (limitMs then unset). In ms.
    std::optional<double> figureMs;
    std::optional<double> limitMs;
    std::optional<double> bits;
};

// One port's line, from its rate, stop bits, parity and byte length (and overflow time for the silence).
struct PortTiming
{
    int port = 0;
    std::optional<std::uint32_t> rate;        // bit/s (a rate above 0)
    std::optional<int> dataBits;              // 8, 7, 6, 5
    std::optional<double> bitsPerCharacter;   // start + data + parity + stop
    std::optional<double> characterMs;        // bitsPerCharacter / rate
    bool fixedTimes = false;                  // rate above FixedTimesAbove: t1.5 and t3.5 are the fixed values
    std::optional<double> t15Ms;
    std::optional<double> t35Ms;
    std::optional<std::uint16_t> overflowTime; // byte times
    std::optional<double> silenceMs;           // overflowTime × characterMs
};

// The bits of a character for the stop bits', parity's and byte length's indexes (the lists' order:
// 1.0/1.5/2.0/0.5, NONE/ODD/EVEN, 8b/7b/6b/5b); none for an index the lists lack.
std::optional<double> BitsPerCharacter(Value stopBits, Value parity, Value byteLength);
std::optional<int> DataBits(Value byteLength);
// t1.5 and t3.5 at a rate for a character of that time (the fixed values above 19200 bit/s).
double T15Ms(std::uint32_t rate, double characterMs);
double T35Ms(std::uint32_t rate, double characterMs);

PortTiming TimingOf(const Config& config, int port);

struct BudgetOptions
{
    int requestBytes = DefaultRequestBytes;
    int replyBytes = DefaultReplyBytes;
    std::optional<double> mastersTimeoutMs; // the masters' response time-out, when the operator gives it
};

// Why the slave no-data overflow time is, or is not, in the budget.
enum class SlaveWait { Counted, Zero, Negative, Unknown };

struct MasterBudget
{
    int port = 1;                     // 1..5
    std::optional<double> aloneMs;    // the least time-out when this master alone asks
    std::optional<double> allFiveMs;  // ... when all five ask at once and it is served last
    // The parts of aloneMs (ms): the frames on the two lines and what the mode adds for them.
    std::optional<double> requestMasterMs; // Q·c_m: the request on the master's line (before the time-out starts)
    std::optional<double> requestSlaveMs;  // Q·c_s
    std::optional<double> replySlaveMs;    // R·c_s
    std::optional<double> replyMasterMs;   // R·c_m
    std::optional<double> busyMs;          // busy_k: how long this master's exchange holds the switch for the others
};

struct Budget
{
    BudgetOptions options;
    std::optional<Value> workMode; // 0 边收边发, 1 收完再发; the figures need it
    SlaveWait slaveWait = SlaveWait::Unknown;
    double slaveWaitMs = 0;        // W: the slave no-data overflow time counted (0 unless Counted)
    std::array<MasterBudget, MasterCount> masters{};
    std::optional<double> worstMs; // the longest allFiveMs, when every master's is known
};

Budget BudgetOf(const Config& config, const BudgetOptions& options = {});

// A setting the configuration leaves out, and so not checked.
struct Unchecked
{
    SettingId setting;
    int port = 0;
};

struct Check
{
    std::array<PortTiming, PortCount> ports{};
    Budget budget;
    std::vector<Finding> findings; // port by port (the switch-wide settings and the masters' budgets after),
                                   // in the order of the settings, then of the rules
    std::vector<Unchecked> unchecked;
    // The worst level among the findings; none when there are none.
    std::optional<Level> Worst() const;
    // How many findings are of this level.
    int Count(Level level) const;
};

Check CheckConfig(const Config& config, const BudgetOptions& options = {});

} // namespace LineCheck
