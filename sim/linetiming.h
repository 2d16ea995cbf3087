#pragma once
// When the switch's replies go out on its line. Unpaced, a reply is written as soon as it is due, all at
// once. Paced (--pace), the simulator keeps the time of a real line at the switch's rate, 11 bits a
// character (start bit, 8 data bits, 2 stop bits): the pseudo-terminal hands over a whole request at
// once, so the reply waits until the request itself would have taken the line, counted from its first
// byte, and the 3.5-character silence that ends it; then each byte is written only once a real line would
// have delivered it whole, so a reply arrives in pieces, one character time apart on average. All times
// are microseconds of the simulator's clock.

#include "virtualswitch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Sim {

class LineTiming
{
public:
    LineTiming(std::uint32_t bitsPerSecond, bool paced);

    bool Paced() const { return m_paced; }
    // How long count characters take on the line at the switch's rate, rounded up.
    std::uint64_t CharactersUs(std::size_t count) const;

    // The start of each transmission of the replies to one request. takenUs: when the frame was complete;
    // firstByteUs: when its first byte arrived; requestBytes: its length.
    // Unpaced: from takenUs, each transmission its afterMs after the start of the one before.
    // Paced: from the end of the request's line time and silence (not before takenUs, nor before the
    // replies planned earlier have left the line), each transmission its afterMs after the end of the one
    // before.
    std::vector<std::uint64_t> Plan(const std::vector<Transmission>& replies, std::uint64_t takenUs,
                                    std::uint64_t firstByteUs, std::size_t requestBytes);

    // How many of the size bytes of a transmission that starts at startUs may have been written by nowUs:
    // all of them once it has started, unpaced; paced, those that a real line has delivered whole.
    std::size_t DueBy(std::uint64_t startUs, std::size_t size, std::uint64_t nowUs) const;
    // When the byte after the first `written` ones of that transmission is due.
    std::uint64_t NextDueUs(std::uint64_t startUs, std::size_t written) const;

    // The switch was power-cycled: nothing is on the line any more.
    void Clear() { m_lineFreeUs = 0; }

private:
    std::uint32_t m_rate;
    bool m_paced;
    std::uint64_t m_silenceUs;
    std::uint64_t m_lineFreeUs = 0; // when the last planned transmission has left the line (paced)
};

} // namespace Sim
