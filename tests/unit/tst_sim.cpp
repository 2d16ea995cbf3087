// The virtual switch's core on a hand-driven clock: replies, faults, line settings, the setup window,
// and the timing of its replies on the line (--pace).

#include "frametext.h"

#include <sim/frameassembler.h>
#include <sim/linetiming.h>
#include <sim/options.h>
#include <sim/pty.h>
#include <sim/virtualswitch.h>

#include <protocol/framecodec.h>

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using Module1::ByteArray;

namespace {

// Time stands still until a test adds to now, so the setup window and its 2-second edge are tested
// to the millisecond without sleeping. The start value is not zero, so the device has to work with
// differences from its power-up time, not with the reading itself.
class ManualClock final : public Sim::Clock
{
public:
    std::uint64_t NowMs() const override { return now; }
    std::uint64_t now = 50000;
};

// Builds the configuration through the real option parser, so a test names a fault just as the
// command line does, in either form ("--delay-ms", "300" or "--delay-ms=5").
Sim::SwitchConfig ConfigOf(const QStringList& args)
{
    std::vector<std::string> list;
    for (const QString& arg : args)
        list.push_back(arg.toStdString());
    const auto parsed = Sim::ParseOptions(list);
    // A mistyped option in a test table would otherwise leave a half-filled configuration and a
    // misleading result, so qFatal ends the whole test program with the parser's message.
    if (!parsed.error.empty())
        qFatal("bad options in the test: %s", parsed.error.c_str());
    return parsed.options.config;
}

// A switch on a manual clock, powered up, with the line set as the tool sets it (9600 8N2).
struct Bench
{
    // The default is a switch already in setup mode, because a read outside it gets no answer. A
    // test that passes its own options must add "--setup" itself unless it is about the setup
    // window.
    explicit Bench(const QStringList& args = {"--setup"})
        : device(ConfigOf(args), clock, Sim::PowerUpRegisters())
    {
        // The setup window counts from this call. "--setup" holds for this first power-up; a later
        // PowerUp leaves setup mode, as the setupWindow and random-fault tests rely on.
        device.PowerUp();
    }

    // Sends the bytes exactly as given, so a test can damage a CRC or join two frames. The 0 is
    // the count of dropped bytes that the frame assembler would report for an overlong burst.
    Sim::Outcome Send(const ByteArray& bytes)
    {
        return device.HandleReceived({bytes, 0}, line);
    }
    // Frame appends the CRC, so requests are written without it.
    Sim::Outcome Send(const QString& text) { return Send(Frame(text)); }

    // The reply bytes to a request, all transmissions joined; empty for no answer.
    QString Reply(const QString& text)
    {
        // Joining loses the division into pieces and their delays: a split reply looks like a
        // whole one, and noise would show up at its end. Tests about timing or pieces use Send
        // instead.
        ByteArray joined;
        for (const auto& t : Send(text).replies)
            joined.insert(joined.end(), t.bytes.begin(), t.bytes.end());
        return Hex(joined);
    }

    // The device goes on reading this clock after construction, so the clock has to stay declared
    // before it: members are built in declaration order and destroyed in reverse.
    ManualClock clock;
    Sim::LineSettings line;
    Sim::VirtualSwitch device;
};

const QString ReadBaud2 = "00 03 00 40 00 02";
// Unlike the requests beside it, this text includes its CRC, F1 C3, so it is compared with Hex of
// what was received and never passed to Frame. The value is 0x00002580 = 9600, high word first.
const QString ReadBaud2Reply = "00 03 04 00 00 25 80 F1 C3";
const QString EnterSetup = "00 06 00 00 00 01";

} // namespace

