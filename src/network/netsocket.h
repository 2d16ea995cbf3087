#pragma once
// A TCP connection to a serial device server, as the network ports need it: connected within a bounded
// time, Nagle's delay off, and (on Linux) the delayed acknowledgement off again after each read, so that a
// server that sends a long reply in pieces under Nagle's rule does not wait for our acknowledgement
// before its last piece. Reads never block; a write waits at most its time-out.
//
// Every wait that can be long (name resolution, connection, room to send, bytes to take) asks a stop check
// at least every StopCheckMs and ends as soon as it says stop.
//
// Plain sockets: BSD sockets on POSIX systems, Winsock 2 on Windows (the same calls, a few names apart),
// each in a platform file of its own behind netsocket_platform.h.
// Qt Network would bring its event loop into a library whose calls return at once, and offers no way to
// the quick acknowledgement.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace PComm::Net {

// Asked during a wait: true ends it (the program is stopping, the operator cancelled). Empty: never.
using StopCheck = std::function<bool()>;
// The longest a wait goes without asking its stop check.
constexpr int StopCheckMs = 20;

// How a connection attempt ended.
enum class ConnectResult {
    Connected,
    UnknownHost, // the name does not resolve
    Refused,     // nobody listens there
    TimedOut,    // no answer within the time
    Failed,      // any other reason (no route, no network)
    Stopped,     // the stop check said stop
};

// What a wait for a connection came to.
enum class WaitResult { Ready, TimedOut, Stopped };

// The addresses of host names, as numeric text ("127.0.0.1", "::1"; an IPv4 address mapped into IPv6 as
// IPv4), each list in the system's order of preference: none for a name that does not resolve before
// timeoutMs has passed or the stop check says stop. The names are looked up side by side, so many names
// cost no more than the slowest; a lookup that outlives the wait ends on its own and frees what it holds.
std::vector<std::optional<std::vector<std::string>>> ResolveAddresses(const std::vector<std::string>& hosts, int timeoutMs,
                                                                     const StopCheck& stop = {});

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
    ConnectResult Connect(const std::string& host, int port, int timeoutMs, const StopCheck& stop = {});
    bool IsOpen() const;
    void Close();

    // Takes what has arrived, without waiting: the number of bytes (> 0), 0 when nothing is there, Closed
    // when the server has closed the connection, or Error.
    static constexpr int Closed = -1;
    static constexpr int Error = -2;
    int Receive(char* buffer, int size);
    // Writes what the connection takes now, without waiting: the number of bytes taken (0 when it has no
    // room), Closed, or Error (ErrorText() says why).
    int SendSome(const char* data, std::size_t size);
    // Waits at most timeoutMs for bytes or the server's close (forBytes), room to send (forRoom), or either.
    WaitResult Wait(bool forBytes, bool forRoom, int timeoutMs, const StopCheck& stop = {});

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
