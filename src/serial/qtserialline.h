#pragma once
// What the Qt Serial Port library asks of the operating system beside QSerialPort: the one place where it
// differs by platform. On POSIX systems the descriptor is polled without waiting; elsewhere Qt's own
// error state is all there is.

#include <QString>

#include <optional>
#include <string>

class QSerialPort;

namespace PComm::QtLine {

enum class Readiness {
    Nothing, // no byte is waiting
    Data,    // bytes are waiting to be read
    Gone,    // the device hung up or went away
    Unknown, // the system cannot tell without asking Qt to read
};

// What the line of an open port holds right now, without waiting and without reading.
Readiness Peek(QSerialPort& serial);

// After an operation that failed: whether the device went away (rather than the operation failing).
bool Gone(QSerialPort& serial);

// After an open refused for want of permission: whether the user may open the device at all. If so,
// another program holds the port.
bool MayOpen(const QString& systemLocation);

// Whether a device is free to open, asked without touching it (its line settings, pending bytes, modem
// lines): SIO_OK, or the refusal's SIO_* code with the holder's process where a lock file names it.
struct Availability
{
    int code = 0;
    long holderPid = 0;
    std::string reason;
};
// On POSIX systems a device that another program holds (the terminal's exclusive flag, its flock, a live
// lock file) is refused, as for root, and a stale lock file is left alone. Nothing where the system cannot
// tell without opening the device.
std::optional<Availability> Available(const std::string& device);

} // namespace PComm::QtLine
