#include <profiles/profile.h>

#include <profiles/jsoncheck.h>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Profiles {
namespace {

// Thrown inside the reader only; ReadProfile turns it into its error text.
struct Refusal
{
    std::string text;
};

[[noreturn]] void Refuse(const std::string& key, const std::string& why)
{
    throw Refusal{key + ": " + why};
}

Value ReadValue(const Setting& setting, const Json& json, const std::string& key)
{
    if (setting.kind == ValueKind::Index && json.is_string()) {
        const ParsedValue parsed = ParseValue(setting, json.get<std::string>());
        if (!parsed.value)
            Refuse(key, parsed.error);
        return *parsed.value;
    }
    if (!json.is_number_integer()) {
        const std::string what = setting.kind == ValueKind::Index ? "a text (or the number a switch holds)" : "a whole number";
        Refuse(key, "must be " + what + ", not " + (json.is_number() ? "a fraction" : json.type_name()));
    }
    const bool tooLarge = json.is_number_unsigned() && json.get<std::uint64_t>() > 0xFFFF'FFFFu;
    const ParsedValue parsed = tooLarge ? ParsedValue{std::nullopt, json.dump() + " is out of range"}
                                        : CheckHeld(setting, json.get<std::int64_t>());
    if (!parsed.value)
        Refuse(key, parsed.error);
    return *parsed.value;
}

const Json& Object(const Json& json, const std::string& key)
{
    if (!json.is_object())
        Refuse(key, std::string("must be an object, not ") + json.type_name());
    return json;
}

// The settings of one port (or of the switch) from their object.
void ReadGroup(const Json& group, const std::string& key, bool perPort, int port, Config& config)
{
    for (const auto& [name, value] : Object(group, key).items()) {
        const Setting* setting = FindSetting(name);
        const std::string itemKey = key + "." + name;
        if (!setting || setting->jsonKey != name || setting->perPort != perPort)
            Refuse(itemKey, "unknown key");
        config.at(setting->id, port) = ReadValue(*setting, value, itemKey);
    }
}

void ReadPorts(const Json& ports, Config& config)
{
    for (const auto& [name, group] : Object(ports, "ports").items()) {
        const auto port = PortIndex(name);
        if (!port || PortKey(*port) != name)
            Refuse("ports." + name, "unknown port (slave, master1 ... master5)");
        ReadGroup(group, "ports." + name, true, *port, config);
    }
}

Config ReadDocument(const Json& document)
{
    Object(document, "the profile");
    if (!document.contains("format"))
        Refuse("format", std::string("missing (\"") + ProfileFormat + "\")");
    Config config;
    for (const auto& [key, value] : document.items()) {
        if (key == "format") {
            if (!value.is_string() || value.get<std::string>() != ProfileFormat)
                Refuse("format", "is " + value.dump() + ", not \"" + ProfileFormat + "\"");
        } else if (key == "ports") {
            ReadPorts(value, config);
        } else if (key == "switch") {
            ReadGroup(value, "switch", false, 0, config);
        } else if (key != "readings") {
            Refuse(key, "unknown key");
        }
    }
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
    if (!tenths || TemperatureText(*tenths) == "error")
        return nullptr;
    return *tenths / 10.0;
}

} // namespace

Json ValueJson(const Setting& setting, Value value)
{
    if (setting.kind == ValueKind::Index && value < setting.texts.size())
        return setting.texts[value];
    if (setting.kind == ValueKind::Signed)
        return static_cast<std::int16_t>(value & 0xFFFF);
    return value;
}

ProfileRead ReadProfile(std::string_view utf8Text)
{
    if (utf8Text.size() > ProfileSizeLimit)
        return {std::nullopt, "larger than " + std::to_string(ProfileSizeLimit / 1024) + " KiB: no profile"};
    if (std::string error = CheckJsonText(utf8Text); !error.empty())
        return {std::nullopt, error};
    try {
        return {ReadDocument(Json::parse(utf8Text.begin(), utf8Text.end())), {}};
    } catch (const Refusal& refusal) {
        return {std::nullopt, refusal.text};
    } catch (const Json::exception& error) { // the check above has seen the text whole: not expected
        return {std::nullopt, std::string("not JSON: ") + error.what()};
    }
}

std::string WriteProfile(const Config& config)
{
    Json document = Json::object();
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
    return document.dump(2, ' ', false) + "\n";
}

} // namespace Profiles
