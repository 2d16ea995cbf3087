/*
 * Turns a command's result into what goes to standard output. ResultOutput picks text or JSON, and
 * std::visit then hands the value inside the result to TextOf or JsonOf, which have one overload
 * per alternative. Both renderers of an apply draw on the same ListApply, so their change lines
 * agree. The smaller functions that word values, changes and frames have no state and serve as
 * building blocks for the larger ones.
 */
#include "render.h"

#include <text/numbertext.h>

#include <sstream>

namespace Ctl {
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
    // The order of the tests matters. An empty plan is "unchanged" even in a dry run, and a plan
    // with fewer confirmed frames than planned is "stopped" before the end of the report is looked
    // at, so "applied" needs every frame confirmed and the verification passed.
    const char* word = report.plan.empty()                     ? "unchanged"
                       : apply.dryRun                          ? "dry_run"
                       : report.confirmed < report.plan.size() ? "stopped"
                       : report.end == ApplyReport::End::Verified ? "applied"
                                                                  : "not_verified";
    Json document = {{"dry_run", apply.dryRun}, {"result", word}, {"changes", lists.changes}};
    // A dry run's document has no such keys at all, so a reader can't take empty lists for an
    // apply that wrote nothing.
    if (!apply.dryRun) {
        Json mismatches = Json::array();
        for (const Change& change : report.mismatches)
            mismatches.push_back(ChangeJson(change, true));
        document["written"] = lists.written;
        document["unconfirmed"] = lists.unconfirmed;
        document["not_written"] = lists.notWritten;
        document["mismatches"] = mismatches;
    }
    // The error key is there only for a code other than ExitDone, while the exit key is there in
    // every case.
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
    // Results with nothing to show return an empty string. Each alternative of CommandValue needs
    // an overload here and in JsonOf, or std::visit does not compile.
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
        // The port label appears only when there are several lines to tell apart; a single value
        // stands alone on its line.
        for (int p = get.first; p < get.first + get.count; ++p)
            text += (get.count > 1 ? Cell(PortLabel(p, words), 9) : "") + Shown(words, setting, get.config.at(get.id, p)) + "\n";
        return text;
    }
    std::string operator()(const DiffResult& diff) const
    {
        std::string text;
        for (const Change& change : diff.changes) {
            const Setting& setting = SettingOf(change.id);
            // Names the switch's value before the profile's. Only the first can be unread, so it
            // goes through Shown, while the profile's value is always there and goes straight to
            // ValueText.
            text += std::string(setting.name) + (setting.perPort ? " " + PortLabel(change.port, words) : "") + ": switch "
                    + Shown(words, setting, change.from) + ", profile " + ValueText(setting, change.to, words) + "\n";
        }
        return text;
    }
    std::string operator()(const ApplyResult& apply) const { return ListApply(apply, words).text; }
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
        // An empty value means either a success without a document, which prints nothing, or a
        // failure before there was anything to show, which must still give a --json reader a
        // document.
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

} // namespace Ctl
