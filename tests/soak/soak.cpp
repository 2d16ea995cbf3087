// The soak: for as long as asked, side by side in one program,
//   - the main window (offscreen, the real serial library) reading every setting of every channel and the
//     switch-wide ones in turn, now and then setting one and reading it back, as an operator clicks, on a
//     kt540-sim that drops a share of its replies at random; it is unplugged and plugged in again now and
//     then;
//   - a second window on another such simulator through ser2net (RFC 2217), which is restarted now and then;
//   - kt540ctl in a loop: show, apply of a profile that changes something, diff, on a third such simulator.
// It checks that every value shown is the simulator's (its state file), that every fault left the window
// usable, that no click waited beyond its designed wait plus a second, and that kt540ctl said 0 only when
// the switch held the profile and said what it had written when it failed; and it follows the program's
// resident memory, open files and timers. A report every minute and at the end; exit 0 only with no
// discrepancy, no hang and no crash.
//
//   soak [MINUTES] [--seed N] [--fault-rate P]    (scripts/soak.sh runs it with the programs it needs)
// SIGINT, SIGTERM or SIGHUP stops it as the end of its time does: its simulators, ser2net and kt540ctl are
// stopped and its folders removed before it ends by that signal.

#include "ctlprocess.h"
#include "ser2netprocess.h"
#include "soakoptions.h"
#include "windowcontrols.h"

#include <mainwindow/frmmain.h>
#include <windowkit/messages.h>
#include <protocol/devicemodel.h>
#include <scan/ccomm.h>
#include <sim/options.h>
#include <sim/statefile.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

using Device::SettingId;

Soak::SoakOptions g_options; // the command line
volatile std::sig_atomic_t g_stopSignal = 0; // the signal that asked the soak to stop

extern "C" void OnStopSignal(int signal)
{
    g_stopSignal = signal;
}
// The window's designed wait for a reply at 9600 bit/s: the frames' line time, the 100 ms quiet time seen by
// a 50 ms poll, and the reply timer's 300 ms; a click may take a second more than that.
constexpr qint64 DesignedWaitMs = 500;
constexpr qint64 ClickLimitMs = DesignedWaitMs + 1000;
// After a fault the operator waits until even a late reply (1000 ms) has come and gone.
constexpr qint64 AfterFaultMs = 2500;
constexpr qint64 TickMs = 20;
constexpr int SetEvery = 8; // one Set (and its read back) in this many operations
constexpr qint64 Ser2NetFirstMs = 20000, Ser2NetEveryMs = 120000;
constexpr qint64 UnplugFirstMs = 40000, UnplugEveryMs = 180000;
constexpr int CtlDeadlineMs = 60000;

QRandomGenerator g_random;

void Say(const QString& text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

// What the checks found; a discrepancy is printed as it is found.
struct Tally
{
    qint64 reads = 0, goodReads = 0, sets = 0, faultedClicks = 0, recovered = 0, slowestMs = 0;
    qint64 ctlRuns = 0, ctlApplied = 0, ctlFailed = 0;
    qint64 unplugs = 0, serverRestarts = 0, powerCycles = 0, messages = 0;
    QStringList discrepancies;
    qint64 hangs = 0;

    void Discrepancy(const QString& text)
    {
        discrepancies << text;
        Say("DISCREPANCY: " + text);
    }
};
Tally g_tally;

// --- kt540-sim as a child whose log is read line by line and not kept ---------------------------------

class Switch
{
public:
    Switch(QString name, const QString& dir)
        : m_name(std::move(name))
        , m_link(dir + "/" + m_name)
        , m_state(dir + "/" + m_name + ".json")
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { Read(); });
    }
    ~Switch() { Stop(); }

    // In setup mode, paced, failing a share of its replies at random.
    bool Start(quint32 seed)
    {
        const QString program = qEnvironmentVariable("KT540_SIM");
        m_process.start(program, {"--setup", "--pace", "--fault-rate", g_options.faultRateText, "--seed",
                                  QString::number(seed), "--state", m_state, "--link", m_link});
        QDeadlineTimer deadline(10000);
        while (!m_started && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(100), Read();
        if (!m_started)
            Say(m_name + ": kt540-sim did not start: " + QString::fromUtf8(m_process.readAllStandardError()));
        return m_started;
    }
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        Read();
        m_started = false;
    }
    bool Running() const { return m_process.state() == QProcess::Running; }
    bool Crashed() const { return m_process.exitStatus() == QProcess::CrashExit; }
    void PowerCycle() { m_process.write("restart\n"); }
    // Reads what the simulator has logged by now, before the soak decides whether a fault was injected.
    void Drain()
    {
        m_process.waitForReadyRead(0);
        Read();
    }

    QString name() const { return m_name; }
    QString link() const { return m_link; }
    std::optional<Sim::Registers> Registers() const
    {
        const auto loaded = Sim::StateFile::Load(m_state.toStdString());
        if (!loaded.error.empty())
            return std::nullopt;
        return loaded.registers;
    }

    qint64 faults = 0, powerCycles = 0;
    bool inSetup = false; // as its log says
    QMap<QString, qint64> faultsByName;

