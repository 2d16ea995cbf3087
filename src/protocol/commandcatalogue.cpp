/*
 * Holds a table of commands and turns a row of it, together with the state of the controls, into
 * the hex text of a request. A row carries its checks, its request-kind and emptying steps, and a
 * frame template whose tokens in braces stand for bytes known only when the command runs. A caller
 * takes a row from Rows, asks FailedCheck whether the needed controls are filled, and then calls
 * ComposeFrame, which does not repeat those checks. The emptying and request-kind steps are only
 * data here; nothing below carries them out.
 */
#include <protocol/commandcatalogue.h>

#include <protocol/devicemodel.h>
#include <protocol/modbus.h>
#include <protocol/requestkind.h>
#include <text/numbertext.h>

#include <sstream>
#include <string_view>

namespace CommandCatalogue {
namespace {

using NumberText::NumberError;
using NumberText::ParsedNumber;

// --- encodings ------------------------------------------------------------------------------------

std::uint8_t lowByte(std::int64_t v)
{
    // Going through the unsigned type keeps the low eight bits of negative numbers too: -1 gives
    // FF and -7 gives F9.
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) & 0xFFU);
}

// --- rows -----------------------------------------------------------------------------------------

// The context of this catalogue's texts for the translation tools.
constexpr char Context[] = "CommandCatalogue";

// These messages are kept as source texts and translated only when FailedCheck or ComposeFrame
// returns one, so the table does not depend on the language in use.
const std::string ChooseChannel = KT540_TRANSLATE_NOOP("CommandCatalogue", "请先选择通道");
const std::string ChooseParameter = KT540_TRANSLATE_NOOP("CommandCatalogue", "请先选择参数");
const std::string Choose = KT540_TRANSLATE_NOOP("CommandCatalogue", "请先选择");
const std::string EnterParameter = KT540_TRANSLATE_NOOP("CommandCatalogue", "请先输入参数");
const std::string Enter = KT540_TRANSLATE_NOOP("CommandCatalogue", "请先输入");
const char* const AddressMessage = KT540_TRANSLATE_NOOP("CommandCatalogue", "请输入 0 到 255 之间的设备地址");

// The address is a number whose hex form is cut to two digits; any 32-bit number has such a form.
constexpr std::int64_t AddressMin = INT32_MIN;
constexpr std::int64_t AddressMax = INT32_MAX;

Check channel()
{
    return {CheckKind::Channel, Control::CHn, ChooseChannel};
}

Check entryOf(Control list, const std::string& message)
{
    return {CheckKind::Entry, list, message};
}

Check textOf(Control textBox, const std::string& message)
{
    return {CheckKind::Text, textBox, message};
}

RequestKindStep kind(std::int32_t value, When when = When::AfterChecks)
{
    return {value, when};
}

EmptyStep nothing()
{
    return {};
}

// The text is a parameter because an emptied box need not be blank in the same way: Command36 puts
// a single space into its box, the other rows an empty string.
EmptyStep emptyText(Control textBox, const std::string& text, When when = When::AfterChecks)
{
    return {Emptying::Text, textBox, text, when};
}

EmptyStep noEntry(Control list, When when = When::AfterChecks)
{
    return {Emptying::NoEntry, list, {}, when};
}

// An index fills only the low byte of a register, hence the upper limit of 255.
ValueSource indexOf(Control list)
{
    return {Encoding::Index, list, 0, 255};
}

// The caller gives the range because this encoding serves both a text box and a list's index.
ValueSource quotientRemainderOf(Control control, std::int64_t min, std::int64_t max)
{
    return {Encoding::QuotientRemainder, control, min, max};
}

ValueSource signedOf(Control textBox)
{
    return {Encoding::Signed, textBox, INT16_MIN, INT16_MAX};
}

ValueSource wholeOf(Control textBox)
{
    return {Encoding::Whole, textBox, 0, UINT16_MAX};
}

// The limits apply to the number in the selected entry's text, not to its index.
ValueSource rateOf(Control list)
{
    return {Encoding::Rate, list, 1, 2'000'000};
}

// --- frame texts from the device model ------------------------------------------------------------

using Device::SettingId;

const Device::Setting& setting(SettingId id)
{
    return Device::SettingOf(id);
}

// Two hex bytes, high byte first as Modbus sends a register: 0x0102 gives "01 02".
std::string word(std::uint16_t value)
{
    return NumberText::HexByte(static_cast<std::uint8_t>(value >> 8)) + " " + NumberText::HexByte(static_cast<std::uint8_t>(value & 0xFF));
}

