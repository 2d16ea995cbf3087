#include <serial/portmap.h>

#include <string>

namespace PComm {

PortMap SystemPortMap()
{
    PortMap map;
    for (int port = 1; port <= MaxMappedPort; ++port)
        map[port] = "COM" + std::to_string(port);
    return LoggedPortMap(map);
}

PortMapSource SystemPortMapSource()
{
    return SystemPortMap;
}

} // namespace PComm
