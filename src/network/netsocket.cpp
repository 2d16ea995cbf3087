#include <network/netsocket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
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
constexpr int InProgress = WSAEWOULDBLOCK;
constexpr int Interrupted = WSAEINTR;
constexpr int SendFlags = 0;
int LastError() { return WSAGetLastError(); }
// The server closed the connection (reset or aborted), as against any other failure.
bool IsPeerClose(int code) { return code == WSAECONNRESET || code == WSAECONNABORTED; }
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
    LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.'))
        words.pop_back();
    return words;
}
// Winsock is started once for the program and left running until it ends.
bool StartSockets()
{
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
bool IsPeerClose(int code) { return code == ECONNRESET || code == EPIPE; }
int PollSockets(pollfd* fds, nfds_t count, int ms) { return ::poll(fds, count, ms); }
void CloseNative(Native s) { ::close(s); }
bool SetNonBlocking(Native s)
{
    const int flags = ::fcntl(s, F_GETFL);
    return flags >= 0 && ::fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
std::string ErrorWords(int code) { return std::strerror(code); }
bool StartSockets() { return true; }
#endif

constexpr Native NoSocket = static_cast<Native>(-1);

Native ToNative(std::intptr_t handle) { return static_cast<Native>(handle); }

bool IsWouldBlock(int code) { return code == WouldBlock || code == EAGAIN || code == EWOULDBLOCK; }

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// poll() for one socket, again after a signal, at most until the deadline, in slices between which the
// stop check is asked: the events seen, or 0 (`stopped` tells a stop from the deadline).
short WaitFor(Native s, short events, Clock::time_point deadline, const StopCheck& stop, bool& stopped)
{
    stopped = false;
    for (;;) {
        if (stop && stop()) {
            stopped = true;
            return 0;
        }
        const int left = RemainingMs(deadline);
        pollfd p{};
        p.fd = s;
        p.events = events;
        const int ready = PollSockets(&p, 1, stop ? std::min(left, StopCheckMs) : left);
        if (ready > 0)
            return p.revents;
        if (ready < 0 && LastError() != Interrupted)
            return 0;
        if (ready == 0 && left <= (stop ? StopCheckMs : left))
            return 0;
    }
}

struct Resolved
{
    addrinfo* list = nullptr;
    int status = 0;
    bool done = false;
};

// At most this many lookups at once, each on a helper thread of its own.
constexpr std::size_t LookupThreads = 8;

// The system's resolver may wait far longer than a connection may take (its own time-outs and tries) and
// cannot be interrupted, so it runs apart and is waited for at most until the deadline. The helpers share
// this with the waiting side; one that answers after the wait leaves its result here, and whoever lets
// go of this last frees the results.
struct Lookups
{
    std::mutex mutex;
    std::condition_variable answered;
    std::vector<std::string> hosts;
    std::string service;
    addrinfo hints{};
    std::vector<Resolved> results;
    std::size_t next = 0; // the next host a helper takes
    std::size_t done = 0;

    ~Lookups()
    {
        for (const Resolved& result : results)
            if (result.list)
                ::freeaddrinfo(result.list);
    }

    // A helper's work: hosts one after the other until none is left.
    static void Work(const std::shared_ptr<Lookups>& lookups)
    {
        std::unique_lock<std::mutex> lock(lookups->mutex);
        while (lookups->next < lookups->hosts.size()) {
            const std::size_t index = lookups->next++;
            if (lookups->results[index].done)
                continue;
            const std::string host = lookups->hosts[index];
            lock.unlock();
            addrinfo* list = nullptr;
            const int status = ::getaddrinfo(host.c_str(), lookups->service.c_str(), &lookups->hints, &list);
            lock.lock();
            lookups->results[index] = {list, status, true};
            ++lookups->done;
            lookups->answered.notify_all();
        }
    }
};

// Looks the hosts up, waiting at most until the deadline or the stop: the state, each result done or not.
std::shared_ptr<Lookups> LookUp(const std::vector<std::string>& hosts, int port, Clock::time_point deadline, const StopCheck& stop)
{
    auto lookups = std::make_shared<Lookups>();
    lookups->hosts = hosts;
    lookups->service = std::to_string(port);
    lookups->results.resize(hosts.size());
    lookups->hints.ai_family = AF_UNSPEC;
    lookups->hints.ai_socktype = SOCK_STREAM;
    lookups->hints.ai_protocol = IPPROTO_TCP;

    // An address needs no resolver: answered here, at once.
    addrinfo numericHints = lookups->hints;
    numericHints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        addrinfo* numeric = nullptr;
        if (::getaddrinfo(hosts[i].c_str(), lookups->service.c_str(), &numericHints, &numeric) == 0) {
            lookups->results[i] = {numeric, 0, true};
            ++lookups->done;
        }
    }
    if (lookups->done == hosts.size())
        return lookups;

    lookups->hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    const std::size_t names = hosts.size() - lookups->done;
    for (std::size_t i = 0; i < std::min(names, LookupThreads); ++i) {
        try {
            std::thread([lookups] { Lookups::Work(lookups); }).detach();
        } catch (const std::system_error&) {
            break; // no thread to spare: the helpers already started take every name, else none is resolved
        }
    }
    // The stop check is asked without the lock: it may run the program's events for a moment.
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(lookups->mutex);
            lookups->answered.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(StopCheckMs)));
            if (lookups->done == hosts.size())
                break;
        }
        if (Clock::now() >= deadline || (stop && stop()))
            break;
    }
    return lookups;
}

