#include "site.h"

#include "portlist.h"
#include <site/scheduler.h>

#include <network/netsocket.h>
#include <network/networkserial.h>
#include <platform/localfile.h>
#include <platform/stoprequest.h>
#include <profiles/profile.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

namespace Ctl {

using namespace Profiles;
using namespace Device;
using namespace Site;

namespace {

using Result = SwitchOutcome::Result;

// An inventory is a few lines a switch; 1 MiB is tens of thousands of them.
constexpr std::size_t InventorySizeLimit = 1024 * 1024;

constexpr Result ResultOrder[] = {Result::Ok,       Result::Unchanged, Result::Differs,     Result::Warnings, Result::Errors,
                                  Result::Failed,   Result::NoAnswer,  Result::Unreachable, Result::Busy};

// For example 1234 ms with 2 decimals gives "1.23 s". The largest 32-bit count gives 12 characters
// at 2 decimals, well inside the buffer.
std::string Seconds(std::uint32_t ms, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f s", decimals, ms / 1000.0);
    return text;
}

// The word serves as a device's "result" and as a key of the summary, so changing a text in
// ResultWord changes the JSON as well.
std::string JsonWord(Result result)
{
    std::string word = ResultWord(result);
    std::replace(word.begin(), word.end(), ' ', '_');
    return word;
}

// A newline at the end adds no empty line: "a\nb\n" gives two lines and an empty text none, while
// a blank line in the middle is kept as an empty string.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// What became of one switch.
struct Report
{
    SwitchOutcome outcome;
    std::string output;           // its part of the text
    std::optional<Json> document; // its part of the JSON document
    std::uint32_t ms = 0;         // from its start to its end
};

// Good for one Run: profiles and port maps are appended and the finished count is not reset. The
// command line and the environment are held by reference and must outlive the run.
class SiteRun
{
public:
    SiteRun(const CommandLine& line, SiteEnvironment& environment)
        : m_line(line)
        , m_env(environment)
    {
    }

    int Run();

private:
    int Usage(const std::string& text);
    int ReadEntries();
    int ReadProfiles();
    int PrepareFolder();
    std::string SaveInFolder(const InventoryEntry& entry, const std::string& text) const;
    std::string ArgumentFor(const InventoryEntry& entry) const;
    void RunSwitch(std::size_t index);
    void Finished(std::size_t index, const std::string& messages);
    void PrintText(std::uint32_t ms) const;
    void PrintJson(std::uint32_t ms, int code) const;
    int ExitCode() const;
    std::size_t CountOf(Result result) const;

