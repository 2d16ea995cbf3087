#pragma once
// The soak's command line: soak MINUTES [--seed N] [--fault-rate P], options in any order, and the seeds
// of its simulators derived from the one seed of the run.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace Soak {

struct SoakOptions
{
    double minutes = 1;
    std::uint32_t seed = 0;
    bool seedGiven = false;
    double faultRate = 0.01;
    // The share as kt540-sim's --fault-rate takes it (a decimal fraction, never an exponent form).
    QString faultRateText = QStringLiteral("0.01");
    QString error; // not empty: the command line is wrong, and this says how
};

SoakOptions ParseSoakOptions(const QStringList& args);

// The seed of a run's simulator number `index` (0, 1, 2, ... as started), within the seeds kt540-sim
// takes: a seed near the top of that range wraps round to the bottom instead of going beyond it.
std::uint32_t DerivedSeed(std::uint32_t seed, std::uint32_t index);

QString UsageText();

} // namespace Soak
