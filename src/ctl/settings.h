#pragma once
// What kt540ctl knows of the switch: its settings by name (one table, in register order), the words
// each value is shown and typed as, and a configuration as the registers hold it. Plain C++.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Ctl {

constexpr int PortCount = 6;
constexpr std::uint16_t RegisterCount = 0x48; // 0x0000..0x0047, every register the switch has
constexpr std::uint16_t EnterSetupRegister = 0x0000;
constexpr std::uint16_t TemperatureRegister = 0x0000; // read: the temperature; written: enter setup
constexpr std::uint16_t ModuleTemperatureRegister = 0x0005;
constexpr std::uint16_t DeviceIdRegister = 0x0021;         // also the byte length of 主口3

enum class SettingId { Baud, StopBits, Parity, ByteLength, OverflowTime, WorkMode, SlaveTimeout };
constexpr int SettingCount = 7;

enum class ValueKind { Index, Unsigned, Signed, Rate };

struct Setting
{
    SettingId id;
    const char* name;     // on the command line: "stop-bits"
    const char* jsonKey;  // in a profile: "stop_bits"
    bool perPort;         // one value per port, or one for the switch
    std::uint16_t first;  // register of port 0 (or of the switch)
    int width;            // registers per value: 2 for a rate, high word first
    ValueKind kind;
    std::vector<std::string> texts; // the words of an index value, as the window shows them
};

// Every setting, in the order of SettingId: the window's order, per-port ones first. Tables, profiles
// and the frames of an apply follow it.
const std::vector<Setting>& Settings();
const Setting& SettingOf(SettingId id);
const Setting* FindSetting(std::string_view name); // by command-line name or profile key

// "slave", "master1".."master5" (or 0..5) to a port index.
std::optional<int> PortIndex(std::string_view name);
std::string PortKey(int port);   // "slave", "master1"
std::string PortLabel(int port); // "从机口", "主口1"

// The register that holds a setting's value (its first word) for a port.
std::uint16_t RegisterOf(const Setting& setting, int port);

// A value as the registers hold it: an index, a 16-bit word (a signed one in two's complement) or a rate.
using Value = std::uint32_t;

// The words the window shows for a value; numbers for numbers, and a number for an index or a rate the
// window's lists do not have.
std::string ValueText(const Setting& setting, Value value);

struct ParsedValue
{
    std::optional<Value> value;
    std::string error; // why not, when there is no value
};

// What an operator types on the command line: a list's words (in any case; the work mode also as
// "cut-through" or "store-and-forward"), or a number in the setting's range. Refuses what the switch
// must not be sent (57600 bit/s, which the window turns into 38400).
ParsedValue ParseValue(const Setting& setting, std::string_view text);
// A number, checked as ParseValue checks it (a rate, an overflow time, a slave time-out).
ParsedValue CheckNumber(const Setting& setting, std::int64_t number);

// Any value the setting's registers can hold, as a switch may hold it and a profile saved from it
// records it: an index the lists do not have, 57600 or another rate outside the window's list. What
// diff compares; ParseValue and Unwritable say what may be written.
ParsedValue CheckHeld(const Setting& setting, std::int64_t number);
// Empty when the value may be written to the switch; otherwise why not (the words ParseValue uses).
std::string Unwritable(const Setting& setting, Value value);

// Where a setting of a port stands in a profile: "ports.master1.baud", "switch.work_mode".
std::string ProfileKey(const Setting& setting, int port);

// The rates the window offers, in its order.
const std::vector<std::uint32_t>& WindowRates();

// A configuration: any subset of the settings (a switch-wide one at port 0), and the readings.
struct Readings
{
    std::optional<std::int16_t> temperature;       // tenths of a degree; -2048 marks the sensor's error
    std::optional<std::int16_t> moduleTemperature;
    std::optional<std::uint16_t> deviceId;
};

struct Config
{
    std::array<std::array<std::optional<Value>, PortCount>, SettingCount> values{};
    Readings readings;

    std::optional<Value>& at(SettingId id, int port) { return values[static_cast<std::size_t>(id)][static_cast<std::size_t>(port)]; }
    const std::optional<Value>& at(SettingId id, int port) const
    {
        return values[static_cast<std::size_t>(id)][static_cast<std::size_t>(port)];
    }
};

// The ports a setting has: 6, or 1 for the switch.
int PortsOf(const Setting& setting);

// The registers as read: a value for each register that was read.
using RegisterImage = std::array<std::optional<std::uint16_t>, RegisterCount>;

// Every setting and reading whose registers the image holds.
Config DecodeImage(const RegisterImage& image);

// "0x003C".
std::string RegisterText(std::uint16_t reg);

// A temperature in tenths as text: "25.3", or "error" for the sensor's error mark.
std::string TemperatureText(std::int16_t tenths);

} // namespace Ctl
