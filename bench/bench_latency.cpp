// Latency: from the click on a Read button to the value shown, against kt540-sim (in setup mode) on the
// real serial layer, window shown (offscreen). Each read is split into its stages: click to frame
// written, written to the poll that read the reply, that poll to the announcement of the reply (quiet
// time), announcement to the value shown (reply timer). The clicks come at random moments of the poll
// cycle, as an operator's would.
//
// The inherent chain of one read on a real line at 9600 bit/s, 8N2 (11 bits per byte): the request's
// and the reply's time on the line, the connection's quiet time (100 ms) and poll (50 ms), and the reply
// timer (300 ms). A pseudo-terminal carries bytes at once, so there the line time is not spent.
//
// The waits as the connection is designed add two terms that chain leaves out: the device takes a
// request as complete after 3.5 characters of silence (kt540-sim: 5 ms at 9600), and the reply waits for
// the next poll to be read (0 to 50 ms, 25 ms at the median, as the clicks fall at random moments). The
// reply is then announced at the first poll with strictly more than 100 ms of quiet since the poll that
// read it, which with polls 50 ms apart is the third, 150 ms later: quiet time and one poll.
// The target compares the median with this designed chain; the figures show both chains.
//
// Usage: bench_latency [--reads N]   (needs KT540_SIM, the path of kt540-sim)

#include "benchreport.h"
#include "benchwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QStringList>

#include <cmath>
#include <random>

using namespace Bench;

namespace {

constexpr int LineRate = 9600;
constexpr int BitsPerByte = 11; // start bit, 8 data bits, 2 stop bits
constexpr double QuietMs = 100;
constexpr double PollMs = 50;
constexpr double ReplyTimerMs = 300;
constexpr double AllowanceMs = 10;
constexpr int WarmUpReads = 3;
constexpr int ReadTimeoutMs = 3000;
constexpr int Channel = 2;
constexpr double DeviceSilenceMs = 5;    // ceil(3.5 characters x 11 bits / 9600 bit/s)
constexpr double MedianPollPhaseMs = 25; // the median wait for the poll that reads the reply

struct ReadCommand
{
    const char* button;
    const char* control; // the list that shows the value read
    const char* what;
    int requestBytes;
    int replyBytes;
};

const ReadCommand Commands[] = {
    {"Command25", "work_mode", "work mode (one register)", 8, 7},
    {"Command7", "bt", "baud rate of a channel (two registers)", 8, 9},
};

double LineMs(int bytes)
{
    return bytes * BitsPerByte * 1000.0 / LineRate;
}

// The moments of one read, in ms from the click.
struct Stages
{
    double written = -1;
    double read = -1;
    double announced = -1;
    double shown = -1;
};

class ReadTimer
{
public:
    ReadTimer(frmMain& window, QComboBox* control)
    {
        m_Timeout.setSingleShot(true);
        m_Timeout.setInterval(ReadTimeoutMs);
        QObject::connect(&m_Timeout, &QTimer::timeout, &m_Loop, &QEventLoop::quit);
        cComm* comm = window.Comm();
        QObject::connect(comm, &cComm::OnSend, [this](const Module1::ByteArray&) { Mark(m_Stages.written); });
        // Connected after the connection's own poll, so it runs right after each poll.
        QObject::connect(window.PollTimer(), &QTimer::timeout, [this, comm] {
            if (m_Stages.read < 0 && m_Stages.written >= 0 && comm->DataLen() > 0)
                Mark(m_Stages.read);
        });
        QObject::connect(comm, &cComm::OnComm, [this] { Mark(m_Stages.announced); });
        QObject::connect(control, &QComboBox::currentIndexChanged, [this](int index) {
            if (index >= 0 && m_Stages.written >= 0 && m_Stages.shown < 0) {
                Mark(m_Stages.shown);
                m_Loop.quit();
            }
        });
    }

    // Clicks the button and waits for the value; false when none came in time.
    bool Read(QPushButton* button, Stages& stages)
    {
        m_Stages = Stages{};
        m_Timeout.start();
        m_Click = Clock::now();
        button->click();
        if (m_Stages.shown < 0)
            m_Loop.exec();
        m_Timeout.stop();
        stages = m_Stages;
        return m_Stages.shown >= 0;
    }

private:
    void Mark(double& stage)
    {
        if (stage < 0)
            stage = MsSince(m_Click);
    }

