#include "render.h"

#include <text/numbertext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace Ctl {

using namespace Profiles;
using namespace Device;

namespace {

constexpr std::size_t NameColumn = 20;
constexpr std::size_t ValueColumn = 10;

// Drops trailing spaces only. Rows are built from Cell, which ends every cell in at least one
// space, so without this each table line would carry padding at its end.
std::string Trim(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// "switch" for a switch-wide setting, else the port's key.
std::string PlaceKey(const Setting& setting, int port)
{
    return setting.perPort ? PortKey(port) : "switch";
}

// A setting's difference as the JSON of diff and apply give it.
Json ChangeJson(const Change& change, bool profileFirst)
{
    const Setting& setting = SettingOf(change.id);
    // A value that was not read becomes JSON null, where the text renderer shows "?".
    const Json held = change.from ? ValueJson(setting, *change.from) : Json(nullptr);
    Json item = {{"setting", setting.name}, {"port", PlaceKey(setting, change.port)}};
    // The flag decides only which of the two keys is inserted first; the names and the values are
    // the same both ways.
    if (profileFirst) {
        item["profile"] = ValueJson(setting, change.to);
        item["switch"] = held;
    } else {
        item["switch"] = held;
        item["profile"] = ValueJson(setting, change.to);
    }
    return item;
}

// The source of the line check's rules, as its findings name it.
constexpr char RulesSource[] = "Modbus over Serial Line V1.02";

// A time in ms: "0.382".
std::string Ms(double ms, int decimals = 3)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, ms);
    return text;
}

std::string MsOr(const std::optional<double>& ms, int decimals = 3)
{
    return ms ? Ms(*ms, decimals) : "?";
}

// A figure of a JSON document: ms to 1 ns, null when not known.
Json FigureJson(const std::optional<double>& value)
{
    return value ? Json(std::round(*value * 1e6) / 1e6) : Json(nullptr);
}

// "8N1", "8E1.5", "7O2", from the port's settings; "?" for what is left out or not in the lists.
std::string CharacterName(const Config& config, int port)
{
    const auto length = config.at(SettingId::ByteLength, port);
    const auto parity = config.at(SettingId::Parity, port);
    const auto stop = config.at(SettingId::StopBits, port);
    const auto data = length ? LineCheck::DataBits(*length) : std::nullopt;
    static const char* const stops[] = {"1", "1.5", "2", "0.5"};
    return (data ? std::to_string(*data) : "?") + (parity && *parity < 3 ? std::string(1, "NOE"[*parity]) : "?")
           + (stop && *stop < 4 ? stops[*stop] : "?");
}

// Where a finding stands: "master2 overflow-time 4", "slave-timeout -7", "master2".
std::string FindingPlace(Wording words, const LineCheck::Finding& finding)
{
    if (!finding.setting)
        return PortLabel(finding.port, words);
    const Setting& setting = SettingOf(*finding.setting);
    std::string place = setting.perPort ? PortLabel(finding.port, words) + " " + setting.name : std::string(setting.name);
    if (finding.value)
        place += " " + ValueText(setting, *finding.value, words);
    return place;
}

const char* RuleKey(LineCheck::Rule rule)
{
    using R = LineCheck::Rule;
    switch (rule) {
    case R::DataBitsNotModbus:
        return "data_bits_not_modbus";
    case R::Unwritable:
        return "unwritable";
    case R::SilenceBelowT15:
        return "silence_below_t1.5";
    case R::SevenDataBits:
        return "seven_data_bits";
    case R::NegativeSlaveTimeout:
        return "negative_slave_timeout";
    case R::ResponseOverTimeout:
        return "response_over_timeout";
    case R::SilenceBelowT35:
        return "silence_below_t3.5";
    case R::TenBitCharacter:
        return "ten_bit_character";
    case R::ZeroSlaveTimeout:
        return "zero_slave_timeout";
    }
    return "unknown";
}

const char* WaitKey(LineCheck::SlaveWait wait)
{
    switch (wait) {
    case LineCheck::SlaveWait::Counted:
        return "counted";
    case LineCheck::SlaveWait::Zero:
        return "zero";
    case LineCheck::SlaveWait::Negative:
        return "negative";
    case LineCheck::SlaveWait::Unknown:
        break;
    }
    return "unknown";
}

