#pragma once
// One command on every switch of an inventory, side by side: the inventory and every profile are read
// first (nothing is sent when one cannot be), then each switch is reached on a thread of its own, never
// two at once on one port; a line on stderr as each switch finishes, then each switch's output and a
// table in the inventory's order, and a summary.

#include "commands.h"
#include "inventory.h"

#include <serial/portmap.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ctl {

struct SiteEnvironment
{
    TickSource& clock; // read from every switch's thread
    std::function<void(std::uint32_t)> pause;
    const volatile std::sig_atomic_t* interrupted;
    std::ostream& out;
    std::ostream& err;
    OperatorText::Translate translate; // called from every switch's thread
    // The port map of a run on one port; asked on the calling thread before any switch is reached.
    std::function<PComm::PortMap(const PComm::PortAddress&)> portMap;
    // A serial library over a map, for one switch: made, used and dropped on that switch's thread.
    std::function<std::unique_ptr<PComm::SerialLibrary>(const PComm::PortMap&)> makeLibrary;
};

// Runs a command line with --inventory; the exit code of the whole run.
int RunSite(const CommandLine& line, SiteEnvironment& environment);

// What each port is, for the rule of one exchange at a time on it (a key for each port, with its map): a
// port map's entry, a device file and a device server's port that reach the same line have the same key.
// A device server is known by the addresses its host resolves to (looked up side by side, within a
// connection's time for it, ending at once when `stop` says so): names that share an address are one
// server, so 127.0.0.1, localhost, [::ffff:127.0.0.1] and 0x7f000001 name one port. A name that does not
// resolve is known by its text, and its switch says why when it is reached.
std::vector<std::string> PortKeys(const std::vector<PComm::PortAddress>& ports, const std::vector<PComm::PortMap>& maps,
                                  const std::function<bool()>& stop = {});
// The key of one port.
std::string PortKey(const PComm::PortAddress& port, const PComm::PortMap& map);

// The word of a result in the table ("no answer"); JSON writes it with '_' for ' '.
const char* ResultWord(SwitchOutcome::Result result);

} // namespace Ctl
