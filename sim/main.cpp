// kt540-sim: a virtual KT540 switch on a pseudo-terminal. See --help.

#include "options.h"
#include "pty.h"
#include "runner.h"
#include "simclock.h"
#include "statefile.h"
#include "virtualswitch.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr int ExitFailure = 1;
// Also returned when the --link path is refused, since another command line would cure that.
constexpr int ExitUsage = 2;

int Fail(const std::string& message)
{
    std::fprintf(stderr, "kt540-sim: %s\n", message.c_str());
    return ExitFailure;
}

// Lists the active faults separated by commas. The text is empty when none is set, and LogStart
// then leaves the line out. The random rate is not included; RandomFaultsText covers it.
std::string FaultsText(const Sim::Faults& f)
{
    std::string text;
    auto add = [&text](bool on, const std::string& what) {
        if (on)
            text += (text.empty() ? "" : ", ") + what;
    };
    add(f.delayMs > 0, "replies " + std::to_string(f.delayMs) + " ms late");
    add(f.splitMs > 0, "replies split by " + std::to_string(f.splitMs) + " ms");
    add(f.badCrc, "bad CRC");
    add(f.noise > 0, std::to_string(f.noise) + " noise bytes after each reply");
    add(f.flood > 0, "first reply a flood of " + std::to_string(f.flood) + " bytes");
    add(f.silent, "silent");
    add(f.forgetWrites, "writes acknowledged and forgotten");
    return text;
}

std::string RandomFaultsText(const Sim::SwitchConfig& c)
{
    char share[32];
    // The rate is a share from 0 to 1, so 0.001 is printed as 0.1%.
    std::snprintf(share, sizeof share, "%g", c.faults.randomRate * 100);
    return std::string("faults at random: ") + share + "% of requests, seed " + std::to_string(c.seed);
}

void LogStart(const Sim::Options& options, const Sim::PseudoTerminal& terminal, bool stateFound)
{
    const Sim::SwitchConfig& c = options.config;
    std::string text = "KT540 switch on " + terminal.DevicePath();
    if (!options.linkPath.empty())
        text += " (link " + options.linkPath + ")";
    text += ", address " + std::to_string(c.address) + " and 0, " + std::to_string(c.rate) + " bit/s 8N2";
    if (options.pace)
        text += ", replies at the line's pace";
    Sim::Runner::Log({Sim::LogEntry::Kind::Note, {}, text});
    if (!c.statePath.empty())
        Sim::Runner::Log({Sim::LogEntry::Kind::Note, {},
                          (stateFound ? "registers loaded from " : "power-up registers; they will be saved to ") + c.statePath});
    if (const std::string faults = FaultsText(c.faults); !faults.empty())
        Sim::Runner::Log({Sim::LogEntry::Kind::Note, {}, "faults: " + faults});
    if (c.faults.randomRate > 0)
        Sim::Runner::Log({Sim::LogEntry::Kind::Note, {}, RandomFaultsText(c)});
}

// A seed from the clock, within what --seed takes, so that the logged seed repeats the run.
std::uint32_t ClockSeed()
{
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    // The remainder lies in 0..MaxSeed, which fits 32 bits. The ticks are made unsigned first, so
    // the remainder cannot be negative.
    return static_cast<std::uint32_t>(static_cast<unsigned long long>(ticks) % (Sim::MaxSeed + 1));
}

} // namespace

int main(int argc, char* argv[])
{
    const auto parsed = Sim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    // Checked before help, so a wrong argument next to --help still ends with the usage error.
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "kt540-sim: %s\nTry 'kt540-sim --help' for the options.\n", parsed.error.c_str());
        return ExitUsage;
    }
    Sim::Options options = parsed.options;
    if (options.help) {
        std::fputs(Sim::HelpText().c_str(), stdout);
        return 0;
    }
    // The flag decides, not the value, because 0 is a seed that --seed accepts.
    if (!options.seedGiven)
        options.config.seed = ClockSeed();

    Sim::StateFile::LoadResult state;
    state.registers = Sim::PowerUpRegisters();
    if (!options.config.statePath.empty()) {
        // Load replaces the whole result, including the power-up registers set above, so those
        // serve only when no state path is given.
        state = Sim::StateFile::Load(options.config.statePath);
        if (!state.error.empty())
            return Fail("the state file cannot be used: " + state.error + " (fix or remove it)");
    }

    std::string error;
    const auto terminal = Sim::PseudoTerminal::Create(options.config.rate, error);
    if (!terminal)
        return Fail(error);
    // Paced, a line that no program holds loses what is sent: who opens the device is watched from
    // before its name is printed.
    std::unique_ptr<Sim::DeviceHolders> holders;
    // Kept apart from error because a failed watch does not stop the simulator: it runs on without
    // holders, and the reason is logged after the start lines.
    std::string watchError;
    if (options.pace)
        holders = terminal->WatchHolders(watchError);
    std::unique_ptr<Sim::DeviceLink> link;
    if (!options.linkPath.empty()) {
        // Asked before Create, which renames its new link over whatever link is at the path. The
        // link is declared after the terminal, so on return it is removed while the device still
        // exists.
        if (const std::string refusal = Sim::DeviceLink::Refusal(options.linkPath, terminal->DevicePath()); !refusal.empty()) {
            std::fprintf(stderr, "kt540-sim: %s\n", refusal.c_str());
            return ExitUsage;
        }
        if (!(link = Sim::DeviceLink::Create(options.linkPath, terminal->DevicePath(), error)))
            return Fail(error);
    }
    // Done before the device name is printed, so a script that sends a signal as soon as it has
    // read the name does not meet the default action.
    if (!Sim::CatchSignals())
        return Fail("cannot catch signals");

    std::printf("%s\n", terminal->DevicePath().c_str());
    // Standard output to a pipe is buffered in full; without the flush a waiting script would not
    // get the name while Run is working.
    std::fflush(stdout);
    LogStart(options, *terminal, state.found);
    if (!watchError.empty())
        Sim::Runner::Log(
            {Sim::LogEntry::Kind::Error, {}, watchError + "; replies reach the device even when no program holds it"});

    const Sim::SteadyClock clock;
    Sim::VirtualSwitch device(options.config, clock, state.registers);
    // The runner is declared last, so it is destroyed before the clock, the device and the
    // terminal it was given.
    Sim::Runner runner(*terminal, device, clock, options.config.rate, options.pace, std::move(holders));
    const bool ok = runner.Run();
    Sim::Runner::Log({Sim::LogEntry::Kind::Note, {}, "stopped"});
    return ok ? 0 : ExitFailure;
}