const char* SourceKey(CheckResult::Source source)
{
    switch (source) {
    case CheckResult::Source::Switch:
        return "switch";
    case CheckResult::Source::Profile:
        return "profile";
    case CheckResult::Source::Merged:
        return "switch and profile";
    }
    return "switch";
}

// How the work mode enters the budget.
std::string ModeText(Wording words, const std::optional<Value>& mode)
{
    const Setting& setting = SettingOf(SettingId::WorkMode);
    if (!mode)
        return "work-mode not given: no budget";
    const std::string name = "work-mode " + ValueText(setting, *mode, words);
    if (*mode == 0)
        return name + ": each character is sent on as it comes; the frame-end silences end the frames for the switch "
                      "but hold nothing back";
    if (*mode == 1)
        return name + ": each frame is received whole, its end found by its port's frame-end silence, then sent on";
    return name + ": no work mode of the switch: no budget";
}

// How the slave no-data overflow time enters the budget.
std::string SlaveWaitText(const LineCheck::Budget& budget)
{
    switch (budget.slaveWait) {
    case LineCheck::SlaveWait::Counted:
        return "slave-timeout " + Ms(budget.slaveWaitMs, 0) + " ms counted as the slave's longest answer";
    case LineCheck::SlaveWait::Zero:
        return "slave-timeout 0 left out: what the switch makes of 0 is not known; add the slave's own answer time";
    case LineCheck::SlaveWait::Negative:
        return "slave-timeout negative, left out; add the slave's own answer time";
    case LineCheck::SlaveWait::Unknown:
        break;
    }
    return "slave-timeout not given: no budget";
}

// The settings a check left out, a setting with its ports: "baud (master3, master4); work-mode".
std::string UncheckedText(Wording words, const LineCheck::Check& check)
{
    std::string text;
    for (const Setting& setting : Settings()) {
        std::string ports;
        int count = 0;
        for (const LineCheck::Unchecked& left : check.unchecked)
            if (left.setting == setting.id) {
                ++count;
                ports += (ports.empty() ? "" : ", ") + PortLabel(left.port, words);
            }
        if (count == 0)
            continue;
        text += (text.empty() ? "" : "; ") + std::string(setting.name);
        if (setting.perPort)
            text += count == PortCount ? " (every port)" : " (" + ports + ")";
    }
    return text;
}

// check's text: a row per port, the budget, the settings left out, the findings.
std::string CheckText(const CheckResult& result, Wording words)
{
    const LineCheck::Check& check = result.check;
    const LineCheck::Budget& budget = check.budget;
    std::string text = "checked: " + std::string(SourceKey(result.source)) + "\n\n";
    std::string line = Cell("port", 9) + Cell("baud", 9) + Cell("char", 7) + Cell("bits", 6) + Cell("char-ms", 9)
                       + Cell("t1.5-ms", 9) + Cell("t3.5-ms", 9) + Cell("overflow", 10) + "silence-ms";
    text += line + "\n";
    for (const LineCheck::PortTiming& port : check.ports) {
        char bits[16] = "?";
        if (port.bitsPerCharacter)
            std::snprintf(bits, sizeof bits, "%g", *port.bitsPerCharacter);
        line = Cell(PortLabel(port.port, words), 9) + Cell(port.rate ? std::to_string(*port.rate) : "?", 9)
               + Cell(CharacterName(result.config, port.port), 7) + Cell(bits, 6) + Cell(MsOr(port.characterMs), 9)
               + Cell(MsOr(port.t15Ms), 9) + Cell(MsOr(port.t35Ms), 9)
               + Cell(port.overflowTime ? std::to_string(*port.overflowTime) : "?", 10) + MsOr(port.silenceMs);
        text += line + "\n";
    }
    text += "(a character: start, data, parity and stop bits; t1.5 and t3.5: 1.5 and 3.5 characters up to 19200 bit/s,\n"
            "0.750 and 1.750 ms above, " + std::string(RulesSource) + " section 2.5.1.1; the silence: the overflow time in\n"
            "characters, after which the switch takes a frame as ended)\n\n";

    text += "response budget: request " + std::to_string(budget.options.requestBytes) + " bytes, reply "
            + std::to_string(budget.options.replyBytes) + " bytes; the switch serves one request at a time\n";
    text += ModeText(words, budget.workMode) + "\n" + SlaveWaitText(budget) + "\n";
    text += Cell("port", 9) + Cell("alone-ms", 11) + "all-five-ms\n";
    for (const LineCheck::MasterBudget& master : budget.masters)
        text += Cell(PortLabel(master.port, words), 9) + Cell(MsOr(master.aloneMs, 1), 11) + MsOr(master.allFiveMs, 1) + "\n";
    if (budget.worstMs)
        text += "worst case " + Ms(*budget.worstMs, 1) + " ms"
                + (budget.options.mastersTimeoutMs ? ", the masters' response time-out " + Ms(*budget.options.mastersTimeoutMs, 0) + " ms"
                                                   : std::string())
                + "\n";
    text += "(from the end of a request on the master's line to the end of its reply there; all five: served last)\n";

    if (!check.unchecked.empty())
        text += "\nnot checked, left out by the profile: " + UncheckedText(words, check) + "\n";
    text += "\nfindings: " + FindingCounts(check) + "\n";
    for (const LineCheck::Finding& finding : check.findings)
        text += Cell(LevelWord(finding.level), 9) + FindingText(words, finding, check) + "\n";
    return text;
}

