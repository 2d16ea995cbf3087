// The virtual switch's core on a hand-driven clock: replies, faults, line settings, the setup window.

#include "frametext.h"

#include <sim/frameassembler.h>
#include <sim/options.h>
#include <sim/virtualswitch.h>

#include <protocol/framecodec.h>

#include <QtTest>

using Module1::ByteArray;

namespace {

class ManualClock final : public Sim::Clock
{
public:
    std::uint64_t NowMs() const override { return now; }
    std::uint64_t now = 50000;
};

Sim::SwitchConfig ConfigOf(const QStringList& args)
{
    std::vector<std::string> list;
    for (const QString& arg : args)
        list.push_back(arg.toStdString());
    const auto parsed = Sim::ParseOptions(list);
    if (!parsed.error.empty())
        qFatal("bad options in the test: %s", parsed.error.c_str());
    return parsed.options.config;
}

// A switch on a manual clock, powered up, with the line set as the tool sets it (9600 8N2).
struct Bench
{
    explicit Bench(const QStringList& args = {"--setup"})
        : device(ConfigOf(args), clock, Sim::PowerUpRegisters())
    {
        device.PowerUp();
    }

    Sim::Outcome Send(const ByteArray& bytes)
    {
        return device.HandleReceived({bytes, 0}, line);
    }
    Sim::Outcome Send(const QString& text) { return Send(Frame(text)); }

    // The reply bytes to a request, all transmissions joined; empty for no answer.
    QString Reply(const QString& text)
    {
        ByteArray joined;
        for (const auto& t : Send(text).replies)
            joined.insert(joined.end(), t.bytes.begin(), t.bytes.end());
        return Hex(joined);
    }

    ManualClock clock;
    Sim::LineSettings line;
    Sim::VirtualSwitch device;
};

const QString ReadBaud2 = "00 03 00 40 00 02";
const QString ReadBaud2Reply = "00 03 04 00 00 25 80 F1 C3";
const QString EnterSetup = "00 06 00 00 00 01";

} // namespace

class TestSim : public QObject
{
    Q_OBJECT

private slots:
    void replies_data()
    {
        QTest::addColumn<QString>("request");  // without CRC
        QTest::addColumn<QString>("reply");    // without CRC; empty: no answer
        QTest::newRow("read temperature") << "00 03 00 00 00 01" << "00 03 02 00 FD";
        QTest::newRow("read module temperature") << "00 03 00 05 00 01" << "00 03 02 01 36";
        QTest::newRow("read overflow time") << "00 03 00 28 00 01" << "00 03 02 00 04";
        QTest::newRow("read baud, own address") << "01 03 00 40 00 02" << "01 03 04 00 00 25 80";
        QTest::newRow("read ID = byte length 3") << "00 03 00 21 00 01" << "00 03 02 00 00";
        QTest::newRow("read all six baud rates") << "00 03 00 3C 00 0C" << "00 03 18" + QString(" 00 00 25 80").repeated(6);
        QTest::newRow("read over reserved") << "00 03 00 00 00 03" << "00 03 06 00 FD 00 00 00 00";
        QTest::newRow("write one") << "00 06 00 16 00 02" << "00 06 00 16 00 02";
        QTest::newRow("write baud") << "00 10 00 46 00 02 04 00 1E 84 80" << "00 10 00 46 00 02";
        QTest::newRow("ALL SET overflow time")
            << "00 10 00 28 00 06 0C" + QString(" FF FF").repeated(6) << "00 10 00 28 00 06";
        QTest::newRow("enter setup again") << EnterSetup << EnterSetup;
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
        QTest::newRow("byte count mismatch") << "00 10 00 28 00 01 04 00 01 00 02" << "00 90 03";
        QTest::newRow("other address") << "05 03 00 00 00 01" << "";
        QTest::newRow("read without its data") << "00 03" << "00 83 03";
        QTest::newRow("address alone") << "00" << "";
    }
    void replies()
    {
        QFETCH(QString, request);
        QFETCH(QString, reply);
        Bench bench;
        QCOMPARE(bench.Reply(request), reply.isEmpty() ? QString() : Hex(Frame(reply)));
    }

    void badCrcGetsNoAnswer()
    {
        Bench bench;
        ByteArray frame = Frame(ReadBaud2);
        frame.back() ^= 0x01;
        const auto outcome = bench.Send(frame);
        QVERIFY(outcome.replies.empty());
        QCOMPARE(outcome.log.size(), 1u);
        QCOMPARE(QString::fromStdString(outcome.log.front().text), QString("ignored: bad CRC"));
    }

    void refusedWriteChangesNothing()
    {
        Bench bench;
        QCOMPARE(bench.Reply("00 10 00 0A 00 06 0C 00 01 00 02 00 03 00 04 00 01 00 01"), Hex(Frame("00 90 03")));
        QCOMPARE(bench.Reply("00 10 00 46 00 02 04 00 01 C2 00"), Hex(Frame("00 10 00 46 00 02")));
        for (std::uint16_t reg = 0x0A; reg < 0x10; ++reg)
            QCOMPARE(bench.device.RegisterFile()[reg], std::uint16_t{0});
        QCOMPARE(bench.Reply("00 03 00 46 00 02"), Hex(Frame("00 03 04 00 01 C2 00")));
        QCOMPARE(bench.Reply("00 03 00 00 00 01"), Hex(Frame("00 03 02 00 FD"))); // entering setup kept 25.3
    }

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

