#pragma once
// The command line of kt540ctl: global options, the command and its own options, and the help texts.

#include <protocol/devicemodel.h>
#include <protocol/linecheck.h>
#include <serial/portaddress.h>
#include <text/languages.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Ctl {

enum ExitCode : int {
    ExitDone = 0,
    ExitNoAnswer = 1,    // no answer, a bad answer, an exception, the device gone, interrupted
    ExitUsage = 2,       // the command line or a profile is wrong
    ExitDifferent = 3,   // diff found differences; apply could not verify
    ExitPortFailed = 4,  // the port could not be opened
    ExitWarnings = 5,    // check (apply --strict): a warning of the line check stands, and no error
    ExitErrors = 6,      // check (apply --strict): an error of the line check stands
};

enum class Verbosity { Quiet, Normal, Verbose };

struct Options
{
    std::optional<PComm::PortAddress> port; // -p; not given: the only port there is
    std::uint32_t baud = 9600;
    std::uint8_t address = 0;
    std::uint32_t timeoutMs = 500;
    int retries = 2;
    bool json = false;
    // The words of messages and tables: English (ports as profiles name them, master2), or the window's
    // (主口2) with --lang zh or KT540_LANG=zh. Profiles and JSON keep their own words whatever the choice.
    Device::Wording wording = Device::Wording::English;
    const Languages::Language* language = Languages::Find("en"); // whose translation the layers' texts take
    std::optional<std::string> lang; // --lang as given
    Verbosity verbosity = Verbosity::Normal;
    // A run over a site's switches: the inventory file, the names it is limited to, how many at once (0: all).
    std::optional<std::string> inventory;
    std::optional<std::string> limit;
    std::size_t parallel = 0;
    // Command options.
    double waitSeconds = 0;        // setup --wait
    bool dryRun = false;           // apply --dry-run
    std::optional<std::string> scanPorts; // scan --ports, e.g. "1-16" or "3,5,16"
    std::optional<std::string> scanRates; // scan --rates, e.g. "9600,19200"
    bool strict = false;           // apply --strict: nothing is written where a warning or error stands
    // check and apply: the frames of the response budget, and the masters' response time-out (none: not given).
    int requestBytes = LineCheck::DefaultRequestBytes;
    int replyBytes = LineCheck::DefaultReplyBytes;
    std::optional<std::uint32_t> mastersTimeoutMs;
};

struct CommandLine
{
    Options options;
    std::string command;           // empty: none given
    std::vector<std::string> args; // the command's arguments
    bool help = false;             // --help, or the command "help"
    bool version = false;          // --version
    std::string error;             // not empty: the command line is wrong, and this says how
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Whether a command runs over an inventory's switches.
bool RunsOverInventory(const std::string& command);

// The whole help, and the help of one command (empty for a command that does not exist).
std::string HelpText();
std::string VersionText();
std::string CommandHelp(const std::string& command);
bool IsCommand(const std::string& name);

// Settles the language of messages and tables from --lang, else the environment's KT540_LANG (empty: not
// set), from the window's table of languages; English when neither names one (a value that names none is
// ignored, and the warning for stderr returned). The source language gives the window's words; any other
// gives English words, with the layers' marked texts in that language.
std::string ChooseLanguage(Options& options, const std::string& environmentValue);

// A list of numbers such as "1-16" or "3,5,9-12"; empty when the text is no such list.
std::vector<long> NumberList(const std::string& text, long min, long max);

} // namespace Ctl
