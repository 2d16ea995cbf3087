// Start-up: from the start of the process to the splash window shown, and to the main window shown
// (1.5 s after the splash by design). The program does what kt540-config's main() does (the same
// application set-up, Module1::PrepareApplication(): names, language and Qt's texts, the Song face; then
// Module1::Main()) and watches, through an event filter, the first show event and the first paint of
// each window.
//
// The time of the start is handed in by whoever starts the process, as CLOCK_REALTIME nanoseconds in
// KT540_BENCH_START_NS, taken just before the process is created; /proc/self/stat's start time is
// printed beside it (10 ms resolution). Run without that variable, the program starts itself the
// given number of times (--runs N, default 5), handing in the time, and summarises the runs.
//
// Usage: bench_startup [--runs N]   (needs KT540_PORTS naming a port that opens, or the main window's
// warning about missing ports is captured and reported)

#include "benchreport.h"

#include <mainwindow/frmmain.h>
#include <app/frmsplash.h>
#include <windowkit/messages.h>
#include <app/startup.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>
#include <map>

#include <unistd.h>

using namespace Bench;

namespace {

constexpr double MaxSplashMs = 300;
constexpr double MainWindowDesignMs = 1500;
constexpr int QuitAfterMainMs = 300;
constexpr int RunTimeoutMs = 20000;
const char* const StartVariable = "KT540_BENCH_START_NS";

long long RealtimeNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Milliseconds since the process was created, by its start time in /proc/self/stat (clock ticks since boot).
double MsSinceProcStart()
{
    QFile file(QStringLiteral("/proc/self/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString stat = QString::fromLatin1(file.readAll());
    const QStringList fields = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    // Field 22 of the whole line (starttime) is 19 after the name.
    const double startTicks = fields.value(19).toDouble();
    timespec boot{};
    ::clock_gettime(CLOCK_BOOTTIME, &boot);
    const double nowMs = static_cast<double>(boot.tv_sec) * 1000.0 + boot.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Times of the first show and first paint of the splash and of the main window, in ms since the start.
class WindowWatch : public QObject
{
public:
    explicit WindowWatch(long long startNs)
        : m_StartNs(startNs)
    {
    }

    std::map<QString, double> moments;
    std::map<QString, double> procMoments;

    void Mark(const QString& key)
    {
        if (moments.count(key))
            return;
        moments[key] = (RealtimeNs() - m_StartNs) / 1e6;
        procMoments[key] = MsSinceProcStart();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::Paint)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        const QString window = WindowName(widget->window());
        if (window.isEmpty())
            return false;
        // Only the window's own show event counts; every painted part of it counts as its paint.
        if (event->type() == QEvent::Show && widget != widget->window())
            return false;
        const QString key = window + (event->type() == QEvent::Show ? QStringLiteral(" show") : QStringLiteral(" paint"));
        const bool first = !moments.count(key);
        Mark(key);
        if (first && key == QStringLiteral("main paint"))
            QTimer::singleShot(QuitAfterMainMs, qApp, &QCoreApplication::quit);
        return false;
    }

private:
    static QString WindowName(QWidget* window)
    {
        if (qobject_cast<frmSplash*>(window))
            return QStringLiteral("splash");
        if (qobject_cast<frmMain*>(window))
            return QStringLiteral("main");
        return {};
    }

    long long m_StartNs;
};

// One run: what kt540-config's main() does, with the windows watched. Prints "MOMENT <name> <ms> <ms by /proc>".
int RunOnce(int argc, char* argv[], long long startNs)
{
    const double mainEnteredMs = (RealtimeNs() - startNs) / 1e6;
    QApplication app(argc, argv);
    const double applicationMs = (RealtimeNs() - startNs) / 1e6;
    Module1::PrepareApplication();
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QStringList messages;
    Messages::SetPresenter([&messages](const Messages::Message& m) { messages << m.text; });

    WindowWatch watch(startNs);
    app.installEventFilter(&watch);
    // The same main window the program makes by default, timed from the splash's call to its construction.
    Module1::SetMainWindowFactory([&watch] {
        watch.Mark(QStringLiteral("main requested"));
        auto* window = new frmMain();
        watch.Mark(QStringLiteral("main built"));
        return window;
    });
    Module1::Main();
    QTimer::singleShot(RunTimeoutMs, &app, &QCoreApplication::quit);
    QApplication::exec();

    std::printf("MOMENT main() %.1f -1\n", mainEnteredMs);
    std::printf("MOMENT QApplication %.1f -1\n", applicationMs);
    for (const auto& [key, ms] : watch.moments)
        std::printf("MOMENT %s %.1f %.1f\n", qPrintable(QString(key).replace(QLatin1Char(' '), QLatin1Char('_'))), ms,
                    watch.procMoments[key]);
    for (const QString& message : messages)
        std::printf("MESSAGE %s\n", message.toUtf8().constData());
    return 0;
}

// Starts this program runs times, each with the time of its start, and summarises what they print.
int RunMany(int runs)
{
    Section(QStringLiteral("5. Start-up: process start to splash shown and to main window shown, %1 runs").arg(runs));
    Line(QStringLiteral("load average %1").arg(LoadAverage()));
    std::map<QString, std::vector<double>> moments;
    std::map<QString, std::vector<double>> procMoments;
    QStringList messages;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const long long startNs = RealtimeNs();
        environment.insert(QLatin1String(StartVariable), QString::number(startNs));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        if (!child.waitForFinished(RunTimeoutMs + 10000)) {
            child.kill();
            child.waitForFinished();
        }
        for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.value(0) == QLatin1String("MOMENT") && parts.size() == 4) {
                moments[parts[1]].push_back(parts[2].toDouble());
                procMoments[parts[1]].push_back(parts[3].toDouble());
            } else if (parts.value(0) == QLatin1String("MESSAGE"))
                messages << line.mid(8);
        }
        // The offscreen platform cannot raise a window and says so; anything else is worth seeing.
        for (const QString& line : QString::fromUtf8(child.readAllStandardError()).split(QLatin1Char('\n'))) {
            if (!line.isEmpty() && !line.contains(QLatin1String("does not support raise()")))
                Line(QStringLiteral("  (run %1) %2").arg(run + 1).arg(line));
        }
    }
    const QStringList order = {QStringLiteral("main()"),         QStringLiteral("QApplication"),
                               QStringLiteral("splash_show"),    QStringLiteral("splash_paint"),
                               QStringLiteral("main_requested"), QStringLiteral("main_built"),
                               QStringLiteral("main_show"),      QStringLiteral("main_paint")};
    Line(QStringLiteral("  ms since the process was started (medians by /proc start time, 10 ms resolution, in brackets)"));
    for (const QString& key : order) {
        const Distribution d = Summarise(moments[key]);
        const Distribution p = Summarise(procMoments[key]);
        Line(QStringLiteral("  %1 %2%3")
                 .arg(key, -15)
                 .arg(Describe(d))
                 .arg(p.count > 0 && p.min >= 0 ? QStringLiteral("  [%1]").arg(p.median, 0, 'f', 1) : QString()));
    }
    if (!messages.isEmpty())
        Line(QStringLiteral("  messages shown: ") + messages.join(QStringLiteral("; ")));
    const Distribution splash = Summarise(moments[QStringLiteral("splash_paint")]);
    const Distribution main = Summarise(moments[QStringLiteral("main_paint")]);
    const Distribution requested = Summarise(moments[QStringLiteral("main_requested")]);
    const Distribution built = Summarise(moments[QStringLiteral("main_built")]);
    Line(QStringLiteral("  splash painted to main window requested (15 ticks of 100 ms): median %1 ms (by design %2 ms); "
                        "main window built in %3 ms, painted %4 ms later")
             .arg(requested.median - splash.median, 0, 'f', 1)
             .arg(MainWindowDesignMs, 0, 'f', 0)
             .arg(built.median - requested.median, 0, 'f', 1)
             .arg(main.median - built.median, 0, 'f', 1));
    Target(splash.count == static_cast<std::size_t>(runs) && splash.median < MaxSplashMs,
           QStringLiteral("start-up: splash shown (first paint) at median %1 ms, max %2 ms < %3 ms")
               .arg(splash.median, 0, 'f', 1)
               .arg(splash.max, 0, 'f', 1)
               .arg(MaxSplashMs, 0, 'f', 0));
    Target(main.count == static_cast<std::size_t>(runs),
           QStringLiteral("start-up: main window shown (first paint) in every run, median %1 ms").arg(main.median, 0, 'f', 1));
    return ExitCode();
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bool isChild = false;
    const long long startNs = qEnvironmentVariable(StartVariable).toLongLong(&isChild);
    if (isChild)
        return RunOnce(argc, argv, startNs);

    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int at = arguments.indexOf(QStringLiteral("--runs"));
    return RunMany(at >= 0 ? std::max(1, arguments.value(at + 1).toInt()) : 5);
}
