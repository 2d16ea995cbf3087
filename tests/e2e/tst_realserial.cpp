// The port connection over the real serial library (the one KT540_SERIAL names), on pseudo-terminals mapped
// to port numbers with KT540_PORTS, as the run script maps the simulator.

#include "ptypair.h"

#include <protocol/framecodec.h>
#include <scan/ccomm.h>
#include <serial/portmap.h>
#include <serial/posixserial.h>
#include <serial/systemlibrary.h>

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryFile>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Milliseconds, as the upper limit of each wait that retries; a wait ends as soon as its condition
// holds.
constexpr int Deadline = 10000;

// Ports 5 and 7 lead to pseudo-terminals, 6 to a path that does not exist, 8 to a regular file and
// 10 to a file without any permissions. Port 9 is left out of the map on purpose.
constexpr int LinePort = 5;
constexpr int MissingPort = 6;
constexpr int DoomedPort = 7;
constexpr int FilePort = 8;
constexpr int UnmappedPort = 9;
constexpr int ForbiddenPort = 10;

// Another library of the kind under test: what another program would use.
std::unique_ptr<PComm::SerialLibrary> Library(const PComm::PortMap& map)
{
    return PComm::MakeLibrary(PComm::ChosenLibraryKind(), map);
}

// The terminal becomes port 1 of a fresh library, apart from the ports in KT540_PORTS. Callers
// declare the PtyPair first, so the library is destroyed before the terminal it uses.
std::unique_ptr<PComm::SerialLibrary> LibraryOn(const PtyPair& pty)
{
    return Library(PComm::BuildPortMap(QStringLiteral("1=") + pty.slavePath(), {}));
}

// What PollFor collected. Bytes read before a failure are kept beside it.
struct Polled
{
    QByteArray bytes;
    int failure = 0; // the first negative result, 0 when there was none
};

