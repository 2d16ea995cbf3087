/*
 * Converts hex frame text to bytes and back and computes the checksum that closes a frame.
 * BuildFrame joins the steps: the text is trimmed, split at the delimiter and parsed part by part,
 * and only a fully valid text gets its two CRC bytes. CheckCRC runs the same GetCRC over a
 * complete frame without its last two bytes. No state is kept between calls.
 */
#include <protocol/framecodec.h>

#include <text/numbertext.h>

#include <algorithm>

namespace Module1 {
namespace {

// Only spaces: a hex frame text is the program's own, one space between bytes, and the space is also
// its delimiter. A tab is no part of such a text, around it or inside it (typed numbers, which an
// operator writes, may have tabs around them: NumberText).
std::string_view trimSpaces(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A part may have one digit or leading zeros: "3" and "003" both give 3.
std::optional<std::uint8_t> parseHexByte(std::string_view part)
{
    if (part.empty())
        return std::nullopt;
    unsigned value = 0;
    for (const char c : part) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
        // Tested after each digit, so a long part cannot overflow the sum: "1FF" reaches 511 and
        // is refused.
        if (value > 0xFF)
            return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

std::size_t clampCount(const ByteArray& data, int nums)
{
    if (nums <= 0)
        return 0;
    return std::min(static_cast<std::size_t>(nums), data.size());
}

} // namespace

std::optional<ByteArray> GetByteArrForHexString(std::string_view inHexString, std::string_view Delimiter)
{
    const std::string_view text = trimSpaces(inHexString);
    if (text.empty() || Delimiter.empty())
        return std::nullopt;

    ByteArray bytes;
    bytes.reserve(text.size() / 3 + 1);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(Delimiter, start);
        // Two delimiters in a row give an empty part, which parseHexByte refuses along with the
        // whole text.
        const auto value = parseHexByte(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (!value)
            return std::nullopt;
        bytes.push_back(*value);
        if (end == std::string_view::npos)
            return bytes;
        start = end + Delimiter.size();
    }
}

std::string GetHEXString(const ByteArray& bData)
{
    std::string text;
    // Must return before the reserve below, where 0 x 3 - 1 would wrap to a huge size.
    if (bData.empty())
        return text;
    text.reserve(bData.size() * 3 - 1);
    for (std::size_t i = 0; i < bData.size(); ++i) {
        if (i > 0)
            text.push_back(' ');
        text += NumberText::HexByte(bData[i]);
    }
    return text;
}

// With no bytes covered, the start value remains and both outputs are FF.
void GetCRC(const ByteArray& Data, int Nums, std::uint8_t& crcL, std::uint8_t& crcH)
{
    std::uint16_t c = 0xFFFF;
    const std::size_t count = clampCount(Data, Nums);
    for (std::size_t i = 0; i < count; ++i) {
        c ^= Data[i];
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1U) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001U) : static_cast<std::uint16_t>(c >> 1);
    }
    crcL = static_cast<std::uint8_t>(c & 0xFF);
    crcH = static_cast<std::uint8_t>(c >> 8);
}

bool CheckCRC(const ByteArray& Data, int Nums)
{
    const std::size_t count = clampCount(Data, Nums);
    // One data byte and two CRC bytes are the least that can be checked; this also keeps count - 2
    // from wrapping.
    if (count < 3)
        return false;
    std::uint8_t crcL = 0;
    std::uint8_t crcH = 0;
    GetCRC(Data, static_cast<int>(count - 2), crcL, crcH);
    return crcL == Data[count - 2] && crcH == Data[count - 1];
}

void AppendCRC(ByteArray& frame)
{
    // The old length is kept so that the two added zeros stay out of the CRC. The resize comes
    // before the references to the last two bytes are taken, as it may move the data.
    const int k = static_cast<int>(frame.size());
    frame.resize(frame.size() + 2, 0);
    GetCRC(frame, k, frame[frame.size() - 2], frame[frame.size() - 1]);
}

std::optional<ByteArray> BuildFrame(std::string_view hexText)
{
    auto frame = GetByteArrForHexString(hexText, " ");
    if (frame)
        AppendCRC(*frame);
    return frame;
}

} // namespace Module1
