/*
 * Waits in one poll() loop for signals, commands, terminal input and timers, and works through
 * each round in a fixed order: commands, reading, complete frames, the switch's tick, then due
 * writes. Received bytes pass through m_assembler to the switch; its replies get start times from
 * m_timing, wait in m_queue and move one at a time into m_writing. PollTimeout derives the next
 * wake-up from that same state, so any new timed work has to be considered there as well.
 * CatchSignals must have succeeded before Run for signals to reach the loop.
 */
#include "runner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace Sim {
namespace {

// The most taken from the terminal in one round; what is left makes the next poll() return at
// once.
constexpr std::size_t ReadChunk = 4096;
// Replies waiting for a tool that does not read are dropped beyond this.
constexpr std::size_t MaxQueuedBytes = 256 * 1024;
constexpr std::size_t MaxLoggedBytes = 64;
// Bounds m_commandLine when input comes without line ends; further characters are dropped up to
// the next one.
constexpr std::size_t MaxCommandLength = 256;
constexpr std::uint64_t ForegroundCheckMs = 500;

// Read end, write end. Until CatchSignals fills it, the -1 makes poll() skip the entry.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int signal)
{
    // The handler may interrupt code between a failed call and its look at errno, so errno is put
    // back. write() is one of the few calls allowed in a handler; logging or allocating here could
    // deadlock.
    const int saved = errno;
    const char code = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &code, 1);
    errno = saved;
}

std::string TimeStamp()
{
    // Wall-clock time for the reader of the log only; due times come from m_clock.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min, local.tm_sec,
                  now.tv_nsec / 1000000);
    return text;
}

// Control bytes (a NUL would cut the log line) as \xNN.
std::string Printable(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        // With a signed char, bytes from 0x80 up would be negative and count as control bytes; as
        // unsigned they pass, so UTF-8 text stays readable.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        shown += escaped;
    }
    return shown;
}

std::string HexOf(const Module1::ByteArray& bytes)
{
    if (bytes.size() <= MaxLoggedBytes)
        return Module1::GetHEXString(bytes);
    // Only the head is turned into hex; the number at the end is the full size.
    const Module1::ByteArray head(bytes.begin(), bytes.begin() + MaxLoggedBytes);
    return Module1::GetHEXString(head) + " ... (" + std::to_string(bytes.size()) + " bytes)";
}

} // namespace

