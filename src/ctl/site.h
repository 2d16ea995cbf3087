#pragma once
// One command on every switch of an inventory, side by side: the inventory and every profile are read
// first (nothing is sent when one cannot be), then each switch is reached on a thread of its own, never
// two at once on one port; a line on stderr as each switch finishes, then each switch's output and a
// table in the inventory's order, and a summary.

#include "commands.h"
#include <site/inventory.h>
#include <site/linekeys.h>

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

// The word of a result in the table ("no answer"); JSON writes it with '_' for ' '.
const char* ResultWord(SwitchOutcome::Result result);

} // namespace Ctl
