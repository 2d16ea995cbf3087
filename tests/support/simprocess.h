#pragma once
// Runs the real kt540-sim (the program named by the environment variable KT540_SIM) for an end-to-end
// test and stops it again:
//   SimProcess sim;
//   QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
//   ... open sim.devicePath() ...
//   QTRY_VERIFY_WITH_TIMEOUT(sim.logContains("read baud rate"), 10000);
//   QVERIFY(sim.stop());
// The destructor stops a simulator that is still running.

#include <QProcess>
#include <QString>
#include <QStringList>

class SimProcess
{
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts the simulator with these options; true once it has printed its device path. A wrapper
    // (a program and its arguments) runs the simulator's command line instead of the simulator itself.
    bool start(const QStringList& arguments = {}, int timeoutMs = 10000, const QStringList& wrapper = {});
    // Sends SIGTERM and waits; true when the simulator exited cleanly (exit code 0).
    bool stop(int timeoutMs = 10000);
    // Power-cycles the switch (the simulator's 'restart' command).
    void restart();

    // The pseudo-terminal to open, e.g. /dev/pts/3.
    QString devicePath() const { return m_devicePath; }
    // Its log so far, one entry per line (time stamp, direction, hex, meaning), without the device line.
    QStringList logLines();
    bool logContains(const QString& text);
    // How many frames its log shows received so far ("12:00:00.000 in  00 03 ..."), and how many of them
    // were writes (function 06 or 16, to any address).
    int framesReceived();
    int writesReceived();
    // What it wrote to standard error so far.
    QString errorOutput();
    // Why start or stop failed.
    QString error() const { return m_error; }
    QProcess& process() { return m_process; }

private:
    void collect();

    QProcess m_process;
    QString m_devicePath;
    QByteArray m_output;
    QByteArray m_errors;
    QString m_error;
    bool m_started = false;
};
