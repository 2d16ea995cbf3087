#include <serial/portrouter.h>

#include <utility>

namespace PComm {

namespace {

// The entries of the map that are (or are not) device servers' ports, read at each call.
PortMapSource PartOf(std::shared_ptr<PortMap> map, bool network)
{
    return [map = std::move(map), network] {
        PortMap part;
        for (const auto& [number, address] : *map)
            if (IsNetwork(address) == network)
                part.emplace(number, address);
        return part;
    };
}

} // namespace

PortRouter::PortRouter(PortMapSource source, const Backend& makeLocal, const Backend& makeNetwork)
    : m_source(std::move(source))
    , m_map(std::make_shared<PortMap>(m_source()))
    , m_local(makeLocal(PartOf(m_map, false)))
    , m_network(makeNetwork(PartOf(m_map, true)))
{
}

SerialLibrary& PortRouter::Route(int port) const
{
    const auto entry = m_map->find(port);
    // A number the map does not have goes to the local library, which says what any library says of it.
    return entry != m_map->end() && IsNetwork(entry->second) ? *m_network : *m_local;
}

void PortRouter::setStopCheck(std::function<bool()> stop)
{
    m_local->setStopCheck(stop);
    m_network->setStopCheck(std::move(stop));
}

void PortRouter::refreshPorts()
{
    *m_map = m_source();
    m_local->refreshPorts();
    m_network->refreshPorts();
}

std::string PortRouter::deviceName(int port) const
{
    const auto entry = m_map->find(port);
    return entry != m_map->end() ? PortAddressText(entry->second) : std::string();
}

std::optional<PortAddress> PortRouter::portAddress(int port) const
{
    const auto entry = m_map->find(port);
    return entry != m_map->end() ? std::optional<PortAddress>(entry->second) : std::nullopt;
}

} // namespace PComm
