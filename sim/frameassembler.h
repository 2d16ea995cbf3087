#pragma once
// Cutting the bytes of the line into frames, as a Modbus RTU device does: a frame ends when the line has
// been silent for 3.5 character times (11 bits each: 8 data bits, start and two stop bits) at the switch's
// rate, rounded up to whole milliseconds and never below 2 ms.

#include <protocol/framecodec.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace Sim {

struct ReceivedFrame
{
    Module1::ByteArray bytes; // at most FrameAssembler::MaxFrameBytes
    std::size_t dropped = 0;  // bytes beyond those, counted but not kept
};

class FrameAssembler
{
public:
    // The longest Modbus RTU frame; anything longer is garbage and is not kept.
    static constexpr std::size_t MaxFrameBytes = 256;

    static std::uint32_t SilenceForRate(std::uint32_t bitsPerSecond);

    explicit FrameAssembler(std::uint32_t silenceMs) : m_silenceMs(silenceMs) {}

    void Feed(const std::uint8_t* data, std::size_t size, std::uint64_t nowMs);
    // The frame whose closing silence has passed by nowMs, if any.
    std::optional<ReceivedFrame> Take(std::uint64_t nowMs);
    // When the frame being received will be complete if no further byte arrives.
    std::optional<std::uint64_t> DueAtMs() const;
    std::uint32_t SilenceMs() const { return m_silenceMs; }

private:
    std::uint32_t m_silenceMs;
    ReceivedFrame m_frame;
    std::uint64_t m_lastByteMs = 0;
};

// Requests that came back to back without the silence between them, cut at the length that each
// function code gives (03 and 06: 8 bytes, 16: 9 + byte count). A piece that is no whole request with a
// valid CRC is left joined to the rest, which then fails its CRC check as a whole.
std::vector<Module1::ByteArray> SplitRequests(const Module1::ByteArray& bytes);

} // namespace Sim
