#include <protocol/replydecoder.h>

#include <protocol/devicemodel.h>
#include <protocol/modbus.h>
#include <protocol/requestkind.h>
#include <text/numbertext.h>

#include <cmath>

namespace ReplyDecoder {
namespace {

using Module1::ByteArray;
using Action = ControlUpdate::Action;

// A one-register reply reaches position 4, the two-register rate reply position 6.
constexpr std::size_t OneRegisterLength = 5;
constexpr std::size_t RateLength = 7;
// The smallest frame that has a function code apart from its CRC: address, function, CRC low, CRC high.
constexpr std::size_t FunctionCodeLength = 4;
constexpr std::size_t ExceptionCodeLength = 5;
constexpr std::uint32_t FillUnit = 255; // 1 gives 255: pure red as 0x00BBGGRR

// The context of this decoder's texts for the translation tools.
constexpr char Context[] = "ReplyDecoder";
constexpr char TemperatureErrorText[] = KT540_TRANSLATE_NOOP("ReplyDecoder", "错误");

// How a kind reads its reply and what it makes of the value.
enum class Reading {
    Temperature,   // signed value into DecodedValue, shown in tenths, "错误" for the error mark
    SignedWhole,   // signed value into DecodedValue, shown whole
    UnsignedWhole, // positions 3 and 4 as an unsigned number
    LowByte,       // position 4 alone as a number
    ListIndex,     // position 4 as the index of a list with `entries` entries
    Rate,          // positions 3 to 6 as the text of a rate entry
    FillColour,    // position 4 times 255 as a colour number
};

struct Row
{
    std::int32_t kind;
    Target target;
    Reading reading;
    int entries; // ListIndex only
};

// A list's entries are the device model's words for its setting.
int Entries(Device::SettingId id)
{
    return Device::EntriesOf(Device::SettingOf(id));
}

const std::vector<Row>& DecodingTable()
{
    using S = Device::SettingId;
    static const std::vector<Row> table = {
        {ReqRealTemp, Target::TC, Reading::Temperature, 0},
        {ReqModuleTemp, Target::Module_T, Reading::Temperature, 0},
        {ReqAutoSendState, Target::autosenden, Reading::FillColour, 0},
        {ReqAutoSendProtocol, Target::protocol, Reading::ListIndex, Device::AutoSendProtocolCount},
        {ReqAutoSendInterval, Target::SNEDTIME, Reading::LowByte, 0},
        {ReqDeviceId, Target::random_ID, Reading::UnsignedWhole, 0},
        {ReqWorkMode, Target::work_mode, Reading::ListIndex, Entries(S::WorkMode)},
        {ReqBaud, Target::bt, Reading::Rate, 0},
        {ReqOverflowTime, Target::OverTimer, Reading::UnsignedWhole, 0},
        {ReqSlaveTimeout, Target::tadjust, Reading::SignedWhole, 0},
        {ReqByteLength, Target::BitLength, Reading::ListIndex, Entries(S::ByteLength)},
        {ReqStopBits, Target::usart_stop, Reading::ListIndex, Entries(S::StopBits)},
        {ReqParity, Target::usart_PS, Reading::ListIndex, Entries(S::Parity)},
    };
    return table;
}

const Row* FindRow(std::int32_t kind)
{
    for (const Row& row : DecodingTable()) {
        if (row.kind == kind)
            return &row;
    }
    return nullptr;
}

ControlUpdate Update(Target target, Action action)
{
    ControlUpdate update;
    update.target = target;
    update.action = action;
    return update;
}

ControlUpdate TextUpdate(Target target, Action action, std::string text)
{
    ControlUpdate update = Update(target, action);
    update.text = std::move(text);
    return update;
}

// DecodedValue only ever holds whole numbers of 16 bits.
std::int32_t Whole(float value)
{
    return static_cast<std::int32_t>(std::lround(value));
}

std::uint32_t Unsigned16(const ByteArray& reply)
{
    return reply[3] * 256U + reply[4];
}

std::uint32_t Rate32(const ByteArray& reply)
{
    return ((Unsigned16(reply) * 256U + reply[5]) * 256U) + reply[6];
}

// The signed kinds always show DecodedValue: the value just read, or the previous one.
ControlUpdate ShowSigned(const Row& row, const ByteArray& reply, float& DecodedValue,
                         const OperatorText::Translate& translate)
{
    if (reply.size() >= OneRegisterLength)
        byte_to_Integer(DecodedValue, reply[3], reply[4]);
    const std::int32_t value = Whole(DecodedValue);
    if (row.reading == Reading::SignedWhole)
        return TextUpdate(row.target, Action::SetText, std::to_string(value));
    const std::string text =
        value == Device::TemperatureErrorMark ? translate(Context, TemperatureErrorText) : NumberText::TenthsText(value);
    return TextUpdate(row.target, Action::SetText, text);
}

std::optional<ControlUpdate> ShowPositions(const Row& row, const ByteArray& reply)
{
    const std::size_t needed = row.reading == Reading::Rate ? RateLength : OneRegisterLength;
    if (reply.size() < needed)
        return std::nullopt;

    switch (row.reading) {
    case Reading::UnsignedWhole:
        return TextUpdate(row.target, Action::SetText, std::to_string(Unsigned16(reply)));
    case Reading::LowByte:
        return TextUpdate(row.target, Action::SetText, std::to_string(reply[4]));
    case Reading::ListIndex: {
        if (reply[4] >= row.entries)
            return std::nullopt;
        ControlUpdate update = Update(row.target, Action::SelectIndex);
        update.index = reply[4];
        return update;
    }
    case Reading::Rate:
        return TextUpdate(row.target, Action::SelectEntry, std::to_string(Rate32(reply)));
    case Reading::FillColour: {
        ControlUpdate update = Update(row.target, Action::SetFill);
        update.colour = reply[4] * FillUnit;
        return update;
    }
    case Reading::Temperature:
    case Reading::SignedWhole:
        break;
    }
    return std::nullopt;
}

std::optional<ControlUpdate> Read(const Row& row, const ByteArray& reply, float& DecodedValue,
                                  const OperatorText::Translate& translate)
{
    if (row.reading == Reading::Temperature || row.reading == Reading::SignedWhole)
        return ShowSigned(row, reply, DecodedValue, translate);
    return ShowPositions(row, reply);
}

std::optional<ModbusException> ExceptionOf(const ByteArray& reply)
{
    if (reply.size() < FunctionCodeLength || (reply[1] & MODBUS_EXCEPTION_BIT) == 0)
        return std::nullopt;
    ModbusException exception;
    exception.function = static_cast<std::uint8_t>(reply[1] & ~MODBUS_EXCEPTION_BIT);
    if (reply.size() >= ExceptionCodeLength)
        exception.code = reply[2];
    return exception;
}

} // namespace

void byte_to_Integer(float& Nums, std::uint8_t high, std::uint8_t low)
{
    std::int32_t value = high * 256 + low;
    if (high >= 0x80)
        value -= 65536;
    Nums = static_cast<float>(value);
}

Decoded Decode(std::int32_t kind, const ByteArray& reply, float& DecodedValue, const OperatorText::Translate& translate)
{
    Decoded decoded;
    decoded.exception = ExceptionOf(reply);
    if (decoded.exception)
        return decoded;
    if (const Row* row = FindRow(kind)) {
        if (auto update = Read(*row, reply, DecodedValue, translate))
            decoded.updates.push_back(std::move(*update));
    }
    return decoded;
}

std::string ExceptionLine(const ModbusException& exception, const OperatorText::Translate& translate)
{
    const std::string function = NumberText::HexByte(exception.function);
    if (!exception.code)
        return OperatorText::Fill(
            translate(Context, KT540_TRANSLATE_NOOP("ReplyDecoder", "异常响应: 功能码 %1, 无异常码")), {function});
    const std::uint8_t code = *exception.code;
    const std::string name = ModbusExceptionName(code);
    return OperatorText::Fill(
        translate(Context, KT540_TRANSLATE_NOOP("ReplyDecoder", "异常响应: 功能码 %1, 异常码 %2 (%3)")),
        {function, NumberText::HexByte(code), translate("Modbus", name.c_str())});
}

} // namespace ReplyDecoder
