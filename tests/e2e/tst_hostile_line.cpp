// The window over the real serial library against kt540-sim with its line faults switched on: a flood far
// larger than the receive buffer, noise after every reply, corrupted CRCs, replies cut in two by a gap,
// replies that come after the next command. Nothing may crash, nothing false may be decoded or logged,
// memory stays bounded, and the next exchange works.

#include "countingserial.h"
#include "simprocess.h"
#include "windowcontrols.h"

#include <mainwindow/frmmain.h>
#include <windowkit/messages.h>
#include <scan/ccomm.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int Deadline = 20000;
// Long enough for a frame to end (100 ms of quiet, seen by a 50 ms poll) and be handed over (300 ms),
// with room to spare: when nothing has shown up by then, nothing will.
constexpr int QuietChainMs = 1200;
constexpr int Port = 16;
constexpr int Channel = 2;
constexpr long long FloodBytes = 100000;

const QString ReadBaud = QStringLiteral("Command7");
const QString ReadOverflowTime = QStringLiteral("Command20");
const QString BaudReply = QStringLiteral("接收: \r\n00 03 04 00 00 25 80 F1 C3");
const QString OverflowTimeReply = QStringLiteral("接收: \r\n00 03 02 00 04 84 47");

} // namespace

class TestHostileLine : public QObject
{
    Q_OBJECT

private:
    QString monitor() const { return m_Window->MonitorText(); }
    int baudShown() const { return child<QComboBox>(*m_Window, QStringLiteral("bt"))->currentIndex(); }
    // The simulator's log lines of frames received ("12:00:00.000 in  00 03 ...") and sent ("... out 00 03 ...").
    int requestsSeen() { return m_Sim.logLines().filter(QRegularExpression(QStringLiteral("^\\S+ in  "))).size(); }
    int repliesSent() { return m_Sim.logLines().filter(QRegularExpression(QStringLiteral("^\\S+ out "))).size(); }

    // The simulator, in setup mode with these faults, on the fixed link; the window's port open on it.
    bool restartSimulator(const QStringList& faults)
    {
        if (m_Window && m_Window->Comm()->PortOpen())
            click(*m_Window, QStringLiteral("cmdClosePort"));
        // Whatever fault it played, the simulator itself ends cleanly.
        if (!m_Sim.stop()) {
            qWarning("%s", qPrintable(m_Sim.error()));
            return false;
        }
        if (!m_Sim.start(QStringList{QStringLiteral("--setup"), QStringLiteral("--link"), m_Link} + faults)) {
            qWarning("%s", qPrintable(m_Sim.error()));
            return false;
        }
        if (!m_Window)
            return true;
        click(*m_Window, QStringLiteral("cmdOpenPort"));
        return m_Window->Comm()->PortOpen();
    }