Json CheckJson(const CheckResult& result, Wording words)
{
    const LineCheck::Check& check = result.check;
    const LineCheck::Budget& budget = check.budget;
    Json ports = Json::array();
    for (const LineCheck::PortTiming& port : check.ports)
        ports.push_back({{"port", PortKey(port.port)},
                         {"baud", port.rate ? Json(*port.rate) : Json(nullptr)},
                         {"data_bits", port.dataBits ? Json(*port.dataBits) : Json(nullptr)},
                         {"bits_per_character", FigureJson(port.bitsPerCharacter)},
                         {"character_ms", FigureJson(port.characterMs)},
                         {"fixed_times", port.fixedTimes},
                         {"t1.5_ms", FigureJson(port.t15Ms)},
                         {"t3.5_ms", FigureJson(port.t35Ms)},
                         {"overflow_time", port.overflowTime ? Json(*port.overflowTime) : Json(nullptr)},
                         {"silence_ms", FigureJson(port.silenceMs)}});
    Json masters = Json::array();
    for (const LineCheck::MasterBudget& master : budget.masters)
        masters.push_back({{"port", PortKey(master.port)},
                           {"alone_ms", FigureJson(master.aloneMs)},
                           {"all_five_ms", FigureJson(master.allFiveMs)},
                           {"busy_ms", FigureJson(master.busyMs)}});
    const Setting& mode = SettingOf(SettingId::WorkMode);
    Json budgetJson = {{"request_bytes", budget.options.requestBytes},
                       {"reply_bytes", budget.options.replyBytes},
                       {"masters_timeout_ms", FigureJson(budget.options.mastersTimeoutMs)},
                       {"work_mode", budget.workMode ? ValueJson(mode, *budget.workMode) : Json(nullptr)},
                       {"slave_timeout", WaitKey(budget.slaveWait)},
                       {"slave_wait_ms", FigureJson(budget.slaveWaitMs)},
                       {"masters", masters},
                       {"worst_ms", FigureJson(budget.worstMs)}};
    Json unchecked = Json::array();
    for (const LineCheck::Unchecked& left : check.unchecked) {
        const Setting& setting = SettingOf(left.setting);
        unchecked.push_back({{"setting", setting.name}, {"port", setting.perPort ? PortKey(left.port) : "switch"}});
    }
    return {{"checked", SourceKey(result.source)},
            {"ports", ports},
            {"budget", budgetJson},
            {"findings", FindingsJson(check, words)},
            {"unchecked", unchecked},
            {"errors", check.Count(LineCheck::Level::Error)},
            {"warnings", check.Count(LineCheck::Level::Warning)},
            {"notes", check.Count(LineCheck::Level::Note)},
            {"exit", result.code}};
}