    const CommandLine& m_line;
    SiteEnvironment& m_env;
    std::vector<InventoryEntry> m_entries;
    std::vector<PComm::PortMap> m_maps;
    // Empty for other commands, and RunSwitch takes that emptiness to mean that there is no
    // profile to hand over.
    std::vector<Config> m_profiles; // diff and apply: each switch's profile
    bool m_folder = false; // the argument names a folder of NAME.json files
    std::unique_ptr<LocalFile::Folder> m_saveFolder; // save: the folder, open
    // Sized once before the jobs start, so a job can hold a reference to its element and write it
    // without a lock.
    std::vector<Report> m_reports;
    // Guards m_finished and the shared error stream while the switches' threads run.
    std::mutex m_printing;
    std::size_t m_finished = 0;
};

// With JSON asked for, the error also goes to standard output as a document, so a program reading
// that stream gets JSON for a refused run too. Returning the code lets callers end with one
// statement.
int SiteRun::Usage(const std::string& text)
{
    m_env.err << "kt540ctl: " << text << "\n";
    if (m_line.options.json)
        m_env.out << JsonText(ErrorJson(text, ExitUsage));
    return ExitUsage;
}

// The limit is applied after the whole inventory has been read, so an error found there stops the
// run even if the limit would have dropped that entry. Needs the inventory option to be set.
int SiteRun::ReadEntries()
{
    const std::string& path = *m_line.options.inventory;
    const LocalFile::Contents file = LocalFile::ReadRegular(path, InventorySizeLimit);
    if (!file.bytes)
        return Usage(file.error + "; nothing was sent");
    const Inventory inventory = ReadInventory(*file.bytes);
    if (!inventory.error.empty())
        return Usage(path + ": " + inventory.error + "; nothing was sent");
    if (inventory.entries.empty())
        return Usage(path + " lists no switch (a line each: NAME PORT [address=N]); nothing was sent");
    m_entries = inventory.entries;
    if (m_line.options.limit) {
        const Limited limited = LimitInventory(m_entries, *m_line.options.limit);
        if (!limited.error.empty())
            return Usage(limited.error + "; nothing was sent");
        m_entries = limited.entries;
    }
    return ExitDone;
}

// One file serves every switch unchanged, while a folder gives each its own: "profiles" and a
// switch "sw1" make "profiles/sw1.json".
std::string SiteRun::ArgumentFor(const InventoryEntry& entry) const
{
    if (m_line.args.empty())
        return {};
    if (!m_folder)
        return m_line.args[0];
    return QDir(QString::fromStdString(m_line.args[0])).filePath(QString::fromStdString(entry.name + ".json")).toStdString();
}

// diff and apply: every profile read and checked before any switch is reached.
int SiteRun::ReadProfiles()
{
    // Has to be settled before the loop, since ArgumentFor reads it. A path that does not exist
    // counts as a file, and reading it then reports the failure.
    m_folder = QFileInfo(QString::fromStdString(m_line.args[0])).isDir();
    std::map<std::string, Config> read; // by path: one file for all is read once
    int refused = 0;
    for (const InventoryEntry& entry : m_entries) {
        const std::string path = ArgumentFor(entry);
        if (!read.count(path)) {
            const LocalFile::Contents file = LocalFile::ReadRegular(path, ProfileSizeLimit);
            // A file that could not be read becomes an empty result, so the one test below catches
            // both failures and the message picks the fitting reason.
            const ProfileRead profile = file.bytes ? ReadProfile(*file.bytes) : ProfileRead{};
            if (!profile.config) {
                m_env.err << "kt540ctl: " << (file.bytes ? path + ": " + profile.error : file.error) << "\n";
                ++refused;
                // Skipping the push leaves m_profiles out of step with m_entries. That does no
                // harm because a refusal ends the run before any profile is looked up by index,
                // and going on lets one run name the other bad profiles too.
                continue;
            }
            read[path] = *profile.config;
        }
        m_profiles.push_back(read[path]);
    }
    if (refused == 0)
        return ExitDone;
    return Usage(!m_folder     ? "the profile cannot be used; nothing was sent"
                 : refused == 1 ? "a switch's profile cannot be used; nothing was sent"
                                : std::to_string(refused) + " switches' profiles cannot be used; nothing was sent");
}

// save: the folder that takes a profile per switch, made when it is not there; one that cannot take files
// is found before any switch is reached.
int SiteRun::PrepareFolder()
{
    const std::string& folder = m_line.args[0];
    LocalFile::Folder::Opened opened = LocalFile::Folder::Open(folder);
    using Failure = LocalFile::Folder::Failure;
    switch (opened.failure) {
    case Failure::None:
        break;
    case Failure::NoFolder:
        return Usage(folder + " is no folder: with --inventory, save writes NAME.json for each switch into a folder; nothing was sent");
    case Failure::Make:
        return Usage("cannot make the folder " + folder + ": " + opened.reason + "; nothing was sent");
    case Failure::NotWritable:
        return Usage("cannot write into the folder " + folder + ": " + opened.reason + "; nothing was sent");
    }
    m_saveFolder = std::move(opened.folder);
    // Makes ArgumentFor give each switch's command line its own NAME.json instead of the bare
    // folder.
    m_folder = true;
    return ExitDone;
}

// save: one switch's profile into the folder, never through a link that someone put there.
std::string SiteRun::SaveInFolder(const InventoryEntry& entry, const std::string& text) const
{
    // The write goes by bare name into the folder PrepareFolder opened; the full path is only for
    // the message. RunSwitch's callback calls this from the switches' threads.
    const std::string name = entry.name + ".json";
    return WriteFailureText(m_saveFolder->PathOf(name), m_saveFolder->Replace(name, text));
}

// The job for one switch, run by the scheduler. An interruption, a finished command and an
// exception all end in a filled report and a call to Finished, so no entry is missing from the
// count or the table.
void SiteRun::RunSwitch(std::size_t index)
{
    const InventoryEntry& entry = m_entries[index];
    Report& report = m_reports[index];
    const std::uint32_t start = m_env.clock.GetTickCount();
    std::ostringstream err;
    std::optional<CommandResult> result; // nothing when the run broke off
    // Asked again at each switch's turn, so after an interruption those still waiting are reported
    // as failed without a library being made for them.
    if (PComm::StopFlagSet(m_env.interrupted)) {
        result = CommandResult{ExitNoAnswer, {}, "interrupted before its turn: nothing was sent", {}};
        result->outcome = {ExitNoAnswer, Result::Failed, 0, result->error};
    } else {
        // The command line is shared by all the threads, so what differs per switch is set in a
        // copy.
        CommandLine one = m_line;
        one.options.port = entry.port;
        one.options.address = entry.address.value_or(m_line.options.address);
        if (one.options.verbosity == Verbosity::Normal)
            one.options.verbosity = Verbosity::Quiet; // each switch's chatter would bury the results
        // Only a file or folder argument is replaced. For other commands the first argument is
        // something else, such as the name of a setting, and must stay as typed.
        if (!one.args.empty() && (m_folder || !m_profiles.empty()))
            one.args[0] = ArgumentFor(entry);
        std::ostringstream out; // a switch's run prints nothing there: its result is rendered below
        try {
            // Declared before the environment that refers to it, so it outlives that reference.
            // The port list is empty because the entry already names the port, and standard error
            // counts as no terminal because the messages are collected and printed later.
            const std::unique_ptr<PComm::SerialLibrary> library = m_env.makeLibrary(m_maps[index]);
            Environment environment{*library, m_env.clock, m_env.pause, m_env.interrupted, out, err,
                                    [] { return std::vector<PortInfo>(); }, false, m_env.translate};
            const Config* profile = m_profiles.empty() ? nullptr : &m_profiles[index];
            // Stays empty for commands other than save.
            SaveWriter save;
            if (m_saveFolder)
                save = [this, &entry](const std::string& text) { return SaveInFolder(entry, text); };
            result = RunForSwitch(one, environment, profile, save);
        } catch (const std::exception& failure) {
            // The exception left no result, so the outcome is filled here. Writing it to the
            // collected messages as well lets Finished print it under the switch's name.
            report.outcome.code = ExitNoAnswer;
            report.outcome.result = Result::Failed;
            report.outcome.detail = std::string("stopped by an internal error: ") + failure.what();
            err << "kt540ctl: " << report.outcome.detail << "\n";
        }
    }
    // Skipped after an exception, which keeps the outcome set above and leaves the JSON "output"
    // null.
    if (result) {
        report.outcome = result->outcome;
        if (m_line.options.json)
            report.document = ResultJson(*result, m_line.options.wording);
        else
            report.output = ResultText(*result, m_line.options.wording);
    }
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    report.ms = m_env.clock.GetTickCount() - start;
    // A command that shows a line, such as get of one value, says it in the table.
    const std::vector<std::string> lines = Lines(report.output);
    // Only a success with no detail of its own qualifies. Clearing the output afterwards keeps
    // PrintText from printing the same line again in a section; two lines or more stay a section.
    if (!m_line.options.json && report.outcome.code == ExitDone && report.outcome.detail.empty() && lines.size() == 1) {
        report.outcome.detail = lines[0];
        report.output.clear();
    }
    Finished(index, err.str());
}

// A line on stderr as each switch finishes, followed by its messages, each naming it.
void SiteRun::Finished(std::size_t index, const std::string& messages)
{
    const InventoryEntry& entry = m_entries[index];
    const Report& report = m_reports[index];
    // Counting and printing under one lock keeps the numbers in printed order and one switch's
    // lines together.
    std::lock_guard<std::mutex> lock(m_printing);
    ++m_finished;
    std::string text;
    // Quiet drops only this status line; the messages below are still printed.
    if (m_line.options.verbosity != Verbosity::Quiet) {
        text = "[" + std::to_string(m_finished) + "/" + std::to_string(m_entries.size()) + "] " + entry.name + ": "
               + ResultWord(report.outcome.result);
        if (report.outcome.registersChanged > 0)
            text += ", " + std::to_string(report.outcome.registersChanged) + " registers changed";
        text += " (" + Seconds(report.ms, 2) + ")\n";
    }
    const std::string prefix = "kt540ctl: ";
    // The switch's name goes after the program's: "kt540ctl: no reply" from sw2 becomes "kt540ctl:
    // sw2: no reply", and a line without the prefix becomes "sw2: " and the line.
    for (const std::string& line : Lines(messages))
        text += line.compare(0, prefix.size(), prefix) == 0 ? prefix + entry.name + ": " + line.substr(prefix.size()) + "\n"
                                                              : entry.name + ": " + line + "\n";
    m_env.err << text << std::flush;
}

void SiteRun::PrintText(std::uint32_t ms) const
{
    std::string text;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (!m_reports[i].output.empty())
            text += "== " + m_entries[i].name + " (" + PComm::PortAddressText(m_entries[i].port) + ")\n" + m_reports[i].output + "\n";
    std::vector<std::vector<std::string>> rows = {{"name", "port", "result", "changed", "time", "detail"}};
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const SwitchOutcome& outcome = m_reports[i].outcome;
        rows.push_back({m_entries[i].name, PComm::PortAddressText(m_entries[i].port), ResultWord(outcome.result),
                        outcome.registersChanged > 0 ? std::to_string(outcome.registersChanged) : "-", Seconds(m_reports[i].ms, 2),
                        outcome.detail});
    }
    std::vector<std::size_t> widths(rows[0].size(), 0);
    // The last column, the detail, is neither measured nor padded, so a long one does not widen
    // the table. The heading row counts too: "changed" makes its column at least 9 wide, with the
    // gap of 2.
    for (const auto& row : rows)
        for (std::size_t c = 0; c + 1 < row.size(); ++c)
            widths[c] = std::max(widths[c], DisplayWidth(row[c]) + 2);
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c + 1 < row.size(); ++c)
            line += Cell(row[c], widths[c]);
        line += row.back();
        // A row without a detail would otherwise end in the padding of the time column.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line + "\n";
    }
    std::string counts;
    for (const Result result : ResultOrder) {
        // Results that did not occur are left out, giving for example "5 switches: 4 ok, 1 busy in
        // 12.3 s".
        if (const std::size_t count = CountOf(result); count > 0)
            counts += (counts.empty() ? "" : ", ") + std::to_string(count) + " " + ResultWord(result);
    }
    text += std::to_string(m_entries.size()) + (m_entries.size() == 1 ? " switch: " : " switches: ") + counts + " in " + Seconds(ms, 1) + "\n";
    m_env.out << text;
}