bool CatchSignals()
{
    if (::pipe(g_signalPipe) != 0)
        return false;
    // Non-blocking on both ends: ReadSignals reads until the pipe is empty, and the handler must
    // not hang on a full one. This comes before the handlers are installed, since they write to
    // the pipe at once.
    for (const int fd : g_signalPipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Restarts interrupted reads and writes, but poll() still returns with EINTR, which Run
    // accepts.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        if (::sigaction(signal, &action, nullptr) != 0)
            return false;
    // With a closed log pipe, writing then fails with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // In the background a terminal read or (with 'stty tostop') a write would stop the whole simulator;
    // the log goes on and standard input is left alone until it is in the foreground again.
    std::signal(SIGTTIN, SIG_IGN);
    std::signal(SIGTTOU, SIG_IGN);
    return true;
}

void Runner::Log(const LogEntry& entry)
{
    // Indexed by LogEntry::Kind, so the order must follow that enum.
    static const char* const Labels[] = {"in ", "out", "-- ", "error:"};
    const auto kind = static_cast<std::size_t>(entry.kind);
    std::string line = TimeStamp() + " " + Labels[kind] + " ";
    if (!entry.bytes.empty())
        line += HexOf(entry.bytes) + "  ";
    line += entry.text + "\n";
    std::FILE* stream = entry.kind == LogEntry::Kind::Error ? stderr : stdout;
    std::fputs(line.c_str(), stream);
    // Flushed per line so that the log is current even when it goes to a file or a pipe, and
    // stdout and stderr keep their order on a shared terminal.
    std::fflush(stream);
}

// Keeps references to terminal, device and clock, which must outlive the Runner.
Runner::Runner(PseudoTerminal& terminal, VirtualSwitch& device, const Clock& clock, std::uint32_t rate, bool paced)
    : m_terminal(terminal)
    , m_switch(device)
    , m_clock(clock)
    , m_assembler(FrameAssembler::SilenceForRate(rate))
    , m_timing(rate, paced)
{
}

bool Runner::Run()
{
    for (const LogEntry& entry : m_switch.PowerUp())
        Log(entry);
    while (true) {
        // Built anew each round because the interest changes. POLLOUT is asked for only while a
        // write is blocked, as a terminal with room would otherwise wake the loop constantly. A
        // descriptor of -1 is skipped by poll() and reports no events.
        pollfd fds[3] = {
            {g_signalPipe[0], POLLIN, 0},
            {m_terminal.MasterFd(), static_cast<short>(POLLIN | (m_writeBlocked ? POLLOUT : 0)), 0},
            {ReadsCommands() ? STDIN_FILENO : -1, POLLIN, 0},
        };
        if (::poll(fds, 3, PollTimeout()) < 0 && errno != EINTR) {
            Log({LogEntry::Kind::Error, {}, std::string("poll failed: ") + std::strerror(errno)});
            return false;
        }
        // Both sources are read before choosing, and Stop outweighs PowerCycle. Stop leaves before
        // the terminal is touched, so queued replies are not sent.
        const Command command = std::max(ReadSignals(), fds[2].revents ? ReadCommands() : Command::None);
        if (command == Command::Stop)
            return true;
        // Done before ReadLine, so bytes read in this round go to the restarted switch and a fresh
        // assembler.
        if (command == Command::PowerCycle)
            PowerCycle();
        // Hang-ups and errors go to ReadLine too, whose read() then gives the reason for the log.
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadLine())
            return false;
        // Runs each round, not just after a read: a frame becomes complete through silence, when
        // no byte arrives. Being ahead of WriteDue, it lets a reply that is already due leave in
        // the same round.
        HandleFrames();
        for (const LogEntry& entry : m_switch.Tick())
            Log(entry);
        if (!WriteDue())
            return false;
    }
}

// Until the next frame is complete, the setup window closes, or a reply or its next paced byte is due;
// -1 when none of them. A terminal that takes no more wakes the loop itself (POLLOUT).
int Runner::PollTimeout() const
{
    // The earliest of all due times, in microseconds; the assembler and the switch give
    // milliseconds and are converted.
    std::optional<std::uint64_t> nextUs;
    auto consider = [&nextUs](std::optional<std::uint64_t> atUs) {
        if (atUs && (!nextUs || *atUs < *nextUs))
            nextUs = atUs;
    };
    auto inUs = [](std::optional<std::uint64_t> atMs) { return atMs ? std::optional(*atMs * 1000) : std::nullopt; };
    consider(inUs(m_assembler.DueAtMs()));
    consider(inUs(m_switch.NextTickMs()));
    // Left out while blocked: the due time has already passed, so the timeout would be 0 and the
    // loop would spin until the terminal takes more.
    if (!m_writing.empty() && !m_writeBlocked)
        consider(m_timing.NextDueUs(m_writingStartUs, m_written));
    // The queue matters only once m_writing is empty, since one transmission is finished before
    // the next begins.
    if (m_writing.empty() && !m_queue.empty())
        consider(m_queue.front().dueUs);
    const std::uint64_t now = m_clock.NowUs();
    // Nothing tells a background job that it is in the foreground again: look now and then.
    if (m_stdinOpen && !ReadsCommands())
        consider(now + ForegroundCheckMs * 1000);
    if (!nextUs)
        return -1;
    // Rounded up to whole milliseconds: waking early would only find nothing due yet.
    return *nextUs <= now ? 0 : static_cast<int>(std::min<std::uint64_t>((*nextUs - now + 999) / 1000, 60000));
}