    QEventLoop m_Loop;
    QTimer m_Timeout;
    Clock::time_point m_Click;
    Stages m_Stages;
};

void MeasureCommand(BenchWindow& bench, const ReadCommand& command, int reads, std::mt19937& random)
{
    auto* control = bench.child<QComboBox>(command.control);
    auto* button = bench.child<QPushButton>(command.button);
    ReadTimer timer(*bench.window, control);
    std::uniform_int_distribution<int> phase(0, static_cast<int>(PollMs) - 1);

    std::vector<double> written, read, announced, shown, total, overhead;
    int announcedAtSecondPoll = 0;
    int failures = 0;
    for (int i = 0; i < WarmUpReads + reads; ++i) {
        // Let the last exchange settle, then click at a random moment of the poll cycle.
        RunEventsFor(100 + phase(random));
        Stages stages;
        if (!timer.Read(button, stages)) {
            ++failures;
            continue;
        }
        if (i < WarmUpReads)
            continue;
        written.push_back(stages.written);
        read.push_back(stages.read - stages.written);
        announced.push_back(stages.announced - stages.read);
        shown.push_back(stages.shown - stages.announced);
        total.push_back(stages.shown);
        // What is left once the designed waits are taken out: the time to write the frame, the lateness
        // of the poll that announced (against the whole polls after the reading one) and of the reply timer.
        const double polls = std::round(announced.back() / PollMs);
        announcedAtSecondPoll += polls == 2 ? 1 : 0;
        overhead.push_back(written.back() + (announced.back() - polls * PollMs) + (shown.back() - ReplyTimerMs));
    }

    const double realChain = LineMs(command.requestBytes) + LineMs(command.replyBytes) + QuietMs + PollMs + ReplyTimerMs;
    const double ptyChain = QuietMs + PollMs + ReplyTimerMs;
    const double designedChain = DeviceSilenceMs + MedianPollPhaseMs + QuietMs + PollMs + ReplyTimerMs;
    const Distribution d = Summarise(total);
    Line(QStringLiteral("  %1 (%2): %3 reads, %4 without an answer in %5 ms, value shown in \"%6\"")
             .arg(QLatin1String(command.button), QLatin1String(command.what))
             .arg(total.size())
             .arg(failures)
             .arg(ReadTimeoutMs)
             .arg(QLatin1String(command.control)));
    Line(QStringLiteral("    inherent chain, real line: request %1 + reply %2 (%3 and %4 bytes x 11 bits at 9600) + quiet %5 + poll %6 "
                        "+ reply timer %7 = %8 ms")
             .arg(LineMs(command.requestBytes), 0, 'f', 1)
             .arg(LineMs(command.replyBytes), 0, 'f', 1)
             .arg(command.requestBytes)
             .arg(command.replyBytes)
             .arg(QuietMs, 0, 'f', 0)
             .arg(PollMs, 0, 'f', 0)
             .arg(ReplyTimerMs, 0, 'f', 0)
             .arg(realChain, 0, 'f', 1));
    Line(QStringLiteral("    inherent chain, pseudo-terminal (no line time): %1 ms").arg(ptyChain, 0, 'f', 1));
    Line(QStringLiteral("    designed chain, pseudo-terminal, median: device silence %1 + wait for the reading poll %2 + quiet "
                        "and one poll %3 + reply timer %4 = %5 ms (real line: + %6 = %7 ms)")
             .arg(DeviceSilenceMs, 0, 'f', 0)
             .arg(MedianPollPhaseMs, 0, 'f', 0)
             .arg(QuietMs + PollMs, 0, 'f', 0)
             .arg(ReplyTimerMs, 0, 'f', 0)
             .arg(designedChain, 0, 'f', 1)
             .arg(LineMs(command.requestBytes) + LineMs(command.replyBytes), 0, 'f', 1)
             .arg(designedChain + LineMs(command.requestBytes) + LineMs(command.replyBytes), 0, 'f', 1));
    Line(QStringLiteral("    measured click -> value shown:   %1").arg(Describe(d)));
    Line(QStringLiteral("      click -> frame written:        %1").arg(Describe(Summarise(written))));
    Line(QStringLiteral("      written -> poll read reply:    %1").arg(Describe(Summarise(read))));
    Line(QStringLiteral("      read -> reply announced:       %1").arg(Describe(Summarise(announced))));
    Line(QStringLiteral("      announced -> value shown:      %1").arg(Describe(Summarise(shown))));
    Line(QStringLiteral("      beyond the designed waits:     %1").arg(Describe(Summarise(overhead))));
    Line(QStringLiteral("    announced at the second poll after the read (tick difference above 100 ms): %1 of %2")
             .arg(announcedAtSecondPoll)
             .arg(total.size()));
    Line(QStringLiteral("    inherent chain + %1 ms: real line %2 ms, median %3 ms (%4); pseudo-terminal %5 ms (%6); "
                        "not counted, see the designed chain")
             .arg(AllowanceMs, 0, 'f', 0)
             .arg(realChain + AllowanceMs, 0, 'f', 1)
             .arg(d.median, 0, 'f', 1)
             .arg(d.median <= realChain + AllowanceMs ? QStringLiteral("within") : QStringLiteral("above"))
             .arg(ptyChain + AllowanceMs, 0, 'f', 1)
             .arg(d.median <= ptyChain + AllowanceMs ? QStringLiteral("within") : QStringLiteral("above")));
    Target(failures == 0 && d.count > 0 && d.median <= designedChain + AllowanceMs,
           QStringLiteral("latency of %1: median %2 ms <= designed chain %3 + %4 ms")
               .arg(QLatin1String(command.button))
               .arg(d.median, 0, 'f', 1)
               .arg(designedChain, 0, 'f', 1)
               .arg(AllowanceMs, 0, 'f', 0));
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int at = arguments.indexOf(QStringLiteral("--reads"));
    const int reads = at >= 0 ? std::max(1, arguments.value(at + 1).toInt()) : 50;

    Section(QStringLiteral("3. Latency: click on a Read button to the value shown, %1 reads each, kt540-sim in setup mode")
                .arg(reads));
    Line(QStringLiteral("load average %1").arg(LoadAverage()));
    BenchWindow bench;
    if (!bench.StartSimulator(1, {QStringLiteral("--setup")})) {
        Target(false, QStringLiteral("latency: kt540-sim did not start: ") + bench.sim.error());
        return ExitCode();
    }
    bench.Show();
    if (!bench.OpenPort(1)) {
        Target(false, QStringLiteral("latency: COM1 did not open"));
        return ExitCode();
    }
    bench.child<QComboBox>("CHn")->setCurrentIndex(Channel);
    std::mt19937 random(540);
    for (const ReadCommand& command : Commands)
        MeasureCommand(bench, command, reads, random);
    return ExitCode();
}
