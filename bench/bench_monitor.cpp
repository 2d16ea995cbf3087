// Monitor growth: the cost of one monitor line must not grow with the monitor.
//
// 100,000 lines of a typical frame go through frmMain::AppendMonitor on a shown window (offscreen),
// each followed by the window's pending events (layout, repaint), as each line arrives in its own
// event in the program. The cost per line over the last 10,000 is compared with that over the first
// 10,000, and the monitor's text is checked to read exactly as written. The resident memory that the
// lines take is compared with the size of their text. Beside it, for the record,
// the naive way (the whole text set anew for each line) runs for fewer lines and is extrapolated.

#include "benchreport.h"
#include "windowfixture.h"

#include <mainwindow/monitorbox.h>

#include <QApplication>

using namespace Bench;

namespace {

constexpr int Lines = 100000;
constexpr int Block = 10000;
constexpr int NaiveLines = 5000;
constexpr int NaiveBlock = 500;
constexpr double MaxGrowth = 1.5;
// The whole record stays in memory: at most this many times the size of its text (UTF-16).
constexpr double MaxMemoryPerText = 4.0;

// "发送: " CR LF and the hex text of a 20-byte frame, as SendHexCommand logs a frame.
const QString TypicalLine = QStringLiteral("发送: \r\n00 10 00 40 00 06 0C 00 00 25 80 00 00 00 03 00 00 00 64 5A");

// The time of each block of lines, split into the call that adds the line and the window's pending
// events after it (layout and repaint of the visible part).
struct Growth
{
    std::vector<double> callMs;
    std::vector<double> eventsMs;
    double totalMs = 0;