std::string function(std::uint8_t code)
{
    return NumberText::HexByte(code);
}

// Reads `count` registers from `reg`.
std::string readFrom(std::uint16_t reg, std::uint16_t count)
{
    return "{A} " + function(MODBUS_FC_READ_HOLDING_REGISTERS) + " " + word(reg) + " " + word(count);
}

std::string readFrom(SettingId id)
{
    return readFrom(setting(id).first, static_cast<std::uint16_t>(setting(id).width));
}

// Writes one register with the value tokens `value` ("00 01", "00 {V}", "{H} {L}").
std::string writeOne(std::uint16_t reg, const std::string& value)
{
    return "{A} " + function(MODBUS_FC_WRITE_SINGLE_REGISTER) + " " + word(reg) + " " + value;
}

// A per-port register: its high byte is 00 for every port, its low byte {R}.
std::string readPort(SettingId id)
{
    return "{A} " + function(MODBUS_FC_READ_HOLDING_REGISTERS) + " 00 {R} " + word(static_cast<std::uint16_t>(setting(id).width));
}

// A setting one register wide goes out with function 06. A wider one needs function 16, whose head
// also carries the register count and the byte count: width 2 gives "{A} 10 00 {R} 00 02 04" and
// then the value. The value tokens must therefore yield two bytes per register.
std::string writePort(SettingId id, const std::string& value)
{
    const int width = setting(id).width;
    if (width == 1)
        return "{A} " + function(MODBUS_FC_WRITE_SINGLE_REGISTER) + " 00 {R} " + value;
    return "{A} " + function(MODBUS_FC_WRITE_MULTIPLE_REGISTERS) + " 00 {R} " + word(static_cast<std::uint16_t>(width)) + " "
           + NumberText::HexByte(static_cast<std::uint8_t>(2 * width)) + " " + value;
}

// The head of a write of one setting on every port, its value then follows once per port.
std::string writeEveryPort(SettingId id)
{
    // The counts cover all six ports: a setting of width 2 takes 12 registers and 24 bytes, so the
    // head ends in "00 0C 18". The value tokens must be appended once per port to match.
    const auto registers = static_cast<std::uint16_t>(Device::PortCount * setting(id).width);
    return "{A} " + function(MODBUS_FC_WRITE_MULTIPLE_REGISTERS) + " " + word(setting(id).first) + " " + word(registers) + " "
           + NumberText::HexByte(static_cast<std::uint8_t>(2 * registers));
}

// The tokens must stay separated by spaces, since appendFilled splits the template there. An index
// has a fixed 00 as its high byte, while a rate fills two registers.
const char* const IndexTokens = "00 {V}";
const char* const WordTokens = "{H} {L}";
const char* const RateTokens = "{B3} {B2} {B1} {B0}";

// A register step of 0 tells ComposeFrame that the frame does not depend on the channel, so CHn is
// not read for it.
FrameTemplate frame(const std::string& text, ValueSource value = {})
{
    return {text, 0, 0, value, {}, 0};
}

// {R} = the setting's register for the port of CHn: its first, then `width` registers a port.
FrameTemplate perChannel(SettingId id, const std::string& text, ValueSource value = {})
{
    return {text, setting(id).first, setting(id).width, value, {}, 0};
}

// The same value for every port.
FrameTemplate allSet(SettingId id, const std::string& repeated, ValueSource value)
{
    // The head is filled once and the repeated part PortCount times, which has to agree with the
    // counts that writeEveryPort put into the head.
    return {writeEveryPort(id), 0, 0, value, repeated, Device::PortCount};
}

// Values that do not fit their 16-bit register are refused rather than wrapped.
constexpr std::int64_t RegisterMax = UINT16_MAX;