private:
    void Read()
    {
        m_partial += m_process.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = m_partial.indexOf('\n')) >= 0) {
            Line(QString::fromUtf8(m_partial.left(end)));
            m_partial.remove(0, end + 1);
        }
    }
    void Line(const QString& line)
    {
        static const QRegularExpression fault(QStringLiteral("fault #\\d+: (\\S+)"));
        if (!m_started) {
            m_started = line.startsWith('/');
            return;
        }
        if (const auto match = fault.match(line); match.hasMatch()) {
            ++faults;
            ++faultsByName[match.captured(1)];
            if (match.captured(1) == QLatin1String("power-cycle"))
                ++powerCycles;
        } else if (line.contains(QLatin1String("setup mode entered"))) {
            inSetup = true;
        } else if (line.contains(QLatin1String("power on"))) {
            inSetup = line.contains(QLatin1String("in setup mode"));
        }
    }

    QString m_name;
    QString m_link;
    QString m_state;
    QProcess m_process;
    QByteArray m_partial;
    bool m_started = false;
};

// --- the window, driven as an operator drives it ------------------------------------------------------

struct Operation
{
    const char* read;
    const char* set;
    const char* control;
    SettingId setting;
};

const Operation PerPort[] = {
    {"Command7", "Command6", "bt", SettingId::Baud},
    {"Command65", "Command64", "usart_stop", SettingId::StopBits},
    {"Command55", "Command60", "usart_PS", SettingId::Parity},
    {"Command35", "Command34", "BitLength", SettingId::ByteLength},
    {"Command20", "Command21", "OverTimer", SettingId::OverflowTime},
};
const Operation SwitchWide[] = {
    {"Command25", "Command28", "work_mode", SettingId::WorkMode},
    {"Command10", "Command9", "tadjust", SettingId::SlaveTimeout},
};

// The words the window shows for what the switch holds.
QString ExpectedText(const Sim::Registers& registers, SettingId id, int port)
{
    const Device::Setting& setting = Device::SettingOf(id);
    const std::uint16_t reg = Device::RegisterOf(setting, setting.perPort ? port : 0);
    Device::Value value = registers[reg];
    if (setting.width == 2)
        value = value << 16 | registers[reg + 1u];
    if (setting.kind == Device::ValueKind::Signed)
        return QString::number(static_cast<std::int16_t>(value));
    return QString::fromStdString(Device::ValueText(setting, value));
}

class Operator
{
public:
    enum class Step { Idle, Reading, Setting, EnteringSetup, Reconnecting };

    Operator(QString name, Switch& sw, QString portEntry)
        : m_name(std::move(name))
        , m_switch(sw)
        , m_portEntry(std::move(portEntry))
    {
    }

    bool Start()
    {
        m_window = std::make_unique<frmMain>();
        return Open();
    }

