// Every command button of the window, clicked in the real window over the real serial library, puts
// its frame with the CRC on a pseudo-terminal; the far end checks it byte for byte. The expected
// frames carry CRCs worked out apart from the tool's codec.

#include "ptypair.h"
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

namespace {

// Milliseconds. This is an upper bound, not a pause: the wait ends as soon as enough bytes are in,
// so only a failing row takes this long.
constexpr int Deadline = 10000;
// Must agree with the "ComboPort=COM3" that frameOnTheWire applies: the number is published
// through KT540_PORTS and picked there by name.
constexpr int LinePort = 3;

} // namespace

// One pseudo-terminal serves all rows, while each row builds its own window, opens the port, sets
// the fields, clicks one button and compares what reaches the master side.
class TestCommandsWire : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_Line.isValid(), qPrintable(m_Line.error()));
        QVERIFY(m_SettingsDir.isValid());
        // Comes before any window is built, since setPath does not affect QSettings objects that
        // already exist.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_SettingsDir.path());
        qputenv("KT540_PORTS", QStringLiteral("%1=%2").arg(LinePort).arg(m_Line.slavePath()).toLocal8Bit());
        Messages::SetPresenter([this](const Messages::Message& m) { m_Messages << m.text; });
    }
    // The presenter captures `this`, so it is taken out before the test object goes away.
    void cleanupTestCase() { Messages::SetPresenter({}); }

    // Channel "主口2" for every row.
    void frameOnTheWire_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("wire");
        auto row = [](const char* name, const char* button, const QStringList& setup, const char* wire) {
            QTest::newRow(name) << button << setup << wire;
        };
        // Read as address 00, function 06 (write one register), register 0000, value 0001, then
        // the CRC with its low byte first.
        row("enter setup", "Command12", {}, "00 06 00 00 00 01 49 DB");
        row("read work mode", "Command25", {}, "00 03 00 33 00 01 75 D4");
        row("set work mode", "Command28", {"work_mode=收完再发"}, "00 06 00 33 00 01 B9 D4");
        row("read slave time-out", "Command10", {}, "00 03 00 32 00 01 24 14");
        // A negative value travels as 16-bit two's complement: 65536 - 5 = 65531 = FFFB.
        row("set slave time-out", "Command9", {"tadjust=-5"}, "00 06 00 32 FF FB 29 A7");
        row("read real-time temperature", "Command8", {}, "00 03 00 00 00 01 85 DB");
        row("read module temperature", "Command11", {}, "00 03 00 05 00 01 95 DA");
        row("auto-send on", "Command19", {}, "00 06 00 0A 00 01 69 D9");
        row("auto-send off", "Command22", {}, "00 06 00 0A 00 00 A8 19");
        row("read auto-send state", "Command2", {}, "00 03 00 0A 00 01 A5 D9");
        row("read auto-send interval", "Command26", {}, "00 03 00 0B 00 01 F4 19");
        // No setup here, so the 000A (10) is what the window holds when nobody has touched the
        // field; changing that initial value changes this frame and its CRC.
        row("set auto-send interval", "Command27", {}, "00 06 00 0B 00 0A 79 DE");
        row("read auto-send protocol", "Command24", {}, "00 03 00 0C 00 01 45 D8");
        row("set auto-send protocol", "Command3", {"protocol=协议2"}, "00 06 00 0C 00 01 89 D8");
        row("read id", "Command36", {}, "00 03 00 21 00 01 D5 D1");
        row("read stop bits", "Command65", {}, "00 03 00 0C 00 01 45 D8");
        row("set stop bits", "Command64", {"usart_stop=2.0"}, "00 06 00 0C 00 02 C9 D9");
        row("read parity", "Command55", {}, "00 03 00 16 00 01 64 1F");
        row("set parity", "Command60", {"usart_PS=EVEN"}, "00 06 00 16 00 02 E8 1E");
        row("read byte length", "Command35", {}, "00 03 00 20 00 01 84 11");
        row("set byte length", "Command34", {"BitLength=7b"}, "00 06 00 20 00 01 48 11");
        row("read overflow time", "Command20", {}, "00 03 00 2A 00 01 A4 13");
        row("set overflow time", "Command21", {"OverTimer=300"}, "00 06 00 2A 01 2C A9 9E");
        row("read baud", "Command7", {}, "00 03 00 40 00 02 C4 0E");
        // A baud rate takes two registers, high word first: 115200 = 0001 C200, hence function 10
        // with 2 registers and 4 data bytes.
        row("set baud", "Command6", {"bt=115200"}, "00 10 00 40 00 02 04 00 01 C2 00 F3 C3");
        // The "all" rows write one value to six channels in a single frame: 6 registers from 000A,
        // 0C = 12 data bytes. The third, 000C, is the one that "set stop bits" writes alone for
        // 主口2.
        row("all stop bits", "Command14", {"usart_stop=2.0"},
            "00 10 00 0A 00 06 0C 00 02 00 02 00 02 00 02 00 02 00 02 D9 55");
        row("all parity", "Command15", {"usart_PS=ODD"},
            "00 10 00 14 00 06 0C 00 01 00 01 00 01 00 01 00 01 00 01 8C 48");
        row("all byte length", "Command16", {"BitLength=8b"},
            "00 10 00 1E 00 06 0C 00 00 00 00 00 00 00 00 00 00 00 00 BE 83");
        row("all overflow time", "Command17", {"OverTimer=65535"},
            "00 10 00 28 00 06 0C FF FF FF FF FF FF FF FF FF FF FF FF 7C B4");
        // Two registers per channel make 0C registers and 18 (24) data bytes; 2000000 = 001E 8480,
        // and 主口2 starts at 003C + 4 = 0040, as in "set baud".
        row("all baud", "Command13", {"bt=2000000"},
            "00 10 00 3C 00 0C 18 00 1E 84 80 00 1E 84 80 00 1E 84 80 00 1E 84 80 00 1E 84 80 00 1E 84 80 DA D4");
    }
    void frameOnTheWire()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, setup);
        QFETCH(QString, wire);
        // The list outlives a row, so a message from an earlier one would otherwise fail this one.
        m_Messages.clear();
        frmMain window;
        window.show();
        QVERIFY(apply(window, {"ComboPort=COM3"}));
        window.findChild<QPushButton*>("cmdOpenPort")->click();
        QVERIFY2(window.Comm()->PortOpen(), qPrintable(window.MonitorText()));
        QVERIFY(apply(window, QStringList{"CHn=主口2"} + setup));
        // Drops whatever arrived before the click, so that the comparison starts at the command's
        // own first byte.
        m_Line.readMaster();

        auto* clicked = window.findChild<QPushButton*>(button);
        QVERIFY(clicked);
        clicked->click();

        const QByteArray expected = QByteArray::fromHex(wire.toLatin1());
        QByteArray arrived;
        // The condition is evaluated again and again, and each pass appends what has come since,
        // so a frame split over several reads is still put together.
        QTRY_VERIFY_WITH_TIMEOUT((arrived += m_Line.readMaster()).size() >= expected.size(), Deadline);
        QCOMPARE(arrived.toHex(' ').toUpper(), expected.toHex(' ').toUpper());
        // A command that sent the right frame but also raised a message to the operator fails
        // here.
        QCOMPARE(m_Messages, QStringList());
    }

private:
    PtyPair m_Line;
    QTemporaryDir m_SettingsDir;
    QStringList m_Messages;
};

QTEST_MAIN(TestCommandsWire)
#include "tst_commands_wire.moc"