    // A read of the baud rate on a sound line is decoded and logged.
    void readsNormally()
    {
        QVERIFY(restartSimulator({}));
        click(*m_Window, ReadBaud);
        QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>(*m_Window, QStringLiteral("bt"))->currentText(),
                                  QStringLiteral("9600"), Deadline);
        QVERIFY(monitor().endsWith(BaudReply + QStringLiteral("\r\n")));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_Dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_Dir.path());
        Messages::SetPresenter([this](const Messages::Message& m) { m_Messages << m.text; });
        // The serial layer reads the port map at its first use, once per program, so the link path never
        // changes.
        m_Link = m_Dir.filePath(QStringLiteral("kt540-line"));
        qputenv("KT540_PORTS", QStringLiteral("%1=%2").arg(Port).arg(m_Link).toLocal8Bit());

        // The port list is made at load: the line must be there by then.
        QVERIFY(restartSimulator({}));
        m_Serial = std::make_unique<CountingSerial>(PComm::SystemLibrary());
        m_Window = std::make_unique<frmMain>(*m_Serial);
        auto* ports = child<QComboBox>(*m_Window, QStringLiteral("ComboPort"));
        ports->setCurrentIndex(ports->findText(QStringLiteral("COM%1").arg(Port)));
        click(*m_Window, QStringLiteral("cmdOpenPort"));
        QVERIFY2(m_Window->Comm()->PortOpen(), qPrintable(monitor()));
        child<QComboBox>(*m_Window, QStringLiteral("CHn"))->setCurrentIndex(Channel);

        // Connected after the port connection, so it sees what each poll has just collected.
        connect(m_Window->PollTimer(), &QTimer::timeout, this,
                [this] { m_MostCollected = std::max(m_MostCollected, m_Window->Comm()->DataLen()); });
    }

    void cleanupTestCase()
    {
        m_Window.reset();
        QVERIFY2(m_Sim.stop(), qPrintable(m_Sim.error()));
        Messages::SetPresenter({});
    }

    void init() { m_Messages.clear(); }
    void cleanup() { QVERIFY2(m_Messages.isEmpty(), qPrintable(m_Messages.join(QStringLiteral(" | ")))); }

    void floodIsDroppedWithinBounds()
    {
        QVERIFY(restartSimulator({QStringLiteral("--flood"), QString::number(FloodBytes)}));
        m_MostCollected = 0;
        const long long bytesBefore = m_Serial->bytesRead;

        click(*m_Window, ReadBaud);
        const QString afterSend = monitor();
        QVERIFY(afterSend.endsWith(QStringLiteral("发送: \r\n00 03 00 40 00 02 C4 0E\r\n")));
        QTRY_VERIFY_WITH_TIMEOUT(m_Serial->bytesRead - bytesBefore >= FloodBytes, 4 * Deadline);
        QTest::qWait(QuietChainMs);

        QCOMPARE(m_Serial->bytesRead - bytesBefore, FloodBytes);
        QCOMPARE(m_MostCollected, cComm::RxBufferSize);
        QCOMPARE(m_Window->Comm()->DataLen(), 0);
        QCOMPARE(monitor(), afterSend);
        QCOMPARE(baudShown(), -1);
        QVERIFY(m_Window->Comm()->PortOpen());

        // Only the first reply was a flood: the next exchange is whole again.
        click(*m_Window, ReadBaud);
        QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>(*m_Window, QStringLiteral("bt"))->currentText(),
                                  QStringLiteral("9600"), Deadline);
        QVERIFY(monitor().endsWith(BaudReply + QStringLiteral("\r\n")));
        QVERIFY(m_MostCollected <= cComm::RxBufferSize);
    }

    void damagedRepliesLeaveNoTrace_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("lastSent"); // the simulator's log text of the reply's last piece
        QTest::addColumn<int>("frameEnds");    // ends of frame the port connection announces per reply
        QTest::newRow("noise after the reply") << QStringList{"--noise", "16"} << "noise: 16 random bytes" << 1;
        QTest::newRow("bad CRC") << QStringList{"--bad-crc"} << "(CRC corrupted)" << 1;
        QTest::newRow("halves 1000 ms apart") << QStringList{"--split-ms", "1000"} << "part 2 of 2" << 2;
    }
    void damagedRepliesLeaveNoTrace()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, lastSent);
        QFETCH(int, frameEnds);
        QVERIFY(restartSimulator(faults));
        QSignalSpy ends(m_Window->Comm(), &cComm::OnComm);

        for (int exchange = 1; exchange <= 2; ++exchange) {
            const int seen = requestsSeen();
            click(*m_Window, ReadBaud);
            const QString afterSend = monitor();
            QVERIFY(afterSend.endsWith(QStringLiteral("发送: \r\n00 03 00 40 00 02 C4 0E\r\n")));
            QTRY_VERIFY_WITH_TIMEOUT(requestsSeen() > seen, Deadline);
            QTRY_COMPARE_WITH_TIMEOUT(m_Sim.logLines().filter(lastSent).size(), exchange, Deadline);
            QTest::qWait(QuietChainMs);

            QCOMPARE(ends.count(), exchange * frameEnds);
            QCOMPARE(monitor(), afterSend);
            QCOMPARE(baudShown(), -1);
            QVERIFY(m_Window->Comm()->PortOpen());
        }
        readsNormally();
    }

    // The port connection ends a frame after 100 ms of quiet; the reply timer then waits 300 ms more
    // and takes whatever has come by then.
    void splitReply_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("decoded");
        QTest::newRow("250 ms: the reply timer joins the halves") << 250 << true;
        QTest::newRow("1000 ms: each half alone fails its CRC") << 1000 << false;
    }
    void splitReply()
    {
        QFETCH(int, gapMs);
        QFETCH(bool, decoded);
        QVERIFY(restartSimulator({QStringLiteral("--split-ms"), QString::number(gapMs)}));
        QSignalSpy ends(m_Window->Comm(), &cComm::OnComm);

        click(*m_Window, ReadBaud);
        const QString afterSend = monitor();
        QTRY_VERIFY_WITH_TIMEOUT(m_Sim.logContains(QStringLiteral("part 2 of 2")), Deadline);
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 2, Deadline);
        QTest::qWait(QuietChainMs);

        QCOMPARE(ends.count(), 2);
        QCOMPARE(monitor(), decoded ? afterSend + BaudReply + QStringLiteral("\r\n") : afterSend);
        QCOMPARE(child<QComboBox>(*m_Window, QStringLiteral("bt"))->currentText(),
                 decoded ? QStringLiteral("9600") : QString());
    }

    // The kind of the request in force when the reply timer fires counts, not the one the reply answers.
    void lateReplyIsDecodedByTheLaterRequest()
    {
        QVERIFY(restartSimulator({QStringLiteral("--delay-ms"), QStringLiteral("2000")}));
        auto* overTimer = child<QLineEdit>(*m_Window, QStringLiteral("OverTimer"));
        overTimer->setText(QStringLiteral("7"));
        QStringList shown;
        connect(overTimer, &QLineEdit::textChanged, this, [&shown](const QString& text) { shown << text; });

        const int seen = requestsSeen();
        click(*m_Window, ReadBaud);
        QTRY_VERIFY_WITH_TIMEOUT(requestsSeen() > seen, Deadline);
        // Far enough from the first that the two replies come as two frames, well before the first.
        QTest::qWait(800);
        QCOMPARE(repliesSent(), 0);
        click(*m_Window, ReadOverflowTime);

        QTRY_VERIFY_WITH_TIMEOUT(monitor().contains(OverflowTimeReply), Deadline);
        // The baud rate's reply, read as a data overflow time: positions 3 and 4 hold 0.
        QCOMPARE(shown, (QStringList{QString(), QStringLiteral("0"), QStringLiteral("4")}));
        QVERIFY(monitor().indexOf(BaudReply) < monitor().indexOf(OverflowTimeReply));
        QCOMPARE(baudShown(), -1);
        disconnect(overTimer, &QLineEdit::textChanged, this, nullptr);
    }

private:
    QTemporaryDir m_Dir;
    QString m_Link;
    SimProcess m_Sim;
    std::unique_ptr<CountingSerial> m_Serial;
    std::unique_ptr<frmMain> m_Window;
    QStringList m_Messages;
    std::int32_t m_MostCollected = 0;
};

QTEST_MAIN(TestHostileLine)
#include "tst_hostile_line.moc"