    // The soak takes the line away (an unplug, a server restart): what is under way is dropped, and the
    // port opened again once the line is back.
    void LineGoing()
    {
        m_step = Step::Reconnecting;
        m_since.start();
        m_lineBack = false;
    }
    void LineBack() { m_lineBack = true; }
    // The soak held the event loop for this long (a server or a simulator started): the click under way
    // may take that much longer.
    void Stalled(qint64 ms) { m_allowanceMs += ms; }

    void Tick()
    {
        switch (m_step) {
        case Step::Idle:
            if (m_since.isValid() && m_since.elapsed() < m_pauseMs)
                return;
            Next();
            return;
        case Step::Reading:
            FollowRead();
            return;
        case Step::Setting:
            FollowSet();
            return;
        case Step::EnteringSetup:
            FollowEnterSetup();
            return;
        case Step::Reconnecting:
            FollowReconnect();
            return;
        }
    }

    frmMain* window() const { return m_window.get(); }
    QString name() const { return m_name; }
    qint64 MonitorChars() const { return m_window ? m_window->MonitorText().size() : 0; }
    int Timers() const { return m_window ? static_cast<int>(m_window->findChildren<QTimer*>().size()) : 0; }

private:
    bool Open()
    {
        auto* ports = child<QComboBox>(*m_window, QStringLiteral("ComboPort"));
        if (m_window->Comm()->PortOpen())
            return true;
        ports->setCurrentIndex(ports->findText(m_portEntry));
        child<QPushButton>(*m_window, QStringLiteral("cmdOpenPort"))->click();
        return m_window->Comm()->PortOpen();
    }

    void Pause(qint64 ms)
    {
        m_step = Step::Idle;
        m_pauseMs = ms;
        m_since.start();
    }

    void Next()
    {
        const int perRound = 6 * static_cast<int>(std::size(PerPort)) + static_cast<int>(std::size(SwitchWide));
        const int index = m_sequence++ % perRound;
        if (index < 6 * static_cast<int>(std::size(PerPort))) {
            m_op = &PerPort[index % std::size(PerPort)];
            m_port = index / static_cast<int>(std::size(PerPort));
        } else {
            m_op = &SwitchWide[index - 6 * std::size(PerPort)];
            m_port = 0;
        }
        child<QComboBox>(*m_window, QStringLiteral("CHn"))->setCurrentIndex(m_port);
        if (m_sequence % SetEvery == 0)
            ClickSet();
        else
            ClickRead();
    }

    void Click(const char* button, Step step)
    {
        m_allowanceMs = 0;
        m_monitorAtClick = m_window->MonitorText().size();
        m_faultsBefore = m_switch.faults;
        m_cyclesBefore = m_switch.powerCycles;
        m_step = step;
        m_since.start();
        child<QPushButton>(*m_window, QString::fromLatin1(button))->click();
    }

    void ClickRead()
    {
        ++g_tally.reads;
        Click(m_op->read, Step::Reading);
    }

    // A value of the control's own choice: an entry of its list (never 57600, which the window does not
    // send), or a number in the setting's range.
    void ClickSet()
    {
        const Device::Setting& setting = Device::SettingOf(m_op->setting);
        if (auto* list = child<QComboBox>(*m_window, QString::fromLatin1(m_op->control))) {
            int entry = 0;
            do
                entry = static_cast<int>(g_random.bounded(list->count()));
            while (list->itemText(entry) == QString::number(Device::RefusedRate));
            list->setCurrentIndex(entry);
        } else {
            const Device::Range range = Device::RangeOf(setting);
            const auto number = range.min + static_cast<std::int64_t>(g_random.bounded(static_cast<quint64>(range.max - range.min + 1)));
            child<QLineEdit>(*m_window, QString::fromLatin1(m_op->control))->setText(QString::number(number));
        }
        ++g_tally.sets;
        Click(m_op->set, Step::Setting);
    }

    bool Faulted() const { return m_switch.faults > m_faultsBefore; }
    bool PowerCycled() const { return m_switch.powerCycles > m_cyclesBefore; }

