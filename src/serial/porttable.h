#pragma once
// What a serial library keeps about its ports, whatever stands behind an open one: the port map, read
// again at each refresh, and a record for each port number used, with its write time-out and the reason
// of its last failure. A library's own record derives from PortRecord, adds its handle and says with
// isOpen() whether the port is open.

#include <serial/portaddress.h>
#include <serial/portmap.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace PComm {

struct PortRecord
{
    static constexpr std::uint32_t DefaultWriteTimeoutMs = 1000;

    std::uint32_t writeTimeoutMs = DefaultWriteTimeoutMs;
    std::string lastError;

    // Keeps why the last call on this port failed, and gives back its code.
    int Fail(int code, std::string reason)
    {
        lastError = std::move(reason);
        return code;
    }
};

template <typename Port>
class PortTable
{
public:
    explicit PortTable(PortMapSource source)
        : m_Source(std::move(source))
        , m_Map(m_Source())
    {
    }

    void Refresh() { m_Map = m_Source(); }

    // The port behind a port number, or none.
    const PortAddress* Address(int port) const
    {
        const auto entry = m_Map.find(port);
        return entry != m_Map.end() ? &entry->second : nullptr;
    }

    // The device file behind a port number, or none (also for a device server's port: no file).
    const std::string* Device(int port) const
    {
        const PortAddress* address = Address(port);
        return address && address->kind == PortAddress::Kind::Device ? &address->device : nullptr;
    }

    std::string DeviceName(int port) const
    {
        const PortAddress* address = Address(port);
        return address ? PortAddressText(*address) : std::string();
    }

    // The record of a port number, made on first use.
    Port& operator[](int port) { return m_Ports[port]; }

    // The record of an open port, or none.
    Port* Open(int port)
    {
        const auto it = m_Ports.find(port);
        return it != m_Ports.end() && it->second.isOpen() ? &it->second : nullptr;
    }

    std::string LastError(int port) const
    {
        const auto it = m_Ports.find(port);
        return it != m_Ports.end() ? it->second.lastError : std::string();
    }

    // Every port number with a record, open or not.
    std::vector<int> Numbers() const
    {
        std::vector<int> numbers;
        for (const auto& entry : m_Ports)
            numbers.push_back(entry.first);
        return numbers;
    }

private:
    PortMapSource m_Source;
    PortMap m_Map;
    std::map<int, Port> m_Ports;
};

} // namespace PComm
