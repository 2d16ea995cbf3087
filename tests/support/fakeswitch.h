#pragma once
// A switch in setup mode behind the fake serial line, for the window tests: registers that answer reads
// of function 03 and take writes of 06 and 16 (at address 0 or its own), long reads it refuses, registers
// it does not keep, a silence, and a device that goes away after so many writes.
// Header only: the tests that use it link the window code.

#include "fakeserial.h"

#include <protocol/devicemodel.h>
#include <protocol/framecodec.h>
#include <protocol/modbus.h>

#include <array>
#include <cstdint>
#include <set>
#include <vector>

struct FakeSwitch
{
    using Bytes = std::vector<std::uint8_t>;

    std::array<std::uint16_t, Device::RegisterCount> regs{};
    std::uint16_t maxRead = MODBUS_MAX_READ_REGISTERS;
    std::set<std::uint16_t> stuck; // acknowledged but not kept
    bool silent = false;
    int writesBeforeUnplug = -1;   // the write after this many goes nowhere: the device is gone
    int writesBeforeSilence = -1;  // after this many writes it answers nothing more
    int writes = 0;
    int reads = 0;
    FakeSerial* line = nullptr;
    std::uint8_t address = 1;      // its own address; it answers frames to 0 as well
    std::vector<std::uint8_t> asked; // the address of every frame it answered

    FakeSwitch()
    {
        for (int port = 0; port < Device::PortCount; ++port) {
            regs[0x3C + 2 * port] = 0;
            regs[0x3D + 2 * port] = 9600;
            regs[0x28 + port] = 4;
        }
        regs[0x21] = 0;      // byte length of 主口3: 8b, and the device ID
        regs[0x32] = 0xFFF9; // slave time-out -7
        regs[0x33] = 1;      // 收完再发
        regs[0x00] = 253;    // 25.3 °C
        regs[0x05] = 310;
    }

    Bytes Answer(const Bytes& frame)
    {
        if (silent || writes == writesBeforeSilence || frame.size() < 8 || !Module1::CheckCRC(frame, static_cast<int>(frame.size())))
            return {};
        const std::uint8_t to = frame[0];
        if (to != 0 && to != address)
            return {};
        asked.push_back(to);
        const auto word = [&frame](std::size_t at) { return static_cast<std::uint16_t>(frame[at] << 8 | frame[at + 1]); };
        const std::uint8_t function = frame[1];
        const std::uint16_t start = word(2);
        Bytes reply;
        if (function == 0x03) {
            ++reads;
            const std::uint16_t count = word(4);
            if (count > maxRead || start + count > Device::RegisterCount) {
                reply = {to, 0x83, 0x03};
            } else {
                reply = {to, 0x03, static_cast<std::uint8_t>(2 * count)};
                for (std::uint16_t r = start; r < start + count; ++r) {
                    reply.push_back(static_cast<std::uint8_t>(regs[r] >> 8));
                    reply.push_back(static_cast<std::uint8_t>(regs[r] & 0xFF));
                }
            }
        } else if (function == 0x06 || function == 0x10) {
            if (writes++ == writesBeforeUnplug) {
                line->Unplug();
                return {};
            }
            if (function == 0x06) {
                Keep(start, word(4));
            } else {
                for (std::uint16_t i = 0; i < word(4); ++i)
                    Keep(static_cast<std::uint16_t>(start + i), word(7 + 2 * i));
            }
            reply.assign(frame.begin(), frame.begin() + 6);
        } else {
            return {};
        }
        Module1::AppendCRC(reply);
        return reply;
    }

    void Keep(std::uint16_t reg, std::uint16_t value)
    {
        if (!stuck.count(reg))
            regs[reg] = value;
    }
};

