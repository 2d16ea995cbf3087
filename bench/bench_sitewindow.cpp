// The "现场配置" window's 全部读取: 16 switches (kt540-sim --pace, a real line's pace) behind one ser2net
// with 16 RFC 2217 ports, on loopback, against the same window reading one switch (target: the 16 take at
// most 1.5 times one, since their lines run side by side); and the time from the last reply of the 16 to
// the list painted with its result.
//
// Usage: bench_sitewindow [RUNS]   (needs KT540_SIM, and ser2net installed)

#include "benchreport.h"
#include "ser2netprocess.h"
#include "simprocess.h"

#include <windowkit/messages.h>
#include <sitewindow/sitewindow.h>

#include <serial/systemlibrary.h>

#include <QApplication>
#include <QEvent>
#include <QSignalSpy>
#include <QTableView>

#include <array>
#include <memory>

using namespace Bench;

namespace {

constexpr int Switches = 16;
constexpr double MaxRatio = 1.5;

// When the list's viewport was last painted.
class PaintWatch : public QObject
{
public:
    Clock::time_point last{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            last = Clock::now();
        return QObject::eventFilter(watched, event);
    }
};

std::unique_ptr<frmSite> MakeSite()
{
    return std::make_unique<frmSite>(SiteSupport{SystemTicks(), [] { return PComm::PortMap(); }, [] { return std::optional<PComm::PortAddress>(); },
                                                 [](const PComm::PortMap& map) { return PComm::MakeLibrary(PComm::ChosenLibraryKind(), map); }});
}

struct Measured
{
    bool ok = false;
    double wallMs = 0;
    double paintMs = 0; // from the last reply to the list painted after it
};

Measured ReadAll(frmSite& site, PaintWatch& watch)
{
    QSignalSpy ended(&site, &frmSite::WorkEnded);
    const Clock::time_point start = Clock::now();
    site.ReadAll();
    Measured measured;
    if (!ended.wait(60000))
        return measured;
    measured.wallMs = MsSince(start);
    const Clock::time_point lastReply = site.LastReplyTime();
    // The paint that follows the results: the event loop runs until the viewport has been painted after
    // the last reply.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (watch.last < lastReply && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    measured.paintMs = MsBetween(lastReply, watch.last);
    measured.ok = true;
    for (const SiteRow& row : site.Model()->Rows())
        measured.ok = measured.ok && row.state == SiteState::Ok;
    return measured;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 3;
    Section(QString("The site window's read: %1 switches (kt540-sim --pace) behind one ser2net, RFC 2217, %2 runs, %3")
                .arg(Switches)
                .arg(runs)
                .arg(LoadAverage()));
    if (!Ser2NetProcess::available())
        return Target(false, "ser2net is not installed (scripts/setup.sh installs it)"), ExitCode();
    Messages::SetPresenter([](const Messages::Message& m) { Line("message: " + m.text); });

    // The site's 16, and one more for the single switch's read, each on a port of the same server.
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

    const auto site = MakeSite();
    const auto single = MakeSite();
    for (int i = 0; i < Switches; ++i)
        site->AddEntry(QString("switch-%1").arg(i + 1, 2, 10, QChar('0')), server.url(i), {});
    single->AddEntry("single", server.url(Switches), {});
    PaintWatch siteWatch;
    PaintWatch singleWatch;
    site->Table()->viewport()->installEventFilter(&siteWatch);
    single->Table()->viewport()->installEventFilter(&singleWatch);
    site->show();
    single->show();

    std::vector<double> one, all, paint;
    for (int i = 0; i < runs; ++i) {
        const Measured a = ReadAll(*single, singleWatch);
        const Measured b = ReadAll(*site, siteWatch);
        if (!a.ok || !b.ok)
            return Target(false, "a read failed: " + site->StatusText() + " / " + single->StatusText()), ExitCode();
        one.push_back(a.wallMs);
        all.push_back(b.wallMs);
        paint.push_back(b.paintMs);
    }
    const Distribution oneD = Summarise(one);
    const Distribution allD = Summarise(all);
    const Distribution paintD = Summarise(paint);
    Line("one switch's read:        " + Describe(oneD));
    Line(QString("%1 switches' 全部读取:     ").arg(Switches) + Describe(allD));
    Line("last reply to list painted: " + Describe(paintD));
    Target(allD.median <= MaxRatio * oneD.median, QString("%1 switches' read: median %2 ms <= %3 x one switch's %4 ms (%5 x)")
                                                       .arg(Switches)
                                                       .arg(allD.median, 0, 'f', 1)
                                                       .arg(MaxRatio)
                                                       .arg(oneD.median, 0, 'f', 1)
                                                       .arg(allD.median / oneD.median, 0, 'f', 2));
    return ExitCode();
}
