#include <profiles/link.h>

#include <serial/global.h>

#include <algorithm>
#include <cmath>

namespace Profiles {
namespace {

using Rtu::LineTimeMs;

constexpr std::size_t LongestFrame = 256;
constexpr std::uint32_t MinWriteTimeoutMs = 100;
constexpr std::uint32_t PollPauseMs = 1;
constexpr int ReadChunk = 1024;

std::uint32_t Elapsed(TickSource& clock, std::uint32_t since)
{
    return clock.GetTickCount() - since; // unsigned: right across the wrap
}

std::uint32_t CeilMs(double ms)
{
    return static_cast<std::uint32_t>(std::ceil(ms));
}

Exchange Ended(Exchange::Outcome outcome, Module1::ByteArray frame = {})
{
    Exchange exchange;
    exchange.outcome = outcome;
    // A Modbus exception frame is address, function and code, so the code is byte 2; it is copied
    // before the frame is moved away.
    if (outcome == Exchange::Outcome::Exception)
        exchange.exceptionCode = frame.at(2);
    exchange.frame = std::move(frame);
    return exchange;
}

} // namespace

Link::Link(PComm::SerialLibrary& library, TickSource& clock, std::function<void(std::uint32_t)> pause,
           const volatile std::sig_atomic_t* interrupted)
    : m_library(library)
    , m_clock(clock)
    , m_pause(std::move(pause))
    , m_interrupted(interrupted)
{
}

Link::~Link()
{
    Close();
}

int Link::Open(const LinkSettings& settings)
{
    using namespace PComm::LineMode;
    Close();
    m_settings = settings;
    m_network = m_library.isNetworkPort(settings.port);
    m_openErrorText.clear();
    const int baudCode = Global::BaudIndex(static_cast<std::int32_t>(settings.rate));
    if (baudCode < 0)
        return PComm::SIO_BADPARM;
    int result = PComm::SIO_OK;
    {
        // A device server's port may take seconds to open: a stop request ends that wait at once.
        const volatile std::sig_atomic_t* interrupted = m_interrupted;
        const std::uint32_t start = m_clock.GetTickCount();
        const PComm::StopCheckScope stop(m_library, [this, interrupted, start] {
            return PComm::StopFlagSet(interrupted) || (openWaiting && openWaiting(m_clock.GetTickCount() - start));
        });
        result = m_library.sio_open(settings.port);
        if (result == PComm::SIO_OK) // no flow control, DTR and RTS on
            result = PComm::ApplyLine(m_library, settings.port, baudCode, Bits8 | Stop2 | ParityNone, 0, 1, 1);
    }
    if (result != PComm::SIO_OK) {
        m_openErrorText = m_library.lastErrorText(settings.port);
        m_library.sio_close(settings.port);
        return result;
    }
    const auto writeTimeout = std::max(MinWriteTimeoutMs, 3 * CeilMs(LineTimeMs(LongestFrame, settings.rate)));
    m_library.sio_SetWriteTimeouts(settings.port, writeTimeout);
    m_open = true;
    m_discarded = 0;
    m_libraryDiscardedBefore = m_library.discardedBytes(settings.port);
    return PComm::SIO_OK;
}

void Link::Adopt(const LinkSettings& settings)
{
    Close();
    m_settings = settings;
    m_network = m_library.isNetworkPort(settings.port);
    m_openErrorText.clear();
    m_open = true;
    m_adopted = true;
    m_discarded = 0;
    m_libraryDiscardedBefore = m_library.discardedBytes(settings.port);
}

long long Link::Discarded() const
{
    // The library's count is not reset at open, only its start is remembered: with 40 then, 45 now
    // and 3 thrown away here, the answer is 3 + 5 = 8.
    return m_discarded + (m_library.discardedBytes(m_settings.port) - m_libraryDiscardedBefore);
}

void Link::Close()
{
    if (!m_open)
        return;
    if (!m_adopted)
        m_library.sio_close(m_settings.port);
    m_open = false;
    m_adopted = false;
}

Exchange Link::Transact(const Module1::ByteArray& request)
{
    return Transact(request, m_settings.timeoutMs, m_settings.retries);
}

Exchange Link::Transact(const Module1::ByteArray& request, std::uint32_t timeoutMs, int retries)
{
    Module1::ByteArray frame = request;
    Module1::AppendCRC(frame);
    const Rtu::Expectation expected = Rtu::ExpectedReply(request);
    Exchange exchange;
    Module1::ByteArray stray;
    Exchange slow; // the last try that ended with a reply still coming
    // Two retries mean up to three tries; a negative number still gives one.
    for (int attempt = 0; attempt <= std::max(0, retries); ++attempt) {
        const int tries = exchange.tries + 1;
        // What a late answer to the last try leaves on its way (in a device server's buffer too) is
        // thrown away, so it cannot pass for the answer to this one; what has come is counted first.
        if (attempt > 0 && m_open) {
            DrainInput();
            m_library.sio_flush(m_settings.port, 0);
        }
        exchange = TryOnce(frame, expected, timeoutMs);
        exchange.tries = tries;
        // Only a try that saw something replaces the earlier bytes: 5 stray bytes in the first try
        // survive two silent ones, and the result tells of 3 tries and those 5 bytes. The partial
        // reply in slow is kept the same way.
        if (!exchange.stray.empty())
            stray = exchange.stray;
        if (exchange.partial > 0)
            slow = exchange;
        // Only NoAnswer is tried again; an exception is an answer, and a lost device or a stop
        // request ends the loop.
        if (exchange.outcome != Exchange::Outcome::NoAnswer)
            break;
    }
    exchange.expected = expected;
    if (exchange.outcome == Exchange::Outcome::NoAnswer) {
        exchange.stray = stray;
        exchange.partial = slow.partial;
        exchange.partialMs = slow.partialMs;
    }
    return exchange;
}

int Link::ReadSome(Module1::ByteArray& into)
{
    char chunk[ReadChunk];
    const int count = m_library.sio_read(m_settings.port, chunk, ReadChunk);
    if (count > 0)
        into.insert(into.end(), chunk, chunk + count);
    return count;
}

void Link::DrainInput()
{
    Module1::ByteArray stale;
    // Ends at the first read that brings nothing or fails, or at 1 MiB, so that a device that
    // keeps sending cannot hold the loop.
    while (ReadSome(stale) > 0 && stale.size() < 1u << 20) {
    }
    m_discarded += static_cast<long long>(stale.size());
}

void Link::Discard(const Module1::ByteArray& bytes, std::size_t from, std::size_t to, Module1::ByteArray& stray)
{
    m_discarded += static_cast<long long>(to - from);
    // The whole range is counted above, but stray grows to StrayKept bytes at most: with 250 in it
    // and 10 to drop, room is 6. The inner min keeps the subtraction from wrapping.
    const std::size_t room = StrayKept - std::min(StrayKept, stray.size());
    const std::size_t kept = std::min(room, to - from);
    stray.insert(stray.end(), bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + kept));
}

