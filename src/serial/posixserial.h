#pragma once
// The serial library on POSIX termios (not built on Windows). A port number names a device file through
// the port map; an open port is a non-blocking descriptor that holds the device's flock and, where the
// lock folder allows, a UUCP lock file, so a port held here or by another program does not open again.
// Both die with the process: a killed program blocks nobody. The terminal's exclusive flag is honoured
// but never set here, since it belongs to the terminal and would outlive a killed program while anyone
// (a simulator on its own side) keeps the terminal open. A port gets its line settings back on close.

#include <serial/pcomm.h>
#include <serial/portlock.h>
#include <serial/portmap.h>
#include <serial/porttable.h>

#include <cstdint>
#include <string>

#include <termios.h>

namespace PComm {

// Puts a rate code and line mode into terminal settings. False, with the settings untouched, for a code
// or mode this system cannot set (no 7200 bit/s on Linux, parity bits 16, 32 or 48, bits above 63).
bool SetLineMode(termios& settings, int baudCode, int mode);
// Puts flow-control bits into terminal settings: 3 hardware (RTS/CTS), 4 XON/XOFF on output, 8 on input.
// False, with the settings untouched, for other bits.
bool SetFlowControl(termios& settings, int mode);

class PosixSerial final : public SerialLibrary
{
public:
    // A fixed map: reading the ports again changes nothing.
    explicit PosixSerial(PortMap map);
    // The map read from `source` now and at each refreshPorts().
    explicit PosixSerial(PortMapSource source);
    ~PosixSerial() override;
    PosixSerial(const PosixSerial&) = delete;
    PosixSerial& operator=(const PosixSerial&) = delete;

    int sio_open(int port) override;
    int sio_close(int port) override;
    // Tells, without touching the device, whether it would open (see portlock.h).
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
        int fd = -1;
        termios original{}; // the terminal's settings before this program changed them
        LockFiles locks;

        bool isOpen() const { return fd >= 0; }
    };

    DeviceClaim Claim(int port);

    int Apply(Port& port, const termios& settings);
    int SetModemLine(int port, int line, int mode);

    PortTable<Port> m_Ports;
};

} // namespace PComm
