#include "commands.h"

#include "render.h"

#include <profiles/powerup.h>
#include <profiles/profile.h>

#include <platform/localfile.h>

#include <QFileInfo>

#include <map>

namespace Ctl {

using namespace Profiles;
using namespace Device;

namespace {

// Tried from left to right, so the order decides how soon a switch is found. It goes through
// NumberList like a typed list, and its rates must therefore lie within the limits that Scan
// passes.
const char* const DefaultScanRates = "9600,19200,38400,57600,115200,4800,2400,1200";

// The text in place of the file, or the file as it was; an error text, or empty.
std::string WriteTextFile(const std::string& path, const std::string& text)
{
    // Asked before the replacement is begun, so a refused target is reported with its own reason
    // and ReplaceWhole is not called at all.
    if (std::string problem = LocalFile::ReplaceProblem(path); !problem.empty())
        return WriteFailureText(path, {LocalFile::Replacement::Failure::Refused, problem});
    return WriteFailureText(path, LocalFile::ReplaceWhole(path, text));
}

class Runner
{
public:
    // profile, when given, is the profile that diff and apply take in place of reading their file.
    // save, when given, takes the text that save would write to its file.
    Runner(const CommandLine& line, Environment& environment, const Config* profile = nullptr, SaveWriter save = {})
        : m_line(line)
        , m_env(environment)
        , m_session(line.options, environment)
        , m_words(line.options.wording)
        , m_profile(profile)
        , m_save(std::move(save))
    {
    }

    // Runs the command: what it came to, for the renderers and for a run over an inventory.
    CommandResult Run();

private:
    using Handler = int (Runner::*)();
    int Ports();
    int Scan();
    int Setup();
    int Show();
    int Get();
    int Set();
    int Save();
    int Diff();
    int Apply();
    int Check();

    int Usage(const std::string& text);
    int OpenToWrite();
    int LoadProfile(Config& wanted);
    int ReadSwitch(Config& config);
    int LoadAndRead(Config& wanted, Config& current);
    int ReportApply(const ApplyReport& report);
    SwitchOutcome Outcome(int code) const;
    int ScanPort(const PortInfo& port, const std::vector<long>& rates, bool& found);
    int SetupDone(const std::string& text);
    void CountWritten(const PlannedWrite& write);
    void Progress(std::uint32_t leftMs, std::uint32_t& shownSeconds) const;
    LineCheck::Check CheckLine(const Config& config) const;
    void SayFindings(const LineCheck::Check& check) const;

