// kt540ctl at line speed: the whole process of `kt540ctl show` against kt540-sim, side by side in the same
// run with mbpoll (an independent Modbus master) reading the same 72 registers; and, for a real 9600 8N2
// line, the line time of the exchanges that show and apply make, against the window's chain for the
// same work (one Read button per value, each through the quiet time, its poll and the reply timer).
//
// Usage: bench_ctl [RUNS]   (needs KT540_SIM, the path of kt540-sim; KT540CTL, that of kt540ctl)

#include "benchreport.h"
#include "ctlprofiles.h"
#include "simprocess.h"

#include <profiles/link.h>
#include <profiles/plan.h>
#include <protocol/modbusrtu.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <sys/resource.h>

using namespace Bench;

namespace {

constexpr double MaxRatio = 1.2;
constexpr std::uint32_t LineRate = 9600;
constexpr double CrcBytes = 2;
// The window's chain after the last byte of a reply: more than 100 ms of quiet, seen at a 50 ms poll
// (150 ms at worst, 125 ms on average), then its 300 ms reply timer.
constexpr double WindowQuietAndPollMs = 125;
constexpr double WindowReplyTimerMs = 300;
// Read buttons that show a value: five per-port settings on six ports, work mode, slave time-out, the two
// temperatures and the hardware ID.
constexpr int WindowReads = 6 * 5 + 2 + 3;

// CPU time (user and system) of the children that have ended so far, in ms.
double ChildrenCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Run
{
    double wallMs = -1; // negative when it failed
    double cpuMs = 0;
};

// One whole process: its wall time and the CPU time it used.
Run TimeProcess(const QString& program, const QStringList& args)
{
    QProcess process;
    const double cpuBefore = ChildrenCpuMs();
    const Clock::time_point start = Clock::now();
    process.start(program, args);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        Line("  failed: " + program + " " + args.join(' ') + ": " + QString::fromUtf8(process.readAllStandardError()));
        return {};
    }
    return {MsSince(start), ChildrenCpuMs() - cpuBefore};
}

// Line time of one request and its reply (both with CRC).
double ExchangeMs(const Module1::ByteArray& request)
{
    const auto reply = Rtu::ExpectedReply(request).length;
    return Rtu::LineTimeMs(request.size() + static_cast<std::size_t>(CrcBytes) + reply, LineRate);
}

double ReadAllMs()
{
    return ExchangeMs(Rtu::ReadRequest(0, 0, Device::RegisterCount));
}

double FallbackReadMs()
{
    double ms = 0;
    for (const Profiles::RegisterSpan& span : Profiles::WindowReads(0, Device::RegisterCount))
        ms += ExchangeMs(Rtu::ReadRequest(0, span.start, span.count));
    return ms;
}

// Every setting different: every family written, then read back.
double ApplyAllMs(std::size_t& frames)
{
    Device::Config current;
    Device::Config wanted;
    for (const Device::Setting& setting : Device::Settings())
        for (int port = 0; port < Device::PortsOf(setting); ++port) {
            current.at(setting.id, port) = setting.kind == Device::ValueKind::Rate ? 9600 : 0;
            wanted.at(setting.id, port) = setting.kind == Device::ValueKind::Rate ? 19200 : 1;
        }
    const auto plan = Profiles::PlanApply(current, wanted, 0);
    frames = plan.size();
    double ms = 2 * ReadAllMs();
    for (const Profiles::PlannedWrite& write : plan)
        ms += ExchangeMs(write.request);
    return ms;
}

double WindowShowMs()
{
    // The window's reads: one register each, two for a rate; the same frames as the fallback, plus the ID.
    const double lineMs = FallbackReadMs() + ExchangeMs(Rtu::ReadRequest(0, 0x21, 1));
    return lineMs + WindowReads * (WindowQuietAndPollMs + WindowReplyTimerMs);
}

