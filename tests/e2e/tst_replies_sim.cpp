// The window against the real kt540-sim over a pseudo-terminal: enter setup, read every setting of the
// window's frames for one channel, and write values and read them back.

#include "simprocess.h"
#include "windowcontrols.h"

#include <mainwindow/frmmain.h>
#include <windowkit/messages.h>
#include <scan/ccomm.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

constexpr int Deadline = 10000;
// The index in the window's channel list CHn, not a port number.
constexpr int Channel = 2; // "主口2"

// The switch as the test finds it: channel 2 and the switch-wide settings hold values that differ from
// the power-up ones, so a value shown can only have come from the switch.
const char* const StateJson = R"({
  "registers": {
    "0x000C": 2,
    "0x0016": 2,
    "0x0020": 1,
    "0x002A": 300,
    "0x0032": -5,
    "0x0033": 1,
    "0x0040": 1,
    "0x0041": 49664
  }
})";

} // namespace

// One simulator and one window serve all tests. initTestCase opens the port and brings the switch
// into setup mode once, and each later test relies on that. The reading test comes first because
// it expects the values of StateJson, which setsAndReadsBack overwrites.
class TestRepliesSim : public QObject
{
    Q_OBJECT

private:
    // The member hides the helper of the same name, so the call needs the leading colons.
    QString shown(const QString& name) const { return ::shown(*m_Window, name); }

    // A count and not a mere search, because the log already holds a line from the first start
    // when the switch is restarted.
    int powerOns() { return m_Sim.logLines().filter(QStringLiteral("power on")).size(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_Dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_Dir.path());
        Messages::SetPresenter([this](const Messages::Message& m) { m_Messages.push_back(m); });

        QFile state(m_Dir.filePath(QStringLiteral("switch.json")));
        QVERIFY(state.open(QIODevice::WriteOnly));
        state.write(StateJson);
        // Closing writes the buffered text to disk before the simulator reads it.
        state.close();
        QVERIFY2(m_Sim.start({QStringLiteral("--state"), state.fileName()}), qPrintable(m_Sim.error()));

        // The simulator's path is known only after its start, and the window must find the
        // variable when it is built, so this stands between the two.
        qputenv("KT540_PORTS", QByteArray("16=") + m_Sim.devicePath().toLocal8Bit());
        m_Window = std::make_unique<frmMain>();
        auto* ports = child<QComboBox>(*m_Window, QStringLiteral("ComboPort"));
        ports->setCurrentIndex(ports->findText(QStringLiteral("COM16")));
        click(*m_Window, QStringLiteral("cmdOpenPort"));
        QVERIFY2(m_Window->Comm()->PortOpen(), qPrintable(m_Window->MonitorText()));
        child<QComboBox>(*m_Window, QStringLiteral("CHn"))->setCurrentIndex(Channel);

        // Power the switch up and click "进入设置" within its two seconds, as the operator does.
        const int before = powerOns();
        m_Sim.restart();
        // The click has to wait for the new power-up, as the time for entering setup counts from
        // there.
        QTRY_VERIFY_WITH_TIMEOUT(powerOns() > before, Deadline);
        click(*m_Window, QStringLiteral("Command12"));
        QTRY_VERIFY_WITH_TIMEOUT(m_Sim.logContains(QStringLiteral("setup mode entered")), Deadline);
        // The simulator's log alone is not enough: the window must have received the answer too,
        // or it could still arrive during the first test.
        QTRY_VERIFY_WITH_TIMEOUT(m_Window->MonitorText().contains(QStringLiteral("接收: \r\n00 06 00 00 00 01")),
                                 Deadline);
    }

    void cleanupTestCase()
    {
        // The window goes before the simulator, so it cannot see its device disappear and add a
        // message to the list checked below.
        m_Window.reset();
        QVERIFY2(m_Sim.stop(), qPrintable(m_Sim.error()));
        QVERIFY(m_Messages.empty());
        Messages::SetPresenter({});
    }

    // The values follow from StateJson. The baud rate spans two registers, high word first: 1 *
    // 65536 + 49664 = 115200. The -5 shows that its register is taken as signed; unsigned it would
    // read 65531.
    void readsTheSwitchsSettings_data()
    {
        QTest::addColumn<QString>("readButton");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::newRow("baud rate") << "Command7" << "bt" << "115200";
        QTest::newRow("data overflow time") << "Command20" << "OverTimer" << "300";
        QTest::newRow("stop bits") << "Command65" << "usart_stop" << "2.0";
        QTest::newRow("byte length") << "Command35" << "BitLength" << "7b";
        QTest::newRow("parity") << "Command55" << "usart_PS" << "EVEN";
        QTest::newRow("work mode") << "Command25" << "work_mode" << "收完再发";
        QTest::newRow("slave no-data overflow time") << "Command10" << "tadjust" << "-5";
    }
    void readsTheSwitchsSettings()
    {
        QFETCH(QString, readButton);
        QFETCH(QString, control);
        QFETCH(QString, value);

        click(*m_Window, readButton);
        QTRY_COMPARE_WITH_TIMEOUT(shown(control), value, Deadline);
    }

    // The echo is the start of the switch's answer. A single write (06) repeats register and
    // value: 123 is 00 7B in register 00 2A. The write of several registers (10) returns only the
    // first register and their number, here two from 00 40, without the value.
    void setsAndReadsBack_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("setButton");
        QTest::addColumn<QString>("echo");
        QTest::addColumn<QString>("readButton");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("stop bits") << "usart_stop" << "0.5" << "Command64" << "00 06 00 0C 00 03" << "Command65"
                                   << "0.5";
        QTest::newRow("data overflow time") << "OverTimer" << "123" << "Command21" << "00 06 00 2A 00 7B"
                                            << "Command20" << "123";
        QTest::newRow("baud rate 57600 is 38400") << "bt" << "57600" << "Command6" << "00 10 00 40 00 02"
                                                  << "Command7" << "38400";
    }
    void setsAndReadsBack()
    {
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, setButton);
        QFETCH(QString, echo);
        QFETCH(QString, readButton);
        QFETCH(QString, readBack);

        // The name may belong to a list or a text field; when no list has it, the value goes into
        // the text field.
        if (auto* list = child<QComboBox>(*m_Window, control))
            list->setCurrentIndex(list->findText(value));
        else
            child<QLineEdit>(*m_Window, control)->setText(value);
        // The search starts at the monitor's present end, so the same echo from an earlier row
        // cannot pass for this one.
        const int monitorBefore = m_Window->MonitorText().size();
        click(*m_Window, setButton);
        // The write's answer is decoded as a write before the read is sent.
        QTRY_VERIFY_WITH_TIMEOUT(m_Window->MonitorText().indexOf(QStringLiteral("接收: \r\n") + echo, monitorBefore) >= 0,
                                 Deadline);

        click(*m_Window, readButton);
        QTRY_COMPARE_WITH_TIMEOUT(shown(control), readBack, Deadline);
    }

private:
    // Holds the settings and switch.json. Declared first, it is removed last, after the simulator
    // and the window.
    QTemporaryDir m_Dir;
    SimProcess m_Sim;
    std::unique_ptr<frmMain> m_Window;
    std::vector<Messages::Message> m_Messages;
};

QTEST_MAIN(TestRepliesSim)
#include "tst_replies_sim.moc"
