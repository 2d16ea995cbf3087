// Idle: with a port open and nothing arriving, the program must neither burn CPU nor grow.
//
// 1. The main window on the real serial layer, port COM1 opened on kt540-sim by a click on Open, as the
//    operator does; then nothing happens for a while (60 s by default): CPU time used over that time
//    (utime + stime of /proc/<pid>/stat, and getrusage), resident memory after start-up and at the end,
//    polls made, read system calls and allocations of the whole process.
// 2. The poll itself, cComm::oTimer_Timer, counted alone: allocations and library calls per poll on the
//    fake serial layer (idle polls, polls that read a reply, the poll that announces it), and on the real
//    serial layer over a pseudo-terminal (allocations and read system calls per poll).
//
// Usage: bench_idle [--seconds N]   (needs KT540_SIM, the path of kt540-sim)

#include "alloccounter.h"
#include "benchreport.h"
#include "benchwindow.h"
#include "fakeserial.h"
#include "ptypair.h"

#include <serial/posixserial.h>

#include <QApplication>
#include <QStringList>

#include <thread>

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

void MeasureOpenWindow(int seconds)
{
    Section(QStringLiteral("2. Idle: the main window with COM1 open on kt540-sim, nothing arriving, %1 s").arg(seconds));
    BenchWindow bench;
    if (!bench.StartSimulator(1)) {
        Target(false, QStringLiteral("idle: kt540-sim did not start: ") + bench.sim.error());
        return;
    }
    frmMain& window = bench.Show();
    if (!bench.OpenPort(1)) {
        Target(false, QStringLiteral("idle: COM1 did not open: ") + window.MonitorText().right(200));
        return;
    }
    long polls = 0;
    QObject::connect(window.PollTimer(), &QTimer::timeout, [&polls] { ++polls; });
    PaintCounter paints;
    QCoreApplication::instance()->installEventFilter(&paints);
    RunEventsFor(SettleMs);

    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    const long rssStart = StatusKb(SelfPid(), "VmRSS");
    const long pollsStart = polls;
    const long paintsStart = paints.count;
    const long long readsStart = ReadSyscalls();
    const std::uint64_t allocationsStart = AllocCounter::Count();
    const CpuTime cpuStart = CpuOfSelf();
    const Clock::time_point start = Clock::now();
    loop.exec();
    const double elapsedMs = MsSince(start);
    const CpuTime cpuEnd = CpuOfSelf();
    const std::uint64_t allocations = AllocCounter::Count() - allocationsStart;
    const long long reads = ReadSyscalls() - readsStart;
    const long pollCount = polls - pollsStart;
    const long paintCount = paints.count - paintsStart;
    const long rssEnd = StatusKb(SelfPid(), "VmRSS");

    const double procPercent = 100.0 * (cpuEnd.procMs - cpuStart.procMs) / elapsedMs;
    const double rusagePercent = 100.0 * (cpuEnd.rusageMs - cpuStart.rusageMs) / elapsedMs;
    Line(QStringLiteral("  port open: %1; elapsed %2 ms; polls %3 (one per %4 ms)")
             .arg(window.Comm()->PortOpen() ? QStringLiteral("yes") : QStringLiteral("no"))
             .arg(elapsedMs, 0, 'f', 0)
             .arg(pollCount)
             .arg(pollCount > 0 ? elapsedMs / pollCount : 0.0, 0, 'f', 1));
    Line(QStringLiteral("  CPU: %1 ms by /proc/self/stat (%2 % of one core), %3 ms by getrusage (%4 %)")
             .arg(cpuEnd.procMs - cpuStart.procMs, 0, 'f', 0)
             .arg(procPercent, 0, 'f', 3)
             .arg(cpuEnd.rusageMs - cpuStart.rusageMs, 0, 'f', 1)
             .arg(rusagePercent, 0, 'f', 3));
    Line(QStringLiteral("  per poll: %1 us CPU (whole process), %2 read system calls, %3 allocations (whole process)")
             .arg(pollCount > 0 ? 1000.0 * (cpuEnd.rusageMs - cpuStart.rusageMs) / pollCount : 0.0, 0, 'f', 1)
             .arg(pollCount > 0 ? static_cast<double>(reads) / pollCount : 0.0, 0, 'f', 2)
             .arg(pollCount > 0 ? static_cast<double>(allocations) / pollCount : 0.0, 0, 'f', 2));
    Line(QStringLiteral("  paint events: %1 (the caret of the focused monitor blinks; its repaints are what allocates, "
                        "the polls allocate nothing, see 2b and 2c)")
             .arg(paintCount));
    Line(QStringLiteral("  resident memory: %1 MB after start-up and open, %2 MB at the end, peak %3 MB")
             .arg(Mb(rssStart), 0, 'f', 1)
             .arg(Mb(rssEnd), 0, 'f', 1)
             .arg(Mb(StatusKb(SelfPid(), "VmHWM")), 0, 'f', 1));
    Target(rusagePercent < MaxCpuPercent && procPercent < MaxCpuPercent,
           QStringLiteral("idle CPU with the port open: %1 % of one core < %2 %")
               .arg(std::max(rusagePercent, procPercent), 0, 'f', 3)
               .arg(MaxCpuPercent));
    Target(Mb(std::max(rssStart, rssEnd)) < MaxResidentMb,
           QStringLiteral("resident memory after start-up: %1 MB < %2 MB")
               .arg(Mb(std::max(rssStart, rssEnd)), 0, 'f', 1)
               .arg(MaxResidentMb));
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

void MeasurePollOnPty()
{
    Section(QStringLiteral("2c. The poll alone on the real serial layer over a pseudo-terminal"));
    PtyPair pty;
    if (!pty.isValid()) {
        Target(false, QStringLiteral("poll on a pseudo-terminal: ") + pty.error());
        return;
    }
    PComm::PosixSerial library(PComm::PortMap{{1, pty.slavePath().toStdString()}});
    cComm comm(library);
    QTimer timer;
    comm.InitObject(&timer);
    if (comm.OpenComm(1, 9600, 1, 0) != cComm::OpenOk) {
        Target(false, QStringLiteral("poll on a pseudo-terminal: the port did not open"));
        return;
    }
    timer.stop();
    auto poll = [&] { comm.oTimer_Timer(); };

    std::uint64_t idleAllocations = 0;
    const long long readsStart = ReadSyscalls();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < PtyPolls; ++i)
        idleAllocations += CountedPoll(poll);
    const double idleNs = MsSince(start) * 1e6 / PtyPolls;
    const long long reads = ReadSyscalls() - readsStart;

    const QByteArray reply(reinterpret_cast<const char*>(Reply.data()), static_cast<int>(Reply.size()));
    std::uint64_t replyAllocations = 0;
    long replyPolls = 0;
    int replies = 0;
    for (int i = 0; i < PtyReplies; ++i) {
        pty.writeMaster(reply);
        // The bytes cross the pseudo-terminal a moment later; poll until they are read.
        for (int spin = 0; spin < 1000 && comm.DataLen() == 0; ++spin) {
            replyAllocations += CountedPoll(poll);
            ++replyPolls;
            if (comm.DataLen() == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        replies += comm.DataLen() == static_cast<int>(Reply.size()) ? 1 : 0;
        comm.GetData();
    }
    Line(QStringLiteral("  %1 idle polls: %2 ns each, %3 read system calls per poll, %4 allocations")
             .arg(PtyPolls)
             .arg(idleNs, 0, 'f', 0)
             .arg(static_cast<double>(reads) / PtyPolls, 0, 'f', 3)
             .arg(idleAllocations));
    Line(QStringLiteral("  %1 replies read whole: %2 of %3, in %4 polls, %5 allocations")
             .arg(PtyReplies)
             .arg(replies)
             .arg(PtyReplies)
             .arg(replyPolls)
             .arg(replyAllocations));
    Target(idleAllocations == 0 && replyAllocations == 0 && replies == PtyReplies,
           QStringLiteral("the poll on the real serial layer allocates nothing: %1 allocations in %2 polls")
               .arg(idleAllocations + replyAllocations)
               .arg(PtyPolls + replyPolls));
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Line(QStringLiteral("load average %1").arg(LoadAverage()));
    // The window first, while this process holds nothing else that would colour its memory.
    MeasureOpenWindow(SecondsFromArguments(QCoreApplication::arguments()));
    MeasurePollOnFake();
    MeasurePollOnPty();
    return ExitCode();
}
