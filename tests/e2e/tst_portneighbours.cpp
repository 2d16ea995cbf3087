// The serial library among other programs, on real pseudo-terminals: a terminal that another program
// holds is neither listed nor touched, a port gets its settings back when closed, and nothing a killed
// tool leaves behind keeps an ordinary user out. CI runs as root, which passes every right and the
// exclusive flag; the cases about rights and stale locks run a child of this test as the user nobody.

#include "files.h"
#include "ptypair.h"

#include <mainwindow/frmmain.h>
#include <windowkit/messages.h>
#include <scan/ccomm.h>
#include <serial/posixserial.h>
#include <serial/systemlibrary.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int Deadline = 10000;
constexpr int Port = 1;
constexpr int PendingBytes = 30;
const char* const ChildMode = "KT540_NEIGHBOUR_CHILD";

// What a terminal program leaves on its line: canonical input with echo, output processing.
termios Cooked(termios t)
{
    t.c_iflag |= ICRNL;
    t.c_oflag |= OPOST;
    t.c_lflag |= ICANON | ECHO;
    t.c_cc[VMIN] = 4;
    return t;
}

// Gives the terminal those settings, as the program holding it would.
bool Cook(PtyPair& pty, termios& cooked)
{
    termios raw{};
    if (!pty.isValid() || !pty.slaveSettings(raw))
        return false;
    cooked = Cooked(raw);
    return pty.setSlaveSettings(cooked);
}

bool SameSettings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag
        && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME] && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

// The UUCP lock file that serial programs (Qt Serial Port among them) use for a device under /dev.
QString LockFileOf(const QString& device)
{
    return "/var/lock/LCK.." + device.mid(QStringLiteral("/dev/").size()).replace('/', '_');
}

// The number of a process that has ended.
qint64 EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

bool IsRoot()
{
    return ::geteuid() == 0;
}

// This test program again, in a child mode (see main), as the user nobody when we are root.
QProcess* RunChild(const QString& mode, const QString& device)
{
    auto* child = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(ChildMode, mode);
    env.insert("KT540_PORTS", QStringLiteral("%1=%2").arg(Port).arg(device));
    // The cases are about the POSIX library, which names the holder; the window takes the system's library.
    env.insert("KT540_SERIAL", "posix");
    child->setProcessEnvironment(env);
    const QString self = QCoreApplication::applicationFilePath();
    if (IsRoot())
        child->start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", self});
    else
        child->start(self);
    return child;
}

// A process that stays alive while the test needs a live holder.
struct Sleeper
{
    Sleeper() { process.start("sleep", {"600"}); }
    ~Sleeper()
    {
        process.kill();
        process.waitForFinished(Deadline);
    }
    QProcess process;
};

// Child mode "open": opens the port through the serial library; the exit code is the library's result.
int OpenInChild()
{
    PComm::PosixSerial library(PComm::SystemPortMap());
    const int result = library.sio_open(Port);
    if (result != PComm::SIO_OK)
        std::fprintf(stderr, "%s\n", library.lastErrorText(Port).c_str());
    return -result;
}

// Child mode "monitor": loads the main window on this system's ports and prints its monitor.
int MonitorInChild(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Messages::SetPresenter([](const Messages::Message&) {});
    frmMain window;
    std::fputs(window.MonitorText().toUtf8().constData(), stdout);
    return 0;
}

} // namespace

