#pragma once
// The system's socket calls under the network socket (netsocket.cpp): BSD sockets in netsocket_unix.cpp,
// Winsock 2 in netsocket_win.cpp. Private to the network room. Everything the portable side decides (time
// limits, stop checks, the resolver's helper threads, what a failure means for the caller) stays there;
// these are the plain calls, each doing one thing, and the names of the failures that it has to tell apart.
//
// Failures are the system's own codes (errno, WSAGetLastError()): LastError() right after the call that
// failed gives it, ErrorWords() says it, the Is...() functions sort it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PComm::Net::Platform {

// An open socket, as the system names it; NoHandle when there is none.
using Handle = std::intptr_t;
constexpr Handle NoHandle = -1;

// One address of a host, as the resolver gave it: the kind of socket to open for it and the system's
// socket address, byte for byte. Only the platform file reads it.
struct Address
{
    int family = 0;
    int type = 0;
    int protocol = 0;
    std::vector<unsigned char> bytes;
};

// Makes the system's sockets ready (once for the program; nothing to do on POSIX): false when they cannot be.
bool StartSockets();

// Looks a host up for a TCP port (the port as decimal text): 0 and its addresses in the system's order of
// preference, or the resolver's own failure code (ResolveErrorWords says it). numericOnly takes an address
// written as text and never asks a name server; else a name is resolved, for the address families that
// the machine has configured. Blocks as long as the system's resolver takes.
int Resolve(const std::string& host, const std::string& service, bool numericOnly, std::vector<Address>& addresses);
std::string ResolveErrorWords(int status);
// An address as numeric text ("127.0.0.1", "::1"; an IPv4 address mapped into IPv6 as plain IPv4), empty
// when the system cannot write it.
std::string AddressText(const Address& address);

// A non-blocking socket of the kind the address needs, or NoHandle and error set.
Handle Open(const Address& address, int& error);
void Close(Handle socket);
// Starts connecting: 0 when connected at once, else the failure code (IsConnecting: still under way).
int StartConnect(Handle socket, const Address& address);
// Once a connecting socket is ready to write: 0 when the connection stands, else why it failed.
int ConnectOutcome(Handle socket);
// Sends at once what is written (Nagle's delay off).
void SetNoDelay(Handle socket);
// Asks for the acknowledgement of what has arrived to be sent now, where the system has the choice
// (Linux turns its quick acknowledgement off by itself); elsewhere nothing.
void AcknowledgeNow(Handle socket);

// recv() and send() as the system has them, without waiting: the bytes taken, 0 for the server's close
// (Receive), or -1 with the failure in LastError(). A closed connection is a failure of Send, never a signal.
std::ptrdiff_t Receive(Handle socket, char* buffer, int size);
std::ptrdiff_t Send(Handle socket, const char* data, std::size_t size);

// Waits at most ms for one socket to have bytes or the server's close (forRead), room to send (forWrite),
// or a failure: > 0 ready, 0 not yet, < 0 a failure (LastError()).
int Poll(Handle socket, bool forRead, bool forWrite, int ms);

int LastError();
std::string ErrorWords(int code);
bool IsInterrupted(int code);      // a signal came between: ask again
bool IsWouldBlock(int code);       // nothing to take, or no room, for now
bool IsConnecting(int code);       // a connection under way
bool IsPeerClose(int code);        // the server closed the connection (reset, aborted, broken pipe)
bool IsRefused(int code);          // nobody listens there
bool IsTimedOut(int code);         // the other side did not answer in time

} // namespace PComm::Net::Platform
