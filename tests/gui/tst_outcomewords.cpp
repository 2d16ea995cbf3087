// The windows' words of an outcome: every ending of a write's report (refused, unchanged, stopped by each
// kind of failure, not read back, mismatched, verified, and the read before it failing) as the
// whole-switch window says it and as the site window shows it in a row, in Chinese and English; and a
// port that did not open, a device server's refusal among them.

#include "sitefixture.h"

#include <app/translations.h>
#include <windowkit/outcomewords.h>
#include <sitewindow/sitetable.h>
#include <sitewindow/sitewindow.h>

#include <profiles/apply.h>
#include <profiles/plan.h>
#include <serial/pcomm.h>
#include <text/languages.h>

#include <QtTest>

using namespace Device;
using End = Profiles::ApplyReport::End;
using Outcome = Profiles::Exchange::Outcome;

Q_DECLARE_METATYPE(Profiles::ApplyReport)

namespace {

// A report over two frames, master2's parity (NONE -> EVEN) and the work mode, ended as given.
Profiles::ApplyReport Report(End end, Outcome failed = Outcome::Reply, std::size_t confirmed = 0, std::size_t sent = 0)
{
    Config current = DecodeImage(RegisterImage{});
    Config wanted;
    wanted.at(SettingId::Parity, 2) = 2;
    wanted.at(SettingId::WorkMode, 0) = 1 - *current.at(SettingId::WorkMode, 0);
    Profiles::ApplyReport report;
    report.end = end;
    report.plan = Profiles::PlanApply(current, wanted, 0);
    report.before = current;
    report.readBefore.exchange.outcome = Outcome::Reply;
    report.readBack.exchange.outcome = Outcome::Reply;
    report.confirmed = confirmed;
    report.sent = sent;
    report.failed.outcome = failed;
    report.failed.exceptionCode = 0x04;
    switch (end) {
    case End::NotRead:
        report.plan.clear();
        report.readBefore.exchange.outcome = Outcome::NoAnswer;
        report.readBefore.failed = {0, RegisterCount};
        break;
    case End::Refused:
        report.unwritable = Profiles::Change{SettingId::Baud, 1, Value(9600), Value(57600)};
        break;
    case End::Unchanged:
        report.plan.clear();
        break;
    case End::NotReadBack:
        report.confirmed = report.sent = report.plan.size();
        report.readBack.exchange.outcome = Outcome::NoAnswer;
        report.readBack.fellBack = true;
        report.readBack.failed = {0x14, 6};
        break;
    case End::Mismatched:
        report.confirmed = report.sent = report.plan.size();
        report.mismatches = {Profiles::Change{SettingId::Parity, 2, Value(0), Value(2)}};
        break;
    case End::Verified:
        report.confirmed = report.sent = report.plan.size();
        break;
    default:
        break;
    }
    return report;
}

} // namespace

class TestOutcomeWords : public QObject
{
    Q_OBJECT

private slots:
    // Each ending, as the whole-switch window says it (its status, and the message of a failure) and as a
    // site row shows it (its state, and the state's tool tip), in both languages.
    void writeReport_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<Profiles::ApplyReport>("report");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("wholeSwitch");
        QTest::addColumn<QString>("siteState");
        QTest::addColumn<QString>("siteDetail"); // empty: the whole switch's words

        const QString again = QStringLiteral("\n再次点击“写入”可完成余下的写入。");
        QTest::newRow("zh: not read") << "zh" << Report(End::NotRead) << false
                                      << "交换机没有应答 (写入前的读取): 交换机是否已接好并处于设置模式?\n未写入任何数据。" << "无应答" << "";
        QTest::newRow("zh: refused") << "zh" << Report(End::Refused) << false << "主口1 波特率: 57600 不能写入交换机。未写入任何数据。"
                                     << "未写入" << "";
        QTest::newRow("zh: unchanged") << "zh" << Report(End::Unchanged) << true << "交换机已保存表中的配置: 无需写入" << "无需写入"
                                       << "交换机已保存配置文件中的配置: 无需写入";
        QTest::newRow("zh: dry run") << "zh" << Report(End::DryRun) << true << "交换机已保存表中的配置: 无需写入" << "无需写入"
                                     << "交换机已保存配置文件中的配置: 无需写入";
        QTest::newRow("zh: stopped, no answer")
            << "zh" << Report(End::Stopped, Outcome::NoAnswer, 1, 2) << false
            << "交换机没有应答 (写入模式): 交换机是否已接好并处于设置模式?\n已写入: 校验 (主口2)\n已发送但未确认: 模式\n未写入: 无" + again
            << "写入中断" << "";
        QTest::newRow("zh: stopped, exception")
            << "zh" << Report(End::Stopped, Outcome::Exception, 0, 1) << false
            << "交换机拒绝了写入校验 (主口2): 异常码 04 (从站设备故障)\n已写入: 无\n已发送但未确认: 校验 (主口2)\n未写入: 模式" + again
            << "写入中断" << "";
        QTest::newRow("zh: stopped, device gone")
            << "zh" << Report(End::Stopped, Outcome::DeviceGone, 0, 1) << false
            << "设备已断开 (写入校验 (主口2))\n已写入: 无\n已发送但未确认: 校验 (主口2)\n未写入: 模式" + again << "写入中断" << "";
        QTest::newRow("zh: stopped before a frame")
            << "zh" << Report(End::Stopped, Outcome::Interrupted, 1, 1) << false
            << "已中断 (写入模式)\n已写入: 校验 (主口2)\n已发送但未确认: 无\n未写入: 模式" + again << "写入中断" << "";
        // A stop request that ended a frame's wait: that frame is listed as not written.
        QTest::newRow("zh: stopped within a frame")
            << "zh" << Report(End::Stopped, Outcome::Interrupted, 1, 2) << false
            << "已中断 (写入模式)\n已写入: 校验 (主口2)\n已发送但未确认: 无\n未写入: 模式" + again << "写入中断" << "";
        QTest::newRow("zh: not read back")
            << "zh" << Report(End::NotReadBack) << false
            << "已全部写入, 但核对读取失败: 交换机没有应答 (核对读取, 寄存器 0x0014): 交换机是否已接好并处于设置模式?" << "已写入, 未核对" << "";
        QTest::newRow("zh: mismatched") << "zh" << Report(End::Mismatched) << false << "核对失败:\n主口2 校验: 写入 EVEN, 交换机为 NONE"
                                        << "核对失败" << "";
        QTest::newRow("zh: verified") << "zh" << Report(End::Verified) << true << "已写入并核对: 校验 (主口2); 模式" << "已写入" << "";

