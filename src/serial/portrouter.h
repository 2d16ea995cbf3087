#pragma once
// The library the programs hold: it reads the port map and sends each call on a port to the library of
// the port's kind, a device server's port to the network library and every other port to the local one.
// Each of the two sees only its own ports, so neither asks which kind a port is.

#include <serial/pcomm.h>
#include <serial/portmap.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace PComm {

class PortRouter final : public SerialLibrary
{
public:
    // Makes a library over the part of the map that is its own.
    using Backend = std::function<std::unique_ptr<SerialLibrary>(PortMapSource)>;

    PortRouter(PortMapSource source, const Backend& makeLocal, const Backend& makeNetwork);
    PortRouter(const PortRouter&) = delete;
    PortRouter& operator=(const PortRouter&) = delete;

    int sio_open(int port) override { return Route(port).sio_open(port); }
    int sio_close(int port) override { return Route(port).sio_close(port); }
    int sio_ioctl(int port, int baudCode, int mode) override { return Route(port).sio_ioctl(port, baudCode, mode); }
    int sio_flowctrl(int port, int mode) override { return Route(port).sio_flowctrl(port, mode); }
    int sio_DTR(int port, int mode) override { return Route(port).sio_DTR(port, mode); }
    int sio_RTS(int port, int mode) override { return Route(port).sio_RTS(port, mode); }
    long sio_getbaud(int port) override { return Route(port).sio_getbaud(port); }
    int sio_read(int port, char* buf, int len) override { return Route(port).sio_read(port, buf, len); }
    int sio_write(int port, const char* buf, int len) override { return Route(port).sio_write(port, buf, len); }
    int sio_flush(int port, int func) override { return Route(port).sio_flush(port, func); }
    int sio_GetWriteTimeouts(int port, std::uint32_t* totalTimeoutMs) override
    {
        return Route(port).sio_GetWriteTimeouts(port, totalTimeoutMs);
    }
    int sio_SetWriteTimeouts(int port, std::uint32_t totalTimeoutMs) override
    {
        return Route(port).sio_SetWriteTimeouts(port, totalTimeoutMs);
    }
    int applyLine(int port, int baudCode, int mode, int flow, int dtr, int rts) override
    {
        return Route(port).applyLine(port, baudCode, mode, flow, dtr, rts);
    }
    long long discardedBytes(int port) const override { return Route(port).discardedBytes(port); }
    int sio_probe(int port, long* holderPid) override { return Route(port).sio_probe(port, holderPid); }
    std::string lastErrorText(int port) const override { return Route(port).lastErrorText(port); }

    void setStopCheck(std::function<bool()> stop) override;
    void refreshPorts() override;
    std::string deviceName(int port) const override;
    std::optional<PortAddress> portAddress(int port) const override;

private:
    SerialLibrary& Route(int port) const;

    PortMapSource m_source;
    std::shared_ptr<PortMap> m_map; // read by both libraries' sources
    std::unique_ptr<SerialLibrary> m_local;
    std::unique_ptr<SerialLibrary> m_network;
};

// The network library over the device servers' ports of a map (src/network): what MakeLibrary puts beside
// the local library.
std::unique_ptr<SerialLibrary> MakeNetworkLibrary(PortMapSource source);

} // namespace PComm
