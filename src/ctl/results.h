#pragma once
// What each command of kt540ctl found or did, as values: the renderers (render.h) make its text and its
// JSON document from them, for one switch and for every switch of an inventory alike.

#include "cli.h"
#include "session.h"

#include <profiles/apply.h>
#include <protocol/linecheck.h>

#include <string>
#include <variant>
#include <vector>

namespace Ctl {

// What a command came to on one switch, for a run over many.
struct SwitchOutcome
{
    enum class Result { Ok, Unchanged, Differs, Warnings, Errors, Failed, NoAnswer, Unreachable, Busy };
    int code = ExitDone;       // the exit code of the command on this switch alone
    Result result = Result::Ok;
    int registersChanged = 0;  // registers whose value a confirmed write changed
    std::string detail;        // the cause of a failure, or what a success came to
};

struct PortState
{
    PortInfo port;
    std::string state; // "free", "busy", "no access", "missing", "cannot open"
};

struct PortsResult
{
    std::vector<PortState> ports;
};

// The port and rate a switch answered at.
struct ScanResult
{
    PortInfo port;
    long rate = 0;
};

// The switch is in setup mode.
struct SetupResult
{
};

struct ShowResult
{
    Device::Config config;
};

// The values of one setting on the ports [first, first + count) (the switch's at 0), as read.
struct GetResult
{
    Device::SettingId id;
    int first = 0;
    int count = 1;
    Device::Config config;
};

// The same for what a set wrote and read back.
struct SetResult
{
    Device::SettingId id;
    int first = 0;
    int count = 1;
    Device::Config held;
};

struct SaveResult
{
    std::string path;
};

struct DiffResult
{
    std::vector<Profiles::Change> changes;
};

struct ApplyResult
{
    Profiles::ApplyReport report;
    bool dryRun = false;
    LineCheck::Check check; // of the switch and the profile merged, before anything was written
    bool strictRefused = false; // --strict, and a warning or error stood: nothing was written
};

// The line check of a configuration: what was checked, and what the check found.
struct CheckResult
{
    enum class Source { Switch, Profile, Merged }; // the switch as read, a profile alone, the two merged
    Source source = Source::Switch;
    Device::Config config; // what was checked
    LineCheck::Check check;
    int code = ExitDone; // ExitDone, ExitWarnings or ExitErrors
};

// The exit code of a line check: errors 6, warnings 5, else (notes allowed) 0.
inline int CheckExit(const LineCheck::Check& check)
{
    const auto worst = check.Worst();
    return worst == LineCheck::Level::Error ? ExitErrors : worst == LineCheck::Level::Warning ? ExitWarnings : ExitDone;
}

// What a command has to show; nothing when it failed before it had anything.
using CommandValue = std::variant<std::monostate, PortsResult, ScanResult, SetupResult, ShowResult, GetResult, SetResult,
                                  SaveResult, DiffResult, ApplyResult, CheckResult>;

struct CommandResult
{
    int code = ExitDone;
    CommandValue value;
    std::string error;     // the first error said: the cause of a failure
    SwitchOutcome outcome; // what it came to, in the words of a run over an inventory
};

} // namespace Ctl