// The order of checks within a row matters, because FailedCheck reports the first that fails:
// per-channel writes ask for the channel before the parameter. Rows that only read have no value
// source, so their frames depend on the address and, for per-channel rows, on the channel.
std::vector<CommandRow> makeRows()
{
    using C = Control;
    using S = SettingId;
    // Used by three rows: Command20 and Command7 for their emptying step, Command13 for its
    // request kind. All other steps keep the default, AfterChecks.
    const When before = When::BeforeChecks;
    return {
        // Switch-wide, visible.
        {"Command12", {}, kind(ReqWrite), nothing(), frame(writeOne(Device::EnterSetupRegister, "00 01"))},
        {"Command25", {}, kind(ReqWorkMode), noEntry(C::work_mode), frame(readFrom(S::WorkMode))},
        {"Command28", {entryOf(C::work_mode, Choose)}, kind(ReqWrite), nothing(),
         frame(writeOne(setting(S::WorkMode).first, IndexTokens), indexOf(C::work_mode))},
        {"Command10", {}, kind(ReqSlaveTimeout), emptyText(C::tadjust, ""), frame(readFrom(S::SlaveTimeout))},
        {"Command9", {textOf(C::tadjust, EnterParameter)}, kind(ReqWrite), nothing(),
         frame(writeOne(setting(S::SlaveTimeout).first, WordTokens), signedOf(C::tadjust))},
        // Switch-wide, in hidden frames.
        {"Command8", {}, kind(ReqRealTemp), emptyText(C::TC, ""), frame(readFrom(Device::TemperatureRegister, 1))},
        {"Command11", {}, kind(ReqModuleTemp), emptyText(C::Module_T, ""), frame(readFrom(Device::ModuleTemperatureRegister, 1))},
        {"Command19", {}, kind(ReqWrite), nothing(), frame(writeOne(Device::AutoSendStateRegister, "00 01"))},
        {"Command22", {}, kind(ReqWrite), nothing(), frame(writeOne(Device::AutoSendStateRegister, "00 00"))},
        {"Command2", {}, kind(ReqAutoSendState), nothing(), frame(readFrom(Device::AutoSendStateRegister, 1))},
        {"Command26", {}, kind(ReqAutoSendInterval), nothing(), frame(readFrom(Device::AutoSendIntervalRegister, 1))},
        {"Command27", {}, kind(ReqWrite), nothing(),
         frame(writeOne(Device::AutoSendIntervalRegister, WordTokens), quotientRemainderOf(C::SNEDTIME, 0, RegisterMax))},
        {"Command24", {}, kind(ReqAutoSendProtocol), nothing(), frame(readFrom(Device::AutoSendProtocolRegister, 1))},
        {"Command3", {entryOf(C::protocol, Choose)}, kind(ReqWrite), nothing(),
         frame(writeOne(Device::AutoSendProtocolRegister, WordTokens), quotientRemainderOf(C::protocol, 0, RegisterMax))},
        {"Command36", {}, kind(ReqDeviceId), emptyText(C::random_ID, " "), frame(readFrom(Device::DeviceIdRegister, 1))},
        // Per channel.
        {"Command65", {channel()}, kind(ReqStopBits), noEntry(C::usart_stop), perChannel(S::StopBits, readPort(S::StopBits))},
        {"Command64", {channel(), entryOf(C::usart_stop, ChooseParameter)}, kind(ReqWrite), nothing(),
         perChannel(S::StopBits, writePort(S::StopBits, IndexTokens), indexOf(C::usart_stop))},
        {"Command55", {channel()}, kind(ReqParity), noEntry(C::usart_PS), perChannel(S::Parity, readPort(S::Parity))},
        {"Command60", {channel(), entryOf(C::usart_PS, ChooseParameter)}, kind(ReqWrite), nothing(),
         perChannel(S::Parity, writePort(S::Parity, IndexTokens), indexOf(C::usart_PS))},
        {"Command35", {channel()}, kind(ReqByteLength), noEntry(C::BitLength), perChannel(S::ByteLength, readPort(S::ByteLength))},
        {"Command34", {channel(), entryOf(C::BitLength, Choose)}, kind(ReqWrite), nothing(),
         perChannel(S::ByteLength, writePort(S::ByteLength, IndexTokens), indexOf(C::BitLength))},
        {"Command20", {channel()}, kind(ReqOverflowTime), emptyText(C::OverTimer, "", before),
         perChannel(S::OverflowTime, readPort(S::OverflowTime))},
        {"Command21", {channel(), textOf(C::OverTimer, EnterParameter)}, kind(ReqWrite), nothing(),
         perChannel(S::OverflowTime, writePort(S::OverflowTime, WordTokens), quotientRemainderOf(C::OverTimer, 0, RegisterMax))},
        {"Command7", {channel()}, kind(ReqBaud), noEntry(C::bt, before), perChannel(S::Baud, readPort(S::Baud))},
        {"Command6", {channel(), entryOf(C::bt, ChooseParameter)}, kind(ReqWrite), nothing(),
         perChannel(S::Baud, writePort(S::Baud, RateTokens), rateOf(C::bt))},
        // ALL SET: the same value for all six channels.
        {"Command14", {entryOf(C::usart_stop, Choose)}, kind(ReqWrite), nothing(), allSet(S::StopBits, IndexTokens, indexOf(C::usart_stop))},
        {"Command15", {entryOf(C::usart_PS, Choose)}, kind(ReqWrite), nothing(), allSet(S::Parity, IndexTokens, indexOf(C::usart_PS))},
        {"Command16", {entryOf(C::BitLength, Choose)}, kind(ReqWrite), nothing(), allSet(S::ByteLength, IndexTokens, indexOf(C::BitLength))},
        {"Command17", {textOf(C::OverTimer, Enter)}, kind(ReqWrite), nothing(), allSet(S::OverflowTime, WordTokens, wholeOf(C::OverTimer))},
        {"Command13", {entryOf(C::bt, Choose)}, kind(ReqWrite, before), nothing(), allSet(S::Baud, RateTokens, rateOf(C::bt))},
    };
}

