#pragma once
// The commands of kt540ctl.

#include "cli.h"
#include "session.h"

namespace Ctl {

// Runs a parsed command line (help included); the exit code.
int RunCommand(const CommandLine& line, Environment& environment);

// The show table: a row per setting, a column per port, then the switch-wide settings and readings.
std::string ShowTable(const Config& config);

} // namespace Ctl
