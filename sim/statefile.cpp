#include "statefile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace Sim::StateFile {
namespace {

constexpr std::size_t MaxFileSize = 64 * 1024;

// A reader for the one shape of JSON that the state file has; it names the line of the first fault.
class Reader
{
public:
    explicit Reader(const std::string& text) : m_text(text) {}

    std::string error() const { return m_error; }
    bool failed() const { return !m_error.empty(); }

    bool accept(char c)
    {
        skipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    void expect(char c)
    {
        if (!failed() && !accept(c))
            fail(std::string("expected '") + c + "'");
    }

    std::string string()
    {
        expect('"');
        std::string value;
        while (!failed() && m_pos < m_text.size() && m_text[m_pos] != '"') {
            if (m_text[m_pos] == '\\' || m_text[m_pos] == '\n')
                fail("unexpected character in a name");
            value += m_text[m_pos++];
        }
        expect('"');
        return value;
    }

    long integer()
    {
        skipBlanks();
        const std::size_t start = m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '-')
            ++m_pos;
        while (m_pos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos])) && m_pos - start < 7)
            ++m_pos;
        const std::string digits = m_text.substr(start, m_pos - start);
        const bool isNumber = !digits.empty() && digits != "-";
        if (!isNumber || (m_pos < m_text.size() && std::strchr("0123456789.eE", m_text[m_pos]))) {
            fail("expected a whole number");
            return 0;
        }
        return std::stol(digits);
    }

    void end()
    {
        skipBlanks();
        if (!failed() && m_pos != m_text.size())
            fail("unexpected text after the end");
    }

    void fail(const std::string& what)
    {
        if (failed())
            return;
        const auto line = 1 + std::count(m_text.begin(), m_text.begin() + static_cast<long>(m_pos), '\n');
        m_error = "line " + std::to_string(line) + ": " + what;
    }

private:
    void skipBlanks()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
    std::string m_error;
};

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

void readRegisters(Reader& in, Registers& registers)
{
    in.expect('{');
    if (in.accept('}'))
        return;
    do {
        const std::string key = in.string();
        in.expect(':');
        const long value = in.integer();
        if (in.failed())
            return;
        const auto reg = registerOfKey(key);
        if (!reg)
            return in.fail("\"" + key + "\" is no register (0x0000..0x0047)");
        if (value < -32768 || value > 65535)
            return in.fail("the value of " + key + " is not a 16-bit number");
        registers[*reg] = static_cast<std::uint16_t>(value & 0xFFFF);
    } while (in.accept(','));
    in.expect('}');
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
    Reader in(text);
    Registers read = registers;
    in.expect('{');
    const std::string key = in.string();
    if (!in.failed() && key != "registers")
        in.fail("expected the key \"registers\"");
    in.expect(':');
    if (!in.failed())
        readRegisters(in, read);
    in.expect('}');
    in.end();
    if (!in.failed())
        registers = read;
    return in.error();
}

LoadResult Load(const std::string& path)
{
    LoadResult result;
    result.registers = PowerUpRegisters();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            result.error = systemError("cannot read", path);
        return result;
    }
    result.found = true;
    std::string text;
    if (!readUpTo(fd, MaxFileSize + 1, text))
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

std::string Save(const std::string& path, const Registers& registers)
{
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
