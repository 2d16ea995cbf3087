#include "statefile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace Sim::StateFile {
namespace {

constexpr std::size_t MaxFileSize = 64 * 1024;

using Json = nlohmann::json;

// The line (from 1) of a byte position in the text.
std::size_t LineAt(const std::string& text, std::size_t position)
{
    const auto end = text.begin() + static_cast<std::ptrdiff_t>(std::min(position, text.size()));
    return 1 + static_cast<std::size_t>(std::count(text.begin(), end, '\n'));
}

// The line on which a name first appears as a JSON string, so a fault found after parsing still names
// its line; 1 when it cannot be found (a name written with escapes).
std::size_t LineOfName(const std::string& text, const std::string& name)
{
    const auto at = text.find('"' + name + '"');
    return at == std::string::npos ? 1 : LineAt(text, at);
}

std::string Fault(std::size_t line, const std::string& what)
{
    return "line " + std::to_string(line) + ": " + what;
}

// The library's words without its own prefix ("[json.exception.parse_error.101] parse error at line 1,
// column 2: "): the position is given as a line, as for every other fault.
std::string ParseFault(const std::string& text, const Json::parse_error& error)
{
    const std::string what = error.what();
    const auto colon = what.find(": ");
    const std::size_t byte = error.byte > 0 ? error.byte - 1 : 0;
    return Fault(LineAt(text, byte), colon == std::string::npos ? what : what.substr(colon + 2));
}

// "0x003C" -> 60; nothing for a name that is no register of the file.
std::optional<std::size_t> registerOfKey(const std::string& key)
{
    if (key.size() < 3 || key.size() > 6 || key[0] != '0' || (key[1] != 'x' && key[1] != 'X'))
        return std::nullopt;
    std::size_t reg = 0;
    for (std::size_t i = 2; i < key.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(key[i])));
        const char* digits = "0123456789abcdef";
        const char* digit = std::strchr(digits, c);
        if (c == '\0' || !digit)
            return std::nullopt;
        reg = reg * 16 + static_cast<std::size_t>(digit - digits);
    }
    if (reg >= RegisterCount)
        return std::nullopt;
    return reg;
}

// Reads the "registers" object into registers; the fault, or the empty text.
std::string ReadRegisters(const std::string& text, const Json& object, Registers& registers)
{
    if (!object.is_object())
        return Fault(LineOfName(text, "registers"), "\"registers\" is not an object");
    for (const auto& [key, value] : object.items()) {
        const std::size_t line = LineOfName(text, key);
        const auto reg = registerOfKey(key);
        if (!reg)
            return Fault(line, "\"" + key + "\" is no register (0x0000..0x0047)");
        if (!value.is_number_integer())
            return Fault(line, "the value of " + key + " is not a whole number");
        const bool inRange = value.is_number_unsigned() ? value.get<std::uint64_t>() <= 65535
                                                        : value.get<std::int64_t>() >= -32768;
        if (!inRange)
            return Fault(line, "the value of " + key + " is not a 16-bit number");
        registers[*reg] = static_cast<std::uint16_t>(value.get<std::int64_t>() & 0xFFFF);
    }
    return {};
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string systemError(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

// Where a symbolic link leads (made absolute from the link's folder), or the path itself for no link.
std::string linkTarget(const std::string& path)
{
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        char target[PATH_MAX];
        const ssize_t size = ::readlink(current.c_str(), target, sizeof target - 1);
        if (size <= 0)
            return current;
        const std::string next(target, static_cast<std::size_t>(size));
        current = next.front() == '/' ? next : folderOf(current) + "/" + next;
    }
    return current;
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool readUpTo(int fd, std::size_t limit, std::string& text)
{
    text.assign(limit, '\0');
    std::size_t size = 0;
    while (size < limit) {
        const ssize_t n = ::read(fd, text.data() + size, limit - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        size += static_cast<std::size_t>(n);
    }
    text.resize(size);
    return true;
}

} // namespace

std::string ToJson(const Registers& registers)
{
    std::string text = "{\n  \"registers\": {\n";
    for (std::size_t reg = 0; reg < registers.size(); ++reg) {
        text += "    \"" + RegisterText(static_cast<std::uint16_t>(reg)) + "\": " + std::to_string(registers[reg]);
        text += reg + 1 < registers.size() ? ",\n" : "\n";
    }
    return text + "  }\n}\n";
}

std::string FromJson(const std::string& text, Registers& registers)
{
    Json document;
    try {
        document = Json::parse(text);
    } catch (const Json::parse_error& error) {
        return ParseFault(text, error);
    }
    const std::string expected = "expected the key \"registers\"";
    if (!document.is_object())
        return Fault(1, expected);
    for (const auto& item : document.items())
        if (item.key() != "registers")
            return Fault(LineOfName(text, item.key()), expected);
    if (!document.contains("registers"))
        return Fault(1, expected);
    Registers read = registers;
    const std::string fault = ReadRegisters(text, document["registers"], read);
    if (fault.empty())
        registers = read;
    return fault;
}

LoadResult Load(const std::string& path)
{
    LoadResult result;
    result.registers = PowerUpRegisters();
    // Never waits: a FIFO or a device in the file's place is refused, not read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            result.error = systemError("cannot read", path);
        return result;
    }
    result.found = true;
    struct stat info{};
    std::string text;
    if (::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode))
        result.error = path + ": not a regular file, not a state file";
    else if (!readUpTo(fd, MaxFileSize + 1, text))
        result.error = systemError("cannot read", path);
    ::close(fd);
    if (result.error.empty() && text.size() > MaxFileSize)
        result.error = path + ": larger than " + std::to_string(MaxFileSize) + " bytes, not a state file";
    if (result.error.empty()) {
        const std::string fault = FromJson(text, result.registers);
        if (!fault.empty())
            result.error = path + ": " + fault;
    }
    return result;
}

std::string Save(const std::string& statePath, const Registers& registers)
{
    // A link stays a link: the file it leads to is the one replaced.
    const std::string path = linkTarget(statePath);
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return systemError("cannot create a file beside", path);
    const bool written = ::fchmod(fd, 0644) == 0 && writeAll(fd, ToJson(registers)) && ::fsync(fd) == 0;
    const std::string writeError = written ? "" : systemError("cannot write", temporary);
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string error = written ? systemError("cannot replace", path) : writeError;
        ::unlink(temporary.c_str());
        return error;
    }
    // The rename itself is only durable once the folder is on disk.
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

} // namespace Sim::StateFile