    // After a fault: wait until any late reply has passed, then go on (entering setup mode again after a
    // power cycle); the next good read shows that the window is still usable.
    void AfterFault(const std::function<void()>& then)
    {
        if (PowerCycled()) {
            // No reply comes from a switch that restarted: the operator enters setup mode again at once.
            ++g_tally.faultedClicks;
            m_recovering = true;
            StartEnterSetup();
            return;
        }
        if (m_since.elapsed() < AfterFaultMs)
            return;
        ++g_tally.faultedClicks;
        m_recovering = true;
        then();
    }

    void FollowRead()
    {
        const QString shownText = shown(*m_window, QString::fromLatin1(m_op->control));
        const bool filled = !shownText.isEmpty() && shownText != QLatin1String("<none>");
        if (filled) {
            const auto registers = m_switch.Registers();
            const QString expected = registers ? ExpectedText(*registers, m_op->setting, m_port) : "<no state file>";
            if (shownText != expected)
                g_tally.Discrepancy(QString("%1: %2 of port %3 shows '%4', the switch holds '%5'")
                                        .arg(m_name, m_op->control).arg(m_port).arg(shownText, expected));
            if (!Faulted()) {
                ++g_tally.goodReads;
                g_tally.slowestMs = std::max(g_tally.slowestMs, m_since.elapsed());
                if (m_recovering)
                    ++g_tally.recovered;
                m_recovering = false;
            }
            if (Faulted())
                return AfterFault([this] { Pause(0); });
            Pause(0);
            return;
        }
        if (Faulted())
            return AfterFault([this] { Pause(0); });
        if (m_since.elapsed() > ClickLimitMs + m_allowanceMs) {
            m_switch.Drain();
            if (Faulted())
                return;
            ++g_tally.hangs;
            g_tally.Discrepancy(QString("%1: %2 of port %3 unanswered after %4 ms with no fault injected%5")
                                    .arg(m_name, m_op->read).arg(m_port).arg(m_since.elapsed())
                                    .arg(m_recovering ? " (after a fault)" : ""));
            Pause(AfterFaultMs);
        }
    }

    // A write is not shown in a control: the read back that follows checks it. Its acknowledgement is seen
    // in the monitor; a read sent before the window has taken it would be joined with it (and both
    // dropped), as the window does not wait for an answer before it sends the next command.
    void FollowSet()
    {
        if (Faulted())
            return AfterFault([this] { ClickRead(); });
        if (m_window->MonitorText().indexOf(QStringLiteral("接收: "), m_monitorAtClick) >= 0)
            return ClickRead();
        if (m_since.elapsed() > ClickLimitMs + m_allowanceMs) {
            m_switch.Drain();
            if (Faulted())
                return;
            ++g_tally.hangs;
            g_tally.Discrepancy(QString("%1: %2 of port %3 unanswered after %4 ms with no fault injected")
                                    .arg(m_name, m_op->set).arg(m_port).arg(m_since.elapsed()));
            Pause(AfterFaultMs);
        }
    }

    void StartEnterSetup()
    {
        ++g_tally.powerCycles;
        Click("Command12", Step::EnteringSetup);
    }

    // "进入设置" within 2 s of the power-up. When the switch is still not in setup mode (the write met a
    // fault too, or came late), the operator switches it off and on and clicks again.
    void FollowEnterSetup()
    {
        if (m_since.elapsed() < AfterFaultMs)
            return;
        if (m_switch.inSetup)
            return Pause(0);
        m_switch.PowerCycle();
        m_since.start();
        QTimer::singleShot(300, m_window.get(), [this] {
            if (m_step == Step::EnteringSetup)
                Click("Command12", Step::EnteringSetup);
        });
    }