void SiteRun::PrintJson(std::uint32_t ms, int code) const
{
    Json devices = Json::array();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const SwitchOutcome& outcome = m_reports[i].outcome;
        devices.push_back({{"name", m_entries[i].name},
                           {"port", PComm::PortAddressText(m_entries[i].port)},
                           {"address", m_entries[i].address.value_or(m_line.options.address)},
                           {"result", JsonWord(outcome.result)},
                           {"exit", outcome.code},
                           {"registers_changed", outcome.registersChanged},
                           {"seconds", m_reports[i].ms / 1000.0},
                           {"detail", outcome.detail},
                           {"output", m_reports[i].document.value_or(Json(nullptr))}});
    }
    Json summary = {{"switches", m_entries.size()}};
    // Unlike the text, this writes zero counts too, so a reader finds the same keys after every
    // run.
    for (const Result result : ResultOrder)
        summary[JsonWord(result)] = CountOf(result);
    summary["seconds"] = ms / 1000.0;
    summary["exit"] = code;
    m_env.out << JsonText({{"devices", devices}, {"summary", summary}});
}

std::size_t SiteRun::CountOf(Result result) const
{
    return static_cast<std::size_t>(
        std::count_if(m_reports.begin(), m_reports.end(), [result](const Report& r) { return r.outcome.result == result; }));
}

