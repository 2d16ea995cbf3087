#pragma once
// The switch as the programs know it: its registers, its settings by name (one table, in register order)
// with their width, range and the words each value is shown and typed as, its ports, the rates the window
// offers and the one it never sends, the readings, and a configuration as the registers hold it. The
// command catalogue, the reply decoder, the profiles and kt540ctl take what they say of the switch from
// here; the simulator keeps a table of its own, so that the end-to-end tests compare two sides. Plain C++.

#include <protocol/framecodec.h>
#include <text/operatortext.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Device {

constexpr int PortCount = 6; // the slave port and master ports 1 to 5
constexpr std::uint16_t RegisterCount = 0x48; // 0x0000..0x0047, every register the switch has
constexpr std::uint16_t EnterSetupRegister = 0x0000;  // written with 1 within 2 s of power-up: setup mode
constexpr std::uint16_t TemperatureRegister = 0x0000; // read: the temperature; written: enter setup
constexpr std::uint16_t ModuleTemperatureRegister = 0x0005;
constexpr std::uint16_t DeviceIdRegister = 0x0021;         // also the byte length of 主口3
constexpr std::int16_t TemperatureErrorMark = -2048;      // a temperature register's value when its sensor fails
// The hidden automatic-sending settings of the window; they share their registers with the stop bits of
// the first three ports.
constexpr std::uint16_t AutoSendStateRegister = 0x000A;
constexpr std::uint16_t AutoSendIntervalRegister = 0x000B;
constexpr std::uint16_t AutoSendProtocolRegister = 0x000C;
constexpr int AutoSendProtocolCount = 2;
// The scanner's probe reads this many registers from the first: any switch answers it in setup mode.
constexpr std::uint16_t ScanProbeRegisters = 5;
// The rate the window's list has but never sends: choosing it (or reading it) selects 38400.
constexpr std::uint32_t RefusedRate = 57600;
constexpr std::uint32_t RefusedRateReplacement = 38400;

// Per-port settings first, then the switch-wide ones (see Settings()): a per-port setting is added before
// WorkMode, a switch-wide one after the last, and the count follows. A test build of the windows
// (KT540_TEST_EXTRA_SETTINGS) adds one made-up setting of each kind, which no switch has, to show that the
// windows are drawn from this table.
enum class SettingId {
    Baud,
    StopBits,
    Parity,
    ByteLength,
    OverflowTime,
#ifdef KT540_TEST_EXTRA_SETTINGS
    TestPortSetting,
#endif
    WorkMode,
    SlaveTimeout,
#ifdef KT540_TEST_EXTRA_SETTINGS
    TestSwitchSetting,
#endif
};
#ifdef KT540_TEST_EXTRA_SETTINGS
constexpr int SettingCount = static_cast<int>(SettingId::TestSwitchSetting) + 1;
#else
constexpr int SettingCount = static_cast<int>(SettingId::SlaveTimeout) + 1;
#endif

enum class ValueKind { Index, Unsigned, Signed, Rate };

// What a number of a setting counts, as kt540ctl names it beside the number. A step is a scale the
// reader cannot guess from the number (the value times 10 ms), so the table notes it; a count names
// the things counted (byte times) in the help only.
struct Unit
{
    enum class Kind { None, Step, Count };
    Kind kind = Kind::None;
    const char* words = ""; // "10 ms", "byte times"
};

// The context of the settings' labels for the translation tools: the main window's, whose form shows
// the same words, so that both windows name a setting alike.
constexpr char LabelContext[] = "frmMain";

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
    std::vector<std::string> englishTexts; // the same in English where they differ (the work modes), else empty
    // The window's name for the setting, in its source language and marked for translation in
    // LabelContext: the whole-switch window's column or field and the main window's frame say it. It
    // carries the unit where the window shows one ("从机无数据溢出时间（10MS）").
    const char* label;
    Unit unit; // of a number; none for a list
};

// Which words a value or a port is given in: the window's (从机口, 边收边发) in the operator's language, or
// English, as profiles name ports (master2) and as kt540ctl speaks by default (cut-through).
struct Wording
{
    bool english = false;
    // The window's words in the operator's language (the source language through AsWritten).
    OperatorText::Translate translate = OperatorText::AsWritten;

    static Wording Window(OperatorText::Translate translate = OperatorText::AsWritten) { return {false, std::move(translate)}; }
    static Wording English() { return {true, OperatorText::AsWritten}; }
};

// Every setting, in the order of SettingId: the window's order, per-port ones first. Tables, profiles
// and the frames of an apply follow it.
const std::vector<Setting>& Settings();
const Setting& SettingOf(SettingId id);
const Setting* FindSetting(std::string_view name); // by command-line name or profile key

// The settings with a value for each port, in the order of Settings(): the window's columns and
// kt540ctl's first rows. Then the settings with one value for the switch, in that order.
using SettingList = std::vector<std::reference_wrapper<const Setting>>;
const SettingList& PortSettings();
const SettingList& SwitchWideSettings();
// A per-port setting's place in PortSettings() (the window's column); -1 for a switch-wide one.
int PortSettingColumn(SettingId id);

// A setting's label in the operator's language (the source language through OperatorText::AsWritten).
std::string SettingLabel(const Setting& setting, const OperatorText::Translate& translate = OperatorText::AsWritten);

// kt540ctl's words for a number's unit: the help's ("units of 10 ms", "byte times"), and the note after a
// row of the table ("(x 10 ms)"; empty where there is no step to note).
std::string UnitHelp(const Setting& setting);
std::string UnitNote(const Setting& setting);

// "slave", "master1".."master5" (or 0..5) to a port index.
std::optional<int> PortIndex(std::string_view name);
std::string PortKey(int port);   // "slave", "master1"
std::string PortLabel(int port, const Wording& wording = Wording::Window()); // "从机口", "主口1"; "slave", "master1"

// The register that holds a setting's value (its first word) for a port.
std::uint16_t RegisterOf(const Setting& setting, int port);

// A value as the registers hold it: an index, a 16-bit word (a signed one in two's complement) or a rate.
using Value = std::uint32_t;

// The numbers a setting takes: a list's indexes, a 16-bit word (signed or not), a rate's two registers.
struct Range
{
    std::int64_t min;
    std::int64_t max;
};
Range RangeOf(const Setting& setting);

// The number of entries a list setting has (its words); 0 for a number.
int EntriesOf(const Setting& setting);

// The words the window shows for a value; numbers for numbers, and a number for an index or a rate the
// window's lists do not have.
std::string ValueText(const Setting& setting, Value value, const Wording& wording = Wording::Window());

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

// The enter-setup write (1 to register 0) and the scanner's probe (a read of the first registers), to
// an address, without their CRC.
Module1::ByteArray EnterSetupRequest(std::uint8_t address);
Module1::ByteArray ScanProbe(std::uint8_t address);

// A temperature in tenths as text: "25.3", or "error" for the sensor's error mark.
std::string TemperatureText(std::int16_t tenths);

} // namespace Device
