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
#include <serial/tablelibrary.h>

#include <QSerialPort>

#include <memory>

namespace PComm {

// A port's record: Qt's port while it is open.
struct QtPort : PortRecord
{
    std::unique_ptr<QSerialPort> serial; // none while the port is closed

    bool isOpen() const { return serial != nullptr; }
};

class QtSerialLibrary final : public TableLibrary<QtPort>
{
public:
    // What Qt may hold of received bytes beyond the system's own buffer: one chunk of Qt's buffering, so
    // that a flood waits in the system, as with any other library, instead of growing Qt's buffer.
    static constexpr long long ReadBufferBytes = 32768;

    using TableLibrary::TableLibrary;
    ~QtSerialLibrary() override;

    int sio_open(int port) override;
    // Tells, where the system can, without touching the device, whether it would open; elsewhere opens
    // and closes it.
    int sio_probe(int port, long* holderPid) override;

private:
    int Close(Port& port) override;
    int SetLine(Port& port, int baudCode, int mode) override;
    int SetFlow(Port& port, int mode) override;
    int SetModemLine(Port& port, ModemLine line, int mode) override;
    long Rate(Port& port) override;
    int Read(Port& port, char* buf, int len) override;
    int Write(Port& port, const char* buf, int len) override;

    int FailQt(Port& port, int code);
    // Whether the port may be opened: not open here, a device behind it, and (where the system can tell
    // without opening it) that device held by no other program. `known` says whether that last question
    // was answered. A refusal is recorded as the port's error.
    int Check(int port, long* holderPid, bool& known);
    int Pump(Port& port);
};

} // namespace PComm
