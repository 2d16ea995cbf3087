#pragma once
// The reply decoder: what a valid reply (CRC already checked) shows on the main window, read by the kind
// of the outstanding request. Values sit at fixed positions of the reply (3 and 4, up to 6 for a rate);
// address and byte count are not looked at. Each statement that needs a position the reply lacks, or
// that gives a list a value outside its entries, is skipped on its own.

#include <protocol/framecodec.h>
#include <protocol/windowcontrol.h>
#include <text/operatortext.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ReplyDecoder {

using Target = WindowControl; // the controls that show decoded values

// One change of one control.
struct ControlUpdate
{
    enum class Action {
        SetText,     // a text box gets `text`
        SelectIndex, // a list selects entry `index`
        SelectEntry, // a list selects the entry whose text is `text` (refused by the list when it has none)
        SetFill,     // the shape's fill colour becomes `colour` (0x00BBGGRR)
    };

    Target target = Target::TC;
    Action action = Action::SetText;
    std::string text;
    int index = -1;
    std::uint32_t colour = 0;
};

// A Modbus exception reply: the request's function code and, when the frame holds one, the exception code.
struct ModbusException
{
    std::uint8_t function = 0;
    std::optional<std::uint8_t> code;
};

struct Decoded
{
    std::vector<ControlUpdate> updates;
    std::optional<ModbusException> exception;
};

// The signed value of two bytes, high byte first, into Nums.
void byte_to_Integer(float& Nums, std::uint8_t high, std::uint8_t low);

// Decodes a reply whose CRC is valid. DecodedValue is the window's last signed value: the temperature and
// slave-time-out kinds replace it when the reply holds positions 3 and 4, and show it either way.
// An exception reply (function code with its top bit set) carries no register value: it yields the
// exception and no update.
// The error mark of the temperatures shows as "错误", through translate.
Decoded Decode(std::int32_t kind, const Module1::ByteArray& reply, float& DecodedValue,
               const OperatorText::Translate& translate = OperatorText::AsWritten);

// The monitor line naming an exception (by ModbusExceptionName), through translate,
// e.g. "异常响应: 功能码 03, 异常码 02 (非法数据地址)".
std::string ExceptionLine(const ModbusException& exception,
                          const OperatorText::Translate& translate = OperatorText::AsWritten);

} // namespace ReplyDecoder
