/*
 * Finds the reply to a request in a stream of received bytes that may hold other bytes around it.
 * ExpectedReply derives from the request how its answer must begin and how long it is; FindReply
 * then tries each position until one could be that answer. It keeps no state, so a caller passes
 * all bytes received so far each time.
 */
#include "replyframing.h"

#include <algorithm>

namespace Ctl {
namespace {

constexpr std::size_t ReadHeadLength = 3;  // address, function, byte count
constexpr std::size_t WriteHeadLength = 6; // address, function, register, quantity or value
constexpr std::size_t CrcLength = 2;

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
    // An exception carries the function code with its high bit set, so 03 comes back as 83; only
    // the address is then left to match.
    const bool exception = available >= 2 && expected.head.size() >= 2 && bytes[at + 1] == (expected.head[1] | MODBUS_EXCEPTION_BIT);
    const std::size_t headToMatch = exception ? 1 : expected.head.size();
    for (std::size_t i = 0; i < std::min(available, headToMatch); ++i)
        if (bytes[at + i] != expected.head[i])
            return {Status::Incomplete, false, 0};
    const std::size_t length = exception ? ExceptionLength : expected.length;
    // What has arrived fits so far, so more bytes must decide.
    if (available < length)
        return {Status::Incomplete, true, length};
    const Module1::ByteArray frame(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + length));
    if (!Module1::CheckCRC(frame, static_cast<int>(length)))
        return {Status::Incomplete, false, 0};
    return {exception ? Status::Exception : Status::Reply, true, length};
}

} // namespace

Expectation ExpectedReply(const Module1::ByteArray& request)
{
    if (request.size() >= WriteHeadLength && request[1] == MODBUS_FC_READ_HOLDING_REGISTERS) {
        // For 2 registers the byte count is 4 and the whole reply 3 + 4 + 2 = 9 bytes.
        const std::size_t quantity = static_cast<std::size_t>(request[4] << 8 | request[5]);
        const auto byteCount = static_cast<std::uint8_t>(2 * quantity);
        return {{request[0], request[1], byteCount}, ReadHeadLength + 2 * quantity + CrcLength};
    }
    const std::size_t head = std::min(request.size(), WriteHeadLength);
    return {Module1::ByteArray(request.begin(), request.begin() + static_cast<long>(head)), WriteHeadLength + CrcLength};
}

FrameSearch FindReply(const Module1::ByteArray& received, const Expectation& expected)
{
    for (std::size_t at = 0; at < received.size(); ++at) {
        const Candidate candidate = CandidateAt(received, at, expected);
        if (!candidate.possible)
            continue;
        // The earliest possible start wins, even an incomplete one; if its CRC fails later, the
        // search moves past it.
        return {candidate.status, at, candidate.status == Status::Incomplete ? 0 : candidate.length};
    }
    return {Status::Incomplete, received.size(), 0};
}

} // namespace Ctl
