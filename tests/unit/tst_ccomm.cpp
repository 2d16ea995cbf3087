/*
 * Checks how cComm opens, reads, writes and closes a port, with a fake serial library and a fake
 * clock in place of hardware and real time. A test serves bytes to the library, Tick() moves the
 * clock and runs one poll, and the poll collects the bytes. Once the line has been quiet for more
 * than 100 ms the connection emits OnComm, and GetData() hands out the collection. The event loop
 * is not run here, so a started QTimer shows only whether polling is switched on. Library calls
 * are logged in order, and ClearLog() separates the calls under test from the preparation.
 */
#include "fakeserial.h"
#include "frametext.h"

#include <scan/ccomm.h>

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <numeric>

using Module1::ByteArray;

// Lets the port list test pass std::set<int> through addColumn and QFETCH.
Q_DECLARE_METATYPE(std::set<int>)

namespace {

// A port connection over the fake library and clock, polled by hand. Ports 1, 3 and 12 exist.
struct Rig
{
    // The timer is handed over before any open, because OpenComm starts it and a refused open
    // stops it.
    Rig()
    {
        serial.existingPorts = {1, 3, 12};
        comm.InitObject(&timer);
    }

    // One poll tick, ms after the previous one.
    void Tick(std::uint32_t ms = cComm::PollIntervalMs)
    {
        // The clock moves before the poll, so bytes served ahead of Tick(80) count as read 80 ms
        // after the previous poll. Tick(0) polls without letting time pass.
        clock.Elapse(ms);
        comm.oTimer_Timer();
    }

    // The names of the logged library calls, oldest first, so a test can compare a whole sequence
    // at once.
    QStringList Ops() const
    {
        QStringList ops;
        for (const auto& call : serial.calls)
            ops << QString::fromStdString(call.op);
        return ops;
    }

    // The order of these members matters. The connection closes its port and stops its timer when
    // destroyed, so the library, clock and timer are declared before it and outlive it. The spies
    // come last because they attach to the connection.
    FakeSerial serial;
    FakeClock clock;
    QTimer timer;
    cComm comm{serial, clock};
    QSignalSpy replies{&comm, &cComm::OnComm};
    QSignalSpy lost{&comm, &cComm::OnPortLost};
};

// Test bytes whose order can be checked: with seed 1 they run 1, 8, 15 and so on. Since 251 is
// prime, the sequence repeats only after 251 bytes, so a lost or swapped piece shows unless the
// shift is a multiple of 251.
ByteArray Pattern(std::size_t count, int seed = 1)
{
    ByteArray bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(seed)) % 251);
    return bytes;
}

} // namespace

class TestCComm : public QObject
{
    Q_OBJECT

private slots:
    // The timer arrives already running, to show that InitObject stops it and sets the poll
    // interval, and that only the open starts it again. The inner block destroys the connection
    // while timer and library live on, so the effects of its destructor can be seen: polling is
    // off and the port is closed.
    void initObjectTakesOverTheTimer()
    {
        FakeSerial serial;
        FakeClock clock;
        QTimer timer;
        timer.setInterval(0);
        timer.start();
        {
            cComm comm(serial, clock);
            comm.InitObject(&timer);
            QVERIFY(!timer.isActive());
            QCOMPARE(timer.interval(), cComm::PollIntervalMs);
            serial.existingPorts = {1};
            QCOMPARE(comm.OpenComm(1, 9600, 1, 0), std::int32_t(cComm::OpenOk));
            QVERIFY(timer.isActive());
        }
        QVERIFY(!timer.isActive());
        QVERIFY(serial.openPorts.empty());
    }

