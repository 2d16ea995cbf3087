// The "整机配置" window against the real kt540-sim over a pseudo-terminal, on the main window's port and
// the real serial library: the whole switch read, a write verified by its read back, the window's
// frames for a switch that refuses long reads, a switch that forgets what it acknowledged, and the wait
// for power-up that enters setup mode after a power cycle (SIGUSR1) or is cancelled.

#include "simprocess.h"
#include "wholeswitchcells.h"
#include "windowcontrols.h"

#include <mainwindow/frmmain.h>
#include <windowkit/messages.h>
#include <wholeswitch/wholeswitch.h>
#include <scan/ccomm.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <csignal>
#include <sys/types.h>

using namespace Device;

namespace {

// Values that differ from the power-up ones, so that a value shown can only have come from the switch.
const char* const StateJson = R"({
  "registers": {
    "0x0016": 2,
    "0x002A": 300,
    "0x0032": -5,
    "0x0033": 0,
    "0x0040": 1,
    "0x0041": 49664
  }
})";

} // namespace

class TestWholeSwitchSim : public QObject
{
    Q_OBJECT

private:
    // The simulator with these options, the main window on its port and the whole-switch window; without
    // `setup` the simulator takes setup mode only within 2 s of a power-up.
    void Start(const QStringList& options, bool setup = true)
    {
        QFile state(m_Dir.filePath(QStringLiteral("switch.json")));
        QVERIFY(state.open(QIODevice::WriteOnly));
        state.write(StateJson);
        state.close();
        m_Sim = std::make_unique<SimProcess>();
        const QStringList mode = setup ? QStringList{QStringLiteral("--setup")} : QStringList();
        QVERIFY2(m_Sim->start(mode + QStringList{QStringLiteral("--state"), state.fileName()} + options),
                 qPrintable(m_Sim->error()));
        qputenv("KT540_PORTS", QByteArray("16=") + m_Sim->devicePath().toLocal8Bit());
        m_Window = std::make_unique<frmMain>();
        auto* ports = child<QComboBox>(*m_Window, QStringLiteral("ComboPort"));
        ports->setCurrentIndex(ports->findText(QStringLiteral("COM16")));
        click(*m_Window, QStringLiteral("cmdOpenPort"));
        QVERIFY2(m_Window->Comm()->PortOpen(), qPrintable(m_Window->MonitorText() + Messages()
                                                          + QStringLiteral(" ports: %1, device %2").arg(ports->count()).arg(m_Sim->devicePath())));
        m_Whole = m_Window->ShowWholeSwitch();
    }

