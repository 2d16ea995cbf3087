/*
 * Turns the command line into Options, driven by one table that also produces the help text.
 * ParseOptions splits each argument into name and value, looks the name up with Find and passes
 * both to Apply, which checks the value by its kind and only then lets the table entry store it.
 * The first error stops the parsing and is returned as text; nothing is printed here. A new option
 * needs a table entry, and a new kind of value also needs a check in Apply.
 */
#include "options.h"

#include "pty.h"

#include <protocol/modbus.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>

namespace Sim {
namespace {

// What follows an option on the command line.
enum class Takes { Nothing, Number, Rate, Path, Share };

// One row of the table. min and max are checked for a Number or Rate; ReadShare has its own
// limits. apply does no checking of its own, so it must run only after the value has passed.
struct Option
{
    const char* name;
    Takes takes;
    // Empty for an option without a value; HelpText then leaves out the space before it.
    const char* valueName;
    long min;
    long max;
    const char* help;
    // number: the value of a Number or Rate; for a Share, text holds the checked share.
    std::function<void(Options&, long number, const std::string& text)> apply;
};

// Builds an apply function for a numeric field of SwitchConfig. The cast does not check the range,
// so the min and max of the table row must fit the type of the field.
template <typename T>
auto Set(T SwitchConfig::*member)
{
    return [member](Options& o, long number, const std::string&) { o.config.*member = static_cast<T>(number); };
}

// The same for a field of the Faults inside the config, with the same demand on min and max.
template <typename T>
auto SetFault(T Faults::*member)
{
    return [member](Options& o, long number, const std::string&) { o.config.faults.*member = static_cast<T>(number); };
}

// A share from 0 to 1 as a decimal fraction or in exponent form ("0.01", ".5", "1e-3"), read by
// std::from_chars whatever the locale; none for any other text (a sign, "inf", "nan", spaces, trailing bytes).
std::optional<double> ShareOf(const std::string& text)
{
    // Letters other than e are refused here because std::from_chars would read "inf" and "nan" as
    // numbers. A sign may still stand inside, as in "1e-3".
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos || text.front() == '-' || text.front() == '+')
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must have been read: "0.5.1" stops before ".1" and is refused, and "1e999"
    // fails as out of range.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

const std::vector<Option>& Table()
{
    using T = Takes;
    // Built on the first call and kept until exit, so the pointers that Find returns stay valid.
    // The order of the rows is the order in the help text.
    static const std::vector<Option> table = {
        {"--address", T::Number, "N", 1, 247, "answer frames to address N as well as to 0 (default 1)",
         Set(&SwitchConfig::address)},
        {"--baud", T::Rate, "N", 50, 4000000, "the switch's rate in bit/s (default 9600); it answers only at this rate",
         Set(&SwitchConfig::rate)},
        {"--setup", T::Nothing, "", 0, 0, "start in setup mode (after a power cycle the enter-setup write is needed)",
         [](Options& o, long, const std::string&) { o.config.startInSetup = true; }},
        {"--link", T::Path, "PATH", 0, 0, "make PATH a symbolic link to the device (removed on exit)",
         [](Options& o, long, const std::string& path) { o.linkPath = path; }},
        {"--state", T::Path, "FILE", 0, 0, "load the registers from FILE (JSON), save them there after each write",
         [](Options& o, long, const std::string& path) { o.config.statePath = path; }},
        {"--max-read", T::Number, "N", 1, MODBUS_MAX_READ_REGISTERS, "refuse (exception 03) a read of more than N registers",
         Set(&SwitchConfig::maxRead)},
        {"--pace", T::Nothing, "", 0, 0,
         "keep a real line's time: answer after the request's own line time, a byte per character time",
         [](Options& o, long, const std::string&) { o.pace = true; }},
        {"--delay-ms", T::Number, "N", 0, 60000, "answer N ms late", SetFault(&Faults::delayMs)},
        {"--split-ms", T::Number, "N", 1, 60000, "send each reply in two pieces, N ms apart", SetFault(&Faults::splitMs)},
        {"--bad-crc", T::Nothing, "", 0, 0, "corrupt the CRC of every reply",
         [](Options& o, long, const std::string&) { o.config.faults.badCrc = true; }},
        {"--noise", T::Number, "N", 1, 4096, "send N random bytes right after each reply", SetFault(&Faults::noise)},
        {"--flood", T::Number, "BYTES", 1, 262144, "answer the first request with BYTES random bytes instead",
         SetFault(&Faults::flood)},
        {"--silent", T::Nothing, "", 0, 0, "receive and log, never answer",
         [](Options& o, long, const std::string&) { o.config.faults.silent = true; }},
        {"--forget-writes", T::Nothing, "", 0, 0, "acknowledge every write but keep the registers as they were",
         [](Options& o, long, const std::string&) { o.config.faults.forgetWrites = true; }},
        {"--fault-rate", T::Share, "P", 0, 1,
         "fail a share P (0..1, e.g. 0.01 or 1e-3) of the requests with a fault drawn at random, logged as 'fault #N: NAME'",
         [](Options& o, long, const std::string& text) { o.config.faults.randomRate = ShareOf(text).value_or(0); }},
        {"--seed", T::Number, "N", 0, MaxSeed, "draw the random faults from seed N, to repeat a run (default: from the clock, logged)",
         [](Options& o, long number, const std::string&) {
             o.config.seed = static_cast<std::uint32_t>(number);
             // Tells main not to replace the seed with one from the clock.
             o.seedGiven = true;
         }},
        {"--help", T::Nothing, "", 0, 0, "show this text and exit", [](Options& o, long, const std::string&) { o.help = true; }},
    };
    return table;
}

// A share from 0 to 1, or the reason it is not one.
std::string ReadShare(const Option& option, const std::string& text)
{
    const std::string name = option.name;
    const std::optional<double> share = ShareOf(text);
    if (!share)
        return name + ": '" + text + "' is not a number from 0 to 1 (e.g. 0.01)";
    // Only the upper limit needs a test, since ShareOf has already refused a leading minus. "1e1"
    // is 10 and ends here.
    if (*share > 1)
        return name + ": " + text + " is more than 1";
    return {};
}

// The name must match in full, dashes included; an abbreviation gives null.
const Option* Find(const std::string& name)
{
    for (const Option& option : Table())
        if (name == option.name)
            return &option;
    return nullptr;
}

// A whole decimal number within the option's range, or the reason it is not.
std::string ReadNumber(const Option& option, const std::string& text, long& value)
{
    const std::string name = option.name;
    const std::string range = std::to_string(option.min) + ".." + std::to_string(option.max);
    // Nine digits at most keep std::stol from overflowing even where long has 32 bits, and still
    // admit MaxSeed. A sign or a space is refused too. Leading zeros are fine: "016" is read as
    // 16.
    const bool digits = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits)
        return name + ": '" + text + "' is not a number (" + range + ")";
    value = std::stol(text);
    if (value < option.min || value > option.max)
        return name + ": " + text + " is out of range (" + range + ")";
    // Being in range is not enough: 12345 lies within 50..4000000 but has no terminal speed.
    // PseudoTerminal::Create would quietly fall back to 9600 for it, so it must be refused here.
    if (option.takes == Takes::Rate && !SpeedOfRate(static_cast<std::uint32_t>(value)))
        return name + ": a terminal cannot be set to " + text + " bit/s (e.g. 9600, 19200, 38400, 115200)";
    return {};
}

// Checks the value by its kind, then stores it. On an error the options are left as they were.
// number stays 0 for kinds that have none.
std::string Apply(const Option& option, const std::string& value, Options& options)
{
    long number = 0;
    // An empty path would look to main as if the option had not been given.
    if (option.takes == Takes::Path && value.empty())
        return std::string(option.name) + ": the path is empty";
    if (option.takes == Takes::Share) {
        // Only checks the share; the apply function of the row reads the text again for its value.
        if (std::string error = ReadShare(option, value); !error.empty())
            return error;
    }
    if (option.takes == Takes::Number || option.takes == Takes::Rate) {
        const std::string error = ReadNumber(option, value, number);
        if (!error.empty())
            return error;
    }
    option.apply(options, number, value);
    return {};
}

} // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args)
{
    ParsedOptions parsed;
    for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
        const std::string& arg = args[i];
        // Only the first '=' separates, so "--link=/tmp/a=b" gives the path "/tmp/a=b". Without
        // one, substr takes the whole argument as the name.
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const Option* option = Find(name);
        if (!option) {
            parsed.error = arg.rfind("--", 0) == 0 ? "unknown option '" + name + "'" : "unexpected argument '" + arg + "'";
            continue;
        }
        const bool takesValue = option->takes != Takes::Nothing;
        // Without '=', the next argument is the value, whatever it looks like: "--link --pace"
        // makes a link named "--pace" and does not turn pacing on.
        const bool valueInline = equals != std::string::npos;
        if (!takesValue && valueInline)
            parsed.error = name + " takes no value";
        else if (takesValue && !valueInline && i + 1 >= args.size())
            parsed.error = name + " needs a value (" + name + " " + option->valueName + ")";
        else
            parsed.error = Apply(*option, !takesValue ? "" : valueInline ? arg.substr(equals + 1) : args[++i], parsed.options);
    }
    // Tested after the loop because the two options may come in either order.
    if (parsed.error.empty() && !parsed.options.linkPath.empty() && parsed.options.linkPath == parsed.options.config.statePath)
        parsed.error = "--state and --link name the same path " + parsed.options.linkPath;
    return parsed;
}