// Every planned change with what became of it, each list of the apply's document filled in as it goes.
struct ApplyLists
{
    Json changes = Json::array();
    Json written = Json::array();
    Json unconfirmed = Json::array();
    Json notWritten = Json::array();
    std::string text; // a line each, marked when it did not take
};

// Sorts each planned change by the position of its frame: below confirmed it is written, from
// there up to sent it is unconfirmed, and the rest is not written. With four frames, confirmed 2
// and sent 3, frames 0 and 1 are written, frame 2 is unconfirmed and frame 3 not written. All
// changes of one frame share its fate, and this holds only because frames go out in plan order.
ApplyLists ListApply(const ApplyResult& apply, Wording words)
{
    const ApplyReport& report = apply.report;
    ApplyLists lists;
    for (std::size_t i = 0; i < report.plan.size(); ++i)
        for (const Change& change : report.plan[i].changes) {
            const std::string text = ChangeText(words, change);
            lists.changes.push_back(text);
            // The mark stays empty in a dry run, where only the changes list is filled: nothing
            // was sent, so "not written" would say nothing.
            const char* mark = "";
            if (!apply.dryRun && i < report.confirmed) {
                lists.written.push_back(text);
            } else if (!apply.dryRun && i < report.sent) {
                lists.unconfirmed.push_back(text);
                mark = " (sent, not confirmed)";
            } else if (!apply.dryRun) {
                lists.notWritten.push_back(text);
                mark = " (not written)";
            }
            lists.text += text + mark + "\n";
        }
    // Mismatches go into the text alone; ApplyJson takes them from the report itself, as objects
    // and not as lines.
    for (const Change& change : report.mismatches)
        lists.text += HeldText(words, change) + "\n";
    return lists;
}

Json ApplyJson(const ApplyResult& apply, const CommandResult& result, Wording words)
{
    const ApplyReport& report = apply.report;
    ApplyLists lists = ListApply(apply, words);
    const char* word = apply.strictRefused                      ? "refused"
                       : report.plan.empty()                   ? "unchanged"
                       : apply.dryRun                          ? "dry_run"
                       : report.confirmed < report.plan.size() ? "stopped"
                       : report.end == ApplyReport::End::Verified ? "applied"
                                                                  : "not_verified";
    Json document = {{"dry_run", apply.dryRun}, {"result", word}, {"changes", lists.changes}};
    document["findings"] = FindingsJson(apply.check, words);
    if (!apply.dryRun) {
        Json mismatches = Json::array();
        for (const Change& change : report.mismatches)
            mismatches.push_back(ChangeJson(change, true));
        document["written"] = lists.written;
        document["unconfirmed"] = lists.unconfirmed;
        document["not_written"] = lists.notWritten;
        document["mismatches"] = mismatches;
    }
    if (result.code != ExitDone)
        document["error"] = result.error;
    document["exit"] = result.code;
    return document;
}

// The values of one setting over some ports, as get gives them: null for a value that was not read.
Json SettingJson(SettingId id, int first, int count, const Config& config)
{
    // Gives an object with the setting's name as its one key, holding an object of values by port
    // key. A switch-wide setting comes with first 0 and count 1 and gets the single key "switch".
    const Setting& setting = SettingOf(id);
    Json values = Json::object();
    for (int p = first; p < first + count; ++p) {
        const auto& value = config.at(id, p);
        values[PlaceKey(setting, p)] = value ? ValueJson(setting, *value) : Json(nullptr);
    }
    return {{setting.name, values}};
}

// The text renderer, a function per result.
struct TextOf
{
    Wording words;

    std::string operator()(const std::monostate&) const { return {}; }
    std::string operator()(const SetupResult&) const { return {}; }
    std::string operator()(const SetResult&) const { return {}; }
    std::string operator()(const SaveResult&) const { return {}; }

