#include <site/linekeys.h>

#include <network/netsocket.h>
#include <network/networkserial.h>

#include <QFileInfo>
#include <QString>

#include <map>
#include <optional>

namespace Site {

namespace {

// The map's entry, or the device file or address the port names itself.
PComm::PortAddress DeviceOf(const PComm::PortAddress& port, const PComm::PortMap& map)
{
    if (port.kind != PComm::PortAddress::Kind::Number)
        return port;
    const auto entry = map.find(port.number);
    return entry != map.end() ? entry->second : PComm::DevicePort(PComm::PortAddressText(port));
}

// Groups of things that share a name: each item joins the group of every item it shares a name with.
class Groups
{
public:
    explicit Groups(std::size_t count)
        : m_parent(count)
    {
        for (std::size_t i = 0; i < count; ++i)
            m_parent[i] = i;
    }
    void Join(std::size_t item, const std::string& name)
    {
        const auto [known, added] = m_named.emplace(name, item);
        if (!added)
            m_parent[Root(item)] = Root(known->second);
    }
    std::size_t Root(std::size_t item)
    {
        while (m_parent[item] != item)
            item = m_parent[item] = m_parent[m_parent[item]];
        return item;
    }

private:
    std::vector<std::size_t> m_parent;
    std::map<std::string, std::size_t> m_named;
};

} // namespace

std::vector<std::string> LineKeys(const std::vector<PComm::PortAddress>& ports, const std::vector<PComm::PortMap>& maps,
                                  const std::function<bool()>& stop)
{
    // Each port's names: a device file's canonical path; a device server's addresses, each with its port.
    std::vector<std::string> hosts;
    std::map<std::string, std::size_t> hostIndex;
    std::vector<std::optional<PComm::PortAddress>> servers;
    std::vector<std::string> devices;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const PComm::PortAddress device = DeviceOf(ports[i], maps[i]);
        devices.push_back(device.device);
        servers.push_back(PComm::IsNetwork(device) ? std::optional<PComm::PortAddress>(device) : std::nullopt);
        if (servers.back()) {
            servers.back()->host = QString::fromStdString(servers.back()->host).toLower().toStdString();
            if (hostIndex.emplace(servers.back()->host, hosts.size()).second)
                hosts.push_back(servers.back()->host);
        }
    }
    const auto addresses = PComm::Net::ResolveAddresses(hosts, PComm::NetworkTimes().connectMs, stop);
    std::vector<std::vector<std::string>> names(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (const auto& server = servers[i]) {
            const std::string tcpPort = " " + std::to_string(server->tcpPort);
            const auto& resolved = addresses[hostIndex.at(server->host)];
            for (const std::string& address : resolved ? *resolved : std::vector<std::string>{server->host})
                names[i].push_back("net " + address + tcpPort);
        } else {
            const QString canonical = QFileInfo(QString::fromStdString(devices[i])).canonicalFilePath();
            names[i].push_back("dev " + (canonical.isEmpty() ? devices[i] : canonical.toStdString()));
        }
    }
    // Ports that share a name are one; a group's key is the least of its names.
    Groups groups(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i)
        for (const std::string& name : names[i])
            groups.Join(i, name);
    std::map<std::size_t, std::string> least;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        std::string& key = least[groups.Root(i)];
        for (const std::string& name : names[i])
            if (key.empty() || name < key)
                key = name;
    }
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < ports.size(); ++i)
        keys.push_back(least[groups.Root(i)]);
    return keys;
}

std::string LineKey(const PComm::PortAddress& port, const PComm::PortMap& map)
{
    return LineKeys({port}, {map}).front();
}

} // namespace Site
