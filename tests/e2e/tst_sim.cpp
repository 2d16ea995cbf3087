// The real kt540-sim program, through its pseudo-terminal opened with plain POSIX calls.

#include "simprocess.h"

#include <protocol/framecodec.h>

#include <QtTest>

#include <fcntl.h>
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

    void linkLivesWithTheSimulator()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath("kt540");
        SimProcess sim;
        QVERIFY2(sim.start({"--link", link}), qPrintable(sim.error()));
        QCOMPARE(QFileInfo(link).symLinkTarget(), sim.devicePath());
        QVERIFY2(sim.stop(), qPrintable(sim.error()));
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad option") << QStringList{"--baud", "fast"} << 2
                                    << "kt540-sim: --baud: 'fast' is not a number (50..4000000)";
        QTest::newRow("link over a file") << QStringList{"--link", "FILE"} << 1
                                          << "kt540-sim: FILE exists and is not a symbolic link";
        QTest::newRow("damaged state") << QStringList{"--state", "FILE"} << 1
                                       << "kt540-sim: the state file cannot be used: FILE: line 1: expected '{'";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString file = dir.filePath("precious.txt");
        {
            QFile precious(file);
            QVERIFY(precious.open(QIODevice::WriteOnly) && precious.write("keep me") == 7);
        }
        args.replaceInStrings("FILE", file);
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
