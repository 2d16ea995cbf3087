#pragma once
// Runs the real kt540ctl (the program named by the environment variable KT540CTL) for an end-to-end test,
// with a clean environment of its own: no KT540_PORTS, KT540_LANG or logging rules from the caller's.

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace CtlProcess {

constexpr int Deadline = 30000;

struct Result
{
    int code = -1;
    QString out;
    QString err;
};

QString Program();

// Starts kt540ctl with args; through `wrapper` (a program and its own arguments) when one is given, with
// `ports` as its KT540_PORTS and `language` as its KT540_LANG when given.
void Prepare(QProcess& process, const QStringList& args, const QStringList& wrapper = {}, const QString& ports = {},
             const QString& language = {});

// Waits for the end (at most Deadline, then kills it) and collects what it printed.
Result Finish(QProcess& process);

// kt540ctl ARGS..., to the end.
Result Run(const QStringList& args);
// kt540ctl -p PORT ARGS..., to the end.
Result Ctl(const QString& port, const QStringList& args);

QJsonObject JsonOf(const Result& r);

// The exit code and both outputs, for a failure message.
QString Describe(const Result& r);

} // namespace CtlProcess