    void openConfiguresTheLineInOrder()
    {
        Rig r;
        QCOMPARE(r.comm.OpenComm(3, 9600, 1, 0), std::int32_t(cComm::OpenOk));
        QVERIFY(r.comm.PortOpen());
        QVERIFY(r.timer.isActive());
        QCOMPARE(r.timer.interval(), 50);

        // The write timeout comes last, after the rate has been read back, and no step may be left
        // out or moved.
        const QStringList expected = {"sio_open", "sio_ioctl",   "sio_flowctrl",        "sio_DTR",
                                      "sio_RTS",  "sio_getbaud", "sio_SetWriteTimeouts"};
        QCOMPARE(r.Ops(), expected);
        for (const auto& call : r.serial.calls)
            QCOMPARE(call.port, 3);
        // The library takes codes, not plain values: 12 stands for 9600 bit/s, and 7 is 3 for 8
        // data bits plus 4 for two stop bits.
        const auto ioctl = r.serial.CallsOf("sio_ioctl").front();
        QCOMPARE(ioctl.a, 12L);
        QCOMPARE(ioctl.b, 7L);
        QCOMPARE(r.serial.CallsOf("sio_flowctrl").front().a, 0L);
        QCOMPARE(r.serial.CallsOf("sio_DTR").front().a, 1L);
        QCOMPARE(r.serial.CallsOf("sio_RTS").front().a, 1L);
        QCOMPARE(r.serial.writeTimeout, 100u);
    }

    // The mode is a sum: 3 for 8 data bits, 4 more for two stop bits, 8 more for odd or 24 more
    // for even parity. One stop bit with even parity gives 3 + 0 + 24 = 27. A choice outside the
    // known ones adds what the connection already holds, which is 0 on a new one.
    void lineModeOfStopBitAndParity_data()
    {
        QTest::addColumn<int>("stopBit");
        QTest::addColumn<int>("parity");
        QTest::addColumn<long>("mode");
        QTest::newRow("one stop bit, none") << 0 << 0 << 3L;
        QTest::newRow("two stop bits, none") << 1 << 0 << 7L;
        QTest::newRow("one stop bit, odd") << 0 << 1 << 11L;
        QTest::newRow("one stop bit, even") << 0 << 2 << 27L;
        QTest::newRow("unknown choices keep the defaults") << 2 << 5 << 3L;
    }
    void lineModeOfStopBitAndParity()
    {
        QFETCH(int, stopBit);
        QFETCH(int, parity);
        QFETCH(long, mode);
        Rig r;
        QCOMPARE(r.comm.OpenComm(1, 9600, stopBit, parity), std::int32_t(cComm::OpenOk));
        QCOMPARE(r.serial.CallsOf("sio_ioctl").front().b, mode);
    }

    // The codes outlive CloseComm. The first open leaves 4 for the stop bits and 24 for the
    // parity, and the second, with two unknown choices, reuses them: 3 + 4 + 24 = 31.
    void unknownChoicesKeepThePreviousCodes()
    {
        Rig r;
        QCOMPARE(r.comm.OpenComm(1, 9600, 1, 2), std::int32_t(cComm::OpenOk));
        r.comm.CloseComm();
        r.serial.ClearLog();
        QCOMPARE(r.comm.OpenComm(1, 9600, 2, 5), std::int32_t(cComm::OpenOk));
        QCOMPARE(r.serial.CallsOf("sio_ioctl").front().b, 31L);
    }

    // The rate is looked up before the library is called, but the other settings are stored all
    // the same: port 12 and the new stop and parity codes replace the old ones, and the baud code
    // becomes -1. The timer still runs from the earlier open, whereas a refusal by the library
    // stops it.
    void rateNotInTheTableOpensNothing()
    {
        Rig r;
        QCOMPARE(r.comm.OpenComm(1, 9600, 0, 0), std::int32_t(cComm::OpenOk));
        r.comm.CloseComm();
        r.serial.ClearLog();

        QCOMPARE(r.comm.OpenComm(12, 56000, 1, 2), std::int32_t(cComm::OpenRateUnknown));
        QCOMPARE(r.comm.PortNo(), 12);
        QCOMPARE(r.comm.BaudCode(), std::int16_t(-1));
        QCOMPARE(r.comm.StopBitsCode(), std::int16_t(4));
        QCOMPARE(r.comm.ParityCode(), std::int16_t(24));
        QVERIFY(r.serial.calls.empty());
        QVERIFY(r.timer.isActive());
        QVERIFY(!r.comm.PortOpen());
    }

