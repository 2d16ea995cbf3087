#pragma once
// The profile file: a switch's configuration as JSON that other tools can write too.
//
// {
//   "format": "kt540-profile/1",
//   "ports": {"slave": {"baud": 9600, "stop_bits": "1.0", "parity": "NONE", "byte_length": "8b",
//                       "overflow_time": 3}, "master1": {...}, ...},
//   "switch": {"work_mode": "收完再发", "slave_timeout": -7},
//   "readings": {"temperature": 25.3, "module_temperature": 31.0, "device_id": 0}
// }
//
// Written with every port and key, in this order. Read with any subset: a missing port or key is left
// as it is; "readings" is ignored. Everything else is checked before anything is sent: a key given twice,
// bytes after the document, a NUL byte or UTF-16 text refuse the whole profile. A value is read as the
// switch may hold it (an index as a number, 57600), so that what save wrote is read back; whether it may
// be written is the apply's question (Unwritable).

#include <profiles/plan.h>
#include <text/operatortext.h>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace Profiles {

constexpr const char* ProfileFormat = "kt540-profile/1";

// A profile as save writes it is under 2 KiB. 64 KiB leaves room for any layout by hand and keeps a file
// that is no profile (a log, an image, an endless device) from being read whole.
constexpr std::size_t ProfileSizeLimit = 64 * 1024;

struct ProfileRead
{
    std::optional<Device::Config> config;
    std::string error; // names the key, or the line and column of a syntax error (kt540ctl's English)
    OperatorText::Phrase reason; // the same for the window, in its language
};

ProfileRead ReadProfile(std::string_view utf8Text);

using Json = nlohmann::ordered_json;

// A value as a profile holds it: a list's words, or a number.
Json ValueJson(const Device::Setting& setting, Device::Value value);

// The configuration as a profile's document.
Json ProfileJson(const Device::Config& config);
// The configuration as a profile (UTF-8, two-space indents, a final line break).
std::string WriteProfile(const Device::Config& config);

} // namespace Profiles
