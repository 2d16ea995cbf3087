#include "fakeserial.h"

#include <scan/cautocomm.h>
#include <scan/ccomm.h>

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

using Module1::ByteArray;

Q_DECLARE_METATYPE(ByteArray)

namespace {

const QList<int> AllRates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};
const ByteArray Probe = {0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x84, 0x18};
const ByteArray ReadReply = {0x00, 0x03, 0x0A, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0xAA, 0xBB};

QString Start(int port, int rate)
{
    return QStringLiteral("start COM-%1 %2").arg(port).arg(rate);
}

QString End(int port, int rate, bool isOK)
{
    return QStringLiteral("end COM-%1 %2 %3").arg(port).arg(rate).arg(isOK ? "ok" : "timeout");
}

// The lines of tries at the given rates of one port that all go unanswered.
QStringList Silent(int port, const QList<int>& rates)
{
    QStringList lines;
    for (const int rate : rates)
        lines << Start(port, rate) << End(port, rate, false);
    return lines;
}

QStringList MissingPorts(int first, int last)
{
    QStringList lines;
    for (int port = first; port <= last; ++port)
        lines << Silent(port, {300});
    return lines;
}

QList<int> RatesBefore(int rate)
{
    return AllRates.mid(0, static_cast<int>(AllRates.indexOf(rate)));
}

QList<int> RatesAfter(int rate)
{
    return AllRates.mid(static_cast<int>(AllRates.indexOf(rate)) + 1);
}

// When the last byte of the longest answer can arrive: the probe and the answer on the line, with the
// device's turnaround between them.
int SlowestAnswerMs(int rate)
{
    const auto lineMs = [rate](int bytes) { return static_cast<int>(std::ceil(bytes * 10 * 1000.0 / rate)); };
    return lineMs(static_cast<int>(Probe.size())) + cAutoComm::DeviceTurnaroundMs +
           lineMs(static_cast<int>(ReadReply.size()));
}

// A device on a port that answers a probe sent at one rate, delayMs after the probe was written.
struct Device
{
    int port = 0;
    int rate = 0;
    int delayMs = 0;
    ByteArray reply;
};

// A scanner lent a port connection over the fake serial library and a timer. Run() plays the event loop
// on the fake clock: the connection's poll every 50 ms, the scanner's step when its timer runs out, and
// the devices' answers; nothing waits for real time.
struct ScanRig
{
    explicit ScanRig(std::set<int> ports, std::vector<Device> attached = {})
        : devices(std::move(attached))
    {
        serial.existingPorts = std::move(ports);
        // Connected ahead of the scanner, so it sees the state in which each announcement finds the scan.
        QObject::connect(&comm, &cComm::OnComm, &comm, [this] { modesAtAnnouncement.push_back(scanner.ScanMode()); });
        QObject::connect(&scanner, &cAutoComm::StartDetect, &scanner,
                         [this](std::int32_t port, std::int32_t rate) { lines << Start(port, rate); });
        QObject::connect(&scanner, &cAutoComm::EndDetect, &scanner,
                         [this](std::int32_t port, std::int32_t rate, bool isOK) { lines << End(port, rate, isOK); });
        QObject::connect(&scanner, &cAutoComm::RecvData, &scanner, [this](ByteArray& data, bool& isContinue) {
            received.push_back(data);
            isContinue = continueAfterReply;
        });
        QObject::connect(&scanner, &cAutoComm::AllOK, &scanner, [this] { ++allOK; });
        scanner.InitComm(&comm, &timer, Probe);
    }

    void Run(std::uint32_t firstPollAfterMs = cComm::PollIntervalMs)
    {
        scanner.StartAutoDetect();
        std::uint32_t stepDue = clock.now + static_cast<std::uint32_t>(timer.interval());
        std::uint32_t nextPoll = clock.now + firstPollAfterMs;
        const std::uint32_t deadline = clock.now + 10 * 60 * 1000;
        while (allOK == 0 && clock.now < deadline) {
            std::uint32_t next = nextPoll;
            if (timer.isActive())
                next = std::min(next, stepDue);
            if (answer)
                next = std::min(next, answer->first);
            clock.now = next;

            if (answer && answer->first == next) {
                if (serial.openPorts.count(answer->second.port))
                    serial.Serve(answer->second.reply);
                answer.reset();
            }
            if (nextPoll == next) {
                const auto announced = modesAtAnnouncement.size();
                comm.oTimer_Timer();
                nextPoll += cComm::PollIntervalMs;
                // An announcement that hands the scanner a reply restarts its timer.
                if (modesAtAnnouncement.size() != announced && scanner.ScanMode() == cAutoComm::ScanGotReply)
                    stepDue = next + static_cast<std::uint32_t>(timer.interval());
            }
            if (timer.isActive() && stepDue == next) {
                const auto sent = serial.written.size();
                scanner.oTimer_Timer();
                stepDue = next + static_cast<std::uint32_t>(timer.interval());
                if (serial.written.size() != sent)
                    DeviceHears();
            }
        }
    }

