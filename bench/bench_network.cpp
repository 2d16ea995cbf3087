// kt540ctl through a serial device server: `show` and a full `apply` through ser2net (RFC 2217 and raw
// TCP, on loopback) against kt540-sim --pace, which answers at a real line's pace, beside the same
// commands on the simulator's own pseudo-terminal, all in one run and interleaved, so that every route
// sees the same machine. Target: the network adds no more than a tenth to the time of the local port.
//
// Usage: bench_network [RUNS]   (needs KT540_SIM and KT540CTL, and ser2net installed)

#include "benchreport.h"
#include "ctlprofiles.h"
#include "files.h"
#include "ser2netprocess.h"
#include "simprocess.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <map>

using namespace Bench;

namespace {

constexpr double MaxRatio = 1.10;

// The wall time of one whole kt540ctl process, or a negative number when it failed.
double TimeCtl(const QStringList& args)
{
    QProcess process;
    const Clock::time_point start = Clock::now();
    process.start(CtlProgram(), args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        Line("  failed: kt540ctl " + args.join(' ') + ": " + QString::fromUtf8(process.readAllStandardError()));
        return -1;
    }
    return MsSince(start);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, QString(argv[1]).toInt()) : 10;
    Section("kt540ctl through ser2net (RFC 2217, raw TCP) against the pseudo-terminal, kt540-sim --pace, "
            + QString::number(runs) + " runs, " + LoadAverage());
    if (!Ser2NetProcess::available())
        return Target(false, "ser2net is not installed (scripts/setup.sh installs it)"), ExitCode();

    QTemporaryDir dir;
    const QString changed = dir.filePath("changed.json");
    const QString powerOn = dir.filePath("power-on.json");
    if (!dir.isValid() || !WriteFile(changed, ChangedProfile) || !WriteFile(powerOn, PowerOnProfile))
        return Target(false, "no temporary files"), ExitCode();
    // A switch for each route, as on a site: ser2net lets a device go a moment after its client leaves,
    // and until then another of the device's ports is busy.
    SimProcess sims[3];
    for (SimProcess& sim : sims) {
        if (!sim.start({"--setup", "--pace"}))
            return Target(false, "kt540-sim did not start: " + sim.error()), ExitCode();
    }
    Ser2NetProcess server;
    using P = Ser2NetProcess::Port::Protocol;
    if (!server.start({{sims[1].devicePath(), P::Rfc2217}, {sims[2].devicePath(), P::Raw}}))
        return Target(false, "ser2net did not start: " + server.error()), ExitCode();

    const std::vector<std::pair<QString, QString>> routes = {
        {"pseudo-terminal", sims[0].devicePath()}, {"RFC 2217", server.url(0)}, {"raw TCP", server.url(1)}};
    std::map<QString, std::vector<double>> show;
    std::map<QString, std::vector<double>> apply;
    for (int i = 0; i < runs; ++i) {
        // Every apply writes every setting: the profiles take turns.
        const QString profile = i % 2 == 0 ? changed : powerOn;
        for (const auto& [name, port] : routes) { // interleaved: each route sees the same machine
            const double s = TimeCtl({"-p", port, "show"});
            const double a = TimeCtl({"-p", port, "apply", profile});
            if (s < 0 || a < 0)
                return Target(false, "a run through " + name + " failed"), ExitCode();
            show[name].push_back(s);
            apply[name].push_back(a);
        }
    }

    for (const auto& [what, table] : {std::pair{QString("show"), &show}, std::pair{QString("apply of every setting"), &apply}}) {
        Line("  " + what + ", whole process:");
        const double local = Summarise((*table)[routes[0].first]).median;
        for (const auto& route : routes)
            Line(QString("    %1: %2").arg(route.first, -16).arg(Describe(Summarise((*table)[route.first]))));
        for (std::size_t r = 1; r < routes.size(); ++r) {
            const double network = Summarise((*table)[routes[r].first]).median;
            Target(network <= MaxRatio * local, QString("kt540ctl %1 through %2: median %3 ms <= %4 x the pseudo-terminal's %5 ms (%6 x)")
                                                    .arg(what, routes[r].first)
                                                    .arg(network, 0, 'f', 1)
                                                    .arg(MaxRatio)
                                                    .arg(local, 0, 'f', 1)
                                                    .arg(network / local, 0, 'f', 3));
        }
    }
    Line("  load average at the end: " + LoadAverage());
    server.stop();
    for (SimProcess& sim : sims)
        sim.stop();
    return ExitCode();
}