// An address as numeric text; IPv4 mapped into IPv6 as plain IPv4, so both forms name one host.
std::string AddressText(const addrinfo& address)
{
    sockaddr_storage copy{};
    std::memcpy(&copy, address.ai_addr, std::min<std::size_t>(address.ai_addrlen, sizeof copy));
    Length length = static_cast<Length>(address.ai_addrlen);
    if (copy.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(copy);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&v6.sin6_addr);
        static const unsigned char mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        if (std::memcmp(bytes, mappedPrefix, sizeof mappedPrefix) == 0) {
            sockaddr_in v4{};
            v4.sin_family = AF_INET;
            std::memcpy(&v4.sin_addr, bytes + 12, 4);
            std::memcpy(&copy, &v4, sizeof v4);
            length = sizeof v4;
        }
    }
    char text[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&copy), length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return text;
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

Socket::Socket(Socket&& other) noexcept
    : m_handle(std::exchange(other.m_handle, -1))
    , m_error(std::move(other.m_error))
    , m_connectMs(other.m_connectMs)
{
}

Socket& Socket::operator=(Socket&& other) noexcept
{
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

void Socket::Close()
{
    if (IsOpen())
        CloseNative(ToNative(m_handle));
    m_handle = -1;
}

ConnectResult Socket::Connect(const std::string& host, int port, int timeoutMs, const StopCheck& stop)
{
    Close();
    m_error.clear();
    if (!StartSockets()) {
        m_error = "the system's sockets could not be started";
        return ConnectResult::Failed;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::shared_ptr<Lookups> lookups = LookUp({host}, port, deadline, stop);
    Resolved resolved;
    {
        const std::lock_guard<std::mutex> lock(lookups->mutex);
        resolved = lookups->results.front();
    }
    if (!resolved.done && stop && stop()) {
        m_error = "stopped";
        return ConnectResult::Stopped;
    }
    if (!resolved.done) {
        m_error = "the name was not resolved in time";
        return ConnectResult::TimedOut;
    }
    if (resolved.status != 0) {
#ifdef _WIN32
        // Winsock's resolver fails with its own error codes (WSAHOST_NOT_FOUND), which the system words.
        m_error = ErrorWords(resolved.status);
#else
        m_error = ::gai_strerror(resolved.status);
#endif
        return ConnectResult::UnknownHost;
    }

    ConnectResult result = ConnectResult::Failed;
    for (const addrinfo* address = resolved.list; address; address = address->ai_next) {
        const Clock::time_point start = Clock::now();
        const Native s = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (s == NoSocket || !SetNonBlocking(s)) {
            m_error = ErrorWords(LastError());
            if (s != NoSocket)
                CloseNative(s);
            continue;
        }
        int error = 0;
        bool stopped = false;
        if (::connect(s, address->ai_addr, static_cast<Length>(address->ai_addrlen)) != 0) {
            error = LastError();
            if (error == InProgress || error == EINPROGRESS || IsWouldBlock(error)) {
                const short events = WaitFor(s, POLLOUT, deadline, stop, stopped);
                error = ETIMEDOUT;
                if (events != 0) {
                    Length length = sizeof error;
                    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
                        error = LastError();
                }
            }
        }
        if (stopped) {
            CloseNative(s);
            m_error = "stopped";
            return ConnectResult::Stopped;
        }
        if (error == 0) {
            SetOption(s, IPPROTO_TCP, TCP_NODELAY, 1);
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
        if (result == ConnectResult::TimedOut || RemainingMs(deadline) == 0) {
            m_error = "no answer in time";
            return ConnectResult::TimedOut;
        }
    }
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
        if (count == 0)
            return Closed;
        const int error = LastError();
        if (error == Interrupted)
            continue;
        if (IsWouldBlock(error))
            return 0;
        m_error = ErrorWords(error);
        return IsPeerClose(error) ? Closed : Error;
    }
}

int Socket::SendSome(const char* data, std::size_t size)
{
    if (!IsOpen())
        return Error;
    for (;;) {
        const auto count = ::send(ToNative(m_handle), data, size, SendFlags);
        if (count >= 0)
            return static_cast<int>(count);
        const int error = LastError();
        if (error == Interrupted)
            continue;
        if (IsWouldBlock(error))
            return 0;
        m_error = ErrorWords(error);
        return IsPeerClose(error) ? Closed : Error;
    }
}

WaitResult Socket::Wait(bool forBytes, bool forRoom, int timeoutMs, const StopCheck& stop)
{
    if (!IsOpen())
        return WaitResult::Ready; // the next call on the socket says what is wrong
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    bool stopped = false;
    const short events = WaitFor(ToNative(m_handle), static_cast<short>((forBytes ? POLLIN : 0) | (forRoom ? POLLOUT : 0)),
                                 deadline, stop, stopped);
    if (stopped)
        return WaitResult::Stopped;
    return events != 0 ? WaitResult::Ready : WaitResult::TimedOut;
}

void Socket::AcknowledgeNow()
{
#ifdef TCP_QUICKACK
    // Linux turns the quick acknowledgement off again by itself, so it is asked for after every read.
    SetOption(ToNative(m_handle), IPPROTO_TCP, TCP_QUICKACK, 1);
#endif
}

std::vector<std::optional<std::vector<std::string>>> ResolveAddresses(const std::vector<std::string>& hosts, int timeoutMs,
                                                                     const StopCheck& stop)
{
    std::vector<std::optional<std::vector<std::string>>> addresses(hosts.size());
    if (hosts.empty() || !StartSockets())
        return addresses;
    const std::shared_ptr<Lookups> lookups = LookUp(hosts, 0, Clock::now() + std::chrono::milliseconds(timeoutMs), stop);
    const std::lock_guard<std::mutex> lock(lookups->mutex);
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const Resolved& resolved = lookups->results[i];
        if (!resolved.done || resolved.status != 0)
            continue;
        std::vector<std::string> texts;
        for (const addrinfo* address = resolved.list; address; address = address->ai_next) {
            const std::string text = AddressText(*address);
            if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end())
                texts.push_back(text);
        }
        if (!texts.empty())
            addresses[i] = std::move(texts);
    }
    return addresses;
}

} // namespace PComm::Net
