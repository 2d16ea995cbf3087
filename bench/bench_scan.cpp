// Scan: the whole scan of COM1 to COM16 with kt540-sim on COM16 (ports 1 to 15 absent), started by the
// window's hidden "自动查找" button on the real serial layer, window shown (offscreen). Its total time is
// compared with the sum of the waits the scanner prescribes for the tries it made, read off the monitor's
// progress lines:
//   the first try begins StartDelayMs after the start;
//   a try whose port does not open ends at once and the next begins BetweenTriesMs later;
//   a try without a reply waits ReplyWaitMs(probe, rate), then BetweenTriesMs;
//   the try with a reply waits for the connection to announce it (quiet time and one poll after the poll
//   that read it) and then FetchDelayMs.
//
// Usage: bench_scan   (needs KT540_SIM, the path of kt540-sim)

#include "benchreport.h"
#include "benchwindow.h"

#include <mainwindow/monitorbox.h>
#include <scan/cautocomm.h>
#include <serial/global.h>

#include <QApplication>
#include <QRegularExpression>
#include <QTextDocument>

using namespace Bench;

namespace {

constexpr int SimPort = 16;
constexpr double MaxRatio = 1.1;
constexpr int ScanTimeoutMs = 60000;
constexpr double QuietMs = 100;
constexpr std::size_t ProbeBytes = 8; // 00 03 00 00 00 05 and its CRC

struct Try
{
    int port = 0;
    int rate = 0;
    double startMs = 0;
    double endMs = -1;
    bool ok = false;
};

// The monitor's lines as they come, each with the time since the click.
class ProgressLog
{
public:
    ProgressLog(frmMain& window, MonitorBox* monitor, Clock::time_point& click)
        : m_Window(window)
        , m_Click(click)
        , m_Seen(window.MonitorText().size())
    {
        QObject::connect(monitor->document(), &QTextDocument::contentsChanged, [this] { Take(); });
    }

    std::vector<Try> tries;
    double doneMs = -1;

private:
    void Take()
    {
        static const QRegularExpression start(QStringLiteral("^开始检测: COM-(\\d+), 波特率 = (\\d+)$"));
        static const QRegularExpression end(QStringLiteral("^完成检测: COM-(\\d+), 波特率 = (\\d+), (\\S+)$"));
        const double now = MsSince(m_Click);
        const QString text = m_Window.MonitorText();
        int lineEnd = 0;
        while ((lineEnd = text.indexOf(QStringLiteral("\r\n"), m_Seen)) >= 0) {
            const QString line = text.mid(m_Seen, lineEnd - m_Seen);
            m_Seen = lineEnd + 2;
            if (const auto m = start.match(line); m.hasMatch())
                tries.push_back({m.captured(1).toInt(), m.captured(2).toInt(), now, -1, false});
            else if (const auto e = end.match(line); e.hasMatch() && !tries.empty()) {
                tries.back().endMs = now;
                tries.back().ok = e.captured(3) == QStringLiteral("通讯正常");
            } else if (line == QStringLiteral("检测完成!"))
                doneMs = now;
        }
    }