Exchange Link::TryOnce(const Module1::ByteArray& frame, const Rtu::Expectation& expected, std::uint32_t timeoutMs)
{
    using Outcome = Exchange::Outcome;
    if (!m_open)
        return Ended(Outcome::DeviceGone);
    DrainInput();
    if (trace)
        trace(Direction::Sent, frame);
    const int written = m_library.sio_write(m_settings.port, reinterpret_cast<const char*>(frame.data()),
                                            static_cast<int>(frame.size()));
    if (written < 0)
        return Ended(Outcome::DeviceGone);

    const std::uint32_t start = m_clock.GetTickCount();
    const std::uint32_t gap = m_network ? std::max(timeoutMs, Rtu::GapMs(m_settings.rate)) : Rtu::GapMs(m_settings.rate);
    const std::uint32_t firstByteWithin = timeoutMs + CeilMs(LineTimeMs(frame.size(), m_settings.rate));
    const std::uint32_t cap = firstByteWithin + CeilMs(LineTimeMs(expected.length, m_settings.rate))
                              + (m_network ? SlowReplyPauses * gap : gap);
    Module1::ByteArray received;
    Module1::ByteArray stray;
    std::uint32_t lastByte = start;
    for (;;) {
        if (Interrupted())
            return Ended(Outcome::Interrupted);
        const int count = ReadSome(received);
        if (count < 0)
            return Ended(Outcome::DeviceGone);
        if (count > 0)
            lastByte = m_clock.GetTickCount();
        const Rtu::FrameSearch search = Rtu::FindReply(received, expected);
        Discard(received, 0, search.skipped, stray);
        if (search.status != Rtu::FrameSearch::Status::Incomplete) {
            const auto from = received.begin() + static_cast<long>(search.skipped);
            Module1::ByteArray reply(from, from + static_cast<long>(search.length));
            m_discarded += static_cast<long long>(received.size() - search.skipped - search.length);
            if (trace)
                trace(Direction::Received, reply);
            return Ended(search.status == Rtu::FrameSearch::Status::Exception ? Outcome::Exception : Outcome::Reply, std::move(reply));
        }
        received.erase(received.begin(), received.begin() + static_cast<long>(search.skipped));
        if (!received.empty() && Elapsed(m_clock, lastByte) >= gap) {
            // A frame never has a gap inside it: what came before the silence is no reply.
            Discard(received, 0, received.size(), stray);
            received.clear();
        }
        const std::uint32_t waited = Elapsed(m_clock, start);
        if ((received.empty() && waited >= firstByteWithin) || waited >= cap) {
            Exchange none = Ended(Outcome::NoAnswer);
            if (m_network && !received.empty()) { // the start of a reply, its time up
                none.partial = received.size();
                none.partialMs = waited;
            }
            Discard(received, 0, received.size(), stray);
            none.stray = std::move(stray);
            return none;
        }
        if (count == 0)
            m_pause(PollPauseMs);
    }
}

} // namespace Profiles
