#include <protocol/devicemodel.h>

#include <protocol/modbusrtu.h>
#include <text/numbertext.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace Device {
namespace {

// Both arrays are indexed by the port number that RegisterOf multiplies, so their order must stay
// the same and must match the order of the ports' registers.
const char* const PortKeys[PortCount] = {"slave", "master1", "master2", "master3", "master4", "master5"};
const char* const PortLabels[PortCount] = {"从机口", "主口1", "主口2", "主口3", "主口4", "主口5"};

// Works byte by byte; the lambda takes unsigned char because tolower is undefined for negative
// char values, which the bytes of the Chinese words can be.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string Join(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : ", ") + word;
    return text;
}

// Both word lists share one numbering, so an English word must stand at the same position as its
// window word: "store-and-forward" and "收完再发" both give 1.
std::optional<Value> IndexOfWord(const Setting& setting, std::string_view text)
{
    const std::string wanted = Lower(text);
    for (const auto* words : {&setting.texts, &setting.englishTexts})
        for (std::size_t i = 0; i < words->size(); ++i)
            if (Lower((*words)[i]) == wanted)
                return static_cast<Value>(i);
    return std::nullopt;
}

std::string WordsOf(const Setting& setting)
{
    std::vector<std::string> words = setting.texts;
    words.insert(words.end(), setting.englishTexts.begin(), setting.englishTexts.end());
    return Join(words);
}

// Leaves out 57600, so that an error message built from this list suggests only rates that
// CheckNumber accepts.
std::string RatesText()
{
    std::vector<std::string> rates;
    for (const std::uint32_t rate : WindowRates())
        if (rate != RefusedRate)
            rates.push_back(std::to_string(rate));
    return Join(rates);
}

// An absent register only clears the flag and never sets it, so a caller can read several words
// and test the flag once at the end. The register must be below RegisterCount, as the array access
// is not checked.
std::uint16_t Word(const RegisterImage& image, std::uint16_t reg, bool& complete)
{
    if (!image[reg]) {
        complete = false;
        return 0;
    }
    return *image[reg];
}

std::optional<Value> ValueAt(const Setting& setting, const RegisterImage& image, std::uint16_t reg)
{
    bool complete = true;
    Value value = Word(image, reg, complete);
    // High word first: 115200 is held as 0001 and C200, and 1 << 16 | 0xC200 gives it back. If
    // either half is missing, the whole value counts as absent.
    if (setting.width == 2)
        value = value << 16 | Word(image, static_cast<std::uint16_t>(reg + 1), complete);
    if (!complete)
        return std::nullopt;
    return value;
}

} // namespace

const std::vector<Setting>& Settings()
{
    using K = ValueKind;
    using U = Unit::Kind;
    static const std::vector<Setting> settings = {
        {SettingId::Baud, "baud", "baud", true, 0x003C, 2, K::Rate, {}, {}, KT540_TRANSLATE_NOOP("frmMain", "波特率"), {}},
        {SettingId::StopBits, "stop-bits", "stop_bits", true, 0x000A, 1, K::Index, {"1.0", "1.5", "2.0", "0.5"}, {},
         KT540_TRANSLATE_NOOP("frmMain", "停止位"), {}},
        {SettingId::Parity, "parity", "parity", true, 0x0014, 1, K::Index, {"NONE", "ODD", "EVEN"}, {},
         KT540_TRANSLATE_NOOP("frmMain", "校验"), {}},
        {SettingId::ByteLength, "byte-length", "byte_length", true, 0x001E, 1, K::Index, {"8b", "7b", "6b", "5b"}, {},
         KT540_TRANSLATE_NOOP("frmMain", "字节长度"), {}},
        {SettingId::OverflowTime, "overflow-time", "overflow_time", true, 0x0028, 1, K::Unsigned, {}, {},
         KT540_TRANSLATE_NOOP("frmMain", "有数据溢出时间"), {U::Count, "byte times"}},
#ifdef KT540_TEST_EXTRA_SETTINGS
        // Made up, in registers no setting uses, and not marked for translation: only a test build has them.
        {SettingId::TestPortSetting, "test-port", "test_port", true, 0x0034, 1, K::Unsigned, {}, {}, "测试端口设置", {}},
#endif
        {SettingId::WorkMode, "work-mode", "work_mode", false, 0x0033, 1, K::Index, {"边收边发", "收完再发"},
         {"cut-through", "store-and-forward"}, KT540_TRANSLATE_NOOP("frmMain", "模式"), {}},
        {SettingId::SlaveTimeout, "slave-timeout", "slave_timeout", false, 0x0032, 1, K::Signed, {}, {},
         KT540_TRANSLATE_NOOP("frmMain", "从机无数据溢出时间（10MS）"), {U::Step, "10 ms"}},
#ifdef KT540_TEST_EXTRA_SETTINGS
        {SettingId::TestSwitchSetting, "test-switch", "test_switch", false, 0x003A, 1, K::Index, {"甲", "乙"}, {},
         "测试整机设置", {}},
#endif
    };
    return settings;
}