    std::string operator()(const PortsResult& ports) const
    {
        std::string text;
        for (const PortState& p : ports.ports)
            text += Cell("COM" + std::to_string(p.port.number), 7) + Cell(p.port.device, 22) + Cell(p.state, 11)
                    + p.port.description + "\n";
        return text;
    }
    std::string operator()(const ScanResult& scan) const
    {
        return PortName(scan.port.number, scan.port.device) + " " + std::to_string(scan.rate) + "\n";
    }
    std::string operator()(const ShowResult& show) const { return ShowTable(show.config, words); }
    std::string operator()(const GetResult& get) const
    {
        const Setting& setting = SettingOf(get.id);
        std::string text;
        for (int p = get.first; p < get.first + get.count; ++p)
            text += (get.count > 1 ? Cell(PortLabel(p, words), 9) : "") + Shown(words, setting, get.config.at(get.id, p)) + "\n";
        return text;
    }
    std::string operator()(const DiffResult& diff) const
    {
        std::string text;
        for (const Change& change : diff.changes) {
            const Setting& setting = SettingOf(change.id);
            text += std::string(setting.name) + (setting.perPort ? " " + PortLabel(change.port, words) : "") + ": switch "
                    + Shown(words, setting, change.from) + ", profile " + ValueText(setting, change.to, words) + "\n";
        }
        return text;
    }
    std::string operator()(const ApplyResult& apply) const { return ListApply(apply, words).text; }
    std::string operator()(const CheckResult& check) const { return CheckText(check, words); }
};

// The JSON renderer, a function per result; nothing for a result without a document.
struct JsonOf
{
    // Held by reference, because the overloads see only the value and some also need the code and
    // the error. The visitor must not outlive the result; ResultJson uses it within one
    // expression.
    const CommandResult& result;
    Wording words;

    std::optional<Json> operator()(const std::monostate&) const
    {
        if (result.code == ExitDone)
            return std::nullopt;
        return ErrorJson(result.error, result.code);
    }
    std::optional<Json> operator()(const PortsResult& ports) const
    {
        Json list = Json::array();
        for (const PortState& p : ports.ports)
            list.push_back({{"port", p.port.number}, {"device", p.port.device}, {"description", p.port.description}, {"state", p.state}});
        return list;
    }
    std::optional<Json> operator()(const ScanResult& scan) const
    {
        return Json{{"port", scan.port.number}, {"device", scan.port.device}, {"baud", scan.rate}};
    }
    std::optional<Json> operator()(const SetupResult&) const { return Json{{"setup_mode", true}}; }
    std::optional<Json> operator()(const ShowResult& show) const { return ProfileJson(show.config); }
    std::optional<Json> operator()(const GetResult& get) const { return SettingJson(get.id, get.first, get.count, get.config); }
    std::optional<Json> operator()(const SetResult& set) const { return SettingJson(set.id, set.first, set.count, set.held); }
    std::optional<Json> operator()(const SaveResult& save) const { return Json{{"saved", save.path}}; }
    std::optional<Json> operator()(const DiffResult& diff) const
    {
        Json list = Json::array();
        for (const Change& change : diff.changes)
            list.push_back(ChangeJson(change, false));
        return Json{{"equal", diff.changes.empty()}, {"differences", list}};
    }
    std::optional<Json> operator()(const ApplyResult& apply) const { return ApplyJson(apply, result, words); }
    std::optional<Json> operator()(const CheckResult& check) const { return CheckJson(check, words); }
};

} // namespace

std::string ResultText(const CommandResult& result, Wording words)
{
    return std::visit(TextOf{words}, result.value);
}

std::optional<Json> ResultJson(const CommandResult& result, Wording words)
{
    return std::visit(JsonOf{result, words}, result.value);
}

std::string ResultOutput(const CommandResult& result, const Options& options)
{
    if (!options.json)
        return ResultText(result, options.wording);
    const std::optional<Json> document = ResultJson(result, options.wording);
    // Without a document the output is an empty string, not "null" or a blank line.
    return document ? JsonText(*document) : std::string();
}

std::string JsonText(const Json& document)
{
    return document.dump(2, ' ', false) + "\n";
}

Json ErrorJson(const std::string& error, int code)
{
    return {{"error", error}, {"exit", code}};
}

