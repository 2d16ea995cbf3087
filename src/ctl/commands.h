#pragma once
// The commands of kt540ctl.

#include "cli.h"
#include "session.h"

#include <optional>
#include <ostream>

namespace Ctl {

// Prints the help a command line asks for, or what is wrong with it: the exit code; nothing when the
// command line asks for a command to run.
std::optional<int> HelpOrUsage(const CommandLine& line, std::ostream& out, std::ostream& err);

// Runs a parsed command line (help included); the exit code.
int RunCommand(const CommandLine& line, Environment& environment);

// The show table: a row per setting, a column per port, then the switch-wide settings and readings.
std::string ShowTable(const Config& config, Wording words);

} // namespace Ctl
