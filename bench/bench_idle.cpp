// Idle: with a port open and nothing arriving, the program must neither burn CPU nor grow.
//
// 1. The main window on each real serial library (POSIX termios, Qt Serial Port) in turn, port COM1 opened
//    on kt540-sim by a click on Open, as the operator does; then nothing happens for a while (60 s by
//    default, for each library): CPU time used over that time (utime + stime of /proc/<pid>/stat, and
//    getrusage), resident memory after start-up and at the end, polls made, read system calls and
//    allocations of the whole process, side by side.
// 2. The poll itself, cComm::oTimer_Timer, counted alone: allocations and library calls per poll on the
//    fake serial layer (idle polls, polls that read a reply, the poll that announces it), and on each real
//    serial library over a pseudo-terminal (allocations and read system calls per poll), side by side.
//
// Usage: bench_idle [--seconds N]   (needs KT540_SIM, the path of kt540-sim)

#include "alloccounter.h"
#include "benchreport.h"
#include "benchwindow.h"
#include "fakeserial.h"
#include "ptypair.h"

#include <serial/systemlibrary.h>

#include <QApplication>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

using namespace Bench;

namespace {

constexpr double MaxCpuPercent = 0.5;
constexpr double MaxResidentMb = 60.0;
constexpr int SettleMs = 3000;
constexpr int FakePolls = 100000;
constexpr int FakeReplies = 10000;
constexpr int PtyPolls = 20000;
constexpr int PtyReplies = 1000;
const std::vector<std::uint8_t> Reply = {0x00, 0x03, 0x02, 0x00, 0x01, 0x44, 0x44};

// The serial libraries of this build, side by side.
const std::vector<PComm::LibraryKind> Libraries = [] {
    std::vector<PComm::LibraryKind> kinds;
    for (const PComm::LibraryKind kind : {PComm::LibraryKind::Posix, PComm::LibraryKind::Qt}) {
        if (PComm::LibraryBuilt(kind))
            kinds.push_back(kind);
    }
    return kinds;
}();

int SecondsFromArguments(const QStringList& arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--seconds"));
    const int seconds = at >= 0 ? arguments.value(at + 1).toInt() : 60;
    return seconds > 0 ? seconds : 60;
}

// Counts the paint events of every widget: the idle window should paint only its blinking caret.
class PaintCounter : public QObject
{
public:
    long count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

double Mb(long kb)
{
    return kb / 1024.0;
}

// What one library's idle window used over the measured time.
struct WindowIdle
{
    bool open = false;
    double elapsedMs = 0;
    double procCpuMs = 0;
    double rusageCpuMs = 0;
    long polls = 0;
    long paints = 0;
    long long reads = 0;
    std::uint64_t allocations = 0;
    long rssStartKb = 0;
    long rssEndKb = 0;