// Steps from lead byte to lead byte and takes the length from its range. Characters of three or
// four bytes count as two columns, shorter ones as one, so "°" (two bytes) takes one column, and a
// CJK character followed by "1" is four bytes but three columns. The text is taken to be valid
// UTF-8.
std::size_t DisplayWidth(const std::string& text)
{
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        width += length >= 3 ? 2 : 1;
        i += length;
    }
    return width;
}

std::string Cell(const std::string& text, std::size_t width)
{
    const std::size_t shown = DisplayWidth(text);
    // "COM3" in a cell of 7 gets three spaces. A text of 7 columns or more gets one, so the next
    // column shifts to the right but never runs into it.
    return text + std::string(shown < width ? width - shown : 1, ' ');
}

std::string ShowTable(const Config& config, Wording words)
{
    std::ostringstream table;
    table << Cell("", NameColumn);
    for (int port = 0; port < PortCount; ++port)
        table << Cell(PortLabel(port, words), ValueColumn);
    std::string text = Trim(table.str()) + "\n";
    // Remembers whether the row before was a per-port one. The blank line comes where a
    // switch-wide row follows a per-port row, so it appears once as long as the table of settings
    // keeps the two groups together.
    bool portRows = true;
    for (const Setting& setting : Settings()) {
        std::string row = Cell(setting.name, NameColumn);
        for (int port = 0; port < PortsOf(setting); ++port)
            row += Cell(Shown(words, setting, config.at(setting.id, port)), ValueColumn);
        // The unit goes after the last cell's padding; when there is none, Trim takes that padding
        // away again.
        row += UnitNote(setting);
        // A blank line between the ports' settings and the switch's.
        text += (portRows && !setting.perPort ? "\n" : "") + Trim(row) + "\n";
        portRows = setting.perPort;
    }
    // The readings are no entries of the settings table, so their rows are written out here. One
    // that was not read shows "?" without a unit.
    const Readings& r = config.readings;
    auto temperature = [](const std::optional<std::int16_t>& t) { return t ? TemperatureText(*t) + " °C" : "?"; };
    text += "\n" + Cell("temperature", NameColumn) + temperature(r.temperature) + "\n";
    text += Cell("module-temperature", NameColumn) + temperature(r.moduleTemperature) + "\n";
    text += Cell("device-id", NameColumn) + (r.deviceId ? std::to_string(*r.deviceId) : "?") + "\n";
    return text;
}

std::string Shown(Wording words, const Setting& setting, const std::optional<Value>& value)
{
    return value ? ValueText(setting, *value, words) : "?";
}

std::string ChangeText(Wording words, const Change& change)
{
    const Setting& setting = SettingOf(change.id);
    std::string where = setting.perPort ? " " + PortLabel(change.port, words) : "";
    // The old value may be missing, which gives "? -> EVEN"; the new one is always there.
    return std::string(setting.name) + where + ": " + Shown(words, setting, change.from) + " -> " + ValueText(setting, change.to, words);
}

// Here the change's from is what the switch holds after the write, and its to is what was written,
// so the two are named in the opposite order to ChangeText.
std::string HeldText(Wording words, const Change& change)
{
    const Setting& setting = SettingOf(change.id);
    std::string where = setting.perPort ? " " + PortLabel(change.port, words) : "";
    return std::string(setting.name) + where + ": " + ValueText(setting, change.to, words) + " written, the switch holds "
           + Shown(words, setting, change.from);
}

// Names only the ports whose value changes. The frame itself may cover all six ports, the others
// being written with what they already hold.
std::string FamilyText(Wording words, const PlannedWrite& write)
{
    const Setting& setting = SettingOf(write.id);
    std::string ports;
    for (const Change& change : write.changes)
        ports += (ports.empty() ? "" : ", ") + PortLabel(change.port, words);
    return setting.perPort ? std::string(setting.name) + " (" + ports + ")" : setting.name;
}


const char* LevelWord(LineCheck::Level level)
{
    switch (level) {
    case LineCheck::Level::Error:
        return "error";
    case LineCheck::Level::Warning:
        return "warning";
    case LineCheck::Level::Note:
        break;
    }
    return "note";
}

