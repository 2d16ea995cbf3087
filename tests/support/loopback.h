#pragma once
// A listening TCP socket on 127.0.0.1, at a port the system chooses: the test servers' start.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

// The descriptor (close-on-exec, plus `typeFlags` such as SOCK_NONBLOCK), with the address it listens on in
// `address`; or -1 with errno saying why, nothing left open.
inline int ListenOnLoopback(int backlog, sockaddr_in& address, int typeFlags = SOCK_NONBLOCK)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | typeFlags, 0);
    if (listener < 0)
        return -1;
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, backlog) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        ::close(listener);
        errno = error;
        return -1;
    }
    return listener;
}
