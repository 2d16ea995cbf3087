#include <text/numbertext.h>

#include <text/operatortext.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace NumberText {
namespace {

// Beyond this the digits only tell that the number is too large; keeps the sum far from overflow.
constexpr std::int64_t MagnitudeCap = 10'000'000'000'000'000;

// A full-width form (three UTF-8 bytes) as typed by a Chinese input method, as its ASCII twin.
std::optional<char> asciiOfWideForm(std::string_view bytes)
{
    if (bytes == "\xE3\x80\x80") // ideographic space
        return ' ';
    if (bytes.size() != 3 || bytes[0] != '\xEF' || bytes[1] != '\xBC')
        return std::nullopt;
    const auto last = static_cast<unsigned char>(bytes[2]);
    if (last >= 0x90 && last <= 0x99)
        return static_cast<char>('0' + (last - 0x90));
    switch (last) {
    case 0x8B:
        return '+';
    case 0x8D:
        return '-';
    case 0x8E:
        return '.';
    default:
        return std::nullopt;
    }
}

std::optional<std::string> toAscii(std::string_view text)
{
    std::string ascii;
    ascii.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ascii += text[i++];
            continue;
        }
        const auto twin = asciiOfWideForm(text.substr(i, 3));
        if (!twin)
            return std::nullopt;
        ascii += *twin;
        i += 3;
    }
    return ascii;
}

// What an operator may type around a number: spaces and tabs (an ideographic space has become a space).
// The hex frame codec trims only spaces: its texts are composed by the program, one space between bytes.
std::string_view trimTypedBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view takeDigits(std::string_view& text)
{
    const auto end = std::find_if_not(text.begin(), text.end(), isDigit);
    const auto count = static_cast<std::size_t>(end - text.begin());
    const std::string_view digits = text.substr(0, count);
    text.remove_prefix(count);
    return digits;
}

// Saturates at MagnitudeCap, so that a text of any length stays a valid (too large) number.
std::int64_t magnitudeOf(std::string_view digits)
{
    std::int64_t magnitude = 0;
    for (const char c : digits) {
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > MagnitudeCap)
            return MagnitudeCap + 1;
    }
    return magnitude;
}

// Rounds to nearest, a half to the even neighbour: only the fraction's digits decide.
bool roundsUp(std::int64_t whole, std::string_view fraction)
{
    if (fraction.empty() || fraction[0] < '5')
        return false;
    if (fraction[0] > '5')
        return true;
    const bool moreThanHalf = fraction.find_first_not_of('0', 1) != std::string_view::npos;
    return moreThanHalf || whole % 2 != 0;
}

} // namespace

ParsedNumber ReadNumber(std::string_view utf8Text, std::int64_t minValue, std::int64_t maxValue)
{
    const ParsedNumber notANumber{NumberError::NotANumber, 0};
    const auto ascii = toAscii(utf8Text);
    if (!ascii)
        return notANumber;

    std::string_view rest = trimTypedBlanks(*ascii);
    const bool negative = !rest.empty() && rest.front() == '-';
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+'))
        rest.remove_prefix(1);
    const std::string_view whole = takeDigits(rest);
    std::string_view fraction;
    if (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        fraction = takeDigits(rest);
    }
    if (!rest.empty() || (whole.empty() && fraction.empty()))
        return notANumber;

    std::int64_t magnitude = magnitudeOf(whole);
    if (magnitude <= MagnitudeCap && roundsUp(magnitude, fraction))
        ++magnitude;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (magnitude > MagnitudeCap || value < minValue || value > maxValue)
        return {NumberError::OutOfRange, 0};
    return {NumberError::None, value};
}

std::string RangeMessage(std::int64_t minValue, std::int64_t maxValue, const OperatorText::Translate& translate)
{
    const char* const pattern = KT540_TRANSLATE_NOOP("NumberText", "请输入 %1 到 %2 之间的数值");
    return OperatorText::Fill(translate("NumberText", pattern), {std::to_string(minValue), std::to_string(maxValue)});
}

std::string HexByte(std::uint8_t value)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    return {Digits[value >> 4], Digits[value & 0x0F]};
}

std::string TenthsText(std::int32_t tenths)
{
    const std::string sign = tenths < 0 ? "-" : "";
    const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(tenths));
    std::string text = sign + std::to_string(magnitude / 10);
    if (magnitude % 10 != 0)
        text += "." + std::to_string(magnitude % 10);
    return text;
}

} // namespace NumberText