std::string FindingText(Wording words, const LineCheck::Finding& finding, const LineCheck::Check& check)
{
    using R = LineCheck::Rule;
    const std::string place = FindingPlace(words, finding);
    const LineCheck::PortTiming& port = check.ports[static_cast<std::size_t>(finding.port)];
    const std::string rate = port.rate ? " at " + std::to_string(*port.rate) + " bit/s" : std::string();
    const std::string source = std::string(" (") + RulesSource + " section ";
    const double figure = finding.figureMs.value_or(0);
    const double limit = finding.limitMs.value_or(0);
    switch (finding.rule) {
    case R::DataBitsNotModbus:
        return place + ": no Modbus mode carries " + (port.dataBits ? std::to_string(*port.dataBits) : std::string("these"))
               + " data bits (RTU takes 8, ASCII 7; " + RulesSource + " section 2.5)";
    case R::Unwritable: {
        const std::string why = finding.setting && finding.value ? Device::Unwritable(SettingOf(*finding.setting), *finding.value) : "";
        return place + ": the switch cannot be given this value" + (why.empty() ? std::string() : " (" + why + ")");
    }
    case R::SilenceBelowT15:
        return place + ": the frame-end silence, " + Ms(figure) + " ms, is shorter than t1.5, " + Ms(limit) + " ms" + rate
               + ": a frame with a pause Modbus permits is cut in two" + source + "2.5.1.1)";
    case R::SevenDataBits:
        return place + ": 7 data bits are Modbus ASCII's, not RTU's" + source + "2.5.2)";
    case R::NegativeSlaveTimeout:
        return place + ": a negative time (the register is signed; a time is not); the budget leaves it out";
    case R::ResponseOverTimeout:
        return place + ": its worst case, " + Ms(figure, 1) + " ms with all five masters asking at once, is longer than the "
               + "masters' response time-out, " + Ms(limit, 0) + " ms";
    case R::SilenceBelowT35:
        return place + ": the frame-end silence, " + Ms(figure) + " ms, is shorter than t3.5, " + Ms(limit) + " ms" + rate
               + ": the switch may take a frame as ended before the silence that separates frames" + source + "2.5.1.1)";
    case R::TenBitCharacter:
        return place + ": 8N1 is a 10-bit character, outside the RTU rule of 11 bits (8E1, 8O1 or 8N2; " + RulesSource
               + " section 2.5.1), though widespread";
    case R::ZeroSlaveTimeout:
        return place + ": what the switch makes of 0 is not known; the budget leaves it out";
    }
    return place;
}

namespace {

std::string Counts(const LineCheck::Check& check, std::initializer_list<LineCheck::Level> levels)
{
    std::string text;
    for (const LineCheck::Level level : levels) {
        const int count = check.Count(level);
        if (count > 0)
            text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + LevelWord(level) + (count == 1 ? "" : "s");
    }
    return text;
}

} // namespace

std::string FindingCounts(const LineCheck::Check& check)
{
    const std::string text = Counts(check, {LineCheck::Level::Error, LineCheck::Level::Warning, LineCheck::Level::Note});
    return text.empty() ? "no findings" : text;
}

std::string StandingCounts(const LineCheck::Check& check)
{
    return Counts(check, {LineCheck::Level::Error, LineCheck::Level::Warning});
}

Json FindingsJson(const LineCheck::Check& check, Wording words)
{
    Json list = Json::array();
    for (const LineCheck::Finding& finding : check.findings) {
        const Setting* setting = finding.setting ? &SettingOf(*finding.setting) : nullptr;
        list.push_back({{"level", LevelWord(finding.level)},
                        {"rule", RuleKey(finding.rule)},
                        {"port", setting && !setting->perPort ? std::string("switch") : PortKey(finding.port)},
                        {"setting", setting ? Json(setting->name) : Json(nullptr)},
                        {"value", setting && finding.value ? ValueJson(*setting, *finding.value) : Json(nullptr)},
                        {"figure_ms", FigureJson(finding.figureMs)},
                        {"limit_ms", FigureJson(finding.limitMs)},
                        {"bits", FigureJson(finding.bits)},
                        {"message", FindingText(words, finding, check)}});
    }
    return list;
}

} // namespace Ctl