// Reads as a program without an event loop does (a scan step, the command-line tool): nothing else runs
// between two reads, so no read notifier can take the bytes first.
Polled PollFor(PComm::SerialLibrary& library, int port, qsizetype want)
{
    Polled polled;
    char chunk[64];
    const QDeadlineTimer deadline(Deadline);
    // Running out of time is not marked as a failure: the result is then just shorter than wanted,
    // so callers must check the bytes as well.
    while (polled.bytes.size() < want && !deadline.hasExpired()) {
        // A read asks for up to 64 bytes whatever is still wanted, so the result can be longer
        // than want: with want 1 and "first" waiting, all five bytes may come at once.
        const int count = library.sio_read(port, chunk, sizeof chunk);
        if (count < 0) {
            polled.failure = count;
            break;
        }
        polled.bytes.append(chunk, count);
        // Zero means that nothing is waiting yet; the short sleep keeps the loop from spinning
        // until the far end has written.
        if (count == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return polled;
}

bool PosixUnderTest()
{
    return PComm::ChosenLibraryKind() == PComm::LibraryKind::Posix;
}

// The QByteArray holds a copy, so the argument may be a temporary.
QByteArray Bytes(const Module1::ByteArray& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A port connection on its own poll timer, with its events counted.
struct Connection
{
    // The timer is handed over in the constructor's body, when the spies below already exist, so
    // no event of the connection goes uncounted.
    explicit Connection(PComm::SerialLibrary& library = PComm::SystemLibrary())
        : comm(library)
    {
        comm.InitObject(&timer);
    }

    std::int32_t Open(int port) { return comm.OpenComm(port, 9600, 1, 0); }

    // The order of declaration matters: the spies need the timer and the connection to exist, and
    // on destruction they go first, then the connection, then its timer.
    QTimer timer;
    cComm comm;
    QSignalSpy replies{&comm, &cComm::OnComm};
    QSignalSpy lost{&comm, &cComm::OnPortLost};
    QSignalSpy ticks{&timer, &QTimer::timeout};
};

} // namespace

// The tests share the ports that initTestCase maps, and those about a library alone put a terminal
// of their own on port 1. Qt Test runs the slots in the order of declaration, and that order
// counts: farEndGoneClosesThePortOnce ends m_Doomed for good, so the port list, which expects that
// device, has to be checked before it. A test that opens LinePort must close it again for the next
// one.
class TestRealSerial : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_Line.isValid(), qPrintable(m_Line.error()));
        QVERIFY2(m_Doomed.isValid(), qPrintable(m_Doomed.error()));
        // A QTemporaryFile has its name only once it has been opened, and the map below needs the
        // names.
        QVERIFY(m_File.open());
        QVERIFY(m_Forbidden.open());
        // An empty set takes every right away, also the owner's. Root gets in regardless, which is
        // why openFailsWithAReason skips this port for root.
        QVERIFY(m_Forbidden.setPermissions(QFileDevice::Permissions()));
        const QString spec = QStringLiteral("%1=%2;%3=/nonexistent/kt540-port;%4=%5;%6=%7;%8=%9")
                                 .arg(LinePort)
                                 .arg(m_Line.slavePath())
                                 .arg(MissingPort)
                                 .arg(DoomedPort)
                                 .arg(m_Doomed.slavePath())
                                 .arg(FilePort)
                                 .arg(m_File.fileName())
                                 .arg(ForbiddenPort)
                                 .arg(m_Forbidden.fileName());
        qputenv("KT540_PORTS", spec.toLocal8Bit());
        // Checks that the map has reached the shared library; otherwise the later tests would fail
        // for reasons that are hard to see.
        QCOMPARE(QString::fromStdString(PComm::SystemLibrary().deviceName(LinePort)), m_Line.slavePath());
    }

    void exchangesFramesOverTheLine()
    {
        Connection c;
        QCOMPARE(c.Open(LinePort), std::int32_t(cComm::OpenOk));
        QVERIFY(c.comm.PortOpen());
        QVERIFY(c.timer.isActive());

        const auto frame = Module1::BuildFrame("00 03 00 0C 00 01");
        QVERIFY(frame.has_value());
        c.comm.SendData(*frame);
        QByteArray arrived;
        // The condition does work: each retry adds what the far end has received since, as a frame
        // may arrive in pieces. Waiting for at least the frame's size and then comparing
        // everything also catches surplus bytes.
        QTRY_VERIFY_WITH_TIMEOUT((arrived += m_Line.readMaster()).size() >= qsizetype(frame->size()), Deadline);
        QCOMPARE(arrived.toHex(' '), Bytes(*frame).toHex(' '));

        const QByteArray reply = Bytes(Module1::BuildFrame("00 03 02 00 05").value());
        QVERIFY(m_Line.writeMaster(reply));
        QTRY_COMPARE_WITH_TIMEOUT(c.replies.count(), 1, Deadline);
        QCOMPARE(Bytes(c.comm.GetData()).toHex(' '), reply.toHex(' '));

        // Five more polls on a quiet line must neither report the same reply again nor take the
        // silence for a lost port.
        const auto seen = c.ticks.count();
        QTRY_VERIFY_WITH_TIMEOUT(c.ticks.count() >= seen + 5, Deadline);
        QCOMPARE(c.replies.count(), 1);
        QCOMPARE(c.lost.count(), 0);
        c.comm.CloseComm();
    }

    void heldPortDoesNotOpenAgain()
    {
        Connection first;
        QCOMPARE(first.Open(LinePort), std::int32_t(cComm::OpenOk));
        // A second open is refused within the same library too, not just between two programs.
        QCOMPARE(PComm::SystemLibrary().sio_open(LinePort), int(PComm::SIO_INUSE));

        // Another program: a library of its own over the same map.
        const auto otherProgram = Library(PComm::SystemPortMap());
        Connection second(*otherProgram);
        QCOMPARE(second.Open(LinePort), std::int32_t(cComm::OpenFailed));
        QCOMPARE(second.comm.LastOpenError(), int(PComm::SIO_INUSE));
        // The refused attempt must leave the holder's connection as it was.
        QVERIFY(first.comm.PortOpen());

        first.comm.CloseComm();
        // Once the first connection has closed, the same second connection gets in, so the refusal
        // came from the holder and left nothing behind.
        QCOMPARE(second.Open(LinePort), std::int32_t(cComm::OpenOk));
        second.comm.CloseComm();
    }

    // The mode is a sum of fields, as the rows show: the lowest two bits give 5 to 8 data bits, 4
    // adds the second stop bit, and 8, 24, 40 and 56 stand for odd, even, mark and space parity.
    // For example 45 is 40 + 4 + 1: mark parity, two stop bits, 6 data bits.
    void lineModeDecoding_data()
    {
        QTest::addColumn<int>("baudCode");
        QTest::addColumn<int>("mode");
        QTest::addColumn<uint>("speed");
        QTest::addColumn<uint>("flags");
        QTest::newRow("9600 8N2") << 12 << 7 << uint(B9600) << uint(CS8 | CSTOPB);
        QTest::newRow("19200 8E1") << 13 << 27 << uint(B19200) << uint(CS8 | PARENB);
        QTest::newRow("300 7O1") << 5 << 10 << uint(B300) << uint(CS7 | PARENB | PARODD);
        QTest::newRow("115200 5N1") << 16 << 0 << uint(B115200) << uint(CS5);
        QTest::newRow("921600 6 mark 2") << 19 << 45 << uint(B921600) << uint(CS6 | CSTOPB | PARENB | PARODD | CMSPAR);
        QTest::newRow("50 8 space 1") << 0 << 59 << uint(B50) << uint(CS8 | PARENB | CMSPAR);
    }
    void lineModeDecoding()
    {
        if (!PosixUnderTest())
            QSKIP("the termios tables of the POSIX library, tested in its own run");
        QFETCH(int, baudCode);
        QFETCH(int, mode);
        QFETCH(uint, speed);
        QFETCH(uint, flags);
        termios settings{};
        // The settings start with parity, stop and size bits already set, so a decoder that only
        // adds flags fails: the 5N1 row, for one, needs them all cleared.
        settings.c_cflag = CS7 | PARENB | PARODD | CMSPAR | CSTOPB | CLOCAL | CREAD;
        QVERIFY(PComm::SetLineMode(settings, baudCode, mode));
        QCOMPARE(uint(cfgetospeed(&settings)), speed);
        QCOMPARE(uint(cfgetispeed(&settings)), speed);
        QCOMPARE(uint(settings.c_cflag & (CSIZE | CSTOPB | PARENB | PARODD | CMSPAR)), flags);
        // The two flags outside the line mode must survive the change.
        QCOMPARE(uint(settings.c_cflag & (CLOCAL | CREAD)), uint(CLOCAL | CREAD));
    }

    // Mode 3 has both hardware bits set, 12 both software bits.
    void flowControlDecoding_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("hardware");
        QTest::addColumn<uint>("software");
        QTest::newRow("none") << 0 << false << 0u;
        QTest::newRow("hardware") << 3 << true << 0u;
        QTest::newRow("software") << 12 << false << uint(IXON | IXOFF);
    }
    void flowControlDecoding()
    {
        if (!PosixUnderTest())
            QSKIP("the termios tables of the POSIX library, tested in its own run");
        QFETCH(int, mode);
        QFETCH(bool, hardware);
        QFETCH(uint, software);
        termios settings{};
        // Every kind of flow control is on beforehand, so each row also proves that what it does
        // not ask for is switched off. IXANY is expected in none of them.
        settings.c_cflag = CRTSCTS;
        settings.c_iflag = IXON | IXOFF | IXANY;
        QVERIFY(PComm::SetFlowControl(settings, mode));
        QCOMPARE((settings.c_cflag & CRTSCTS) != 0, hardware);
        QCOMPARE(uint(settings.c_iflag & (IXON | IXOFF | IXANY)), software);
    }

    // A pseudo-terminal keeps the rate and the stop bits, but always 8 data bits without parity.
    void lineSettingsReachTheTerminal()
    {
        PtyPair pty;
        QVERIFY2(pty.isValid(), qPrintable(pty.error()));
        const auto library = LibraryOn(pty);
        QCOMPARE(library->sio_open(1), int(PComm::SIO_OK));
        // Rate code 5 is 300 baud, and mode 7 is 8 data bits with two stop bits. Both differ from
        // the second setting below.
        QCOMPARE(library->sio_ioctl(1, 5, 7), int(PComm::SIO_OK));
        QCOMPARE(library->sio_getbaud(1), 300L);

        termios settings{};
        // Read through the pair and not from the library, so this is what the terminal really has.
        QVERIFY(pty.slaveSettings(settings));
        QCOMPARE(uint(cfgetospeed(&settings)), uint(B300));
        QVERIFY(settings.c_cflag & CSTOPB);
        QCOMPARE(uint(settings.c_lflag & (ECHO | ICANON | ISIG)), 0u);
        QCOMPARE(uint(settings.c_cflag & (CLOCAL | CREAD)), uint(CLOCAL | CREAD));

        // Mode 3 is mode 7 without the 4 for the second stop bit, so the change must take CSTOPB
        // away again.
        QCOMPARE(library->sio_ioctl(1, 16, 3), int(PComm::SIO_OK));
        QCOMPARE(library->sio_getbaud(1), 115200L);
        QVERIFY(pty.slaveSettings(settings));
        QVERIFY(!(settings.c_cflag & CSTOPB));
    }

    void unknownLineSettingsAreRefused_data()
    {
        QTest::addColumn<int>("baudCode");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("flow");
        QTest::newRow("rate code past the table") << 20 << 3 << 0;
        QTest::newRow("negative rate code") << -1 << 3 << 0;
        // Qt Serial Port sets it as a custom rate.
        if (PosixUnderTest())
            QTest::newRow("7200 has no termios rate") << 11 << 3 << 0;
        // 19 is 16 + 3: 8 data bits with a parity field that lacks the 8 found in every valid
        // parity.
        QTest::newRow("parity bits 16") << 12 << 19 << 0;
        // 67 is 64 + 3, one bit above the highest parity field.
        QTest::newRow("bit above the mode") << 12 << 67 << 0;
        QTest::newRow("unknown flow bits") << 12 << 3 << 16;
    }
    void unknownLineSettingsAreRefused()
    {
        QFETCH(int, baudCode);
        QFETCH(int, mode);
        QFETCH(int, flow);
        PtyPair pty;
        QVERIFY2(pty.isValid(), qPrintable(pty.error()));
        const auto library = LibraryOn(pty);
        QCOMPARE(library->sio_open(1), int(PComm::SIO_OK));
        // A known good setting first, 9600 baud, so that the last check can show that the refused
        // request changed no rate.
        QCOMPARE(library->sio_ioctl(1, 12, 7), int(PComm::SIO_OK));
        // A row with a flow value tests sio_flowctrl, and its rate and mode go unused; rows with
        // flow 0 test sio_ioctl.
        const int result = flow ? library->sio_flowctrl(1, flow) : library->sio_ioctl(1, baudCode, mode);
        QCOMPARE(result, int(PComm::SIO_BADPARM));
        QVERIFY(!library->lastErrorText(1).empty());
        QCOMPARE(library->sio_getbaud(1), 9600L);
    }

    void writeStopsAtTheTimeout()
    {
        PtyPair pty;
        QVERIFY2(pty.isValid(), qPrintable(pty.error()));
        const auto library = LibraryOn(pty);
        QCOMPARE(library->sio_open(1), int(PComm::SIO_OK));
        QCOMPARE(library->sio_SetWriteTimeouts(1, 50), int(PComm::SIO_OK));
        // Nobody reads the far end, so the line fills up long before all of this is written.
        const std::vector<char> flood(4 << 20, 'x');
        const int written = library->sio_write(1, flood.data(), int(flood.size()));
        // A timeout is no error: the call returns how much it wrote, which may be nothing, and the
        // caller has to notice the short count.
        QVERIFY(written >= 0);
        QVERIFY(written < int(flood.size()));
        QCOMPARE(library->sio_close(1), int(PComm::SIO_OK));
    }

    void portListShowsTheDevicesThatOpen()
    {
        Connection c;
        std::vector<std::int32_t> ports;
        // Of the five mapped ports only 5 and 7 are terminals that open. Nothing may hold them at
        // this point, as a held port is not listed.
        QCOMPARE(c.comm.GetComPortList(ports), 2);
        QCOMPARE(ports[0], LinePort);
        QCOMPARE(ports[1], DoomedPort);
    }

    void openFailsWithAReason_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("code");
        QTest::newRow("missing device file") << MissingPort << int(PComm::SIO_BADPORT);
        QTest::newRow("regular file") << FilePort << int(PComm::SIO_BADPORT);
        QTest::newRow("number without a device") << UnmappedPort << int(PComm::SIO_BADPORT);
        // This device is a regular file as well, yet the missing right is the reason expected, not
        // the kind of file.
        QTest::newRow("device the user may not open") << ForbiddenPort << int(PComm::SIO_NOACCESS);
    }
    // OpenComm itself only says that it failed; the reason is kept in the connection. A failed
    // open must also leave the poll timer stopped.
    void openFailsWithAReason()
    {
        QFETCH(int, port);
        QFETCH(int, code);
        if (port == ForbiddenPort && ::geteuid() == 0)
            QSKIP("root opens every file; the run as an ordinary user covers this");
        Connection c;
        QCOMPARE(c.Open(port), std::int32_t(cComm::OpenFailed));
        QVERIFY(!c.comm.PortOpen());
        QVERIFY(!c.timer.isActive());
        QCOMPARE(c.comm.LastOpenError(), code);
        QVERIFY(!c.comm.LastOpenErrorText().empty());
    }

    void farEndGoneClosesThePortOnce()
    {
        Connection c;
        QCOMPARE(c.Open(DoomedPort), std::int32_t(cComm::OpenOk));
        m_Doomed.closeMaster();
        QTRY_COMPARE_WITH_TIMEOUT(c.lost.count(), 1, Deadline);
        QVERIFY(!c.comm.PortOpen());
        // The library must have closed the port too, not just the connection's own state;
        // otherwise the number would stay taken.
        QCOMPARE(PComm::SystemLibrary().sio_read(DoomedPort, m_Scratch, sizeof m_Scratch), int(PComm::SIO_NOTOPEN));

        // The timer goes on after the loss, so the end of the line could be met again on each
        // tick; it must be reported once.
        const auto seen = c.ticks.count();
        QTRY_VERIFY_WITH_TIMEOUT(c.ticks.count() >= seen + 5, Deadline);
        QCOMPARE(c.lost.count(), 1);
        QCOMPARE(c.replies.count(), 0);
        QCOMPARE(c.timer.interval(), cComm::PollIntervalMs);
    }

    // Bytes that come while no event loop runs are read by the polls alone, in order, also after the
    // event loop has let the library's own machinery take some of them first.
    void pollReadsWithoutAnEventLoop()
    {
        PtyPair pty;
        QVERIFY2(pty.isValid(), qPrintable(pty.error()));
        const auto library = LibraryOn(pty);
        QCOMPARE(library->sio_open(1), int(PComm::SIO_OK));
        QByteArray sent;
        QByteArray read;
        // Each round sends 300 bytes of one letter, more than four full reads of 64, so a lost,
        // repeated or swapped piece shows in the comparison.
        for (char round = 'a'; round <= 'c'; ++round) {
            const QByteArray chunk(300, round);
            QVERIFY(pty.writeMaster(chunk));
            sent += chunk;
            // Only the second round lets the event loop run before polling, so its bytes may
            // already sit in the library's own buffer. The third shows that plain polling still
            // works afterwards.
            if (round == 'b')
                QTest::qWait(50);
            const Polled polled = PollFor(*library, 1, sent.size() - read.size());
            QCOMPARE(polled.failure, 0);
            read += polled.bytes;
            QCOMPARE(read.size(), sent.size());
        }
        QCOMPARE(read, sent);
    }

    // Qt 6.4's read notifier, woken for bytes that a poll took first, reads nothing, takes whatever errno
    // an earlier call left for the reason (EAGAIN: "the device disappeared") and switches itself off for
    // good. The poll reads on regardless, and no device is reported gone. A descriptor of the test's own
    // on the same line is watched first (event dispatchers serve notifiers in the order they were made),
    // and the poll runs from its notification, as a timer that fires beside the notifier does.
    void pollOutlivesAStalledReadNotifier()
    {
        PtyPair pty;
        QVERIFY2(pty.isValid(), qPrintable(pty.error()));
        const int watched = ::open(pty.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(watched >= 0);
        QByteArray read;
        // Declared outside the block because the handler refers to them until the watcher is gone.
        // The first failure is kept and checked at the end, as a QCOMPARE inside the handler would
        // only leave the handler.
        int failure = 0;
        {
            // The block destroys the notifier and the library before the watched descriptor is
            // closed.
            QSocketNotifier watcher(watched, QSocketNotifier::Read);
            const auto library = LibraryOn(pty);
            QCOMPARE(library->sio_open(1), int(PComm::SIO_OK));
            // Asking for one byte is enough to take all that is waiting, so the library's
            // notifier, served next, finds the line empty.
            connect(&watcher, &QSocketNotifier::activated, this, [&] {
                const Polled polled = PollFor(*library, 1, 1);
                read += polled.bytes;
                failure = failure ? failure : polled.failure;
                // Set last, so that it is the value left over when the library's notifier runs.
                errno = EAGAIN;
            });

            QVERIFY(pty.writeMaster("first"));
            QTRY_COMPARE_WITH_TIMEOUT(read, QByteArray("first"), Deadline);
            // From here the watcher must not take bytes meant for the polls below; the wait lets
            // pending notifications finish.
            watcher.setEnabled(false);
            QTest::qWait(50);

            QVERIFY(pty.writeMaster("second"));
            const Polled polled = PollFor(*library, 1, 6);
            QCOMPARE(polled.failure, 0);
            QCOMPARE(polled.bytes, QByteArray("second"));

            // This time the event loop runs while bytes are waiting, so they must reach the poll
            // whether or not the library's notifier still picks them up.
            QVERIFY(pty.writeMaster("third"));
            QTest::qWait(50);
            QCOMPARE(PollFor(*library, 1, 5).bytes, QByteArray("third"));
            QCOMPARE(library->sio_close(1), int(PComm::SIO_OK));
        }
        ::close(watched);
        QCOMPARE(failure, 0);
    }

private:
    PtyPair m_Line;
    // Its far end is closed by one test and not opened again.
    PtyPair m_Doomed;
    QTemporaryFile m_File;
    QTemporaryFile m_Forbidden;
    char m_Scratch[64] = {};
};

// No window is needed, so a plain core application does; it still provides the event loop for
// timers and notifiers.
QTEST_GUILESS_MAIN(TestRealSerial)
#include "tst_realserial.moc"