// Each test builds its own Bench, timing object or terminal, so none depends on what another left
// behind. A slot ending in _data fills the table for the slot of the same name, which then runs
// once per row.
class TestSim : public QObject
{
    Q_OBJECT

private slots:
    // The rows run from good requests to exceptions to silence. An exception repeats the function
    // code with its top bit set: 03 comes back as 83, 10 as 90. Code 01 is an unknown function, 02
    // a register that may not be accessed that way, 03 a bad value, quantity or length.
    void replies_data()
    {
        QTest::addColumn<QString>("request");  // without CRC
        QTest::addColumn<QString>("reply");    // without CRC; empty: no answer
        QTest::newRow("read temperature") << "00 03 00 00 00 01" << "00 03 02 00 FD";
        QTest::newRow("read module temperature") << "00 03 00 05 00 01" << "00 03 02 01 36";
        QTest::newRow("read overflow time") << "00 03 00 28 00 01" << "00 03 02 00 04";
        QTest::newRow("read baud, own address") << "01 03 00 40 00 02" << "01 03 04 00 00 25 80";
        QTest::newRow("read ID = byte length 3") << "00 03 00 21 00 01" << "00 03 02 00 00";
        // Six rates of two registers each fill 0x3C to 0x47, the end of the map: 12 registers
        // (0x0C) make 24 data bytes (0x18).
        QTest::newRow("read all six baud rates") << "00 03 00 3C 00 0C" << "00 03 18" + QString(" 00 00 25 80").repeated(6);
        // Reserved registers inside the range read as zero instead of failing the whole read,
        // while a write to one of them is refused further down.
        QTest::newRow("read over reserved") << "00 03 00 00 00 03" << "00 03 06 00 FD 00 00 00 00";
        QTest::newRow("write one") << "00 06 00 16 00 02" << "00 06 00 16 00 02";
        // 0x001E8480 is 2000000. The reply to a multiple write carries the start register and
        // quantity alone, not the values.
        QTest::newRow("write baud") << "00 10 00 46 00 02 04 00 1E 84 80" << "00 10 00 46 00 02";
        QTest::newRow("ALL SET overflow time")
            << "00 10 00 28 00 06 0C" + QString(" FF FF").repeated(6) << "00 10 00 28 00 06";
        QTest::newRow("enter setup again") << EnterSetup << EnterSetup;
        // 0x0047 is the last register, so two registers from there reach one past the end. The
        // start alone being valid is not enough.
        QTest::newRow("register after the map") << "00 03 00 47 00 02" << "00 83 02";
        QTest::newRow("write beyond the map") << "00 06 01 00 00 01" << "00 86 02";
        QTest::newRow("write module temperature") << "00 06 00 05 00 01" << "00 86 02";
        QTest::newRow("write reserved") << "00 06 00 01 00 01" << "00 86 02";
        QTest::newRow("unknown function") << "00 04 00 00 00 01" << "00 84 01";
        QTest::newRow("stop bits 4") << "00 06 00 0C 00 04" << "00 86 03";
        QTest::newRow("auto-send interval 10 (stop-bit range)") << "00 06 00 0B 00 0A" << "00 86 03";
        QTest::newRow("parity 3") << "00 06 00 16 00 03" << "00 86 03";
        QTest::newRow("byte length 4") << "00 06 00 21 00 04" << "00 86 03";
        QTest::newRow("work mode 2") << "00 06 00 33 00 02" << "00 86 03";
        QTest::newRow("register 0 written with 2") << "00 06 00 00 00 02" << "00 86 03";
        QTest::newRow("read quantity 0") << "00 03 00 00 00 00" << "00 83 03";
        QTest::newRow("write quantity 0") << "00 10 00 28 00 00 00" << "00 90 03";
        // One register needs 2 data bytes, but the byte count says 4 and 4 are sent. The count
        // agrees with the frame's length and disagrees with the quantity, so both have to be
        // compared.
        QTest::newRow("byte count mismatch") << "00 10 00 28 00 01 04 00 01 00 02" << "00 90 03";
        QTest::newRow("other address") << "05 03 00 00 00 01" << "";
        QTest::newRow("read without its data") << "00 03" << "00 83 03";
        // With its CRC intact but no function code, there is nothing an exception could repeat, so
        // the switch stays silent. The row above has a function code and therefore gets an
        // exception.
        QTest::newRow("address alone") << "00" << "";
    }
    void replies()
    {
        QFETCH(QString, request);
        QFETCH(QString, reply);
        Bench bench;
        // The table leaves the CRC out of replies too, so it is added here; an empty cell must
        // stay empty, since Frame would turn it into a CRC on its own.
        QCOMPARE(bench.Reply(request), reply.isEmpty() ? QString() : Hex(Frame(reply)));
    }

    void badCrcGetsNoAnswer()
    {
        Bench bench;
        ByteArray frame = Frame(ReadBaud2);
        // Flips one bit in the last CRC byte. The request in front of it stays valid, so the
        // checksum is the one possible reason for the silence.
        frame.back() ^= 0x01;
        const auto outcome = bench.Send(frame);
        QVERIFY(outcome.replies.empty());
        QCOMPARE(outcome.log.size(), 1u);
        QCOMPARE(QString::fromStdString(outcome.log.front().text), QString("ignored: bad CRC"));
    }

    void refusedWriteChangesNothing()
    {
        Bench bench;
        // The six values go to 0x0A through 0x0F, and the fourth, 4, is out of range. The three
        // before it are valid, so a switch that stored values while checking them would leave 1, 2
        // and 3 behind; the loop below looks for that.
        QCOMPARE(bench.Reply("00 10 00 0A 00 06 0C 00 01 00 02 00 03 00 04 00 01 00 01"), Hex(Frame("00 90 03")));
        // 0x0001C200 is 115200. This accepted write shows that the refusal before it did not block
        // later ones, and the read below finds the value stored.
        QCOMPARE(bench.Reply("00 10 00 46 00 02 04 00 01 C2 00"), Hex(Frame("00 10 00 46 00 02")));
        for (std::uint16_t reg = 0x0A; reg < 0x10; ++reg)
            QCOMPARE(bench.device.RegisterFile()[reg], std::uint16_t{0});
        QCOMPARE(bench.Reply("00 03 00 46 00 02"), Hex(Frame("00 03 04 00 01 C2 00")));
        QCOMPARE(bench.Reply("00 03 00 00 00 01"), Hex(Frame("00 03 02 00 FD"))); // entering setup kept 25.3
    }

    // Two frames in one buffer, with no silence between them to cut at, must be told apart by
    // their own lengths. The replies come as two transmissions in request order, not as one block.
    void backToBackRequestsAreEachAnswered()
    {
        Bench bench;
        ByteArray both = Frame(ReadBaud2);
        const ByteArray second = Frame("00 06 00 33 00 01");
        both.insert(both.end(), second.begin(), second.end());
        const auto outcome = bench.Send(both);
        QCOMPARE(outcome.replies.size(), 2u);
        QCOMPARE(Hex(outcome.replies[0].bytes), ReadBaud2Reply);
        QCOMPARE(Hex(outcome.replies[1].bytes), Hex(second));
    }

