#include <windowkit/outcomewords.h>

#include <windowkit/windowtext.h>

#include <profiles/apply.h>
#include <profiles/link.h>
#include <profiles/plan.h>
#include <profiles/readback.h>
#include <protocol/modbus.h>
#include <serial/pcomm.h>
#include <text/numbertext.h>

#include <QCoreApplication>
#include <QStringList>

namespace {

using namespace Device;

// The words' translation context.
struct Words
{
    Q_DECLARE_TR_FUNCTIONS(OutcomeWords)
};

} // namespace

namespace SwitchWords {

QString Setting(SettingId id)
{
    return QString::fromStdString(SettingLabel(SettingOf(id), WindowText::Translate()));
}

QString Port(int port)
{
    return WindowText::Translated(LabelContext, PortLabel(port));
}

QString Value(const Device::Setting& setting, Device::Value value)
{
    return WindowText::Translated(LabelContext, ValueText(setting, value));
}

QString Cell(SettingId id, int port)
{
    return SettingOf(id).perPort ? QStringLiteral("%1 %2").arg(Port(port), Setting(id)) : Setting(id);
}

QString Family(const Profiles::PlannedWrite& write)
{
    if (!SettingOf(write.id).perPort)
        return Setting(write.id);
    QStringList ports;
    for (const Profiles::Change& change : write.changes)
        ports << Port(change.port);
    return QStringLiteral("%1 (%2)").arg(Setting(write.id), ports.join(QStringLiteral(", ")));
}

} // namespace SwitchWords

namespace OutcomeWords {

QString Exchange(const Profiles::Exchange& exchange, const QString& what)
{
    using Outcome = Profiles::Exchange::Outcome;
    switch (exchange.outcome) {
    case Outcome::NoAnswer:
        return Words::tr("交换机没有应答 (%1): 交换机是否已接好并处于设置模式?").arg(what);
    case Outcome::Exception:
        return Words::tr("交换机拒绝了%1: 异常码 %2 (%3)")
            .arg(what, QString::fromStdString(NumberText::HexByte(exchange.exceptionCode)),
                 WindowText::Translated("Modbus", ModbusExceptionName(exchange.exceptionCode)));
    case Outcome::DeviceGone:
        return Words::tr("设备已断开 (%1)").arg(what);
    case Outcome::Interrupted:
        return Words::tr("已中断 (%1)").arg(what);
    case Outcome::Reply:
        break;
    }
    return {};
}

QString Read(const Profiles::ReadOutcome& outcome, const QString& what)
{
    if (outcome.Done())
        return {};
    const QString where = outcome.fellBack
                              ? Words::tr("%1, 寄存器 %2").arg(what, QString::fromStdString(RegisterText(outcome.failed.start)))
                              : what;
    return Exchange(outcome.exchange, where);
}

QString OpenFailure(int code, const std::string& detail, bool network)
{
    const QString words = WindowText::Translated("PComm", PComm::SioErrorText(code));
    const QString said = detail.empty() ? QString()
                                        : QString::fromStdString(OperatorText::TranslateDetail(WindowText::Translate(), "SerialLibrary", detail));
    if (said.isEmpty())
        return words;
    return network ? said : QStringLiteral("%1 (%2)").arg(words, said);
}

QString FileRefusal(const QString& shownPath, const OperatorText::Phrase& reason)
{
    return QStringLiteral("%1: %2").arg(shownPath, QString::fromStdString(OperatorText::InLanguage(reason, WindowText::Translate())));
}

QString ProfileRefusal(const QString& shownPath, const OperatorText::Phrase& reason)
{
    return Words::tr("无法读取配置文件: %1\n%2").arg(shownPath, QString::fromStdString(OperatorText::InLanguage(reason, WindowText::Translate())));
}

QString InventoryRefusal(const QString& shownPath, const OperatorText::Phrase& reason)
{
    return Words::tr("无法读取清单 %1: %2").arg(shownPath, QString::fromStdString(OperatorText::InLanguage(reason, WindowText::Translate())));
}

QString Difference(const QString& held, const QString& wanted)
{
    return Words::tr("交换机 %1, 配置 %2").arg(held, wanted);
}

QString Differences(const std::vector<Profiles::Change>& changes)
{
    QStringList lines;
    for (const Profiles::Change& change : changes) {
        const Device::Setting& setting = SettingOf(change.id);
        lines << QStringLiteral("%1: %2").arg(SwitchWords::Cell(change.id, change.port),
                                              Difference(change.from ? SwitchWords::Value(setting, *change.from) : QStringLiteral("?"),
                                                         SwitchWords::Value(setting, change.to)));
    }
    return lines.join(QStringLiteral("\n"));
}

ReportWords WriteReport(const Profiles::ApplyReport& report, Wanted wanted)
{
    using End = Profiles::ApplyReport::End;
    using Outcome = Profiles::Exchange::Outcome;
    const std::vector<Profiles::PlannedWrite>& plan = report.plan;
    auto list = [&plan](std::size_t from, std::size_t to) {
        return Profiles::FamilyList(plan, from, to, SwitchWords::Family, Words::tr("无"), QStringLiteral("; "));
    };
    auto value = [](SettingId id, Value held) { return SwitchWords::Value(SettingOf(id), held); };
    switch (report.end) {
    case End::NotRead:
        return {false, Read(report.readBefore, Words::tr("写入前的读取")) + QStringLiteral("\n") + Words::tr("未写入任何数据。")};
    case End::Declined:
        return {false, Words::tr("未写入任何数据。")};
    case End::Refused: {
        const Profiles::Change& change = *report.unwritable;
        return {false, Words::tr("%1: %2 不能写入交换机。未写入任何数据。").arg(SwitchWords::Cell(change.id, change.port), value(change.id, change.to))};
    }
    case End::Unchanged:
    case End::DryRun:
        return {true, wanted == Wanted::Table ? Words::tr("交换机已保存表中的配置: 无需写入") : Words::tr("交换机已保存配置文件中的配置: 无需写入")};
    case End::Stopped: {
        const std::size_t i = report.confirmed;
        // A write that a stop request ended (its window was being closed) is listed as not written.
        const std::size_t sent = report.failed.outcome == Outcome::Interrupted ? i : report.sent;
        const QString why = Exchange(report.failed, Words::tr("写入%1").arg(i < plan.size() ? SwitchWords::Family(plan[i]) : QString()));
        return {false, why + QStringLiteral("\n")
                           + Words::tr("已写入: %1\n已发送但未确认: %2\n未写入: %3\n再次点击“写入”可完成余下的写入。")
                                 .arg(list(0, i), list(i, sent), list(sent, plan.size()))};
    }
    case End::NotReadBack:
        return {false, Words::tr("已全部写入, 但核对读取失败: %1").arg(Read(report.readBack, Words::tr("核对读取")))};
    case End::Mismatched: {
        QStringList mismatches;
        for (const Profiles::Change& change : report.mismatches)
            mismatches << Words::tr("%1: 写入 %2, 交换机为 %3")
                              .arg(SwitchWords::Cell(change.id, change.port), value(change.id, change.to),
                                   change.from ? value(change.id, *change.from) : QStringLiteral("?"));
        return {false, Words::tr("核对失败:") + QStringLiteral("\n") + mismatches.join(QStringLiteral("\n"))};
    }
    case End::Verified:
        break;
    }
    return {true, Words::tr("已写入并核对: %1").arg(list(0, plan.size()))};
}

} // namespace OutcomeWords
