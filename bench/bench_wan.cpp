// kt540ctl across a wide-area link: an apply that writes every setting, through a device server (ser2net,
// RFC 2217) whose traffic a proxy in user space holds for half the round trip each way (tests/support's
// DelayProxy: no kernel delay module here), in front of kt540-sim --pace (a real line's pace), at 50, 150
// and 300 ms round trips. Each apply's time against what the work needs: its line time (the same apply on
// the simulator's own pseudo-terminal, which also holds the program's start), one round trip per Modbus
// exchange, and two more: the connection and the negotiation with the line settings. The proxy cannot
// delay the connection itself (the kernel completes it before the proxy sees it), so one round trip is
// added to each time measured through it. Target: at most 1.05 times what the work needs.
//
// Usage: bench_wan [RUNS]   (needs KT540_SIM and KT540CTL, and ser2net installed)

#include "benchreport.h"
#include "ctlprofiles.h"
#include "delayproxy.h"
#include "files.h"
#include "ser2netprocess.h"
#include "simprocess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

using namespace Bench;

namespace {

constexpr double MaxRatio = 1.05;
constexpr int RoundTripsMs[] = {50, 150, 300};
// The connection and the negotiation with the line settings.
constexpr int OpenRoundTrips = 2;

struct Run
{
    double ms = -1; // negative when it failed
    int exchanges = 0;
};

// One whole kt540ctl apply with -v: its wall time and the frames it sent (one a Modbus exchange).
Run Apply(const QString& port, const QString& profile)
{
    QProcess process;
    const Clock::time_point start = Clock::now();
    process.start(CtlProgram(), {"-v", "--timeout", "2000", "-p", port, "apply", profile});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        Line("  failed: kt540ctl -p " + port + " apply: " + QString::fromUtf8(process.readAllStandardError()).right(400));
        return {};
    }
    Run run{MsSince(start), 0};
    for (const QByteArray& line : process.readAllStandardError().split('\n'))
        if (line.startsWith("sent: "))
            ++run.exchanges;
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, QString(argv[1]).toInt()) : 6;
    Section("kt540ctl apply across a wide-area link (ser2net RFC 2217 behind a delaying proxy, kt540-sim --pace), "
            + QString::number(runs) + " runs a round trip, " + LoadAverage());
    if (!Ser2NetProcess::available())
        return Target(false, "ser2net is not installed (scripts/setup.sh installs it)"), ExitCode();

    QTemporaryDir dir;
    const QString changed = dir.filePath("changed.json");
    const QString powerOn = dir.filePath("power-on.json");
    if (!dir.isValid() || !WriteFile(changed, ChangedProfile) || !WriteFile(powerOn, PowerOnProfile))
        return Target(false, "no temporary files"), ExitCode();
    // One switch on its own terminal (the line time), one behind the server.
    SimProcess local;
    SimProcess remote;
    if (!local.start({"--setup", "--pace"}) || !remote.start({"--setup", "--pace"}))
        return Target(false, "kt540-sim did not start: " + local.error() + remote.error()), ExitCode();
    Ser2NetProcess server;
    if (!server.start({{remote.devicePath(), Ser2NetProcess::Port::Protocol::Rfc2217}}))
        return Target(false, "ser2net did not start: " + server.error()), ExitCode();

    for (const int roundTrip : RoundTripsMs) {
        DelayProxy proxy(server.tcpPort(0), {roundTrip / 2, 0});
        if (!proxy.start())
            return Target(false, "the proxy did not start: " + proxy.error()), ExitCode();
        std::vector<double> lineMs;
        std::vector<double> wanMs;
        std::vector<double> needMs;
        int exchanges = 0;
        for (int i = 0; i < runs; ++i) {
            // Every apply writes every setting: the profiles take turns, the same one on both routes.
            const QString& profile = i % 2 == 0 ? changed : powerOn;
            const Run there = Apply(local.devicePath(), profile);
            const Run across = Apply(proxy.url("rfc2217"), profile);
            if (there.ms < 0 || across.ms < 0)
                return Target(false, QString("a run at %1 ms failed").arg(roundTrip)), ExitCode();
            lineMs.push_back(there.ms);
            wanMs.push_back(across.ms + roundTrip);
            needMs.push_back(there.ms + roundTrip * (across.exchanges + OpenRoundTrips));
            exchanges = across.exchanges;
        }
        const double line = Summarise(lineMs).median;
        const double wan = Summarise(wanMs).median;
        const double need = Summarise(needMs).median;
        Line(QString("  %1 ms round trip: %2 Modbus exchanges; on the terminal %3 ms; across the link %4 ms "
                     "(+ %1 ms connection); line time + %2 + %5 round trips: %6 ms")
                 .arg(roundTrip)
                 .arg(exchanges)
                 .arg(line, 0, 'f', 0)
                 .arg(wan - roundTrip, 0, 'f', 0)
                 .arg(OpenRoundTrips)
                 .arg(need, 0, 'f', 0));
        Line("    across the link, each run: " + Describe(Summarise(wanMs)));
        Line(QString("    round trips beyond the exchanges: %1").arg((wan - line) / roundTrip - exchanges, 0, 'f', 2));
        Target(wan <= MaxRatio * need, QString("kt540ctl apply across a %1 ms round trip: %2 ms <= %3 x %4 ms (%5 x)")
                                           .arg(roundTrip)
                                           .arg(wan, 0, 'f', 0)
                                           .arg(MaxRatio)
                                           .arg(need, 0, 'f', 0)
                                           .arg(wan / need, 0, 'f', 3));
    }
    Line("  load average at the end: " + LoadAverage());
    server.stop();
    local.stop();
    remote.stop();
    return ExitCode();
}
