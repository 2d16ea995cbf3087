#pragma once
// The serial ports of this system as kt540ctl lists them, through the same port map as the window.

#include "session.h"

#include <string>
#include <vector>

namespace Ctl {

// The ports of the port map (KT540_PORTS included), with what the system says of each device.
std::vector<PortInfo> SystemPorts();

// A port as -p gives it, with a device file's relative path made whole from the working folder (so that
// `-p tty.lnk` and `-p ./tty.lnk` work); a port number as it is.
std::string WholePortText(const std::string& port);

// Gives a device file named with -p a port number for this run: KT540_PORTS becomes its explicit items
// and the device (at the number an item gives it, else at the lowest free one). A run on one named
// device needs no other, and asking the system for its devices would cost more than the whole exchange.
// Must run before the serial library is first used.
void MapDevicePath(const std::string& port);

} // namespace Ctl