    double ProcPercent() const { return 100.0 * procCpuMs / elapsedMs; }
    double RusagePercent() const { return 100.0 * rusageCpuMs / elapsedMs; }
    double PerPoll(double total) const { return polls > 0 ? total / polls : 0.0; }
};

WindowIdle MeasureOpenWindow(int seconds, PComm::LibraryKind kind)
{
    WindowIdle idle;
    // Made before the window, so that it outlives it.
    std::unique_ptr<PComm::SerialLibrary> library;
    BenchWindow bench;
    const QString name = QString::fromStdString(PComm::LibraryKindName(kind));
    if (!bench.StartSimulator(1)) {
        Target(false, QStringLiteral("idle (%1): kt540-sim did not start: ").arg(name) + bench.sim.error());
        return idle;
    }
    library = PComm::MakeLibrary(kind, PComm::SystemPortMap());
    frmMain& window = bench.Show(*library);
    if (!bench.OpenPort(1)) {
        Target(false, QStringLiteral("idle (%1): COM1 did not open: ").arg(name) + window.MonitorText().right(200));
        return idle;
    }
    long polls = 0;
    QObject::connect(window.PollTimer(), &QTimer::timeout, [&polls] { ++polls; });
    PaintCounter paints;
    QCoreApplication::instance()->installEventFilter(&paints);
    RunEventsFor(SettleMs);

    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    idle.rssStartKb = StatusKb(SelfPid(), "VmRSS");
    const long pollsStart = polls;
    const long paintsStart = paints.count;
    const long long readsStart = ReadSyscalls();
    const std::uint64_t allocationsStart = AllocCounter::Count();
    const CpuTime cpuStart = CpuOfSelf();
    const Clock::time_point start = Clock::now();
    loop.exec();
    idle.elapsedMs = MsSince(start);
    const CpuTime cpuEnd = CpuOfSelf();
    idle.allocations = AllocCounter::Count() - allocationsStart;
    idle.reads = ReadSyscalls() - readsStart;
    idle.polls = polls - pollsStart;
    idle.paints = paints.count - paintsStart;
    idle.rssEndKb = StatusKb(SelfPid(), "VmRSS");
    idle.procCpuMs = cpuEnd.procMs - cpuStart.procMs;
    idle.rusageCpuMs = cpuEnd.rusageMs - cpuStart.rusageMs;
    idle.open = window.Comm()->PortOpen();
    QCoreApplication::instance()->removeEventFilter(&paints);
    return idle;
}

// One row of figures, a column per library.
template <typename Figure>
void Row(const QString& what, const std::vector<WindowIdle>& runs, Figure figure)
{
    QString line = QStringLiteral("  %1").arg(what, -44);
    for (const WindowIdle& run : runs)
        line += QStringLiteral("%1").arg(figure(run), 14);
    Line(line);
}

void MeasureOpenWindows(int seconds)
{
    Section(QStringLiteral("2. Idle: the main window with COM1 open on kt540-sim, nothing arriving, %1 s per serial library")
                .arg(seconds));
    std::vector<WindowIdle> runs;
    QString header = QStringLiteral("  %1").arg(QString(), -44);
    for (const PComm::LibraryKind kind : Libraries) {
        runs.push_back(MeasureOpenWindow(seconds, kind));
        header += QStringLiteral("%1").arg(QString::fromStdString(PComm::LibraryKindName(kind)), 14);
    }
    Line(header);
    auto fixed = [](double value, int decimals) { return QString::number(value, 'f', decimals); };
    Row(QStringLiteral("port open"), runs, [](const WindowIdle& r) { return r.open ? QStringLiteral("yes") : QStringLiteral("no"); });
    Row(QStringLiteral("polls"), runs, [](const WindowIdle& r) { return QString::number(r.polls); });
    Row(QStringLiteral("ms between polls"), runs, [&](const WindowIdle& r) { return fixed(r.PerPoll(r.elapsedMs), 1); });
    Row(QStringLiteral("CPU, % of one core (/proc/self/stat)"), runs, [&](const WindowIdle& r) { return fixed(r.ProcPercent(), 3); });
    Row(QStringLiteral("CPU, % of one core (getrusage)"), runs, [&](const WindowIdle& r) { return fixed(r.RusagePercent(), 3); });
    Row(QStringLiteral("CPU per poll, us (whole process)"), runs,
        [&](const WindowIdle& r) { return fixed(1000.0 * r.PerPoll(r.rusageCpuMs), 1); });
    Row(QStringLiteral("read system calls per poll"), runs, [&](const WindowIdle& r) { return fixed(r.PerPoll(double(r.reads)), 2); });
    Row(QStringLiteral("allocations per poll (whole process)"), runs,
        [&](const WindowIdle& r) { return fixed(r.PerPoll(double(r.allocations)), 2); });
    Row(QStringLiteral("paint events"), runs, [](const WindowIdle& r) { return QString::number(r.paints); });
    Row(QStringLiteral("resident memory after open, MB"), runs, [&](const WindowIdle& r) { return fixed(Mb(r.rssStartKb), 1); });
    Row(QStringLiteral("resident memory at the end, MB"), runs, [&](const WindowIdle& r) { return fixed(Mb(r.rssEndKb), 1); });
    Line(QStringLiteral("  The caret of the focused monitor blinks; its repaints are what allocates, the polls allocate "
                        "nothing (see 2b and 2c). poll() is no read system call: the Qt library's idle poll asks with "
                        "poll() alone."));
    Line(QStringLiteral("  peak resident memory of the process: %1 MB").arg(Mb(StatusKb(SelfPid(), "VmHWM")), 0, 'f', 1));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const WindowIdle& r = runs[i];
        const QString name = QString::fromStdString(PComm::LibraryKindName(Libraries[i]));
        const double percent = std::max(r.RusagePercent(), r.ProcPercent());
        Target(r.open && percent < MaxCpuPercent,
               QStringLiteral("idle CPU with the port open (%1): %2 % of one core < %3 %").arg(name).arg(percent, 0, 'f', 3).arg(MaxCpuPercent));
        Target(Mb(std::max(r.rssStartKb, r.rssEndKb)) < MaxResidentMb,
               QStringLiteral("resident memory after start-up (%1): %2 MB < %3 MB")
                   .arg(name)
                   .arg(Mb(std::max(r.rssStartKb, r.rssEndKb)), 0, 'f', 1)
                   .arg(MaxResidentMb));
    }
}

// Allocations made inside one poll only; what the loop does around it is not counted.
template <typename Poll>
std::uint64_t CountedPoll(Poll& poll)
{
    const std::uint64_t before = AllocCounter::Count();
    poll();
    return AllocCounter::Count() - before;
}

void MeasurePollOnFake()
{
    Section(QStringLiteral("2b. The poll alone on the fake serial layer"));
    FakeSerial serial;
    FakeClock clock;
    serial.existingPorts = {1};
    cComm comm(serial, clock);
    QTimer timer;
    comm.InitObject(&timer);
    comm.OpenComm(1, 9600, 1, 0);
    timer.stop();
    long announced = 0;
    QObject::connect(&comm, &cComm::OnComm, [&announced] { ++announced; });
    // The fake records every call; room for the record is made first, so only the poll can allocate.
    serial.calls.reserve(FakePolls + 4 * FakeReplies + 16);
    serial.ClearLog();

    auto poll = [&] { comm.oTimer_Timer(); };
    std::uint64_t idleAllocations = 0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < FakePolls; ++i) {
        clock.Elapse(cComm::PollIntervalMs);
        idleAllocations += CountedPoll(poll);
    }
    const double idleNs = MsSince(start) * 1e6 / FakePolls;
    const std::size_t idleCalls = serial.calls.size();
    const std::size_t idleReads = serial.CallsOf("sio_read").size();