void LineTimes()
{
    Section("kt540ctl: line time at 9600 bit/s, 8N2 (11 bits a character), against the window's chain");
    std::size_t frames = 0;
    const double apply = ApplyAllMs(frames);
    Line(QString("  show: one read of 72 registers (8 + 149 bytes): %1 ms on the line").arg(ReadAllMs(), 0, 'f', 1));
    Line(QString("  show on a switch that refuses long reads (the window's %1 frames): %2 ms")
             .arg(Profiles::WindowReads(0, Device::RegisterCount).size())
             .arg(FallbackReadMs(), 0, 'f', 1));
    Line(QString("  apply with every setting changed (read, %1 writes, read back): %2 ms").arg(frames).arg(apply, 0, 'f', 1));
    Line(QString("  the window, %1 Read clicks, each line time + %2 ms quiet and poll + %3 ms reply timer: %4 ms")
             .arg(WindowReads)
             .arg(WindowQuietAndPollMs)
             .arg(WindowReplyTimerMs)
             .arg(WindowShowMs(), 0, 'f', 0));
    Line(QString("  show is %1 times faster than the window on the line (the switch's own turn-around not counted)")
             .arg(WindowShowMs() / ReadAllMs(), 0, 'f', 0));
}

int Compare(int runs)
{
    Section("kt540ctl show against mbpoll: the same 72 registers from kt540-sim, whole process, " + LoadAverage());
    const QString mbpoll = QStandardPaths::findExecutable("mbpoll");
    if (mbpoll.isEmpty())
        return Target(false, "mbpoll is not installed (scripts/setup.sh installs it)"), 1;
    SimProcess sim;
    if (!sim.start({"--setup"}))
        return Target(false, "kt540-sim did not start: " + sim.error()), 1;
    const QString device = sim.devicePath();
    const QStringList ctlArgs{"-p", device, "show"};
    const QStringList mbpollArgs{"-m", "rtu", "-a", "1", "-b", "9600", "-d", "8", "-s", "2", "-P", "none",
                                 "-t", "4", "-0", "-r", "0", "-c", "72", "-1", device};
    std::vector<double> ctl;
    std::vector<double> other;
    std::vector<double> ctlCpu;
    std::vector<double> otherCpu;
    for (int i = 0; i < runs; ++i) { // side by side, so that both see the same machine
        const Run a = TimeProcess(CtlProgram(), ctlArgs);
        const Run b = TimeProcess(mbpoll, mbpollArgs);
        if (a.wallMs < 0 || b.wallMs < 0)
            return Target(false, "a run failed"), 1;
        ctl.push_back(a.wallMs);
        other.push_back(b.wallMs);
        ctlCpu.push_back(a.cpuMs);
        otherCpu.push_back(b.cpuMs);
    }
    const Distribution c = Summarise(ctl);
    const Distribution m = Summarise(other);
    Line("  kt540ctl show: " + Describe(c));
    Line("  mbpoll -c 72:  " + Describe(m));
    // On a busy machine the wall time of a short process follows the CPU it needs (each slice waits its
    // turn): loading Qt Core costs more CPU than mbpoll's whole run, which sleeps 20 ms of its own.
    Line(QString("  CPU time (user + system), median: kt540ctl %1 ms, mbpoll %2 ms")
             .arg(Summarise(ctlCpu).median, 0, 'f', 1)
             .arg(Summarise(otherCpu).median, 0, 'f', 1));
    Target(c.median <= MaxRatio * m.median, QString("kt540ctl show median %1 ms <= %2 x mbpoll's median %3 ms (%4 x)")
                                                .arg(c.median, 0, 'f', 1)
                                                .arg(MaxRatio)
                                                .arg(m.median, 0, 'f', 1)
                                                .arg(c.median / m.median, 0, 'f', 2));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, QString(argv[1]).toInt()) : 30;
    LineTimes();
    Compare(runs);
    return ExitCode();
}
