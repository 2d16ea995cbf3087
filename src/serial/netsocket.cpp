/*
 * Runs one TCP connection on a non-blocking socket, so that a wait happens only in a poll or a
 * condition variable bounded by a steady-clock deadline. Connect resolves the name, then tries the
 * addresses in turn against that same deadline and keeps the first socket that accepts. Receive
 * takes what is there, while Send and WaitReadable go through WaitFor. The platform block at the
 * top gives both systems one set of names for the code below it.
 */
#include <serial/netsocket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace PComm::Net {

namespace {

using Clock = std::chrono::steady_clock;

// The few names in which Winsock differs from BSD sockets.
#ifdef _WIN32
using Native = SOCKET;
using Length = int;
constexpr int WouldBlock = WSAEWOULDBLOCK;
// Winsock reports a connect under way as WSAEWOULDBLOCK, where POSIX has EINPROGRESS, so both
// constants are equal here.
constexpr int InProgress = WSAEWOULDBLOCK;
constexpr int Interrupted = WSAEINTR;
constexpr int SendFlags = 0;
int LastError() { return WSAGetLastError(); }
int PollSockets(pollfd* fds, unsigned long count, int ms) { return WSAPoll(fds, count, ms); }
void CloseNative(Native s) { ::closesocket(s); }
bool SetNonBlocking(Native s)
{
    u_long on = 1;
    return ::ioctlsocket(s, FIONBIO, &on) == 0;
}
std::string ErrorWords(int code)
{
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(code), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string words = text ? text : "error " + std::to_string(code);
    // FormatMessageA allocated the text, so it is freed with LocalFree once copied; a null pointer
    // is harmless there.
    LocalFree(text);
    // System messages end in a full stop and a line break, which would spoil a text put in
    // parentheses.
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.'))
        words.pop_back();
    return words;
}
// Winsock is started once for the program and left running until it ends.
bool StartSockets()
{
    // A static local is initialised once even with several threads calling; a failed start is
    // remembered too and not tried again.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
#else
using Native = int;
using Length = socklen_t;
constexpr int WouldBlock = EAGAIN;
constexpr int InProgress = EINPROGRESS;
constexpr int Interrupted = EINTR;
#ifdef MSG_NOSIGNAL
constexpr int SendFlags = MSG_NOSIGNAL; // a closed connection is an error, not SIGPIPE
#else
constexpr int SendFlags = 0;
#endif
int LastError() { return errno; }
int PollSockets(pollfd* fds, nfds_t count, int ms) { return ::poll(fds, count, ms); }
void CloseNative(Native s) { ::close(s); }
bool SetNonBlocking(Native s)
{
    // The present flags are read first, so that O_NONBLOCK is added to them instead of replacing
    // them.
    const int flags = ::fcntl(s, F_GETFL);
    return flags >= 0 && ::fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
std::string ErrorWords(int code) { return std::strerror(code); }
bool StartSockets() { return true; }
#endif

// Minus one is the invalid handle on both systems (Winsock's is the same bits, unsigned), so it
// agrees with the -1 of a closed m_handle.
constexpr Native NoSocket = static_cast<Native>(-1);

Native ToNative(std::intptr_t handle) { return static_cast<Native>(handle); }

bool IsWouldBlock(int code) { return code == WouldBlock || code == EAGAIN || code == EWOULDBLOCK; }

// Rounds down to whole milliseconds: 1500.4 ms left gives 1500, and 0.9 ms gives 0. The lower
// bound matters because poll() takes a negative time as "wait for ever"; the upper one keeps the
// value within int.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// poll() for one socket, again after a signal, at most until the deadline: the events seen, or 0.
short WaitFor(Native s, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{};
        p.fd = s;
        p.events = events;
        // The remaining time is worked out anew on each turn, so repeated signals cannot stretch
        // the wait.
        const int ready = PollSockets(&p, 1, RemainingMs(deadline));
        if (ready > 0)
            return p.revents;
        // A time-out and a failed poll both give 0. A result above 0 may also hold POLLERR or
        // POLLHUP, which poll() reports unasked.
        if (ready == 0 || LastError() != Interrupted)
            return 0;
    }
}

// The list belongs to the Lookup that holds this; a plain copy only borrows it. A status of 0
// means success only when done is set.
struct Resolved
{
    addrinfo* list = nullptr;
    int status = 0;
    bool done = false;
};

// The system's resolver may wait far longer than a connection may take (its own time-outs and tries), so
// it runs apart and is waited for at most until the deadline; one that answers later frees its own result.
struct Lookup
{
    std::mutex mutex;
    std::condition_variable answered;
    Resolved result;
    bool abandoned = false;

    ~Lookup()
    {
        if (result.list)
            ::freeaddrinfo(result.list);
    }
};

// The returned lookup may still be unanswered, so the caller must take its lock and test done
// before using the rest.
std::shared_ptr<Lookup> Resolve(const std::string& host, int port, Clock::time_point deadline)
{
    auto lookup = std::make_shared<Lookup>();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const std::string service = std::to_string(port);

    // An address needs no resolver: answered here, at once.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* numeric = nullptr;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &numeric) == 0) {
        // No thread shares the lookup yet, so this needs no lock.
        lookup->result = {numeric, 0, true};
        return lookup;
    }

    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    // Everything is captured by value because the detached thread may outlive this call. Its share
    // of the pointer keeps the Lookup alive until the answer is stored; the last holder then frees
    // the list.
    std::thread([lookup, host, service, hints] {
        addrinfo* list = nullptr;
        // The resolver runs outside the lock: the waiter must take the mutex again when its time
        // is up, and would otherwise be held until the resolver returns.
        const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
        const std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->result = {list, status, true};
        lookup->answered.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(lookup->mutex);
    // The predicate covers an answer that came before the wait began, as well as spurious
    // wake-ups.
    lookup->answered.wait_until(lock, deadline, [&] { return lookup->result.done; });
    return lookup;
}

void SetOption(Native s, int level, int name, int value)
{
    (void)::setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

Socket::~Socket()
{
    Close();
}

// The source is left with -1, so its destructor does not close the handle that moved here.
Socket::Socket(Socket&& other) noexcept
    : m_handle(std::exchange(other.m_handle, -1))
    , m_error(std::move(other.m_error))
    , m_connectMs(other.m_connectMs)
{
}

Socket& Socket::operator=(Socket&& other) noexcept
{
    // Without this test a self-assignment would close the very connection it should keep.
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, -1);
        m_error = std::move(other.m_error);
        m_connectMs = other.m_connectMs;
    }
    return *this;
}

bool Socket::IsOpen() const
{
    return m_handle != -1;
}

// May be called repeatedly. The error text stays, so it can still be read after closing.
void Socket::Close()
{
    if (IsOpen())
        CloseNative(ToNative(m_handle));
    m_handle = -1;
}

ConnectResult Socket::Connect(const std::string& host, int port, int timeoutMs)
{
    Close();
    m_error.clear();
    if (!StartSockets()) {
        m_error = "the system's sockets could not be started";
        return ConnectResult::Failed;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Held to the end of the function, because the address list walked below is freed with the
    // lookup.
    const std::shared_ptr<Lookup> lookup = Resolve(host, port, deadline);
    Resolved resolved;
    {
        // After a time-out the resolver's thread may be storing its answer at this moment, hence
        // the lock around the copy.
        const std::lock_guard<std::mutex> lock(lookup->mutex);
        resolved = lookup->result;
    }
    // Tested before the status, which is still 0 when no answer has come.
    if (!resolved.done) {
        m_error = "the name was not resolved in time";
        return ConnectResult::TimedOut;
    }
    if (resolved.status != 0) {
        m_error = ::gai_strerror(resolved.status);
        return ConnectResult::UnknownHost;
    }

    ConnectResult result = ConnectResult::Failed;
    for (const addrinfo* address = resolved.list; address; address = address->ai_next) {
        // Started anew for each address, so that ConnectMs() covers just the one that accepted.
        const Clock::time_point start = Clock::now();
        const Native s = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (s == NoSocket || !SetNonBlocking(s)) {
            m_error = ErrorWords(LastError());
            if (s != NoSocket)
                CloseNative(s);
            continue;
        }
        int error = 0;
        if (::connect(s, address->ai_addr, static_cast<Length>(address->ai_addrlen)) != 0) {
            error = LastError();
            if (error == InProgress || error == EINPROGRESS || IsWouldBlock(error)) {
                const short events = WaitFor(s, POLLOUT, deadline);
                // Assumes a time-out, which stands if WaitFor saw nothing. Otherwise SO_ERROR
                // overwrites it with the real outcome, 0 for success; the event alone proves
                // nothing, since a refused connection wakes poll() too.
                error = ETIMEDOUT;
                if (events != 0) {
                    Length length = sizeof error;
                    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
                        error = LastError();
                }
            }
        }
        if (error == 0) {
            SetOption(s, IPPROTO_TCP, TCP_NODELAY, 1);
            // The object owns the socket from here; AcknowledgeNow reads m_handle, so this must
            // come first.
            m_handle = static_cast<std::intptr_t>(s);
            m_connectMs = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
            AcknowledgeNow();
            return ConnectResult::Connected;
        }
        CloseNative(s);
        m_error = ErrorWords(error);
        result = error == ETIMEDOUT ? ConnectResult::TimedOut
                 : error == ECONNREFUSED ? ConnectResult::Refused
                                         : ConnectResult::Failed;
#ifdef _WIN32
        if (error == WSAECONNREFUSED)
            result = ConnectResult::Refused;
        if (error == WSAETIMEDOUT)
            result = ConnectResult::TimedOut;
#endif
        // All addresses share one deadline, so a time-out ends the attempt, while a refusal with
        // time left goes on to the next address.
        if (result == ConnectResult::TimedOut || RemainingMs(deadline) == 0) {
            m_error = "no answer in time";
            return ConnectResult::TimedOut;
        }
    }
    // The outcome of the last address that got as far as connecting, or Failed if none did.
    return result;
}

int Socket::Receive(char* buffer, int size)
{
    if (!IsOpen())
        return Error;
    for (;;) {
        const auto count = ::recv(ToNative(m_handle), buffer, static_cast<std::size_t>(size), 0);
        if (count > 0) {
            AcknowledgeNow();
            return static_cast<int>(count);
        }
        // Zero bytes from recv() is the server's orderly close, unlike this method's own 0, which
        // means nothing has arrived yet.
        if (count == 0)
            return Closed;
        const int error = LastError();
        if (error == Interrupted)
            continue;
        if (IsWouldBlock(error))
            return 0;
        // The words are stored even for a reset, which is then reported as Closed like an orderly
        // end.
        m_error = ErrorWords(error);
#ifdef _WIN32
        if (error == WSAECONNRESET || error == WSAECONNABORTED)
            return Closed;
#else
        if (error == ECONNRESET || error == EPIPE)
            return Closed;
#endif
        return Error;
    }
}

// False does not mean that nothing went out: bytes accepted before the failure are sent. Of 5000
// bytes the system may take 3000 at first; the loop then offers the other 2000 under the same
// deadline.
bool Socket::Send(const char* data, std::size_t size, int timeoutMs)
{
    if (!IsOpen())
        return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (size > 0) {
        const auto count = ::send(ToNative(m_handle), data, size, SendFlags);
        if (count > 0) {
            data += count;
            size -= static_cast<std::size_t>(count);
            continue;
        }
        const int error = LastError();
        if (count < 0 && error == Interrupted)
            continue;
        if (count < 0 && !IsWouldBlock(error)) {
            m_error = ErrorWords(error);
            return false;
        }
        // The time is tested before polling, so a socket that keeps reporting room but takes
        // nothing cannot hold the loop. With a time-out of 0 there is one attempt without waiting.
        if (RemainingMs(deadline) == 0 || (WaitFor(ToNative(m_handle), POLLOUT, deadline) & POLLOUT) == 0) {
            m_error = "the connection took nothing in time";
            return false;
        }
    }
    return true;
}

bool Socket::WaitReadable(int timeoutMs)
{
    if (!IsOpen())
        return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Error and hang-up events count as readable too, so that the next Receive can report them.
    return WaitFor(ToNative(m_handle), POLLIN, deadline) != 0;
}

void Socket::AcknowledgeNow()
{
#ifdef TCP_QUICKACK
    // Linux turns the quick acknowledgement off again by itself, so it is asked for after every read.
    SetOption(ToNative(m_handle), IPPROTO_TCP, TCP_QUICKACK, 1);
#endif
}

} // namespace PComm::Net