Runner::Command Runner::ReadSignals()
{
    Command command = Command::None;
    char codes[16];
    ssize_t n = 0;
    // Drains the pipe, so several SIGUSR1 waiting together make one power cycle. Every other
    // caught signal means Stop.
    while ((n = ::read(g_signalPipe[0], codes, sizeof codes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            command = std::max(command, codes[i] == SIGUSR1 ? Command::PowerCycle : Command::Stop);
    return command;
}

// Standard input until it ends; a terminal only while this process is its foreground job.
bool Runner::ReadsCommands() const
{
    // The foreground test compares process groups, so it also holds when the simulator runs as
    // part of a shell pipeline.
    return m_stdinOpen && (!::isatty(STDIN_FILENO) || ::tcgetpgrp(STDIN_FILENO) == ::getpgrp());
}

Runner::Command Runner::ReadCommands()
{
    char chunk[256];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0) {
        // EIO: a background read of the terminal; it is read again once in the foreground.
        m_stdinOpen = errno == EAGAIN || errno == EINTR || errno == EIO;
        return Command::None;
    }
    if (n == 0) {
        // The last line counts even without its line end.
        m_stdinOpen = false;
        return Interpret(std::exchange(m_commandLine, {}));
    }
    // A chunk may hold several lines or part of one. Each full line is interpreted and the
    // heaviest command is kept, so "quit" followed by "restart" still stops; an unfinished line
    // waits in m_commandLine.
    Command command = Command::None;
    for (ssize_t i = 0; i < n; ++i) {
        if (chunk[i] != '\n') {
            if (m_commandLine.size() < MaxCommandLength)
                m_commandLine += chunk[i];
            continue;
        }
        command = std::max(command, Interpret(std::exchange(m_commandLine, {})));
    }
    return command;
}

Runner::Command Runner::Interpret(std::string line)
{
    // Trims both ends, including the \r of a CRLF line end: " quit\r" has first 1 and last 4, so 4
    // characters remain. The whole rest must match, so "restart now" is unknown.
    const auto first = line.find_first_not_of(" \t\r");
    const std::string word = first == std::string::npos ? "" : line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
    if (word == "restart")
        return Command::PowerCycle;
    if (word == "quit")
        return Command::Stop;
    if (!word.empty())
        Log({LogEntry::Kind::Error, {}, "unknown command '" + Printable(word) + "' (commands: restart, quit)"});
    return Command::None;
}

bool Runner::ReadLine()
{
    std::uint8_t chunk[ReadChunk];
    const ssize_t n = ::read(m_terminal.MasterFd(), chunk, sizeof chunk);
    // Nothing to read after all; the next poll() tries again.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (n <= 0) {
        Log({LogEntry::Kind::Error, {}, std::string("the pseudo-terminal failed: ") + (n < 0 ? std::strerror(errno) : "closed")});
        return false;
    }
    const std::uint64_t now = m_clock.NowUs();
    // No due time means that the assembler holds no frame yet, so these bytes begin one. This has
    // to be asked before Feed, which changes the answer.
    if (!m_assembler.DueAtMs())
        m_frameStartUs = now;
    m_assembler.Feed(chunk, static_cast<std::size_t>(n), now / 1000);
    return true;
}

void Runner::HandleFrames()
{
    while (auto frame = m_assembler.Take(m_clock.NowMs())) {
        // Read anew for each frame, since the tool can change its settings between requests.
        auto line = m_terminal.Observed();
        if (!line) {
            Log({LogEntry::Kind::Error, {}, std::string("cannot read the line settings: ") + std::strerror(errno)});
            line = LineSettings{};
            line->rate = 0; // matches no switch, so the frame is not answered
        }
        const Outcome outcome = m_switch.HandleReceived(*frame, *line);
        for (const LogEntry& entry : outcome.log)
            Log(entry);
        // Dropped bytes count as well, because they also took time on the line.
        Schedule(outcome.replies, frame->bytes.size() + frame->dropped);
    }
}

void Runner::Schedule(const std::vector<Transmission>& replies, std::size_t requestBytes)
{
    // Plan gives one start time per reply, matched by index below.
    const std::vector<std::uint64_t> starts = m_timing.Plan(replies, m_clock.NowUs(), m_frameStartUs, requestBytes);
    for (std::size_t i = 0; i < replies.size(); ++i) {
        const Transmission& transmission = replies[i];
        // Counts only replies still in m_queue, not the one being written. A reply that does not
        // fit is skipped whole, and a shorter one after it may still fit.
        if (m_queuedBytes + transmission.bytes.size() > MaxQueuedBytes) {
            Log({LogEntry::Kind::Error, {}, "the tool does not read: reply dropped (" + transmission.meaning + ")"});
            continue;
        }
        m_queuedBytes += transmission.bytes.size();
        m_queue.push_back({starts[i], transmission});
    }
}

// Writes what is due: whole transmissions, or paced, the bytes that the line has delivered by now.
bool Runner::WriteDue()
{
    // Cleared on each call and set again only if the terminal refuses more, so Run stops asking
    // for POLLOUT once there is room.
    m_writeBlocked = false;
    const std::uint64_t now = m_clock.NowUs();
    while (true) {
        if (m_writing.empty()) {
            if (m_queue.empty() || m_queue.front().dueUs > now)
                return true;
            Pending next = std::move(m_queue.front());
            m_queue.pop_front();
            // Subtracted before the bytes are moved away below, as the size would then be lost.
            m_queuedBytes -= next.transmission.bytes.size();
            // Logged when sending begins rather than when planned, so replies dropped by a power
            // cycle before that do not appear as sent.
            Log({LogEntry::Kind::Out, next.transmission.bytes, next.transmission.meaning});
            m_writing = std::move(next.transmission.bytes);
            m_written = 0;
            // The planned start, not the current time, so a late wake-up does not shift the pace
            // of the remaining bytes.
            m_writingStartUs = next.dueUs;
            continue;
        }
        // With 8 bytes to send, 3 due and 1 written, the next write sends 2 bytes from offset 1.
        // When nothing new is due, PollTimeout sets the next wake-up.
        const std::size_t due = m_timing.DueBy(m_writingStartUs, m_writing.size(), now);
        if (due <= m_written)
            return true;
        const ssize_t n = ::write(m_terminal.MasterFd(), m_writing.data() + m_written, due - m_written);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // After EINTR the flag stays false, so the overdue byte makes the next timeout 0 and
            // the write is tried again at once.
            m_writeBlocked = errno == EAGAIN;
            return true;
        }
        if (n < 0) {
            Log({LogEntry::Kind::Error, {}, std::string("the pseudo-terminal failed: ") + std::strerror(errno)});
            return false;
        }
        m_written += static_cast<std::size_t>(n);
        if (m_written < due) {
            m_writeBlocked = true; // the terminal is full; the rest waits until it takes more
            return true;
        }
        // Emptying m_writing is what lets the loop take the next queued reply.
        if (m_written == m_writing.size()) {
            m_writing.clear();
            m_written = 0;
        }
    }
}

void Runner::PowerCycle()
{
    // Drops waiting replies and the unsent rest of the current one. m_queuedBytes must be reset
    // with the queue, or Schedule would go on counting replies that are gone.
    m_queue.clear();
    m_queuedBytes = 0;
    m_writing.clear();
    m_written = 0;
    m_writeBlocked = false;
    m_timing.Clear();
    // A new assembler forgets a half-received request but keeps the silence worked out from the
    // rate.
    m_assembler = FrameAssembler(m_assembler.SilenceMs());
    Log({LogEntry::Kind::Note, {}, "power cycle"});
    for (const LogEntry& entry : m_switch.PowerUp())
        Log(entry);
}

} // namespace Sim