    void DeviceHears()
    {
        const int port = serial.CallsOf("sio_open").back().port;
        const long rate = PComm::RateOfCode(static_cast<int>(serial.CallsOf("sio_ioctl").back().a));
        for (const Device& d : devices) {
            if (d.port == port && d.rate == rate)
                answer = {clock.now + static_cast<std::uint32_t>(d.delayMs), d};
        }
    }

    FakeSerial serial;
    FakeClock clock;
    cComm comm{serial, clock};
    QTimer timer;
    cAutoComm scanner;
    std::vector<Device> devices;
    std::optional<std::pair<std::uint32_t, Device>> answer;

    QStringList lines;
    std::vector<ByteArray> received;
    std::vector<std::int32_t> modesAtAnnouncement;
    bool continueAfterReply = false;
    int allOK = 0;
};

} // namespace

class TestAutoComm : public QObject
{
    Q_OBJECT

private slots:
    // The reply wait, by rate, for the 8-byte probe: 24 bytes on the line (probe and an answer twice its
    // length) + 50 turnaround + 50 until read + 100 quiet + 50 until the poll sees it + 50 margin.
    void replyWait_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("300") << 300 << 1100;
        QTest::newRow("600") << 600 << 700;
        QTest::newRow("1200") << 1200 << 500;
        QTest::newRow("2400") << 2400 << 400;
        QTest::newRow("4800") << 4800 << 350;
        QTest::newRow("9600") << 9600 << 325;
        QTest::newRow("19200") << 19200 << 313;
        QTest::newRow("38400") << 38400 << 307;
        QTest::newRow("56000") << 56000 << 305;
        QTest::newRow("57600") << 57600 << 305;
        QTest::newRow("115200") << 115200 << 303;
    }
    void replyWait()
    {
        QFETCH(int, rate);
        QFETCH(int, waitMs);
        QCOMPARE(cAutoComm::ReplyWaitMs(Probe.size(), rate), waitMs);
    }

    void initAndStartSetTheLentObjects()
    {
        cAutoComm fresh;
        QCOMPARE(fresh.BaudList(), std::vector<std::int32_t>(AllRates.begin(), AllRates.end()));
        QCOMPARE(fresh.ScanMode(), std::int32_t(cAutoComm::ScanIdle));

        ScanRig rig({1});
        rig.comm.OpenComm(1, 9600, 1, 0);
        rig.timer.start(50);
        rig.scanner.InitComm(&rig.comm, &rig.timer, Probe);
        QVERIFY(!rig.comm.PortOpen());
        QVERIFY(!rig.timer.isActive());
        QCOMPARE(rig.timer.interval(), 300);
        QCOMPARE(rig.scanner.ProbeFrame(), Probe);
        QCOMPARE(rig.scanner.ScanMode(), std::int32_t(cAutoComm::ScanIdle));
        QCOMPARE(rig.scanner.ComPort(), 0);
        QCOMPARE(rig.scanner.BaudIdx(), -1);

        rig.scanner.oTimer_Timer();
        QVERIFY(rig.lines.isEmpty());

        rig.scanner.StartAutoDetect();
        QVERIFY(rig.timer.isActive());
        QCOMPARE(rig.timer.interval(), 300);
        QCOMPARE(rig.scanner.ScanMode(), std::int32_t(cAutoComm::ScanNext));
    }

    void missingPortGivesTwoLinesAndTheNextPortFollows()
    {
        ScanRig rig({2});
        rig.scanner.StartAutoDetect();

        rig.scanner.oTimer_Timer();
        QCOMPARE(rig.lines, Silent(1, {300}));
        QCOMPARE(rig.scanner.ScanMode(), std::int32_t(cAutoComm::ScanNext));
        QVERIFY(rig.timer.isActive());
        QCOMPARE(rig.timer.interval(), 10);

        rig.serial.ClearLog();
        rig.scanner.oTimer_Timer();
        QCOMPARE(rig.lines.mid(2), QStringList{Start(2, 300)});
        QCOMPARE(rig.serial.CallsOf("sio_open").size(), std::size_t(1));
        QCOMPARE(rig.serial.CallsOf("sio_open").front().port, 2);
        QCOMPARE(rig.serial.CallsOf("sio_ioctl").front().a, 5L); // 300 bit/s
        QCOMPARE(rig.serial.CallsOf("sio_ioctl").front().b, 3L); // 8 data bits, no parity, 1 stop bit
        QCOMPARE(rig.serial.written, std::vector<ByteArray>{Probe});
        QCOMPARE(rig.scanner.ScanMode(), std::int32_t(cAutoComm::ScanWait));
        QCOMPARE(rig.timer.interval(), cAutoComm::ReplyWaitMs(Probe.size(), 300));
    }

    // Nothing answers: every existing port is tried at every rate, 56000 (which the connection cannot set)
    // costs only that rate, and the scan stops after port 16 with the timer off at 10 ms.
    void scanWithoutAnswer_data()
    {
        QTest::addColumn<QList<int>>("ports");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("no port") << QList<int>{} << MissingPorts(1, 16);
        QTest::newRow("COM-1 silent") << QList<int>{1} << Silent(1, AllRates) + MissingPorts(2, 16);
        QTest::newRow("COM-4 and COM-16 silent") << QList<int>{4, 16}
                                                  << MissingPorts(1, 3) + Silent(4, AllRates) + MissingPorts(5, 15) +
                                                         Silent(16, AllRates);
    }
    void scanWithoutAnswer()
    {
        QFETCH(QList<int>, ports);
        QFETCH(QStringList, lines);
        ScanRig rig(std::set<int>(ports.begin(), ports.end()));
        rig.Run();

        QCOMPARE(rig.lines, lines);
        QCOMPARE(rig.allOK, 1);
        QVERIFY(rig.received.empty());
        QVERIFY(!rig.timer.isActive());
        QCOMPARE(rig.timer.interval(), 10);
        QCOMPARE(rig.scanner.ComPort(), 17);
        QVERIFY(!rig.comm.PortOpen());
        // Every rate but 56000 reaches the library on each existing port.
        QCOMPARE(rig.serial.CallsOf("sio_ioctl").size(), std::size_t(10) * static_cast<std::size_t>(ports.size()));
    }

    // The first answer ends the scan at exactly the try that drew it, even the slowest answer the
    // device may give, and whatever the bytes are.
    void deviceFoundAtItsRate_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<ByteArray>("reply");
        QTest::newRow("COM-3 9600 prompt") << 3 << 9600 << 5 << ReadReply;
        QTest::newRow("COM-3 9600 slowest") << 3 << 9600 << SlowestAnswerMs(9600) << ReadReply;
        QTest::newRow("COM-1 300 slowest") << 1 << 300 << SlowestAnswerMs(300) << ReadReply;
        QTest::newRow("COM-7 4800 slowest") << 7 << 4800 << SlowestAnswerMs(4800) << ReadReply;
        QTest::newRow("COM-2 57600 slowest") << 2 << 57600 << SlowestAnswerMs(57600) << ReadReply;
        QTest::newRow("COM-16 115200 slowest") << 16 << 115200 << SlowestAnswerMs(115200) << ReadReply;
        QTest::newRow("COM-5 2400 noise") << 5 << 2400 << 40 << ByteArray{0xFF, 0x00, 0x13};
    }
    void deviceFoundAtItsRate()
    {
        QFETCH(int, port);
        QFETCH(int, rate);
        QFETCH(int, delayMs);
        QFETCH(ByteArray, reply);
        ScanRig rig({port, 20}, {{port, rate, delayMs, reply}});
        rig.Run();

        const QStringList expected = MissingPorts(1, port - 1) + Silent(port, RatesBefore(rate)) +
                                     QStringList{Start(port, rate), End(port, rate, true)};
        QCOMPARE(rig.lines, expected);
        QCOMPARE(rig.received, std::vector<ByteArray>{reply});
        QCOMPARE(rig.scanner.RecvBuff(), reply);
        QCOMPARE(rig.allOK, 1);
        QCOMPARE(rig.scanner.ScanMode(), std::int32_t(cAutoComm::ScanGotReply));
        QVERIFY(!rig.timer.isActive());
        QCOMPARE(rig.timer.interval(), 300);
        QVERIFY(!rig.comm.PortOpen());
    }

    // A reply announced after its try has ended is credited to no try: announced between two tries or
    // inside the next try's wait, it is dropped, and the next try takes only its own answer.
    void lateReplyIsNotCredited_data()
    {
        QTest::addColumn<int>("firstPollAfterMs");
        QTest::addColumn<QList<int>>("answerDelays"); // at 1200 and 2400; -1: no answer
        QTest::addColumn<QList<int>>("modesAtAnnouncement");
        QTest::addColumn<QStringList>("lines");
        const QStringList wholeScan = Silent(1, AllRates) + MissingPorts(2, 16);
        const int next = cAutoComm::ScanNext;
        const int wait = cAutoComm::ScanWait;
        // The 1200 try sends at 2120 ms and times out at 2620; its answer is read at 2475 or 2500.
        QTest::newRow("between tries") << 25 << QList<int>{330, -1} << QList<int>{next} << wholeScan;
        QTest::newRow("in the next try's wait") << 50 << QList<int>{350, -1} << QList<int>{wait} << wholeScan;
        QTest::newRow("next try answers") << 50 << QList<int>{350, 30} << QList<int>{wait, wait}
                                          << Silent(1, RatesBefore(2400)) +
                                                 QStringList{Start(1, 2400), End(1, 2400, true)};
    }
    void lateReplyIsNotCredited()
    {
        QFETCH(int, firstPollAfterMs);
        QFETCH(QList<int>, answerDelays);
        QFETCH(QList<int>, modesAtAnnouncement);
        QFETCH(QStringList, lines);
        const ByteArray late = {0x11, 0x22, 0x33};
        const ByteArray own = {0x44, 0x55};
        std::vector<Device> devices{{1, 1200, answerDelays[0], late}};
        if (answerDelays[1] >= 0)
            devices.push_back({1, 2400, answerDelays[1], own});
        ScanRig rig({1}, devices);
        rig.Run(static_cast<std::uint32_t>(firstPollAfterMs));

        QCOMPARE(QList<int>(rig.modesAtAnnouncement.begin(), rig.modesAtAnnouncement.end()), modesAtAnnouncement);
        QCOMPARE(rig.lines, lines);
        QCOMPARE(rig.received, answerDelays[1] >= 0 ? std::vector<ByteArray>{own} : std::vector<ByteArray>{});
        QCOMPARE(rig.allOK, 1);
    }

    void ownerKeepsTheScanGoingAfterAReply()
    {
        ScanRig rig({2}, {{2, 9600, 20, ReadReply}});
        rig.continueAfterReply = true;
        rig.Run();

        const QStringList expected = MissingPorts(1, 1) + Silent(2, RatesBefore(9600)) +
                                     QStringList{Start(2, 9600), End(2, 9600, true)} + Silent(2, RatesAfter(9600)) +
                                     MissingPorts(3, 16);
        QCOMPARE(rig.lines, expected);
        QCOMPARE(rig.received, std::vector<ByteArray>{ReadReply});
        QCOMPARE(rig.allOK, 1);
        QCOMPARE(rig.timer.interval(), 10);
    }

    // Another receiver of the timer's tick that switches it off after the step does not stop the scan.
    void timerSwitchedOffByAnotherReceiverAfterTheStep()
    {
        ScanRig rig({1});
        rig.scanner.StartAutoDetect();
        rig.scanner.oTimer_Timer();
        QCOMPARE(rig.scanner.ScanMode(), std::int32_t(cAutoComm::ScanWait));
        rig.timer.stop();
        QCoreApplication::processEvents();
        QVERIFY(rig.timer.isActive());
        QCOMPARE(rig.timer.interval(), cAutoComm::ReplyWaitMs(Probe.size(), 300));
    }

    // A window event that runs inside a step may release the scanner: the step touches nothing after.
    void scannerReleasedInsideItsStep()
    {
        FakeSerial serial;
        serial.existingPorts = {1};
        FakeClock clock;
        cComm comm(serial, clock);
        QTimer timer;
        auto* scanner = new cAutoComm;
        scanner->InitComm(&comm, &timer, Probe);
        scanner->StartAutoDetect();
        QPointer<cAutoComm> watch(scanner);
        QTimer::singleShot(0, &comm, [scanner] { delete scanner; });

        watch->oTimer_Timer();
        QVERIFY(watch.isNull());
        QVERIFY(serial.CallsOf("sio_open").empty());
        QVERIFY(serial.written.empty());
    }
};

QTEST_GUILESS_MAIN(TestAutoComm)
#include "tst_cautocomm.moc"
