#include <serial/qtserialline.h>

#include <serial/portlock.h>

#include <QFile>
#include <QSerialPort>

#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace PComm::QtLine {

namespace {

// The events of the port's descriptor, polled without waiting; 0 when nothing is pending.
short Events(QSerialPort& serial)
{
    pollfd p{serial.handle(), POLLIN, 0};
    int ready = 0;
    do
        ready = ::poll(&p, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready > 0 ? p.revents : 0;
}

constexpr short GoneEvents = POLLHUP | POLLERR | POLLNVAL;

} // namespace

Readiness Peek(QSerialPort& serial)
{
    const short events = Events(serial);
    if (events & GoneEvents)
        return Readiness::Gone;
    return (events & POLLIN) ? Readiness::Data : Readiness::Nothing;
}

// Qt's error state cannot tell: Qt 6.4's read notifier, woken when the bytes were already taken, reads
// nothing and takes a stale errno for the reason, often a "resource error". The descriptor itself can.
bool Gone(QSerialPort& serial)
{
    return (Events(serial) & GoneEvents) != 0;
}

bool MayOpen(const QString& systemLocation)
{
    return ::access(QFile::encodeName(systemLocation).constData(), R_OK | W_OK) == 0;
}

std::optional<Availability> Available(const std::string& device)
{
    DeviceClaim claim = ClaimDevice(device);
    ReleaseClaim(claim);
    return Availability{claim.code, claim.holderPid, claim.reason};
}

} // namespace PComm::QtLine
