#pragma once
// The line-speed transaction: one request out, its reply in, ended by the reply's own length rather
// than by a quiet time. Waits at most the reply time-out for the first byte; a frame is taken only with a
// good CRC and the expected address and function; whatever else arrives is discarded and counted.
// Works on the serial library interface and on an injected clock, so tests can drive it.

#include <protocol/modbusrtu.h>

#include <platform/stoprequest.h>
#include <platform/tickcount.h>
#include <serial/pcomm.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>

namespace Profiles {

struct LinkSettings
{
    int port = 0;
    std::uint32_t rate = 9600;   // the line: 8 data bits, no parity, 2 stop bits
    std::uint8_t address = 0;
    std::uint32_t timeoutMs = 500; // for the first byte of a reply
    int retries = 2;               // further tries after a request got no answer
};

// On a device server's port: how many reply time-outs a reply that comes in pieces may take in all.
constexpr std::uint32_t SlowReplyPauses = 10;

struct Exchange
{
    enum class Outcome { Reply, Exception, NoAnswer, DeviceGone, Interrupted };
    Outcome outcome = Outcome::NoAnswer;
    Module1::ByteArray frame;       // the reply or exception frame, CRC included
    std::uint8_t exceptionCode = 0; // of an exception
    int tries = 0;
    Module1::ByteArray stray;       // with no answer: what came back instead (the last try's, at most StrayKept)
    Rtu::Expectation expected;      // what the reply had to look like
    // With no answer on a device server's port: a reply was still coming, every pause within the time-out,
    // when the time for all of it was up; how much of it had come, and after how long.
    std::size_t partial = 0;
    std::uint32_t partialMs = 0;
};

constexpr std::size_t StrayKept = 256;

// Which way a traced frame went.
enum class Direction { Sent, Received };

class Link
{
public:
    // pause(ms) lets that much time pass (a sleep; a fake clock's advance in tests). interrupted, when
    // set, is polled while waiting and stops the exchange, and the open of a device server's port.
    Link(PComm::SerialLibrary& library, TickSource& clock, std::function<void(std::uint32_t)> pause,
         const volatile std::sig_atomic_t* interrupted = nullptr);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Opens and configures the port: SIO_OK, or the library's code (openErrorText() says why).
    // Open and Adopt ask the library whether the port is a device server's (SerialLibrary::isNetworkPort):
    // there a reply comes in pieces with the network's gaps between them, so it is framed by its length
    // alone, and a pause up to the reply time-out ends nothing. The whole reply must still be in within
    // SlowReplyPauses reply time-outs (and its own line time) of its first byte's due.
    int Open(const LinkSettings& settings);
    // Works on a port that its holder (the window's port connection) has open and configured for the
    // line: nothing is opened or set, and Close leaves the port open for the holder.
    void Adopt(const LinkSettings& settings);
    void Close();
    bool IsOpen() const { return m_open; }
    std::string OpenErrorText() const { return m_openErrorText; }

    // Sends the request (without CRC; the address byte is the caller's) and returns its reply, trying
    // again after no answer as often as the settings allow.
    Exchange Transact(const Module1::ByteArray& request);
    // The same with other reply time-out and retries (a setup wait, a scan).
    Exchange Transact(const Module1::ByteArray& request, std::uint32_t timeoutMs, int retries);

    const LinkSettings& Settings() const { return m_settings; }
    // Whether the port opened or adopted last is a device server's, framed as one.
    bool Network() const { return m_network; }
    // Bytes that belonged to no reply since the port was opened, the ones the library threw away unread
    // included.
    long long Discarded() const;
    // Called with every frame sent and every reply taken, for -v.
    std::function<void(Direction direction, const Module1::ByteArray&)> trace;
    // While an open waits (a device server's port), called at least every 20 ms with the milliseconds since
    // it began, on the thread that opens; true ends the open (SIO_STOPPED). The window runs its events here.
    std::function<bool(std::uint32_t elapsedMs)> openWaiting;

private:
    enum class Wait { Frame, Silence, Gone, Interrupted };

    Exchange TryOnce(const Module1::ByteArray& frame, const Rtu::Expectation& expected, std::uint32_t timeoutMs);
    void DrainInput();
    int ReadSome(Module1::ByteArray& into);
    void Discard(const Module1::ByteArray& bytes, std::size_t from, std::size_t to, Module1::ByteArray& stray);
    bool Interrupted() const { return PComm::StopFlagSet(m_interrupted); }

    PComm::SerialLibrary& m_library;
    TickSource& m_clock;
    std::function<void(std::uint32_t)> m_pause;
    const volatile std::sig_atomic_t* m_interrupted;
    LinkSettings m_settings;
    bool m_network = false;
    bool m_open = false;
    bool m_adopted = false;
    std::string m_openErrorText;
    long long m_discarded = 0;
    long long m_libraryDiscardedBefore = 0; // the library's count when the port was opened or adopted
};

} // namespace Profiles