std::string HelpText()
{
    std::string text =
        "Usage: kt540-sim [OPTION]...\n"
        "A virtual KT540 switch on a pseudo-terminal. The first line printed is the device to open\n"
        "(at 9600 bit/s, 8 data bits, no parity); then every frame in and out is logged, one line each.\n"
        "The switch enters setup mode when 1 is written to register 0 within 2 s of power-up.\n"
        "Type 'restart' (or send SIGUSR1) to power-cycle it; 'quit', Ctrl+C, SIGTERM or SIGHUP (its\n"
        "terminal closed) stops it. Started in the background, it reads no commands until brought to the\n"
        "foreground.\n\n"
        "Options:\n";
    for (const Option& option : Table()) {
        std::string left = std::string("  ") + option.name + (*option.valueName ? " " : "") + option.valueName;
        // The help column starts at 22 characters, or two spaces after a longer left part: "
        // --forget-writes" has 17 and gets 5 spaces.
        left.resize(std::max<std::size_t>(left.size() + 2, 22), ' ');
        text += left + option.help + "\n";
    }
    text += "\nExample:\n  kt540-sim --setup --link /tmp/kt540 &\n  KT540_PORTS='auto;16=/tmp/kt540' kt540-config\n";
    return text;
}

} // namespace Sim
