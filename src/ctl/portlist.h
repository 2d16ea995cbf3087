#pragma once
// The serial ports of this system as kt540ctl lists them, through the same port map as the window.

#include "session.h"

#include <serial/portmap.h>
#include <serial/portaddress.h>

#include <optional>
#include <string>
#include <vector>

namespace Ctl {

// The ports of the port map (KT540_PORTS included), with what the system says of each device.
std::vector<PortInfo> SystemPorts();

// The port map of this run. For a device file or a device server's port named with -p: the explicit items
// of KT540_PORTS and that port (at the number an item gives it, else at the lowest free one), without asking
// the system for its devices, which would cost more than the whole exchange. Otherwise the program's map,
// as the window's.
PComm::PortMapSource RunPortMap(const std::optional<PComm::PortAddress>& port);

// How a port named by its file or network address stands in the port map.
std::string MapName(const PComm::PortAddress& port);

} // namespace Ctl
