/*
 * Drives the main window through its own buttons and lists against a fake serial library, and
 * checks what the user sees, what reaches the port and what is saved. A test builds a window over
 * a chosen set of ports, acts on controls found by name, then reads the fake's call log and
 * written bytes, the monitor text and the recorded messages. Windows and fakes are built anew for
 * each test, so the order of the tests does not matter to them. Losing a device takes two steps:
 * Unplug() on the fake, then a direct call of the oTimer_Timer() handler that notices it.
 */
#include "windowfixture.h"

#include <scan/ccomm.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QToolTip>
#include <QProcess>
#include <QtTest>

namespace {

// Returns only what was added to the monitor since before was read. If the old text is no longer a
// prefix, the marker comes back instead, so a startsWith() check on the result fails and prints
// the marker as the reason.
QString lastAppended(const QString& before, const QString& after)
{
    return after.startsWith(before) ? after.mid(before.size()) : QStringLiteral("<monitor rewritten>");
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name without that ending, which then runs once per row.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void listsPortsInOrderAndOpensTheChosenNumber()
    {
        // The numbers must come out in numeric order: sorted as text, COM12 would stand before
        // COM3.
        WindowFixture f({12, 1, 3});
        auto* ports = f.child<QComboBox>("ComboPort");
        QCOMPARE(ports->count(), 3);
        QCOMPARE(ports->itemText(0), QStringLiteral("COM1"));
        QCOMPARE(ports->itemText(1), QStringLiteral("COM3"));
        QCOMPARE(ports->itemText(2), QStringLiteral("COM12"));
        QCOMPARE(ports->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("/dev/fake12"));
        QVERIFY(f.serial.openPorts.empty());

        // Drops the calls made while the window was built, so the count below covers the click
        // alone.
        f.serial.ClearLog();
        // Index 2 is COM12. The port opened has to come from the entry, since neither the index 2
        // nor the position 3 is the number expected below.
        ports->setCurrentIndex(2);
        f.child<QPushButton>("cmdOpenPort")->click();
        QCOMPARE(f.serial.CallsOf("sio_open").size(), std::size_t(1));
        QCOMPARE(f.serial.CallsOf("sio_open").front().port, 12);
        QVERIFY(f.window->Comm()->PortOpen());
        QCOMPARE(f.window->Comm()->StopBitsCode(), std::int16_t(4));
        QVERIFY(!ports->isEnabled());
        QVERIFY(!f.child<QPushButton>("cmdOpenPort")->isEnabled());
        QVERIFY(f.child<QPushButton>("cmdClosePort")->isEnabled());
        QVERIFY(!f.child<QPushButton>("Command1")->isEnabled());
        // What is saved is the position in the list counted from 1, not the port number: index 2
        // is stored as "3", though the port is 12.
        QCOMPARE(WindowFixture::SavedComPort(), QStringLiteral("3"));
        QVERIFY(f.messages.empty());

        f.child<QPushButton>("cmdClosePort")->click();
        QVERIFY(!f.window->Comm()->PortOpen());
        QVERIFY(ports->isEnabled());
        QVERIFY(f.child<QPushButton>("Command1")->isEnabled());
    }

    void restoresTheSavedPosition_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<int>("index");
        // Positions are saved counting from 1, so "2" means index 1. With two ports, "3" would be
        // index 2, which does not exist, and so selects nothing (-1), as do zero, negative numbers
        // and text that is not a whole number.
        QTest::newRow("second of two") << "2" << 1;
        QTest::newRow("first") << "1" << 0;
        QTest::newRow("beyond the list") << "3" << -1;
        QTest::newRow("zero") << "0" << -1;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("text") << "COM2" << -1;
        QTest::newRow("fraction") << "1.5" << -1;
        // Twenty digits exceed even a 64-bit integer, so the conversion must fail rather than wrap
        // round to some position that exists.
        QTest::newRow("huge") << "99999999999999999999" << -1;
    }
    void restoresTheSavedPosition()
    {
        QFETCH(QString, saved);
        QFETCH(int, index);
        // The saved text goes in by pointer, so that noSavedPositionSelectsNothing() can leave it
        // out: nothing saved is a different case from a useless value.
        WindowFixture f({1, 2}, &saved);
        QCOMPARE(f.child<QComboBox>("ComboPort")->currentIndex(), index);
    }

