/*
 * Builds Modbus RTU requests without their CRC, derives from a request what its reply must look
 * like, and finds that reply in the bytes received. ExpectedReply turns the request into an
 * Expectation, and FindReply tests it at successive offsets through CandidateAt. RegistersOf then
 * unpacks the values of a read reply, while DescribeStray puts into words bytes that gave no
 * reply. No state is kept between calls, so each search needs the whole buffer collected so far.
 */
#include <protocol/modbusrtu.h>

#include <text/numbertext.h>

#include <algorithm>
#include <cmath>

namespace Rtu {
namespace {

constexpr std::size_t ReadHeadLength = 3;  // address, function, byte count
constexpr std::size_t WriteHeadLength = 6; // address, function, register, quantity or value
constexpr std::size_t CrcLength = 2;
constexpr std::uint8_t ReadInputRegisters = 0x04; // never sent here, but what another device may answer with

using Status = FrameSearch::Status;

struct Candidate
{
    Status status; // Incomplete: the bytes so far may still be the frame
    bool possible; // false: no frame starts here
    std::size_t length;
};

// Whether a frame can start at `at`, and how long it is.
Candidate CandidateAt(const Module1::ByteArray& bytes, std::size_t at, const Expectation& expected)
{
    const std::size_t available = bytes.size() - at;
    // An exception reply shares only the address with the expected head, since its function byte
    // has the top bit added. With a single byte at hand the two kinds cannot be told apart yet, so
    // the normal head is assumed.
    const bool exception = available >= 2 && expected.head.size() >= 2 && bytes[at + 1] == (expected.head[1] | MODBUS_EXCEPTION_BIT);
    const std::size_t headToMatch = exception ? 1 : expected.head.size();
    // Comparing only the bytes present lets a matching prefix pass as a possible start.
    for (std::size_t i = 0; i < std::min(available, headToMatch); ++i)
        if (bytes[at + i] != expected.head[i])
            return {Status::Incomplete, false, 0};
    const std::size_t length = exception ? ExceptionLength : expected.length;
    if (available < length)
        return {Status::Incomplete, true, length};
    const Module1::ByteArray frame(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + length));
    // A bad CRC at full length rules out this offset only; FindReply goes on with the next one.
    if (!Module1::CheckCRC(frame, static_cast<int>(length)))
        return {Status::Incomplete, false, 0};
    return {exception ? Status::Exception : Status::Reply, true, length};
}

// The length of a frame of any address that starts at `at`, by its function; 0 when it cannot be told.
std::size_t FrameLengthAt(const Module1::ByteArray& bytes, std::size_t at)
{
    if (at + 2 > bytes.size())
        return 0;
    const std::uint8_t function = bytes[at + 1];
    if (function & MODBUS_EXCEPTION_BIT)
        return ExceptionLength;
    // The byte count is the third byte, so the length stays unknown until that has arrived. A
    // count of 8 gives 3 + 8 + 2 = 13.
    if (function == MODBUS_FC_READ_HOLDING_REGISTERS || function == ReadInputRegisters)
        return at + ReadHeadLength <= bytes.size() ? ReadHeadLength + bytes[at + 2] + CrcLength : 0;
    if (function == MODBUS_FC_WRITE_SINGLE_REGISTER || function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS)
        return WriteHeadLength + CrcLength;
    return 0;
}

// Expects a frame with a good CRC and an expected head of at least two bytes, as DescribeStray
// ensures. The tests run from address to function to content, so each message may take the earlier
// fields as matching.
std::string HowItDiffers(const Module1::ByteArray& frame, const Expectation& expected)
{
    using NumberText::HexByte;
    if (frame.size() == expected.length && std::equal(expected.head.begin(), expected.head.end(), frame.begin()))
        return "a reply broken by a pause within it";
    if (frame[0] != expected.head[0])
        return "a reply from address " + HexByte(frame[0]) + " (asked: " + HexByte(expected.head[0]) + ")";
    // Without the exception bit, 86 is reported as function 06, the one it answers.
    const auto function = static_cast<std::uint8_t>(frame[1] & ~MODBUS_EXCEPTION_BIT);
    if (function != expected.head[1])
        return "a reply to function " + HexByte(function) + " (asked: " + HexByte(expected.head[1]) + ")";
    if (frame[1] & MODBUS_EXCEPTION_BIT) // the exception this request may get, but cut by a pause
        return "an exception reply broken by a pause within it";
    if (function == MODBUS_FC_READ_HOLDING_REGISTERS && expected.head.size() > 2)
        return "a reply of " + std::to_string(frame[2]) + " data bytes (asked for " + std::to_string(expected.head[2]) + ")";
    return "an echo that differs from the request";
}

// Register words travel high byte first: 0x0102 becomes 01 02. RegistersOf reads them back in the
// same order.
void AppendWord(Module1::ByteArray& bytes, std::uint16_t word)
{
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

} // namespace

Module1::ByteArray ReadRequest(std::uint8_t address, std::uint16_t start, std::uint16_t count)
{
    Module1::ByteArray request{address, MODBUS_FC_READ_HOLDING_REGISTERS};
    AppendWord(request, start);
    AppendWord(request, count);
    return request;
}

Module1::ByteArray WriteOneRequest(std::uint8_t address, std::uint16_t reg, std::uint16_t value)
{
    Module1::ByteArray request{address, MODBUS_FC_WRITE_SINGLE_REGISTER};
    AppendWord(request, reg);
    AppendWord(request, value);
    return request;
}

// The byte count has one byte, so the values must stay within MODBUS_MAX_WRITE_REGISTERS, which is
// not checked here: 123 values give 246.
Module1::ByteArray WriteManyRequest(std::uint8_t address, std::uint16_t start, const std::vector<std::uint16_t>& values)
{
    const auto quantity = static_cast<std::uint16_t>(values.size());
    Module1::ByteArray request{address, MODBUS_FC_WRITE_MULTIPLE_REGISTERS};
    AppendWord(request, start);
    AppendWord(request, quantity);
    request.push_back(static_cast<std::uint8_t>(2 * quantity));
    for (const std::uint16_t value : values)
        AppendWord(request, value);
    return request;
}

std::vector<std::uint16_t> RegistersOf(const Module1::ByteArray& reply)
{
    std::vector<std::uint16_t> values;
    if (reply.size() < ReadHeadLength)
        return values;
    // Takes the smaller of what the byte count claims and what is there. A reply with 4 data bytes
    // and its CRC has 9 bytes: min(2, 3) = 2, so the CRC is not read as a register, and a
    // truncated reply yields fewer values.
    const std::size_t count = std::min<std::size_t>(reply[2] / 2, (reply.size() - ReadHeadLength) / 2);
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(static_cast<std::uint16_t>(reply[3 + 2 * i] << 8 | reply[4 + 2 * i]));
    return values;
}

double LineTimeMs(std::size_t bytes, std::uint32_t rate)
{
    // Rate 0 gives 0 instead of a division by zero; 8 bytes at 9600 take about 9.2 ms.
    return rate == 0 ? 0.0 : static_cast<double>(bytes) * BitsPerCharacter * 1000.0 / rate;
}

std::uint32_t GapMs(std::uint32_t rate)
{
    // At 1200 bit/s, 3.5 characters take 32.08 ms, rounded up to 33; at 9600 the result would be
    // 5, so the floor of 20 applies.
    return std::max(GapFloorMs, static_cast<std::uint32_t>(std::ceil(LineTimeMs(1, rate) * 3.5)));
}

std::string DescribeStray(const Module1::ByteArray& stray, const Expectation& expected)
{
    // The code below reads the first two head bytes, so a shorter head gets only a count.
    if (expected.head.size() < 2)
        return std::to_string(stray.size()) + " bytes";
    // A frame with a good CRC at any offset says the most, so it is sought before the weaker clue
    // of a matching address and function.
    for (std::size_t at = 0; at < stray.size(); ++at) {
        const std::size_t length = FrameLengthAt(stray, at);
        if (length == 0 || at + length > stray.size())
            continue;
        const Module1::ByteArray frame(stray.begin() + static_cast<long>(at), stray.begin() + static_cast<long>(at + length));
        if (Module1::CheckCRC(frame, static_cast<int>(length)))
            return HowItDiffers(frame, expected);
    }
    const auto head = std::search(stray.begin(), stray.end(), expected.head.begin(), expected.head.begin() + 2);
    if (head != stray.end())
        return "a reply with a bad CRC";
    return std::to_string(stray.size()) + (stray.size() == 1 ? " byte that forms" : " bytes that form") + " no Modbus frame";
}

Expectation ExpectedReply(const Module1::ByteArray& request)
{
    if (request.size() >= WriteHeadLength && request[1] == MODBUS_FC_READ_HOLDING_REGISTERS) {
        // Two registers give byte count 4 and length 3 + 4 + 2 = 9.
        const std::size_t quantity = static_cast<std::size_t>(request[4] << 8 | request[5]);
        const auto byteCount = static_cast<std::uint8_t>(2 * quantity);
        return {{request[0], request[1], byteCount}, ReadHeadLength + 2 * quantity + CrcLength};
    }
    // The first six bytes are a whole single-register request, but leave out the byte count and
    // values of a multiple write.
    const std::size_t head = std::min(request.size(), WriteHeadLength);
    return {Module1::ByteArray(request.begin(), request.begin() + static_cast<long>(head)), WriteHeadLength + CrcLength};
}

FrameSearch FindReply(const Module1::ByteArray& received, const Expectation& expected)
{
    for (std::size_t at = 0; at < received.size(); ++at) {
        const Candidate candidate = CandidateAt(received, at, expected);
        if (!candidate.possible)
            continue;
        // The first possible start ends the search, even while incomplete; later offsets are tried
        // once it has failed, on a later call with more bytes.
        return {candidate.status, at, candidate.status == Status::Incomplete ? 0 : candidate.length};
    }
    // No offset can start the reply, so all bytes count as skipped; empty input gives 0.
    return {Status::Incomplete, received.size(), 0};
}

} // namespace Rtu
