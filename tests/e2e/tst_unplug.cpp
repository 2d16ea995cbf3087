// The adapter pulled out while the port is open: kt540-sim goes away under the window, which runs over the
// real serial library. The port is closed, the operator is told once, the poll neither spins nor stops,
// commands say the port is closed, and the port opens again once the device is back on the same path.

#include "countingserial.h"
#include "simprocess.h"
#include "windowcontrols.h"

#include <mainwindow/frmmain.h>
#include <windowkit/messages.h>
#include <scan/ccomm.h>

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr int Deadline = 20000;
constexpr int Port = 16;
constexpr int Channel = 2;
// A poll every 50 ms makes about 20 reads a second; a spinning poll would make thousands.
constexpr int WatchMs = 1000;
constexpr int MostReadsInWatch = 2 * WatchMs / cComm::PollIntervalMs;

const QString ReadBaud = QStringLiteral("Command7");
const QString BaudReply = QStringLiteral("接收: \r\n00 03 04 00 00 25 80 F1 C3\r\n");

enum class Unplug { Terminated, Killed };

} // namespace

Q_DECLARE_METATYPE(Unplug)

class TestUnplug : public QObject
{
    Q_OBJECT

private:
    QString monitor() const { return m_Window->MonitorText(); }
    bool shownOpen() const
    {
        return !child<QPushButton>(*m_Window, QStringLiteral("cmdOpenPort"))->isEnabled()
            && child<QPushButton>(*m_Window, QStringLiteral("cmdClosePort"))->isEnabled()
            && !child<QComboBox>(*m_Window, QStringLiteral("ComboPort"))->isEnabled();
    }
    bool shownClosed() const
    {
        return child<QPushButton>(*m_Window, QStringLiteral("cmdOpenPort"))->isEnabled()
            && !child<QPushButton>(*m_Window, QStringLiteral("cmdClosePort"))->isEnabled()
            && child<QComboBox>(*m_Window, QStringLiteral("ComboPort"))->isEnabled();
    }

    bool startSimulator()
    {
        const bool started = m_Sim.start({QStringLiteral("--setup"), QStringLiteral("--link"), m_Link});
        if (!started)
            qWarning("%s", qPrintable(m_Sim.error()));
        return started;
    }

    // A read of the baud rate is answered, decoded and logged.
    void readsTheSwitch()
    {
        click(*m_Window, ReadBaud);
        QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>(*m_Window, QStringLiteral("bt"))->currentText(),
                                  QStringLiteral("9600"), Deadline);
        QVERIFY(monitor().endsWith(BaudReply));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_Dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_Dir.path());
        Messages::SetPresenter([this](const Messages::Message& m) { m_Messages << m.text; });
        // The serial layer reads the port map at its first use, once per program: the device comes back
        // on the same path.
        m_Link = m_Dir.filePath(QStringLiteral("kt540-line"));
        qputenv("KT540_PORTS", QStringLiteral("%1=%2").arg(Port).arg(m_Link).toLocal8Bit());

        QVERIFY(startSimulator());
        m_Serial = std::make_unique<CountingSerial>(PComm::SystemLibrary());
        m_Window = std::make_unique<frmMain>(*m_Serial);
        auto* ports = child<QComboBox>(*m_Window, QStringLiteral("ComboPort"));
        ports->setCurrentIndex(ports->findText(QStringLiteral("COM%1").arg(Port)));
        child<QComboBox>(*m_Window, QStringLiteral("CHn"))->setCurrentIndex(Channel);
    }

    void cleanupTestCase()
    {
        m_Window.reset();
        m_Sim.stop();
        Messages::SetPresenter({});
    }

    void deviceGoesAway_data()
    {
        QTest::addColumn<Unplug>("how");
        QTest::addColumn<bool>("seenByWrite"); // a command finds it gone before the poll does
        QTest::newRow("simulator ends, the poll sees it") << Unplug::Terminated << false;
        QTest::newRow("simulator killed, the poll sees it") << Unplug::Killed << false;
        QTest::newRow("simulator ends, a command's write sees it") << Unplug::Terminated << true;
    }
    void deviceGoesAway()
    {
        QFETCH(Unplug, how);
        QFETCH(bool, seenByWrite);
        cComm& comm = *m_Window->Comm();
        QTimer& poll = *m_Window->PollTimer();
        if (!comm.PortOpen())
            click(*m_Window, QStringLiteral("cmdOpenPort"));
        QVERIFY2(comm.PortOpen(), qPrintable(monitor()));
        readsTheSwitch();

        QSignalSpy lost(&comm, &cComm::OnPortLost);
        const QString before = monitor();
        const int goneBefore = m_Serial->deviceGone;
        m_Messages.clear();
        if (seenByWrite)
            poll.stop();
        if (how == Unplug::Killed) {
            m_Sim.process().kill();
            QVERIFY(m_Sim.process().waitForFinished(Deadline));
        } else {
            QVERIFY2(m_Sim.stop(), qPrintable(m_Sim.error()));
        }

        if (seenByWrite) {
            click(*m_Window, ReadBaud);
            QCOMPARE(lost.count(), 1);
            // The poll runs on after a loss; here it was held back only so that the write came first.
            poll.start();
        }
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, Deadline);
        QVERIFY(!comm.PortOpen());
        QVERIFY(shownClosed());
        const QString lostLine = QStringLiteral("设备已断开: COM%1 (%2), 串口已关闭\r\n").arg(Port).arg(m_Link);
        QCOMPARE(monitor().mid(before.size()), lostLine);
        QVERIFY(m_Messages.isEmpty());

        const int readsBefore = m_Serial->reads;
        QTest::qWait(WatchMs);
        const int polls = m_Serial->reads - readsBefore;
        QVERIFY2(polls > 0 && polls <= MostReadsInWatch, qPrintable(QString::number(polls)));
        QVERIFY(poll.isActive());
        QCOMPARE(poll.interval(), cComm::PollIntervalMs);
        QCOMPARE(lost.count(), 1);
        QCOMPARE(m_Serial->deviceGone - goneBefore, 1);

        // Nothing is sent into the void, and nothing claims it was.
        click(*m_Window, ReadBaud);
        QCOMPARE(m_Messages, QStringList{QStringLiteral("串口未打开!")});
        QCOMPARE(monitor().mid(before.size()), lostLine);

        // Opening while the device is still away fails with the reason, and leaves everything closed.
        click(*m_Window, QStringLiteral("cmdOpenPort"));
        QVERIFY(!comm.PortOpen());
        QVERIFY(shownClosed());
        QVERIFY(monitor().mid(before.size() + lostLine.size()).startsWith(QStringLiteral("打开串口失败: COM%1").arg(Port)));

        // The device is back on the same path.
        QVERIFY(startSimulator());
        click(*m_Window, QStringLiteral("cmdOpenPort"));
        QVERIFY2(comm.PortOpen(), qPrintable(monitor()));
        QVERIFY(shownOpen());
        readsTheSwitch();
        QCOMPARE(lost.count(), 1);
        QCOMPARE(m_Messages.size(), 1);
    }

private:
    QTemporaryDir m_Dir;
    QString m_Link;
    SimProcess m_Sim;
    std::unique_ptr<CountingSerial> m_Serial;
    std::unique_ptr<frmMain> m_Window;
    QStringList m_Messages;
};

QTEST_MAIN(TestUnplug)
#include "tst_unplug.moc"
