#pragma once
// The part of a serial library that does not depend on what stands behind an open port, so that each
// library writes only what it does with its own: the calls the port table alone answers (write time-out,
// map, last failure) and the check every call on a port starts with (a port that is not open, or nothing
// to transfer, never reaches the library). A library derives from TableLibrary<its port record> and
// writes sio_open, sio_probe and the operations on an open port (Close, SetLine, ...).

#include <serial/pcomm.h>
#include <serial/portmap.h>
#include <serial/porttable.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace PComm {

template <typename Record>
class TableLibrary : public SerialLibrary
{
public:
    // A fixed map: reading the ports again changes nothing.
    explicit TableLibrary(PortMap map)
        : TableLibrary(FixedPortMap(std::move(map)))
    {
    }
    // The map read from `source` now and at each refreshPorts().
    explicit TableLibrary(PortMapSource source)
        : m_Ports(std::move(source))
    {
    }
    // A copy would hold the same open ports and close them a second time.
    TableLibrary(const TableLibrary&) = delete;
    TableLibrary& operator=(const TableLibrary&) = delete;

    int sio_close(int port) final { return OnOpen(port, &TableLibrary::Close); }
    int sio_ioctl(int port, int baudCode, int mode) final
    {
        return OnOpen(port, &TableLibrary::SetLine, baudCode, mode);
    }
    int sio_flowctrl(int port, int mode) final { return OnOpen(port, &TableLibrary::SetFlow, mode); }
    int sio_DTR(int port, int mode) final { return OnOpen(port, &TableLibrary::SetModemLine, ModemLine::Dtr, mode); }
    int sio_RTS(int port, int mode) final { return OnOpen(port, &TableLibrary::SetModemLine, ModemLine::Rts, mode); }
    long sio_getbaud(int port) final { return OnOpen(port, &TableLibrary::Rate); }
    int sio_read(int port, char* buf, int len) final { return Transfer(port, buf, len, &TableLibrary::Read); }
    int sio_write(int port, const char* buf, int len) final { return Transfer(port, buf, len, &TableLibrary::Write); }

    // Only a number in the record: the library's Write waits that long itself.
    int sio_GetWriteTimeouts(int port, std::uint32_t* totalTimeoutMs) final
    {
        return OnOpen(port, &TableLibrary::GetWriteTimeout, totalTimeoutMs);
    }
    int sio_SetWriteTimeouts(int port, std::uint32_t totalTimeoutMs) final
    {
        return OnOpen(port, &TableLibrary::SetWriteTimeout, totalTimeoutMs);
    }

    void refreshPorts() final { m_Ports.Refresh(); }
    std::string deviceName(int port) const final { return m_Ports.DeviceName(port); }
    std::optional<PortAddress> portAddress(int port) const final
    {
        const PortAddress* address = m_Ports.Address(port);
        return address ? std::optional<PortAddress>(*address) : std::nullopt;
    }
    std::string lastErrorText(int port) const final { return m_Ports.LastError(port); }

protected:
    using Port = Record;
    enum class ModemLine { Dtr, Rts };

    // What the library does with a port that is open; a call on any other port never gets here.
    virtual int Close(Port& port) = 0;
    virtual int SetLine(Port& port, int baudCode, int mode) = 0;
    virtual int SetFlow(Port& port, int mode) = 0;
    virtual int SetModemLine(Port& port, ModemLine line, int mode) = 0;
    virtual long Rate(Port& port) = 0;
    // Only with a buffer and len > 0.
    virtual int Read(Port& port, char* buf, int len) = 0;
    virtual int Write(Port& port, const char* buf, int len) = 0;

    // The words for a setting this library cannot make, the same whichever library refuses it.
    static int RefuseLineMode(Port& port, int baudCode, int mode)
    {
        return port.Fail(SIO_BADPARM, LineModeRefusal(baudCode, mode));
    }
    static int RefuseFlowControl(Port& port, int mode)
    {
        return port.Fail(SIO_BADPARM, "此系统不支持流控方式 " + std::to_string(mode));
    }

    // For the library's destructor: by the time this class's own runs, the library's Close is gone.
    void CloseAll()
    {
        for (const int port : m_Ports.Numbers())
            sio_close(port);
    }

    PortTable<Port> m_Ports;

private:
    template <typename Operation, typename... Args>
    auto OnOpen(int port, Operation operation, Args... args)
    {
        using Result = decltype((this->*operation)(std::declval<Port&>(), args...));
        Port* state = m_Ports.Open(port);
        return state ? (this->*operation)(*state, args...) : static_cast<Result>(SIO_NOTOPEN);
    }

    template <typename Buffer>
    int Transfer(int port, Buffer buf, int len, int (TableLibrary::*operation)(Port&, Buffer, int))
    {
        Port* state = m_Ports.Open(port);
        if (!state)
            return SIO_NOTOPEN;
        if (len <= 0)
            return 0;
        if (!buf)
            return SIO_BADPARM;
        return (this->*operation)(*state, buf, len);
    }

    int GetWriteTimeout(Port& port, std::uint32_t* totalTimeoutMs)
    {
        if (!totalTimeoutMs)
            return SIO_BADPARM;
        *totalTimeoutMs = port.writeTimeoutMs;
        return SIO_OK;
    }

    int SetWriteTimeout(Port& port, std::uint32_t totalTimeoutMs)
    {
        port.writeTimeoutMs = totalTimeoutMs;
        return SIO_OK;
    }
};

} // namespace PComm
