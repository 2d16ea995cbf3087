/*
 * Gathers received bytes into one pending frame and releases it once the line has been silent long
 * enough. Feed appends bytes and restarts the silence; Take asks DueAtMs for the deadline and
 * empties the store when it has passed. Feed does not check the deadline, so Take must run before
 * later bytes are fed, or they join the old frame.
 */
#include "frameassembler.h"

#include <protocol/modbus.h>

#include <algorithm>
#include <utility>

namespace Sim {
namespace {

constexpr std::uint32_t BitsPerCharacter = 11;
constexpr std::uint32_t MinSilenceMs = 2;

// The length of the request that begins at bytes[at], or 0 when its function code does not tell.
std::size_t RequestLength(const Module1::ByteArray& bytes, std::size_t at)
{
    // The caller keeps at below the size, so the unsigned subtraction cannot wrap.
    if (bytes.size() - at < 2)
        return 0;
    switch (bytes[at + 1]) {
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
        return 8;
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        // The byte count is at offset 6: two registers give 4, so 9 + 4 = 13 bytes.
        return bytes.size() - at >= 7 ? 9u + bytes[at + 6] : 0;
    default:
        return 0;
    }
}

} // namespace

std::uint32_t FrameAssembler::SilenceForRate(std::uint32_t bitsPerSecond)
{
    if (bitsPerSecond == 0)
        return MinSilenceMs;
    const std::uint64_t bitTimes = std::uint64_t{35} * BitsPerCharacter * 1000; // 3.5 characters, in ms * rate
    // At 9600 bit/s this is 385000 / 96000, about 4.01, rounded up to 5.
    const auto ms = static_cast<std::uint32_t>((bitTimes + 10ull * bitsPerSecond - 1) / (10ull * bitsPerSecond));
    return std::max(ms, MinSilenceMs);
}

void FrameAssembler::Feed(const std::uint8_t* data, std::size_t size, std::uint64_t nowMs)
{
    if (size == 0)
        return;
    const std::size_t room = MaxFrameBytes - m_frame.bytes.size();
    const std::size_t kept = std::min(room, size);
    m_frame.bytes.insert(m_frame.bytes.end(), data, data + kept);
    m_frame.dropped += size - kept;
    // Dropped bytes restart the silence too, so an overlong burst stays one frame.
    m_lastByteMs = nowMs;
}

std::optional<ReceivedFrame> FrameAssembler::Take(std::uint64_t nowMs)
{
    const auto due = DueAtMs();
    if (!due || nowMs < *due)
        return std::nullopt;
    return std::exchange(m_frame, ReceivedFrame{});
}

std::optional<std::uint64_t> FrameAssembler::DueAtMs() const
{
    if (m_frame.bytes.empty())
        return std::nullopt;
    return m_lastByteMs + m_silenceMs;
}

std::vector<Module1::ByteArray> SplitRequests(const Module1::ByteArray& bytes)
{
    auto slice = [&bytes](std::size_t from, std::size_t to) {
        return Module1::ByteArray(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
    };
    std::vector<Module1::ByteArray> requests;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = RequestLength(bytes, at);
        Module1::ByteArray piece = slice(at, bytes.size());
        // A request that fills the rest exactly needs no cut: piece already holds it.
        if (length > 0 && at + length < bytes.size()) {
            Module1::ByteArray request = slice(at, at + length);
            if (Module1::CheckCRC(request, static_cast<int>(length)))
                piece = std::move(request);
        }
        at += piece.size();
        requests.push_back(std::move(piece));
    }
    return requests;
}

} // namespace Sim
