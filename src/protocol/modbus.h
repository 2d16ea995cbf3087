#pragma once
// The Modbus vocabulary that every side of the line speaks: function codes, the exception bit, exception
// codes with their names, and the protocol's limits. Plain C++, no Qt. The switch's own register map is
// not here: the command catalogue and the simulator each keep theirs.

#include <text/operatortext.h>

#include <cstdint>
#include <string>

// Function codes of the requests this system sends and answers.
constexpr std::uint8_t MODBUS_FC_READ_HOLDING_REGISTERS = 0x03;
constexpr std::uint8_t MODBUS_FC_WRITE_SINGLE_REGISTER = 0x06;
constexpr std::uint8_t MODBUS_FC_WRITE_MULTIPLE_REGISTERS = 0x10;

// A reply whose function code has this bit set is an exception reply: the request's code, then the
// exception code.
constexpr std::uint8_t MODBUS_EXCEPTION_BIT = 0x80;

enum ModbusExceptionCode : std::uint8_t {
    MODBUS_EXCEPTION_ILLEGAL_FUNCTION = 0x01,
    MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS = 0x02,
    MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE = 0x03,
    MODBUS_EXCEPTION_SLAVE_OR_SERVER_FAILURE = 0x04,
    MODBUS_EXCEPTION_ACKNOWLEDGE = 0x05,
    MODBUS_EXCEPTION_SLAVE_OR_SERVER_BUSY = 0x06,
    MODBUS_EXCEPTION_NEGATIVE_ACKNOWLEDGE = 0x07,
    MODBUS_EXCEPTION_MEMORY_PARITY = 0x08,
    MODBUS_EXCEPTION_GATEWAY_PATH = 0x0A,
    MODBUS_EXCEPTION_GATEWAY_TARGET = 0x0B,
};

// Registers in one read (what fits in one reply) and in one write of several registers (what fits in
// one request): a frame holds at most 256 bytes.
constexpr std::uint16_t MODBUS_MAX_READ_REGISTERS = 125;
constexpr std::uint16_t MODBUS_MAX_WRITE_REGISTERS = 123;

// The standard name of an exception code, in the window's source language (Chinese), a marked text of
// the context "Modbus"; "未知异常" for a code without one.
inline std::string ModbusExceptionName(std::uint8_t code)
{
    struct Row
    {
        std::uint8_t code;
        const char* name;
    };
    static constexpr Row Names[] = {
        {MODBUS_EXCEPTION_ILLEGAL_FUNCTION, KT540_TRANSLATE_NOOP("Modbus", "非法功能")},
        {MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, KT540_TRANSLATE_NOOP("Modbus", "非法数据地址")},
        {MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE, KT540_TRANSLATE_NOOP("Modbus", "非法数据值")},
        {MODBUS_EXCEPTION_SLAVE_OR_SERVER_FAILURE, KT540_TRANSLATE_NOOP("Modbus", "从站设备故障")},
        {MODBUS_EXCEPTION_ACKNOWLEDGE, KT540_TRANSLATE_NOOP("Modbus", "确认")},
        {MODBUS_EXCEPTION_SLAVE_OR_SERVER_BUSY, KT540_TRANSLATE_NOOP("Modbus", "从站设备忙")},
        {MODBUS_EXCEPTION_NEGATIVE_ACKNOWLEDGE, KT540_TRANSLATE_NOOP("Modbus", "否定确认")},
        {MODBUS_EXCEPTION_MEMORY_PARITY, KT540_TRANSLATE_NOOP("Modbus", "存储奇偶性差错")},
        {MODBUS_EXCEPTION_GATEWAY_PATH, KT540_TRANSLATE_NOOP("Modbus", "网关路径不可用")},
        {MODBUS_EXCEPTION_GATEWAY_TARGET, KT540_TRANSLATE_NOOP("Modbus", "网关目标设备无响应")},
    };
    for (const Row& row : Names) {
        if (row.code == code)
            return row.name;
    }
    return KT540_TRANSLATE_NOOP("Modbus", "未知异常");
}
