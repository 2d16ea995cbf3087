#pragma once
// A device server on loopback that runs a script, for the tests of the network ports: expect these bytes,
// send those (in pieces, with pauses), meet the test at a point, close; or, as a hostile server, flood the
// client without reading, or take what it sends and never answer. It runs on its own thread (the
// library's calls block), from construction on. Whatever it found wrong (bytes other than the script's,
// bytes nobody expected, a connection that never came or never closed) comes back from Finish() as text,
// so a failure shows the wire. Header only.
//
//   ScriptedServer server({Expect(Wire("FF FB 00")), Send(Wire("FF FD 00")), AwaitClose()});
//   ... the library opens server.Url("rfc2217") ...
//   QCOMPARE(server.Finish(), QString());

#include "loopback.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ScriptedServerTimes {
// The bound of each step, far above any answer on loopback: it only ends a test that has already failed.
constexpr int StepMs = 3000;
} // namespace ScriptedServerTimes

// "FF FB 03" as bytes, and back; bytes in a fault of the server: the first few, and how many.
inline std::string Wire(const char* hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline std::string HexOf(const std::string& bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex(' ').toUpper().toStdString();
}

// Bytes in a fault of the server: the first few, and how many there were.
inline std::string Shown(const std::string& bytes)
{
    constexpr std::size_t Most = 48;
    if (bytes.size() <= Most)
        return HexOf(bytes);
    return HexOf(bytes.substr(0, Most)) + " ... (" + std::to_string(bytes.size()) + " bytes)";
}

inline QByteArray Bytes(const std::string& bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline std::string Bytes(const QByteArray& bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline QString QHex(const std::string& bytes)
{
    return QString::fromStdString(HexOf(bytes));
}

// A COM-PORT-OPTION subnegotiation: IAC SB 44 <hex> IAC SE.
inline std::string Sub(const char* hex)
{
    return Wire("FF FA 2C") + Wire(hex) + Wire("FF F0");
}


struct Step
{
    enum class Kind {
        Expect,      // the next bytes from the client are exactly these
        Send,
        Pause,       // ms
        Meet,        // waits until the client's system has acknowledged all sent, then for the test's Meet()
        Close,
        AwaitClose,  // the client closes, sending nothing more
        Accept,      // the next connection (the first one is accepted by the first step that needs it)
        Flood,       // these bytes again and again, nothing read, until the client has gone; then closes
        Drain,       // whatever the client sends is taken and nothing answered, until it closes
        RefuseFor,   // for ms, every connection (the open one too) is sent these bytes and closed
    };
    Kind kind;
    std::string bytes;
    int ms = 0;
};
using Script = std::vector<Step>;

inline Step Expect(std::string bytes) { return {Step::Kind::Expect, std::move(bytes)}; }
inline Step Send(std::string bytes) { return {Step::Kind::Send, std::move(bytes)}; }
inline Step Pause(int ms) { return {Step::Kind::Pause, {}, ms}; }
inline Step Meet() { return {Step::Kind::Meet, {}}; }
inline Step Close() { return {Step::Kind::Close, {}}; }
inline Step AwaitClose() { return {Step::Kind::AwaitClose, {}}; }
inline Step Accept() { return {Step::Kind::Accept, {}}; }
inline Step Flood(std::string bytes) { return {Step::Kind::Flood, std::move(bytes)}; }
inline Step Drain() { return {Step::Kind::Drain, {}}; }
inline Step RefuseFor(std::string bytes, int ms) { return {Step::Kind::RefuseFor, std::move(bytes), ms}; }

inline Script operator+(Script first, const Script& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

inline const char* KindName(Step::Kind kind)
{
    switch (kind) {
    case Step::Kind::Expect: return "expect";
    case Step::Kind::Send: return "send";
    case Step::Kind::Pause: return "pause";
    case Step::Kind::Meet: return "meet";
    case Step::Kind::Close: return "close";
    case Step::Kind::AwaitClose: return "await close";
    case Step::Kind::Accept: return "accept";
    case Step::Kind::Flood: return "flood";
    case Step::Kind::Drain: return "drain";
    case Step::Kind::RefuseFor: return "refuse for";
    }
    return "?";
}

class ScriptedServer
{
    using Clock = std::chrono::steady_clock;

public:
    explicit ScriptedServer(Script script)
        : m_script(std::move(script))
    {
        sockaddr_in address{};
        m_listener = ListenOnLoopback(8, address);
        if (m_listener < 0) {
            Fault(std::string("no listener: ") + std::strerror(errno));
            m_scriptDone = true;
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }

    // A test that failed before its Finish() still shows what the server saw.
    ~ScriptedServer()
    {
        if (!m_finished) {
            const QString faults = Finish();
            if (!faults.isEmpty())
                qWarning("the server: %s", qPrintable(faults));
        }
        if (m_listener >= 0)
            ::close(m_listener);
    }

    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::string Url(const std::string& scheme) const { return scheme + "://127.0.0.1:" + std::to_string(m_port); }

    // Meets the server at its next Meet step: false when it did not come.
    bool Meet()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const int meeting = ++m_testMeets;
        m_changed.notify_all();
        return m_changed.wait_for(lock, std::chrono::milliseconds(ScriptedServerTimes::StepMs), [&] { return m_serverMeets >= meeting; });
    }

    // Waits for the script to end, stops the server: what it found wrong, "" when nothing.
    QString Finish()
    {
        m_finished = true;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_changed.wait_for(lock, std::chrono::milliseconds(2 * ScriptedServerTimes::StepMs), [&] { return m_scriptDone; }))
                m_faults.push_back("the script did not end");
        }
        Stop();
        const std::lock_guard<std::mutex> lock(m_mutex);
        QStringList faults;
        for (const std::string& fault : m_faults)
            faults << QString::fromStdString(fault);
        return faults.join(QStringLiteral("; "));
    }

    // Connections accepted, those still waiting to be accepted included (after Finish()).
    int Connections() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_connections;
    }

    // Whether a connection has come (an open that waits is under way).
    bool Connected() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_connections > 0;
    }

    // The bytes a Flood step sent before the client went.
    std::size_t Flooded() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_flooded;
    }

    std::uint16_t Port() const { return static_cast<std::uint16_t>(m_port); }

