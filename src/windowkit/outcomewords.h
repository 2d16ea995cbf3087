#pragma once
// The windows' words for what became of their work on a switch, in the operator's language: the
// switch's settings, ports, values and writes as the main window's frames name them ("主口1 波特率",
// "EVEN", "字节长度 (从机口, 主口1)"), a failed exchange or read, a port that did not open, a profile that
// cannot be used, and the report of a write. The whole-switch window and the site window both say an
// outcome with these; neither window's classes are needed here.

#include <protocol/devicemodel.h>
#include <text/operatortext.h>

#include <QString>

#include <string>
#include <vector>

namespace Profiles {
struct ApplyReport;
struct Change;
struct Exchange;
struct PlannedWrite;
struct ReadOutcome;
} // namespace Profiles

namespace SwitchWords {
QString Setting(Device::SettingId id);
QString Port(int port);
QString Value(const Device::Setting& setting, Device::Value value);
QString Cell(Device::SettingId id, int port); // a port's setting with its port, a switch-wide one alone
QString Family(const Profiles::PlannedWrite& write); // a frame's setting and the ports it writes
} // namespace SwitchWords

namespace OutcomeWords {

// An exchange about `what` ("写入字节长度 (主口1)") that got no reply; empty for a reply.
QString Exchange(const Profiles::Exchange& exchange, const QString& what);
// A read about `what` that did not come through (with the register it stopped at when it went frame by
// frame); empty when it did.
QString Read(const Profiles::ReadOutcome& outcome, const QString& what);
// Why a port did not open, from the serial library's code and its words (`detail`, marked text of the
// serial library). A device server's port is told by its words alone: they say what the server did.
QString OpenFailure(int code, const std::string& detail, bool network);
// A file (a profile, an inventory) that cannot be used, and why: one line of a list.
QString FileRefusal(const QString& shownPath, const OperatorText::Phrase& reason);
// A profile that cannot be read (the file, or what it holds), and why.
QString ProfileRefusal(const QString& shownPath, const OperatorText::Phrase& reason);
// An inventory that cannot be read, and why.
QString InventoryRefusal(const QString& shownPath, const OperatorText::Phrase& reason);

// A cell whose value the switch does not hold: "交换机 9600, 配置 19200".
QString Difference(const QString& held, const QString& wanted);
// The settings a switch holds otherwise than a profile (`changes` from Differences): a line each,
// "主口1 波特率: 交换机 9600, 配置 19200".
QString Differences(const std::vector<Profiles::Change>& changes);

// Where the configuration a write gives the switch comes from: a window's table, or a profile's file.
enum class Wanted { Table, Profile };

struct ReportWords
{
    bool done = false; // the switch holds what was wanted (written and verified, or held already)
    QString text;      // what it came to: a status when done, else what went wrong and what was written
};
// What a write (ReadAndApply, or Apply) came to.
ReportWords WriteReport(const Profiles::ApplyReport& report, Wanted wanted);

} // namespace OutcomeWords