    double BlockMs(std::size_t b) const { return callMs[b] + eventsMs[b]; }
};

template <typename AppendOne>
Growth TimeLines(int lines, int block, AppendOne append)
{
    Growth growth;
    double callMs = 0;
    double eventsMs = 0;
    const Clock::time_point start = Clock::now();
    for (int i = 1; i <= lines; ++i) {
        const Clock::time_point t0 = Clock::now();
        append();
        const Clock::time_point t1 = Clock::now();
        QCoreApplication::processEvents();
        const Clock::time_point t2 = Clock::now();
        callMs += MsBetween(t0, t1);
        eventsMs += MsBetween(t1, t2);
        if (i % block == 0) {
            growth.callMs.push_back(callMs);
            growth.eventsMs.push_back(eventsMs);
            callMs = eventsMs = 0;
        }
    }
    growth.totalMs = MsSince(start);
    return growth;
}

double UsPerLine(double blockMs, int block)
{
    return blockMs * 1000.0 / block;
}

// The total time of the lines, for the comparison with the naive way.
double MeasureAppendMonitor()
{
    Section(QStringLiteral("1. Monitor growth: %1 lines through frmMain::AppendMonitor").arg(Lines));
    WindowFixture bench({1});
    bench.window->show();
    QCoreApplication::processEvents();

    const QString before = bench.window->MonitorText();
    const long rssBefore = StatusKb(SelfPid(), "VmRSS");
    const Growth growth = TimeLines(Lines, Block, [&] { bench.window->AppendMonitor(TypicalLine); });
    const long rssAfter = StatusKb(SelfPid(), "VmRSS");

    Line(QStringLiteral("  per line, in us:      AppendMonitor  + events (layout, repaint)  = together"));
    for (std::size_t b = 0; b < growth.callMs.size(); ++b)
        Line(QStringLiteral("  lines %1..%2: %3 %4 %5")
                 .arg(b * Block + 1, 6)
                 .arg((b + 1) * Block, 6)
                 .arg(UsPerLine(growth.callMs[b], Block), 14, 'f', 1)
                 .arg(UsPerLine(growth.eventsMs[b], Block), 27, 'f', 1)
                 .arg(UsPerLine(growth.BlockMs(b), Block), 11, 'f', 1));
    Line(QStringLiteral("  total %1 ms for %2 lines; resident memory %3 MB before, %4 MB after")
             .arg(growth.totalMs, 0, 'f', 0)
             .arg(Lines)
             .arg(rssBefore / 1024.0, 0, 'f', 1)
             .arg(rssAfter / 1024.0, 0, 'f', 1));
    const std::size_t lastBlock = growth.callMs.size() - 1;
    const auto growthTarget = [](const QString& what, double first, double last) {
        Target(last <= MaxGrowth * first,
               QStringLiteral("monitor growth (%1): last 10,000 lines %2 us/line <= %3 x first 10,000 lines "
                              "%4 us/line (ratio %5)")
                   .arg(what)
                   .arg(last, 0, 'f', 1)
                   .arg(MaxGrowth)
                   .arg(first, 0, 'f', 1)
                   .arg(last / first, 0, 'f', 2));
    };
    growthTarget(QStringLiteral("AppendMonitor alone"), UsPerLine(growth.callMs.front(), Block),
                 UsPerLine(growth.callMs[lastBlock], Block));
    growthTarget(QStringLiteral("with the repaint"), UsPerLine(growth.BlockMs(0), Block),
                 UsPerLine(growth.BlockMs(lastBlock), Block));

    QString expected = before;
    expected.reserve(before.size() + Lines * (TypicalLine.size() + 2));
    for (int i = 0; i < Lines; ++i)
        expected += TypicalLine + QStringLiteral("\r\n");
    const QString actual = bench.window->MonitorText();
    const double textMb = (actual.size() - before.size()) * 2 / 1048576.0;
    const double grownMb = (rssAfter - rssBefore) / 1024.0;
    Target(grownMb <= MaxMemoryPerText * textMb,
           QStringLiteral("monitor memory: resident memory grew %1 MB for %2 MB of text (UTF-16), %3 x <= %4 x "
                          "(%5 bytes a line of %6 characters)")
               .arg(grownMb, 0, 'f', 1)
               .arg(textMb, 0, 'f', 1)
               .arg(grownMb / textMb, 0, 'f', 2)
               .arg(MaxMemoryPerText)
               .arg((rssAfter - rssBefore) * 1024.0 / Lines, 0, 'f', 0)
               .arg(TypicalLine.size() + 2));
    Target(actual == expected, QStringLiteral("monitor text reads exactly old + %1 x (line + CR LF): %2 characters")
                                   .arg(Lines)
                                   .arg(actual.size()));
    return growth.totalMs;
}

// The way that must be avoided: each line sets the whole text anew.
void MeasureNaive(double appendMonitorTotalMs)
{
    Section(QStringLiteral("1b. For the record: the naive monitor (setText(old + new)), %1 lines").arg(NaiveLines));
    WindowFixture bench({1});
    bench.window->show();
    QCoreApplication::processEvents();
    auto* box = bench.child<MonitorBox>("txtMonitor");

    const Growth growth = TimeLines(NaiveLines, NaiveBlock,
                                    [&] { box->setText(box->text() + TypicalLine + QStringLiteral("\r\n")); });
    const double first = UsPerLine(growth.BlockMs(0), NaiveBlock);
    const double last = UsPerLine(growth.BlockMs(growth.callMs.size() - 1), NaiveBlock);
    Line(QStringLiteral("  first %1 lines %2 us/line, last %1 lines %3 us/line (ratio %4); total %5 ms")
             .arg(NaiveBlock)
             .arg(first, 0, 'f', 1)
             .arg(last, 0, 'f', 1)
             .arg(last / first, 0, 'f', 1)
             .arg(growth.totalMs, 0, 'f', 0));

    // The cost of a line grows with the text before it: fit cost(i) = a + b i through the middles of the
    // first and last blocks and sum it over 100,000 lines. An extrapolation, not a measurement.
    const double iFirst = NaiveBlock / 2.0;
    const double iLast = NaiveLines - NaiveBlock / 2.0;
    const double b = (last - first) / (iLast - iFirst);
    const double a = first - b * iFirst;
    const double n = Lines;
    const double extrapolatedS = (a * n + b * n * (n - 1) / 2.0) / 1e6;
    Line(QStringLiteral("  extrapolated to %1 lines: about %2 s in all, %3 ms for the last line "
                        "(AppendMonitor: %4 s measured for all %1 lines)")
             .arg(Lines)
             .arg(extrapolatedS, 0, 'f', 0)
             .arg((a + b * n) / 1000.0, 0, 'f', 1)
             .arg(appendMonitorTotalMs / 1000.0, 0, 'f', 1));
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Line(QStringLiteral("load average %1").arg(LoadAverage()));
    const double appendMonitorTotalMs = MeasureAppendMonitor();
    MeasureNaive(appendMonitorTotalMs);
    return ExitCode();
}
