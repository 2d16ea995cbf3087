/*
 * Computes when reply bytes may be written. Plan fixes the start of each transmission; DueBy and
 * NextDueUs then turn a start into byte counts and deadlines. When paced, m_lineFreeUs carries the
 * end of one plan into the next, so replies to successive requests do not overlap.
 */
#include "linetiming.h"

#include "frameassembler.h"

#include <algorithm>

namespace Sim {
namespace {

constexpr std::uint64_t BitsPerCharacter = 11;
constexpr std::uint64_t UsPerSecond = 1000000;

} // namespace

LineTiming::LineTiming(std::uint32_t bitsPerSecond, bool paced)
    : m_rate(std::max<std::uint32_t>(bitsPerSecond, 1))
    , m_paced(paced)
    // The silence that the switch's receiver waits for, as it cuts frames.
    , m_silenceUs(std::uint64_t{FrameAssembler::SilenceForRate(bitsPerSecond)} * 1000)
{
}

std::uint64_t LineTiming::CharactersUs(std::size_t count) const
{
    const std::uint64_t bitUs = std::uint64_t{count} * BitsPerCharacter * UsPerSecond;
    // Rounds up: one character at 9600 bit/s takes 1145.8, so 1146.
    return (bitUs + m_rate - 1) / m_rate;
}

std::vector<std::uint64_t> LineTiming::Plan(const std::vector<Transmission>& replies, std::uint64_t takenUs,
                                            std::uint64_t firstByteUs, std::size_t requestBytes)
{
    std::vector<std::uint64_t> starts;
    std::uint64_t at = takenUs;
    // For 8 bytes at 9600 bit/s, the first reply starts no earlier than 9167 + 5000 = 14167 after
    // the first byte.
    if (m_paced)
        at = std::max({at, firstByteUs + CharactersUs(requestBytes) + m_silenceUs, m_lineFreeUs});
    for (const Transmission& transmission : replies) {
        at += std::uint64_t{transmission.afterMs} * 1000;
        starts.push_back(at);
        if (m_paced)
            at += CharactersUs(transmission.bytes.size());
    }
    // With no replies the line was not used, so the earlier value stands.
    if (m_paced && !replies.empty())
        m_lineFreeUs = at;
    return starts;
}

std::size_t LineTiming::DueBy(std::uint64_t startUs, std::size_t size, std::uint64_t nowUs) const
{
    if (nowUs < startUs)
        return 0;
    if (!m_paced)
        return size;
    // Whole characters since the start: the k-th is due at startUs + CharactersUs(k), never earlier.
    const std::uint64_t characters = (nowUs - startUs) * m_rate / (BitsPerCharacter * UsPerSecond);
    return static_cast<std::size_t>(std::min<std::uint64_t>(characters, size));
}

std::uint64_t LineTiming::NextDueUs(std::uint64_t startUs, std::size_t written) const
{
    // A byte is due when its character ends, hence written + 1: the first byte waits one full
    // character time.
    return m_paced ? startUs + CharactersUs(written + 1) : startUs;
}

} // namespace Sim