    void logMeanings_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("read baud") << ReadBaud2 << "read baud rate of 主口2" << "baud rate of 主口2 = 9600";
        QTest::newRow("write stop bits") << "00 06 00 0D 00 02" << "write stop bits of 主口3 = 2.0" << "echo";
        QTest::newRow("shared register") << "00 03 00 0A 00 01" << "read stop bits of 从机口 / auto-send state"
                                         << "stop bits of 从机口 / auto-send state = 1.0";
        QTest::newRow("ALL SET") << "00 10 00 14 00 06 0C" + QString(" 00 02").repeated(6)
                                 << "write parity of all ports = EVEN" << "written: 6 registers from 0x0014";
        QTest::newRow("enter setup") << EnterSetup << "enter setup mode" << "echo";
        QTest::newRow("temperature") << "00 03 00 00 00 01" << "read real-time temperature" << "real-time temperature = 25.3";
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

    void floodReplacesOnlyTheFirstReply()
    {
        Bench bench({"--setup", "--flood", "64"});
        QCOMPARE(bench.Send(ReadBaud2).replies.front().bytes.size(), 64u);
        QCOMPARE(bench.Reply(ReadBaud2), ReadBaud2Reply);
    }

    void silentStillWrites()
    {
        Bench bench({"--setup", "--silent"});
        const auto outcome = bench.Send("00 06 00 33 00 01");
        QVERIFY(outcome.replies.empty());
        QCOMPARE(bench.device.RegisterFile()[0x33], std::uint16_t{1});
        QVERIFY(QString::fromStdString(outcome.log.back().text).startsWith("reply withheld"));
    }

    void lineSettings_data()
    {
        using P = Sim::LineSettings::Parity;
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<uint>("rate");
        QTest::addColumn<uint>("inputRate");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<bool>("echo");
        QTest::addColumn<QString>("refusal"); // empty: answered
        const QStringList none;
        QTest::newRow("9600 8N2") << none << 9600u << 0u << 8 << int(P::None) << 2 << false << "";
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
        bench.line = {rate, inputRate, dataBits, static_cast<Sim::LineSettings::Parity>(parity), stopBits, echo};
        const auto outcome = bench.Send(ReadBaud2);
        QCOMPARE(outcome.replies.empty(), !refusal.isEmpty());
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
        QTest::newRow("enter at 2 s") << QStringList{} << QStringList{"+2000", "enter", "read"};
        QTest::newRow("enter after 2 s") << QStringList{} << QStringList{"+2001", "closed", "enter-", "read-"};
        QTest::newRow("read before entering") << QStringList{} << QStringList{"+100", "read-", "enter", "read"};
        QTest::newRow("power cycle reopens the window")
            << QStringList{} << QStringList{"+5000", "enter-", "cycle", "+1999", "read-", "enter", "read"};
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
                bench.clock.now += step.mid(1).toULongLong();
            } else if (step == "cycle") {
                bench.device.PowerUp();
            } else if (step == "closed") {
                QCOMPARE(bench.device.Tick().size(), 1u);
                QVERIFY(bench.device.Tick().empty());
            } else {
                const bool answered = !step.endsWith('-');
                const QString request = step.startsWith("enter") ? EnterSetup : ReadBaud2;
                QVERIFY2(bench.Send(request).replies.empty() != answered, qPrintable(step));
            }
        }
    }

    void framesAreCutBySilence()
    {
        Sim::FrameAssembler assembler(Sim::FrameAssembler::SilenceForRate(9600));
        QCOMPARE(assembler.SilenceMs(), 5u); // 3.5 characters of 11 bits = 4.01 ms, rounded up
        QCOMPARE(Sim::FrameAssembler::SilenceForRate(115200), 2u);
        const ByteArray frame = Frame(ReadBaud2);
        assembler.Feed(frame.data(), 3, 100);
        assembler.Feed(frame.data() + 3, frame.size() - 3, 104);
        QVERIFY(!assembler.Take(108));
        const auto taken = assembler.Take(109);
        QVERIFY(taken && taken->bytes == frame && taken->dropped == 0);
        QVERIFY(!assembler.DueAtMs());

        const ByteArray garbage(300, 0x55);
        assembler.Feed(garbage.data(), garbage.size(), 200);
        const auto overlong = assembler.Take(300);
        QVERIFY(overlong && overlong->bytes.size() == Sim::FrameAssembler::MaxFrameBytes && overlong->dropped == 44);
        Bench bench;
        const auto outcome = bench.device.HandleReceived(*overlong, bench.line);
        QVERIFY(outcome.replies.empty());
        QCOMPARE(QString::fromStdString(outcome.log.front().text),
                 QString("ignored: 300 bytes without a pause, too long for a frame"));
    }
};

QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
