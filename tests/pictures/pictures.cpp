// Takes the pictures of the windows that the README shows: the main window on a simulated switch, the
// "整机配置" window with a profile opened and its differences marked, and the "现场配置" window with switches in
// several states (read, on the main window's port, silent, unreachable), in the language its arguments name.
//   KT540_SIM=build/sim/kt540-sim kt540-pictures --lang en OUTDIR
// Run under a display (scripts/pictures.sh runs it under Xvfb for each language). The pictures are of the
// windows' own contents, so that they do not depend on a window manager.

#include "simprocess.h"
#include "windowcontrols.h"

#include <app/startup.h>
#include <app/translations.h>
#include <windowkit/filedialogs.h>
#include <mainwindow/frmmain.h>
#include <windowkit/messages.h>
#include <sitewindow/sitewindow.h>
#include <wholeswitch/wholeswitch.h>
#include <wholeswitch/wholeswitchtable.h>
#include <scan/ccomm.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

namespace {

// A switch whose ports are set apart from the power-up values, so that the pictures show a working site.
const char* const StateJson = R"({
  "registers": {
    "0x0016": 2,
    "0x0017": 1,
    "0x001C": 1,
    "0x002A": 300,
    "0x0032": 50,
    "0x0033": 1,
    "0x0040": 1,
    "0x0041": 49664
  }
})";

// The profile opened in the "整机配置" window: two cells differ from the switch.
const char* const ProfileJson = R"({
  "format": "kt540-profile/1",
  "ports": {"master1": {"baud": 19200}, "master4": {"parity": "EVEN"}}
})";

bool WaitFor(const std::function<bool()>& done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

void Settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

bool Save(QWidget& window, const QString& path)
{
    Settle();
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "kt540-pictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

int Fail(const QString& why)
{
    std::fprintf(stderr, "kt540-pictures: %s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2 || arguments.last().startsWith(QLatin1Char('-')))
        return Fail(QStringLiteral("usage: kt540-pictures [--lang CODE] OUTDIR"));
    const QDir out(arguments.last());
    QTemporaryDir work;
    if (!work.isValid() || !QDir().mkpath(out.path()))
        return Fail(QStringLiteral("no folder to work in"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, work.path());
    Module1::PrepareApplication();
    const QString language = QString::fromUtf8(Translations::Apply(arguments).code);

    QFile state(QDir(work.path()).filePath(QStringLiteral("switch.json")));
    QFile profile(QDir(work.path()).filePath(QStringLiteral("site-profile.json")));
    if (!state.open(QIODevice::WriteOnly) || state.write(StateJson) < 0 || !profile.open(QIODevice::WriteOnly)
        || profile.write(ProfileJson) < 0)
        return Fail(QStringLiteral("cannot write the simulator's state"));
    state.close();
    profile.close();
    SimProcess sim;
    if (!sim.start({QStringLiteral("--setup"), QStringLiteral("--state"), state.fileName()}))
        return Fail(sim.error());
    qputenv("KT540_PORTS", QByteArray("3=") + sim.devicePath().toLocal8Bit());
    // A message box would wait for a click that never comes: its text goes to stderr instead.
    Messages::SetPresenter([](const Messages::Message& m) { std::fprintf(stderr, "message: %s\n", qPrintable(m.text)); });

    auto window = std::make_unique<frmMain>();
    window->show();
    auto* ports = child<QComboBox>(*window, QStringLiteral("ComboPort"));
    ports->setCurrentIndex(ports->findText(QStringLiteral("COM3")));
    click(*window, QStringLiteral("cmdOpenPort"));
    if (!window->Comm()->PortOpen())
        return Fail(QStringLiteral("the simulator's port did not open"));
    child<QComboBox>(*window, QStringLiteral("CHn"))->setCurrentIndex(2); // 主口2
    click(*window, QStringLiteral("Command7")); // its baud rate
    if (!WaitFor([&] { return child<QComboBox>(*window, QStringLiteral("bt"))->currentText() == QStringLiteral("115200"); }))
        return Fail(QStringLiteral("the switch's baud rate was not shown"));

    frmWholeSwitch* whole = window->ShowWholeSwitch();
    whole->resize(whole->sizeHint().expandedTo(QSize(640, 0)));
    whole->ReadAll();
    FileDialogs::SetOpenChooser([&profile](const FileDialogs::OpenRequest&) { return profile.fileName(); });
    whole->OpenProfile();
    if (!whole->CellDiffers(Device::SettingId::Baud, 1))
        return Fail(QStringLiteral("the profile's differences were not marked: ") + whole->StatusText());
    whole->PortTable()->clearSelection();

    // A site: a switch that answers, one on the port the main window holds, one that is silent, and a
    // device server that refuses the connection.
    SimProcess answering;
    SimProcess silent;
    if (!answering.start({QStringLiteral("--setup")}) || !silent.start({QStringLiteral("--silent")}))
        return Fail(answering.error() + silent.error());
    frmSite* site = window->ShowSite();
    const std::pair<QString, QString> switches[] = {{QStringLiteral("pump-1"), answering.devicePath()},
                                                    {QStringLiteral("pump-2"), QStringLiteral("COM3")},
                                                    {QStringLiteral("tank-1"), silent.devicePath()},
                                                    {QStringLiteral("tank-2"), QStringLiteral("rfc2217://127.0.0.1:1")}};
    for (const auto& [name, port] : switches)
        if (const QString refused = site->AddEntry(name, port, QString()); !refused.isEmpty())
            return Fail(refused);
    site->resize(site->sizeHint().expandedTo(QSize(640, 0)));
    site->ReadAll();
    if (!WaitFor([site] { return !site->Busy(); }, 20000))
        return Fail(QStringLiteral("the site's read did not end"));

    const bool saved = Save(*window, out.filePath(QStringLiteral("main-%1.png").arg(language)))
                       && Save(*whole, out.filePath(QStringLiteral("wholeswitch-%1.png").arg(language)))
                       && Save(*site, out.filePath(QStringLiteral("site-%1.png").arg(language)));
    site->close();
    whole->close();
    window->close();
    window.reset();
    sim.stop();
    return saved ? 0 : 1;
}
