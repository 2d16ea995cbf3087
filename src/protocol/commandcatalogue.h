#pragma once
// The command catalogue: one row per command button of the main window (the checks with their
// messages, the request kind, the control emptied for the answer, the frame template with its
// register and value) and the value encodings of the switch's 16-bit registers. Typed numbers are
// read by NumberText. Plain C++: the window reads its controls for it through a ControlReader and
// carries out what a row says.

#include <protocol/windowcontrol.h>
#include <text/operatortext.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CommandCatalogue {

// --- value encodings -----------------------------------------------------------------------------

struct RegisterValue
{
    std::uint8_t high = 0;
    std::uint8_t low = 0;
};

// A selected list index i (0..255) as 00 i.
RegisterValue IndexValue(int index);
// The low byte of v / 256 (truncated toward zero) and the low byte of the remainder, which keeps
// the sign of v: equal to the 16-bit form for 0..65535, 65536 gives 00 00, -1 gives 00 FF, -300 FF D4.
RegisterValue QuotientRemainderValue(std::int64_t v);
// The 16-bit two's complement, high byte first: -5 gives FF FB.
RegisterValue SignedValue(std::int16_t v);
// 0..65535, high byte first.
RegisterValue WholeValue(std::uint16_t v);
// A rate in bits per second as four bytes, most significant first: 115200 gives 00 01 C2 00.
std::array<std::uint8_t, 4> RateValue(std::uint32_t rate);
// The number's hex form cut to its last two digits: its low byte (256 gives 00, -1 gives FF).
std::uint8_t AddressByte(std::int64_t number);

// --- the command rows ----------------------------------------------------------------------------

using Control = WindowControl; // the controls that the rows read or empty

// What the window reads of a control: a list's selected index and text; a text box's text (index -1).
struct ControlState
{
    int index = -1;
    std::string text;
};
using ControlReader = std::function<ControlState(Control)>;

// Most of a row's steps come after its checks; a few rows act before them.
enum class When { AfterChecks, BeforeChecks };

enum class CheckKind {
    Channel, // CHn has an entry selected
    Entry,   // the list has an entry selected
    Text,    // the text box does not hold the empty text (blanks pass)
};

struct Check
{
    CheckKind kind;
    Control control;
    std::string message; // shown followed by CR LF; a marked source text
};

struct RequestKindStep
{
    std::int32_t value;
    When when = When::AfterChecks;
};

enum class Emptying { Nothing, Text, NoEntry };

struct EmptyStep
{
    Emptying how = Emptying::Nothing;
    Control control = Control::None;
    std::string text; // the text a text box gets
    When when = When::AfterChecks;
};

enum class Encoding { None, Index, QuotientRemainder, Signed, Whole, Rate };

// The value that a Set or ALL SET sends, read from its control: a list's index (Index, and the
// quotient-remainder of a list), a text box's text (quotient-remainder, Signed, Whole), the text
// of the list's selected entry (Rate). Typed numbers outside [min, max] are refused.
struct ValueSource
{
    Encoding encoding = Encoding::None;
    Control control = Control::None;
    std::int64_t min = 0;
    std::int64_t max = 0;
};

// The frame text without CRC. Tokens: {A} address byte, {R} register byte (base + step x channel),
// {V} an index value's byte, {H} {L} the value's high and low byte, {B3} {B2} {B1} {B0} the rate's
// bytes; every other token is a literal byte. `repeated` follows `text` `times` times (ALL SET).
struct FrameTemplate
{
    std::string text;
    int registerBase = 0;
    int registerStep = 0;
    ValueSource value;
    std::string repeated;
    int times = 0;
};

struct CommandRow
{
    std::string button;
    std::vector<Check> checks; // in order; the first that fails ends the click
    RequestKindStep requestKind;
    EmptyStep emptied;
    FrameTemplate frame;
};

// Every command button of the main window, one row each.
const std::vector<CommandRow>& Rows();

// The message of the first check of the row that fails (through translate), without line break; nothing
// when all pass.
std::optional<std::string> FailedCheck(const CommandRow& row, const ControlReader& read,
                                       const OperatorText::Translate& translate = OperatorText::AsWritten);

struct ComposedFrame
{
    std::optional<std::string> frameText; // the hex frame text without CRC
    std::string message;                  // why there is none: a value that cannot be sent
};

// Reads the address, channel and value that the row names and fills its frame template.
ComposedFrame ComposeFrame(const CommandRow& row, const ControlReader& read,
                           const OperatorText::Translate& translate = OperatorText::AsWritten);

} // namespace CommandCatalogue