    void FollowReconnect()
    {
        const bool open = m_window->Comm()->PortOpen();
        if (open && m_since.elapsed() > 10000) {
            g_tally.Discrepancy(m_name + ": the port still shows open 10 s after its line went away");
            child<QPushButton>(*m_window, QStringLiteral("cmdClosePort"))->click();
        }
        if (open || !m_lineBack)
            return;
        if (Open()) {
            m_recovering = true;
            if (m_switch.inSetup)
                Pause(500);
            else
                StartEnterSetup();
        } else if (m_since.elapsed() > 30000) {
            g_tally.Discrepancy(m_name + ": the port did not open again within 30 s of its line coming back");
            m_since.start();
        }
    }

    QString m_name;
    Switch& m_switch;
    QString m_portEntry;
    std::unique_ptr<frmMain> m_window;
    Step m_step = Step::Idle;
    QElapsedTimer m_since;
    qint64 m_pauseMs = 0;
    int m_sequence = 0;
    const Operation* m_op = nullptr;
    int m_port = 0;
    qint64 m_faultsBefore = 0, m_cyclesBefore = 0;
    qint64 m_allowanceMs = 0;
    qsizetype m_monitorAtClick = 0;
    bool m_recovering = false;
    bool m_lineBack = true;
};

// --- kt540ctl in a loop: show, apply, diff --------------------------------------------------------------

class CtlLoop
{
public:
    CtlLoop(Switch& sw, QString dir)
        : m_switch(sw)
        , m_profile(dir + "/profile.json")
    {
        QObject::connect(&m_process, &QProcess::finished, [this] { Finished(); });
    }

