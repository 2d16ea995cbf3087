/*
 * Starts the program named by KT540CTL, waits for its end and hands back its exit code and output
 * as text. Run and Ctl do this in one go; a test with something to do meanwhile calls Prepare and
 * later Finish on the same QProcess.
 */
#include "ctlprocess.h"

#include <QJsonDocument>
#include <QProcessEnvironment>

namespace CtlProcess {

QString Program()
{
    return qEnvironmentVariable("KT540CTL");
}

void Prepare(QProcess& process, const QStringList& args, const QStringList& wrapper, const QString& ports,
             const QString& language)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"KT540_PORTS", "KT540_LANG", "QT_LOGGING_RULES"})
        env.remove(name);
    if (!ports.isEmpty())
        env.insert("KT540_PORTS", ports);
    if (!language.isEmpty())
        env.insert("KT540_LANG", language);
    process.setProcessEnvironment(env);
    // The wrapper's first entry becomes the program: {w, -x} runs w -x, then kt540ctl and its
    // arguments.
    if (wrapper.isEmpty())
        process.start(Program(), args);
    else
        process.start(wrapper.first(), wrapper.mid(1) + QStringList{Program()} + args);
}

Result Finish(QProcess& process)
{
    Result result;
    // One that ended already (while the test ran the event loop) is not waited for: that wait says false.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(Deadline)) {
        // After a kill `code` stays -1 and the output so far is not collected.
        process.kill();
        process.waitForFinished();
        result.err = "kt540ctl did not end";
        return result;
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err += QString::fromUtf8(process.readAllStandardError());
    return result;
}

Result Run(const QStringList& args)
{
    QProcess process;
    Prepare(process, args);
    return Finish(process);
}

Result Ctl(const QString& port, const QStringList& args)
{
    return Run(QStringList{"-p", port} + args);
}

// Output that is not a JSON object gives an empty object, not a failure.
QJsonObject JsonOf(const Result& r)
{
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

QString Describe(const Result& r)
{
    // Both outputs go in with one call, so a %3 inside stdout is not taken for the place of
    // stderr.
    return QString("exit %1\nstdout:\n%2\nstderr:\n%3").arg(r.code).arg(r.out, r.err);
}

} // namespace CtlProcess
