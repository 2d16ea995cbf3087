#pragma once
// The commands of kt540ctl.

#include "cli.h"
#include "render.h"
#include "results.h"
#include "session.h"

#include <platform/localfile.h>
#include <profiles/profile.h>

#include <functional>
#include <optional>
#include <ostream>

namespace Ctl {

// Prints the help a command line asks for, or what is wrong with it: the exit code; nothing when the
// command line asks for a command to run.
std::optional<int> HelpOrUsage(const CommandLine& line, std::ostream& out, std::ostream& err);

// Runs a parsed command line (help included); the exit code.
int RunCommand(const CommandLine& line, Environment& environment);

// Writes the profile text that save makes, where the switch's file goes: an error text, or empty.
using SaveWriter = std::function<std::string(const std::string& text)>;

// Runs a command line that names one switch (no help, no usage error) and returns what it came to; it
// prints nothing on standard output. With a profile, diff and apply take it in place of reading the file
// their argument names; with a writer, save gives it the text in place of writing the file its argument
// names.
CommandResult RunForSwitch(const CommandLine& line, Environment& environment, const Device::Config* profile = nullptr,
                           const SaveWriter& save = {});

// The error text of a file that was not written as `path`, or empty when it was.
std::string WriteFailureText(const std::string& path, const LocalFile::Replacement& written);

} // namespace Ctl