    void Start() { Run({"show"}); }
    bool Busy() const { return m_process.state() != QProcess::NotRunning; }
    void Stop()
    {
        m_stopping = true;
        if (Busy()) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // A run that takes far longer than its retries allow is a hang.
    void Watch()
    {
        if (Busy() && m_started.elapsed() > CtlDeadlineMs) {
            ++g_tally.hangs;
            g_tally.Discrepancy("kt540ctl " + m_args.join(' ') + " still running after 60 s: killed");
            m_process.kill();
        }
    }

private:
    void Run(const QStringList& args)
    {
        m_args = args;
        m_faultsBefore = m_switch.faults;
        m_cyclesBefore = m_switch.powerCycles;
        m_started.start();
        ++g_tally.ctlRuns;
        CtlProcess::Prepare(m_process, QStringList{"-p", m_switch.link(), "--json", "-q"} + args);
    }

    // A profile that changes something: one port's baud rate, parity and overflow time, and the switch's
    // slave time-out, each drawn at random.
    void WriteProfile()
    {
        static const char* const Rates[] = {"1200", "2400", "4800", "9600", "19200", "38400", "115200"};
        static const char* const Parities[] = {"NONE", "ODD", "EVEN"};
        const int port = static_cast<int>(g_random.bounded(Device::PortCount));
        QJsonObject settings{{"baud", QString(Rates[g_random.bounded(7)]).toInt()},
                             {"parity", Parities[g_random.bounded(3)]},
                             {"overflow_time", static_cast<int>(g_random.bounded(65536))}};
        QJsonObject profile{{"format", "kt540-profile/1"},
                            {"ports", QJsonObject{{QString::fromStdString(Device::PortKey(port)), settings}}},
                            {"switch", QJsonObject{{"slave_timeout", static_cast<int>(g_random.bounded(-300, 300))}}}};
        m_expected.clear();
        for (auto it = settings.begin(); it != settings.end(); ++it)
            m_expected << Expected{Device::FindSetting(it.key().toStdString()), port, it.value().toVariant().toString()};
        m_expected << Expected{Device::FindSetting("slave_timeout"), 0,
                               QString::number(profile["switch"].toObject()["slave_timeout"].toInt())};
        QFile file(m_profile);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(profile).toJson()) < 0)
            g_tally.Discrepancy("cannot write " + m_profile);
    }

    // Whether the switch's state file holds every value of the profile.
    QString NotHeld() const
    {
        const auto registers = m_switch.Registers();
        if (!registers)
            return "no state file";
        QStringList differ;
        for (const Expected& e : m_expected) {
            const QString held = ExpectedText(*registers, e.setting->id, e.port);
            if (held != e.text)
                differ << QString("%1 of port %2 is %3, not %4").arg(e.setting->name).arg(e.port).arg(held, e.text);
        }
        return differ.join("; ");
    }

    void Finished()
    {
        if (m_stopping)
            return;
        const int code = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        const QByteArray out = m_process.readAllStandardOutput();
        const QString err = QString::fromUtf8(m_process.readAllStandardError()).trimmed();
        const QJsonObject json = QJsonDocument::fromJson(out).object();
        m_switch.Drain();
        const bool faulted = m_switch.faults > m_faultsBefore;
        const QString what = "kt540ctl " + m_args.join(' ');
        if (code < 0)
            g_tally.Discrepancy(what + " crashed: " + err);
        if (code != 0)
            ++g_tally.ctlFailed;
        if (code != 0 && !faulted && code >= 0)
            g_tally.Discrepancy(QString("%1 failed (exit %2) with no fault injected: %3").arg(what).arg(code).arg(err));
        if (m_args.first() == "apply")
            CheckApply(code, json, err);
        if (m_args.first() == "diff") {
            const QString notHeld = NotHeld();
            if (code == 0 && !notHeld.isEmpty())
                g_tally.Discrepancy("kt540ctl diff said equal, but " + notHeld);
        }
        if (m_switch.powerCycles > m_cyclesBefore || (code == 1 && m_args.first() != "setup")) {
            // Out of setup mode, or maybe: the operator power-cycles the switch and puts it back.
            m_switch.PowerCycle();
            QTimer::singleShot(200, [this] { Run({"setup", "--wait", "5"}); });
            m_afterSetup = m_args.first() == "setup" ? "show" : NextOf(m_args.first(), code);
            return;
        }
        const QString next = m_args.first() == "setup" ? m_afterSetup : NextOf(m_args.first(), code);
        if (next == "apply") {
            WriteProfile();
            Run({"apply", m_profile});
        } else if (next == "diff") {
            Run({"diff", m_profile});
        } else {
            Run({"show"});
        }
    }

    static QString NextOf(const QString& command, int code)
    {
        if (command == "show")
            return "apply";
        if (command == "apply")
            return code == 0 ? "diff" : "apply";
        return "show";
    }

    void CheckApply(int code, const QJsonObject& json, const QString& err)
    {
        const QString notHeld = NotHeld();
        if (code == 0) {
            ++g_tally.ctlApplied;
            if (!notHeld.isEmpty())
                g_tally.Discrepancy("kt540ctl apply exit 0, but " + notHeld);
            return;
        }
        const bool saidWritten = json.contains("written") || err.contains("written", Qt::CaseInsensitive)
            || json.value("error").toString().contains("written", Qt::CaseInsensitive);
        if (code > 0 && !saidWritten)
            g_tally.Discrepancy(QString("kt540ctl apply failed (exit %1) without saying what it had written: %2 %3")
                                    .arg(code).arg(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)), err));
    }

    struct Expected
    {
        const Device::Setting* setting;
        int port;
        QString text;
    };

    Switch& m_switch;
    QString m_profile;
    QProcess m_process;
    QStringList m_args;
    QElapsedTimer m_started;
    qint64 m_faultsBefore = 0, m_cyclesBefore = 0;
    QList<Expected> m_expected;
    QString m_afterSetup;
    bool m_stopping = false;
};

// --- the program's own health -------------------------------------------------------------------------

qint64 ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

