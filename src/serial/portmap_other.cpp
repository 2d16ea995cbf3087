#include <serial/portmap.h>

#include <serial/portaddress.h>

#include <QtGlobal>

#include <string>

namespace PComm {

// Port n is COMn; an item of KT540_PORTS that names a device server's port (17=rfc2217://HOST:PORT) takes
// its number instead.
PortMap SystemPortMap()
{
    PortMap map;
    for (int port = 1; port <= MaxMappedPort; ++port)
        map[port] = "COM" + std::to_string(port);
    for (const auto& [port, path] : BuildPortMap(qEnvironmentVariable("KT540_PORTS"), {})) {
        if (NetworkPortOf(path))
            map[port] = path;
    }
    return LoggedPortMap(map);
}

PortMapSource SystemPortMapSource()
{
    return SystemPortMap;
}

} // namespace PComm
