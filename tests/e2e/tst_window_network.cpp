// The window through a serial device server: ser2net (a program we did not write) in the foreground on
// loopback in front of the real kt540-sim, its RFC 2217 port as COM15 and its raw TCP port as COM16 of
// KT540_PORTS. The window lists, opens, reads, sets and closes them as local ports, and a server that
// goes away is the lost device.

#include "ser2netprocess.h"
#include "simprocess.h"
#include "windowcontrols.h"

#include <mainwindow/frmmain.h>
#include <windowkit/messages.h>
#include <scan/ccomm.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int Deadline = 10000;

// Channel 0 and the switch-wide settings hold values that differ from the power-up ones.
const char* const StateJson = R"({"registers": {"0x000A": 2, "0x0033": 1}})";

} // namespace

class TestWindowNetwork : public QObject
{
    Q_OBJECT

private:
    QString shown(const QString& name) const { return ::shown(*m_Window, name); }

    int entryOf(const QString& text) const { return child<QComboBox>(*m_Window, QStringLiteral("ComboPort"))->findText(text); }

    void openPort(const QString& entry)
    {
        auto* ports = child<QComboBox>(*m_Window, QStringLiteral("ComboPort"));
        if (m_Window->Comm()->PortOpen())
            click(*m_Window, QStringLiteral("cmdClosePort"));
        ports->setCurrentIndex(entryOf(entry));
        // Right after the other port of the same device: the open waits out the moment ser2net keeps it.
        click(*m_Window, QStringLiteral("cmdOpenPort"));
    }


private slots:
    void initTestCase()
    {
        if (!Ser2NetProcess::available())
            QSKIP(qPrintable(Ser2NetProcess::missingText()));
        QVERIFY(m_Dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_Dir.path());
        Messages::SetPresenter([this](const Messages::Message& m) { m_Messages << m.text; });

        QFile state(m_Dir.filePath(QStringLiteral("switch.json")));
        QVERIFY(state.open(QIODevice::WriteOnly));
        state.write(StateJson);
        state.close();
        QVERIFY2(m_Sim.start({QStringLiteral("--setup"), QStringLiteral("--state"), state.fileName()}), qPrintable(m_Sim.error()));
        m_Server = std::make_unique<Ser2NetProcess>();
        using P = Ser2NetProcess::Port::Protocol;
        QVERIFY2(m_Server->start({{m_Sim.devicePath(), P::Rfc2217}, {m_Sim.devicePath(), P::Raw}}), qPrintable(m_Server->error()));

        qputenv("KT540_PORTS", QStringLiteral("15=%1;16=%2").arg(m_Server->url(0), m_Server->url(1)).toLocal8Bit());
        m_Window = std::make_unique<frmMain>();
    }

    void cleanupTestCase()
    {
        m_Window.reset();
        m_Server.reset();
        QVERIFY2(m_Sim.stop(), qPrintable(m_Sim.error()));
        QVERIFY2(m_Messages.isEmpty(), qPrintable(m_Messages.join('\n')));
        Messages::SetPresenter({});
    }

    // Listed under their numbers, with the address as the entry's tooltip.
    void listsTheNetworkPorts()
    {
        auto* ports = child<QComboBox>(*m_Window, QStringLiteral("ComboPort"));
        QVERIFY(entryOf("COM15") >= 0 && entryOf("COM16") >= 0);
        QCOMPARE(ports->itemData(entryOf("COM15"), Qt::ToolTipRole).toString(), m_Server->url(0));
        QCOMPARE(ports->itemData(entryOf("COM16"), Qt::ToolTipRole).toString(), m_Server->url(1));
    }