    // The first log entry explains the request, while the explanation of the answer travels with
    // the transmission as its meaning. The two are therefore checked in different places.
    void logMeanings_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("read baud") << ReadBaud2 << "read baud rate of 主口2" << "baud rate of 主口2 = 9600";
        QTest::newRow("write stop bits") << "00 06 00 0D 00 02" << "write stop bits of 主口3 = 2.0" << "echo";
        // Register 0x0A serves two purposes, so both names are logged. Its value here is the
        // stored 0, which stands for 1.0 stop bits.
        QTest::newRow("shared register") << "00 03 00 0A 00 01" << "read stop bits of 从机口 / auto-send state"
                                         << "stop bits of 从机口 / auto-send state = 1.0";
        // Six registers from 0x14, all given the value 2, are summed up as one setting for all
        // ports rather than listed one by one.
        QTest::newRow("ALL SET") << "00 10 00 14 00 06 0C" + QString(" 00 02").repeated(6)
                                 << "write parity of all ports = EVEN" << "written: 6 registers from 0x0014";
        QTest::newRow("enter setup") << EnterSetup << "enter setup mode" << "echo";
        QTest::newRow("temperature") << "00 03 00 00 00 01" << "read real-time temperature" << "real-time temperature = 25.3";
        // The read starts on a register that exists, 0x47, and runs on to 0x48, which has no name
        // and is logged by its number.
        QTest::newRow("exception") << "00 03 00 47 00 02" << "read baud rate of 主口5 (low word), register 0x0048"
                                   << "exception 02: register outside the map (0x0000..0x0047)";
    }
    void logMeanings()
    {
        QFETCH(QString, request);
        QFETCH(QString, in);
        QFETCH(QString, out);
        Bench bench;
        const auto outcome = bench.Send(request);
        QVERIFY(!outcome.log.empty());
        QCOMPARE(outcome.log.front().kind, Sim::LogEntry::Kind::In);
        QCOMPARE(QString::fromStdString(outcome.log.front().text), in);
        QCOMPARE(outcome.replies.size(), 1u);
        QCOMPARE(QString::fromStdString(outcome.replies.front().meaning), out);
    }

    // Each expected piece is "after ms:what", what being reply, half1, half2, badcrc or random N.
    void faults_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("none") << QStringList{} << QStringList{"0:reply"};
        QTest::newRow("delay") << QStringList{"--delay-ms", "300"} << QStringList{"300:reply"};
        QTest::newRow("split") << QStringList{"--split-ms", "40"} << QStringList{"0:half1", "40:half2"};
        // The 40 counts from the first half, not from the request: unpaced, the second half goes
        // out 45 ms after the reply was ready. Every afterMs is relative to the piece before it.
        QTest::newRow("delay and split") << QStringList{"--delay-ms=5", "--split-ms=40"} << QStringList{"5:half1", "40:half2"};
        QTest::newRow("bad CRC") << QStringList{"--bad-crc"} << QStringList{"0:badcrc"};
        QTest::newRow("noise") << QStringList{"--noise", "5"} << QStringList{"0:reply", "0:random 5"};
        QTest::newRow("flood") << QStringList{"--flood", "1000"} << QStringList{"0:random 1000"};
        QTest::newRow("silent") << QStringList{"--silent"} << QStringList{};
    }
    void faults()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, pieces);
        // Setup mode is needed for the read to be answered at all; without it every row would look
        // like "silent".
        Bench bench(options << "--setup");
        const ByteArray reply = Frame("00 03 04 00 00 25 80");
        const auto outcome = bench.Send(ReadBaud2);
        QCOMPARE(outcome.replies.size(), static_cast<std::size_t>(pieces.size()));
        for (int i = 0; i < pieces.size(); ++i) {
            const Sim::Transmission& t = outcome.replies[static_cast<std::size_t>(i)];
            const QString after = pieces[i].section(':', 0, 0);
            const QString what = pieces[i].section(':', 1);
            QCOMPARE(t.afterMs, after.toUInt());
            if (what == "reply")
                QCOMPARE(t.bytes, reply);
            else if (what == "half1")
                QCOMPARE(t.bytes, ByteArray(reply.begin(), reply.begin() + 4));
            else if (what == "half2")
                QCOMPARE(t.bytes, ByteArray(reply.begin() + 4, reply.end()));
            else if (what == "badcrc")
                QVERIFY(t.bytes.size() == reply.size() && !Module1::CheckCRC(t.bytes, 9)
                        && std::equal(reply.begin(), reply.end() - 2, t.bytes.begin()));
            else
                QCOMPARE(t.bytes.size(), what.section(' ', 1).toULongLong());
        }
    }

    // The flood is spent on one reply. A client that drains the 64 bytes and asks again must get
    // the ordinary answer.
    void floodReplacesOnlyTheFirstReply()
    {
        Bench bench({"--setup", "--flood", "64"});
        QCOMPARE(bench.Send(ReadBaud2).replies.front().bytes.size(), 64u);
        QCOMPARE(bench.Reply(ReadBaud2), ReadBaud2Reply);
    }

    // Silence withholds the reply, not the work: the register has changed although the client
    // heard nothing. A client therefore cannot take a missing answer as proof that its write
    // failed.
    void silentStillWrites()
    {
        Bench bench({"--setup", "--silent"});
        const auto outcome = bench.Send("00 06 00 33 00 01");
        QVERIFY(outcome.replies.empty());
        QCOMPARE(bench.device.RegisterFile()[0x33], std::uint16_t{1});
        QVERIFY(QString::fromStdString(outcome.log.back().text).startsWith("reply withheld"));
    }

    // Faults drawn at random: about the share asked for, every kind of fault among them, a power cycle
    // only now and then.
    void randomFaultsFollowTheRate_data()
    {
        QTest::addColumn<double>("rate");
        QTest::newRow("never") << 0.0;
        QTest::newRow("one in a hundred") << 0.01;
        QTest::newRow("three in ten") << 0.3;
        QTest::newRow("always") << 1.0;
    }
    void randomFaultsFollowTheRate()
    {
        QFETCH(double, rate);
        // With the fixed seed below the draws are the same in each run, so this test cannot fail
        // by bad luck from one run to the next.
        constexpr int Draws = 40000;
        Sim::FaultDice dice(rate, 12345);
        std::map<Sim::RandomFault, int> counts;
        for (int i = 0; i < Draws; ++i)
            ++counts[dice.Next()];
        const int faults = Draws - counts[Sim::RandomFault::None];
        // Five standard deviations of a binomial count: a fair die stays inside.
        const double expected = rate * Draws;
        // At 0.01 the standard deviation is about 19.9, so 400 faults may be off by 99; at 0.3 it
        // is about 91.7, so 12000 may be off by 458. At 0 and 1 it vanishes and just the 0.5
        // remains, which demands the exact count.
        const double spread = 5 * std::sqrt(Draws * rate * (1 - rate)) + 0.5;
        QVERIFY2(std::abs(faults - expected) <= spread,
                 qPrintable(QString("%1 faults in %2 draws at %3").arg(faults).arg(Draws).arg(rate)));
        // The shares of the single kinds mean little in a small sample. Rates 0 and 0.01 stop
        // here; 0.3 and 1 go on with thousands of faults.
        if (faults < 1000)
            return;
        // Five kinds at 19 in a hundred and power cycles at 5 add up to the whole, and these are
        // the middles of the ranges tested. Changing the weight of one kind shifts the others as
        // well.
        for (const auto fault : {Sim::RandomFault::Late, Sim::RandomFault::Split, Sim::RandomFault::BadCrc,
                                 Sim::RandomFault::Noise, Sim::RandomFault::NoAnswer}) {
            const double share = static_cast<double>(counts[fault]) / faults;
            QVERIFY2(share > 0.15 && share < 0.23, Sim::FaultName(fault));
        }
        const double cycles = static_cast<double>(counts[Sim::RandomFault::PowerCycle]) / faults;
        QVERIFY2(cycles > 0.02 && cycles < 0.08, qPrintable(QString::number(cycles)));
    }

    void randomFaultsRepeatWithTheirSeed()
    {
        // Writes 200 draws as a string of enum numbers, so that two whole sequences can be
        // compared at once.
        auto sequence = [](std::uint32_t seed) {
            Sim::FaultDice dice(0.5, seed);
            QString drawn;
            for (int i = 0; i < 200; ++i)
                drawn += QString::number(static_cast<int>(dice.Next()));
            return drawn;
        };
        QCOMPARE(sequence(7), sequence(7));
        QVERIFY(sequence(7) != sequence(8));
    }

    // Through the switch: each fault drawn is logged, numbered, and is what the reply meets; a power cycle
    // loses the request and leaves setup mode.
    void randomFaultsReachTheReplies()
    {
        // At rate 1 each request meets a fault, so the fault number must equal the number of
        // requests sent.
        Bench bench({"--setup", "--fault-rate", "1", "--seed", "3"});
        const ByteArray reply = Frame("00 03 04 00 00 25 80");
        std::map<QString, int> seen;
        for (int n = 1; n <= 300; ++n) {
            const bool inSetup = bench.device.InSetupMode();
            // A power cycle leaves setup mode, so the next request has to enter it again. That
            // works at once because the clock never moves here and the reopened window stays open.
            const auto outcome = bench.Send(inSetup ? ReadBaud2 : EnterSetup);
            QVERIFY(outcome.log.size() >= 2);
            // Entry 0 is the request and entry 1 the fault drawn for it, even when the fault then
            // loses the request.
            const QString note = QString::fromStdString(outcome.log[1].text);
            QVERIFY2(note.startsWith(QString("fault #%1: ").arg(n)), qPrintable(note));
            const QString fault = note.section(": ", 1);
            ++seen[fault];
            QCOMPARE(bench.device.RandomFaults(), static_cast<std::uint64_t>(n));
            const auto& r = outcome.replies;
            if (fault == "power-cycle") {
                QVERIFY(r.empty());
                QVERIFY(!bench.device.InSetupMode());
                QVERIFY(!inSetup || QString::fromStdString(outcome.log.back().text).startsWith("power on"));
                continue;
            }
            // After any other fault the switch is in setup mode, even if the request was the write
            // that enters it and its reply was delayed, damaged or withheld: these faults touch
            // the reply and not the write.
            QVERIFY2(bench.device.InSetupMode(), qPrintable(fault));
            if (!inSetup)
                continue; // the enter-setup write: its faults are checked on the reads
            if (fault == "no-answer") {
                QVERIFY(r.empty());
            } else if (fault == "late") {
                QVERIFY(r.size() == 1 && r[0].afterMs == Sim::FaultDice::LateMs && r[0].bytes == reply);
            } else if (fault == "split") {
                QVERIFY(r.size() == 2 && r[1].afterMs == Sim::FaultDice::SplitMs);
                ByteArray joined = r[0].bytes;
                joined.insert(joined.end(), r[1].bytes.begin(), r[1].bytes.end());
                QCOMPARE(joined, reply);
            } else if (fault == "bad-crc") {
                QVERIFY(r.size() == 1 && r[0].bytes.size() == reply.size() && r[0].bytes != reply);
                QVERIFY(std::equal(reply.begin(), reply.end() - 2, r[0].bytes.begin()));
            } else if (fault == "noise") {
                QVERIFY(r.size() == 2 && r[0].bytes == reply && r[1].bytes.size() == Sim::FaultDice::NoiseBytes);
            } else {
                // A new kind of fault lands here until it is given its own check above.
                QFAIL(qPrintable("unknown fault " + fault));
            }
        }
        // With the seed fixed, 300 requests either meet all six kinds or never do. If the weights
        // or the order of drawing change, a missing kind may call for another seed or more
        // requests.
        for (const char* name : {"late", "split", "bad-crc", "noise", "no-answer", "power-cycle"})
            QVERIFY2(seen[name] > 0, name);
    }

    void noRandomFaultsByDefault()
    {
        Bench bench;
        for (int i = 0; i < 200; ++i)
            QCOMPARE(bench.Reply(ReadBaud2), ReadBaud2Reply);
        QCOMPARE(bench.device.RandomFaults(), std::uint64_t{0});
    }

    void lineSettings_data()
    {
        using P = Sim::LineSettings::Parity;
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<uint>("rate");
        // An input rate of 0 raises no objection at either output rate. A nonzero one must equal
        // the output rate, or the line is refused.
        QTest::addColumn<uint>("inputRate");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<bool>("echo");
        QTest::addColumn<QString>("refusal"); // empty: answered
        const QStringList none;
        QTest::newRow("9600 8N2") << none << 9600u << 0u << 8 << int(P::None) << 2 << false << "";
        // One stop bit is accepted where the row above has two, so the stop bits are no ground for
        // refusal.
        QTest::newRow("9600 8N1 (scanner)") << none << 9600u << 9600u << 8 << int(P::None) << 1 << false << "";
        QTest::newRow("19200") << none << 19200u << 0u << 8 << int(P::None) << 2 << false
                               << "ignored: line at 19200 bit/s, switch at 9600";
        QTest::newRow("other input rate") << none << 9600u << 19200u << 8 << int(P::None) << 2 << false
                                          << "ignored: line receives at 19200 bit/s and sends at 9600";
        QTest::newRow("7 data bits") << none << 9600u << 0u << 7 << int(P::None) << 2 << false
                                     << "ignored: line has 7 data bits, switch 8";
        QTest::newRow("even parity") << none << 9600u << 0u << 8 << int(P::Even) << 1 << false
                                     << "ignored: line has parity EVEN, switch none";
        QTest::newRow("echo") << none << 9600u << 0u << 8 << int(P::None) << 2 << true
                              << "ignored: the terminal echoes what it receives (it is not raw)";
        // The option moves the rate the switch expects instead of adding one: 19200 is now
        // answered and 9600 refused.
        QTest::newRow("--baud 19200 at 19200") << QStringList{"--baud", "19200"} << 19200u << 0u << 8 << int(P::None)
                                               << 2 << false << "";
        QTest::newRow("--baud 19200 at 9600") << QStringList{"--baud", "19200"} << 9600u << 0u << 8 << int(P::None)
                                              << 2 << false << "ignored: line at 9600 bit/s, switch at 19200";
    }
    void lineSettings()
    {
        QFETCH(QStringList, options);
        QFETCH(uint, rate);
        QFETCH(uint, inputRate);
        QFETCH(int, dataBits);
        QFETCH(int, parity);
        QFETCH(int, stopBits);
        QFETCH(bool, echo);
        QFETCH(QString, refusal);
        Bench bench(options << "--setup");
        // The values go in by the order of the fields in LineSettings, so reordering those fields
        // would silently mix up the numbers here.
        bench.line = {rate, inputRate, dataBits, static_cast<Sim::LineSettings::Parity>(parity), stopBits, echo};
        const auto outcome = bench.Send(ReadBaud2);
        QCOMPARE(outcome.replies.empty(), !refusal.isEmpty());
        // A refused request is still decoded. The reason follows its meaning after a semicolon, so
        // the log shows both what was asked and why nothing came back.
        const QString logged = QString::fromStdString(outcome.log.front().text);
        if (refusal.isEmpty())
            QCOMPARE(Hex(outcome.replies.front().bytes), ReadBaud2Reply);
        else
            QCOMPARE(logged, "read baud rate of 主口2; " + refusal);
    }

    // Steps: "+N" lets N ms pass, "cycle" power-cycles, "enter"/"read" send a request and must be
    // answered, "enter-"/"read-" must not be, "closed" expects the note that the window closed.
    void setupWindow_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("enter at once") << QStringList{} << QStringList{"enter", "read"};
        // The limit belongs to the window: at 2000 ms entering still works, and the next row shows
        // it refused at 2001.
        QTest::newRow("enter at 2 s") << QStringList{} << QStringList{"+2000", "enter", "read"};
        QTest::newRow("enter after 2 s") << QStringList{} << QStringList{"+2001", "closed", "enter-", "read-"};
        QTest::newRow("read before entering") << QStringList{} << QStringList{"+100", "read-", "enter", "read"};
        QTest::newRow("power cycle reopens the window")
            << QStringList{} << QStringList{"+5000", "enter-", "cycle", "+1999", "read-", "enter", "read"};
        // "--setup" keeps the switch readable after 10 s, well past the window. The power cycle
        // ends that, and from then on it behaves like a switch started without the option.
        QTest::newRow("power cycle leaves setup mode")
            << QStringList{"--setup"} << QStringList{"+10000", "read", "cycle", "read-", "+2500", "closed", "enter-"};
        QTest::newRow("setup mode stays") << QStringList{} << QStringList{"+1000", "enter", "+60000", "read"};
    }
    void setupWindow()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, steps);
        Bench bench(options);
        for (const QString& step : steps) {
            if (step.startsWith('+')) {
                // Moving the clock calls nothing on the device. In the rows without "closed", a
                // late request must therefore be refused from the time alone, even though Tick has
                // not run.
                bench.clock.now += step.mid(1).toULongLong();
            } else if (step == "cycle") {
                bench.device.PowerUp();
            } else if (step == "closed") {
                // The first Tick after the window closes returns the note and the second returns
                // nothing, so a loop calling Tick repeatedly logs it once.
                QCOMPARE(bench.device.Tick().size(), 1u);
                QVERIFY(bench.device.Tick().empty());
            } else {
                const bool answered = !step.endsWith('-');
                const QString request = step.startsWith("enter") ? EnterSetup : ReadBaud2;
                // For an answered step answered is true and empty() must be false, for a refused
                // one the reverse; hence the comparison by "not equal".
                QVERIFY2(bench.Send(request).replies.empty() != answered, qPrintable(step));
            }
        }
    }

    void framesAreCutBySilence()
    {
        Sim::FrameAssembler assembler(Sim::FrameAssembler::SilenceForRate(9600));
        QCOMPARE(assembler.SilenceMs(), 5u); // 3.5 characters of 11 bits = 4.01 ms, rounded up
        // Here 3.5 characters last just 0.33 ms, which would round up to 1. The expected 2 shows
        // that a lower limit applies at high rates.
        QCOMPARE(Sim::FrameAssembler::SilenceForRate(115200), 2u);
        const ByteArray frame = Frame(ReadBaud2);
        assembler.Feed(frame.data(), 3, 100);
        // The second part comes 4 ms after the first, less than the 5 ms of silence, so both
        // belong to one frame. The silence then counts from 104, the last arrival: at 108 it is
        // still too short, at 109 it is long enough.
        assembler.Feed(frame.data() + 3, frame.size() - 3, 104);
        QVERIFY(!assembler.Take(108));
        const auto taken = assembler.Take(109);
        QVERIFY(taken && taken->bytes == frame && taken->dropped == 0);
        // Once the frame is taken the assembler is empty and has no deadline, so a caller has
        // nothing to wake up for.
        QVERIFY(!assembler.DueAtMs());

        const ByteArray garbage(300, 0x55);
        assembler.Feed(garbage.data(), garbage.size(), 200);
        // Of the 300 bytes 256 are kept and 44 only counted, so memory stays bounded while the log
        // can still report 256 + 44 = 300.
        const auto overlong = assembler.Take(300);
        QVERIFY(overlong && overlong->bytes.size() == Sim::FrameAssembler::MaxFrameBytes && overlong->dropped == 44);
        Bench bench;
        const auto outcome = bench.device.HandleReceived(*overlong, bench.line);
        QVERIFY(outcome.replies.empty());
        QCOMPARE(QString::fromStdString(outcome.log.front().text),
                 QString("ignored: 300 bytes without a pause, too long for a frame"));
    }

    // Paced, the n-th byte of a transmission is due once n characters of 11 bits have passed on the line
    // (rounded up to the next microsecond), not a microsecond earlier.
    void pacedBytesAreDueAtTheirCharacterTime_data()
    {
        QTest::addColumn<quint32>("rate");
        QTest::addColumn<int>("count");
        QTest::addColumn<quint64>("lineUs");
        QTest::newRow("9600, one byte (1145.8 us)") << 9600u << 1 << quint64(1146);
        // Rounding applies to the whole transmission, not to each byte: 8 characters take 9166.7
        // us, giving 9167, whereas eight rounded characters would give 9168. Over a long reply
        // that error would grow.
        QTest::newRow("9600, a read request") << 9600u << 8 << quint64(9167);
        QTest::newRow("9600, 72 registers (149 bytes)") << 9600u << 149 << quint64(170730);
        QTest::newRow("1200, one byte") << 1200u << 1 << quint64(9167);
        QTest::newRow("115200, one byte (95.5 us)") << 115200u << 1 << quint64(96);
        QTest::newRow("115200, 149 bytes") << 115200u << 149 << quint64(14228);
        QTest::newRow("4000000, 256 bytes") << 4000000u << 256 << quint64(704);
    }
    void pacedBytesAreDueAtTheirCharacterTime()
    {
        QFETCH(quint32, rate);
        QFETCH(int, count);
        QFETCH(quint64, lineUs);
        const Sim::LineTiming paced(rate, true);
        const auto size = static_cast<std::size_t>(count);
        const std::uint64_t start = 7000000;
        QCOMPARE(paced.CharactersUs(size), lineUs);
        // The second argument is the number of bytes already written. With size - 1 gone, the next
        // one is the last, due when all size characters have passed.
        QCOMPARE(paced.NextDueUs(start, size - 1), start + lineUs);
        // Five more bytes than needed are on offer, so the result is set by the time and not by
        // the end of the data. One microsecond earlier the last byte is not yet due.
        QCOMPARE(paced.DueBy(start, size + 5, start + lineUs - 1), size - 1);
        QCOMPARE(paced.DueBy(start, size + 5, start + lineUs), size);
        QCOMPARE(paced.DueBy(start, size, start + lineUs * 3), size); // never more than there is
        // A wake-up before the start must give 0; with unsigned times a plain subtraction would
        // wrap round to a huge elapsed time and release everything.
        QCOMPARE(paced.DueBy(start, size, start - 1), 0u);

        const Sim::LineTiming unpaced(rate, false);
        // Without pacing the start still counts, since a delay fault may lie in the future.
        // Nothing goes before it, and everything goes at once when it is reached.
        QCOMPARE(unpaced.DueBy(start, size, start - 1), 0u);
        QCOMPARE(unpaced.DueBy(start, size, start), size);
        QCOMPARE(unpaced.NextDueUs(start, 0), start);
    }

    // A loop that wakes at uneven times, late or early, writes what is due each time: no byte goes before
    // its time, none is held back after it, so the average rate is exactly the line's.
    void pacedWritesKeepTheLineRateWhenWokenUnevenly_data()
    {
        QTest::addColumn<quint32>("rate");
        QTest::newRow("9600: about a byte a millisecond") << 9600u;
        QTest::newRow("115200: several bytes a millisecond") << 115200u;
        QTest::newRow("300: a byte every 37 ms") << 300u;
    }
    void pacedWritesKeepTheLineRateWhenWokenUnevenly()
    {
        QFETCH(quint32, rate);
        const Sim::LineTiming timing(rate, true);
        const std::size_t size = 149;
        const std::uint64_t start = 1000;
        const double characterUs = 11e6 / rate;
        std::size_t written = 0;
        int wakes = 0;
        int biggestPiece = 0;
        // The seed is fixed, so the uneven wake-ups are the same in each run and a failure can be
        // repeated.
        std::mt19937 random(7);
        std::uniform_int_distribution<std::uint64_t> wakeAfterUs(1, 2500);
        for (std::uint64_t now = start; written < size; now += wakeAfterUs(random)) {
            const std::size_t due = timing.DueBy(start, size, now);
            // The number due is a total since the start, so it may never go back. Working from
            // totals, and not from the time since the last wake-up, keeps rounding from adding up.
            QVERIFY(due >= written);
            const double elapsed = double(now - start);
            // The extra microsecond allows for rounding in this floating-point check. The line
            // below tests the other side: unless all is written, the next character must not yet
            // have fully passed.
            QVERIFY2(due * characterUs <= elapsed + 1, "a byte went before a real line would have delivered it");
            QVERIFY2(due == size || (due + 1) * characterUs > elapsed, "a byte was held back after its time");
            // The check after the loop caps this at 3 bytes for 9600 (2500 / 1145.8 = 2.2), 27 for
            // 115200 and 1 for 300. The added one covers a byte whose time began before the
            // previous wake-up.
            biggestPiece = std::max(biggestPiece, int(due - written));
            written = due;
            ++wakes;
        }
        QVERIFY(wakes > 1);
        // Woken at most 2.5 ms apart, a piece never holds more than the line delivers in that time.
        QVERIFY(biggestPiece <= int(2500 / characterUs) + 1);
    }

    // When each transmission of the reply to a read of two registers (8-byte request, 9-byte reply)
    // starts, from the arrival of the request's first byte, in microseconds at 9600 bit/s. Unpaced: as the
    // frame is taken (after 5 ms of silence, the request having come at once), then each fault's delay
    // after the start of the piece before. Paced: after the request's line time (9167 us) and the silence
    // (5000 us), then each delay after the end of the piece before.
    void pacedRepliesStartAfterTheRequestsLineTime_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("paced");
        QTest::addColumn<quint64>("takenUs");
        QTest::addColumn<QList<quint64>>("startsUs");
        using L = QList<quint64>;
        QTest::newRow("unpaced") << QStringList{} << false << quint64(5000) << L{5000};
        QTest::newRow("unpaced, delay") << QStringList{"--delay-ms", "300"} << false << quint64(5000) << L{305000};
        QTest::newRow("unpaced, split and noise") << QStringList{"--split-ms", "40", "--noise", "3"} << false
                                                  << quint64(5000) << L{5000, 45000, 45000};
        QTest::newRow("paced") << QStringList{} << true << quint64(5000) << L{14167};
        QTest::newRow("paced, delay adds to the wait") << QStringList{"--delay-ms", "300"} << true << quint64(5000)
                                                       << L{314167};
        // The first half has 4 bytes: 4584 us on the line.
        QTest::newRow("paced, split after the first half has gone")
            << QStringList{"--split-ms", "40"} << true << quint64(5000) << L{14167, 58751};
        // The whole reply takes 10313 us; 3 bytes of noise follow it at once.
        QTest::newRow("paced, noise after the reply") << QStringList{"--noise", "3"} << true << quint64(5000)
                                                      << L{14167, 24480};
        // All rules together: 14167 + 5000 = 19167; the first half takes 4584 and the split waits
        // 40000, giving 63751; the second half has 5 bytes, 5730 us, so the noise starts at 69481.
        QTest::newRow("paced, delay, split and noise")
            << QStringList{"--delay-ms", "5", "--split-ms", "40", "--noise", "3"} << true << quint64(5000)
            << L{19167, 63751, 69481};
        QTest::newRow("paced, bad CRC") << QStringList{"--bad-crc"} << true << quint64(5000) << L{14167};
        // The length of a transmission does not move its own start, so 1000 bytes begin where a
        // normal reply would. They only keep the line busy for longer afterwards.
        QTest::newRow("paced, flood") << QStringList{"--flood", "1000"} << true << quint64(5000) << L{14167};
        // A request that trickled in slower than the line: its frame is complete later than its line time.
        QTest::newRow("paced, request slower than the line") << QStringList{} << true << quint64(30000) << L{30000};
    }
    void pacedRepliesStartAfterTheRequestsLineTime()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, paced);
        QFETCH(quint64, takenUs);
        QFETCH(QList<quint64>, startsUs);
        Bench bench(options << "--setup");
        const ByteArray request = Frame(ReadBaud2);
        const auto replies = bench.Send(request).replies;
        Sim::LineTiming timing(9600, paced);
        const std::uint64_t firstByte = 50000000;
        QList<quint64> starts;
        // The arguments after the replies are when the frame was taken, when its first byte came,
        // and its length. Paced, the start is the later of the frame being taken and the computed
        // end of request and silence, which is why the row taken at 30000 starts at 30000 and not
        // at 14167.
        for (const std::uint64_t start : timing.Plan(replies, firstByte + takenUs, firstByte, request.size()))
            starts << start - firstByte;
        QCOMPARE(starts, startsUs);
    }

    // Paced, the reply to a request that came while an earlier reply was still on the line waits for
    // that one to end; after a power cycle the line is free again.
    void pacedRepliesTakeTurnsOnTheLine()
    {
        using Starts = std::vector<std::uint64_t>;
        Bench bench({"--setup"});
        const auto replies = bench.Send(ReadBaud2).replies;
        Sim::LineTiming timing(9600, true);
        const std::uint64_t t0 = 1000000;
        // The same replies are planned again and again below, and what changes between the calls
        // is the state timing keeps: the time at which the line becomes free.
        QCOMPARE(timing.Plan(replies, t0 + 5000, t0, 8), Starts{t0 + 14167});
        // The first reply leaves the line at t0 + 24480; the second request came 1 ms after the first.
        QCOMPARE(timing.Plan(replies, t0 + 6000, t0 + 1000, 8), Starts{t0 + 24480});
        timing.Clear();
        // The line would have been busy until t0 + 24480. With that forgotten, the start depends
        // on the request alone: 2000 + 14167 = 16167.
        QCOMPARE(timing.Plan(replies, t0 + 7000, t0 + 2000, 8), Starts{t0 + 16167});
        // No replies (a silent switch) leave the line as it was.
        QCOMPARE(timing.Plan({}, t0 + 8000, t0 + 3000, 8), Starts{});
        // The reply before last ends at 16167 + 10313 = 26480, later than this request's own
        // earliest start of 17167. The empty plan in between must neither free the line nor extend
        // its use.
        QCOMPARE(timing.Plan(replies, t0 + 8000, t0 + 3000, 8), Starts{t0 + 26480});
    }

    // Who holds the device: held from any program's open, released (once) when the last holder closes
    // it, however the opens and closes come between two looks; the simulator's own descriptor does not
    // count.
    void deviceHoldersAreFollowed()
    {
        std::string error;
        auto terminal = Sim::PseudoTerminal::Create(9600, error);
        QVERIFY2(terminal, error.c_str());
        const QByteArray path = QByteArray::fromStdString(terminal->DevicePath());
        auto holders = terminal->WatchHolders(error);
        QVERIFY2(holders, error.c_str());
        // Read reports whether the last holder has let go since the previous look, and Held tells
        // the state after that look. The && keeps this order, so the two must not be swapped in
        // these checks.
        QVERIFY(!holders->Read() && !holders->Held());

        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process, where closing it could send the test a hangup signal.
        const int first = ::open(path.constData(), O_RDWR | O_NOCTTY);
        const int second = ::open(path.constData(), O_RDONLY | O_NOCTTY); // two opens in a row: one event
        QVERIFY(first >= 0 && second >= 0);
        QVERIFY(!holders->Read() && holders->Held());
        ::close(first);
        // One of two descriptors is closed, so the device is still held. A watcher that took any
        // close for the last one would report a release here.
        QVERIFY(!holders->Read() && holders->Held());
        ::close(second);
        QVERIFY(holders->Read() && !holders->Held());
        QVERIFY(!holders->Read() && !holders->Held());

        // Opened and closed between two looks: not held, and nothing to let go of.
        ::close(::open(path.constData(), O_RDWR | O_NOCTTY));
        QVERIFY(!holders->Read() && !holders->Held());
        // Closed and opened again between two looks: held.
        const int third = ::open(path.constData(), O_RDWR | O_NOCTTY);
        QVERIFY(!holders->Read() && holders->Held());
        ::close(third);
        const int fourth = ::open(path.constData(), O_RDWR | O_NOCTTY);
        // The close and the new open fall between two looks, so there was a moment without a
        // holder, yet no release is reported: what counts is the state at the time of the look.
        QVERIFY(!holders->Read() && holders->Held());
        ::close(fourth);
        QVERIFY(holders->Read() && !holders->Held());
    }

    // What the switch has sent and nobody has read is thrown away, and counted.
    void unreadRepliesAreDiscarded()
    {
        std::string error;
        auto terminal = Sim::PseudoTerminal::Create(9600, error);
        QVERIFY2(terminal, error.c_str());
        // O_NONBLOCK matters for the last check: with everything discarded, a blocking read would
        // hang the test instead of returning.
        const int reader = ::open(terminal->DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        const ByteArray reply = Frame("00 03 04 00 00 25 80");
        QCOMPARE(::write(terminal->MasterFd(), reply.data(), reply.size()), ssize_t(reply.size()));
        pollfd readable{reader, POLLIN, 0};
        // Bytes written to the master can reach the reader's side a little later. Waiting until
        // they are readable makes sure that DiscardUnread finds them all; the 10 seconds only
        // limit the wait when something is broken.
        QCOMPARE(::poll(&readable, 1, 10000), 1);
        QCOMPARE(terminal->DiscardUnread(), reply.size());
        char byte = 0;
        // The discarded count alone does not prove the bytes are gone. EAGAIN does: the terminal
        // is still open and has nothing to read.
        QCOMPARE(::read(reader, &byte, 1), ssize_t(-1));
        QCOMPARE(errno, EAGAIN);
        ::close(reader);
    }
};

// This main creates a QCoreApplication, so the tests run without a display. The moc output has to
// be included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
