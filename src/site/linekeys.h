#pragma once
// What makes two ports one: two switches on one line answer one at a time, so a site's work (kt540ctl's
// run over an inventory, the site window's) never runs two exchanges at once on ports with one key.

#include <serial/portaddress.h>
#include <serial/portmap.h>

#include <functional>
#include <string>
#include <vector>

namespace Site {

// Which line each port is on, for the rule of one exchange at a time on it (a line key for each port, with
// its map; a switch port's own key, such as master1, is Device::PortKey): a port map's entry, a device file
// and a device server's port that reach the same line have the same key.
// A device server is known by the addresses its host resolves to (looked up side by side, within a
// connection's time for it, ending at once when `stop` says so): names that share an address are one
// server, so 127.0.0.1, localhost, [::ffff:127.0.0.1] and 0x7f000001 name one port. A name that does not
// resolve is known by its text, and its switch says why when it is reached.
std::vector<std::string> LineKeys(const std::vector<PComm::PortAddress>& ports, const std::vector<PComm::PortMap>& maps,
                                  const std::function<bool()>& stop = {});
// The line key of one port.
std::string LineKey(const PComm::PortAddress& port, const PComm::PortMap& map);

} // namespace Site
