#pragma once
// The switch's holding registers: one file of 16-bit registers, 0x0000..0x0047, and the table that says
// what each register means.
//
// The map overlaps, and the register file keeps one value per number whatever it is read as:
// - 0x0000 reads the real-time temperature; writing 1 to it enters setup mode and leaves the temperature.
// - 0x000A..0x000C are the auto-send state, interval and protocol and also the stop bits of channels 0..2;
//   they are checked by the stop-bit range (0..3).
// - 0x0021 is the hardware ID and also the byte length of channel 3; it reads 0 at power-up (8 bits),
//   and writes are checked by the byte-length range (0..3).
// Numbers inside the file that the table does not name (0x0001..0x0004, ...) are reserved: they read 0
// and refuse writes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Sim {

constexpr std::uint16_t RegisterCount = 0x48;
using Registers = std::array<std::uint16_t, RegisterCount>;

enum class ValueKind { Temperature, Index, Unsigned, Signed, Rate };
enum class WriteRule { Stored, EnterSetup, ReadOnly };

// One setting of the register map: a switch-wide value, or one value per channel.
struct Field
{
    std::uint16_t first;            // register of channel 0 (or of the switch)
    int channels;                   // 1 for the switch, 6 for the ports
    int width;                      // registers per value: 2 for a 32-bit rate, high word first
    const char* name;
    ValueKind kind;
    WriteRule write;
    std::vector<const char*> texts; // list texts of an index value; its size bounds the index
    std::uint32_t powerUp;
};

// Where a register sits in the map.
struct Slot
{
    const Field* field;
    int channel;
    int word; // 0, or 1 for the low word of a rate
};

enum class WriteCheck { Ok, NotWritable, OutOfRange };

const std::vector<Field>& RegisterMap();
std::optional<Slot> SlotAt(std::uint16_t reg);
Registers PowerUpRegisters();

// Whether a value may be written to a register (only the number, not the switch's mode).
WriteCheck CheckWrite(std::uint16_t reg, std::uint16_t value);
bool EntersSetup(std::uint16_t reg);

// "0x003C".
std::string RegisterText(std::uint16_t reg);

// Texts for the log: "read baud rate of 主口2", "baud rate of 主口2 = 9600",
// "write stop bits of all ports = 2.0", "enter setup mode".
std::string DescribeRead(std::uint16_t start, std::uint16_t quantity);
std::string DescribeValues(std::uint16_t start, const std::vector<std::uint16_t>& values);
std::string DescribeWrite(std::uint16_t start, const std::vector<std::uint16_t>& values);

} // namespace Sim
