#pragma once
// The main window as the benchmarks run it: its settings in a temporary folder, its message boxes
// captured (a modal box would stop the run), and, for the end-to-end figures, the real serial
// layer on kt540-sim's pseudo-terminal. Header only: the benchmarks link the window code themselves.

#include "simprocess.h"

#include <mainwindow/frmmain.h>
#include <windowkit/messages.h>
#include <scan/ccomm.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <vector>

namespace Bench {

class BenchWindow
{
public:
    BenchWindow()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_SettingsDir.path());
        Messages::SetPresenter([this](const Messages::Message& m) { messages.push_back(m); });
    }
    ~BenchWindow()
    {
        window.reset();
        Messages::SetPresenter({});
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    // Starts kt540-sim and maps the port number to its pseudo-terminal. The map of the serial layer
    // is read once, at its first use: call this before the first window is made.
    bool StartSimulator(int port, const QStringList& options = {})
    {
        if (!sim.start(options))
            return false;
        qputenv("KT540_PORTS", QByteArray::number(port) + '=' + sim.devicePath().toLocal8Bit());
        return true;
    }

    // The window on this program's serial library, or on the one given, shown.
    frmMain& Show(PComm::SerialLibrary& library = PComm::SystemLibrary())
    {
        window = std::make_unique<frmMain>(library);
        window->show();
        QCoreApplication::processEvents();
        return *window;
    }

    // Selects "COM<port>" and clicks Open; true when the port is open.
    bool OpenPort(int port)
    {
        auto* ports = child<QComboBox>("ComboPort");
        ports->setCurrentIndex(ports->findText(QStringLiteral("COM%1").arg(port)));
        child<QPushButton>("cmdOpenPort")->click();
        return window->Comm()->PortOpen();
    }

    template <typename T = QWidget>
    T* child(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    std::vector<Messages::Message> messages;
    SimProcess sim;
    std::unique_ptr<frmMain> window;

private:
    QTemporaryDir m_SettingsDir;
};

// Lets the event loop run for a while, as the program does between events.
inline void RunEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace Bench
