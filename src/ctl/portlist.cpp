/*
 * Joins two sources: the port map gives the numbers and addresses, the system's enumeration gives
 * only the descriptions. The listing follows the map, so a mapped port that the system does not
 * enumerate still appears, with an empty description. A run on a named port gets a fixed map
 * instead.
 */
#include "portlist.h"

#include <serial/portaddress.h>
#include <serial/portmap.h>

#include <algorithm>
#include <map>

namespace Ctl {

std::vector<PortInfo> SystemPorts()
{
    std::map<std::string, std::string> descriptions;
    for (const PComm::SystemPort& port : PComm::EnumeratePorts())
        descriptions[port.device.toStdString()] = port.description.toStdString();
    std::vector<PortInfo> ports;
    for (const auto& [number, address] : PComm::SystemPortMap()) {
        const std::string device = PComm::PortAddressText(address);
        const auto description = descriptions.find(device);
        ports.push_back({number, device, description != descriptions.end() ? description->second : std::string()});
    }
    return ports;
}

PComm::PortMapSource RunPortMap(const std::optional<PComm::PortAddress>& port)
{
    if (!port || port->kind == PComm::PortAddress::Kind::Number)
        return PComm::SystemPortMapSource();
    PComm::PortMap map = PComm::BuildPortMap(qEnvironmentVariable("KT540_PORTS"), {});
    const bool known = std::any_of(map.begin(), map.end(), [&](const auto& entry) { return entry.second == *port; });
    // With 1 and 2 taken, a new port lands at 3; an address already in the map keeps its number.
    int free = 1;
    while (!known && map.count(free))
        ++free;
    if (!known)
        map[free] = *port;
    return PComm::FixedPortMap(map);
}

std::string MapName(const PComm::PortAddress& port)
{
    return port.kind == PComm::PortAddress::Kind::Device ? port.device : PComm::PortAddressText(port);
}

} // namespace Ctl
