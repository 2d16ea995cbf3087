/*
 * Gives the portable socket code the same steps as the POSIX side, through Winsock. StartSockets
 * has to succeed before the other socket calls; after that an address goes from Resolve through
 * Open and StartConnect to ConnectOutcome, with Poll telling when to ask for the outcome. Handles
 * pass through as integers and are turned back into SOCKET at each call. The only lasting state is
 * whether Winsock started; failures are read from WSAGetLastError straight after the failing call.
 */
#include <network/netsocket_platform.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <winsock2.h>
#include <ws2tcpip.h>

// Winsock 2: the BSD calls under a few other names, its own failure codes (WSAGetLastError), and a start
// before the first call.

namespace PComm::Net::Platform {

namespace {

SOCKET Native(Handle socket)
{
    return static_cast<SOCKET>(socket);
}

void SetOption(Handle socket, int level, int name, int value)
{
    (void)::setsockopt(Native(socket), level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

// A socket address as the address gives it, in storage aligned for the system's structures.
int CopyAddress(const Address& address, sockaddr_storage& copy)
{
    copy = {};
    const std::size_t length = std::min(address.bytes.size(), sizeof copy);
    std::memcpy(&copy, address.bytes.data(), length);
    return static_cast<int>(length);
}

} // namespace

// Winsock is started once for the program and left running until it ends.
bool StartSockets()
{
    // The static's initialiser runs once, even when several threads arrive together, and its
    // result is kept: after a failed start each later call returns false without trying again.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

int Resolve(const std::string& host, const std::string& service, bool numericOnly, std::vector<Address>& addresses)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Asking for stream sockets over TCP keeps the resolver from listing the same address again
    // for other socket types.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = numericOnly ? AI_NUMERICHOST | AI_NUMERICSERV : AI_NUMERICSERV | AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    // Cleared before the status is checked, so a failed lookup leaves the caller an empty list and
    // not the entries of an earlier one.
    addresses.clear();
    if (status != 0)
        return status;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(entry->ai_addr);
        addresses.push_back({entry->ai_family, entry->ai_socktype, entry->ai_protocol,
                             std::vector<unsigned char>(bytes, bytes + entry->ai_addrlen)});
    }
    ::freeaddrinfo(list);
    return 0;
}

// Winsock's resolver fails with its own error codes (WSAHOST_NOT_FOUND), which the system words.
std::string ResolveErrorWords(int status)
{
    return ErrorWords(status);
}

std::string AddressText(const Address& address)
{
    sockaddr_storage copy{};
    int length = CopyAddress(address, copy);
    // The family is read from the copied bytes, and only IPv6 needs a closer look: a mapped IPv4
    // address becomes a plain sockaddr_in, and length shrinks with it, because getnameinfo checks
    // the length against the family.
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
    const SOCKET s = ::socket(address.family, address.type, address.protocol);
    if (s == INVALID_SOCKET) {
        error = WSAGetLastError();
        return NoHandle;
    }
    // Any non-zero value switches non-blocking mode on; without it connect, recv and send could
    // hold the caller past its deadline and its stop checks.
    u_long on = 1;
    if (::ioctlsocket(s, FIONBIO, &on) != 0) {
        // The code is taken before closesocket, which may replace the thread's last error.
        error = WSAGetLastError();
        ::closesocket(s);
        return NoHandle;
    }
    return static_cast<Handle>(s);
}

void Close(Handle socket)
{
    ::closesocket(Native(socket));
}

int StartConnect(Handle socket, const Address& address)
{
    sockaddr_storage copy{};
    const int length = CopyAddress(address, copy);
    if (::connect(Native(socket), reinterpret_cast<const sockaddr*>(&copy), length) != 0)
        return WSAGetLastError();
    return 0;
}

int ConnectOutcome(Handle socket)
{
    int error = 0;
    int length = sizeof error;
    // Two kinds of failure meet in the return value: that of getsockopt itself, and the
    // connection's own, which SO_ERROR hands over in error. Zero means that the connection stands.
    if (::getsockopt(Native(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        return WSAGetLastError();
    return error;
}

void SetNoDelay(Handle socket)
{
    SetOption(socket, IPPROTO_TCP, TCP_NODELAY, 1);
}

// Windows has no quick acknowledgement to ask for after a read.
void AcknowledgeNow(Handle)
{
}

std::ptrdiff_t Receive(Handle socket, char* buffer, int size)
{
    return ::recv(Native(socket), buffer, size, 0);
}

// Winsock raises no signal for a closed connection; one call takes at most what an int counts.
std::ptrdiff_t Send(Handle socket, const char* data, std::size_t size)
{
    return ::send(Native(socket), data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
}

int Poll(Handle socket, bool forRead, bool forWrite, int ms)
{
    WSAPOLLFD p{};
    p.fd = Native(socket);
    p.events = static_cast<short>((forRead ? POLLIN : 0) | (forWrite ? POLLOUT : 0));
    return WSAPoll(&p, 1, ms);
}

int LastError()
{
    return WSAGetLastError();
}

std::string ErrorWords(int code)
{
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in text, hence the
    // cast of a pointer to a pointer. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
    // arguments are passed for them.
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(code), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    // text stays null when the system has no message for the code, so code 12345 would then read
    // "error 12345". The words are copied before LocalFree releases the buffer; LocalFree accepts
    // null.
    std::string words = text ? text : "error " + std::to_string(code);
    LocalFree(text);
    // System messages usually end in a full stop and a line break: "Refused.\r\n" loses '\n', '\r'
    // and '.' in turn and becomes "Refused".
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.'))
        words.pop_back();
    return words;
}

// Winsock's codes, and the C library's names of the same failures.
bool IsInterrupted(int code)
{
    return code == WSAEINTR;
}

bool IsWouldBlock(int code)
{
    return code == WSAEWOULDBLOCK || code == EAGAIN || code == EWOULDBLOCK;
}

bool IsConnecting(int code)
{
    // A non-blocking connect that is under way reports WSAEWOULDBLOCK here, where POSIX systems
    // say EINPROGRESS, so the would-block test has to be part of this one.
    return code == EINPROGRESS || IsWouldBlock(code);
}

bool IsPeerClose(int code)
{
    // Winsock may also report a lost connection as aborted; counting that here makes Receive and
    // SendSome return Closed and not Error.
    return code == WSAECONNRESET || code == WSAECONNABORTED;
}

bool IsRefused(int code)
{
    return code == WSAECONNREFUSED || code == ECONNREFUSED;
}

bool IsTimedOut(int code)
{
    return code == WSAETIMEDOUT || code == ETIMEDOUT;
}

} // namespace PComm::Net::Platform
