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
#include <serial/tablelibrary.h>

#include <termios.h>

namespace PComm {

// Puts a rate code and line mode into terminal settings. False, with the settings untouched, for a code
// or mode this system cannot set (no 7200 bit/s on Linux, parity bits 16, 32 or 48, bits above 63).
bool SetLineMode(termios& settings, int baudCode, int mode);
// Puts flow-control bits into terminal settings: 3 hardware (RTS/CTS), 4 XON/XOFF on output, 8 on input.
// False, with the settings untouched, for other bits.
bool SetFlowControl(termios& settings, int mode);

// A port's record: the descriptor while it is open, and what its close gives back.
struct PosixPort : PortRecord
{
    int fd = -1;
    termios original{}; // the terminal's settings before this program changed them
    LockFiles locks;

    bool isOpen() const { return fd >= 0; }
};

class PosixSerial final : public TableLibrary<PosixPort>
{
public:
    using TableLibrary::TableLibrary;
    ~PosixSerial() override;

    int sio_open(int port) override;
    // Tells, without touching the device, whether it would open (see portlock.h).
    int sio_probe(int port, long* holderPid) override;

private:
    int Close(Port& port) override;
    int SetLine(Port& port, int baudCode, int mode) override;
    int SetFlow(Port& port, int mode) override;
    int SetModemLine(Port& port, ModemLine line, int mode) override;
    long Rate(Port& port) override;
    int Read(Port& port, char* buf, int len) override;
    int Write(Port& port, const char* buf, int len) override;

    DeviceClaim Claim(int port);
    int Apply(Port& port, const termios& settings);
};

} // namespace PComm
