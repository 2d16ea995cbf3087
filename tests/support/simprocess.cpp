/*
 * Launches the simulator as a child process and keeps its two output streams in separate buffers
 * that grow until the next start. The first line of standard output is taken as the device path,
 * and what follows it is the log that the queries search. Nothing arrives in the buffers by
 * itself: each query first calls collect(), so a test can poll without running an event loop.
 */
#include "simprocess.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>

SimProcess::~SimProcess()
{
    stop();
}

bool SimProcess::start(const QStringList& arguments, int timeoutMs, const QStringList& wrapper)
{
    const QString program = qEnvironmentVariable("KT540_SIM");
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        m_error = "KT540_SIM does not name the kt540-sim program: '" + program + "'";
        return false;
    }
    m_output.clear();
    m_errors.clear();
    m_devicePath.clear();
    // With a wrapper {"w", "-x"} the command becomes: w -x program arguments.
    if (wrapper.isEmpty())
        m_process.start(program, arguments);
    else
        m_process.start(wrapper.front(), wrapper.mid(1) + QStringList{program} + arguments);
    m_started = true;
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_output.contains('\n') && m_process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // Slices of at most 200 ms let the loop notice an ended process and gather standard error
        // meanwhile.
        m_process.waitForReadyRead(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 200)));
        collect();
    }
    const int end = m_output.indexOf('\n');
    if (end < 0) {
        // Gives a failing simulator time to end, so that its last error text gets into the
        // message.
        m_process.waitForFinished(1000);
        collect();
        m_error = "kt540-sim printed no device path: " + QString::fromUtf8(m_errors) + m_process.errorString();
        stop();
        return false;
    }
    m_devicePath = QString::fromUtf8(m_output.left(end));
    // For "/dev/pts/3\n", end is 10 and 11 bytes go, leaving only log lines.
    m_output.remove(0, end + 1);
    return true;
}

bool SimProcess::stop(int timeoutMs)
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(timeoutMs)) {
            m_process.kill();
            m_process.waitForFinished(timeoutMs);
            m_error = "kt540-sim did not stop on SIGTERM";
            return false;
        }
    }
    // Picks up output written just before the exit; a simulator never started also passes the
    // check below.
    collect();
    const bool clean = m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    if (!clean)
        m_error = "kt540-sim ended with exit code " + QString::number(m_process.exitCode()) + ": " + QString::fromUtf8(m_errors);
    return clean;
}

void SimProcess::restart()
{
    m_process.write("restart\n");
    m_process.waitForBytesWritten(1000);
}

QStringList SimProcess::logLines()
{
    collect();
    return QString::fromUtf8(m_output).split('\n', Qt::SkipEmptyParts);
}

bool SimProcess::logContains(const QString& text)
{
    collect();
    return QString::fromUtf8(m_output).contains(text);
}

int SimProcess::framesReceived()
{
    static const QRegularExpression received(QStringLiteral("^\\S+ in  "));
    return static_cast<int>(logLines().filter(received).size());
}

int SimProcess::writesReceived()
{
    // The log is in hex, so function 16 appears as 10: "00 10" counts, "00 03" does not.
    static const QRegularExpression write(QStringLiteral("^\\S+ in  [0-9A-F]{2} (06|10) "));
    return static_cast<int>(logLines().filter(write).size());
}

QString SimProcess::errorOutput()
{
    collect();
    return QString::fromUtf8(m_errors);
}

void SimProcess::collect()
{
    if (!m_started)
        return;
    // A zero timeout takes in what is already waiting without blocking.
    if (m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(0);
    m_output += m_process.readAllStandardOutput();
    m_errors += m_process.readAllStandardError();
}
