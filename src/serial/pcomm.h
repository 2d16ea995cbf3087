#pragma once
// The serial library the port connection talks to. Every port is addressed by its number (1 = COM1).
// Results follow one convention: 0 (SIO_OK) is success, a negative code names the failure.

#include <serial/portaddress.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace PComm {

enum SioResult : int {
    SIO_OK = 0,
    SIO_BADPORT = -1,     // no device has this port number
    SIO_NOTOPEN = -2,     // the port is not open here
    SIO_INUSE = -3,       // another program (or this one) holds the port
    SIO_NOACCESS = -4,    // the user may not open the device (on Linux: not in the dialout group)
    SIO_BADPARM = -5,     // a rate code, line mode or flow-control value the library does not know
    SIO_DEVICEGONE = -6,  // the device went away while open (unplugged adapter, hang-up)
    SIO_IOERROR = -7,     // any other failure of the operating system
    SIO_STOPPED = -8,     // a wait was given up because the program asked (SerialLibrary::setStopCheck)
};

// Line-mode bits and rate codes, as kept in the connection's line-setting tables.
namespace LineMode {
constexpr int Bits5 = 0;
constexpr int Bits6 = 1;
constexpr int Bits7 = 2;
constexpr int Bits8 = 3;
constexpr int Stop1 = 0;
constexpr int Stop2 = 4;
constexpr int ParityNone = 0;
constexpr int ParityOdd = 8;
constexpr int ParityEven = 24;
constexpr int ParityMark = 40;
constexpr int ParitySpace = 56;
constexpr int DataBitsMask = 3;
constexpr int StopBitsMask = 4;
constexpr int ParityMask = 56;
} // namespace LineMode

constexpr int FlowHardware = 3;
constexpr int FlowSoftware = 12;

// The rate in bit/s of a rate code (0..19), or 0 for a code outside the table.
long RateOfCode(int baudCode);

// Why a library cannot make a rate code and line mode, the same whichever library refuses it.
std::string LineModeRefusal(int baudCode, int mode);

// The operator's words for a result code of the library: a marked source text (context "PComm") that
// the window translates.
std::string SioErrorText(int code);

class SerialLibrary
{
public:
    virtual ~SerialLibrary() = default;

    virtual int sio_open(int port) = 0;
    virtual int sio_close(int port) = 0;
    virtual int sio_ioctl(int port, int baudCode, int mode) = 0;
    virtual int sio_flowctrl(int port, int mode) = 0;
    virtual int sio_DTR(int port, int mode) = 0;
    virtual int sio_RTS(int port, int mode) = 0;
    // The port's rate in bit/s; 0 or a negative code when it cannot tell.
    virtual long sio_getbaud(int port) = 0;
    // Returns at once: the number of bytes placed in buf (0 when none arrived), or a negative code.
    virtual int sio_read(int port, char* buf, int len) = 0;
    // Returns when the bytes are written or the write time-out has passed: bytes written, or a negative code.
    virtual int sio_write(int port, const char* buf, int len) = 0;
    // Throws away what has arrived and not been read (func 0 or 2; 1 is what waits to be sent): SIO_OK or a
    // negative code. This plain form reads and drops what is there; a library that can also empty buffers
    // beyond its reach (a device server's) does that too.
    virtual int sio_flush(int port, int func)
    {
        if (func != 0 && func != 2)
            return SIO_OK;
        char sink[512];
        int count = 0;
        for (int dropped = 0; dropped < (1 << 16) && (count = sio_read(port, sink, sizeof sink)) > 0; dropped += count) {
        }
        return count < 0 ? count : SIO_OK;
    }
    virtual int sio_GetWriteTimeouts(int port, std::uint32_t* totalTimeoutMs) = 0;
    virtual int sio_SetWriteTimeouts(int port, std::uint32_t totalTimeoutMs) = 0;

    // Gives an open port its line: see PComm::ApplyLine. This plain form sets one thing after the other; a
    // library that can ask for them all at once (a device server's) does.
    virtual int applyLine(int port, int baudCode, int mode, int flow, int dtr, int rts);

    // The wait of a call that can take long (a device server's name, connection and negotiation: seconds)
    // asks `stop` at least every 20 ms, and when it says true the call gives up at once with SIO_STOPPED.
    // The check may also let the program's events run meanwhile. Empty (the default): never asked. A
    // library whose waits are all short ignores it.
    virtual void setStopCheck(std::function<bool()> stop) { (void)stop; }

    // Bytes that arrived on the port and that the library threw away unread (more than it keeps, or what
    // sio_flush dropped), counted since the library was made: what it gives a reader is not all that came.
    virtual long long discardedBytes(int port) const
    {
        (void)port;
        return 0;
    }

    // Whether the port would open now: SIO_OK or the code sio_open would give, with the process holding it
    // in holderPid where that is known (else 0). A library that can tell without touching the device
    // (its line settings, pending bytes, modem lines) does so; this plain form opens and closes the port.
    virtual int sio_probe(int port, long* holderPid)
    {
        *holderPid = 0;
        const int result = sio_open(port);
        sio_close(port);
        return result;
    }

    // Reads the ports again: devices that appeared since get numbers, vanished ones lose theirs; a device
    // that stays keeps its number, so an open port is not disturbed.
    virtual void refreshPorts() = 0;
    // The device behind a port number ("/dev/ttyUSB0", "COM3", "rfc2217://host:4001"), or "" for a number
    // no device has.
    virtual std::string deviceName(int port) const = 0;
    // The port behind a port number, or none. This plain form, for a library that has no network ports,
    // takes the device name for a device file's.
    virtual std::optional<PortAddress> portAddress(int port) const
    {
        const std::string device = deviceName(port);
        return device.empty() ? std::nullopt : std::optional<PortAddress>(DevicePort(device));
    }
    // Whether a port number is a device server's port: its replies come in pieces with the network's gaps.
    bool isNetworkPort(int port) const
    {
        const std::optional<PortAddress> address = portAddress(port);
        return address && IsNetwork(*address);
    }
    // The operating system's words for the last failure on this port ("" when there was none).
    virtual std::string lastErrorText(int port) const = 0;
};

// Gives an open port the line it is used with: rate code and line mode, flow control, DTR and, unless
// hardware flow control drives it, RTS. SIO_OK, or the library's own code for the first setting it
// refused, so the operator learns the real reason; a port without modem-control lines (a pseudo-terminal)
// refuses DTR and RTS, which the library takes as success.
int ApplyLine(SerialLibrary& library, int port, int baudCode, int mode, int flow, int dtr, int rts);

// A library's stop check for as long as this lives (an open, say); none again after.
class StopCheckScope
{
public:
    StopCheckScope(SerialLibrary& library, std::function<bool()> stop)
        : m_library(library)
    {
        m_library.setStopCheck(std::move(stop));
    }
    ~StopCheckScope() { m_library.setStopCheck({}); }
    StopCheckScope(const StopCheckScope&) = delete;
    StopCheckScope& operator=(const StopCheckScope&) = delete;

private:
    SerialLibrary& m_library;
};

// The library of this program, one for the whole program: this platform's default or the one that
// KT540_SERIAL names (systemlibrary.h).
SerialLibrary& SystemLibrary();

} // namespace PComm