// --- composing a frame ----------------------------------------------------------------------------

struct FrameBytes
{
    // Fields that a template does not use keep their zeros and do not show up in the text, because
    // only tokens present in the template are looked up.
    std::uint8_t address = 0;
    std::uint8_t registerByte = 0;
    RegisterValue value;
    std::array<std::uint8_t, 4> rate{};
};

// Decides whether numberOf takes a control's index or its text. A list that is added to the
// catalogue has to be named here too, or its text would be parsed as the number.
bool isList(Control control)
{
    switch (control) {
    case Control::CHn:
    case Control::bt:
    case Control::usart_stop:
    case Control::BitLength:
    case Control::usart_PS:
    case Control::work_mode:
    case Control::protocol:
        return true;
    default:
        return false;
    }
}

// The number a value is made of: a list's selected index, or the number typed into a text box
// (for a rate, the text of the selected list entry).
ParsedNumber numberOf(const ValueSource& source, const ControlState& state)
{
    // The rate is the exception among lists: what gets sent is the number shown in the entry, such
    // as 9600, and not its position. For the others, an index of -1 lies below the minimum of 0
    // and comes back as OutOfRange.
    if (isList(source.control) && source.encoding != Encoding::Rate) {
        const bool inRange = state.index >= source.min && state.index <= source.max;
        return {inRange ? NumberError::None : NumberError::OutOfRange, state.index};
    }
    return NumberText::ReadNumber(state.text, source.min, source.max);
}

// The narrowing casts rely on numberOf having held the number to its source's range, so a source
// with wider limits than its encoding would lose bits here.
void encodeValue(Encoding encoding, std::int64_t number, FrameBytes& bytes)
{
    switch (encoding) {
    case Encoding::None:
        break;
    case Encoding::Index:
        bytes.value = IndexValue(static_cast<int>(number));
        break;
    case Encoding::QuotientRemainder:
        bytes.value = QuotientRemainderValue(number);
        break;
    case Encoding::Signed:
        bytes.value = SignedValue(static_cast<std::int16_t>(number));
        break;
    case Encoding::Whole:
        bytes.value = WholeValue(static_cast<std::uint16_t>(number));
        break;
    case Encoding::Rate:
        bytes.rate = RateValue(static_cast<std::uint32_t>(number));
        break;
    }
}

std::string tokenText(std::string_view token, const FrameBytes& bytes)
{
    // {V} and {L} both name the low byte; {V} is used where the high byte is a literal 00. {B3} is
    // the most significant byte of a rate and comes first in the array.
    const std::pair<std::string_view, std::uint8_t> fields[] = {
        {"{A}", bytes.address},       {"{R}", bytes.registerByte}, {"{V}", bytes.value.low},
        {"{H}", bytes.value.high},    {"{L}", bytes.value.low},    {"{B3}", bytes.rate[0]},
        {"{B2}", bytes.rate[1]},      {"{B1}", bytes.rate[2]},     {"{B0}", bytes.rate[3]},
    };
    for (const auto& [name, value] : fields) {
        if (token == name)
            return NumberText::HexByte(value);
    }
    // Anything that is not a known token, such as "06", is passed on unchanged. A mistyped token
    // would thus end up in the frame text as it stands.
    return std::string(token);
}

