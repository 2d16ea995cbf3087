/*
 * Turns the soak's arguments into a SoakOptions and derives further seeds from the one given.
 * ParseSoakOptions walks the arguments once and stops at the first it refuses, leaving a message
 * with the usage text in `error`, so that field has to be looked at before the others are used.
 * The helpers hold both options to what the simulator's own library takes: its MaxSeed and its
 * option parser.
 */
#include "soakoptions.h"

#include <sim/options.h>

#include <algorithm>
#include <cmath>

namespace Soak {
namespace {

// A whole decimal number from 0 to the greatest seed the simulator takes; anything else is no seed.
bool ReadSeed(const QString& text, std::uint32_t& seed)
{
    // At most ten digits fit easily into 64 bits, so the conversion below cannot overflow. Signs,
    // blanks and an empty text fail here; leading zeros pass, so 007 is seed 7.
    const bool digits = !text.isEmpty() && text.size() <= 10
                        && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    if (!digits)
        return false;
    const qulonglong value = text.toULongLong();
    // Compared before it is narrowed: 4294967296 cut to 32 bits would come out as seed 0.
    if (value > static_cast<qulonglong>(Sim::MaxSeed))
        return false;
    seed = static_cast<std::uint32_t>(value);
    return true;
}

// The simulator's own reading of --fault-rate judges the share, so that what the soak passes on is taken.
bool ReadFaultRate(const QString& text, SoakOptions& options)
{
    const Sim::ParsedOptions parsed = Sim::ParseOptions({"--fault-rate", text.toStdString()});
    if (!parsed.error.empty())
        return false;
    options.faultRate = parsed.options.config.faults.randomRate;
    options.faultRateText = text;
    return true;
}

QString Refused(const QString& what)
{
    return what + QStringLiteral("\n") + UsageText();
}

// An option's value: after '=' in the same argument, or the next argument.
bool ValueOf(const QStringList& args, int& i, const QString& name, QString& value)
{
    const QString& arg = args[i];
    // With --seed=5 `i` stays where it is; with --seed 5 it moves on to the 5, or the caller's
    // loop would read that again as the minutes. An empty value after '=' counts as given and is
    // left to the value's reader.
    if (arg.startsWith(name + QLatin1Char('='))) {
        value = arg.mid(name.size() + 1);
        return true;
    }
    if (i + 1 >= args.size())
        return false;
    value = args[++i];
    return true;
}

} // namespace

SoakOptions ParseSoakOptions(const QStringList& args)
{
    SoakOptions options;
    bool minutesGiven = false;
    for (int i = 0; i < args.size() && options.error.isEmpty(); ++i) {
        const QString& arg = args[i];
        const QString name = arg.section(QLatin1Char('='), 0, 0);
        QString value;
        if (name == QLatin1String("--seed")) {
            if (!ValueOf(args, i, name, value))
                options.error = Refused(QStringLiteral("soak: --seed needs a value (--seed N)"));
            else if (!ReadSeed(value, options.seed))
                options.error = Refused(QStringLiteral("soak: --seed: '%1' is no seed (a whole number from 0 to %2)").arg(value).arg(Sim::MaxSeed));
            options.seedGiven = true;
        } else if (name == QLatin1String("--fault-rate")) {
            if (!ValueOf(args, i, name, value))
                options.error = Refused(QStringLiteral("soak: --fault-rate needs a value (--fault-rate P)"));
            else if (!ReadFaultRate(value, options))
                options.error = Refused(QStringLiteral("soak: --fault-rate: '%1' is not a number from 0 to 1 (e.g. 0.01 or 1e-3)").arg(value));
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1 && !arg[1].isDigit()) {
            // -5 does not end here: with a digit after the minus it goes on as minutes and is
            // refused there.
            options.error = Refused(QStringLiteral("soak: unknown option '%1'").arg(arg));
        } else if (minutesGiven) {
            options.error = Refused(QStringLiteral("soak: unexpected argument '%1'").arg(arg));
        } else {
            bool ok = false;
            options.minutes = arg.toDouble(&ok);
            minutesGiven = true;
            if (!ok || !std::isfinite(options.minutes) || options.minutes <= 0)
                options.error = Refused(QStringLiteral("soak: '%1' is no number of minutes").arg(arg));
        }
    }
    return options;
}

std::uint32_t DerivedSeed(std::uint32_t seed, std::uint32_t index)
{
    // The sum is made in 64 bits, as in 32 it could wrap before the remainder is taken. Seed
    // MaxSeed gives MaxSeed for index 0 and 0 for index 1.
    constexpr std::uint64_t seeds = static_cast<std::uint64_t>(Sim::MaxSeed) + 1;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed) + index) % seeds);
}

QString UsageText()
{
    return QStringLiteral("usage: soak [MINUTES] [--seed N] [--fault-rate P]   (MINUTES default 1; N from 0 to %1; P from 0 to 1)")
        .arg(Sim::MaxSeed);
}

} // namespace Soak
