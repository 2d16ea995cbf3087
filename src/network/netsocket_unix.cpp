/*
 * Carries out, with POSIX calls, the single steps from which the portable socket code builds a
 * connection. Resolve copies the resolver's answers into Address values, Open makes a non-blocking
 * socket for one of them, StartConnect begins the connection, and ConnectOutcome tells how it
 * ended once Poll reports the socket ready to write. Receive and Send rely on that non-blocking
 * mode to return at once. Apart from the resolver's own codes, failures are errno values, which
 * the caller sorts with the Is...() tests.
 */
#include <network/netsocket_platform.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// BSD sockets, as POSIX systems have them.

namespace PComm::Net::Platform {

namespace {

int Native(Handle socket)
{
    return static_cast<int>(socket);
}

void SetOption(Handle socket, int level, int name, int value)
{
    (void)::setsockopt(Native(socket), level, name, &value, sizeof value);
}

} // namespace

bool StartSockets()
{
    return true;
}

int Resolve(const std::string& host, const std::string& service, bool numericOnly, std::vector<Address>& addresses)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = numericOnly ? AI_NUMERICHOST | AI_NUMERICSERV : AI_NUMERICSERV | AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    addresses.clear();
    if (status != 0)
        return status;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(entry->ai_addr);
        // The address bytes are copied because freeaddrinfo releases the whole list below, while
        // the Address values live on in the lookup's results.
        addresses.push_back({entry->ai_family, entry->ai_socktype, entry->ai_protocol,
                             std::vector<unsigned char>(bytes, bytes + entry->ai_addrlen)});
    }
    ::freeaddrinfo(list);
    return 0;
}

std::string ResolveErrorWords(int status)
{
    // getaddrinfo numbers its failures apart from errno, so ErrorWords would give the wrong text
    // for them.
    return ::gai_strerror(status);
}

std::string AddressText(const Address& address)
{
    sockaddr_storage copy{};
    std::memcpy(&copy, address.bytes.data(), std::min(address.bytes.size(), sizeof copy));
    socklen_t length = static_cast<socklen_t>(address.bytes.size());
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

Handle Open(const Address& address, int& error)
{
    const int s = ::socket(address.family, address.type, address.protocol);
    if (s < 0) {
        error = errno;
        return NoHandle;
    }
    const int flags = ::fcntl(s, F_GETFL);
    if (flags < 0 || ::fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0) {
        // errno is saved before close, which may change it.
        error = errno;
        ::close(s);
        return NoHandle;
    }
    return s;
}

void Close(Handle socket)
{
    ::close(Native(socket));
}

int StartConnect(Handle socket, const Address& address)
{
    sockaddr_storage copy{};
    const std::size_t length = std::min(address.bytes.size(), sizeof copy);
    std::memcpy(&copy, address.bytes.data(), length);
    if (::connect(Native(socket), reinterpret_cast<const sockaddr*>(&copy), static_cast<socklen_t>(length)) != 0)
        return errno;
    return 0;
}

int ConnectOutcome(Handle socket)
{
    int error = 0;
    socklen_t length = sizeof error;
    // A socket also becomes writable when its connection attempt fails, so readiness alone proves
    // nothing; SO_ERROR holds the real outcome. Reading it clears it, so a second call would not
    // repeat the failure.
    if (::getsockopt(Native(socket), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

void SetNoDelay(Handle socket)
{
    SetOption(socket, IPPROTO_TCP, TCP_NODELAY, 1);
}

void AcknowledgeNow([[maybe_unused]] Handle socket)
{
#ifdef TCP_QUICKACK
    // Linux turns the quick acknowledgement off again by itself, so it is asked for after every read.
    SetOption(socket, IPPROTO_TCP, TCP_QUICKACK, 1);
#endif
}

std::ptrdiff_t Receive(Handle socket, char* buffer, int size)
{
    return ::recv(Native(socket), buffer, static_cast<std::size_t>(size), 0);
}

std::ptrdiff_t Send(Handle socket, const char* data, std::size_t size)
{
#ifdef MSG_NOSIGNAL
    constexpr int flags = MSG_NOSIGNAL; // a closed connection is an error, not SIGPIPE
#else
    constexpr int flags = 0;
#endif
    return ::send(Native(socket), data, size, flags);
}

int Poll(Handle socket, bool forRead, bool forWrite, int ms)
{
    pollfd p{};
    p.fd = Native(socket);
    p.events = static_cast<short>((forRead ? POLLIN : 0) | (forWrite ? POLLOUT : 0));
    // poll reports errors and hang-ups even when they were not asked for, and revents is not
    // examined, so these count as ready too and the next call on the socket brings the cause to
    // light.
    return ::poll(&p, 1, ms);
}

int LastError()
{
    return errno;
}

std::string ErrorWords(int code)
{
    return std::strerror(code);
}

bool IsInterrupted(int code)
{
    return code == EINTR;
}

bool IsWouldBlock(int code)
{
    return code == EAGAIN || code == EWOULDBLOCK;
}

bool IsConnecting(int code)
{
    return code == EINPROGRESS || IsWouldBlock(code);
}

bool IsPeerClose(int code)
{
    return code == ECONNRESET || code == EPIPE;
}

bool IsRefused(int code)
{
    return code == ECONNREFUSED;
}

bool IsTimedOut(int code)
{
    return code == ETIMEDOUT;
}

} // namespace PComm::Net::Platform