        QTest::newRow("en: not read") << "en" << Report(End::NotRead) << false
                                      << "The switch did not answer (the read before the write): is it connected and in setup mode?\n"
                                         "Nothing was written."
                                      << "no answer" << "";
        QTest::newRow("en: unchanged") << "en" << Report(End::Unchanged) << true << "The switch already holds the table: nothing to write"
                                       << "Unchanged" << "The switch holds its profile already: nothing to write";
        QTest::newRow("en: stopped, no answer")
            << "en" << Report(End::Stopped, Outcome::NoAnswer, 1, 2) << false
            << "The switch did not answer (the write of Work mode): is it connected and in setup mode?\nWritten: Parity (Master 2)\n"
               "Sent but not confirmed: Work mode\nNot written: nothing\nClick “Write” again to complete the rest."
            << "Stopped" << "";
        QTest::newRow("en: not read back")
            << "en" << Report(End::NotReadBack) << false
            << "Everything was written, but the read that verifies it failed: The switch did not answer (the read that verifies, "
               "register 0x0014): is it connected and in setup mode?"
            << "Written, not verified" << "";
        QTest::newRow("en: mismatched") << "en" << Report(End::Mismatched) << false
                                        << "Verification failed:\nMaster 2 Parity: wrote EVEN, the switch holds NONE" << "Mismatch" << "";
        QTest::newRow("en: verified") << "en" << Report(End::Verified) << true << "Written and verified: Parity (Master 2); Work mode"
                                      << "Written" << "";
    }
    void writeReport()
    {
        QFETCH(QString, language);
        QFETCH(Profiles::ApplyReport, report);
        QFETCH(bool, done);
        QFETCH(QString, wholeSwitch);
        QFETCH(QString, siteState);
        QFETCH(QString, siteDetail);
        const Languages::Language* chosen = Languages::Find(language.toStdString());
        QVERIFY(chosen && Translations::InstallProgramTranslation(*chosen));
        const auto back = qScopeGuard([] { Translations::InstallProgramTranslation(Languages::Source()); });

        const OutcomeWords::ReportWords words = OutcomeWords::WriteReport(report, OutcomeWords::Wanted::Table);
        QCOMPARE(words.done, done);
        QCOMPARE(words.text, wholeSwitch);

        QString detail;
        SiteTableModel model;
        model.SetEntries({Entry("pump-1", "COM3")});
        model.SetState(0, frmSite::WriteState(report, detail), detail);
        QCOMPARE(model.data(model.index(0, SiteTableModel::StateColumn)).toString(), siteState);
        QCOMPARE(model.data(model.index(0, SiteTableModel::StateColumn), Qt::ToolTipRole).toString(),
                 siteDetail.isEmpty() ? wholeSwitch : siteDetail);
    }

    // A port that did not open: the library's words with its detail; a device server's port by the
    // server's words alone, which say what it did and where.
    void openFailure_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("network");
        QTest::addColumn<QString>("said");
        QTest::newRow("missing device") << int(PComm::SIO_BADPORT) << "" << false << "没有这个串口";
        QTest::newRow("busy, with the holder") << int(PComm::SIO_INUSE) << "/dev/ttyUSB0" << false << "串口已被占用 (/dev/ttyUSB0)";
        QTest::newRow("refused by a device server")
            << int(PComm::SIO_BADPORT) << "设备服务器拒绝连接: 127.0.0.1:4001" << true << "设备服务器拒绝连接: 127.0.0.1:4001";
        QTest::newRow("a device server without words") << int(PComm::SIO_BADPORT) << "" << true << "没有这个串口";
    }
    void openFailure()
    {
        QFETCH(int, code);
        QFETCH(QString, detail);
        QFETCH(bool, network);
        QFETCH(QString, said);
        QCOMPARE(OutcomeWords::OpenFailure(code, detail.toStdString(), network), said);
    }
};

QTEST_MAIN(TestOutcomeWords)
#include "tst_outcomewords.moc"