void appendFilled(std::string& out, const std::string& templateText, const FrameBytes& bytes)
{
    std::istringstream tokens(templateText);
    std::string token;
    while (tokens >> token) {
        // The separator depends on what out already holds, so repeated calls join into one text
        // without a leading or doubled space.
        if (!out.empty())
            out += ' ';
        out += tokenText(token, bytes);
    }
}

} // namespace

// Only the low byte carries the index: 3 gives 00 03.
RegisterValue IndexValue(int index)
{
    return {0, lowByte(index)};
}

// For values from 0 to 65535 this equals the plain high and low byte: 1000 is 3 * 256 + 232,
// giving 03 E8. Negative values differ from two's complement: -7 has quotient 0 and remainder -7,
// giving 00 F9, where SignedValue gives FF F9.
RegisterValue QuotientRemainderValue(std::int64_t v)
{
    const std::int64_t quotient = v / 256; // truncates toward zero; the remainder keeps v's sign
    return {lowByte(quotient), lowByte(v - 256 * quotient)};
}

// The conversion to unsigned gives the two's complement bits: -7 becomes 0xFFF9, sent as FF F9.
RegisterValue SignedValue(std::int16_t v)
{
    const auto bits = static_cast<std::uint16_t>(v);
    return {static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits & 0xFFU)};
}

RegisterValue WholeValue(std::uint16_t v)
{
    return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFFU)};
}

// Most significant byte first: 115200 is 0x0001C200 and gives 00 01 C2 00.
std::array<std::uint8_t, 4> RateValue(std::uint32_t rate)
{
    return {static_cast<std::uint8_t>(rate >> 24), static_cast<std::uint8_t>((rate >> 16) & 0xFFU),
            static_cast<std::uint8_t>((rate >> 8) & 0xFFU), static_cast<std::uint8_t>(rate & 0xFFU)};
}

// Keeps the low byte only, so numbers outside 0 to 255 wrap: 256 gives 00 and -1 gives FF.
std::uint8_t AddressByte(std::int64_t number)
{
    return lowByte(number);
}

// The table is built on the first call and shared afterwards, so references to its rows stay valid
// while the program runs. It uses the message strings above, which must be constructed before that
// first call.
const std::vector<CommandRow>& Rows()
{
    static const std::vector<CommandRow> rows = makeRows();
    return rows;
}

// Returns the translated message of the first check that fails, or nothing when all pass or the
// row has none. A text check only asks that the box is not empty; whether it holds a fitting
// number is found out in ComposeFrame. The other kinds ask for a selection, an index of 0 or more.
std::optional<std::string> FailedCheck(const CommandRow& row, const ControlReader& read,
                                       const OperatorText::Translate& translate)
{
    for (const Check& check : row.checks) {
        const ControlState state = read(check.control);
        const bool passes = check.kind == CheckKind::Text ? !state.text.empty() : state.index >= 0;
        if (!passes)
            return translate(Context, check.message.c_str());
    }
    return std::nullopt;
}

// Gives either the frame text or a translated message, never both. The text is hex bytes separated
// by spaces, without a CRC.
ComposedFrame ComposeFrame(const CommandRow& row, const ControlReader& read, const OperatorText::Translate& translate)
{
    FrameBytes bytes;
    const ParsedNumber address = NumberText::ReadNumber(read(Control::Slaveaddr).text, AddressMin, AddressMax);
    if (address.error != NumberError::None)
        return {std::nullopt, translate(Context, AddressMessage)};
    bytes.address = AddressByte(address.value);

    const FrameTemplate& frame = row.frame;
    // The channel's index selects the register: with a base of 10 and a step of 2, index 3 gives
    // 16. A missing selection is not caught here, so FailedCheck has to pass first.
    if (frame.registerStep != 0)
        bytes.registerByte = lowByte(frame.registerBase + frame.registerStep * read(Control::CHn).index);

    // Rows without a value skip this, so no control is read for them and no range can fail.
    if (frame.value.encoding != Encoding::None) {
        const ParsedNumber number = numberOf(frame.value, read(frame.value.control));
        if (number.error != NumberError::None)
            return {std::nullopt, NumberText::RangeMessage(frame.value.min, frame.value.max, translate)};
        encodeValue(frame.value.encoding, number.value, bytes);
    }

    // The head comes first, then the repeated part once per port. For templates that are not
    // repeated, times is 0 and the loop adds nothing.
    std::string text;
    appendFilled(text, frame.text, bytes);
    for (int i = 0; i < frame.times; ++i)
        appendFilled(text, frame.repeated, bytes);
    return {text, {}};
}

} // namespace CommandCatalogue
