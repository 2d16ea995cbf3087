#pragma once
// What the benchmarks share: a clock, a summary of many measurements, readings of this process from
// /proc, and the report lines. Every figure is printed; every target ends in one line
// "TARGET PASS <what>" or "TARGET FAIL <what>", which scripts/bench.sh collects.

#include <QString>

#include <chrono>
#include <cstdint>
#include <vector>

namespace Bench {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point from, Clock::time_point to);
double MsSince(Clock::time_point from);

struct Distribution
{
    std::size_t count = 0;
    double min = 0;
    double median = 0;
    double p90 = 0;
    double max = 0;
    double mean = 0;
};
Distribution Summarise(std::vector<double> values);
// "min 1.0  median 2.0  p90 3.0  max 4.0" in milliseconds.
QString Describe(const Distribution& d);

// CPU time this process has used, user and system together.
struct CpuTime
{
    double procMs = 0;  // utime + stime of /proc/<pid>/stat, in clock ticks turned into ms
    double rusageMs = 0; // the same from getrusage, at microsecond resolution
};
CpuTime CpuOfSelf();
// utime + stime of any process, from /proc/<pid>/stat, in ms; negative when it cannot be read.
double ProcCpuMs(long pid);
// A field of /proc/<pid>/status in kB (VmRSS, VmHWM); negative when it cannot be read.
long StatusKb(long pid, const char* field);
long SelfPid();
// Read system calls of this process so far (syscr of /proc/self/io); negative when not readable.
long long ReadSyscalls();
// The load average over the last minute: other work on the machine colours every timing.
QString LoadAverage();

// Prints a heading for one benchmark.
void Section(const QString& title);
// Prints a line of figures or explanation as it stands.
void Line(const QString& text);
// Prints the verdict on one target and remembers a failure.
bool Target(bool holds, const QString& what);
// 0 when every target held, 1 otherwise.
int ExitCode();

} // namespace Bench
