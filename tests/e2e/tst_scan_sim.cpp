// The scan from the window's hidden button against the real kt540-sim over a pseudo-terminal, attached as
// COM-16 with nothing on the other numbers: the switch is found at its own rate and at no other.

#include "simprocess.h"

#include <mainwindow/frmmain.h>
#include <windowkit/messages.h>

#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Ports 1 to 15 fail at once; COM-16 is tried at every rate up to the switch's, about 4 s up to 38400.
constexpr int ScanDeadlineMs = 120000;
const QList<int> ScanRates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};

QString StartLine(int port, int rate)
{
    return QStringLiteral("开始检测: COM-%1, 波特率 = %2").arg(port).arg(rate);
}

QString EndLine(int port, int rate, bool isOK)
{
    return QStringLiteral("完成检测: COM-%1, 波特率 = %2, %3")
        .arg(port)
        .arg(rate)
        .arg(isOK ? QStringLiteral("通讯正常") : QStringLiteral("通讯超时"));
}

QStringList ExpectedLines(int switchRate)
{
    QStringList lines;
    for (int port = 1; port <= 15; ++port)
        lines << StartLine(port, 300) << EndLine(port, 300, false);
    for (const int rate : ScanRates) {
        lines << StartLine(16, rate) << EndLine(16, rate, rate == switchRate);
        if (rate == switchRate)
            break;
    }
    return lines << QStringLiteral("检测完成!");
}

} // namespace

class TestScanSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_Dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_Dir.path());
        Messages::SetPresenter([this](const Messages::Message& m) { m_Messages.push_back(m); });
        // One link for every simulator of this test: the port map is read once, when the library starts.
        qputenv("KT540_PORTS", QByteArray("16=") + LinkPath().toLocal8Bit());
    }

    void cleanupTestCase() { Messages::SetPresenter({}); }

    void findsTheSwitchAtItsRate_data()
    {
        QTest::addColumn<int>("rate");
        QTest::newRow("9600") << 9600;
        QTest::newRow("2400") << 2400;
        QTest::newRow("38400") << 38400;
    }
    void findsTheSwitchAtItsRate()
    {
        QFETCH(int, rate);
        SimProcess sim;
        QVERIFY2(sim.start({QStringLiteral("--setup"), QStringLiteral("--baud"), QString::number(rate),
                            QStringLiteral("--link"), LinkPath()}),
                 qPrintable(sim.error()));

        frmMain window;
        auto* command1 = window.findChild<QPushButton*>(QStringLiteral("Command1"));
        QVERIFY(command1->isEnabled());
        const QString before = window.MonitorText();
        command1->click();
        QTRY_VERIFY_WITH_TIMEOUT(command1->isEnabled(), ScanDeadlineMs);

        const QStringList lines = window.MonitorText().mid(before.size()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines, ExpectedLines(rate));
        QVERIFY(m_Messages.empty());
        window.close();
        QVERIFY2(sim.stop(), qPrintable(sim.error()));
    }

private:
    QString LinkPath() const { return m_Dir.filePath(QStringLiteral("kt540-scan")); }

    QTemporaryDir m_Dir;
    std::vector<Messages::Message> m_Messages;
};

QTEST_MAIN(TestScanSim)
#include "tst_scan_sim.moc"