    void readsAndSets_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("rfc2217") << "COM15";
        QTest::newRow("raw tcp") << "COM16";
    }
    void readsAndSets()
    {
        QFETCH(QString, entry);
        openPort(entry);
        QVERIFY2(m_Window->Comm()->PortOpen(), qPrintable(m_Window->MonitorText()));

        child<QComboBox>(*m_Window, QStringLiteral("CHn"))->setCurrentIndex(0);
        click(*m_Window, QStringLiteral("Command65")); // read stop bits
        QTRY_COMPARE_WITH_TIMEOUT(shown(QStringLiteral("usart_stop")), m_StopBits, Deadline);
        click(*m_Window, QStringLiteral("Command25")); // read work mode
        QTRY_COMPARE_WITH_TIMEOUT(shown(QStringLiteral("work_mode")), QStringLiteral("收完再发"), Deadline);

        // Set and read back: the value can only come from the switch.
        const QString value = entry == "COM15" ? QStringLiteral("0.5") : QStringLiteral("1.5");
        auto* stop = child<QComboBox>(*m_Window, QStringLiteral("usart_stop"));
        stop->setCurrentIndex(stop->findText(value));
        const int monitorBefore = m_Window->MonitorText().size();
        click(*m_Window, QStringLiteral("Command64"));
        // The write's answer is decoded as a write before the read is sent.
        const QString echo = QStringLiteral("接收: \r\n00 06 00 0A 00 0%1").arg(stop->currentIndex());
        QTRY_VERIFY_WITH_TIMEOUT(m_Window->MonitorText().indexOf(echo, monitorBefore) >= 0, Deadline);
        stop->setCurrentIndex(stop->findText(QStringLiteral("1.0")));
        click(*m_Window, QStringLiteral("Command65"));
        QTRY_COMPARE_WITH_TIMEOUT(shown(QStringLiteral("usart_stop")), value, Deadline);
        m_StopBits = value;

        click(*m_Window, QStringLiteral("cmdClosePort"));
        QVERIFY(!m_Window->Comm()->PortOpen());
    }

    // The server goes away while the port is open: the window's lost-device path; a server that is back
    // gives the port again.
    void aServerThatGoesAwayIsALostDevice()
    {
        openPort(QStringLiteral("COM15"));
        QVERIFY2(m_Window->Comm()->PortOpen(), qPrintable(m_Window->MonitorText()));
        QSignalSpy lost(m_Window->Comm(), &cComm::OnPortLost);
        m_Server->kill();
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, Deadline);
        QVERIFY(!m_Window->Comm()->PortOpen());
        QVERIFY(m_Window->MonitorText().contains(QStringLiteral("设备已断开: COM15 (%1)").arg(m_Server->url(0))));

        // Away: opening says why, in the operator's words.
        const int before = m_Window->MonitorText().size();
        click(*m_Window, QStringLiteral("cmdOpenPort"));
        QVERIFY(!m_Window->Comm()->PortOpen());
        QVERIFY2(m_Window->MonitorText().mid(before).contains(QStringLiteral("设备服务器拒绝连接")),
                 qPrintable(m_Window->MonitorText().mid(before)));

        // Back on the same address: KT540_PORTS was read once.
        QVERIFY2(m_Server->restart(), qPrintable(m_Server->error()));
        click(*m_Window, QStringLiteral("cmdOpenPort"));
        QVERIFY2(m_Window->Comm()->PortOpen(), qPrintable(m_Window->MonitorText()));
        click(*m_Window, QStringLiteral("Command25"));
        QTRY_VERIFY_WITH_TIMEOUT(m_Window->MonitorText().mid(before).contains(QStringLiteral("接收: \r\n00 03 02 00 01")), Deadline);
    }

    // The window's scan tries COM15 rate by rate: over RFC 2217 each rate reaches the switch's line, so
    // the switch answers at its own rate only.
    void scansThroughTheServer()
    {
        if (m_Window->Comm()->PortOpen())
            click(*m_Window, QStringLiteral("cmdClosePort"));
        auto* scan = child<QPushButton>(*m_Window, QStringLiteral("Command1"));
        QVERIFY(scan->isEnabled());
        const QString before = m_Window->MonitorText();
        scan->click();
        QTRY_VERIFY_WITH_TIMEOUT(scan->isEnabled(), 60000);

        QStringList expected;
        for (int port = 1; port <= 14; ++port) { // nothing there: each fails at once
            expected << QStringLiteral("开始检测: COM-%1, 波特率 = 300").arg(port)
                     << QStringLiteral("完成检测: COM-%1, 波特率 = 300, 通讯超时").arg(port);
        }
        for (const int rate : {300, 600, 1200, 2400, 4800, 9600}) {
            expected << QStringLiteral("开始检测: COM-15, 波特率 = %1").arg(rate)
                     << QStringLiteral("完成检测: COM-15, 波特率 = %1, %2").arg(rate).arg(rate == 9600 ? "通讯正常" : "通讯超时");
        }
        expected << QStringLiteral("检测完成!");
        QCOMPARE(m_Window->MonitorText().mid(before.size()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), expected);
    }

private:
    QTemporaryDir m_Dir;
    SimProcess m_Sim;
    std::unique_ptr<Ser2NetProcess> m_Server;
    std::unique_ptr<frmMain> m_Window;
    QStringList m_Messages;
    QString m_StopBits = QStringLiteral("2.0"); // what the switch holds, as the last row left it
};

QTEST_MAIN(TestWindowNetwork)
#include "tst_window_network.moc"
