// The soak's command line: its options in any order, a seed that is no seed or out of range refused
// (never taken as seed 0), a fault rate passed on as the simulator takes it; and the seeds of its
// simulators, which stay within the simulator's range however near its top the run's seed is.

#include <soakoptions.h>

#include <sim/options.h>

#include <QtTest>

using Soak::ParseSoakOptions;

// Checks how the soak's arguments become its settings and how the simulators' seeds are derived
// from the run's seed. Qt Test pairs a test slot with the _data slot of the same name and calls it
// once per row; the class has no fields, so nothing carries over between rows. The accepting test
// and the seed test also hand their results to Sim::ParseOptions, which shows a rate or seed that
// the soak accepts and the simulator would refuse.
class TestSoakOptions : public QObject
{
    Q_OBJECT

private slots:
    void readsTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<double>("minutes");
        QTest::addColumn<qint64>("seed"); // -1: none given
        QTest::addColumn<QString>("faultRate");
        // With no arguments the run lasts one minute at a fault rate of 0.01; rows below that
        // leave an option out expect these same defaults.
        QTest::newRow("nothing") << QStringList{} << 1.0 << qint64(-1) << "0.01";
        QTest::newRow("minutes") << QStringList{"480"} << 480.0 << qint64(-1) << "0.01";
        QTest::newRow("seed first") << QStringList{"--seed", "3"} << 1.0 << qint64(3) << "0.01";
        QTest::newRow("seed before the minutes") << QStringList{"--seed", "3", "5"} << 5.0 << qint64(3) << "0.01";
        // The minutes are the one word without an option name, so 10 must be found between an
        // option followed by its value and one joined to it by an equals sign.
        QTest::newRow("options between") << QStringList{"--fault-rate", "0.1", "10", "--seed=42"} << 10.0 << qint64(42) << "0.1";
        QTest::newRow("greatest seed") << QStringList{"--seed", "999999999"} << 1.0 << qint64(999999999) << "0.01";
        // Differs from a run without a seed by seedGiven, which must be true here although the
        // value is 0.
        QTest::newRow("seed 0") << QStringList{"--seed", "0"} << 1.0 << qint64(0) << "0.01";
        // The text itself must survive: QString::number would turn this rate into 1e-05.
        QTest::newRow("small rate kept as written") << QStringList{"--fault-rate", "0.00001"} << 1.0 << qint64(-1) << "0.00001";
        QTest::newRow("exponent form") << QStringList{"--fault-rate=1e-3"} << 1.0 << qint64(-1) << "1e-3";
        QTest::newRow("a part of a minute") << QStringList{"0.5"} << 0.5 << qint64(-1) << "0.01";
    }
    void readsTheCommandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(double, minutes);
        QFETCH(qint64, seed);
        QFETCH(QString, faultRate);
        const Soak::SoakOptions options = ParseSoakOptions(args);
        QVERIFY2(options.error.isEmpty(), qPrintable(options.error));
        QCOMPARE(options.minutes, minutes);
        // A negative seed in the row means that none was given; the seed's value is then not
        // looked at.
        QCOMPARE(options.seedGiven, seed >= 0);
        if (seed >= 0)
            QCOMPARE(qint64(options.seed), seed);
        QCOMPARE(options.faultRateText, faultRate);
        // What the soak passes on, the simulator takes, as the same share.
        const Sim::ParsedOptions simulator = Sim::ParseOptions({"--fault-rate", options.faultRateText.toStdString()});
        QVERIFY2(simulator.error.empty(), simulator.error.c_str());
        QCOMPARE(simulator.options.config.faults.randomRate, options.faultRate);
    }

    void refusesWhatItDoesNotKnow_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("seed no number") << QStringList{"--seed", "abc"} << "--seed: 'abc' is no seed";
        QTest::newRow("bare seed") << QStringList{"--seed"} << "--seed needs a value";
        // This is 2^32 + 1, which cut to 32 bits would pass as seed 1, so the range must be
        // checked before narrowing.
        QTest::newRow("seed beyond 32 bits") << QStringList{"--seed", "4294967297"} << "'4294967297' is no seed";
        // One above the greatest seed accepted; it fits in 32 bits, so that width alone does not
        // refuse it.
        QTest::newRow("seed beyond the simulator's") << QStringList{"--seed", "1000000000"} << "'1000000000' is no seed";
        QTest::newRow("negative seed") << QStringList{"--seed", "-1"} << "'-1' is no seed";
        // The equals sign supplies a value, though an empty one, so the complaint differs from
        // that for the bare option.
        QTest::newRow("empty seed") << QStringList{"--seed="} << "'' is no seed";
        QTest::newRow("seed with a sign") << QStringList{"--seed", "+3"} << "'+3' is no seed";
        QTest::newRow("rate above 1") << QStringList{"--fault-rate", "1.5"} << "--fault-rate: '1.5' is not a number from 0 to 1";
        QTest::newRow("rate no number") << QStringList{"--fault-rate", "often"} << "'often' is not a number";
        QTest::newRow("bare rate") << QStringList{"--fault-rate"} << "--fault-rate needs a value";
        QTest::newRow("unknown option") << QStringList{"--hours", "3"} << "unknown option '--hours'";
        QTest::newRow("two minutes") << QStringList{"5", "6"} << "unexpected argument '6'";
        QTest::newRow("a build folder") << QStringList{"5", "build-asan"} << "unexpected argument 'build-asan'";
        // The same word is surplus after the minutes, as in the row with 5, but alone it is tried
        // as the minutes.
        QTest::newRow("minutes no number") << QStringList{"build-asan"} << "'build-asan' is no number of minutes";
        QTest::newRow("no minutes") << QStringList{"0"} << "'0' is no number of minutes";
        // The leading dash must not turn this into an unknown option.
        QTest::newRow("negative minutes") << QStringList{"-5"} << "'-5' is no number of minutes";
    }
    void refusesWhatItDoesNotKnow()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const Soak::SoakOptions options = ParseSoakOptions(args);
        QVERIFY2(options.error.contains(error), qPrintable(options.error));
        QVERIFY(options.error.contains(QStringLiteral("usage: soak")));
    }

    // The simulators' seeds are the run's seed, the next and the one after (and more after each unplug),
    // wrapping round within what the simulator takes.
    void derivesSeedsWithinTheSimulatorsRange_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<quint32>("index");
        QTest::addColumn<quint32>("derived");
        QTest::newRow("the run's own") << 42u << 0u << 42u;
        QTest::newRow("the next") << 42u << 2u << 44u;
        QTest::newRow("at the top") << 999999999u << 1u << 0u;
        QTest::newRow("near the top") << 999999998u << 2u << 0u;
        // 999999990 + 30 is 1000000020; less the 1000000000 possible seeds, 0 to 999999999, that
        // leaves 20.
        QTest::newRow("after unplugs") << 999999990u << 30u << 20u;
    }
    void derivesSeedsWithinTheSimulatorsRange()
    {
        QFETCH(quint32, seed);
        QFETCH(quint32, index);
        QFETCH(quint32, derived);
        QCOMPARE(Soak::DerivedSeed(seed, index), derived);
        const Sim::ParsedOptions simulator = Sim::ParseOptions({"--seed", std::to_string(Soak::DerivedSeed(seed, index))});
        QVERIFY2(simulator.error.empty(), simulator.error.c_str());
    }
};

QTEST_GUILESS_MAIN(TestSoakOptions)
#include "tst_soakoptions.moc"
