#pragma once
// The command line of kt540-sim.

#include "virtualswitch.h"

#include <string>
#include <vector>

namespace Sim {

// The largest seed --seed takes; a seed the simulator picks itself stays within it, so it can be given back.
constexpr long MaxSeed = 999999999;

struct Options
{
    SwitchConfig config;
    std::string linkPath;
    bool pace = false; // replies keep the time of a real line at the switch's rate (see linetiming.h)
    bool help = false;
    bool seedGiven = false; // --seed: the faults drawn at random repeat a run; else the clock picks the seed
};

struct ParsedOptions
{
    Options options;
    std::string error; // not empty: the command line is wrong, and this says how
};

// args: the arguments after the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& args);
std::string HelpText();

} // namespace Sim
