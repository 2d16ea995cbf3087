// The real kt540-sim program, through its pseudo-terminal opened with plain POSIX calls.

#include "ptypair.h"
#include "simprocess.h"

#include <protocol/framecodec.h>

#include <QtTest>

#include <algorithm>
#include <csignal>
#include <map>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int Deadline = 10000;

// The tool's end of the line: the simulator's device opened raw, as a serial port.
class Line
{
public:
    explicit Line(const QString& path) : m_fd(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~Line()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    // 8 data bits, no parity, 2 stop bits at the given speed.
    bool Set(speed_t speed)
    {
        termios t{};
        if (m_fd < 0 || ::tcgetattr(m_fd, &t) != 0)
            return false;
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD | CSTOPB;
        return ::cfsetspeed(&t, speed) == 0 && ::tcsetattr(m_fd, TCSANOW, &t) == 0;
    }

    bool Send(const char* text)
    {
        const auto frame = Module1::BuildFrame(text);
        return frame && ::write(m_fd, frame->data(), frame->size()) == static_cast<ssize_t>(frame->size());
    }

    // Waits up to timeoutMs for bytes and reads what has come; how many bytes that was.
    qsizetype ReadPiece(int timeoutMs)
    {
        pollfd readable{m_fd, POLLIN, 0};
        std::uint8_t chunk[4096];
        const ssize_t n = ::poll(&readable, 1, timeoutMs) == 1 ? ::read(m_fd, chunk, sizeof chunk) : 0;
        if (n <= 0)
            return 0;
        m_received.insert(m_received.end(), chunk, chunk + n);
        return n;
    }

    // The bytes of one answer: waits up to firstMs for the first byte, then takes pieces until the line
    // has been quiet for quietMs; the number of pieces and when the first came (ms after the call).
    struct Answer
    {
        Module1::ByteArray bytes;
        int pieces = 0;
        qint64 firstMs = -1;
    };
    Answer Collect(int firstMs, int quietMs)
    {
        Answer answer;
        QElapsedTimer clock;
        clock.start();
        m_received.clear();
        while (ReadPiece(answer.pieces == 0 ? firstMs : quietMs) > 0)
            if (answer.pieces++ == 0)
                answer.firstMs = clock.elapsed();
        answer.bytes = std::exchange(m_received, {});
        return answer;
    }

    // What has arrived so far, as hex text.
    QString Received()
    {
        std::uint8_t chunk[256];
        ssize_t n = 0;
        while ((n = ::read(m_fd, chunk, sizeof chunk)) > 0)
            m_received.insert(m_received.end(), chunk, chunk + n);
        return QString::fromStdString(Module1::GetHEXString(m_received));
    }

private:
    int m_fd;
    Module1::ByteArray m_received;
};

} // namespace

