// The simulator's configuration: its command line and the state file that keeps its registers.

#include "files.h"

#include <sim/options.h>
#include <sim/statefile.h>
#include <sim/virtualswitch.h>

#include <protocol/framecodec.h>

#include <QtTest>

namespace {

// A clock whose time never moves, so whatever the switch derives from the time comes out the same
// in each run and the tests neither wait nor depend on the machine's speed.
class StoppedClock final : public Sim::Clock
{
public:
    std::uint64_t NowMs() const override { return 1000; }
};

// Builds the argument list that ParseOptions takes from Qt strings, which the data tables can hold
// as a column. The list starts with the first option: there is no program name in front, as there
// would be in argv.
std::vector<std::string> ArgsOf(const QStringList& args)
{
    std::vector<std::string> list;
    for (const QString& arg : args)
        list.push_back(arg.toStdString());
    return list;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table first,
// and its partner then runs once per row, fetching the columns by name. The option tests only
// parse text; the state file tests write real files in temporary folders and drive a switch with
// frames, with no serial line involved.
class TestSimConfig : public QObject
{
    Q_OBJECT

private slots:
    void options()
    {
        // Both ways of giving a value are mixed on purpose, "--address 7" and "--baud=19200",
        // along with switches that take none, so an option that consumed one argument too many or
        // too few would upset those after it.
        const auto parsed = Sim::ParseOptions(ArgsOf({"--address", "7", "--baud=19200", "--setup", "--link", "/tmp/x",
                                                      "--state", "s.json", "--delay-ms", "0", "--split-ms", "20",
                                                      "--bad-crc", "--noise", "3", "--flood", "99", "--silent",
                                                      "--pace"}));
        // The error is checked before the values, since an empty error is what marks the parsed
        // options as usable. The conversion to QString lets a failure print both texts.
        QCOMPARE(QString::fromStdString(parsed.error), QString());
        const Sim::Options& o = parsed.options;
        QCOMPARE(o.config.address, std::uint8_t{7});
        QCOMPARE(o.config.rate, 19200u);
        QVERIFY(o.config.startInSetup && o.config.faults.badCrc && o.config.faults.silent && o.pace && !o.help);
        // An empty command line is valid and leaves pace off, which shows that the true value
        // above came from the switch and not from a default.
        QVERIFY(!Sim::ParseOptions({}).options.pace);
        QCOMPARE(o.linkPath, std::string("/tmp/x"));
        QCOMPARE(o.config.statePath, std::string("s.json"));
        QCOMPARE(o.config.faults.splitMs, 20u);
        QCOMPARE(o.config.faults.noise, 3u);
        QCOMPARE(o.config.faults.flood, 99u);
        QCOMPARE(o.config.faults.randomRate, 0.0);
        // No --seed was passed, and the parser reports that separately, so a caller can tell a
        // missing seed from an explicit 0.
        QVERIFY(!o.seedGiven);
    }

    void randomFaultOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("seedGiven");
        QTest::addColumn<uint>("seed");
        QTest::newRow("a share") << QStringList{"--fault-rate", "0.01"} << 0.01 << false << 0u;
        QTest::newRow("inline, with a seed") << QStringList{"--fault-rate=0.25", "--seed=42"} << 0.25 << true << 42u;
        QTest::newRow("none") << QStringList{"--fault-rate", "0"} << 0.0 << false << 0u;
        QTest::newRow("every request") << QStringList{"--fault-rate", "1"} << 1.0 << false << 0u;
        QTest::newRow("one, written out") << QStringList{"--fault-rate", "1.000"} << 1.0 << false << 0u;
        QTest::newRow("no leading zero") << QStringList{"--fault-rate", ".5"} << 0.5 << false << 0u;
        QTest::newRow("exponent form") << QStringList{"--fault-rate", "1e-3"} << 0.001 << false << 0u;
        QTest::newRow("exponent with a sign and a fraction") << QStringList{"--fault-rate=2.5E-1"} << 0.25 << false << 0u;
        QTest::newRow("a small share written out") << QStringList{"--fault-rate", "0.00001"} << 0.00001 << false << 0u;
        // Both ends of the seed range are accepted, and when an option is repeated the last value
        // wins: 0 is read first, then replaced by 999999999.
        QTest::newRow("seed 0, the largest seed") << QStringList{"--seed", "0", "--seed", "999999999"} << 0.0 << true << 999999999u;
    }
    void randomFaultOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(double, rate);
        QFETCH(bool, seedGiven);
        QFETCH(uint, seed);
        const auto parsed = Sim::ParseOptions(ArgsOf(args));
        QCOMPARE(QString::fromStdString(parsed.error), QString());
        // qFuzzyCompare works with a relative tolerance, which is of no use when one side is 0.
        // Adding 1 to both sides turns it into an absolute tolerance of about 1e-12, still fine
        // enough to tell the 0.00001 row from 0.
        QVERIFY(qFuzzyCompare(1 + parsed.options.config.faults.randomRate, 1 + rate));
        QCOMPARE(parsed.options.seedGiven, seedGiven);
        // Without a seed on the command line only seedGiven is promised; the 0 in those rows is a
        // filler and is not compared.
        if (seedGiven)
            QCOMPARE(parsed.options.config.seed, seed);
    }

