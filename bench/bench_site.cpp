// kt540ctl over a site: 16 switches (kt540-sim --pace, a real line's pace) behind one ser2net with 16
// RFC 2217 ports, on loopback. An apply that changes every setting of every switch, then a diff, against
// one switch's apply in the same run (target: the 16 take at most 1.5 times one, since their lines run
// side by side), and the same 16 one after another (--parallel 1) for comparison. Also the CPU time and
// peak resident memory of the 16-switch run.
//
// Usage: bench_site [RUNS]   (needs KT540_SIM and KT540CTL, and ser2net installed)

#include "benchreport.h"
#include "ctlprofiles.h"
#include "files.h"
#include "ser2netprocess.h"
#include "simprocess.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <array>
#include <memory>

extern char** environ;

using namespace Bench;

namespace {

constexpr int Switches = 16;
constexpr double MaxRatio = 1.5;

// One whole kt540ctl process: wall time, and its own CPU time and peak resident memory (from wait4).
struct Measured
{
    bool ok = false;
    double wallMs = 0;
    double cpuMs = 0;
    double peakMb = 0;
};

Measured RunCtl(const QStringList& args)
{
    std::vector<std::string> words = {CtlProgram().toStdString()};
    for (const QString& arg : args)
        words.push_back(arg.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Measured measured;
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return measured;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return measured;
    measured.wallMs = MsSince(start);
    measured.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    measured.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    measured.peakMb = usage.ru_maxrss / 1024.0;
    if (!measured.ok)
        Line("  failed (exit " + QString::number(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "): kt540ctl " + args.join(' '));
    return measured;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 3;
    Section(QString("kt540ctl over a site: %1 switches (kt540-sim --pace) behind one ser2net, RFC 2217, %2 runs, %3")
                .arg(Switches)
                .arg(runs)
                .arg(LoadAverage()));
    if (!Ser2NetProcess::available())
        return Target(false, "ser2net is not installed (scripts/setup.sh installs it)"), ExitCode();

    QTemporaryDir dir;
    const QString changed = dir.filePath("changed.json");
    const QString powerOn = dir.filePath("power-on.json");
    const QString inventory = dir.filePath("site.txt");
    if (!dir.isValid() || !WriteFile(changed, ChangedProfile) || !WriteFile(powerOn, PowerOnProfile))
        return Target(false, "no temporary files"), ExitCode();
    // The site's 16, and one more for the single switch's apply, each on a port of the same server.
    std::array<std::unique_ptr<SimProcess>, Switches + 1> sims;
    QList<Ser2NetProcess::Port> ports;
    for (auto& sim : sims) {
        sim = std::make_unique<SimProcess>();
        if (!sim->start({"--setup", "--pace"}))
            return Target(false, "kt540-sim did not start: " + sim->error()), ExitCode();
        ports.push_back({sim->devicePath(), Ser2NetProcess::Port::Protocol::Rfc2217});
    }
    Ser2NetProcess server;
    if (!server.start(ports))
        return Target(false, "ser2net did not start: " + server.error()), ExitCode();
    QByteArray lines;
    for (int i = 0; i < Switches; ++i)
        lines += QString("switch-%1 %2\n").arg(i + 1, 2, 10, QChar('0')).arg(server.url(i)).toUtf8();
    if (!WriteFile(inventory, lines))
        return Target(false, "no inventory file"), ExitCode();
    const QString single = server.url(Switches);

    std::vector<double> one, all, diff, sequential, cpu, peak;
    for (int i = 0; i < runs; ++i) {
        // Every apply changes every setting: the profiles take turns.
        const Measured a = RunCtl({"-p", single, "apply", changed});
        const Measured b = RunCtl({"-p", single, "apply", powerOn});
        const Measured site = RunCtl({"--inventory", inventory, "apply", changed});
        const Measured check = RunCtl({"--inventory", inventory, "diff", changed});
        const Measured back = RunCtl({"--inventory", inventory, "--parallel", "1", "apply", powerOn});
        if (!a.ok || !b.ok || !site.ok || !check.ok || !back.ok)
            return Target(false, "a run failed"), ExitCode();
        one.insert(one.end(), {a.wallMs, b.wallMs});
        all.push_back(site.wallMs);
        diff.push_back(check.wallMs);
        sequential.push_back(back.wallMs);
        cpu.push_back(site.cpuMs);
        peak.push_back(site.peakMb);
    }

    const double oneMedian = Summarise(one).median;
    const double allMedian = Summarise(all).median;
    Line("  one switch's apply (every setting), whole process:   " + Describe(Summarise(one)));
    Line(QString("  %1 switches' apply side by side, whole process:     ").arg(Switches) + Describe(Summarise(all)));
    Line(QString("  %1 switches' diff side by side, whole process:      ").arg(Switches) + Describe(Summarise(diff)));
    Line(QString("  %1 switches' apply one after another (--parallel 1): ").arg(Switches) + Describe(Summarise(sequential)));
    Line(QString("  the %1-switch apply: CPU time median %2 ms (%3 ms a switch), peak resident memory median %4 MB")
             .arg(Switches)
             .arg(Summarise(cpu).median, 0, 'f', 1)
             .arg(Summarise(cpu).median / Switches, 0, 'f', 2)
             .arg(Summarise(peak).median, 0, 'f', 1));
    Line(QString("  side by side is %1 x faster than one after another").arg(Summarise(sequential).median / allMedian, 0, 'f', 1));
    Target(allMedian <= MaxRatio * oneMedian, QString("%1 switches' apply: median %2 ms <= %3 x one switch's %4 ms (%5 x)")
                                                  .arg(Switches)
                                                  .arg(allMedian, 0, 'f', 1)
                                                  .arg(MaxRatio)
                                                  .arg(oneMedian, 0, 'f', 1)
                                                  .arg(allMedian / oneMedian, 0, 'f', 3));
    Line("  load average at the end: " + LoadAverage());
    server.stop();
    for (auto& sim : sims)
        sim->stop();
    return ExitCode();
}