// The highest of the switches' codes (6 > 5 > 4 > 3 > 1 > 0); a usage or profile error on any switch is 2.
int SiteRun::ExitCode() const
{
    int code = ExitDone;
    for (const Report& report : m_reports) {
        // Returned at once because the maximum would hide it: codes 0, 2 and 4 give 2, while 0, 3
        // and 1 give 3.
        if (report.outcome.code == ExitUsage)
            return ExitUsage;
        code = std::max(code, report.outcome.code);
    }
    return code;
}

int SiteRun::Run()
{
    const std::uint32_t start = m_env.clock.GetTickCount();
    if (const int code = ReadEntries())
        return code;
    const std::string& command = m_line.command;
    if (command == "diff" || command == "apply" || (command == "check" && !m_line.args.empty())) {
        if (const int code = ReadProfiles())
            return code;
    } else if (command == "save") {
        if (const int code = PrepareFolder())
            return code;
    }
    std::vector<PComm::PortAddress> ports;
    for (const InventoryEntry& entry : m_entries) {
        m_maps.push_back(m_env.portMap(entry.port));
        ports.push_back(entry.port);
    }
    const volatile std::sig_atomic_t* interrupted = m_env.interrupted;
    const std::vector<std::string> keys = LineKeys(ports, m_maps, [interrupted] { return PComm::StopFlagSet(interrupted); });
    m_reports.resize(m_entries.size());
    RunScheduled(keys, m_line.options.parallel, [this](std::size_t index) { RunSwitch(index); });
    const std::uint32_t ms = m_env.clock.GetTickCount() - start;
    const int code = ExitCode();
    if (m_line.options.json)
        PrintJson(ms, code);
    else
        PrintText(ms);
    return code;
}

} // namespace

const char* ResultWord(Result result)
{
    switch (result) {
    case Result::Ok:
        return "ok";
    case Result::Unchanged:
        return "unchanged";
    case Result::Differs:
        return "differs";
    case Result::Warnings:
        return "warnings";
    case Result::Errors:
        return "errors";
    case Result::Failed:
        return "failed";
    case Result::NoAnswer:
        return "no answer";
    case Result::Unreachable:
        return "unreachable";
    case Result::Busy:
        return "busy";
    }
    return "failed";
}

int RunSite(const CommandLine& line, SiteEnvironment& environment)
{
    return SiteRun(line, environment).Run();
}

} // namespace Ctl
