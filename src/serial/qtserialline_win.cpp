#include <serial/qtserialline.h>

#include <QSerialPort>

namespace PComm::QtLine {

// Qt learns of a removed device from the completion of its own reads and writes, as its resource error.
Readiness Peek(QSerialPort& serial)
{
    return serial.error() == QSerialPort::ResourceError ? Readiness::Gone : Readiness::Unknown;
}

bool Gone(QSerialPort& serial)
{
    return serial.error() == QSerialPort::ResourceError;
}

// On Windows a port another program holds is refused as "access denied", the only refusal of a COM port.
bool MayOpen(const QString&)
{
    return true;
}

// A COM port tells whether it is free only to an open.
std::optional<Availability> Available(const std::string&)
{
    return std::nullopt;
}

} // namespace PComm::QtLine
