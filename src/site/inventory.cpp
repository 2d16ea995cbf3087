/*
 * Turns an inventory text, one switch per line as name, port and an optional address, into
 * entries, writes entries back as such text, and picks entries by name pattern. ReadInventory cuts
 * the text into lines and hands each to ReadLine, which splits it into words, checks them and
 * appends one entry. The first refused line ends the reading and leaves no entries, only a reason
 * and its English wording. WriteInventory tests names with the same SwitchNameProblem as the
 * reader and lists what it leaves out. LimitInventory works on entries alone and keeps their
 * order.
 */
#include <site/inventory.h>

#include <text/numbertext.h>

#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <set>

namespace Site {
namespace {

using OperatorText::Phrase;

// Counted in bytes of UTF-8, not characters: a Chinese character takes three, so 21 of them (63
// bytes) fit. The number is also written out in NameRule and in ReadLine's messages, which have to
// change with it.
constexpr std::size_t NameLimit = 64;
constexpr const char* NameRule =
    "is no switch name (up to 64 bytes of letters, digits, '.', '_' and '-', not beginning with '.' or '-')";
// ReadLine compares a returned problem with this text to choose its message, so SwitchNameProblem
// has to return exactly this constant.
constexpr const char* NoUtf8 = "is no UTF-8 text";

// A line's refusal: its number is the first part.
Phrase Refusal(int number, const char* pattern, const char* englishPattern, std::vector<std::string> parts = {})
{
    // The line number fills %1, so the first string a caller passes in `parts` is %2 in both
    // patterns.
    Phrase phrase{"Site", pattern, englishPattern, {std::to_string(number)}};
    for (std::string& part : parts)
        phrase.parts.emplace_back(std::move(part));
    return phrase;
}

bool IsSpace(char c)
{
    // A newline is missing here because ReadInventory has already split on it. The '\r' lets lines
    // that end in CR LF read like the others.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The line's words, up to a word that begins with '#'.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i]))
            ++i;
        // Only a '#' at the start of a word begins a comment: "sw1 16 # spare" gives two words,
        // while "a#b" stays one word.
        if (i >= line.size() || line[i] == '#')
            break;
        const std::size_t start = i;
        while (i < line.size() && !IsSpace(line[i]))
            ++i;
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The text, decoded strictly (a byte order mark kept as a character); none when it is no UTF-8.
std::optional<QString> Decoded(const std::string& text)
{
    // Stateless makes a sequence cut off at the end of the text an error; a decoder with state
    // would wait for the rest of it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString decoded = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

bool ValidUtf8(const std::string& text)
{
    return Decoded(text).has_value();
}

// Shown in a message: printable ASCII and letters as they are, any other character as \xNN (a byte of
// ASCII or of a text that is no UTF-8) or U+XXXX, so a line with control characters cannot rewrite the
// operator's terminal.
std::string Quoted(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    // Two hexadecimal digits, high half first: the escape character 0x1B becomes \x1B.
    auto byte = [](unsigned value) { return std::string("\\x") + hex[(value >> 4) & 0xF] + hex[value & 0xF]; };
    std::string shown = "'";
    const std::optional<QString> decoded = Decoded(text);
    if (!decoded) {
        for (const char c : text)
            shown += c >= 0x20 && c < 0x7F ? std::string(1, c) : byte(static_cast<unsigned char>(c));
        return shown + "'";
    }
    // Goes by whole code points, so a character outside the 16-bit range is judged once and not as
    // two surrogates. A no-break space is shown as U+00A0, padded to four digits.
    for (const char32_t c : decoded->toUcs4()) {
        if (c >= 0x20 && c < 0x7F)
            shown += static_cast<char>(c);
        else if (c < 0x80)
            shown += byte(c);
        else if (QChar::isLetterOrNumber(c))
            shown += QString::fromUcs4(&c, 1).toStdString();
        else
            shown += "U+" + QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')).toStdString();
    }
    return shown + "'";
}

// Why the line cannot be read; a phrase with no pattern when it can.
Phrase ReadLine(const std::string& text, int number, std::set<std::string>& names, std::vector<InventoryEntry>& entries)
{
    const std::vector<std::string> words = Words(text);
    // An empty or comment line adds no entry and is no error, but it still counts in the line
    // numbers.
    if (words.empty())
        return {};
    if (const std::string problem = SwitchNameProblem(words[0]); !problem.empty())
        return problem == NoUtf8 ? Refusal(number, KT540_TRANSLATE_NOOP("Site", "第 %1 行: %2 不是 UTF-8 文本"),
                                           "line %1: %2 is no UTF-8 text", {Quoted(words[0])})
                                 : Refusal(number,
                                           KT540_TRANSLATE_NOOP("Site", "第 %1 行: %2 不是交换机名称 (至多 64 字节的字母、数字、“.”、“_”和“-”, 不以“.”或“-”开头)"),
                                           "line %1: %2 is no switch name (up to 64 bytes of letters, digits, '.', '_' and '-', not beginning with '.' or '-')",
                                           {Quoted(words[0])});
    // The name has passed SwitchNameProblem by now, so it holds nothing that Quoted would have to
    // escape.
    if (words.size() < 2)
        return Refusal(number, KT540_TRANSLATE_NOOP("Site", "第 %1 行: “%2”没有端口 (名称 端口 [address=N])"),
                       "line %1: '%2' has no port (NAME PORT [address=N])", {words[0]});
    InventoryEntry entry;
    entry.name = words[0];
    entry.line = number;
    const PComm::ParsedPortAddress port = PComm::ParsePortAddress(words[1]);
    if (!port.address)
        // kt540ctl says the parser's own words; the window says what a port is.
        return Refusal(number,
                       KT540_TRANSLATE_NOOP("Site", "第 %1 行: %3 不是端口 (端口是编号如 16、设备文件, 或 rfc2217://主机:端口、tcp://主机:端口)"),
                       "line %1: %2", {port.error, Quoted(words[1])});
    entry.port = *port.address;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Without an '=' the key is the whole word, and the equal sizes below refuse a bare
        // "address". With "address=5" the key is 7 bytes long and the value starts at byte 8.
        const std::string key = word.substr(0, word.find('='));
        if (key != "address" || word.size() == key.size())
            return Refusal(number, KT540_TRANSLATE_NOOP("Site", "第 %1 行: %2 不是交换机的选项 (address=N)"),
                           "line %1: %2 is no option of a switch (address=N)", {Quoted(word)});
        if (entry.address)
            return Refusal(number, KT540_TRANSLATE_NOOP("Site", "第 %1 行: 地址给出了两次"), "line %1: address is given twice");
        const std::string value = word.substr(key.size() + 1);
        const auto parsed = NumberText::ReadNumber(value, 0, 247);
        // The separate test for '.' refuses a value such as "5.0", whatever ReadNumber makes of
        // it, since only whole numbers are taken.
        if (parsed.error != NumberText::NumberError::None || value.find('.') != std::string::npos)
            return Refusal(number, KT540_TRANSLATE_NOOP("Site", "第 %1 行: address=%2: 地址是 0 到 247 的整数"),
                           "line %1: address=%2: the address is a whole number from 0 to 247", {Quoted(value)});
        entry.address = static_cast<std::uint8_t>(parsed.value);
    }
    // Names are compared byte for byte, so "Pump" and "pump" are two switches.
    if (!names.insert(entry.name).second)
        return Refusal(number, KT540_TRANSLATE_NOOP("Site", "第 %1 行: “%2”重复命名"), "line %1: '%2' is named twice", {entry.name});
    entries.push_back(entry);
    return {};
}

} // namespace

std::string SwitchNameProblem(const std::string& name)
{
    // An empty result means the name is usable. Length and first character are tested before the
    // decoding, so an overlong name that is also no UTF-8 gets the rule as its answer.
    const char* rule = NameRule;
    if (name.empty() || name.size() > NameLimit || name[0] == '.' || name[0] == '-')
        return rule;
    if (!ValidUtf8(name))
        return NoUtf8;
    // Letters and digits of any script (一号泵房), nothing that a terminal or a file system treats apart.
    for (const char32_t c : Decoded(name)->toUcs4()) {
        // ASCII is tested by range and the Unicode tables are asked only from 0x80 up. Spaces,
        // slashes, '#', ',' and '*' are thereby refused, which keeps a name one word in the file
        // and distinct from the pattern syntax of LimitInventory.
        const bool allowed = c == U'.' || c == U'_' || c == U'-'
                             || (c < 0x80 ? (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')
                                          : QChar::isLetterOrNumber(c));
        if (!allowed)
            return rule;
    }
    return {};
}

Inventory ReadInventory(const std::string& text)
{
    Inventory inventory;
    std::set<std::string> names;
    // Skips a byte order mark at the start, which would otherwise become part of the first name
    // and have it refused.
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // The `<=` lets a last line without a newline be read and the loop still end: for "a 1\n" (4
    // bytes) start goes 0, 4, 5, with an empty second line at 4.
    for (int number = 1; start <= text.size(); ++number) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (line.find('\0') != std::string::npos)
            inventory.reason = Refusal(number, KT540_TRANSLATE_NOOP("Site", "第 %1 行: 有 NUL 字节 (这不是文本文件)"),
                                       "line %1: a NUL byte (this is no text file)");
        else
            inventory.reason = ReadLine(line, number, names, inventory.entries);
        // `reason` is overwritten for each line, so an empty pattern here means this line was
        // accepted, and after the last line that none was refused.
        if (*inventory.reason.pattern != '\0') {
            inventory.error = OperatorText::InEnglish(inventory.reason);
            break;
        }
        start = end + 1;
    }
    // All or nothing: a caller never gets the entries that stood before the bad line.
    if (!inventory.error.empty())
        inventory.entries.clear();
    return inventory;
}

WrittenInventory WriteInventory(const std::vector<InventoryEntry>& entries)
{
    struct Line
    {
        std::string name;
        std::string port;
        std::string options;
    };
    // The heading is a line like the others, so it counts in the column widths; its leading '#'
    // makes ReadInventory pass over it.
    std::vector<Line> lines = {{"# name", "port", "options"}};
    WrittenInventory written;
    for (const InventoryEntry& entry : entries) {
        const std::string port = PComm::PortAddressText(entry.port);
        // A port text with white space would be read back as several words, and one beginning with
        // '#' as a comment, so such an entry is skipped.
        const bool portFits = !port.empty() && port.find_first_of(" \t\r\n\v\f") == std::string::npos && port[0] != '#';
        if (!SwitchNameProblem(entry.name).empty() || !portFits) {
            written.skipped.push_back(entry.name);
            continue;
        }
        lines.push_back({entry.name, port, entry.address ? "address=" + std::to_string(*entry.address) : std::string()});
    }
    std::size_t nameWidth = 0;
    std::size_t portWidth = 0;
    for (const Line& line : lines) {
        nameWidth = std::max(nameWidth, line.name.size());
        portWidth = std::max(portWidth, line.port.size());
    }
    for (const Line& line : lines) {
        // Pads to the widest name plus two spaces: with a width of 6, "sw1" is followed by 5
        // spaces. The port is padded only when options follow, so no line ends in spaces.
        std::string text = line.name + std::string(nameWidth - line.name.size() + 2, ' ') + line.port;
        if (!line.options.empty())
            text += std::string(portWidth - line.port.size() + 2, ' ') + line.options;
        written.text += text + "\n";
    }
    return written;
}

Limited LimitInventory(const std::vector<InventoryEntry>& entries, const std::string& patterns)
{
    Limited limited;
    std::vector<QRegularExpression> expressions;
    // Patterns are separated by commas, and blank ones are dropped: "a, ,b" gives two. The
    // converted expression is anchored, so "pump" matches only that name and "pump-*" is needed
    // for "pump-1".
    for (const QString& pattern : QString::fromStdString(patterns).split(QLatin1Char(',')))
        if (!pattern.trimmed().isEmpty())
            expressions.emplace_back(QRegularExpression::wildcardToRegularExpression(pattern.trimmed()));
    if (expressions.empty()) {
        limited.error = "--limit: give a name or a pattern such as 'pump-*'";
        return limited;
    }
    for (const InventoryEntry& entry : entries) {
        const QString name = QString::fromStdString(entry.name);
        for (const QRegularExpression& expression : expressions)
            if (expression.isValid() && expression.match(name).hasMatch()) {
                limited.entries.push_back(entry);
                // Stops at the first match, so an entry that fits several patterns is taken once.
                break;
            }
    }
    if (limited.entries.empty())
        limited.error = "--limit '" + patterns + "' matches no switch of the inventory";
    return limited;
}

} // namespace Site
