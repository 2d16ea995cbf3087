#include <profiles/profile.h>

#include <profiles/jsoncheck.h>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Profiles {

using namespace Device;

namespace {

using OperatorText::Phrase;
using OperatorText::Word;
using Parts = std::vector<std::variant<std::string, Word>>;

// Thrown inside the reader only; ReadProfile turns it into its reason.
struct Refusal
{
    Phrase reason;
};

// A key of the profile and what is wrong with it: "ports.slave.parity: ...".
[[noreturn]] void Refuse(const char* pattern, const char* englishPattern, const std::string& key, Parts more = {})
{
    // The key goes in front, so %1 in both patterns is the key and the parts in more count from
    // %2. The two patterns share this list, and one may leave out a part that the other uses.
    Parts parts{key};
    parts.insert(parts.end(), more.begin(), more.end());
    throw Refusal{Phrase{"Profiles", pattern, englishPattern, std::move(parts)}};
}

// What a JSON value is, as the parser names its kind.
Word KindOf(const Json& json)
{
    static const struct
    {
        Json::value_t type;
        const char* source;
    } kinds[] = {
        {Json::value_t::null, KT540_TRANSLATE_NOOP("Profiles", "空值")},
        {Json::value_t::boolean, KT540_TRANSLATE_NOOP("Profiles", "布尔值")},
        {Json::value_t::string, KT540_TRANSLATE_NOOP("Profiles", "文本")},
        {Json::value_t::array, KT540_TRANSLATE_NOOP("Profiles", "数组")},
        {Json::value_t::object, KT540_TRANSLATE_NOOP("Profiles", "对象")},
        {Json::value_t::number_integer, KT540_TRANSLATE_NOOP("Profiles", "数字")},
        {Json::value_t::number_unsigned, KT540_TRANSLATE_NOOP("Profiles", "数字")},
        {Json::value_t::number_float, KT540_TRANSLATE_NOOP("Profiles", "数字")},
    };
    for (const auto& kind : kinds)
        if (kind.type == json.type())
            return {kind.source, json.type_name()};
    // Reached by the kinds the table leaves out, such as binary.
    return {KT540_TRANSLATE_NOOP("Profiles", "其他值"), json.type_name()};
}

// The words a list setting takes in a profile, for the window's message.
std::string WordsOf(const Setting& setting)
{
    std::string words;
    for (const std::string& text : setting.texts)
        words += (words.empty() ? "" : ", ") + text;
    return words;
}

Value ReadValue(const Setting& setting, const Json& json, const std::string& key)
{
    // Only a list setting takes text; a string for another kind goes on to the integer check below
    // and is refused there.
    if (setting.kind == ValueKind::Index && json.is_string()) {
        const std::string text = json.get<std::string>();
        const ParsedValue parsed = ParseValue(setting, text);
        if (!parsed.value)
            Refuse(KT540_TRANSLATE_NOOP("Profiles", "%1: “%3” 不是这一项可取的值 (%4)"), "%1: %2", key, {parsed.error, text, WordsOf(setting)});
        return *parsed.value;
    }
    // True for signed and unsigned integers alike. A number written as 3.0 is held as a float and
    // refused as a fraction, although its value is whole.
    if (!json.is_number_integer()) {
        const Word what = json.is_number() ? Word{KT540_TRANSLATE_NOOP("Profiles", "小数"), "a fraction"} : KindOf(json);
        if (setting.kind == ValueKind::Index)
            Refuse(KT540_TRANSLATE_NOOP("Profiles", "%1: 应为文本 (或交换机保存的数字), 而不是%2"),
                   "%1: must be a text (or the number a switch holds), not %2", key, {what});
        Refuse(KT540_TRANSLATE_NOOP("Profiles", "%1: 应为整数, 而不是%2"), "%1: must be a whole number, not %2", key, {what});
    }
    // Has to come before the conversion to int64_t below: 18446744073709551615 would turn into -1
    // there and could then pass for a setting that takes negative values.
    if (json.is_number_unsigned() && json.get<std::uint64_t>() > 0xFFFF'FFFFu)
        Refuse(KT540_TRANSLATE_NOOP("Profiles", "%1: %2 超出范围"), "%1: %2 is out of range", key, {json.dump()});
    const ParsedValue parsed = CheckHeld(setting, json.get<std::int64_t>());
    if (!parsed.value) {
        // The range CheckHeld holds a value to: a list's index may be any register value.
        const Range range = setting.kind == ValueKind::Index ? Range{0, 0xFFFF} : RangeOf(setting);
        Refuse(KT540_TRANSLATE_NOOP("Profiles", "%1: %3 超出范围 (%4..%5)"), "%1: %2", key,
               {parsed.error, json.dump(), std::to_string(range.min), std::to_string(range.max)});
    }
    return *parsed.value;
}

const Json& Object(const Json& json, const std::string& key)
{
    if (!json.is_object())
        Refuse(KT540_TRANSLATE_NOOP("Profiles", "%1: 应为对象, 而不是%2"), "%1: must be an object, not %2", key, {KindOf(json)});
    return json;
}

// The settings of one port (or of the switch) from their object.
void ReadGroup(const Json& group, const std::string& key, bool perPort, int port, Config& config)
{
    for (const auto& [name, value] : Object(group, key).items()) {
        const Setting* setting = FindSetting(name);
        const std::string itemKey = key + "." + name;
        // The spelling must equal jsonKey exactly, whatever FindSetting matched. The setting must
        // also belong to this kind of group: a per-port key under "switch" is refused as unknown,
        // and so is a switch-wide key under a port.
        if (!setting || setting->jsonKey != name || setting->perPort != perPort)
            Refuse(KT540_TRANSLATE_NOOP("Profiles", "%1: 未知的键"), "%1: unknown key", itemKey);
        config.at(setting->id, port) = ReadValue(*setting, value, itemKey);
    }
}

void ReadPorts(const Json& ports, Config& config)
{
    for (const auto& [name, group] : Object(ports, "ports").items()) {
        const auto port = PortIndex(name);
        // Comparing with the key made from the index lets only one spelling of each port through.
        if (!port || PortKey(*port) != name)
            Refuse(KT540_TRANSLATE_NOOP("Profiles", "%1: 未知的端口 (%2)"), "%1: unknown port (%2)", "ports." + name,
                   {"slave, master1 ... master5"});
        ReadGroup(group, "ports." + name, true, *port, config);
    }
}

Config ReadDocument(const Json& document)
{
    Object(document, "the profile");
    // Checked ahead of the loop, so a missing format is reported even when the document also holds
    // unknown keys. A wrong format is found only when the loop reaches it.
    if (!document.contains("format"))
        Refuse(KT540_TRANSLATE_NOOP("Profiles", "%1: 缺少 (应为 \"%2\")"), "%1: missing (\"%2\")", "format", {ProfileFormat});
    Config config;
    for (const auto& [key, value] : document.items()) {
        if (key == "format") {
            if (!value.is_string() || value.get<std::string>() != ProfileFormat)
                Refuse(KT540_TRANSLATE_NOOP("Profiles", "%1: 是 %2, 而不是 \"%3\""), "%1: is %2, not \"%3\"", "format",
                       {value.dump(), ProfileFormat});
        } else if (key == "ports") {
            ReadPorts(value, config);
        } else if (key == "switch") {
            ReadGroup(value, "switch", false, 0, config);
        } else if (key != "readings") {
            Refuse(KT540_TRANSLATE_NOOP("Profiles", "%1: 未知的键"), "%1: unknown key", key);
        }
    }
    // Settings the document left out stay unset. A refusal leaves by exception, so a half-filled
    // config does not get out.
    return config;
}

Json Group(const Config& config, bool perPort, int port)
{
    Json group = Json::object();
    for (const Setting& setting : Settings())
        if (setting.perPort == perPort && config.at(setting.id, port))
            group[setting.jsonKey] = ValueJson(setting, *config.at(setting.id, port));
    return group;
}

Json Temperature(const std::optional<std::int16_t>& tenths)
{
    // Null stands for a reading that is missing or that has "error" as its text; otherwise tenths
    // become a decimal, 253 giving 25.3.
    if (!tenths || TemperatureText(*tenths) == "error")
        return nullptr;
    return *tenths / 10.0;
}

} // namespace

Json ValueJson(const Setting& setting, Value value)
{
    // An index past the end of the list has no word and falls through to the last return as a
    // number, a form ReadValue also takes for a list.
    if (setting.kind == ValueKind::Index && value < setting.texts.size())
        return setting.texts[value];
    // The low 16 bits are read as two's complement, so 0xFFF9 is written as -7.
    if (setting.kind == ValueKind::Signed)
        return static_cast<std::int16_t>(value & 0xFFFF);
    return value;
}

ProfileRead ReadProfile(std::string_view utf8Text)
{
    // Braced initialisers are evaluated left to right, so InEnglish reads the phrase before the
    // move empties it. The order of the fields in ProfileRead matters for this.
    const auto refused = [](Phrase reason) { return ProfileRead{std::nullopt, OperatorText::InEnglish(reason), std::move(reason)}; };
    if (utf8Text.size() > ProfileSizeLimit)
        return refused({"Profiles", KT540_TRANSLATE_NOOP("Profiles", "大于 %1 KiB: 不是配置文件"), "larger than %1 KiB: no profile",
                        {std::to_string(ProfileSizeLimit / 1024)}});
    if (std::optional<Phrase> reason = CheckJsonText(utf8Text))
        return refused(std::move(*reason));
    try {
        return {ReadDocument(Json::parse(utf8Text.begin(), utf8Text.end())), {}, {}};
    } catch (const Refusal& refusal) {
        return refused(refusal.reason);
    } catch (const Json::exception& error) { // the check above has seen the text whole: not expected
        return refused({"Profiles", KT540_TRANSLATE_NOOP("Profiles", "不是 JSON: %1"), "not JSON: %1", {std::string(error.what())}});
    }
}

Json ProfileJson(const Config& config)
{
    Json document = Json::object();
    // Json keeps insertion order, so the order of the assignments here is the order of the keys in
    // the file.
    document["format"] = ProfileFormat;
    Json ports = Json::object();
    for (int port = 0; port < PortCount; ++port)
        ports[PortKey(port)] = Group(config, true, port);
    document["ports"] = ports;
    document["switch"] = Group(config, false, 0);
    Json readings = Json::object();
    readings["temperature"] = Temperature(config.readings.temperature);
    readings["module_temperature"] = Temperature(config.readings.moduleTemperature);
    readings["device_id"] = config.readings.deviceId ? Json(*config.readings.deviceId) : Json(nullptr);
    document["readings"] = readings;
    return document;
}

std::string WriteProfile(const Config& config)
{
    return ProfileJson(config).dump(2, ' ', false) + "\n";
}

} // namespace Profiles