    QString Cell(SettingId id, int port) const { return m_Whole->CellText(id, port); }
    // The switch's two seconds after power-up are over: it takes no setup until it is power-cycled.
    void WaitForTheSetupWindowToClose()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_Sim->logContains(QStringLiteral("setup window closed")), 10000);
    }
    void PowerCycle() { ::kill(static_cast<pid_t>(m_Sim->process().processId()), SIGUSR1); }
    QProgressDialog* PowerUpDialog() const
    {
        auto* dialog = m_Whole->findChild<QProgressDialog*>(QStringLiteral("dlgPowerUp"));
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
    QString Messages() const
    {
        QStringList texts;
        for (const Messages::Message& m : m_Messages)
            texts << m.text;
        return texts.join(QStringLiteral(" | "));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_Dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_Dir.path());
        Messages::SetPresenter([this](const Messages::Message& m) { m_Messages.push_back(m); });
    }

    void cleanup()
    {
        m_Whole = nullptr;
        m_Window.reset();
        if (m_Sim)
            QVERIFY(m_Sim->stop());
        m_Sim.reset();
        m_Messages.clear();
    }

    void readWriteAndReadBack()
    {
        Start({});
        if (QTest::currentTestFailed()) // the window is not there to work with
            return;
        click(*m_Whole, QStringLiteral("cmdReadAll"));
        QVERIFY2(m_Messages.empty(), qPrintable(Messages()));
        QCOMPARE(m_Whole->StatusText(), QStringLiteral("已读取整机配置"));
        QCOMPARE(Cell(SettingId::Parity, 2), QStringLiteral("EVEN"));
        QCOMPARE(Cell(SettingId::Baud, 2), QStringLiteral("115200"));
        QCOMPARE(Cell(SettingId::OverflowTime, 2), QStringLiteral("300"));
        QCOMPARE(Cell(SettingId::SlaveTimeout, 0), QStringLiteral("-5"));
        QCOMPARE(Cell(SettingId::WorkMode, 0), QStringLiteral("边收边发"));
        QVERIFY(m_Sim->logContains(QStringLiteral("00 03 00 00 00 48")));

        WholeSwitchCells::Choose(*m_Whole, SettingId::StopBits, 4, QStringLiteral("2.0"));
        WholeSwitchCells::Choose(*m_Whole, SettingId::WorkMode, 0, QStringLiteral("收完再发"));
        click(*m_Whole, QStringLiteral("cmdWrite"));
        QVERIFY2(m_Messages.empty(), qPrintable(Messages()));
        QCOMPARE(m_Whole->StatusText(), QStringLiteral("已写入并核对: 停止位 (主口4); 模式"));
        QVERIFY(m_Window->MonitorText().contains(QStringLiteral("发送: \r\n00 10 00 0A 00 06 0C")));

        // A fresh read finds the switch holding the table, and the main window reads its port again.
        click(*m_Whole, QStringLiteral("cmdReadAll"));
        QCOMPARE(Cell(SettingId::StopBits, 4), QStringLiteral("2.0"));
        QCOMPARE(Cell(SettingId::WorkMode, 0), QStringLiteral("收完再发"));
        QVERIFY(m_Window->PollTimer()->isActive());
        QVERIFY(m_Window->isEnabled());
    }

    void refusedLongReadFallsBack()
    {
        Start({QStringLiteral("--max-read"), QStringLiteral("2")});
        if (QTest::currentTestFailed()) // the window is not there to work with
            return;
        click(*m_Whole, QStringLiteral("cmdReadAll"));
        QVERIFY2(m_Messages.empty(), qPrintable(Messages()));
        QVERIFY(m_Whole->StatusText().contains(QStringLiteral("逐项读取")));
        QCOMPARE(Cell(SettingId::OverflowTime, 2), QStringLiteral("300"));
        QCOMPARE(Cell(SettingId::Baud, 2), QStringLiteral("115200"));
    }

    void forgottenWriteFailsTheVerification()
    {
        Start({QStringLiteral("--forget-writes")});
        if (QTest::currentTestFailed()) // the window is not there to work with
            return;
        click(*m_Whole, QStringLiteral("cmdReadAll"));
        WholeSwitchCells::Choose(*m_Whole, SettingId::Parity, 0, QStringLiteral("ODD"));
        click(*m_Whole, QStringLiteral("cmdWrite"));
        QCOMPARE(m_Messages.size(), std::size_t(1));
        QVERIFY2(Messages().contains(QStringLiteral("从机口 校验: 写入 ODD, 交换机为 NONE")), qPrintable(Messages()));
        QVERIFY(m_Whole->CellDiffers(SettingId::Parity, 0));
    }

    // Started late, the switch takes no setup; the wait sends the main window's 进入设置 frame over and over
    // while the operator is asked to power the switch up, and the power cycle (SIGUSR1) lets the next one in:
    // setup mode, and the whole switch read. The monitor shows the first try, how many followed and the
    // acknowledgement, not a line a try.
    void waitEntersSetupAfterAPowerCycle()
    {
        Start({}, false);
        if (QTest::currentTestFailed())
            return;
        WaitForTheSetupWindowToClose();
        Module1::ByteArray frame = EnterSetupRequest(0);
        Module1::AppendCRC(frame);
        const QString enterSetup = QString::fromStdString(Module1::GetHEXString(frame));
        bool dialogShown = false;
        QTimer::singleShot(1200, this, [this, &dialogShown] {
            const QProgressDialog* dialog = PowerUpDialog();
            dialogShown = dialog && dialog->labelText().contains(QStringLiteral("上电"));
            PowerCycle();
        });
        click(*m_Whole, QStringLiteral("cmdWaitPowerUp"));
        QVERIFY(dialogShown);
        QVERIFY(!PowerUpDialog());
        QVERIFY2(m_Messages.empty(), qPrintable(Messages()));
        QVERIFY2(m_Whole->StatusText().contains(QStringLiteral("已读取整机配置")), qPrintable(m_Whole->StatusText()));
        QCOMPARE(Cell(SettingId::Baud, 2), QStringLiteral("115200"));
        QVERIFY(m_Sim->logContains(QStringLiteral("00 03 00 00 00 48")));
        // Tries that went unanswered before the power cycle, then one acknowledged.
        const int tries = m_Sim->writesReceived();
        QVERIFY2(tries > 3, qPrintable(QString::number(tries)));
        const QString monitor = m_Window->MonitorText();
        QVERIFY2(monitor.count(QStringLiteral("发送: \r\n") + enterSetup) == 1, qPrintable(monitor));
        QVERIFY2(monitor.contains(QStringLiteral("接收: \r\n") + enterSetup), qPrintable(monitor));
        const QRegularExpression followed(QStringLiteral("又发送了 (\\d+) 次"));
        const QRegularExpressionMatch match = followed.match(monitor);
        QVERIFY2(match.hasMatch(), qPrintable(monitor));
        QCOMPARE(match.captured(1).toInt(), tries - 1);
        QVERIFY(monitor.indexOf(match.captured(0)) < monitor.indexOf(QStringLiteral("接收: \r\n") + enterSetup));
        QVERIFY(m_Window->isEnabled());
        QVERIFY(m_Window->PollTimer()->isActive());
    }

    // Cancelled, the wait sends nothing more, reads nothing and says so.
    void cancelledWaitStops()
    {
        Start({}, false);
        if (QTest::currentTestFailed())
            return;
        WaitForTheSetupWindowToClose();
        QTimer::singleShot(800, this, [this] {
            if (QProgressDialog* dialog = PowerUpDialog())
                if (auto* cancel = dialog->findChild<QPushButton*>())
                    cancel->click();
        });
        QElapsedTimer took;
        took.start();
        click(*m_Whole, QStringLiteral("cmdWaitPowerUp"));
        QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
        QVERIFY2(m_Whole->StatusText().contains(QStringLiteral("已取消")), qPrintable(m_Whole->StatusText() + Messages()));
        QVERIFY(m_Messages.empty());
        QVERIFY(!PowerUpDialog());
        const int sent = m_Sim->writesReceived();
        QVERIFY(sent >= 1);
        QTest::qWait(600);
        QCOMPARE(m_Sim->writesReceived(), sent);
        QVERIFY(!m_Sim->logContains(QStringLiteral("00 03 00 00 00 48")));
        QVERIFY(m_Window->MonitorText().contains(QStringLiteral("已取消")));
        QVERIFY(m_Window->isEnabled());
    }

private:
    QTemporaryDir m_Dir;
    std::unique_ptr<SimProcess> m_Sim;
    std::unique_ptr<frmMain> m_Window;
    frmWholeSwitch* m_Whole = nullptr;
    std::vector<Messages::Message> m_Messages;
};

QTEST_MAIN(TestWholeSwitchSim)
#include "tst_wholeswitch_sim.moc"