class TestPortNeighbours : public QObject
{
    Q_OBJECT

private slots:
    void heldTerminalIsNeitherListedNorTouched_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("listed");
        QTest::newRow("exclusive flag") << "exclusive" << false;
        QTest::newRow("flock") << "flock" << false;
        QTest::newRow("live lock file") << "live lock file" << false;
        QTest::newRow("stale lock file") << "stale lock file" << true;
    }
    void heldTerminalIsNeitherListedNorTouched()
    {
        QFETCH(QString, holder);
        QFETCH(bool, listed);
        PtyPair pty;
        termios cooked{};
        QVERIFY2(Cook(pty, cooked), qPrintable(pty.error()));
        QVERIFY(pty.writeMaster(QByteArray(PendingBytes - 1, 'x') + '\n'));
        QTRY_COMPARE_WITH_TIMEOUT(pty.slavePending(), PendingBytes, Deadline);

        const QString lockFile = LockFileOf(pty.slavePath());
        const auto removeLockFile = qScopeGuard([&] { QFile::remove(lockFile); });
        Sleeper live;
        if (holder == "exclusive")
            QVERIFY(pty.setSlaveExclusive());
        if (holder == "flock")
            QVERIFY(pty.lockSlave());
        // The two formats in use: the UUCP one (ten columns) and QLockFile's (number, program, host).
        if (holder == "live lock file")
            QVERIFY(WriteFile(lockFile, QByteArray::number(live.process.processId()).rightJustified(10) + '\n'));
        // A stale one as a killed program on this machine leaves it (a lock file of another host is not
        // stale to QLockFile, which cannot ask that host about its process).
        if (holder == "stale lock file")
            QVERIFY(WriteFile(lockFile, QByteArray::number(EndedProcess()) + "\nsomeprogram\n" + QSysInfo::machineHostName().toUtf8() + '\n'));
        const int exclusive = pty.slaveExclusive();

        // The list asks the library this run tests (KT540_SERIAL): each leaves a held terminal alone.
        const auto library = PComm::MakeLibrary(PComm::ChosenLibraryKind(), PComm::PortMap{{Port, PComm::DevicePort(pty.slavePath().toStdString())}});
        cComm comm(*library);
        std::vector<std::int32_t> ports;
        QCOMPARE(comm.GetComPortList(ports), listed ? 1 : 0);
        QCOMPARE(comm.RefusedPorts().size(), listed ? 0u : 1u);
        if (holder == "live lock file")
            QCOMPARE(comm.RefusedPorts().front().holderPid, long(live.process.processId()));

        termios after{};
        QVERIFY(pty.slaveSettings(after));
        QVERIFY(SameSettings(after, cooked));
        QCOMPARE(pty.slavePending(), PendingBytes);
        QCOMPARE(pty.slaveExclusive(), exclusive);

        // An open is refused where the list left the port out.
        const int opened = library->sio_open(Port);
        library->sio_close(Port);
        QCOMPARE(opened == PComm::SIO_OK, listed);
    }

    // While open the port is raw and guarded by a lock file that others can read; closed, it has its
    // settings back and no guard is left, also none that would outlive the program (the exclusive flag).
    void closedPortGetsItsSettingsBack()
    {
        PtyPair pty;
        termios cooked{};
        QVERIFY2(Cook(pty, cooked), qPrintable(pty.error()));
        const QString lockFile = LockFileOf(pty.slavePath());

        PComm::PosixSerial library({{Port, PComm::DevicePort(pty.slavePath().toStdString())}});
        QTimer timer;
        cComm comm(library);
        comm.InitObject(&timer);
        QCOMPARE(comm.OpenComm(Port, 9600, 1, 0), std::int32_t(cComm::OpenOk));
        termios open{};
        QVERIFY(pty.slaveSettings(open));
        QVERIFY(!(open.c_lflag & ICANON));
        QCOMPARE(pty.slaveExclusive(), 0);
        QFile lock(lockFile);
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QCOMPARE(lock.readLine().trimmed(), QByteArray::number(QCoreApplication::applicationPid()));
        QVERIFY(lock.permissions() & QFileDevice::ReadOther);

        comm.CloseComm();
        termios closed{};
        QVERIFY(pty.slaveSettings(closed));
        QVERIFY(SameSettings(closed, cooked));
        QVERIFY(!QFile::exists(lockFile));
    }

    // SIGKILL runs no clean-up: what the killed tool held must not keep the next one out.
    void killedToolLeavesThePortFree()
    {
        PtyPair pty;
        QVERIFY2(pty.isValid(), qPrintable(pty.error()));
        QCOMPARE(::chmod(pty.slavePath().toLocal8Bit().constData(), 0666), 0);
        const QString lockFile = LockFileOf(pty.slavePath());
        const auto removeLockFile = qScopeGuard([&] { QFile::remove(lockFile); });

        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t tool = ::fork();
        if (tool == 0) {
            PComm::PosixSerial library({{Port, PComm::DevicePort(pty.slavePath().toStdString())}});
            const char opened = library.sio_open(Port) == PComm::SIO_OK ? 'y' : 'n';
            [[maybe_unused]] const ssize_t n = ::write(ready[1], &opened, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char opened = 0;
        QCOMPARE(::read(ready[0], &opened, 1), ssize_t(1));
        ::close(ready[0]);
        QCOMPARE(opened, 'y');
        QVERIFY(QFile::exists(lockFile));
        ::kill(tool, SIGKILL);
        ::waitpid(tool, nullptr, 0);

        QCOMPARE(pty.slaveExclusive(), 0);
        std::unique_ptr<QProcess> next(RunChild("open", pty.slavePath()));
        QVERIFY(next->waitForFinished(Deadline));
        QVERIFY2(next->exitCode() == 0, next->readAllStandardError().constData());
    }

    void refusedDeviceIsNamedInTheMonitor_data()
    {
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<QString>("line");
        QTest::newRow("no access") << true << "串口 %1 无访问权限(请把用户加入 dialout 组后重新登录)\r\n";
        QTest::newRow("lock file names the holder") << false << "串口 %1 被其他程序占用(进程 %2)\r\n";
    }
    void refusedDeviceIsNamedInTheMonitor()
    {
        QFETCH(bool, unreadable);
        QFETCH(QString, line);
        PtyPair pty;
        QVERIFY2(pty.isValid(), qPrintable(pty.error()));
        QCOMPARE(::chmod(pty.slavePath().toLocal8Bit().constData(), unreadable ? 0000 : 0666), 0);
        const QString lockFile = LockFileOf(pty.slavePath());
        const auto removeLockFile = qScopeGuard([&] { QFile::remove(lockFile); });
        Sleeper live;
        if (!unreadable)
            QVERIFY(WriteFile(lockFile, QByteArray::number(live.process.processId()) + '\n'));

        std::unique_ptr<QProcess> tool(RunChild("monitor", pty.slavePath()));
        QVERIFY(tool->waitForFinished(Deadline));
        const QString monitor = QString::fromUtf8(tool->readAllStandardOutput());
        line = line.arg(pty.slavePath());
        if (!unreadable)
            line = line.arg(live.process.processId());
        QVERIFY2(monitor.endsWith(line), qPrintable(monitor));
    }
};

int main(int argc, char* argv[])
{
    const QByteArray mode = qgetenv(ChildMode);
    if (mode == "open")
        return OpenInChild();
    if (mode == "monitor")
        return MonitorInChild(argc, argv);
    QApplication app(argc, argv);
    TestPortNeighbours test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portneighbours.moc"
