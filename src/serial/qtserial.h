#pragma once
// The serial library on Qt Serial Port: the library of builds without POSIX (Windows), and a choice on
// POSIX systems (KT540_SERIAL=qt). A port number names a device through the port map (on Windows port n
// is COMn). An open port is a QSerialPort with Qt's exclusive access (a lock file and the terminal's
// exclusive mode on POSIX systems, an unshared handle on Windows).
//
// The poll never waits on Qt's read notifier, which needs an event loop and which Qt 6.4 on Linux can
// switch off for good: a read that finds Qt's buffer empty asks the system whether bytes are waiting and
// has Qt read them at once (waitForReadyRead(0)). Qt keeps one read buffer per port (32 KiB, reused), so
// the steady poll allocates nothing.

#include <serial/pcomm.h>
#include <serial/portmap.h>
#include <serial/porttable.h>

#include <cstdint>
#include <memory>
#include <string>

class QSerialPort;

namespace PComm {

class QtSerialLibrary final : public SerialLibrary
{
public:
    // What Qt may hold of received bytes beyond the system's own buffer: one chunk of Qt's buffering, so
    // that a flood waits in the system, as with any other library, instead of growing Qt's buffer.
    static constexpr long long ReadBufferBytes = 32768;

    // A fixed map: reading the ports again changes nothing.
    explicit QtSerialLibrary(PortMap map);
    // The map read from `source` now and at each refreshPorts().
    explicit QtSerialLibrary(PortMapSource source);
    ~QtSerialLibrary() override;
    QtSerialLibrary(const QtSerialLibrary&) = delete;
    QtSerialLibrary& operator=(const QtSerialLibrary&) = delete;

    int sio_open(int port) override;
    int sio_close(int port) override;
    // Tells, where the system can, without touching the device, whether it would open; elsewhere opens
    // and closes it.
    int sio_probe(int port, long* holderPid) override;
    int sio_ioctl(int port, int baudCode, int mode) override;
    int sio_flowctrl(int port, int mode) override;
    int sio_DTR(int port, int mode) override;
    int sio_RTS(int port, int mode) override;
    long sio_getbaud(int port) override;
    int sio_read(int port, char* buf, int len) override;
    int sio_write(int port, const char* buf, int len) override;
    int sio_GetWriteTimeouts(int port, std::uint32_t* totalTimeoutMs) override;
    int sio_SetWriteTimeouts(int port, std::uint32_t totalTimeoutMs) override;
    void refreshPorts() override;
    std::string deviceName(int port) const override;
    std::string lastErrorText(int port) const override;

private:
    struct Port : PortRecord
    {
        std::unique_ptr<QSerialPort> serial; // none while the port is closed

        bool isOpen() const { return serial != nullptr; }
    };

    // The open port for a read or write of len bytes at buf, or none, with what the call returns then:
    // SIO_NOTOPEN, 0 for nothing to transfer, or SIO_BADPARM.
    Port* TransferPort(int port, const void* buf, int len, int& refused);
    int FailQt(Port& port, int code);
    // Whether the port may be opened: not open here, a device behind it, and (where the system can tell
    // without opening it) that device held by no other program. `known` says whether that last question
    // was answered. A refusal is recorded as the port's error.
    int Check(int port, long* holderPid, bool& known);
    int Pump(Port& port);
    int SetModemLine(int port, bool (QSerialPort::*set)(bool), int mode);

    PortTable<Port> m_Ports;
};

} // namespace PComm