const Setting& SettingOf(SettingId id)
{
    return Settings()[static_cast<std::size_t>(id)];
}

const Setting* FindSetting(std::string_view name)
{
    for (const Setting& setting : Settings())
        if (name == setting.name || name == setting.jsonKey)
            return &setting;
    return nullptr;
}

namespace {

// The list refers to rows of the static table instead of copying them; the references stay valid
// because that vector is never changed after it is built.
SettingList SettingsWhere(bool perPort)
{
    SettingList list;
    for (const Setting& setting : Settings())
        if (setting.perPort == perPort)
            list.emplace_back(setting);
    return list;
}

} // namespace

const SettingList& PortSettings()
{
    static const SettingList list = SettingsWhere(true);
    return list;
}

const SettingList& SwitchWideSettings()
{
    static const SettingList list = SettingsWhere(false);
    return list;
}

// The column is found by searching, so it follows the table when a per-port setting is added or
// moved.
int PortSettingColumn(SettingId id)
{
    const SettingList& list = PortSettings();
    for (std::size_t column = 0; column < list.size(); ++column)
        if (list[column].get().id == id)
            return static_cast<int>(column);
    return -1;
}

std::string SettingLabel(const Setting& setting, const OperatorText::Translate& translate)
{
    return translate(LabelContext, setting.label);
}

std::string UnitHelp(const Setting& setting)
{
    switch (setting.unit.kind) {
    case Unit::Kind::Step:
        return std::string("units of ") + setting.unit.words;
    case Unit::Kind::Count:
        return setting.unit.words;
    case Unit::Kind::None:
        break;
    }
    return {};
}

std::string UnitNote(const Setting& setting)
{
    return setting.unit.kind == Unit::Kind::Step ? std::string("(x ") + setting.unit.words + ")" : std::string();
}

// Accepts the key in any case, the number, or the window's label. The label is compared with the
// name as given, since lowering single bytes has no use for its characters.
std::optional<int> PortIndex(std::string_view name)
{
    const std::string lower = Lower(name);
    for (int port = 0; port < PortCount; ++port)
        if (lower == PortKeys[port] || lower == std::to_string(port) || name == PortLabels[port])
            return port;
    return std::nullopt;
}

// The port is not checked here: it must be 0 to PortCount - 1, such as PortIndex returns.
std::string PortKey(int port)
{
    return PortKeys[port];
}

std::string PortLabel(int port, const Wording& wording)
{
    return wording.english ? PortKeys[port] : wording.translate(LabelContext, PortLabels[port]);
}

// The stride is the setting's width: the rate of port 2 starts at 0x003C + 2 x 2 = 0x0040, its
// stop bits are at 0x000A + 2 = 0x000C. For a switch-wide setting the port must be 0, or a
// neighbouring register is addressed.
std::uint16_t RegisterOf(const Setting& setting, int port)
{
    return static_cast<std::uint16_t>(setting.first + port * setting.width);
}