    frmMain& m_Window;
    Clock::time_point& m_Click;
    int m_Seen = 0;
};

bool Opens(const Try& t)
{
    return t.port == SimPort && Global::BaudIndex(t.rate) != -1;
}

// The wait the scanner prescribes after a try has begun, until the next step.
double PrescribedMs(const Try& t)
{
    if (!Opens(t))
        return cAutoComm::BetweenTriesMs;
    if (!t.ok)
        return cAutoComm::ReplyWaitMs(ProbeBytes, t.rate) + cAutoComm::BetweenTriesMs;
    return QuietMs + cComm::PollIntervalMs + cAutoComm::FetchDelayMs;
}

QString Kind(const Try& t)
{
    if (!Opens(t))
        return QStringLiteral("does not open");
    return t.ok ? QStringLiteral("reply") : QStringLiteral("no reply");
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Section(QStringLiteral("4. Scan: COM1..COM16, kt540-sim (9600 bit/s, setup mode) on COM16, ports 1..15 absent"));
    Line(QStringLiteral("load average %1").arg(LoadAverage()));

    BenchWindow bench;
    if (!bench.StartSimulator(SimPort, {QStringLiteral("--setup")})) {
        Target(false, QStringLiteral("scan: kt540-sim did not start: ") + bench.sim.error());
        return ExitCode();
    }
    frmMain& window = bench.Show();
    RunEventsFor(500);

    Clock::time_point click;
    ProgressLog log(window, bench.child<MonitorBox>("txtMonitor"), click);
    QEventLoop loop;
    QTimer finished;
    QObject::connect(&finished, &QTimer::timeout, [&] {
        if (log.doneMs >= 0 || MsSince(click) > ScanTimeoutMs)
            loop.quit();
    });
    click = Clock::now();
    bench.child<QPushButton>("Command1")->click();
    finished.start(20);
    loop.exec();

    if (log.doneMs < 0) {
        Target(false, QStringLiteral("scan: no \"检测完成!\" within %1 ms").arg(ScanTimeoutMs));
        return ExitCode();
    }

    double prescribed = cAutoComm::StartDelayMs;
    double absentMeasured = 0;
    double absentPrescribed = 0;
    int absentTries = 0;
    Line(QStringLiteral("  try                    result          prescribed   measured (start to next start) ms"));
    for (std::size_t i = 0; i < log.tries.size(); ++i) {
        const Try& t = log.tries[i];
        const double next = i + 1 < log.tries.size() ? log.tries[i + 1].startMs : log.doneMs;
        const double measured = next - t.startMs;
        const double wait = PrescribedMs(t);
        prescribed += wait;
        if (t.port != SimPort) {
            absentMeasured += measured;
            absentPrescribed += wait;
            ++absentTries;
            continue;
        }
        Line(QStringLiteral("  COM-%1 at %2 %3 %4 %5")
                 .arg(t.port)
                 .arg(t.rate, -8)
                 .arg(Kind(t), -15)
                 .arg(wait, 10, 'f', 0)
                 .arg(measured, 10, 'f', 1));
    }
    Line(QStringLiteral("  %1 tries on absent ports: prescribed %2 ms, measured %3 ms")
             .arg(absentTries)
             .arg(absentPrescribed, 0, 'f', 0)
             .arg(absentMeasured, 0, 'f', 1));
    Line(QStringLiteral("  click to first try: prescribed %1 ms, measured %2 ms")
             .arg(cAutoComm::StartDelayMs)
             .arg(log.tries.empty() ? 0.0 : log.tries.front().startMs, 0, 'f', 1));
    Line(QStringLiteral("  reply wait per rate (ReplyWaitMs, 8-byte probe): 300 %1, 600 %2, 1200 %3, 2400 %4, 4800 %5, 9600 %6 ms")
             .arg(cAutoComm::ReplyWaitMs(ProbeBytes, 300))
             .arg(cAutoComm::ReplyWaitMs(ProbeBytes, 600))
             .arg(cAutoComm::ReplyWaitMs(ProbeBytes, 1200))
             .arg(cAutoComm::ReplyWaitMs(ProbeBytes, 2400))
             .arg(cAutoComm::ReplyWaitMs(ProbeBytes, 4800))
             .arg(cAutoComm::ReplyWaitMs(ProbeBytes, 9600)));
    const bool found = !log.tries.empty() && log.tries.back().ok && log.tries.back().port == SimPort;
    Line(QStringLiteral("  total: %1 ms measured for %2 tries, %3 ms prescribed (ratio %4); switch found: %5")
             .arg(log.doneMs, 0, 'f', 1)
             .arg(log.tries.size())
             .arg(prescribed, 0, 'f', 0)
             .arg(log.doneMs / prescribed, 0, 'f', 3)
             .arg(found ? QStringLiteral("COM-%1 at %2").arg(log.tries.back().port).arg(log.tries.back().rate)
                        : QStringLiteral("no")));
    Target(found && log.doneMs <= MaxRatio * prescribed,
           QStringLiteral("scan: total %1 ms <= %2 x prescribed %3 ms")
               .arg(log.doneMs, 0, 'f', 1)
               .arg(MaxRatio)
               .arg(prescribed, 0, 'f', 0));
    return ExitCode();
}
