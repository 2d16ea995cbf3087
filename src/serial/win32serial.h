#pragma once
// The serial library on the Win32 serial calls (Windows only). A port number names a COM port through the
// port map ("COM5"); an open port is a handle on \\.\COM5 whose reads return at once with what has
// arrived, and whose writes wait at most the port's write time-out. Beside the device the port holds a
// lock file of its own (%TEMP%\kt540-COM5.lock, opened exclusively and removed on close), so that a port
// held by this program or another one does not open again, also where the system lets two handles open
// one device (Wine does). Both die with the process. A port gets its line settings back on close.

#include <serial/pcomm.h>
#include <serial/portmap.h>
#include <serial/porttable.h>
#include <serial/tablelibrary.h>

#include <cstdint>
#include <memory>
#include <string>

struct _DCB;
struct _COMMTIMEOUTS;

namespace PComm {

// Puts a rate code and line mode into a device control block. False, with the block untouched, for a code
// or mode Windows cannot set (a rate code outside the table, 5 data bits with 2 stop bits, unknown bits).
bool SetLineMode(_DCB& settings, int baudCode, int mode);
// Puts flow-control bits into a device control block: 3 hardware (RTS/CTS), 4 XON/XOFF on output, 8 on
// input. False, with the block untouched, for other bits.
bool SetFlowControl(_DCB& settings, int mode);

// The path CreateFileW opens for a device of the port map: "COM12" is \\.\COM12, a path already in the
// device namespace stays as it is.
std::wstring DevicePath(const std::string& device);

// A port's record: the handles while it is open, and what its close gives back.
struct Win32Port : PortRecord
{
    void* handle = nullptr; // the device; nullptr when closed
    void* lock = nullptr;   // the lock file, where one could be made
    std::shared_ptr<const _DCB> original;               // the device's line before this program changed it
    std::shared_ptr<const _COMMTIMEOUTS> originalTimeouts;
    std::uint32_t appliedWriteTimeoutMs = 0; // the write time-out the device has now

    bool isOpen() const { return handle != nullptr; }
};

class Win32Serial final : public TableLibrary<Win32Port>
{
public:
    using TableLibrary::TableLibrary;
    ~Win32Serial() override;

    int sio_open(int port) override;
    // Tells whether the port would open: the lock file of a port held anywhere is refused without
    // touching the device; a free device is opened and closed again, its settings untouched.
    int sio_probe(int port, long* holderPid) override;
    // Throws away what the device's buffers hold: func 0 what has arrived, 1 what waits to be sent, 2 both.
    int sio_flush(int port, int func) override;

private:
    int Close(Port& port) override;
    int SetLine(Port& port, int baudCode, int mode) override;
    int SetFlow(Port& port, int mode) override;
    int SetModemLine(Port& port, ModemLine line, int mode) override;
    long Rate(Port& port) override;
    int Read(Port& port, char* buf, int len) override;
    int Write(Port& port, const char* buf, int len) override;

    // The port's lock file and device, claimed without changing anything on the device; a refusal is
    // recorded as the port's error and leaves nothing open.
    int Claim(int port, void*& lock, void*& handle);
    int Apply(Port& port, const _DCB& settings);
    int UseWriteTimeout(Port& port);
};

} // namespace PComm