    // The open state is checked before any argument is stored. Otherwise PortNo() would say 12
    // while the line in use is still port 3.
    void openOnAnOpenConnectionChangesNothing()
    {
        Rig r;
        QCOMPARE(r.comm.OpenComm(3, 9600, 1, 0), std::int32_t(cComm::OpenOk));
        r.serial.ClearLog();
        QCOMPARE(r.comm.OpenComm(12, 300, 0, 2), std::int32_t(cComm::OpenAlreadyOpen));
        QVERIFY(r.serial.calls.empty());
        QCOMPARE(r.comm.PortNo(), 3);
        QCOMPARE(r.comm.BaudCode(), std::int16_t(12));
        QCOMPARE(r.comm.StopBitsCode(), std::int16_t(4));
        QCOMPARE(r.comm.ParityCode(), std::int16_t(0));
        QVERIFY(r.comm.PortOpen());
        QVERIFY(r.timer.isActive());
    }

    void refusedOpenLeavesThePortClosed_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("refusing");
        QTest::addColumn<int>("code");
        QTest::newRow("no such port") << 2 << "sio_open" << int(PComm::SIO_BADPORT);
        QTest::newRow("port in use") << 1 << "sio_open" << int(PComm::SIO_INUSE);
        QTest::newRow("rate or mode refused") << 1 << "sio_ioctl" << int(PComm::SIO_BADPARM);
        QTest::newRow("flow control refused") << 1 << "sio_flowctrl" << int(PComm::SIO_IOERROR);
        QTest::newRow("DTR refused") << 1 << "sio_DTR" << int(PComm::SIO_IOERROR);
        QTest::newRow("RTS refused") << 1 << "sio_RTS" << int(PComm::SIO_DEVICEGONE);
    }
    void refusedOpenLeavesThePortClosed()
    {
        QFETCH(int, port);
        QFETCH(QString, refusing);
        QFETCH(int, code);
        Rig r;
        // Port 2 is missing from the fake library, which refuses it by itself. Only the rows on
        // port 1 need a failure planted in the named call.
        if (port == 1)
            r.serial.fail[refusing.toStdString()] = code;
        // Started by hand, since a stopped timer would prove nothing about the failed open.
        r.timer.start();

        QCOMPARE(r.comm.OpenComm(port, 9600, 1, 0), std::int32_t(cComm::OpenFailed));
        QVERIFY(!r.comm.PortOpen());
        QVERIFY(!r.timer.isActive());
        QVERIFY(r.serial.openPorts.empty());
        QCOMPARE(r.comm.LastOpenError(), code);
        // The steps stop at the refused one, and the port is closed right after it.
        const auto ops = r.Ops();
        // Even a refused sio_open is followed by sio_close, and LastOpenError() still holds the
        // code of the refused step after that close.
        QCOMPARE(ops.mid(ops.size() - 2), QStringList({refusing, "sio_close"}));
        QCOMPARE(r.serial.calls.back().port, port);
    }

    // A slow line gets more time: 1707 ms at 300 bit/s against 512 ms at 9600, and 921600 does not
    // go below 512. A reported rate of 0 must lead to the same timeout as the -1 row of the same
    // rate.
    void sendDataWritesUnderATemporaryTimeout_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<long>("reported");
        QTest::addColumn<std::uint32_t>("temporary");
        QTest::newRow("9600") << 9600 << -1L << 512u;
        QTest::newRow("300") << 300 << -1L << 1707u;
        QTest::newRow("921600") << 921600 << -1L << 512u;
        QTest::newRow("reported rate 0 at 9600") << 9600 << 0L << 512u;
        QTest::newRow("reported rate 0 at 300") << 300 << 0L << 1707u;
    }
    void sendDataWritesUnderATemporaryTimeout()
    {
        QFETCH(int, rate);
        QFETCH(long, reported);
        QFETCH(std::uint32_t, temporary);
        Rig r;
        // Set before the open, because that is when the connection asks for the rate.
        r.serial.reportedBaud = reported;
        QCOMPARE(r.comm.OpenComm(1, rate, 1, 0), std::int32_t(cComm::OpenOk));
        QCOMPARE(r.serial.writeTimeout, 100u);
        // A value other than the 100 set by the open shows that SendData puts back the timeout it
        // found, not a fixed one.
        r.serial.writeTimeout = 777;
        QSignalSpy sent(&r.comm, &cComm::OnSend);

        const ByteArray frame = {0x00, 0x03, 0x00, 0x0C, 0x00, 0x01, 0x45, 0xD8};
        r.comm.SendData(frame);
        QCOMPARE(r.serial.written, std::vector<ByteArray>{frame});
        QCOMPARE(r.serial.timeoutsAtWrite, std::vector<std::uint32_t>{temporary});
        QCOMPARE(r.serial.writeTimeout, 777u);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.front().front().value<ByteArray>(), frame);
    }

    // Counted from the first read, the second comes at 80 ms, a gap too short to split the reply.
    // The two polls that follow end at 180 ms, exactly 100 ms of quiet, which is not enough; one
    // more millisecond ends the reply. Further polls must not announce it again.
    void bytesAt0And80msAreOneReply()
    {
        Rig r;
        QCOMPARE(r.comm.OpenComm(1, 9600, 1, 0), std::int32_t(cComm::OpenOk));
        r.serial.Serve({1, 2, 3});
        r.Tick();
        r.serial.Serve({4, 5});
        r.Tick(80);
        for (int i = 0; i < 2; ++i)
            r.Tick();
        QCOMPARE(r.replies.count(), 0);
        r.Tick(1);
        QCOMPARE(r.replies.count(), 1);
        QCOMPARE(Hex(r.comm.GetData()), Hex((ByteArray{1, 2, 3, 4, 5})));
        for (int i = 0; i < 5; ++i)
            r.Tick();
        QCOMPARE(r.replies.count(), 1);
    }

    // The quiet time must exceed 100 ms, also where the 32-bit clock passes 2^31 or wraps. From
    // 0xFFFFFFD0, 101 ms later the clock shows 0x35, and only an unsigned difference still gives
    // 101.
    void quietTimeEndsAReply_data()
    {
        QTest::addColumn<std::uint32_t>("start");
        QTest::addColumn<std::uint32_t>("quiet");
        QTest::addColumn<bool>("announced");
        QTest::newRow("exactly 100 ms") << 1000u << 100u << false;
        QTest::newRow("101 ms") << 1000u << 101u << true;
        QTest::newRow("past 2^31, 100 ms") << 0x7FFFFFD0u << 100u << false;
        QTest::newRow("past 2^31, 101 ms") << 0x7FFFFFD0u << 101u << true;
        QTest::newRow("across the wrap, 100 ms") << 0xFFFFFFD0u << 100u << false;
        QTest::newRow("across the wrap, 101 ms") << 0xFFFFFFD0u << 101u << true;
    }
    void quietTimeEndsAReply()
    {
        QFETCH(std::uint32_t, start);
        QFETCH(std::uint32_t, quiet);
        QFETCH(bool, announced);
        Rig r;
        r.clock.now = start;
        QCOMPARE(r.comm.OpenComm(1, 9600, 1, 0), std::int32_t(cComm::OpenOk));
        r.serial.Serve({0x11});
        // Reads the byte at the start time itself, so the next tick's length is exactly the quiet
        // time.
        r.Tick(0);
        QCOMPARE(r.replies.count(), 0);
        r.Tick(quiet);
        QCOMPARE(r.replies.count(), announced ? 1 : 0);
        QCOMPARE(r.comm.RxIdle(), announced);
    }

    // An empty collection still yields one element: 0 at first, later the first byte of the last
    // collection, here 7, however often it is asked for. The length of the result therefore cannot
    // tell whether anything came; DataLen() can.
    void getDataWithNothingCollectedReturnsOneElement()
    {
        Rig r;
        QCOMPARE(Hex(r.comm.GetData()), Hex(ByteArray{0}));
        QCOMPARE(r.comm.OpenComm(1, 9600, 1, 0), std::int32_t(cComm::OpenOk));
        r.serial.Serve({7, 8, 9});
        r.Tick();
        QCOMPARE(r.comm.DataLen(), 3);
        QCOMPARE(Hex(r.comm.GetData()), Hex((ByteArray{7, 8, 9})));
        QCOMPARE(r.comm.DataLen(), 0);
        QCOMPARE(Hex(r.comm.GetData()), Hex(ByteArray{7}));
        QCOMPARE(Hex(r.comm.GetData()), Hex(ByteArray{7}));
        r.serial.Serve({5});
        r.Tick();
        QCOMPARE(Hex(r.comm.GetData()), Hex(ByteArray{5}));
    }

    void closeKeepsPollingAndTheCollection()
    {
        Rig r;
        QCOMPARE(r.comm.OpenComm(1, 9600, 1, 0), std::int32_t(cComm::OpenOk));
        r.serial.Serve({1, 2});
        r.Tick();
        r.comm.CloseComm();
        QVERIFY(!r.comm.PortOpen());
        QVERIFY(r.timer.isActive());
        // The quiet time runs on after the close, so a caller may still get OnComm from a closed
        // port.
        r.Tick(101);
        QCOMPARE(r.replies.count(), 1);

        // Not fetched before the close: handed out ahead of what comes after the next open.
        QCOMPARE(r.comm.OpenComm(1, 9600, 1, 0), std::int32_t(cComm::OpenOk));
        r.serial.Serve({3});
        r.Tick();
        r.Tick(101);
        QCOMPARE(r.replies.count(), 2);
        QCOMPARE(Hex(r.comm.GetData()), Hex((ByteArray{1, 2, 3})));
    }

    void fullBufferDropsTheExcess()
    {
        Rig r;
        QCOMPARE(r.comm.OpenComm(1, 9600, 1, 0), std::int32_t(cComm::OpenOk));
        const ByteArray sent = Pattern(cComm::RxBufferSize + 2 * cComm::ReadChunkSize + 5);
        for (std::size_t at = 0; at < sent.size(); at += cComm::ReadChunkSize) {
            const auto end = std::min(sent.size(), at + cComm::ReadChunkSize);
            r.serial.Serve(ByteArray(sent.begin() + static_cast<std::ptrdiff_t>(at),
                                     sent.begin() + static_cast<std::ptrdiff_t>(end)));
        }
        // Steps of 10 ms let the pieces be read one after another without a gap that would end the
        // reply early.
        for (int i = 0; i < 25; ++i)
            r.Tick(10);
        QCOMPARE(r.comm.DataLen(), cComm::RxBufferSize);
        QCOMPARE(r.replies.count(), 0);
        r.Tick(101);
        QCOMPARE(r.replies.count(), 1);
        // The first bytes are kept and the later ones lost. Fetching them makes room again, so the
        // next byte arrives alone.
        QCOMPARE(Hex(r.comm.GetData()), Hex(ByteArray(sent.begin(), sent.begin() + cComm::RxBufferSize)));

        r.serial.Serve({42});
        r.Tick();
        QCOMPARE(Hex(r.comm.GetData()), Hex(ByteArray{42}));
    }

    // The caller's vector is replaced by 100 entries, the usable ports first and zeros after them,
    // and the return value says how many count. Ports 1 and 12 give 2 and the list 1, 12, 0, 0 and
    // so on. A port that is already open is left out, and 101 is beyond the range tried.
    void portListProbesOneToHundred_data()
    {
        QTest::addColumn<std::set<int>>("existing");
        QTest::addColumn<std::set<int>>("held");
        QTest::addColumn<std::vector<std::int32_t>>("listed");
        QTest::newRow("none") << std::set<int>{} << std::set<int>{} << std::vector<std::int32_t>{};
        QTest::newRow("1, 3, 12") << std::set<int>{12, 3, 1} << std::set<int>{} << std::vector<std::int32_t>{1, 3, 12};
        QTest::newRow("held elsewhere") << std::set<int>{1, 3, 12} << std::set<int>{3}
                                        << std::vector<std::int32_t>{1, 12};
        QTest::newRow("above 100") << std::set<int>{100, 101} << std::set<int>{} << std::vector<std::int32_t>{100};
    }
    void portListProbesOneToHundred()
    {
        QFETCH(std::set<int>, existing);
        QFETCH(std::set<int>, held);
        QFETCH(std::vector<std::int32_t>, listed);
        Rig r;
        r.serial.existingPorts = existing;
        r.serial.openPorts = held;

        std::vector<std::int32_t> ports{5, 5};
        QCOMPARE(r.comm.GetComPortList(ports), std::int32_t(listed.size()));
        std::vector<std::int32_t> expected(100, 0);
        std::copy(listed.begin(), listed.end(), expected.begin());
        QCOMPARE(ports, expected);

        // One sio_close is expected for each number from 1 to 100 in rising order, whether or not
        // the port is listed.
        std::vector<int> closed;
        for (const auto& call : r.serial.CallsOf("sio_close"))
            closed.push_back(call.port);
        std::vector<int> all(100);
        std::iota(all.begin(), all.end(), 1);
        QCOMPARE(closed, all);
    }

    // Closing reaches the library even without an open, with port 1 as the number a new connection
    // starts with.
    void closeOnANeverOpenedConnection()
    {
        Rig r;
        r.comm.CloseComm();
        QCOMPARE(r.Ops(), QStringList{"sio_close"});
        QCOMPARE(r.serial.calls.front().port, 1);
        QVERIFY(!r.comm.PortOpen());
    }

    // The loss may be noticed by a poll or by SendData, and both must close the port and emit
    // OnPortLost once.
    void unpluggedDeviceClosesThePortOnce_data()
    {
        QTest::addColumn<bool>("whileWriting");
        QTest::newRow("seen by the poll") << false;
        QTest::newRow("seen by a write") << true;
    }
    void unpluggedDeviceClosesThePortOnce()
    {
        QFETCH(bool, whileWriting);
        Rig r;
        QCOMPARE(r.comm.OpenComm(3, 9600, 1, 0), std::int32_t(cComm::OpenOk));
        r.serial.Serve({9, 9});
        r.Tick();
        r.serial.Unplug();
        if (whileWriting)
            r.comm.SendData({1, 2, 3});
        else
            r.Tick();
        QCOMPARE(r.lost.count(), 1);
        QVERIFY(!r.comm.PortOpen());
        QVERIFY(r.serial.openPorts.empty());

        // Drops the close made at the loss from the log, so the ten polls that follow must neither
        // close nor reopen the port. They cover 500 ms, enough for the quiet time of the two bytes
        // read earlier to run out.
        r.serial.ClearLog();
        for (int i = 0; i < 10; ++i)
            r.Tick();
        QCOMPARE(r.lost.count(), 1);
        QVERIFY(r.serial.CallsOf("sio_open").empty());
        QVERIFY(r.serial.CallsOf("sio_close").empty());
        // The bytes that came before the loss are still one reply.
        QCOMPARE(r.replies.count(), 1);
        QCOMPARE(Hex(r.comm.GetData()), Hex((ByteArray{9, 9})));
    }
};

// A QCoreApplication is enough, as timers and signals need no display. The moc output is included
// below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCComm)
#include "tst_ccomm.moc"
