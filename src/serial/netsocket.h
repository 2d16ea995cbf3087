#pragma once
// A TCP connection to a serial device server, as the network ports need it: connected within a bounded
// time, Nagle's delay off, and (on Linux) the delayed acknowledgement off again after each read, so that a
// server that sends a long reply in pieces under Nagle's rule does not wait for our acknowledgement
// before its last piece. Reads never block; a write waits at most its time-out.
//
// Plain sockets: BSD sockets on POSIX systems, Winsock 2 on Windows (the same calls, a few names apart).
// Qt Network would bring its event loop into a library whose calls return at once, and offers no way to
// the quick acknowledgement.

#include <cstdint>
#include <string>

namespace PComm::Net {

// How a connection attempt ended.
enum class ConnectResult {
    Connected,
    UnknownHost, // the name does not resolve
    Refused,     // nobody listens there
    TimedOut,    // no answer within the time
    Failed,      // any other reason (no route, no network)
};

class Socket
{
public:
    Socket() = default;
    ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Resolves the host and connects to the first of its addresses that accepts, all within timeoutMs.
    // ErrorText() says why it failed.
    ConnectResult Connect(const std::string& host, int port, int timeoutMs);
    bool IsOpen() const;
    void Close();

    // Takes what has arrived, without waiting: the number of bytes (> 0), 0 when nothing is there, Closed
    // when the server has closed the connection, or Error.
    static constexpr int Closed = -1;
    static constexpr int Error = -2;
    int Receive(char* buffer, int size);
    // Writes all bytes, waiting at most timeoutMs for room: true, or false with ErrorText() set.
    bool Send(const char* data, std::size_t size, int timeoutMs);
    // Waits at most timeoutMs for bytes or the server's close; true when there is something to take.
    bool WaitReadable(int timeoutMs);

    // The system's words for the last failure.
    std::string ErrorText() const { return m_error; }
    // How long the connection took to set up, name resolution excluded: about one round trip.
    int ConnectMs() const { return m_connectMs; }

private:
    void AcknowledgeNow();

    std::intptr_t m_handle = -1;
    std::string m_error;
    int m_connectMs = 0;
};

} // namespace PComm::Net