class TestSimProgram : public QObject
{
    Q_OBJECT

private slots:
    void answersAReadAt9600()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        Line line(sim.devicePath());
        QVERIFY(line.Set(B9600));
        QVERIFY(line.Send("00 03 00 40 00 02"));
        QTRY_COMPARE_WITH_TIMEOUT(line.Received(), QString("00 03 04 00 00 25 80 F1 C3"), Deadline);
        QTRY_VERIFY_WITH_TIMEOUT(sim.logContains("out 00 03 04 00 00 25 80 F1 C3  baud rate of 主口2 = 9600"), Deadline);
        QVERIFY(sim.logContains("in  00 03 00 40 00 02 C4 0E  read baud rate of 主口2"));
        QVERIFY2(sim.stop(), qPrintable(sim.error()));
    }

    // Paced, the reply to the longest read (72 registers, 149 bytes) comes a few bytes at a time, none
    // before a real 9600 bit/s line would have delivered it: the 8 bytes of the request first, then each
    // byte of the reply, 11 bits each (1.146 ms). Times are measured from before the request was written
    // and after each piece was read, so the check holds however late this test is woken.
    void pacedReplyKeepsTheLineTime()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--setup", "--pace"}), qPrintable(sim.error()));
        QTRY_VERIFY_WITH_TIMEOUT(sim.logContains("9600 bit/s 8N2, replies at the line's pace"), Deadline);
        Line line(sim.devicePath());
        QVERIFY(line.Set(B9600));
        const auto lineUs = [](qint64 characters) { return characters * 11 * 1000000 / 9600; };
        QElapsedTimer clock;
        clock.start();
        QVERIFY(line.Send("00 03 00 00 00 48"));
        qsizetype received = 0;
        int pieces = 0;
        while (received < 149 && !clock.hasExpired(Deadline)) {
            const qsizetype n = line.ReadPiece(200);
            const qint64 elapsedUs = clock.nsecsElapsed() / 1000;
            if (n == 0)
                continue;
            received += n;
            ++pieces;
            QVERIFY2(lineUs(8 + received) <= elapsedUs,
                     qPrintable(QString("%1 bytes after %2 us, ahead of the line").arg(received).arg(elapsedUs)));
        }
        QCOMPARE(received, 149);
        QVERIFY2(pieces > 1, "the reply came in one piece");
        const auto reply = Module1::GetByteArrForHexString(line.Received().toStdString(), " ");
        QVERIFY(reply && Module1::CheckCRC(*reply, 149));
        QVERIFY(line.Received().startsWith("00 03 90 00 FD"));
        QVERIFY2(sim.stop(), qPrintable(sim.error()));
    }

    // Paced, a reply that the tool has left behind (closed the device before it came) is lost, as on a
    // real line; the next tool to open the device gets only its own. (The reply comes 300 ms late, long
    // after the first tool has closed the device.)
    void pacedReplyToAClosedDeviceIsLost()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--setup", "--pace", "--delay-ms", "300"}), qPrintable(sim.error()));
        {
            Line left(sim.devicePath());
            QVERIFY(left.Set(B9600));
            QVERIFY(left.Send("00 03 00 40 00 02"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(sim.logContains("no program holds the device: 9 bytes of this were lost"), Deadline);
        Line line(sim.devicePath());
        QVERIFY(line.Set(B9600));
        QVERIFY(line.Send("00 03 00 05 00 01"));
        QTRY_COMPARE_WITH_TIMEOUT(line.Received(), QString("00 03 02 01 36 04 02"), Deadline);
        QVERIFY2(sim.stop(), qPrintable(sim.error()));
    }

    // Faults at random, as a master on the line meets them: each fault that the log names is what the
    // master received (a power cycle is met like no answer, and needs the enter-setup write again), and
    // the requests that met no fault got their reply whole and in time.
    void randomFaultsAsTheMasterSeesThem()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--setup", "--fault-rate", "0.6", "--seed", "11"}), qPrintable(sim.error()));
        QTRY_VERIFY_WITH_TIMEOUT(sim.logContains("faults at random: 60% of requests, seed 11"), Deadline);
        Line line(sim.devicePath());
        QVERIFY(line.Set(B9600));
        const auto reply = Module1::BuildFrame("00 03 04 00 00 25 80");
        QVERIFY(reply);
        const QRegularExpression faultLine("fault #(\\d+): (\\S+)");
        std::map<QString, int> seen;
        int faults = 0;
        const QStringList replyFaults{"late", "split", "bad-crc", "noise", "no-answer"};
        auto allSeen = [&] {
            return std::all_of(replyFaults.begin(), replyFaults.end(), [&](const QString& f) { return seen[f] > 0; });
        };
        for (int n = 0; n < 40 && !allSeen(); ++n) {
            QVERIFY(line.Send("00 03 00 40 00 02"));
            // Beyond the late reply's 1000 ms; split pieces are 150 ms apart.
            const Line::Answer answer = line.Collect(1500, 400);
            QStringList found;
            for (const QString& entry : sim.logLines())
                if (const auto match = faultLine.match(entry); match.hasMatch())
                    found << match.captured(2);
            const QString fault = found.size() > faults ? found.last() : QString("none");
            QCOMPARE(found.size(), faults + (fault == "none" ? 0 : 1));
            faults = static_cast<int>(found.size());
            ++seen[fault];
            const bool whole = answer.bytes == *reply;
            const QString what = QString("request %1, fault %2: %3 bytes in %4 pieces, first after %5 ms")
                                     .arg(n).arg(fault).arg(answer.bytes.size()).arg(answer.pieces).arg(answer.firstMs);
            if (fault == "none")
                QVERIFY2(whole && answer.pieces == 1 && answer.firstMs < 500, qPrintable(what));
            else if (fault == "late")
                QVERIFY2(whole && answer.firstMs >= 1000, qPrintable(what));
            else if (fault == "split")
                QVERIFY2(whole && answer.pieces == 2, qPrintable(what));
            else if (fault == "bad-crc")
                QVERIFY2(answer.bytes.size() == reply->size() && !whole && !Module1::CheckCRC(answer.bytes, 9), qPrintable(what));
            else if (fault == "noise")
                QVERIFY2(answer.bytes.size() == reply->size() + 8
                             && std::equal(reply->begin(), reply->end(), answer.bytes.begin()),
                         qPrintable(what));
            else if (fault == "no-answer" || fault == "power-cycle")
                QVERIFY2(answer.bytes.empty(), qPrintable(what));
            else
                QFAIL(qPrintable(what));
            if (fault == "power-cycle") {
                // Out of setup mode: the enter-setup write within 2 s brings it back (it may meet a fault too).
                QVERIFY(line.Send("00 06 00 00 00 01"));
                line.Collect(1500, 400);
                faults = static_cast<int>(sim.logLines().filter(faultLine).size());
            }
        }
        QVERIFY2(allSeen() && seen["none"] > 0, "a kind of fault was not met");
        QVERIFY2(sim.stop(), qPrintable(sim.error()));
    }

    // Also: the tool closing and opening the port again does not disturb the simulator.
    void silentAt19200()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        {
            Line fast(sim.devicePath());
            QVERIFY(fast.Set(B19200));
            QVERIFY(fast.Send("00 03 00 00 00 01"));
            QTRY_VERIFY_WITH_TIMEOUT(sim.logContains("ignored: line at 19200 bit/s, switch at 9600"), Deadline);
        }
        Line line(sim.devicePath());
        QVERIFY(line.Set(B9600));
        QVERIFY(line.Send("00 03 00 05 00 01"));
        // Only the answer to the second request arrives: nothing was sent at 19200.
        QTRY_COMPARE_WITH_TIMEOUT(line.Received(), QString("00 03 02 01 36 04 02"), Deadline);
        QVERIFY2(sim.stop(), qPrintable(sim.error()));
    }

    // A link left dangling by a killed simulator is taken over; one pointed elsewhere meanwhile stays.
    void linkLivesWithTheSimulator_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::addColumn<bool>("pointedElsewhere");
        QTest::newRow("free path") << false << false;
        QTest::newRow("dangling link replaced") << true << false;
        QTest::newRow("link pointed elsewhere is kept") << false << true;
    }
    void linkLivesWithTheSimulator()
    {
        QFETCH(bool, dangling);
        QFETCH(bool, pointedElsewhere);
        QTemporaryDir dir;
        const QString link = dir.filePath("kt540");
        if (dangling)
            QVERIFY(QFile::link(dir.filePath("gone/pts/99"), link));
        SimProcess sim;
        QVERIFY2(sim.start({"--link", link}), qPrintable(sim.error()));
        QCOMPARE(QFileInfo(link).symLinkTarget(), sim.devicePath());
        if (pointedElsewhere)
            QVERIFY(QFile::remove(link) && QFile::link(dir.path(), link));
        QVERIFY2(sim.stop(), qPrintable(sim.error()));
        QCOMPARE(QFileInfo(link).isSymLink(), pointedElsewhere);
    }

    void signalEndsOrPowerCycles_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("ends");
        QTest::newRow("SIGHUP ends it") << int(SIGHUP) << true;
        QTest::newRow("SIGUSR1 power-cycles it") << int(SIGUSR1) << false;
    }
    void signalEndsOrPowerCycles()
    {
        QFETCH(int, signal);
        QFETCH(bool, ends);
        SimProcess sim;
        QVERIFY2(sim.start({}), qPrintable(sim.error()));
        QCOMPARE(::kill(static_cast<pid_t>(sim.process().processId()), signal), 0);
        if (ends) {
            QTRY_COMPARE_WITH_TIMEOUT(sim.process().state(), QProcess::NotRunning, Deadline);
            QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
            QCOMPARE(sim.process().exitCode(), 0);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(sim.logContains("power cycle"), Deadline);
        QCOMPARE(sim.process().state(), QProcess::Running);
        QVERIFY2(sim.stop(), qPrintable(sim.error()));
    }

    void commandsOnStandardInput_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("closeInput");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<bool>("answers");
        QTest::newRow("leading blanks") << QByteArray(" \t restart \n") << false << "power cycle" << false;
        QTest::newRow("NUL byte shown") << QByteArray("ab\0cd\n", 6) << false << "unknown command 'ab\\x00cd' (commands"
                                        << true;
        QTest::newRow("quit without a line end") << QByteArray("quit") << true << "stopped" << false;
        QTest::newRow("input ends: keeps running") << QByteArray() << true << "" << true;
    }
    void commandsOnStandardInput()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, closeInput);
        QFETCH(QString, logged);
        QFETCH(bool, answers);
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        sim.process().write(input);
        if (closeInput)
            sim.process().closeWriteChannel();
        const bool quits = input == "quit";
        if (quits)
            QTRY_COMPARE_WITH_TIMEOUT(sim.process().state(), QProcess::NotRunning, Deadline);
        QTRY_VERIFY_WITH_TIMEOUT(sim.logContains(logged) || sim.errorOutput().contains(logged), Deadline);
        if (quits)
            return;
        // Still answering, unless a power cycle has left setup mode.
        if (answers) {
            Line line(sim.devicePath());
            QVERIFY(line.Set(B9600));
            QVERIFY(line.Send("00 03 00 40 00 02"));
            QTRY_COMPARE_WITH_TIMEOUT(line.Received(), QString("00 03 04 00 00 25 80 F1 C3"), Deadline);
        }
        QVERIFY2(sim.stop(), qPrintable(sim.error()));
    }

    // Started from an interactive shell with '&': a job in the background of its terminal, which it must
    // not read when the operator types there (the terminal would stop it).
    void backgroundJobKeepsAnswering()
    {
        PtyPair terminal;
        QVERIFY2(terminal.isValid(), qPrintable(terminal.error()));
        SimProcess sim;
        // The shell's job control needs the terminal on its standard input and error.
        sim.process().setStandardInputFile(terminal.slavePath());
        sim.process().setStandardErrorFile(terminal.slavePath());
        const QString job = QStringLiteral("\"$@\" & p=$!; trap 'kill $p; wait $p; exit $?' TERM; wait $p");
        QVERIFY2(sim.start({"--setup"}, Deadline, {"setsid", "--ctty", "bash", "-m", "-c", job, "kt540-job"}),
                 qPrintable(sim.error()));
        QVERIFY(terminal.writeMaster("typed at the shell\n"));
        Line line(sim.devicePath());
        QVERIFY(line.Set(B9600));
        QVERIFY(line.Send("00 03 00 40 00 02"));
        QTRY_COMPARE_WITH_TIMEOUT(line.Received(), QString("00 03 04 00 00 25 80 F1 C3"), Deadline);
        QVERIFY2(sim.stop(), qPrintable(sim.error()));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("linkTo");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad option") << QStringList{"--baud", "fast"} << "" << 2
                                    << "kt540-sim: --baud: 'fast' is not a number (50..4000000)";
        QTest::newRow("link over a file") << QStringList{"--link", "FILE"} << "" << 2
                                          << "kt540-sim: FILE exists and is not a symbolic link";
        QTest::newRow("link to a file") << QStringList{"--link", "LINK"} << "FILE" << 2
                                        << "kt540-sim: LINK is a symbolic link to FILE, which exists";
        QTest::newRow("link to a folder") << QStringList{"--link", "LINK"} << "DIR" << 2
                                          << "kt540-sim: LINK is a symbolic link to DIR, which exists";
        QTest::newRow("link to a live device") << QStringList{"--link", "LINK"} << "/dev/null" << 2
                                               << "kt540-sim: LINK is a symbolic link to /dev/null, which exists";
        QTest::newRow("state path is the link path") << QStringList{"--state", "LINK", "--link", "LINK"} << "" << 2
                                                     << "kt540-sim: --state and --link name the same path LINK";
        QTest::newRow("damaged state") << QStringList{"--state", "FILE"} << "" << 1
                                       << "kt540-sim: the state file cannot be used: FILE: line 1: syntax error";
        QTest::newRow("state is a FIFO") << QStringList{"--state", "FIFO"} << "" << 1
                                         << "kt540-sim: the state file cannot be used: FIFO: not a regular file";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, linkTo);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString file = dir.filePath("precious.txt");
        {
            QFile precious(file);
            QVERIFY(precious.open(QIODevice::WriteOnly) && precious.write("keep me") == 7);
        }
        const QString link = dir.filePath("link");
        const QString fifo = dir.filePath("fifo");
        QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        linkTo.replace("FILE", file).replace("DIR", dir.path());
        if (!linkTo.isEmpty())
            QVERIFY(QFile::link(linkTo, link));
        message.replace("LINK", link).replace("FIFO", fifo).replace("DIR", dir.path());
        args.replaceInStrings("FILE", file).replaceInStrings("LINK", link).replaceInStrings("FIFO", fifo);
        QProcess sim;
        sim.start(qEnvironmentVariable("KT540_SIM"), args);
        QVERIFY(sim.waitForFinished(Deadline));
        QCOMPARE(sim.exitCode(), exitCode);
        QVERIFY(sim.readAllStandardOutput().isEmpty());
        const QString errors = QString::fromUtf8(sim.readAllStandardError());
        QVERIFY2(errors.startsWith(message.replace("FILE", file)), qPrintable(errors));
        QFile precious(file);
        QVERIFY(precious.open(QIODevice::ReadOnly) && precious.readAll() == "keep me");
    }
};

QTEST_GUILESS_MAIN(TestSimProgram)
#include "tst_sim.moc"