    // A settings file that cannot be read as settings (garbage, a folder or a FIFO in its place, the FIFO
    // also as the fallback file beside the program's folder) must not stop or stall the window, and
    // opening a port still works.
    void damagedSettingsFileDoesNotStopTheWindow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("place");
        // %1 becomes the temporary folder and %2 the application name, so this pattern gives
        // folder/name/name.ini, and the fallback pattern below gives folder/name.ini.
        QTest::newRow("garbage") << "garbage" << "%1/%2/%2.ini";
        QTest::newRow("folder") << "folder" << "%1/%2/%2.ini";
        QTest::newRow("fifo") << "fifo" << "%1/%2/%2.ini";
        QTest::newRow("fifo as the fallback file") << "fifo" << "%1/%2.ini";
    }
    void damagedSettingsFileDoesNotStopTheWindow()
    {
        QFETCH(QString, kind);
        QFETCH(QString, place);
        QTemporaryDir dir;
        // Must come before the window is built, because QSettings objects that already exist keep
        // their old path. It also keeps the test away from the user's real settings.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        const QString name = AppSettings::ApplicationName();
        const QString file = place.arg(dir.path(), name);
        // For "folder" the settings path itself becomes a directory. For the other kinds only its
        // parent is made, which for the fallback row is the temporary folder that already exists.
        QVERIFY(QDir().mkpath(kind == "folder" ? file : QFileInfo(file).path()));
        if (kind == "garbage") {
            QFile garbage(file);
            QVERIFY(garbage.open(QIODevice::WriteOnly));
            // The length is passed because the data starts with a zero byte: read as a C string it
            // would be empty. Repeated 1000 times, the 24 bytes make 24,000.
            garbage.write(QByteArray("\x00\xff[Config\nComPort=\x01\x02\n=\n[[[\n", 24).repeated(1000));
        }
        // Opening a FIFO for reading normally blocks until someone opens it for writing, which is
        // how a settings file could stall the window. An exit code of 0 shows that mkfifo was
        // found and worked.
        if (kind == "fifo")
            QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {file}), 0);

        // Built by hand instead of through WindowFixture, as the damaged file must be in place
        // first. The fakes are declared before the window, so they are destroyed after it.
        FakeSerial serial;
        FakeClock clock;
        serial.existingPorts = {1, 2};
        std::vector<Messages::Message> messages;
        Messages::SetPresenter([&messages](const Messages::Message& m) { messages.push_back(m); });
        frmMain window(serial, clock);
        auto* ports = window.findChild<QComboBox*>(QStringLiteral("ComboPort"));
        QCOMPARE(ports->count(), 2);
        QCOMPARE(ports->currentIndex(), -1);
        ports->setCurrentIndex(1);
        window.findChild<QPushButton*>(QStringLiteral("cmdOpenPort"))->click();
        QVERIFY(window.Comm()->PortOpen());
        QVERIFY(messages.empty());
        // The presenter refers to the local vector, so it has to be taken out before that vector
        // is gone.
        Messages::SetPresenter({});
        // What is in the file's place is left as it was, not replaced by a new settings file.
        if (kind != "garbage")
            QVERIFY(QFileInfo(file).exists() && !QFileInfo(file).isFile());
    }

    void noSavedPositionSelectsNothing()
    {
        WindowFixture f({1, 2});
        QCOMPARE(f.child<QComboBox>("ComboPort")->currentIndex(), -1);
    }

    void noPortsWarnsOnceAndOpenDoesNothing()
    {
        WindowFixture f(std::set<int>{});
        // The warning comes while the window is being built, so it is recorded before anything is
        // clicked. The click further down must not add a second one.
        QCOMPARE(f.messages.size(), std::size_t(1));
        QCOMPARE(f.messages[0].text, QStringLiteral("未发现串口!"));
        QCOMPARE(f.messages[0].title, QStringLiteral("警告"));
        QCOMPARE(f.messages[0].icon, QMessageBox::Information);
        QCOMPARE(f.child<QComboBox>("ComboPort")->count(), 0);

        f.serial.ClearLog();
        f.child<QPushButton>("cmdOpenPort")->click();
        QVERIFY(f.serial.CallsOf("sio_open").empty());
        QCOMPARE(f.messages.size(), std::size_t(1));
    }

    void failedOpenKeepsClosedStateSavesPositionAndLogsWhy()
    {
        WindowFixture f({1, 2});
        // Makes the fake's sio_open return this code, so the window goes through its real path for
        // a refused port.
        f.serial.fail["sio_open"] = PComm::SIO_NOACCESS;
        const QString before = f.window->MonitorText();
        f.child<QComboBox>("ComboPort")->setCurrentIndex(1);
        f.child<QPushButton>("cmdOpenPort")->click();

        QVERIFY(!f.window->Comm()->PortOpen());
        QVERIFY(f.child<QPushButton>("cmdOpenPort")->isEnabled());
        QVERIFY(!f.child<QPushButton>("cmdClosePort")->isEnabled());
        QVERIFY(!f.child<QPushButton>("Command1")->isEnabled());
        // The position is saved even though the open failed: index 1 is stored as "2".
        QCOMPARE(WindowFixture::SavedComPort(), QStringLiteral("2"));
        QVERIFY(f.messages.empty());
        const QString line = lastAppended(before, f.window->MonitorText());
        QVERIFY2(line.startsWith(QStringLiteral("打开串口失败: COM2 (/dev/fake2), ")), qPrintable(line));
        // For a refused access the reason has to mention dialout, the group that owns serial
        // devices on many Linux systems.
        QVERIFY2(line.contains(QStringLiteral("dialout")), qPrintable(line));
        QVERIFY(line.endsWith(QStringLiteral("\r\n")));
        // Together with the check above, this proves the report is a single line: its one CR LF is
        // the one at the end.
        QCOMPARE(line.count(QStringLiteral("\r\n")), 1);
    }

    void sendWithPortClosedShowsMessageAndLogsNothing()
    {
        WindowFixture f({1});
        const QString before = f.window->MonitorText();
        f.window->SendHexCommand(QStringLiteral("00 03 00 0C 00 01"));
        QCOMPARE(f.messages.size(), std::size_t(1));
        QCOMPARE(f.messages[0].text, QStringLiteral("串口未打开!"));
        QCOMPARE(f.messages[0].icon, QMessageBox::Information);
        QCOMPARE(f.window->MonitorText(), before);
        QVERIFY(f.serial.written.empty());
    }

    void sendWritesFrameWithCrcAndLogsIt()
    {
        WindowFixture f({1});
        f.OpenPort();
        const QString before = f.window->MonitorText();
        f.window->SendHexCommand(QStringLiteral("00 03 00 0C 00 01"));
        QCOMPARE(f.serial.written.size(), std::size_t(1));
        // Six bytes are given as text and eight are written: the last two, 45 D8, are the CRC
        // added by the window. The monitor must show the same eight, so the log matches what was
        // sent.
        QCOMPARE(f.serial.written[0], (std::vector<std::uint8_t>{0x00, 0x03, 0x00, 0x0C, 0x00, 0x01, 0x45, 0xD8}));
        QCOMPARE(f.window->MonitorText(), before + QStringLiteral("发送: \r\n00 03 00 0C 00 01 45 D8\r\n"));
    }

    void clearLeavesOneBlankBeforeTheNextLine()
    {
        WindowFixture f({1});
        f.OpenPort();
        f.child<QPushButton>("Command23")->click();
        // Clearing leaves a single space, not an empty text. The next line is added straight after
        // it and therefore starts with that space.
        QCOMPARE(f.window->MonitorText(), QStringLiteral(" "));
        f.window->SendHexCommand(QStringLiteral("00 06 00 00 00 01"));
        QCOMPARE(f.window->MonitorText(), QStringLiteral(" 发送: \r\n00 06 00 00 00 01 49 DB\r\n"));
    }

    void monitorGrowsByExactlyEachLine()
    {
        WindowFixture f({1});
        // Starts from whatever the window wrote while being built, so the test does not depend on
        // that text.
        QString expected = f.window->MonitorText();
        for (int i = 0; i < 50; ++i) {
            const QString line = QStringLiteral("line %1").arg(i);
            f.window->AppendMonitor(line);
            expected += line + QStringLiteral("\r\n");
        }
        QCOMPARE(f.window->MonitorText(), expected);
    }

    void baudList57600ShowsAs38400()
    {
        WindowFixture f({1});
        auto* bt = f.child<QComboBox>("bt");
        bt->setCurrentIndex(8);
        QCOMPARE(bt->currentText(), QStringLiteral("38400"));
        bt->setCurrentIndex(9);
        QCOMPARE(bt->currentText(), QStringLiteral("115200"));
    }

    void closingTheWindowClosesThePort()
    {
        WindowFixture f({1});
        f.OpenPort();
        QVERIFY(f.serial.openPorts.count(1));
        // close() leaves the window object alive, so the port has to be released by the closing
        // itself and not by a destructor.
        f.window->close();
        QVERIFY(f.serial.openPorts.empty());
        QVERIFY(!f.serial.CallsOf("sio_close").empty());
    }

    void deviceLostDuringAScanLeavesTheScanButtonOff()
    {
        WindowFixture f({1});
        auto* scan = f.child<QPushButton>("Command1");
        scan->click();
        QVERIFY(!scan->isEnabled());
        // The port may open only after click() has returned, so this keeps processing events for
        // up to five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(f.window->Comm()->PortOpen(), 5000);
        f.serial.Unplug();
        f.window->Comm()->oTimer_Timer();
        QVERIFY(!f.window->Comm()->PortOpen());
        // Closing the port with cmdClosePort turns this button back on, as the first test shows.
        // Losing the device during a scan also closes the port but must leave the button off.
        QVERIFY(!scan->isEnabled());
    }

    // A tooltip shows over a control that the layout gives one, and over nothing else: the frame
    // "字节长度" has one for its own area, not for the buttons inside it.
    void tooltipsOnlyWhereTheLayoutGivesOne_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QPoint>("where"); // null: the control's centre
        QTest::addColumn<QString>("tip");
        const QString allSet = QStringLiteral("选择参数后点击可一次性设置所有口的参数");
        QTest::newRow("Frame4, its own area") << "Frame4" << QPoint(60, 8) << "(-12.8-12.7)";
        // Qt hands a tooltip request that a widget does not take on to its parent, so the frame's
        // own text could appear over this button. The empty text expected here rules that out.
        QTest::newRow("Frame4's set button") << "Command34" << QPoint() << "";
        QTest::newRow("Frame4's read button") << "Command35" << QPoint() << "";
        QTest::newRow("Frame4's list") << "BitLength" << QPoint() << "可选5~8位";
        QTest::newRow("Frame4's ALL SET") << "Command16" << QPoint() << allSet;
        QTest::newRow("button in a frame without one") << "Command21" << QPoint() << "";
        QTest::newRow("button on the window") << "Command12" << QPoint()
                                              << "设备上电2秒内发送可进入设置模式，设置完成后重启模块即可正常工作";
        QTest::newRow("monitor") << "txtMonitor" << QPoint() << "";
    }
    void tooltipsOnlyWhereTheLayoutGivesOne()
    {
        QFETCH(QString, control);
        QFETCH(QPoint, where);
        QFETCH(QString, tip);

        WindowFixture f;
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QWidget* widget = f.child(control.toLatin1().constData());
        QVERIFY(widget);
        // QPoint(0, 0) also counts as null, so a row cannot ask for the top left pixel.
        const QPoint point = where.isNull() ? widget->rect().center() : where;
        // The tooltip is shared by the whole application, so one left from an earlier row has to
        // be dismissed first.
        QToolTip::hideText();
        QHelpEvent request(QEvent::ToolTip, point, widget->mapToGlobal(point));
        QApplication::sendEvent(widget, &request);
        // The text counts only while a tooltip is visible; with none showing, the result is empty
        // and matches the rows that expect "".
        QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), tip);
        QToolTip::hideText();
    }

    void unpluggedDeviceClosesThePortAndSaysSo()
    {
        WindowFixture f({1});
        f.OpenPort();
        const QString before = f.window->MonitorText();
        f.serial.Unplug();
        // Called directly, so the loss is noticed at once without waiting for the timer.
        f.window->Comm()->oTimer_Timer();
        QVERIFY(!f.window->Comm()->PortOpen());
        QVERIFY(f.child<QPushButton>("cmdOpenPort")->isEnabled());
        QVERIFY(!f.child<QPushButton>("cmdClosePort")->isEnabled());
        const QString line = lastAppended(before, f.window->MonitorText());
        QVERIFY2(line.startsWith(QStringLiteral("设备已断开: COM1")), qPrintable(line));

        // After the loss, sending must be refused just as if the port had not been opened, and
        // nothing may reach the fake.
        f.window->SendHexCommand(QStringLiteral("00 03 00 0C 00 01"));
        QCOMPARE(f.messages.back().text, QStringLiteral("串口未打开!"));
        QVERIFY(f.serial.written.empty());
    }
};

// Supplies main() with the QApplication that widgets need. The .moc file is included below because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