    void badOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown") << QStringList{"--fast"} << "unknown option '--fast'";
        QTest::newRow("argument") << QStringList{"/dev/pts/3"} << "unexpected argument '/dev/pts/3'";
        QTest::newRow("no value") << QStringList{"--noise"} << "--noise needs a value (--noise N)";
        QTest::newRow("not a number") << QStringList{"--delay-ms", "1s"} << "--delay-ms: '1s' is not a number (0..60000)";
        // A minus sign already fails as a number, so the message differs from that of 248 in the
        // next row, which is read as a number and then found too large.
        QTest::newRow("negative") << QStringList{"--address=-1"} << "--address: '-1' is not a number (1..247)";
        QTest::newRow("out of range") << QStringList{"--address", "248"} << "--address: 248 is out of range (1..247)";
        // 56000 is a well-formed number, but not one of the rates a terminal offers, so it gets
        // its own message with examples instead of a range.
        QTest::newRow("no terminal rate") << QStringList{"--baud", "56000"}
                                          << "--baud: a terminal cannot be set to 56000 bit/s (e.g. 9600, 19200, 38400, 115200)";
        QTest::newRow("switch with value") << QStringList{"--setup=1"} << "--setup takes no value";
        QTest::newRow("pace with value") << QStringList{"--pace=9600"} << "--pace takes no value";
        QTest::newRow("empty path") << QStringList{"--link="} << "--link: the path is empty";
        // A share that reads correctly but exceeds 1 has its own wording, and the message repeats
        // the text as typed, as with 2e0 further down.
        QTest::newRow("share above 1") << QStringList{"--fault-rate", "1.5"} << "--fault-rate: 1.5 is more than 1";
        QTest::newRow("share as a percentage") << QStringList{"--fault-rate", "5%"}
                                               << "--fault-rate: '5%' is not a number from 0 to 1 (e.g. 0.01)";
        QTest::newRow("negative share") << QStringList{"--fault-rate=-0.1"}
                                        << "--fault-rate: '-0.1' is not a number from 0 to 1 (e.g. 0.01)";
        // The decimal sign is a point whatever the locale, so 0,01 must be refused as a whole and
        // not read as 0.
        QTest::newRow("decimal comma") << QStringList{"--fault-rate", "0,01"}
                                       << "--fault-rate: '0,01' is not a number from 0 to 1 (e.g. 0.01)";
        QTest::newRow("only a point") << QStringList{"--fault-rate", "."}
                                      << "--fault-rate: '.' is not a number from 0 to 1 (e.g. 0.01)";
        QTest::newRow("two points") << QStringList{"--fault-rate", "0.1.2"}
                                    << "--fault-rate: '0.1.2' is not a number from 0 to 1 (e.g. 0.01)";
        QTest::newRow("empty share") << QStringList{"--fault-rate="}
                                     << "--fault-rate: '' is not a number from 0 to 1 (e.g. 0.01)";
        QTest::newRow("exponent above 1") << QStringList{"--fault-rate", "2e0"} << "--fault-rate: 2e0 is more than 1";
        // A parser that stops at the first character it cannot use would take this as 1, a fault
        // on every request. The whole text has to be consumed.
        QTest::newRow("exponent without digits") << QStringList{"--fault-rate", "1e"}
                                                 << "--fault-rate: '1e' is not a number from 0 to 1 (e.g. 0.01)";
        // The C library's strtod accepts inf, nan, hexadecimal floats and a leading plus. These
        // rows hold the option to plain decimal notation, so switching to such a function without
        // a check of the characters would fail here.
        QTest::newRow("infinity") << QStringList{"--fault-rate", "inf"}
                                  << "--fault-rate: 'inf' is not a number from 0 to 1 (e.g. 0.01)";
        QTest::newRow("not a number") << QStringList{"--fault-rate", "nan"}
                                      << "--fault-rate: 'nan' is not a number from 0 to 1 (e.g. 0.01)";
        QTest::newRow("hexadecimal") << QStringList{"--fault-rate", "0x0.1p0"}
                                     << "--fault-rate: '0x0.1p0' is not a number from 0 to 1 (e.g. 0.01)";
        QTest::newRow("leading plus") << QStringList{"--fault-rate", "+0.5"}
                                      << "--fault-rate: '+0.5' is not a number from 0 to 1 (e.g. 0.01)";
        QTest::newRow("trailing space") << QStringList{"--fault-rate", "0.5 "}
                                        << "--fault-rate: '0.5 ' is not a number from 0 to 1 (e.g. 0.01)";
        QTest::newRow("no share") << QStringList{"--fault-rate"} << "--fault-rate needs a value (--fault-rate P)";
        // One above the largest seed. With its tenth digit it gets the "not a number" wording,
        // unlike an address of 248.
        QTest::newRow("seed too large") << QStringList{"--seed", "1000000000"}
                                        << "--seed: '1000000000' is not a number (0..999999999)";
        QTest::newRow("seed not a number") << QStringList{"--seed", "x1"} << "--seed: 'x1' is not a number (0..999999999)";
    }
    void badOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        // The complete message is compared, so any change of wording, quotes or range in the
        // parser has to be repeated in the table.
        QCOMPARE(QString::fromStdString(Sim::ParseOptions(ArgsOf(args)).error), error);
    }

    void helpNamesEveryOption()
    {
        const QString help = QString::fromStdString(Sim::HelpText());
        // This list is kept by hand: a new option is covered only once it is added here. The
        // option's name serves as the failure message, so the missing one is named.
        for (const char* option : {"--address", "--baud", "--setup", "--link", "--state", "--delay-ms", "--split-ms",
                                   "--bad-crc", "--noise", "--flood", "--silent", "--pace", "--fault-rate", "--seed", "--help"})
            QVERIFY2(help.contains(option), option);
    }

    void writesSurviveARestart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("switch.json");
        Sim::SwitchConfig config;
        config.statePath = path.toStdString();
        config.startInSetup = true;
        const StoppedClock clock;

        // A state file that does not exist yet is a normal first start: found is false, the error
        // stays empty and the registers hold their power-up values.
        const auto fresh = Sim::StateFile::Load(config.statePath);
        QVERIFY(!fresh.found && fresh.error.empty());
        QCOMPARE(fresh.registers, Sim::PowerUpRegisters());
        {
            // The block ends the first device's life before the file is read again, so the values
            // can reach the second device only through the file.
            Sim::VirtualSwitch device(config, clock, fresh.registers);
            device.PowerUp();
            // A Modbus write of several registers (function 10): start 0x0046, two registers, four
            // data bytes. 0x001E8480 is split into 0x001E and 0x8480, which go into 0x0046 and
            // 0x0047, the last two registers of the map.
            const auto write = Module1::BuildFrame("00 10 00 46 00 02 04 00 1E 84 80");
            QCOMPARE(device.HandleReceived({*write, 0}, {}).replies.size(), 1u);
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"switch.json"}); // no temporary file left

        const auto loaded = Sim::StateFile::Load(config.statePath);
        QVERIFY(loaded.found);
        QCOMPARE(QString::fromStdString(loaded.error), QString());
        // The second device stands for the simulator after a restart. It gets the loaded
        // registers, not those of the first device.
        Sim::VirtualSwitch restarted(config, clock, loaded.registers);
        restarted.PowerUp();
        const auto read = Module1::BuildFrame("00 03 00 46 00 02");
        const auto reply = restarted.HandleReceived({*read, 0}, {}).replies;
        // QCOMPARE leaves the test function when it fails, so front() below is reached only with
        // exactly one reply.
        QCOMPARE(reply.size(), 1u);
        // The expected reply goes through BuildFrame too, so the test spells out only address,
        // function, byte count and data. Comparing as hex text makes a mismatch readable.
        QCOMPARE(QString::fromStdString(Module1::GetHEXString(reply.front().bytes)),
                 QString::fromStdString(Module1::GetHEXString(*Module1::BuildFrame("00 03 04 00 1E 84 80"))));
    }

    void handWrittenFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.json");
        // A file written by hand may name just a few registers, in any order, and may use negative
        // numbers.
        QVERIFY(WriteFile(path, "{ \"registers\": { \"0x0033\": 1, \"0x0000\": -2048 } }\n"));
        const auto loaded = Sim::StateFile::Load(path.toStdString());
        QCOMPARE(QString::fromStdString(loaded.error), QString());
        // Registers the file leaves out keep their power-up values, so the expectation starts from
        // those and changes only two.
        Sim::Registers expected = Sim::PowerUpRegisters();
        expected[0x33] = 1;
        // A negative value is stored as its 16-bit two's complement: 65536 - 2048 = 63488, which
        // is 0xF800.
        expected[0x00] = 0xF800;
        QCOMPARE(loaded.registers, expected);
    }

    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        // Faults of the JSON itself carry the library's words; the test holds to the line and the kind.
        QTest::newRow("empty") << QByteArray() << "line 1: syntax error";
        QTest::newRow("not JSON") << QByteArray("registers=1") << "line 1: syntax error";
        QTest::newRow("other key") << QByteArray("{\"regs\": {}}") << "line 1: expected the key \"registers\"";
        // The line reported is the one where the offending key stands, not the line where the
        // object begins.
        QTest::newRow("another key beside it") << QByteArray("{\"registers\": {},\n \"x\": 1}")
                                               << "line 2: expected the key \"registers\"";
        // 0x0048 is the first address past the end of the map, so an off-by-one in the bounds
        // check would show here.
        QTest::newRow("beyond the map") << QByteArray("{\"registers\": {\n\"0x0048\": 1}}")
                                        << "line 2: \"0x0048\" is no register (0x0000..0x0047)";
        // 65536 and, in the next row, -32769 are the nearest values outside what is accepted,
        // since a register may be written either unsigned or signed: -32768 to 65535.
        QTest::newRow("too large") << QByteArray("{\"registers\": {\"0x0001\": 65536}}")
                                   << "line 1: the value of 0x0001 is not a 16-bit number";
        QTest::newRow("too small") << QByteArray("{\"registers\": {\"0x0001\": -32769}}")
                                   << "line 1: the value of 0x0001 is not a 16-bit number";
        QTest::newRow("fraction") << QByteArray("{\"registers\": {\"0x0001\": 1.5}}")
                                  << "line 1: the value of 0x0001 is not a whole number";
        QTest::newRow("not an object") << QByteArray("{\"registers\": [1]}") << "line 1: \"registers\" is not an object";
        QTest::newRow("cut off") << QByteArray("{\"registers\": {\"0x0001\": 1,") << "line 1: syntax error";
        QTest::newRow("trailing text") << QByteArray("{\"registers\": {}} x") << "line 1: syntax error";
        QTest::newRow("fault on line 3") << QByteArray("{\n  \"registers\": {\n    \"0x0001\": 1,,\n  }\n}")
                                         << "line 3: syntax error";
    }
    void damagedFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath("s.json");
        QVERIFY(WriteFile(path, content));
        const auto loaded = Sim::StateFile::Load(path.toStdString());
        // A damaged file still counts as found. That separates it from a missing one, which is no
        // error, so both found and error have to be looked at.
        QVERIFY(loaded.found);
        const QString said = QString::fromStdString(loaded.error);
        // Only the beginning is compared, because the JSON library's own words may follow. The
        // path comes first, then the line and the kind of fault.
        QVERIFY2(said.startsWith(path + ": " + error), qPrintable(said));
    }

    void roundTrip()
    {
        Sim::Registers registers{};
        // Gives each register a different value, so swapped or shifted registers are noticed. With
        // 72 registers the largest is 71 * 911 = 64681, which fits 16 bits without wrapping, and
        // from index 36 on the values exceed 32767, which covers the upper half of the range.
        for (std::size_t i = 0; i < registers.size(); ++i)
            registers[i] = static_cast<std::uint16_t>(i * 911);
        // FromJson fills the registers passed to it and returns the error text. Starting from the
        // power-up values instead of the expected ones lets a register that was not read back show
        // up as a difference.
        Sim::Registers read = Sim::PowerUpRegisters();
        QCOMPARE(QString::fromStdString(Sim::StateFile::FromJson(Sim::StateFile::ToJson(registers), read)), QString());
        QCOMPARE(read, registers);
    }

    void saveFailureIsReported()
    {
        Sim::SwitchConfig config;
        // The folder does not exist, so the state file cannot be created there and the save after
        // the write has to fail.
        config.statePath = "/nonexistent-folder/s.json";
        config.startInSetup = true;
        const StoppedClock clock;
        Sim::VirtualSwitch device(config, clock, Sim::PowerUpRegisters());
        device.PowerUp();
        // A Modbus write of a single register (function 06): 0x0033 is set to 1.
        const auto outcome = device.HandleReceived({*Module1::BuildFrame("00 06 00 33 00 01"), 0}, {});
        // The master still gets its reply although saving failed; the failure goes to the log
        // alone, as its last entry.
        QCOMPARE(outcome.replies.size(), 1u);
        QCOMPARE(outcome.log.back().kind, Sim::LogEntry::Kind::Error);
        QVERIFY(QString::fromStdString(outcome.log.back().text).startsWith("the registers were not saved"));
    }
};

QTEST_GUILESS_MAIN(TestSimConfig)
#include "tst_simconfig.moc"
