#pragma once
// The serial ports of this system as kt540ctl lists them, through the same port map as the window.

#include "session.h"

#include <string>
#include <vector>

namespace Ctl {

// The ports of the port map (KT540_PORTS included), with what the system says of each device.
std::vector<PortInfo> SystemPorts();

// Makes sure a device file given with -p has a port number: when the port map does not have it, it is
// added to KT540_PORTS at the lowest free number. Must run before the serial library is first used.
void MapDevicePath(const std::string& port);

} // namespace Ctl
