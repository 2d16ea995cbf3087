/*
 * Turns raw timings into statistics, reads the process's costs from /proc and getrusage, and
 * prints the report to stdout. Samples go through Summarise() into a Distribution, which
 * Describe() formats for Line(). Target() prints each verdict and records a failure in a flag
 * shared by the whole process, so ExitCode() has to be called after the last Target().
 */
#include "benchreport.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include <sys/resource.h>
#include <unistd.h>

namespace Bench {
namespace {

bool g_failed = false;

QString ReadProcFile(const QString& path)
{
    // An unreadable file gives an empty string, which the numeric readers below turn into -1.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll());
}

// The value at fraction q of sorted values (nearest rank).
double Quantile(const std::vector<double>& sorted, double q)
{
    // Needs at least one value, since size() - 1 would wrap on an empty vector. With five values
    // and q = 0.9, ceil(4.5) is rank 5, so index 4, the largest.
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    return sorted[std::min(sorted.size() - 1, rank == 0 ? 0 : rank - 1)];
}

double Median(const std::vector<double>& sorted)
{
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
}

void Print(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed per line, so that a reader on a pipe gets it at once.
    std::fflush(stdout);
}

} // namespace

double MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double MsSince(Clock::time_point from)
{
    return MsBetween(from, Clock::now());
}

Distribution Summarise(std::vector<double> values)
{
    Distribution d;
    // Without samples count stays at its initial value, and Median() and Quantile() are never
    // reached.
    if (values.empty())
        return d;
    // Median(), Quantile(), front() and back() all rely on this order; values is a copy, so the
    // caller's samples keep theirs.
    std::sort(values.begin(), values.end());
    d.count = values.size();
    d.min = values.front();
    d.max = values.back();
    d.median = Median(values);
    d.p90 = Quantile(values, 0.9);
    d.mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    return d;
}

QString Describe(const Distribution& d)
{
    return QStringLiteral("min %1  median %2  p90 %3  max %4 ms (n = %5)")
        .arg(d.min, 0, 'f', 1)
        .arg(d.median, 0, 'f', 1)
        .arg(d.p90, 0, 'f', 1)
        .arg(d.max, 0, 'f', 1)
        .arg(d.count);
}

double ProcCpuMs(long pid)
{
    const QString stat = ReadProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name may hold blanks; the fields after it are counted from its closing parenthesis.
    const int close = stat.lastIndexOf(QLatin1Char(')'));
    if (close < 0)
        return -1;
    const QStringList fields = stat.mid(close + 2).split(QLatin1Char(' '));
    // Fields 14 and 15 of the whole line (utime, stime) are 11 and 12 after the name.
    if (fields.size() < 13)
        return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    // Ticks to milliseconds: at 100 ticks a second, 25 ticks are 250 ms.
    return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

CpuTime CpuOfSelf()
{
    CpuTime cpu;
    cpu.procMs = ProcCpuMs(SelfPid());
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) == 0) {
        const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0; };
        cpu.rusageMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    }
    return cpu;
}

long StatusKb(long pid, const char* field)
{
    const QString status = ReadProcFile(QStringLiteral("/proc/%1/status").arg(pid));
    // The colon stops a field from matching a longer name that begins with it.
    const QString key = QLatin1String(field) + QLatin1Char(':');
    for (const QString& line : status.split(QLatin1Char('\n'))) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(QLatin1Char(' ')).value(0).toLong();
    }
    return -1;
}

long SelfPid()
{
    return static_cast<long>(::getpid());
}

long long ReadSyscalls()
{
    const QString io = ReadProcFile(QStringLiteral("/proc/self/io"));
    for (const QString& line : io.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("syscr:")))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

QString LoadAverage()
{
    return ReadProcFile(QStringLiteral("/proc/loadavg")).section(QLatin1Char(' '), 0, 0);
}

void Section(const QString& title)
{
    Print(QString());
    Print(QStringLiteral("== %1 ==").arg(title));
}

void Line(const QString& text)
{
    Print(text);
}

bool Target(bool holds, const QString& what)
{
    // Only ever set, so a later pass cannot hide an earlier failure.
    if (!holds)
        g_failed = true;
    Print(QStringLiteral("TARGET %1 %2").arg(holds ? QStringLiteral("PASS") : QStringLiteral("FAIL"), what));
    return holds;
}

int ExitCode()
{
    return g_failed ? 1 : 0;
}

} // namespace Bench
