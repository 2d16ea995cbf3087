#pragma once
// kt540ctl's two renderers of a command's result: the text on standard output, and the JSON document
// that --json prints instead. With the texts of values and changes that messages use too.

#include "results.h"

#include <profiles/profile.h>

#include <optional>
#include <string>

namespace Ctl {

// The text a result shows on standard output; empty for a command that shows none.
std::string ResultText(const CommandResult& result, Device::Wording words);
// The document of a result: its own, or, for a run that failed before it had one, what went wrong;
// nothing for a success that has none.
std::optional<Profiles::Json> ResultJson(const CommandResult& result, Device::Wording words);
// What kt540ctl prints on standard output for a result: its text, or with --json its document.
std::string ResultOutput(const CommandResult& result, const Options& options);

// A JSON document as kt540ctl prints it: indented, UTF-8 as it is, on lines of its own.
std::string JsonText(const Profiles::Json& document);
// The document of a run that failed before it printed one of its own.
Profiles::Json ErrorJson(const std::string& error, int code);

// Columns a UTF-8 text takes on a terminal (CJK characters take two), and the text padded to a column of
// that width (followed by at least one space).
std::size_t DisplayWidth(const std::string& text);
std::string Cell(const std::string& text, std::size_t width);

// The show table: a row per setting, a column per port, then the switch-wide settings and readings.
std::string ShowTable(const Device::Config& config, Device::Wording words);

// A value as the switch holds it, "?" when it was not read.
std::string Shown(Device::Wording words, const Device::Setting& setting, const std::optional<Device::Value>& value);
// "parity master2: NONE -> EVEN".
std::string ChangeText(Device::Wording words, const Profiles::Change& change);
// A change that did not take: "parity master2: EVEN written, the switch holds NONE".
std::string HeldText(Device::Wording words, const Profiles::Change& change);
// What a frame writes: "parity (master1, master2)", or a switch-wide setting's name.
std::string FamilyText(Device::Wording words, const Profiles::PlannedWrite& write);

// The line check in kt540ctl's words: "error", "warning", "note"; a finding with its figures and its source
// (the check's port figures give the rate); "no findings" or "1 warning, 7 notes".
const char* LevelWord(LineCheck::Level level);
std::string FindingText(Device::Wording words, const LineCheck::Finding& finding, const LineCheck::Check& check);
std::string FindingCounts(const LineCheck::Check& check);
// The errors and warnings alone: "1 error, 2 warnings".
std::string StandingCounts(const LineCheck::Check& check);
// The findings as apply's and check's documents carry them.
Profiles::Json FindingsJson(const LineCheck::Check& check, Device::Wording words);

} // namespace Ctl