int PortsOf(const Setting& setting)
{
    return setting.perPort ? PortCount : 1;
}

Range RangeOf(const Setting& setting)
{
    switch (setting.kind) {
    case ValueKind::Signed:
        return {-32768, 32767};
    case ValueKind::Rate:
        return {0, 0xFFFF'FFFF}; // two registers
    case ValueKind::Index:
        // The size is made signed before 1 is taken off, so an empty list would give a maximum of
        // -1, a range that holds nothing, instead of a huge number.
        return {0, static_cast<std::int64_t>(setting.texts.size()) - 1};
    case ValueKind::Unsigned:
        break;
    }
    return {0, 65535};
}

int EntriesOf(const Setting& setting)
{
    return static_cast<int>(setting.texts.size());
}

std::string ValueText(const Setting& setting, Value value, const Wording& wording)
{
    const bool english = wording.english && !setting.englishTexts.empty();
    const std::vector<std::string>& words = english ? setting.englishTexts : setting.texts;
    switch (setting.kind) {
    case ValueKind::Index:
        if (value >= words.size())
            return std::to_string(value);
        return wording.english ? words[value] : wording.translate(LabelContext, words[value].c_str());
    case ValueKind::Signed:
        return std::to_string(static_cast<std::int16_t>(value & 0xFFFF));
    case ValueKind::Unsigned:
    case ValueKind::Rate:
        break;
    }
    return std::to_string(value);
}

// The number stays 64 bits wide until it has passed the checks, so a negative or oversized one is
// refused instead of wrapping into a valid value.
ParsedValue CheckNumber(const Setting& setting, std::int64_t number)
{
    const Range range = RangeOf(setting);
    if (setting.kind == ValueKind::Rate) {
        // Must come before the search below: 57600 is in the window's list and would be found
        // there.
        if (number == RefusedRate)
            return {std::nullopt, "57600 bit/s cannot be set: the window never sends it (it turns it into 38400); "
                                  "choose 38400 or 115200"};
        const auto& rates = WindowRates();
        if (std::find(rates.begin(), rates.end(), number) == rates.end())
            return {std::nullopt, std::to_string(number) + " bit/s is not one of the rates: " + RatesText()};
    } else if (number < range.min || number > range.max) {
        return {std::nullopt, std::to_string(number) + " is out of range (" + std::to_string(range.min) + ".."
                                  + std::to_string(range.max) + ")"};
    }
    // Going through 16 bits keeps the upper half of the Value zero: -5 becomes 0x0000FFFB, the
    // form in which ValueAt returns the same register, so that the two compare equal.
    if (setting.kind == ValueKind::Signed)
        return {static_cast<Value>(static_cast<std::uint16_t>(number)), {}};
    return {static_cast<Value>(number), {}};
}

ParsedValue CheckHeld(const Setting& setting, std::int64_t number)
{
    // An index may be any 16-bit word here, not just one with a word in the list. A rate gets its
    // full 32-bit range and no look at the window's list, so 57600 passes.
    const Range range = setting.kind == ValueKind::Index ? Range{0, 0xFFFF} : RangeOf(setting);
    if (number < range.min || number > range.max)
        return {std::nullopt, std::to_string(number) + " is out of range (" + std::to_string(range.min) + ".."
                                  + std::to_string(range.max) + ")"};
    if (setting.kind == ValueKind::Signed)
        return {static_cast<Value>(static_cast<std::uint16_t>(number)), {}};
    return {static_cast<Value>(number), {}};
}

// Only lists and rates are tested, as they have values a register can hold but the window does not
// offer; for the numeric kinds the answer is empty without a check.
std::string Unwritable(const Setting& setting, Value value)
{
    if (setting.kind == ValueKind::Index)
        return value < setting.texts.size() ? std::string()
                                            : std::to_string(value) + " is not a " + setting.name + " value (" + WordsOf(setting) + ")";
    if (setting.kind == ValueKind::Rate)
        return CheckNumber(setting, value).error;
    return {};
}

// The port matters only for a per-port setting; a switch-wide key is the same for whatever port is
// passed.
std::string ProfileKey(const Setting& setting, int port)
{
    return (setting.perPort ? "ports." + PortKey(port) + "." : std::string("switch.")) + setting.jsonKey;
}

ParsedValue ParseValue(const Setting& setting, std::string_view text)
{
    // A list takes its words only, not the index: parity "ODD" gives 1, while "1" is refused with
    // the list of words.
    if (setting.kind == ValueKind::Index) {
        if (const auto index = IndexOfWord(setting, text))
            return {index, {}};
        return {std::nullopt, "'" + std::string(text) + "' is not a " + setting.name + " value (" + WordsOf(setting) + ")"};
    }
    const Range range = RangeOf(setting);
    // For a rate this range is just the two registers' limit, so 1234 passes here and is refused
    // by CheckNumber, which knows the list.
    const auto number = NumberText::ReadNumber(text, range.min, range.max);
    if (number.error == NumberText::NumberError::NotANumber)
        return {std::nullopt, "'" + std::string(text) + "' is not a number"};
    if (number.error == NumberText::NumberError::OutOfRange)
        return {std::nullopt, std::string(text) + " is out of range (" + std::to_string(range.min) + ".."
                                  + std::to_string(range.max) + ")"};
    return CheckNumber(setting, number.value);
}

const std::vector<std::uint32_t>& WindowRates()
{
    static const std::vector<std::uint32_t> rates = {1200,   2400,   4800,   9600,   19200,  38400,   43000,   56000,
                                                     57600,  115200, 128000, 230400, 256000, 460800,  500000,  512000,
                                                     600000, 750000, 921600, 1000000, 1500000, 2000000};
    return rates;
}

// Each value is decoded on its own, so a partly filled image gives a partly filled Config. A
// switch-wide setting lands at port 0, the one port that PortsOf gives it.
Config DecodeImage(const RegisterImage& image)
{
    Config config;
    for (const Setting& setting : Settings())
        for (int port = 0; port < PortsOf(setting); ++port)
            config.at(setting.id, port) = ValueAt(setting, image, RegisterOf(setting, port));
    // The cast reads the word as two's complement: 0xF800 becomes -2048, the error mark.
    if (image[TemperatureRegister])
        config.readings.temperature = static_cast<std::int16_t>(*image[TemperatureRegister]);
    if (image[ModuleTemperatureRegister])
        config.readings.moduleTemperature = static_cast<std::int16_t>(*image[ModuleTemperatureRegister]);
    // Register 0x0021 is also 0x001E + 3, the byte length of port 3, so the same word appears in
    // the Config twice, once as that setting and once as this reading.
    config.readings.deviceId = image[DeviceIdRegister];
    return config;
}

std::string RegisterText(std::uint16_t reg)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text = "0x";
    // Takes four bits at a time from the top, so the text always has four digits with leading
    // zeros: 0x3C gives "0x003C".
    for (int shift = 12; shift >= 0; shift -= 4)
        text += Digits[reg >> shift & 0xF];
    return text;
}

Module1::ByteArray EnterSetupRequest(std::uint8_t address)
{
    return Rtu::WriteOneRequest(address, EnterSetupRegister, 1);
}

Module1::ByteArray ScanProbe(std::uint8_t address)
{
    return Rtu::ReadRequest(address, 0, ScanProbeRegisters);
}

std::string TemperatureText(std::int16_t tenths)
{
    // Tested first, since the mark would otherwise print as a temperature of "-204.8".
    if (tenths == TemperatureErrorMark)
        return "error";
    // The sign is written separately because whole-number division loses it between -0.9 and -0.1:
    // -5 / 10 is 0, yet the text must be "-0.5".
    const char* sign = tenths < 0 ? "-" : "";
    const int magnitude = std::abs(static_cast<int>(tenths));
    return sign + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

} // namespace Device