    std::uint64_t replyAllocations = 0;
    for (int i = 0; i < FakeReplies; ++i) {
        serial.Serve(Reply);
        // The poll that reads, two quiet polls, and the one that announces the reply.
        for (int tick = 0; tick < 4; ++tick) {
            replyAllocations += CountedPoll(poll);
            clock.Elapse(cComm::PollIntervalMs);
        }
        comm.GetData();
    }
    Line(QStringLiteral("  %1 idle polls: %2 ns each, %3 library calls per poll (%4 of them sio_read), %5 allocations")
             .arg(FakePolls)
             .arg(idleNs, 0, 'f', 0)
             .arg(static_cast<double>(idleCalls) / FakePolls, 0, 'f', 2)
             .arg(static_cast<double>(idleReads) / FakePolls, 0, 'f', 2)
             .arg(idleAllocations));
    Line(QStringLiteral("  %1 replies of %2 bytes (read, quiet, quiet, announce): %3 polls, %4 replies announced, %5 allocations")
             .arg(FakeReplies)
             .arg(Reply.size())
             .arg(4 * FakeReplies)
             .arg(announced)
             .arg(replyAllocations));
    Target(idleAllocations == 0 && replyAllocations == 0 && idleCalls == idleReads && idleReads == FakePolls,
           QStringLiteral("the poll allocates nothing and makes one library call, sio_read: %1 allocations in %2 polls, "
                          "%3 calls in %4 idle polls")
               .arg(idleAllocations + replyAllocations)
               .arg(FakePolls + 4 * FakeReplies)
               .arg(idleCalls)
               .arg(FakePolls));
}

// What the poll of one library did on a pseudo-terminal, with no event loop running.
struct PtyPolling
{
    bool open = false;
    double idleNs = 0;
    double readsPerIdlePoll = 0;
    std::uint64_t idleAllocations = 0;
    int replies = 0;
    long replyPolls = 0;
    std::uint64_t firstReadAllocations = 0; // the poll that read the first reply: buffers a library makes once
    std::uint64_t replyAllocations = 0;     // every later poll
};

