// The whole switch read through the "整机配置" window (one request, at line speed) beside the main
// window's Read clicks that fetch the same values one by one (each waits for its reply's quiet time and
// the reply timer), against kt540-sim in setup mode keeping a real line's pace, on the real serial layer.
//
// Usage: bench_wholeswitch [--reads N]   (needs KT540_SIM, the path of kt540-sim)

#include "benchreport.h"
#include "benchwindow.h"

#include <wholeswitch/wholeswitch.h>
#include <protocol/commandcatalogue.h>
#include <protocol/devicemodel.h>
#include <protocol/modbusrtu.h>
#include <protocol/requestkind.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

#include <set>

using namespace Bench;

namespace {

constexpr int ReadTimeoutMs = 3000;
constexpr int SettleMs = 100;

// The request kinds of the main window's reads that fetch what the whole-switch read fetches: every
// setting of every port, the switch-wide settings and the readings.
const std::set<std::int32_t> SameValues = {ReqBaud,     ReqStopBits,     ReqParity,       ReqByteLength,
                                           ReqOverflowTime, ReqWorkMode, ReqSlaveTimeout, ReqRealTemp,
                                           ReqModuleTemp,   ReqDeviceId};

struct Click
{
    QString button;
    int channel; // -1: the button needs no channel
};

// Every Read click of the main window for those values: a per-port read once per channel.
std::vector<Click> ReadClicks()
{
    std::vector<Click> clicks;
    for (const CommandCatalogue::CommandRow& row : CommandCatalogue::Rows()) {
        const bool reads = row.frame.text.find("{A} 03") == 0;
        if (!reads || !SameValues.count(row.requestKind.value))
            continue;
        const bool perChannel = !row.checks.empty() && row.checks.front().kind == CommandCatalogue::CheckKind::Channel;
        for (int channel = 0; channel < (perChannel ? 6 : 1); ++channel)
            clicks.push_back({QString::fromStdString(row.button), perChannel ? channel : -1});
    }
    return clicks;
}

// Clicks a Read button and waits for its reply in the monitor: ms, or -1 when none came in time.
double TimeClick(BenchWindow& bench, const Click& click)
{
    if (click.channel >= 0)
        bench.child<QComboBox>("CHn")->setCurrentIndex(click.channel);
    auto* monitor = bench.child<QPlainTextEdit>("txtMonitor");
    const QString reply = QStringLiteral("接收: ");
    const int before = bench.window->MonitorText().count(reply);
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto connection = QObject::connect(monitor, &QPlainTextEdit::textChanged, &loop, [&] {
        if (bench.window->MonitorText().count(reply) > before)
            loop.quit();
    });
    const Clock::time_point start = Clock::now();
    timeout.start(ReadTimeoutMs);
    bench.child<QPushButton>(click.button.toLatin1().constData())->click();
    if (bench.window->MonitorText().count(reply) == before)
        loop.exec();
    const double ms = MsSince(start);
    QObject::disconnect(connection);
    return bench.window->MonitorText().count(reply) > before ? ms : -1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int at = arguments.indexOf(QStringLiteral("--reads"));
    const int reads = at >= 0 ? std::max(1, arguments.value(at + 1).toInt()) : 10;

    Section(QStringLiteral("8. The whole switch: one read in the \"整机配置\" window against the main window's Read clicks, "
                           "kt540-sim --setup --pace"));
    Line(QStringLiteral("load average %1").arg(LoadAverage()));
    BenchWindow bench;
    if (!bench.StartSimulator(1, {QStringLiteral("--setup"), QStringLiteral("--pace")})) {
        Target(false, QStringLiteral("whole switch: kt540-sim did not start: ") + bench.sim.error());
        return ExitCode();
    }
    bench.Show();
    if (!bench.OpenPort(1)) {
        Target(false, QStringLiteral("whole switch: COM1 did not open"));
        return ExitCode();
    }

    frmWholeSwitch* whole = bench.window->ShowWholeSwitch();
    auto* readAll = whole->findChild<QPushButton*>(QStringLiteral("cmdReadAll"));
    std::vector<double> wholeReads;
    int wholeFailures = 0;
    for (int i = 0; i < reads + 1; ++i) {
        RunEventsFor(SettleMs);
        const Clock::time_point start = Clock::now();
        readAll->click(); // returns when the read is done
        const double ms = MsSince(start);
        if (!bench.messages.empty() || !whole->StatusText().startsWith(QStringLiteral("已读取"))) {
            ++wholeFailures;
            bench.messages.clear();
            continue;
        }
        if (i > 0) // the first warms up
            wholeReads.push_back(ms);
    }
    const Distribution whole_d = Summarise(wholeReads);
    Line(QStringLiteral("  \"全部读取\": %1 reads, %2 failed: %3").arg(wholeReads.size()).arg(wholeFailures).arg(Describe(whole_d)));
    // Request and reply of registers 0x0000..0x0047 at 9600 bit/s, 11 bits a byte.
    const double lineMs = Rtu::LineTimeMs(8, 9600) + Rtu::LineTimeMs(5 + 2 * Device::RegisterCount, 9600);
    Line(QStringLiteral("    of which the line carries the request and the reply (8 + %1 bytes) for %2 ms")
             .arg(5 + 2 * Device::RegisterCount)
             .arg(lineMs, 0, 'f', 1));

    const std::vector<Click> clicks = ReadClicks();
    double clicksMs = 0;
    int clickFailures = 0;
    for (const Click& click : clicks) {
        RunEventsFor(SettleMs);
        const double ms = TimeClick(bench, click);
        if (ms < 0)
            ++clickFailures;
        else
            clicksMs += ms;
    }
    Line(QStringLiteral("  main window: %1 Read clicks for the same values (every setting of 6 ports, the switch's "
                        "settings and readings), %2 without a reply: %3 ms of waiting in all, %4 ms a click")
             .arg(clicks.size())
             .arg(clickFailures)
             .arg(clicksMs, 0, 'f', 0)
             .arg(clicks.empty() ? 0.0 : clicksMs / static_cast<double>(clicks.size()), 0, 'f', 1));
    const double ratio = whole_d.median > 0 ? clicksMs / whole_d.median : 0;
    Line(QStringLiteral("  ratio: the Read clicks take %1 times the whole-switch read (median %2 ms), not counting the "
                        "operator's own time between clicks")
             .arg(ratio, 0, 'f', 1)
             .arg(whole_d.median, 0, 'f', 1));
    Target(wholeFailures == 0 && clickFailures == 0 && !wholeReads.empty() && whole_d.median < clicksMs,
           QStringLiteral("whole switch: one read (median %1 ms) faster than the %2 Read clicks (%3 ms)")
               .arg(whole_d.median, 0, 'f', 1)
               .arg(clicks.size())
               .arg(clicksMs, 0, 'f', 0));
    return ExitCode();
}