int OpenFiles()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// The soak itself; its simulators, ser2net and folders are gone when it returns.
int RunSoak(QApplication& app)
{
    const quint32 seed = g_options.seed;
    g_random.seed(seed);
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    Messages::SetPresenter([](const Messages::Message& m) {
        ++g_tally.messages;
        Say("message: " + m.text.trimmed());
    });
    Say(QString("soak: %1 minutes, seed %2, faults in %3% of the replies").arg(g_options.minutes).arg(seed).arg(g_options.faultRate * 100));
    const double minutes = g_options.minutes;

    Switch local("local", dir.path()), networked("networked", dir.path()), ctlSwitch("ctl", dir.path());
    Ser2NetProcess server;
    if (!local.Start(seed) || !networked.Start(Soak::DerivedSeed(seed, 1)) || !ctlSwitch.Start(Soak::DerivedSeed(seed, 2)))
        return 1;
    if (!server.start({{networked.link(), Ser2NetProcess::Port::Protocol::Rfc2217}})) {
        Say("ser2net did not start: " + server.error());
        return 1;
    }
    qputenv("KT540_PORTS", QStringLiteral("16=%1;15=%2").arg(local.link(), server.url(0)).toLocal8Bit());

    Operator first("window", local, "COM16"), second("network window", networked, "COM15");
    if (!first.Start() || !second.Start()) {
        Say("a window could not open its port");
        return 1;
    }
    CtlLoop ctl(ctlSwitch, dir.path());
    ctl.Start();

    const qint64 residentStart = ResidentKb();
    // The growth per hour is counted from the end of the first minute, once the program has warmed up
    // (caches, the first layouts, the processes' buffers), when the run is long enough.
    struct Mark
    {
        qint64 ms, residentKb, monitorChars;
    };
    Mark since{0, residentStart, first.MonitorChars() + second.MonitorChars()};
    QElapsedTimer clock;
    clock.start();
    const qint64 runMs = static_cast<qint64>(minutes * 60000);
    qint64 nextServerRestart = Ser2NetFirstMs, nextUnplug = UnplugFirstMs, nextReport = 60000;

    auto report = [&](const QString& title) {
        const qint64 resident = ResidentKb();
        const qint64 monitorChars = first.MonitorChars() + second.MonitorChars();
        const qint64 timers = first.Timers() + second.Timers() + app.findChildren<QTimer*>().size();
        const double hours = (clock.elapsed() - since.ms) / 3600000.0;
        // The monitor keeps every line by design: its text (UTF-16) is not counted as growth.
        const double beyondKb = (resident - since.residentKb) - (monitorChars - since.monitorChars) * 2 / 1024.0;
        QStringList faults;
        for (Switch* s : {&local, &networked, &ctlSwitch})
            faults << QString("%1 %2").arg(s->name()).arg(s->faults);
        Say(QString("%1 %2 min: reads %3 (good %4, slowest %5 ms), sets %6, faulted clicks %7 (recovered %8), "
                    "power cycles %9, unplugs %10, server restarts %11; kt540ctl runs %12 (applied %13, failed %14); "
                    "faults injected: %15; discrepancies %16, hangs %17; messages %18")
                .arg(title).arg(clock.elapsed() / 60000.0, 0, 'f', 1).arg(g_tally.reads).arg(g_tally.goodReads)
                .arg(g_tally.slowestMs).arg(g_tally.sets).arg(g_tally.faultedClicks).arg(g_tally.recovered)
                .arg(g_tally.powerCycles).arg(g_tally.unplugs).arg(g_tally.serverRestarts).arg(g_tally.ctlRuns)
                .arg(g_tally.ctlApplied).arg(g_tally.ctlFailed).arg(faults.join(", "))
                .arg(g_tally.discrepancies.size()).arg(g_tally.hangs).arg(g_tally.messages));
        Say(QString("  health: resident %1 MB (start %2 MB), monitor text %3 chars, growth beyond the monitor's "
                    "text since minute %4: %5 MB (%6 MB per hour), open files %7, timers %8")
                .arg(resident / 1024.0, 0, 'f', 1).arg(residentStart / 1024.0, 0, 'f', 1).arg(monitorChars)
                .arg(since.ms / 60000).arg(beyondKb / 1024.0, 0, 'f', 1)
                .arg(hours > 0 ? beyondKb / 1024.0 / hours : 0.0, 0, 'f', 1).arg(OpenFiles()).arg(timers));
        if (since.ms == 0 && runMs >= 3 * 60000)
            since = {clock.elapsed(), resident, monitorChars};
    };

    bool unplugged = false;      // the local simulator is away on purpose
    bool simulatorEnded = false; // one went away by itself
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (g_stopSignal) { // before its children's ends are taken for faults: the signal may have reached them too
            app.quit();
            return;
        }
        const qint64 now = clock.elapsed();
        first.Tick();
        second.Tick();
        ctl.Watch();
        for (Switch* s : {&local, &networked, &ctlSwitch})
            if (!s->Running() && !(s == &local && unplugged) && !simulatorEnded) {
                simulatorEnded = true;
                g_tally.Discrepancy(s->name() + (s->Crashed() ? ": kt540-sim crashed" : ": kt540-sim ended"));
                app.quit();
            }
        QElapsedTimer held;
        held.start();
        if (now >= nextServerRestart) {
            nextServerRestart += Ser2NetEveryMs;
            ++g_tally.serverRestarts;
            second.LineGoing();
            server.stop();
            if (!server.restart())
                g_tally.Discrepancy("ser2net did not start again: " + server.error());
            second.LineBack();
        }
        if (now >= nextUnplug) {
            nextUnplug += UnplugEveryMs;
            ++g_tally.unplugs;
            first.LineGoing();
            unplugged = true;
            local.Stop();
            QTimer::singleShot(1000, &app, [&] {
                unplugged = false;
                QElapsedTimer starting;
                starting.start();
                if (!local.Start(Soak::DerivedSeed(seed, static_cast<quint32>(g_tally.unplugs) * 3)))
                    g_tally.Discrepancy("the local kt540-sim did not start again");
                first.LineBack();
                second.Stalled(starting.elapsed());
            });
        }
        first.Stalled(held.elapsed());
        second.Stalled(held.elapsed());
        if (now >= nextReport) {
            nextReport += 60000;
            if (now < runMs)
                report("at");
        }
        if (now >= runMs)
            app.quit();
    });
    tick.start(TickMs);
    app.exec();
    tick.stop();
    ctl.Stop();

    if (g_stopSignal) {
        Say(QString("soak: stopped by signal %1 at %2 min").arg(g_stopSignal).arg(clock.elapsed() / 60000.0, 0, 'f', 1));
        return 1;
    }
    report("end at");
    for (Switch* s : {&local, &networked, &ctlSwitch}) {
        QStringList byName;
        for (auto it = s->faultsByName.cbegin(); it != s->faultsByName.cend(); ++it)
            byName << QString("%1 %2").arg(it.key()).arg(it.value());
        Say(QString("faults of %1: %2").arg(s->name(), byName.isEmpty() ? "none" : byName.join(", ")));
    }
    Say(QString("operations %1, faults %2, discrepancies %3, hangs %4")
            .arg(g_tally.reads + g_tally.sets + g_tally.ctlRuns).arg(local.faults + networked.faults + ctlSwitch.faults)
            .arg(g_tally.discrepancies.size()).arg(g_tally.hangs));
    const bool clean = g_tally.discrepancies.isEmpty() && g_tally.hangs == 0;
    Say(clean ? "soak: passed" : "soak: FAILED");
    return clean ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, OnStopSignal);
    QApplication app(argc, argv);
    g_options = Soak::ParseSoakOptions(app.arguments().mid(1));
    if (!g_options.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(g_options.error));
        return 2;
    }
    if (!g_options.seedGiven)
        g_options.seed = QRandomGenerator::system()->bounded(static_cast<quint32>(Sim::MaxSeed) + 1);
    if (!Ser2NetProcess::available()) {
        std::fprintf(stderr, "soak: %s\n", qPrintable(Ser2NetProcess::missingText()));
        return 2;
    }
    const int code = RunSoak(app);
    if (g_stopSignal) { // everything it started is gone: now it ends as the signal asked
        std::signal(g_stopSignal, SIG_DFL);
        std::raise(g_stopSignal);
    }
    return code;
}