PtyPolling MeasurePollOnPty(PComm::LibraryKind kind)
{
    PtyPolling result;
    PtyPair pty;
    if (!pty.isValid()) {
        Target(false, QStringLiteral("poll on a pseudo-terminal: ") + pty.error());
        return result;
    }
    const auto library = PComm::MakeLibrary(kind, PComm::PortMap{{1, PComm::DevicePort(pty.slavePath().toStdString())}});
    cComm comm(*library);
    QTimer timer;
    comm.InitObject(&timer);
    result.open = comm.OpenComm(1, 9600, 1, 0) == cComm::OpenOk;
    if (!result.open)
        return result;
    timer.stop();
    auto poll = [&] { comm.oTimer_Timer(); };

    const long long readsStart = ReadSyscalls();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < PtyPolls; ++i)
        result.idleAllocations += CountedPoll(poll);
    result.idleNs = MsSince(start) * 1e6 / PtyPolls;
    result.readsPerIdlePoll = static_cast<double>(ReadSyscalls() - readsStart) / PtyPolls;

    const QByteArray reply(reinterpret_cast<const char*>(Reply.data()), static_cast<int>(Reply.size()));
    for (int i = 0; i < PtyReplies; ++i) {
        pty.writeMaster(reply);
        // The bytes cross the pseudo-terminal a moment later; poll until they are read.
        for (int spin = 0; spin < 1000 && comm.DataLen() == 0; ++spin) {
            const std::uint64_t allocations = CountedPoll(poll);
            (comm.DataLen() > 0 && i == 0 ? result.firstReadAllocations : result.replyAllocations) += allocations;
            ++result.replyPolls;
            if (comm.DataLen() == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        result.replies += comm.DataLen() == static_cast<int>(Reply.size()) ? 1 : 0;
        comm.GetData();
    }
    return result;
}

void MeasurePollsOnPty()
{
    Section(QStringLiteral("2c. The poll alone on each real serial library over a pseudo-terminal, no event loop"));
    QString header = QStringLiteral("  %1").arg(QString(), -52);
    std::vector<PtyPolling> runs;
    for (const PComm::LibraryKind kind : Libraries) {
        runs.push_back(MeasurePollOnPty(kind));
        header += QStringLiteral("%1").arg(QString::fromStdString(PComm::LibraryKindName(kind)), 12);
    }
    Line(header);
    auto row = [&runs](const QString& what, auto figure) {
        QString line = QStringLiteral("  %1").arg(what, -52);
        for (const PtyPolling& run : runs)
            line += QStringLiteral("%1").arg(figure(run), 12);
        Line(line);
    };
    row(QStringLiteral("%1 idle polls: ns each").arg(PtyPolls), [](const PtyPolling& r) { return QString::number(r.idleNs, 'f', 0); });
    row(QStringLiteral("  read system calls per idle poll"),
        [](const PtyPolling& r) { return QString::number(r.readsPerIdlePoll, 'f', 3); });
    row(QStringLiteral("  allocations"), [](const PtyPolling& r) { return QString::number(r.idleAllocations); });
    row(QStringLiteral("%1 replies of %2 bytes: read whole").arg(PtyReplies).arg(Reply.size()),
        [](const PtyPolling& r) { return QString::number(r.replies); });
    row(QStringLiteral("  polls"), [](const PtyPolling& r) { return QString::number(r.replyPolls); });
    row(QStringLiteral("  allocations in the poll that read the first reply"),
        [](const PtyPolling& r) { return QString::number(r.firstReadAllocations); });
    row(QStringLiteral("  allocations in every later poll"), [](const PtyPolling& r) { return QString::number(r.replyAllocations); });
    Line(QStringLiteral("  Qt Serial Port reads into a buffer of its own (one 32 KiB chunk per port, made at the first "
                        "read and kept while the port is open) and the poll copies from there."));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const PtyPolling& r = runs[i];
        Target(r.open && r.idleAllocations == 0 && r.replyAllocations == 0 && r.replies == PtyReplies,
               QStringLiteral("the poll on the %1 serial library allocates nothing once the port is in use: %2 allocations "
                              "in %3 polls")
                   .arg(QString::fromStdString(PComm::LibraryKindName(Libraries[i])))
                   .arg(r.idleAllocations + r.replyAllocations)
                   .arg(PtyPolls + r.replyPolls));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Line(QStringLiteral("load average %1").arg(LoadAverage()));
    // The window first, while this process holds nothing else that would colour its memory.
    MeasureOpenWindows(SecondsFromArguments(QCoreApplication::arguments()));
    MeasurePollOnFake();
    MeasurePollsOnPty();
    return ExitCode();
}