private:
    void Stop()
    {
        m_stop = true;
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void Fault(std::string text)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_faults.push_back(std::move(text));
    }

    // Polls one descriptor in short slices until it is readable, the deadline or the stop.
    bool WaitReadable(int fd, Clock::time_point deadline)
    {
        while (!m_stop && Clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0)
                return true;
        }
        return false;
    }

    bool AcceptNext(Clock::time_point deadline)
    {
        while (WaitReadable(m_listener, deadline)) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                ++m_connections;
                m_connection = fd;
                m_accepted = true;
                return true;
            }
        }
        return false;
    }

    // Reads what is there into m_pending: false once the client has closed (or nothing came in time).
    bool ReadSome(Clock::time_point deadline)
    {
        if (!WaitReadable(m_connection, deadline))
            return false;
        char buffer[8192];
        const ssize_t count = ::recv(m_connection, buffer, sizeof buffer, 0);
        if (count <= 0) {
            m_peerClosed = true;
            return false;
        }
        m_pending.append(buffer, static_cast<std::size_t>(count));
        return true;
    }

    void CloseConnection()
    {
        if (m_connection < 0)
            return;
        // What the client sent and the script did not read is taken first: closing on unread bytes would
        // reset the connection instead of closing it.
        char buffer[8192];
        while (::recv(m_connection, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
        ::close(m_connection);
        m_connection = -1;
        m_pending.clear();
        m_peerClosed = false;
    }

    // One step: "" or what went wrong.
    std::string RunStep(const Step& step)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ScriptedServerTimes::StepMs);
        const bool needsConnection = step.kind != Step::Kind::Pause && step.kind != Step::Kind::Meet
                                     && step.kind != Step::Kind::Accept && step.kind != Step::Kind::RefuseFor;

        if (needsConnection && m_connection < 0) {
            if (m_accepted)
                return "no connection (closed before)";
            if (!AcceptNext(deadline))
                return "no connection came";
        }
        switch (step.kind) {
        case Step::Kind::Expect:
            while (m_pending.size() < step.bytes.size() && ReadSome(deadline)) {
            }
            if (m_pending.compare(0, step.bytes.size(), step.bytes) != 0)
                return "expected " + Shown(step.bytes) + ", got " + Shown(m_pending)
                       + (m_peerClosed ? " and the close" : "");
            m_pending.erase(0, step.bytes.size());
            return {};
        case Step::Kind::Send:
            if (::send(m_connection, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL)
                != static_cast<ssize_t>(step.bytes.size()))
                return std::string("send failed: ") + std::strerror(errno);
            return {};
        case Step::Kind::Pause:
            std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
            return {};
        case Step::Kind::Meet: {
            // Everything sent is at the client's socket once the client's system has acknowledged it.
            int unacknowledged = 0;
            while (m_connection >= 0 && ::ioctl(m_connection, TIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0
                   && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::unique_lock<std::mutex> lock(m_mutex);
            const int meeting = ++m_serverMeets;
            m_changed.notify_all();
            if (!m_changed.wait_until(lock, deadline, [&] { return m_testMeets >= meeting || m_stop; }) || m_stop)
                return "the test did not come";
            return {};
        }
        case Step::Kind::Close:
            CloseConnection();
            return {};
        case Step::Kind::AwaitClose:
            while (ReadSome(deadline)) {
            }
            if (!m_pending.empty())
                return "unexpected bytes " + Shown(m_pending);
            if (!m_peerClosed)
                return "the client did not close";
            CloseConnection();
            return {};
        case Step::Kind::Accept:
            CloseConnection();
            return AcceptNext(deadline) ? std::string() : std::string("no connection came");
        case Step::Kind::Flood:
            return Flood(step.bytes);
        case Step::Kind::Drain:
            return Drain();
        case Step::Kind::RefuseFor:
            return RefuseAll(step.bytes, step.ms);
        }
        return "unknown step";
    }

    void Run()
    {
        for (std::size_t i = 0; i < m_script.size(); ++i) {
            const std::string fault = RunStep(m_script[i]);
            if (!fault.empty()) {
                Fault("step " + std::to_string(i + 1) + " (" + KindName(m_script[i].kind) + "): " + fault);
                CloseConnection();
                break;
            }
        }
        if (!m_pending.empty())
            Fault("bytes the script did not expect: " + Shown(m_pending));
        m_pending.clear();
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_scriptDone = true;
            m_changed.notify_all();
        }
        // Held until the stop: whatever the client sends now, nothing expects.
        while (!m_stop) {
            pollfd p[2] = {{m_listener, POLLIN, 0}, {m_connection, POLLIN, 0}};
            if (::poll(p, m_connection >= 0 ? 2 : 1, 20) <= 0)
                continue;
            if (p[0].revents)
                TakeStrayConnection();
            if (m_connection >= 0 && p[1].revents)
                TakeStrayBytes();
        }
        while (TakeStrayConnection()) {
        }
        if (m_connection >= 0)
            TakeStrayBytes();
        CloseConnection();
    }

    // Sends the bytes again and again, reading nothing, until the client has gone (a send fails) or the
    // server is stopped; then closes. Long: no step deadline.
    std::string Flood(const std::string& bytes)
    {
        std::size_t sent = 0;
        while (!m_stop) {
            pollfd p{m_connection, POLLOUT, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t count = ::send(m_connection, bytes.data() + sent % bytes.size(), bytes.size() - sent % bytes.size(),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
            if (count < 0 && errno != EAGAIN && errno != EINTR)
                break;
            if (count > 0)
                sent += static_cast<std::size_t>(count);
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_flooded = sent;
        }
        ::close(m_connection);
        m_connection = -1;
        return {};
    }

    // Sends each connection the bytes and closes it, for ms.
    std::string RefuseAll(const std::string& bytes, int ms)
    {
        const auto refuse = [&bytes](int fd) {
            (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            // What the client sent is taken before the close, so the close is no reset.
            char buffer[8192];
            pollfd p{fd, POLLIN, 0};
            while (::poll(&p, 1, 50) > 0 && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
            ::close(fd);
        };
        if (m_connection >= 0) {
            refuse(m_connection);
            m_connection = -1;
            m_pending.clear();
        }
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
        while (WaitReadable(m_listener, until)) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                ++m_connections;
                m_accepted = true;
            }
            refuse(fd);
        }
        return {};
    }

    // Takes whatever the client sends, answering nothing, until it closes or the server is stopped.
    std::string Drain()
    {
        char buffer[8192];
        while (!m_stop) {
            pollfd p{m_connection, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            if (::recv(m_connection, buffer, sizeof buffer, 0) <= 0)
                break;
        }
        CloseConnection();
        return {};
    }

    bool TakeStrayConnection()
    {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return false;
        ::close(fd);
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_connections;
        return true;
    }

    void TakeStrayBytes()
    {
        char buffer[8192];
        const ssize_t count = ::recv(m_connection, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count > 0)
            Fault("bytes after the script: " + Shown(std::string(buffer, static_cast<std::size_t>(count))));
        else if (count == 0)
            CloseConnection();
    }

    const Script m_script;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    bool m_finished = false; // the test's own

    // The server thread's own.
    int m_connection = -1;
    bool m_accepted = false;
    bool m_peerClosed = false;
    std::string m_pending; // from the client, not yet taken by a step

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_faults;
    int m_connections = 0;
    std::size_t m_flooded = 0;
    bool m_scriptDone = false;
    int m_serverMeets = 0;
    int m_testMeets = 0;
};

// A listener on loopback whose queue of connections is full: a connection to it is never completed, as
// with a server too busy to take it. Its one connection waits unaccepted.
class FullListener
{
public:
    FullListener()
    {
        sockaddr_in address{};
        m_listener = ListenOnLoopback(0, address, 0);
        if (m_listener < 0)
            return;
        m_port = ntohs(address.sin_port);
        // Connections until one stays pending: the queue is full then.
        for (int i = 0; i < 8 && !m_full; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            m_fillers.push_back(fd);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                continue;
            pollfd p{fd, POLLOUT, 0};
            m_full = errno == EINPROGRESS && ::poll(&p, 1, 200) == 0;
        }
    }
    ~FullListener()
    {
        for (const int fd : m_fillers)
            ::close(fd);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    // Whether a connection now waits for ever.
    bool IsFull() const { return m_full; }
    std::string Url(const std::string& scheme) const { return scheme + "://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_listener = -1;
    int m_port = 0;
    bool m_full = false;
    std::vector<int> m_fillers;
};
