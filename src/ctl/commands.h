#pragma once
// The commands of kt540ctl.

#include "cli.h"
#include "session.h"

#include <profiles/profile.h>
#include <serial/localfile.h>

#include <functional>
#include <optional>
#include <ostream>

namespace Ctl {

// Prints the help a command line asks for, or what is wrong with it: the exit code; nothing when the
// command line asks for a command to run.
std::optional<int> HelpOrUsage(const CommandLine& line, std::ostream& out, std::ostream& err);

// Runs a parsed command line (help included); the exit code.
int RunCommand(const CommandLine& line, Environment& environment);

// What a command came to on one switch, for a run over many.
struct SwitchOutcome
{
    enum class Result { Ok, Unchanged, Differs, Failed, NoAnswer, Unreachable, Busy };
    int code = ExitDone;       // the exit code of the command on this switch alone
    Result result = Result::Ok;
    int registersChanged = 0;  // registers whose value a confirmed write changed
    std::string detail;        // the cause of a failure, or what a success came to
};

// Writes the profile text that save makes, where the switch's file goes: an error text, or empty.
using SaveWriter = std::function<std::string(const std::string& text)>;

// Runs a command line that names one switch (no help, no usage error) and says what it came to. With a
// profile, diff and apply take it in place of reading the file their argument names; with a writer, save
// gives it the text in place of writing the file its argument names.
SwitchOutcome RunForSwitch(const CommandLine& line, Environment& environment, const Config* profile = nullptr,
                           const SaveWriter& save = {});

// The error text of a file that was not written as `path`, or empty when it was.
std::string WriteFailureText(const std::string& path, const LocalFile::Replacement& written);

// A JSON document as kt540ctl prints it: indented, UTF-8 as it is, on lines of its own.
std::string JsonText(const Json& document);
// The document of a run that failed before it printed one of its own.
Json ErrorJson(const std::string& error, int code);

// Columns a UTF-8 text takes on a terminal (CJK characters take two), and the text padded to a column of
// that width (followed by at least one space).
std::size_t DisplayWidth(const std::string& text);
std::string Cell(const std::string& text, std::size_t width);

// The show table: a row per setting, a column per port, then the switch-wide settings and readings.
std::string ShowTable(const Config& config, Wording words);

} // namespace Ctl