    const CommandLine& m_line;
    Environment& m_env;
    Session m_session;
    const Wording m_words;
    // Null when diff and apply are to read the file named in their argument; otherwise owned by
    // the caller.
    const Config* m_profile;
    const SaveWriter m_save;
    CommandValue m_value;       // what the command has to show
    bool m_unchanged = false;  // the switch held what it was to be given: nothing was written
    int m_registersChanged = 0; // registers whose value a confirmed write changed
    std::string m_detail;       // what a run that succeeded came to, in a few words
};

SwitchOutcome Runner::Outcome(int code) const
{
    using Result = SwitchOutcome::Result;
    using Failure = Session::Failure;
    SwitchOutcome outcome;
    outcome.code = code;
    outcome.registersChanged = m_registersChanged;
    outcome.detail = code == ExitDone ? m_detail : m_session.FirstError();
    const Failure failure = m_session.FirstFailure();
    switch (code) {
    case ExitDone:
        outcome.result = m_unchanged ? Result::Unchanged : Result::Ok;
        break;
    case ExitDifferent:
        outcome.result = Result::Differs;
        if (outcome.detail.empty())
            outcome.detail = m_detail;
        break;
    case ExitPortFailed:
        outcome.result = failure == Failure::Busy ? Result::Busy : Result::Unreachable;
        break;
    case ExitNoAnswer:
        outcome.result = failure == Failure::NoAnswer ? Result::NoAnswer : Result::Failed;
        break;
    case ExitWarnings:
    case ExitErrors:
        outcome.result = code == ExitWarnings ? Result::Warnings : Result::Errors;
        outcome.detail = m_detail;
        break;
    default:
        outcome.result = Result::Failed;
        break;
    }
    return outcome;
}

void Runner::CountWritten(const PlannedWrite& write)
{
    // Adds the setting's width for a change, so six changes of a setting two registers wide count
    // 12. Call it for confirmed writes alone, or the total would claim changes that may not have
    // happened.
    for (const Change& change : write.changes)
        m_registersChanged += SettingOf(change.id).width;
}

CommandResult Runner::Run()
{
    static const std::map<std::string, Handler> handlers = {
        {"ports", &Runner::Ports}, {"scan", &Runner::Scan}, {"setup", &Runner::Setup},
        {"show", &Runner::Show},   {"get", &Runner::Get},   {"set", &Runner::Set},
        {"save", &Runner::Save},   {"diff", &Runner::Diff}, {"apply", &Runner::Apply},
        {"check", &Runner::Check},
    };
    const int code = (this->*handlers.at(m_line.command))();
    m_session.ReportDiscarded();
    return {code, m_value, m_session.FirstError(), Outcome(code)};
}

// Reports a mistake in the arguments or a profile. Save uses it as well when its file cannot be
// written, so that failure also exits with 2.
int Runner::Usage(const std::string& text)
{
    m_session.Error(text);
    return ExitUsage;
}

// Opens the port for a command that writes; a port taken because it is the only one is named first.
int Runner::OpenToWrite()
{
    const int code = m_session.Open();
    // Nobody named this port, so the user is told which device is about to be changed.
    if (code == ExitDone && m_session.PortChosen())
        m_session.Say("using " + m_session.Port() + ", the only serial port (-p names another)");
    return code;
}

int Runner::Ports()
{
    const std::vector<PortInfo> ports = m_env.listPorts();
    PortsResult list;
    for (const PortInfo& port : ports) {
        // Asked without opening the port, so listing disturbs no program that uses it.
        long holderPid = 0;
        // The pid is asked for because the call has a place for it; the listing uses the result
        // code alone.
        const int result = m_env.library.sio_probe(port.number, &holderPid);
        const std::string state = result == PComm::SIO_OK       ? "free"
                                  : result == PComm::SIO_INUSE  ? "busy"
                                  : result == PComm::SIO_NOACCESS ? "no access"
                                  : result == PComm::SIO_BADPORT ? "missing"
                                                                 : "cannot open";
        list.ports.push_back({port, state});
    }
    m_value = list;
    // An empty list is no error: the exit code stays 0, and with --json the empty result speaks
    // for itself.
    if (!m_line.options.json && ports.empty())
        m_session.Say("no serial port found (pseudo-terminals are named with KT540_PORTS='N=PATH')");
    return ExitDone;
}

// Tries one port at the given rates until a switch answers. ExitDone means either that one was
// found or that the next port is to be tried, and found tells the two apart; another code ends the
// whole scan.
int Runner::ScanPort(const PortInfo& port, const std::vector<long>& rates, bool& found)
{

    for (const long rate : rates) {
        const std::string where = PortName(port.number, port.device) + " at " + std::to_string(rate) + " bit/s";
        const int opened = m_session.OpenForScan(port.number, static_cast<std::uint32_t>(rate));
        if (opened == PComm::SIO_STOPPED)
            return m_session.Fail(Session::Interruption(), "scan");
        if (opened != PComm::SIO_OK) {
            m_session.Say(where + ": cannot open (" + OpenFailure(opened) + ")");
            // A refused rate says nothing about the next one. Other failures to open concern the
            // port itself, so its remaining rates are skipped and the scan goes on with the next
            // port.
            if (opened == PComm::SIO_BADPARM)
                continue; // only this rate
            return ExitDone;
        }
        // One try without retries: a scan of 3 ports at 8 rates waits up to 24 timeouts as it is,
        // and the default of 2 retries would triple that.
        const Exchange exchange = m_session.LinkToSwitch().Transact(Device::ScanProbe(m_line.options.address), m_line.options.timeoutMs, 0);
        // Closed before the outcome is looked at, so none of the ways out below leaves the port
        // open and the next rate can open it anew.
        m_session.LinkToSwitch().Close();
        if (exchange.outcome == Exchange::Outcome::Interrupted)
            return m_session.Fail(exchange, "scan");
        // A Modbus exception refuses the request, but it takes a device at this rate to send one,
        // so it counts as an answer.
        const bool answered = exchange.outcome == Exchange::Outcome::Reply || exchange.outcome == Exchange::Outcome::Exception;
        m_session.Say(where + ": " + (answered ? "a switch answers" : "no answer"));
        if (answered) {
            found = true;
            // The other commands do not learn the rate from a scan, so the user is told to pass it
            // on when it differs from the one in force.
            if (static_cast<std::uint32_t>(rate) != m_line.options.baud)
                m_session.Say("the switch answers at " + std::to_string(rate) + " bit/s: give --baud " + std::to_string(rate)
                              + " to the other commands");
            m_value = ScanResult{port, rate};
            return ExitDone;
        }
    }
    return ExitDone;
}

int Runner::Scan()
{
    const std::string rateList = m_line.options.scanRates.value_or(DefaultScanRates);
    // The same limits as for --baud, so a rate found here can be given to the other commands.
    const auto rates = NumberList(rateList, 50, 921600);
    if (rates.empty())
        return Usage("--rates: '" + rateList + "' is no list of rates such as 9600,19200");
    std::vector<PortInfo> ports = m_env.listPorts();
    // Narrows the ports to those asked for, in the order of the user's list. Numbers without a
    // port drop out: "1-4" on a computer that has COM3 alone leaves one port to try. When none is
    // left, the scan ends below with the count 0 in its message.
    if (m_line.options.scanPorts) {
        const auto wanted = NumberList(*m_line.options.scanPorts, 1, 100);
        if (wanted.empty())
            return Usage("--ports: '" + *m_line.options.scanPorts + "' is no list of port numbers such as 1-16");
        std::vector<PortInfo> chosen;
        for (const long number : wanted)
            for (const PortInfo& port : ports)
                if (port.number == number)
                    chosen.push_back(port);
        ports = chosen;
    }
    bool found = false;
    for (const PortInfo& port : ports) {
        // Stops at an interruption, which has a code other than 0, or at the first switch found,
        // which has the code 0 and so gives exit status 0.
        if (const int code = ScanPort(port, rates, found); code != ExitDone || found)
            return code;
    }
    m_session.Error("no switch answered on " + std::to_string(ports.size()) + " port(s) at the rates tried. A switch "
                    "answers only in setup mode: `kt540ctl -p N setup --wait 30`, then power-cycle it.");
    return ExitNoAnswer;
}

int Runner::Setup()
{
    if (const int code = OpenToWrite())
        return code;
    const Module1::ByteArray request = EnterSetupRequest(m_line.options.address);
    if (m_line.options.waitSeconds <= 0) {
        if (const int code = m_session.Write(request, "the enter-setup write"))
            return code;
        return SetupDone("the switch is in setup mode");
    }
    const auto waitMs = static_cast<std::uint32_t>(m_line.options.waitSeconds * 1000);
    m_session.Say("power-cycle the switch now: sending the enter-setup write every " + std::to_string(SetupRepeatMs)
                  + " ms for up to " + std::to_string(waitMs / 1000) + " s ...");
    std::uint32_t shownSeconds = 0;
    const PowerUpWait wait = WaitForPowerUp(m_session.LinkToSwitch(), m_env.clock, m_line.options.address, waitMs,
                                            m_env.interrupted,
                                            [&](const PowerUpTry& attempt) { Progress(attempt.leftMs, shownSeconds); });
    Progress(0, shownSeconds);
    switch (wait.end) {
    case PowerUpWait::End::Acknowledged:
        return SetupDone("the switch acknowledged: it is in setup mode");
    case PowerUpWait::End::Stopped:
        return m_session.Fail(Session::Interruption(), "the enter-setup write");
    case PowerUpWait::End::Failed:
        return m_session.Fail(wait.last, "the enter-setup write");
    case PowerUpWait::End::TimedOut:
        break;
    }
    m_session.Error("the switch did not acknowledge the enter-setup write within " + std::to_string(waitMs / 1000)
                    + " s on " + m_session.Port() + ": is it connected, and was it power-cycled?");
    return ExitNoAnswer;
}

// On a terminal, a line that counts the seconds left down in place; 0 ends it.
void Runner::Progress(std::uint32_t leftMs, std::uint32_t& shownSeconds) const
{
    if (!m_env.errIsTerminal || m_line.options.verbosity != Verbosity::Normal)
        return;
    // Rounds up, so 29850 ms shows as 30 and 1 ms still as 1; 0 comes up only when the time left
    // is 0.
    const std::uint32_t seconds = (leftMs + 999) / 1000;
    // Writes only when the number changes, although the caller comes by several times a second.
    // The caller starts with 0, so ending a countdown that was never shown prints no stray line
    // break.
    if (seconds == shownSeconds)
        return;
    if (seconds == 0) {
        m_env.err << "\n";
    } else {
        m_env.err << "\rwaiting for the switch: " << seconds << " s left " << std::flush;
    }
    shownSeconds = seconds;
}

// The common end of both ways into setup mode: it sets the result and the detail for an inventory,
// and says the text that fits the way taken.
int Runner::SetupDone(const std::string& text)
{
    m_detail = "in setup mode";
    m_value = SetupResult{};
    m_session.Say(text);
    return ExitDone;
}

int Runner::Show()
{
    Config config;
    if (const int code = ReadSwitch(config))
        return code;
    m_value = ShowResult{config};
    return ExitDone;
}

int Runner::Get()
{
    // Here "all" stands in the place of the setting and means what show does; in the second place
    // it means all ports.
    if (m_line.args[0] == "all") {
        if (m_line.args.size() > 1)
            return Usage("get all reads every setting of every port: give no port");
        return Show();
    }
    const Setting* setting = FindSetting(m_line.args[0]);
    if (!setting)
        return Usage("unknown setting '" + m_line.args[0] + "' (kt540ctl help get)");
    std::optional<int> port;
    // port stays empty for "get parity" and "get parity all" alike, which both mean all ports. A
    // setting of the whole switch comes in here with any second argument, even "all", and is
    // refused.
    if (m_line.args.size() > 1 && !(setting->perPort && m_line.args[1] == "all")) {
        if (!setting->perPort)
            return Usage(std::string(setting->name) + " is a setting of the whole switch: give no port");
        if (!(port = PortIndex(m_line.args[1])))
            return Usage("unknown port '" + m_line.args[1] + "' (slave, master1 ... master5, 0 ... 5, or all)");
    }
    if (const int code = m_session.Open())
        return code;
    const int first = port.value_or(0);
    const int count = port ? 1 : PortsOf(*setting);
    RegisterImage image{};
    // Asks for the setting's registers over the wanted ports in one request: six ports of a
    // setting two registers wide make 12.
    if (const int code = m_session.Read(RegisterOf(*setting, first), static_cast<std::uint16_t>(count * setting->width), image))
        return code;
    // Only the registers asked for were read. The rest of the image is still zero and means
    // nothing, so the result carries first and count to say which ports to show.
    m_value = GetResult{setting->id, first, count, DecodeImage(image)};
    return ExitDone;
}

int Runner::Set()
{
    const Setting* setting = FindSetting(m_line.args[0]);
    if (!setting)
        return Usage("unknown setting '" + m_line.args[0] + "' (kt540ctl help set)");
    const std::size_t valueAt = setting->perPort ? 2 : 1;
    if (m_line.args.size() != valueAt + 1)
        return Usage(setting->perPort ? "usage: kt540ctl set " + std::string(setting->name) + " PORT|all VALUE"
                                      : "usage: kt540ctl set " + std::string(setting->name) + " VALUE");
    Config wanted;
    const ParsedValue value = ParseValue(*setting, m_line.args[valueAt]);
    if (!value.value)
        return Usage(std::string(setting->name) + ": " + value.error);
    std::optional<int> port; // one port; nothing for all six or the switch
    if (!setting->perPort) {
        port = 0;
        wanted.at(setting->id, 0) = value.value;
    } else if (m_line.args[1] == "all") {
        for (int p = 0; p < PortCount; ++p)
            wanted.at(setting->id, p) = value.value;
    } else if ((port = PortIndex(m_line.args[1]))) {
        wanted.at(setting->id, *port) = value.value;
    } else {
        return Usage("unknown port '" + m_line.args[1] + "' (slave, master1 ... master5, 0 ... 5, or all)");
    }
    if (const int code = OpenToWrite())
        return code;
    // The window's frames (one port with 06, 16 for a rate; all six with one 16), nothing read before
    // them; the read back reads this setting's registers only.
    const int first = port.value_or(0);
    const int count = port ? 1 : PortCount;
    ApplySteps steps;
    steps.readBack = RegisterSpan{RegisterOf(*setting, first), static_cast<std::uint16_t>(count * setting->width)};
    const ApplyReport report = Profiles::Apply(m_session.LinkToSwitch(), Config{}, wanted, m_line.options.address, steps);
    for (std::size_t i = 0; i < report.confirmed; ++i)
        CountWritten(report.plan[i]);
    if (report.unwritable) // ParseValue takes only what may be written: kept as the apply's guard
        return Usage(std::string(setting->name) + ": " + report.unwritableReason);
    if (report.end == ApplyReport::End::Stopped)
        return m_session.Fail(report.failed, "the write of " + FamilyText(m_words, report.plan[report.confirmed]));
    if (report.ReadBack())
        if (const int code = m_session.Report(report.readBack, steps.readBack->count))
            return code;
    const Config& held = report.after;
    const std::string where = !setting->perPort ? "" : port ? " " + PortKey(*port) : " on all ports";
    const std::vector<Change>& mismatches = report.mismatches;
    for (const Change& change : mismatches)
        m_session.Error("verification failed: " + std::string(setting->name) + (setting->perPort ? " " + PortKey(change.port) : "")
                        + " was set to " + ValueText(*setting, change.to, m_words) + ", the switch holds " + Shown(m_words, *setting, change.from));
    if (!mismatches.empty())
        return ExitDifferent;
    m_value = SetResult{setting->id, first, count, held}; // the shape of get: what the switch now holds
    m_detail = std::string(setting->name) + where + " set to " + ValueText(*setting, *value.value, m_words) + " and read back";
    m_session.Say(m_detail);
    return ExitDone;
}

int Runner::Save()
{
    Config config;
    // The switch is read in full before the file is touched, so no answer leaves an older profile
    // as it was.
    if (const int code = ReadSwitch(config))
        return code;
    const std::string text = WriteProfile(config);
    // A run over an inventory can pass its own writer; the text is the same either way, and an
    // empty return means that it was stored.
    if (const std::string error = m_save ? m_save(text) : WriteTextFile(m_line.args[0], text); !error.empty())
        return Usage(error);
    m_detail = "saved to " + m_line.args[0];
    m_value = SaveResult{m_line.args[0]};
    m_session.Say("saved the configuration of " + m_session.Port() + " to " + m_line.args[0]);
    return ExitDone;
}

int Runner::LoadProfile(Config& wanted)
{
    // Already read and checked by the caller, so the file is not opened again and switches that
    // share a profile get the same contents.
    if (m_profile) {
        wanted = *m_profile;
        return ExitDone;
    }
    const std::string& path = m_line.args[0];
    // Limits the size and, by its name and error text, leaves the kind of file to LocalFile; a
    // refusal here comes before the port is opened.
    const LocalFile::Contents file = LocalFile::ReadRegular(path, ProfileSizeLimit);
    if (!file.bytes)
        return Usage(file.error + "; nothing was sent");
    const ProfileRead profile = ReadProfile(*file.bytes);
    if (!profile.config)
        return Usage(path + ": " + profile.error + "; nothing was sent");
    wanted = *profile.config;
    return ExitDone;
}

int Runner::ReadSwitch(Config& config)
{
    if (const int code = m_session.Open())
        return code;
    return m_session.ReadAll(config);
}

// The profile first: nothing is sent for a profile that is refused.
int Runner::LoadAndRead(Config& wanted, Config& current)
{
    if (const int code = LoadProfile(wanted))
        return code;
    // An interruption that came while the profile was being read is caught here, before the port
    // is opened.
    if (m_session.Interrupted()) {
        m_session.Error("interrupted before the switch was read: nothing was sent");
        return ExitNoAnswer;
    }
    return ReadSwitch(current);
}

int Runner::Diff()
{
    Config wanted;
    Config current;
    if (const int code = LoadAndRead(wanted, current))
        return code;
    // The switch comes first and the profile second, so a change leads from what is held to what
    // is wanted, as in Set and Apply.
    const std::vector<Change> changes = Differences(current, wanted);
    m_value = DiffResult{changes};
    m_detail = changes.empty() ? "the switch holds the profile"
                               : std::to_string(changes.size()) + (changes.size() == 1 ? " difference" : " differences");
    if (changes.empty())
        m_session.Say(m_detail);
    // Differences are a result and not an error: m_value is filled either way, and just the exit
    // code, 0 or 3, tells them apart.
    return changes.empty() ? ExitDone : ExitDifferent;
}

// Says what stopped an apply, or what its read back found: the exit code.
int Runner::ReportApply(const ApplyReport& report)
{
    const std::vector<PlannedWrite>& plan = report.plan;
    if (report.ReadBack()) {
        // Comes before the switch on the end of the apply: without a good read back nothing can be
        // said about mismatches.
        if (const int code = m_session.Report(report.readBack, RegisterCount)) {
            m_session.Error("everything was written, but the read back that verifies it failed: run diff to check");
            return code;
        }
    }
    switch (report.end) {
    case ApplyReport::End::Stopped: {
        // confirmed is also the index of the frame that was in hand, as frames go out in the order
        // of the plan.
        const std::size_t i = report.confirmed;
        const int code = report.StoppedBeforeFrame() ? m_session.Fail(Session::Interruption(), "apply")
                                                     : m_session.Fail(report.failed, "the write of " + FamilyText(m_words, plan[i]));
        auto list = [this, &plan](std::size_t from, std::size_t to) {
            return FamilyList(plan, from, to, [this](const PlannedWrite& write) { return FamilyText(m_words, write); },
                              std::string("nothing"), std::string("; "));
        };
        // The two counts cut the plan into three half-open ranges. With 5 frames and no answer to
        // the third, confirmed is 2 and sent is 3: two were written, one is in doubt, two were not
        // written.
        m_session.Error("apply stopped. Written: " + list(0, i) + ". Sent but not confirmed: " + list(i, report.sent)
                        + ". Not written: " + list(report.sent, plan.size()) + ". Run the same apply again to complete the work.");
        return code;
    }
    case ApplyReport::End::Mismatched:
        for (const Change& change : report.mismatches)
            m_session.Error("verification failed: " + HeldText(m_words, change));
        return ExitDifferent;
    default:
        return ExitDone;
    }
}

int Runner::Apply()
{
    auto before = [this](int code) {
        if (code == ExitNoAnswer)
            m_session.Error("apply stopped before its first write: nothing was written");
        return code;
    };
    Config wanted;
    if (const int code = LoadProfile(wanted))
        return code;
    if (m_session.Interrupted()) {
        m_session.Error("interrupted before the switch was read: nothing was sent");
        return before(ExitNoAnswer);
    }
    if (const int code = m_session.Open())
        return before(code);
    ApplySteps steps;
    steps.dryRun = m_line.options.dryRun;
    steps.stop = m_env.interrupted;
    steps.writing = [this] {
        if (m_session.PortChosen())
            m_session.Say("using " + m_session.Port() + ", the only serial port (-p names another)");
    };
    steps.written = [this](const PlannedWrite& write) { m_session.Say("written: " + FamilyText(m_words, write)); };
    // The line check of what the switch will hold, said before anything is written; --strict writes
    // nothing where a warning or an error stands.
    LineCheck::Check check;
    int standing = ExitDone;
    steps.proceed = [&](const Config& current) {
        check = CheckLine(Merged(current, wanted));
        SayFindings(check);
        standing = CheckExit(check);
        return standing == ExitDone || !m_line.options.strict;
    };
    const ApplyReport report = Profiles::ReadAndApply(m_session.LinkToSwitch(), wanted, m_line.options.address, steps);
    if (report.end == ApplyReport::End::NotRead)
        return before(m_session.Report(report.readBefore, RegisterCount));
    if (report.end == ApplyReport::End::Declined) {
        m_value = ApplyResult{report, m_line.options.dryRun, check, true};
        const std::string counts = StandingCounts(check);
        m_detail = "not written: " + counts + " (--strict)";
        m_session.Error("--strict: the line check found " + counts + "; nothing was written");
        return standing;
    }
    if (const auto& change = report.unwritable)
        return Usage(m_line.args[0] + ": " + ProfileKey(SettingOf(change->id), change->port) + ": " + report.unwritableReason
                     + "; nothing was sent");
    m_value = ApplyResult{report, m_line.options.dryRun, check, false};
    if (report.plan.empty() || m_line.options.dryRun) {
        m_unchanged = report.plan.empty();
        m_detail = report.plan.empty() ? "nothing to write: the switch already holds the profile"
                                       : std::to_string(report.plan.size()) + " frame(s) would be written (dry run: nothing sent)";
        m_session.Say(m_detail);
        return ExitDone;
    }
    for (std::size_t i = 0; i < report.confirmed; ++i)
        CountWritten(report.plan[i]);
    const int code = ReportApply(report);
    if (code == ExitDone) {
        m_detail = "applied and verified: " + std::to_string(report.plan.size()) + " frame(s) written";
        m_session.Say(m_detail);
    }
    return code;
}

LineCheck::Check Runner::CheckLine(const Config& config) const
{
    LineCheck::BudgetOptions budget;
    budget.requestBytes = m_line.options.requestBytes;
    budget.replyBytes = m_line.options.replyBytes;
    if (m_line.options.mastersTimeoutMs)
        budget.mastersTimeoutMs = static_cast<double>(*m_line.options.mastersTimeoutMs);
    return LineCheck::CheckConfig(config, budget);
}

// The findings on standard error: errors and warnings always, notes unless -q.
void Runner::SayFindings(const LineCheck::Check& check) const
{
    for (const LineCheck::Finding& finding : check.findings) {
        const std::string line = std::string("kt540ctl: ") + LevelWord(finding.level) + ": " + FindingText(m_words, finding, check) + "\n";
        if (finding.level != LineCheck::Level::Note || m_line.options.verbosity != Verbosity::Quiet)
            m_env.err << line;
    }
}

// The switch as read; PROFILE alone (no -p); or the switch and PROFILE merged, as apply would write them.
int Runner::Check()
{
    using Source = CheckResult::Source;
    Config config;
    Source source = Source::Switch;
    if (!m_line.args.empty() && !m_line.options.port) {
        if (const int code = LoadProfile(config))
            return code;
        source = Source::Profile;
    } else if (!m_line.args.empty()) {
        Config wanted;
        Config current;
        if (const int code = LoadAndRead(wanted, current))
            return code;
        config = Merged(current, wanted);
        source = Source::Merged;
    } else if (const int code = ReadSwitch(config)) {
        return code;
    }
    const LineCheck::Check check = CheckLine(config);
    const int code = CheckExit(check);
    m_value = CheckResult{source, config, check, code};
    m_detail = FindingCounts(check);
    return code;
}

} // namespace

// Deals with lines that run no command and returns their exit code; an empty return means that the
// command is to be run. Help is looked at first, so "--help" followed by a mistake still prints
// the help.
std::optional<int> HelpOrUsage(const CommandLine& line, std::ostream& out, std::ostream& err)
{
    if (line.help) {
        // "help apply" and "apply --help" both give the topic "apply"; a bare "help" or "--help"
        // gives an empty one, which stands for the whole help.
        const std::string topic = line.command == "help" ? (line.args.empty() ? "" : line.args[0]) : line.command;
        if (!topic.empty() && !IsCommand(topic)) {
            err << "kt540ctl: no command '" << topic << "'\n" << HelpText();
            return ExitUsage;
        }
        out << (topic.empty() ? HelpText() : CommandHelp(topic));
        return ExitDone;
    }
    if (line.version) {
        out << VersionText();
        return ExitDone;
    }
    if (!line.error.empty()) {
        err << "kt540ctl: " << line.error << "\nTry 'kt540ctl --help'.\n";
        if (line.options.json) // one document, as every run with --json prints
            out << JsonText(ErrorJson(line.error, ExitUsage));
        return ExitUsage;
    }
    return std::nullopt;
}

int RunCommand(const CommandLine& line, Environment& environment)
{
    if (const auto code = HelpOrUsage(line, environment.out, environment.err))
        return *code;
    const CommandResult result = Runner(line, environment).Run();
    environment.out << ResultOutput(result, line.options);
    return result.code;
}

// Expects a line that HelpOrUsage would let through, as it does not ask again. Printing is left to
// the caller, who has the results of several switches to put together.
CommandResult RunForSwitch(const CommandLine& line, Environment& environment, const Config* profile, const SaveWriter& save)
{
    return Runner(line, environment, profile, save).Run();
}

// Turns the result of a replacement into a message. Success gives an empty text, which callers
// test for, so a failure must not end up with one.
std::string WriteFailureText(const std::string& path, const LocalFile::Replacement& written)
{
    using Failure = LocalFile::Replacement::Failure;
    switch (written.failure) {
    case Failure::None:
        return {};
    case Failure::Refused:
        return "cannot write " + path + ": " + written.reason + "; nothing was written";
    case Failure::Create:
        return "cannot write " + path + ": no new file can be made in "
               + QFileInfo(QString::fromStdString(path)).absolutePath().toStdString() + " (" + written.reason + ")";
    // Both failures share the ending below, which can promise the old contents because the new
    // text does not go straight into the file.
    case Failure::Write:
    case Failure::DiskFull:
        break;
    }
    return "cannot write " + path + ": " + written.reason + "; the file is as it was";
}

} // namespace Ctl
