/*
 * Runs the port scan started by the hidden button on the window's real timers, against a fake
 * serial library and a fake clock. Timer1's tick reaches both the window's reply hand-over and the
 * scanner, and Qt calls receivers in the order they were connected, so the main test rearranges
 * the connections around the click that starts the scan. The monitor's text is the record each
 * complete scan is judged by, and the button being enabled again is the sign that it has ended.
 * Other cases repeat a scan in the same window and close the window in the middle of one.
 */
#include "windowfixture.h"

#include <scan/ccomm.h>

#include <QTimer>
#include <QtTest>

namespace {

// The order is made by connecting and disconnecting around the click, not by a setting in the
// window.
enum class TickOrder {
    WindowFirst,      // the window's reply hand-over receives Timer1's tick before the scanner
    WindowAfter,      // ... after the scanner
    StopperAfter,     // a receiver after the scanner switches Timer1 off on every tick
};

// The one frame a scan with an answer may write, compared byte for byte.
const Module1::ByteArray Probe = {0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};

// Two lines a port, both ends included: 1 to 6 gives twelve lines, for COM-1 to COM-6.
QStringList MissingPortLines(int first, int last)
{
    QStringList lines;
    for (int port = first; port <= last; ++port) {
        lines << QStringLiteral("开始检测: COM-%1, 波特率 = 300").arg(port)
              << QStringLiteral("完成检测: COM-%1, 波特率 = 300, 通讯超时").arg(port);
    }
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(TickOrder)

class TestScan : public QObject
{
    Q_OBJECT

private slots:
    // The scan runs on the window's real timers here: what is under test is how Timer1's tick reaches
    // its receivers. The fake clock follows the poll timer, so replies end after their quiet time.
    void scanFromTheHiddenButton_data()
    {
        QTest::addColumn<TickOrder>("order");
        QTest::addColumn<bool>("deviceOnCom7");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("intervalAfter");
        // A scan without an answer goes through all 16 ports, 33 lines with the closing one. An
        // answer on COM-7 ends it there, so nothing about COM-8 may follow.
        const QStringList none = MissingPortLines(1, 16) << QStringLiteral("检测完成!");
        const QStringList found = MissingPortLines(1, 6)
                                  << QStringLiteral("开始检测: COM-7, 波特率 = 300")
                                  << QStringLiteral("完成检测: COM-7, 波特率 = 300, 通讯正常")
                                  << QStringLiteral("检测完成!");
        const std::pair<const char*, TickOrder> orders[] = {
            {"window first", TickOrder::WindowFirst},
            {"window after scanner", TickOrder::WindowAfter},
            {"stopper after scanner", TickOrder::StopperAfter},
        };
        for (const auto& [name, order] : orders) {
            QTest::addRow("%s, no answer", name) << order << false << none << 10;
            QTest::addRow("%s, answer on COM-7", name) << order << true << found << 300;
        }
    }
    void scanFromTheHiddenButton()
    {
        QFETCH(TickOrder, order);
        QFETCH(bool, deviceOnCom7);
        QFETCH(QStringList, lines);
        QFETCH(int, intervalAfter);

        // Port 20 lies beyond the 16 scanned, so the fixture has a port while the scan still finds
        // none of its own.
        WindowFixture f(deviceOnCom7 ? std::set<int>{7, 20} : std::set<int>{20});
        frmMain& window = *f.window;
        QTimer* timer1 = window.ReplyTimer();
        // Without this the fake clock would stand still while the real poll timer runs, and a
        // reply's quiet time would never pass.
        QObject::connect(window.PollTimer(), &QTimer::timeout, &window, [&f] { f.clock.Elapse(cComm::PollIntervalMs); });
        if (deviceOnCom7)
            f.serial.Serve({0x00, 0x03, 0x02, 0x12, 0x34}); // read at the first poll of the first open port
        auto* command1 = f.child<QPushButton>("Command1");
        auto* bt = f.child<QComboBox>("bt");
        // Any entry but the first will do: the scan's reset of the list to entry 0 is checked
        // below and must be visible.
        bt->setCurrentIndex(3);
        const QString before = window.MonitorText();

        // The window's receiver is taken off before the click and put back after it, so it comes
        // behind the one the scan connects.
        if (order == TickOrder::WindowAfter)
            QVERIFY(QObject::disconnect(timer1, &QTimer::timeout, &window, &frmMain::Timer1_Timer));
        command1->click();
        if (order == TickOrder::WindowAfter)
            QObject::connect(timer1, &QTimer::timeout, &window, &frmMain::Timer1_Timer);
        // Connected last, this stops Timer1 after the scanner has had its tick; the scan must
        // still reach its end.
        if (order == TickOrder::StopperAfter)
            QObject::connect(timer1, &QTimer::timeout, &window, [timer1] { timer1->stop(); });

        QVERIFY(!command1->isEnabled());
        QCOMPARE(bt->currentIndex(), 0);
        QCOMPARE(window.RequestKind, std::int32_t(ReqScan));

        // Runs the event loop until the scan enables the button again, or fails after 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(command1->isEnabled(), 30000);
        QVERIFY(window.MonitorText().startsWith(before));
        QCOMPARE(window.MonitorText().mid(before.size()), lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        QVERIFY(!timer1->isActive());
        QCOMPARE(timer1->interval(), intervalAfter);
        QVERIFY(!window.Comm()->PortOpen());
        if (deviceOnCom7) {
            // The missing ports got no write at all: the probe went out once, to COM-7.
            QCOMPARE(f.serial.written, std::vector<Module1::ByteArray>{Probe});
            QCOMPARE(f.serial.CallsOf("sio_write").back().port, 7);
        }
        QVERIFY(f.messages.empty());
    }

    void secondScanAfterTheFirstHasEnded()
    {
        WindowFixture f({20});
        auto* command1 = f.child<QPushButton>("Command1");
        command1->click();
        QTRY_VERIFY_WITH_TIMEOUT(command1->isEnabled(), 30000);
        const QString afterFirst = f.window->MonitorText();

        // The second scan must start from COM-1 again and log the same 33 lines; only the text
        // added after the first is compared.
        command1->click();
        QTRY_VERIFY_WITH_TIMEOUT(command1->isEnabled(), 30000);
        const QStringList lines = MissingPortLines(1, 16) << QStringLiteral("检测完成!");
        QCOMPARE(f.window->MonitorText().mid(afterFirst.size()), lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }

    void closingTheWindowDuringAScan()
    {
        WindowFixture f({3, 20});
        f.child<QPushButton>("Command1")->click();
        // COM-3 exists here, so the window is closed while the scan is at a port it can open.
        // Closing must leave no port open and Timer1 stopped.
        QTRY_VERIFY_WITH_TIMEOUT(f.window->MonitorText().contains(QStringLiteral("COM-3, 波特率 = 300")), 30000);
        f.window->close();
        QVERIFY(f.serial.openPorts.empty());
        QVERIFY(!f.window->ReplyTimer()->isActive());
    }
};

QTEST_MAIN(TestScan)
#include "tst_scan.moc"
