/*
 * Answers questions about a register number from one table: which setting and channel it belongs
 * to, whether a value may be written there, and how the log names it. SlotAt is the lookup beneath
 * the write checks and the log texts, so a changed row alters both, and the power-up values with
 * them. A log text takes two steps: ItemsOf cuts a register range into settings through ItemAt,
 * then JoinItems shortens and joins them. No register values are kept here; callers pass them in.
 */
#include "registermap.h"

#include <text/numbertext.h>

namespace Sim {
namespace {

// Indexed by Slot::channel, so it needs as many entries as the widest field has channels (6).
const char* const ChannelNames[] = {"从机口", "主口1", "主口2", "主口3", "主口4", "主口5"};

// Second names of registers that two settings share.
struct Alias
{
    std::uint16_t reg;
    const char* name;
};
// Added after the table's own name: 0x000B becomes "stop bits of 主口1 / auto-send interval". The
// value is still worded by the table's field.
const Alias Aliases[] = {
    {0x000A, "auto-send state"},
    {0x000B, "auto-send interval"},
    {0x000C, "auto-send protocol"},
    {0x0021, "hardware ID"},
};

constexpr std::size_t MaxItemsInText = 8;

std::string ValueText(const Field& field, std::uint32_t value)
{
    // Registers are unsigned, so negative numbers arrive as two's complement: 0xF800 becomes
    // -2048, the temperature error mark tested below.
    const auto asSigned = static_cast<std::int16_t>(value & 0xFFFF);
    switch (field.kind) {
    case ValueKind::Temperature:
        return asSigned == -2048 ? "error (-2048)" : NumberText::TenthsText(asSigned);
    case ValueKind::Index:
        // Refused writes can be described too, so the index may lie past the list: for stop bits 2
        // gives "2.0", 7 gives "7 (no such entry)".
        if (value < field.texts.size())
            return field.texts[value];
        return std::to_string(value) + " (no such entry)";
    case ValueKind::Signed:
        return std::to_string(asSigned);
    case ValueKind::Unsigned:
    case ValueKind::Rate:
        break;
    }
    return std::to_string(value);
}

std::string AliasOf(std::uint16_t reg)
{
    for (const Alias& alias : Aliases)
        if (alias.reg == reg)
            return " / " + std::string(alias.name);
    return {};
}

enum class Use { Read, Written };

// One setting named in a log text, with its value when the text shows values.
struct Item
{
    const Field* field = nullptr;
    int channel = 0;
    std::string label;
    std::string value;
    std::size_t registers = 1; // how many registers it takes
};

// The setting at a register. value points at the register's value (and those after it), or is null
// for a text without values; left is the number of registers that the text covers from this one.
Item ItemAt(std::uint16_t reg, const std::uint16_t* value, std::size_t left, Use use)
{
    // A register outside the table still yields an item one register wide, so ItemsOf moves on;
    // its null field keeps CoversAllPorts from grouping it.
    const auto slot = SlotAt(reg);
    if (!slot)
        return {nullptr, 0, "register " + RegisterText(reg), value ? std::to_string(*value) : ""};
    const Field& field = *slot->field;
    // Only a write gets this wording; a read of the same register is a temperature. The value 1 is
    // left out as the expected one, while 2 shows as "enter setup mode = 2".
    if (use == Use::Written && field.write == WriteRule::EnterSetup)
        return {&field, 0, "enter setup mode", value && *value != 1 ? std::to_string(*value) : ""};

    Item item{&field, slot->channel, field.name, ""};
    if (field.channels > 1)
        item.label += std::string(" of ") + ChannelNames[slot->channel];
    // Both words are joined only when the range starts at the high word and also covers the low
    // one: 0x0001, 0xC200 gives 115200. Otherwise value[1] could lie past the caller's values.
    const bool wholeRate = field.width == 2 && slot->word == 0 && left >= 2;
    if (field.width == 2 && !wholeRate)
        item.label += slot->word == 0 ? " (high word)" : " (low word)";
    item.label += AliasOf(reg);
    item.registers = wholeRate ? 2 : 1;
    // Half a rate has no meaning as a rate, so the bare register number is shown beside its "(high
    // word)" or "(low word)" label.
    if (value && field.width == 2 && !wholeRate)
        item.value = std::to_string(*value);
    else if (value)
        item.value = ValueText(field, wholeRate ? (std::uint32_t{value[0]} << 16) | value[1] : *value);
    return item;
}

// The settings that registers start .. start + count - 1 hold, as many as a log text shows.
std::vector<Item> ItemsOf(std::uint16_t start, std::size_t count, const std::uint16_t* values, Use use)
{
    std::vector<Item> items;
    // Gathers one item more than is shown, which is how JoinItems knows that the text was cut. The
    // step is the item's width, so a whole rate is not listed twice.
    for (std::size_t i = 0; i < count && items.size() <= MaxItemsInText;) {
        items.push_back(ItemAt(static_cast<std::uint16_t>(start + i), values ? values + i : nullptr, count - i, use));
        i += items.back().registers;
    }
    return items;
}

// Six items of one per-port setting, in channel order, all with one value: "<name> of all ports".
bool CoversAllPorts(const std::vector<Item>& items)
{
    if (items.size() != 6 || !items.front().field || items.front().field->channels != 6)
        return false;
    // Fields are compared by address, which works because SlotAt points into the one static table.
    // Values are compared as texts; in a read request all are empty and so equal.
    for (std::size_t ch = 0; ch < items.size(); ++ch)
        if (items[ch].field != items.front().field || items[ch].channel != static_cast<int>(ch)
            || items[ch].value != items.front().value)
            return false;
    return true;
}

std::string JoinItems(const std::vector<Item>& items, std::size_t registerCount)
{
    auto withValue = [](const std::string& label, const std::string& value) {
        return value.empty() ? label : label + " = " + value;
    };
    if (CoversAllPorts(items))
        return withValue(std::string(items.front().field->name) + " of all ports", items.front().value);
    std::string text;
    for (std::size_t i = 0; i < items.size() && i < MaxItemsInText; ++i)
        text += (i ? ", " : "") + withValue(items[i].label, items[i].value);
    // Counts registers, not items: a read of 0x0000..0x0047 names eight items and ends with "...
    // (72 registers)".
    if (items.size() > MaxItemsInText)
        text += ", ... (" + std::to_string(registerCount) + " registers)";
    return text;
}

} // namespace

const std::vector<Field>& RegisterMap()
{
    using K = ValueKind;
    using W = WriteRule;
    // Static, so the Field pointers in Slot stay valid. Rows must not overlap, because SlotAt
    // takes the first match, and must end below RegisterCount, because PowerUpRegisters does not
    // check its index: the last row ends at 0x3C + 6 * 2 - 1 = 0x47.
    static const std::vector<Field> map = {
        {0x0000, 1, 1, "real-time temperature", K::Temperature, W::EnterSetup, {}, 253},
        {0x0005, 1, 1, "module temperature", K::Temperature, W::ReadOnly, {}, 310},
        {0x000A, 6, 1, "stop bits", K::Index, W::Stored, {"1.0", "1.5", "2.0", "0.5"}, 0},
        {0x0014, 6, 1, "parity", K::Index, W::Stored, {"NONE", "ODD", "EVEN"}, 0},
        {0x001E, 6, 1, "byte length", K::Index, W::Stored, {"8b", "7b", "6b", "5b"}, 0},
        {0x0028, 6, 1, "data overflow time", K::Unsigned, W::Stored, {}, 4},
        {0x0032, 1, 1, "slave no-data overflow time", K::Signed, W::Stored, {}, 0},
        {0x0033, 1, 1, "work mode", K::Index, W::Stored, {"边收边发", "收完再发"}, 0},
        {0x003C, 6, 2, "baud rate", K::Rate, W::Stored, {}, 9600},
    };
    return map;
}

std::optional<Slot> SlotAt(std::uint16_t reg)
{
    for (const Field& field : RegisterMap()) {
        const int span = field.channels * field.width;
        if (reg >= field.first && reg < field.first + span) {
            // For 0x003F in the baud rate row the offset is 3, so channel 3 / 2 = 1 and word 3 % 2
            // = 1, the low word.
            const int offset = reg - field.first;
            return Slot{&field, offset / field.width, offset % field.width};
        }
    }
    return std::nullopt;
}

Registers PowerUpRegisters()
{
    // Zeroed first, so registers without a row read 0.
    Registers regs{};
    for (const Field& field : RegisterMap()) {
        for (int ch = 0; ch < field.channels; ++ch) {
            const int reg = field.first + ch * field.width;
            if (field.width == 2) {
                // High word first, matching how ItemAt joins them: 9600 is stored as 0x0000,
                // 0x2580.
                regs[static_cast<std::size_t>(reg)] = static_cast<std::uint16_t>(field.powerUp >> 16);
                regs[static_cast<std::size_t>(reg + 1)] = static_cast<std::uint16_t>(field.powerUp & 0xFFFF);
            } else {
                regs[static_cast<std::size_t>(reg)] = static_cast<std::uint16_t>(field.powerUp);
            }
        }
    }
    return regs;
}

WriteCheck CheckWrite(std::uint16_t reg, std::uint16_t value)
{
    const auto slot = SlotAt(reg);
    if (!slot || slot->field->write == WriteRule::ReadOnly)
        return WriteCheck::NotWritable;
    if (slot->field->write == WriteRule::EnterSetup)
        return value == 1 ? WriteCheck::Ok : WriteCheck::OutOfRange;
    // Only list settings have a bound here. Unsigned, signed and rate registers take every 16-bit
    // number, and each word of a rate is judged without the other.
    if (slot->field->kind == ValueKind::Index && value >= slot->field->texts.size())
        return WriteCheck::OutOfRange;
    return WriteCheck::Ok;
}

bool EntersSetup(std::uint16_t reg)
{
    // Looks at the register only; that the value must be 1 is CheckWrite's rule.
    const auto slot = SlotAt(reg);
    return slot && slot->field->write == WriteRule::EnterSetup;
}

std::string RegisterText(std::uint16_t reg)
{
    return "0x" + NumberText::HexByte(static_cast<std::uint8_t>(reg >> 8))
         + NumberText::HexByte(static_cast<std::uint8_t>(reg & 0xFF));
}

std::string DescribeRead(std::uint16_t start, std::uint16_t quantity)
{
    return "read " + JoinItems(ItemsOf(start, quantity, nullptr, Use::Read), quantity);
}

std::string DescribeValues(std::uint16_t start, const std::vector<std::uint16_t>& values)
{
    // Use::Read makes register 0x0000 show as a temperature. An empty vector gives an empty text.
    return JoinItems(ItemsOf(start, values.size(), values.data(), Use::Read), values.size());
}

std::string DescribeWrite(std::uint16_t start, const std::vector<std::uint16_t>& values)
{
    // The bare text comes only from writing 1 to 0x0000 alone. Any other write, including 1
    // followed by more registers, gets the "write " prefix.
    const std::string text = JoinItems(ItemsOf(start, values.size(), values.data(), Use::Written), values.size());
    return text == "enter setup mode" ? text : "write " + text;
}

} // namespace Sim
