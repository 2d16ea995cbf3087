#include "cli.h"

#include <protocol/devicemodel.h>
#include <text/numbertext.h>

#include <algorithm>
#include <cctype>
#include <functional>

namespace Ctl {
namespace {

// A row of the command table. The parser takes the argument limits and the options from it, the
// help its texts, so a change to a row changes both.
struct Command
{
    const char* name;
    const char* synopsis;
    const char* summary;
    // Both limits count the words after the command, without options. A command whose count
    // depends on the setting, such as set, checks the exact number when it runs.
    int minArgs;
    int maxArgs;
    // Long spellings, as in Option::name; CheckCommandOptions compares with that field, so a short
    // spelling here would not match.
    std::vector<std::string> options; // the command's own options
    std::string details;              // more text and examples
};

// The settings' names, as a list in a sentence.
std::string SettingNames()
{
    std::string names;
    for (const Device::Setting& setting : Device::Settings())
        names += (names.empty() ? "" : ", ") + std::string(setting.name);
    return names;
}

// A line for each setting with the values it takes, from the device model.
std::string ValueLines()
{
    std::string lines;
    for (const Device::Setting& setting : Device::Settings()) {
        std::string values;
        switch (setting.kind) {
        case Device::ValueKind::Rate:
            values = "a rate of the window's list except " + std::to_string(Device::RefusedRate) + " (which the window never sends)";
            break;
        case Device::ValueKind::Index:
            // Without English words the texts are joined by spaces. With them an entry reads
            // "english (window's text)" and entries are joined by " or "; englishTexts is read at
            // the same index as texts, so it must be at least as long.
            for (std::size_t i = 0; i < setting.texts.size(); ++i)
                values += setting.englishTexts.empty() ? (i == 0 ? "" : " ") + setting.texts[i]
                                                       : (i == 0 ? "" : " or ") + setting.englishTexts[i] + " (" + setting.texts[i] + ")";
            break;
        case Device::ValueKind::Unsigned:
        case Device::ValueKind::Signed: {
            // The range comes from the device model, so the help states the limits of the model
            // and not a copy of them. The unit is added in brackets when there is one.
            const Device::Range range = Device::RangeOf(setting);
            const std::string unit = Device::UnitHelp(setting);
            values = std::to_string(range.min) + " ... " + std::to_string(range.max) + (unit.empty() ? "" : " (" + unit + ")");
            break;
        }
        }
        const std::string name = setting.name;
        // Pads the name to 15 characters so that the values line up: "baud" gets 11 spaces. A name
        // of 15 or more still gets one, which also keeps the unsigned subtraction from going below
        // zero.
        lines += "  " + name + std::string(name.size() < 15 ? 15 - name.size() : 1, ' ') + values + "\n";
    }
    return lines;
}

// The switch-wide settings' names, for the sentence that says they take no port.
std::string SwitchWideNames()
{
    std::string names;
    for (const Device::Setting& setting : Device::SwitchWideSettings())
        names += (names.empty() ? "" : ", ") + std::string(setting.name);
    return names;
}

const std::vector<Command>& Commands()
{
    static const std::vector<Command> commands = {
        {"ports", "ports", "list the serial ports: number, device file, description, busy or free", 0, 0, {},
         "Each line: COMn, the device file, what the system says of the device (USB vendor and product where\n"
         "known), and \"free\", \"busy\" or why it cannot be opened. The numbers are those -p takes; the\n"
         "environment variable KT540_PORTS changes them, as it does for kt540-config.\n\n"
         "  kt540ctl ports\n  KT540_PORTS='auto;16=/tmp/kt540' kt540ctl ports --json\n"},
        {"scan", "scan [--ports LIST] [--rates LIST]", "find the port and rate at which a switch answers", 0, 0,
         {"--ports", "--rates"},
         "Tries each port at each rate with one read (no retries), one line of progress per try on stderr.\n"
         "Prints the first port and rate that answer and exits 0; exits 1 when none does.\n"
         "  --ports LIST   port numbers, e.g. 1-16 or 3,5,16 (default: every port there is)\n"
         "  --rates LIST   rates in bit/s (default: 9600,19200,38400,57600,115200,4800,2400,1200)\n\n"
         "  kt540ctl scan\n  kt540ctl scan --ports 1-4 --rates 9600,19200\n"},
        {"setup", "setup [--wait SECONDS]", "put the switch into setup mode (the enter-setup write)", 0, 0, {"--wait"},
         "The switch takes configuration commands only in setup mode, entered by this write within 2 s of\n"
         "power-up. Without --wait the write is sent once (with the usual retries). With --wait it is\n"
         "repeated every 150 ms while you power-cycle the switch, until the switch acknowledges (exit 0) or\n"
         "SECONDS have passed (exit 1). No more 2-second race.\n\n"
         "  kt540ctl -p 16 setup --wait 30\n"},
        {"show", "show", "read every setting and print them as a table (--json: as a profile)", 0, 0, {},
         "One row per setting, one column per port (从机口, 主口1 ... 主口5), then the switch-wide settings and\n"
         "the readings (temperatures, hardware ID). All of 0x0000..0x0047 is read in one request; a switch\n"
         "that refuses a read that long is read with the window's frames, one per setting (-v says so).\n\n"
         "  kt540ctl -p 16 show\n  kt540ctl -p /dev/ttyUSB0 show --json\n"},
        {"get", "get SETTING|all [PORT|all]", "read one setting (of one port, or of all); all: every setting", 1, 2, {},
         "SETTING: " + SettingNames() + "; or all, which\n"
         "reads every setting as show does.\n"
         "PORT: slave, master1 ... master5, 0 ... 5, or all (per-port settings only; default: all six).\n\n"
         "  kt540ctl -p 16 get baud master2\n  kt540ctl -p 16 get parity all\n  kt540ctl -p 16 get work-mode\n"
         "  kt540ctl -p 16 get all\n"},
        {"set", "set SETTING PORT|all VALUE", "write one setting (all: the same value on all six ports)", 2, 3, {},
         "Values are the words the window shows:\n" + ValueLines() + "Switch-wide settings (" + SwitchWideNames()
             + ") take no PORT. The setting is read back after the\n"
               "write: exit 3 when the switch does not hold what was written.\n\n"
         "  kt540ctl -p 16 set baud master1 19200\n  kt540ctl -p 16 set parity all EVEN\n"
         "  kt540ctl -p 16 set work-mode store-and-forward\n"},
        {"save", "save FILE", "write the switch's configuration to a profile file", 1, 1, {},
         "The file is JSON (format \"kt540-profile/1\"): all six ports, the switch-wide settings and the\n"
         "readings. It is replaced atomically; a device, a FIFO or a folder in its place is refused.\n"
         "With --inventory FILE is a folder (made when missing): each switch's profile goes to FOLDER/NAME.json.\n\n"
         "  kt540ctl -p 16 save switch-a.json\n  kt540ctl --inventory site.txt save backup-2026-12-14\n"},
        {"diff", "diff FILE", "compare the switch with a profile (exit 0 equal, 3 not)", 1, 1, {},
         "Each difference on a line. A profile may give any subset of ports and keys; \"readings\" is ignored.\n"
         "With --inventory a folder compares each switch with its own FOLDER/NAME.json (as save wrote them),\n"
         "a file compares every switch with the same profile.\n\n"
         "  kt540ctl -p 16 diff switch-a.json\n  kt540ctl --inventory site.txt diff backup-2026-12-14\n"},
        {"apply", "apply FILE [--dry-run] [--strict]", "write what differs from a profile, then verify", 1, 1,
         {"--dry-run", "--strict", "--request-bytes", "--reply-bytes", "--masters-timeout"},
         "Reads the switch, writes each setting family that differs with one frame (function 16 over the six\n"
         "ports; function 06 for a switch-wide setting), reads back and verifies (exit 3 when that fails).\n"
         "Prints each change, marked when it was not written or not confirmed. A profile is checked whole\n"
         "before anything is sent. Interrupted (Ctrl+C, SIGTERM, SIGHUP, the device gone, no answer), it stops\n"
         "at once and says what was written, what was sent but not confirmed and what was not written;\n"
         "running it again completes the work. --dry-run prints the changes and sends no write.\n"
         "Before it writes it checks the switch and the profile merged against the Modbus line (kt540ctl help\n"
         "check) and prints the findings; it writes anyway. With --strict it writes nothing where a warning or\n"
         "an error stands, and exits 5 (warnings) or 6 (errors); --request-bytes, --reply-bytes and\n"
         "--masters-timeout are check's.\n"
         "With --inventory a folder gives each switch its own FOLDER/NAME.json, a file gives every switch the\n"
         "same profile; every profile is checked before anything is sent to any switch.\n\n"
         "  kt540ctl -p 16 apply switch-a.json --dry-run\n  kt540ctl -p 16 apply switch-a.json\n"
         "  kt540ctl --inventory site.txt apply plant.json\n  kt540ctl -p 16 apply switch-a.json --strict\n"},
        {"check", "check [PROFILE]",
         "check a configuration against the Modbus line (exit 5 warnings, 6 errors)", 0, 1,
         {"--request-bytes", "--reply-bytes", "--masters-timeout"},
         "With -p the switch as read, or with PROFILE the switch and the profile merged as apply would write\n"
         "them; without -p PROFILE alone (the settings it leaves out are not checked, and said so). With\n"
         "--inventory every switch is read and checked (merged with PROFILE, a file or a folder of NAME.json,\n"
         "when given).\n"
         "Prints a row per port (the character: start, data, parity and stop bits; its time; t1.5 and t3.5;\n"
         "the frame-end silence that the overflow time gives, a byte time taken as the whole character), the\n"
         "least response time-out each master needs alone and when all five ask at once, and the findings:\n"
         "  error    6 or 5 data bits (no Modbus mode carries them); a value the switch cannot be given\n"
         "           (57600 bit/s, an index the lists lack)\n"
         "  warning  a frame-end silence shorter than t1.5 (a frame with a permitted pause is cut in two);\n"
         "           7 data bits (Modbus ASCII only, not RTU); a negative slave-timeout; with --masters-timeout,\n"
         "           a master's worst case longer than it\n"
         "  note     a frame-end silence shorter than t3.5; 8N1, 10-bit characters (RTU's rule is 11 bits);\n"
         "           a slave-timeout of 0 (what the switch makes of 0 is not known: the budget leaves it out)\n"
         "t1.5 and t3.5 are 1.5 and 3.5 character times up to 19200 bit/s and 0.750 and 1.750 ms above\n"
         "(Modbus over Serial Line V1.02, section 2.5.1.1). Exit 0 clean (notes allowed), 5 warnings, 6 errors.\n"
         "  --request-bytes N     the request of the budget, 4 ... 256 bytes (default 8, a read)\n"
         "  --reply-bytes N       the reply of the budget, 4 ... 256 bytes (default 255, 125 registers)\n"
         "  --masters-timeout MS  the masters' response time-out, held against each master's worst case\n\n"
         "  kt540ctl -p 16 check\n  kt540ctl check plant.json\n  kt540ctl -p 16 check plant.json --masters-timeout 1000\n"
         "  kt540ctl --inventory site.txt check --json\n"},
        {"help", "help [COMMAND]", "explain kt540ctl, or one command", 0, 1, {}, "  kt540ctl help apply\n"},
    };
    return commands;
}

// Compares the whole name, so an abbreviation such as "app" finds nothing. Null means that there
// is no such command.
const Command* FindCommand(const std::string& name)
{
    for (const Command& command : Commands())
        if (name == command.name)
            return &command;
    return nullptr;
}

enum class Takes { Nothing, Value };

// A row of the option table, which serves the parser and the help. Global options go with any
// command and are listed in the general help; the others must be named in the options of the
// command they are used with.
struct Option
{
    const char* shortName; // "" for none
    const char* name;
    // Decides whether TakeOption uses up the next argument; a wrong kind here would turn a value
    // into the command or the command into a value.
    Takes takes;
    const char* valueName;
    bool global;
    const char* help;
    // Stores the value in Options; an option without a value is given an empty text. Rows without
    // a function are --help and --version, which set flags of the CommandLine instead.
    std::function<std::string(Options&, const std::string&)> apply; // an error text, or empty
};

// Reads text as a number from min to max, both included. On success it sets value and returns an
// empty text; on failure value stays as it was and the message names the option, for instance
// "--retries: 'x' is not a whole number from 0 to 100".
std::string WholeNumber(const std::string& option, const std::string& text, long min, long max, long& value)
{
    const auto number = NumberText::ReadNumber(text, min, max);
    // ReadNumber's result alone does not tell "5.0" from "5", so a text with a point is refused
    // here whatever its value.
    const bool whole = text.find('.') == std::string::npos;
    if (number.error != NumberText::NumberError::None || !whole)
        return option + ": '" + text + "' is not a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    value = static_cast<long>(number.value);
    return {};
}

// Makes the apply function of an option that is a plain number. The bounds must fit the type of
// the member, as the cast does not check: 247 for --address fits the 8-bit field.
template <typename T>
auto NumberInto(T Options::*member, const char* option, long min, long max)
{
    // Captures by value, since the function lives in the static table long after this call has
    // returned. The option's name is captured as a pointer and so has to be a string literal or
    // something else that lasts as long.
    return [=](Options& o, const std::string& text) {
        long value = 0;
        std::string error = WholeNumber(option, text, min, max, value);
        // A refused value leaves the member at its default.
        if (error.empty())
            o.*member = static_cast<T>(value);
        return error;
    };
}

const std::vector<Option>& OptionTable()
{
    using T = Takes;
    static const std::vector<Option> table = {
        {"-p", "--port", T::Value, "PORT", true,
         "the port: a number (16 or COM16, as kt540-config numbers them), a device file, or a device server's "
         "port (rfc2217://HOST:PORT, tcp://HOST:PORT)",
         [](Options& o, const std::string& v) {
             const PComm::ParsedPortAddress parsed = PComm::ParsePortAddress(v);
             if (!parsed.address)
                 return "-p: " + parsed.error;
             o.port = parsed.address;
             return std::string();
         }},
        {"", "--baud", T::Value, "N", true, "the line's rate in bit/s (default 9600; always 8 data bits, no parity, 2 stop bits)",
         NumberInto(&Options::baud, "--baud", 50, 921600)},
        {"", "--address", T::Value, "N", true, "the switch's address (default 0, as the window uses)",
         NumberInto(&Options::address, "--address", 0, 247)},
        {"", "--timeout", T::Value, "MS", true,
         "how long to wait for the first byte of a reply and, on a device server's port, between its pieces (default 500)",
         NumberInto(&Options::timeoutMs, "--timeout", 1, 600000)},
        {"", "--retries", T::Value, "N", true, "tries again after no answer this often (default 2)",
         NumberInto(&Options::retries, "--retries", 0, 100)},
        {"", "--lang", T::Value, "LANG", true, "the language of messages and tables: en (the default), zh or zh_TW, as the window's",
         [](Options& o, const std::string& v) { o.lang = v; return std::string(); }},
        {"", "--json", T::Nothing, "", true, "machine output (JSON) on stdout",
         [](Options& o, const std::string&) { o.json = true; return std::string(); }},
        {"", "--inventory", T::Value, "FILE", true,
         "run the command on every switch of an inventory (a line each: NAME PORT [address=N]), side by side",
         [](Options& o, const std::string& v) { o.inventory = v; return std::string(); }},
        {"", "--limit", T::Value, "PATTERNS", true, "with --inventory: only the switches whose names match (shell patterns, comma-separated)",
         [](Options& o, const std::string& v) { o.limit = v; return std::string(); }},
        {"", "--parallel", T::Value, "N", true, "with --inventory: at most N switches at once (default: all of them)",
         NumberInto(&Options::parallel, "--parallel", 1, 10000)},
        {"-q", "--quiet", T::Nothing, "", true, "say nothing but results and errors",
         [](Options& o, const std::string&) { o.verbosity = Verbosity::Quiet; return std::string(); }},
        {"-v", "--verbose", T::Nothing, "", true, "say more: frames sent and received, fallbacks, discarded bytes",
         [](Options& o, const std::string&) { o.verbosity = Verbosity::Verbose; return std::string(); }},
        {"-h", "--help", T::Nothing, "", true, "show the help (of the command, after one)", nullptr},
        {"", "--version", T::Nothing, "", true, "show the version and exit", nullptr},
        {"", "--wait", T::Value, "SECONDS", false, "",
         [](Options& o, const std::string& v) {
             long seconds = 0;
             std::string error = WholeNumber("--wait", v, 0, 3600, seconds);
             o.waitSeconds = static_cast<double>(seconds);
             return error;
         }},
        {"", "--dry-run", T::Nothing, "", false, "", [](Options& o, const std::string&) { o.dryRun = true; return std::string(); }},
        {"", "--strict", T::Nothing, "", false, "", [](Options& o, const std::string&) { o.strict = true; return std::string(); }},
        {"", "--request-bytes", T::Value, "N", false, "",
         NumberInto(&Options::requestBytes, "--request-bytes", LineCheck::MinFrameBytes, LineCheck::MaxFrameBytes)},
        {"", "--reply-bytes", T::Value, "N", false, "",
         NumberInto(&Options::replyBytes, "--reply-bytes", LineCheck::MinFrameBytes, LineCheck::MaxFrameBytes)},
        {"", "--masters-timeout", T::Value, "MS", false, "",
         [](Options& o, const std::string& v) {
             long ms = 0;
             std::string error = WholeNumber("--masters-timeout", v, 1, LineCheck::MaxMastersTimeoutMs, ms);
             if (error.empty())
                 o.mastersTimeoutMs = static_cast<std::uint32_t>(ms);
             return error;
         }},
        {"", "--ports", T::Value, "LIST", false, "", [](Options& o, const std::string& v) { o.scanPorts = v; return std::string(); }},
        {"", "--rates", T::Value, "LIST", false, "", [](Options& o, const std::string& v) { o.scanRates = v; return std::string(); }},
    };
    return table;
}

const Option* FindOption(const std::string& name)
{
    // Finds an option by either spelling. Rows without a short name hold "" there, and the test of
    // its first character keeps an empty name from matching them.
    for (const Option& option : OptionTable())
        if (name == option.name || (*option.shortName && name == option.shortName))
            return &option;
    return nullptr;
}

// Tells an option from a plain word. "-" alone is a word, and so is a minus followed by a digit,
// which lets set take a value such as -5. "--" counts as an option here, so ParseCommandLine has
// to look for it first.
bool IsOption(const std::string& arg)
{
    return arg.size() > 1 && arg[0] == '-' && !(arg.size() > 1 && (std::isdigit(static_cast<unsigned char>(arg[1])) != 0));
}

// Applies the option at args[i] (and its value); moves i past what it used. An error text or empty.
std::string TakeOption(const std::vector<std::string>& args, std::size_t& i, CommandLine& line)
{
    const std::string& arg = args[i];
    // Without '=' the position is npos and substr returns the whole argument; "--timeout=300"
    // gives the name "--timeout" and, further down, the value "300".
    const auto equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const Option* option = FindOption(name);
    if (!option)
        return "unknown option '" + name + "'";
    // Rows without a function are told apart by name: --version sets its flag, the other one,
    // --help, sets help.
    if (!option->apply) {
        (std::string(option->name) == "--version" ? line.version : line.help) = true;
        return {};
    }
    // A flag with a value, such as "--json=yes", is refused, because the value would otherwise be
    // dropped without a word.
    if (option->takes == Takes::Nothing) {
        if (equals != std::string::npos)
            return name + " takes no value";
        return option->apply(line.options, {});
    }
    if (equals != std::string::npos)
        return option->apply(line.options, arg.substr(equals + 1));
    if (i + 1 >= args.size())
        return name + " needs a value (" + name + " " + option->valueName + ")";
    // The next argument is the value whatever it looks like, even when it begins with '-'. Moving
    // i here keeps the parser's loop from reading it a second time as a command or an argument.
    return option->apply(line.options, args[++i]);
}

// Refuses an option of one command given to another, such as --dry-run with show. The names in
// given must have passed TakeOption, since the row found for them is used without a test for null.
std::string CheckCommandOptions(const std::vector<std::string>& given, const CommandLine& line)
{
    const Command* command = FindCommand(line.command);
    for (const std::string& name : given) {
        const Option* option = FindOption(name);
        if (option->global)
            continue;
        // Looks for the long name of the row, not for what was typed, so both spellings of an
        // option would be judged alike.
        if (!command || std::find(command->options.begin(), command->options.end(), option->name) == command->options.end())
            return std::string(option->name) + " is not an option of " + (command ? "'" + line.command + "'" : "kt540ctl without a command");
    }
    return {};
}

// Checks that the command exists and has a fitting number of arguments. What the arguments say is
// checked when the command runs.
std::string CheckArguments(const CommandLine& line)
{
    const Command* command = FindCommand(line.command);
    if (!command)
        return "unknown command '" + line.command + "'";
    const auto count = static_cast<int>(line.args.size());
    if (count < command->minArgs || count > command->maxArgs)
        return std::string("usage: kt540ctl ") + command->synopsis;
    return {};
}

std::string CheckInventoryOptions(const std::vector<std::string>& given, const CommandLine& line)
{
    const auto has = [&given](const char* name) { return std::find(given.begin(), given.end(), name) != given.end(); };
    if (!line.options.inventory) {
        for (const char* option : {"--limit", "--parallel"})
            if (has(option))
                return std::string(option) + " works with --inventory only";
        return {};
    }
    if (!RunsOverInventory(line.command))
        return "--inventory works with show, save, diff, apply, check, setup, get and set, not with '" + line.command + "'";
    if (has("-p") || has("--port"))
        return "--inventory names each switch's port: give no -p";
    return {};
}

std::string Pad(std::string text, std::size_t width)
{
    // Leaves at least two spaces after the text. The synopsis of scan has 34 characters and so
    // just fills the width of 36; a longer one would push its summary to the right instead of
    // running into it.
    text.resize(std::max(text.size() + 2, width), ' ');
    return text;
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    CommandLine line;
    std::vector<std::string> given;
    // Ends at the first error, so later arguments are not applied and the message is about the
    // leftmost mistake.
    for (std::size_t i = 0; i < args.size() && line.error.empty(); ++i) {
        // From "--" on, nothing is an option: the remaining words fill the command, if there is
        // none yet, and then the arguments. This is the way to name a file that begins with '-'.
        if (args[i] == "--") {
            for (++i; i < args.size(); ++i) {
                if (line.command.empty())
                    line.command = args[i];
                else
                    line.args.push_back(args[i]);
            }
            break;
        }
        if (IsOption(args[i])) {
            // Noted before TakeOption runs, which may move i on to the option's value. The part
            // from '=' on is cut off so that the later checks can compare plain names.
            given.push_back(args[i].substr(0, args[i].find('=')));
            line.error = TakeOption(args, i, line);
        } else if (line.command.empty()) {
            line.command = args[i];
        } else {
            line.args.push_back(args[i]);
        }
    }
    // The walk stopped at the mistake, so a --json further right has not been applied yet; it is
    // looked for among the arguments themselves.
    if (!line.error.empty()) {
        // A script that asked for JSON gets its one document about the error too.
        for (const std::string& arg : args)
            line.options.json = line.options.json || arg == "--json";
        return line;
    }
    if (line.command == "help")
        line.help = true;
    // Help and version come before the checks: "get --help" is fine although get needs an
    // argument, and "--version" needs no command.
    if (line.help || line.version)
        return line;
    if (line.command.empty()) {
        line.error = "no command given";
        return line;
    }
    // The order matters. CheckArguments settles first that the command exists; an unknown command
    // is then reported as such and not as an option that does not belong to it.
    line.error = CheckArguments(line);
    if (line.error.empty())
        line.error = CheckCommandOptions(given, line);
    if (line.error.empty())
        line.error = CheckInventoryOptions(given, line);
    return line;
}

bool RunsOverInventory(const std::string& command)
{
    for (const char* name : {"show", "save", "diff", "apply", "check", "setup", "get", "set"})
        if (command == name)
            return true;
    return false;
}

bool IsCommand(const std::string& name)
{
    return FindCommand(name) != nullptr;
}

std::string HelpText()
{
    std::string text =
        "Usage: kt540ctl [OPTION]... COMMAND [ARGUMENT]...\n"
        "Configures a KT540 multi-master data buffer switch over a serial port (Modbus RTU), at line speed.\n"
        "Put the switch into setup mode first (kt540ctl setup --wait 30, then power-cycle it).\n\n"
        "Commands:\n";
    for (const Command& command : Commands())
        text += "  " + Pad(command.synopsis, 36) + command.summary + "\n";
    text += "\nOptions:\n";
    for (const Option& option : OptionTable()) {
        if (!option.global)
            continue;
        std::string left = std::string("  ") + (*option.shortName ? std::string(option.shortName) + ", " : "    ") + option.name;
        if (option.takes == Takes::Value)
            left += std::string(" ") + option.valueName;
        text += Pad(left, 24) + option.help + "\n";
    }
    text +=
        "\nExit status: 0 done, 1 no answer or a bad one (or interrupted), 2 usage or profile error,\n"
        "3 differences (diff) or verification failed (apply, set), 4 the port could not be opened,\n"
        "5 warnings, 6 errors of the line check (check; apply --strict, which then writes nothing).\n"
        "Results go to stdout, messages to stderr; with --json stdout is one JSON document, also on failure.\n"
        "Over an inventory the exit status is the highest of the switches' (6, 5, 4, 3, 1, 0), 2 for a usage,\n"
        "inventory or profile error (then nothing is sent).\n\n"
        "Examples:\n"
        "  kt540ctl ports\n"
        "  kt540ctl -p 16 setup --wait 30      # then power-cycle the switch\n"
        "  kt540ctl -p 16 show\n"
        "  kt540ctl -p 16 save switch-a.json\n"
        "  kt540ctl -p 17 apply switch-a.json  # the next switch, configured the same way\n"
        "  kt540ctl -p 17 diff switch-a.json\n"
        "  kt540ctl check switch-a.json        # the profile against the Modbus line, before it is written\n"
        "  kt540ctl --inventory site.txt save backup/     # backup/NAME.json for every switch\n"
        "  kt540ctl --inventory site.txt apply plant.json # the same profile on every switch, side by side\n"
        "  kt540ctl --inventory site.txt --limit 'pump-*' diff backup/\n\n"
        "'kt540ctl help COMMAND' explains a command.\n";
    return text;
}

std::string VersionText()
{
    return std::string("kt540ctl ") + KT540_VERSION + "\n";
}

// An unknown name gives an empty text and no message, so a caller that wants to complain asks
// IsCommand first.
std::string CommandHelp(const std::string& name)
{
    const Command* command = FindCommand(name);
    if (!command)
        return {};
    return std::string("Usage: kt540ctl [OPTION]... ") + command->synopsis + "\n" + command->summary + ".\n\n"
           + command->details + "\nThe global options (kt540ctl --help) apply to every command.\n";
}

std::string ChooseLanguage(Options& options, const std::string& environmentValue)
{
    const bool fromOption = options.lang.has_value();
    const std::string value = options.lang.value_or(environmentValue);
    if (value.empty())
        return {};
    const Languages::Language* language = Languages::Find(value);
    if (!language)
        return std::string("kt540ctl: unknown language '") + value + "' in "
               + (fromOption ? Languages::Option : Languages::EnvironmentVariable) + " (" + Languages::CodeList()
               + "); English is used";
    options.language = language;
    // kt540ctl's own sentences are English; every language but English gives the window's words.
    options.wording = language == Languages::Find("en") ? Device::Wording::English() : Device::Wording::Window();
    return {};
}

// Splits at commas and expands ranges, in the order given and with repeats kept: "3,5,9-12" gives
// 3, 5, 9, 10, 11, 12. One bad item empties the whole result, so callers take an empty list as an
// error. The limits also bound how many numbers a range can expand to.
std::vector<long> NumberList(const std::string& text, long min, long max)
{
    std::vector<long> numbers;
    std::size_t from = 0;
    // The comparison includes the end, so an empty text, or the place after a trailing comma,
    // still yields one empty item for WholeNumber to judge.
    while (from <= text.size()) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string item = text.substr(from, comma - from);
        // The search starts at the second character, so a leading minus belongs to the number:
        // "-5-3" splits into "-5" and "3".
        const std::size_t dash = item.find('-', 1);
        long first = 0;
        long last = 0;
        const std::string lo = dash == std::string::npos ? item : item.substr(0, dash);
        const std::string hi = dash == std::string::npos ? item : item.substr(dash + 1);
        // A single number is treated as a range from itself to itself. A range that runs
        // backwards, such as "12-9", is refused. The messages are dropped, hence the empty option
        // name.
        if (!WholeNumber("", lo, min, max, first).empty() || !WholeNumber("", hi, min, max, last).empty() || last < first)
            return {};
        for (long n = first; n <= last; ++n)
            numbers.push_back(n);
        // The last item ends at the end of the text, so this goes one past it and ends the loop.
        from = comma + 1;
    }
    return numbers;
}

} // namespace Ctl
