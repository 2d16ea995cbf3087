// The RFC 2217 client without a socket: canned byte streams in, data, answers and refusals out. The
// ser2net streams are what ser2net 4.3.11 sent on loopback with a pseudo-terminal as its port.

#include "frametext.h"

#include <network/rfc2217.h>

#include <QtTest>

namespace {

// "FF FB 03" as bytes.
std::string Wire(const char* hex)
{
    const auto bytes = Module1::GetByteArrForHexString(hex, " ");
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<bad hex>");
}

QString HexOf(const std::string& bytes)
{
    return Hex(Module1::ByteArray(bytes.begin(), bytes.end()));
}

std::string Bytes(const Module1::ByteArray& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string Receive(Rfc2217::Client& client, const std::string& bytes)
{
    std::string data;
    client.Receive(bytes.data(), bytes.size(), data);
    return data;
}

std::string Escaped(const std::string& data)
{
    return Rfc2217::Client::Escape(data.data(), data.size());
}

// What the client writes first, and ser2net 4.3's first words (sent without waiting for ours): WILL SGA,
// DO SGA, WILL ECHO, DONT ECHO, DO BINARY, WILL BINARY, DO COM-PORT-OPTION.
const char* const Start = "FF FB 00 FF FD 00 FF FB 03 FF FD 03 FF FB 2C";
const char* const Ser2netOpening = "FF FB 03 FF FD 03 FF FB 01 FF FE 01 FF FD 00 FF FB 00 FF FD 2C";
// Then, the client's Start, line (19200 8N1), no flow control, DTR, RTS and purge received: DO SGA once
// more, NOTIFY-MODEMSTATE 0, the purge's answer before the line's, no answer to DTR or RTS.
const char* const Ser2netAnswers = "FF FD 03 FF FA 2C 6B 00 FF F0 FF FA 2C 70 03 FF F0 "
                                   "FF FA 2C 65 00 00 4B 00 FF F0 FF FA 2C 66 08 FF F0 FF FA 2C 67 01 FF F0 "
                                   "FF FA 2C 68 01 FF F0 FF FA 2C 69 01 FF F0";
// The pseudo-terminal wrote 01 03 04 00 FF FF 00 FA 33.
const char* const Ser2netData = "01 03 04 00 FF FF FF FF 00 FA 33";

QString Refusals(const std::vector<Rfc2217::Refusal>& refusals)
{
    QStringList texts;
    for (const auto& refusal : refusals)
        texts << QString("%1 %2/%3").arg(QString::fromUtf8(Rfc2217::SettingName(refusal.setting))).arg(refusal.asked).arg(refusal.got);
    return texts.join(", ");
}

std::string Answer(const char* hex)
{
    return Wire("FF FA 2C") + Wire(hex) + Wire("FF F0");
}

} // namespace

class TestRfc2217 : public QObject
{
    Q_OBJECT

private slots:
    void asksAndSetsLikeItsRequestsSay()
    {
        Rfc2217::Client client;
        QCOMPARE(HexOf(client.Start()), QString(Start));
        QCOMPARE(HexOf(client.Start()), QString()); // once
        QCOMPARE(HexOf(client.SetLine({19200, 8, Rfc2217::Parity::None, Rfc2217::StopSize::One})),
                 QString("FF FA 2C 01 00 00 4B 00 FF F0 FF FA 2C 02 08 FF F0 FF FA 2C 03 01 FF F0 FF FA 2C 04 01 FF F0"));
        QCOMPARE(HexOf(client.SetNoFlowControl()), QString("FF FA 2C 05 01 FF F0"));
        QCOMPARE(HexOf(client.SetDtr(true)), QString("FF FA 2C 05 08 FF F0"));
        QCOMPARE(HexOf(client.SetDtr(false)), QString("FF FA 2C 05 09 FF F0"));
        QCOMPARE(HexOf(client.SetRts(true)), QString("FF FA 2C 05 0B FF F0"));
        QCOMPARE(HexOf(client.SetRts(false)), QString("FF FA 2C 05 0C FF F0"));
        QCOMPARE(HexOf(client.PurgeData(Rfc2217::Purge::Both)), QString("FF FA 2C 0C 03 FF F0"));
        QCOMPARE(client.Pending(), std::size_t(6)); // four of the line, flow, purge: never DTR or RTS
        QCOMPARE(client.AwaitedSettings(),
                 (std::vector<Rfc2217::Setting>{Rfc2217::Setting::BaudRate, Rfc2217::Setting::DataSize, Rfc2217::Setting::Parity,
                                               Rfc2217::Setting::StopSize, Rfc2217::Setting::FlowControl, Rfc2217::Setting::Purge}));
        // A value with 0xFF in it goes out doubled.
        QCOMPARE(HexOf(client.SetLine({0x00FFFF80, 8, Rfc2217::Parity::Even, Rfc2217::StopSize::Two}).substr(0, 13)),
                 QString("FF FA 2C 01 00 FF FF FF FF 80 FF F0 FF"));
    }

    void escapesData()
    {
        QCOMPARE(HexOf(Escaped(Wire("01 FF 02 FF FF"))), QString("01 FF FF 02 FF FF FF FF"));
        QCOMPARE(HexOf(Escaped(std::string())), QString());
        Rfc2217::Client client;
        const std::string all = [] {
            std::string bytes;
            for (int i = 0; i < 256; ++i)
                bytes.push_back(static_cast<char>(i));
            return bytes;
        }();
        QCOMPARE(HexOf(Receive(client, Escaped(all))), HexOf(all));
    }

    // The client speaks first, as the network port does: ser2net's opening crosses the client's.
    void opensASessionWithSer2net()
    {
        Rfc2217::Client client;
        client.Start();
        client.SetLine({19200, 8, Rfc2217::Parity::None, Rfc2217::StopSize::One});
        client.SetNoFlowControl();
        client.SetDtr(true);
        client.SetRts(true);
        client.PurgeData(Rfc2217::Purge::Both);
        QCOMPARE(client.ComPortState(), Rfc2217::Client::ComPort::Asked);
        QVERIFY(!client.Binary());

        QCOMPARE(HexOf(Receive(client, Wire(Ser2netOpening))), QString());
        QCOMPARE(HexOf(client.TakeOutput()), QString("FF FE 01")); // ECHO refused, nothing else owed
        QCOMPARE(client.ComPortState(), Rfc2217::Client::ComPort::Accepted);
        QVERIFY(client.Binary());
        QCOMPARE(client.Pending(), std::size_t(6));

        QCOMPARE(HexOf(Receive(client, Wire(Ser2netAnswers))), QString());
        QCOMPARE(HexOf(client.TakeOutput()), QString()); // the repeated DO SGA is not answered
        QCOMPARE(client.Pending(), std::size_t(0));
        QVERIFY(client.TakeRefusals().empty());
        QCOMPARE(client.StrippedCounts().notifications, std::size_t(1));
        QCOMPARE(client.StrippedCounts().unawaited, std::size_t(0));

        QCOMPARE(HexOf(Receive(client, Wire(Ser2netData))), QString("01 03 04 00 FF FF 00 FA 33"));
        QCOMPARE(client.StrippedCounts().malformed, std::size_t(0));
    }

    // The same, byte by byte.
    void opensASessionWithSer2netByteByByte()
    {
        Rfc2217::Client client;
        client.Start();
        client.SetLine({19200, 8, Rfc2217::Parity::None, Rfc2217::StopSize::One});
        client.SetNoFlowControl();
        client.PurgeData(Rfc2217::Purge::Both);
        const std::string stream = Wire(Ser2netOpening) + Wire(Ser2netAnswers) + Wire(Ser2netData);
        std::string data;
        for (char byte : stream)
            client.Receive(&byte, 1, data);
        QCOMPARE(HexOf(data), QString("01 03 04 00 FF FF 00 FA 33"));
        QCOMPARE(HexOf(client.TakeOutput()), QString("FF FE 01"));
        QCOMPARE(client.ComPortState(), Rfc2217::Client::ComPort::Accepted);
        QVERIFY(client.Binary());
        QCOMPARE(client.Pending(), std::size_t(0));
        QVERIFY(client.TakeRefusals().empty());
    }

    // ser2net's opening read before the client said anything: each request answered once, and Start then
    // has nothing left to ask.
    void answersTheServerThatAsksFirst()
    {
        Rfc2217::Client client;
        QCOMPARE(HexOf(Receive(client, Wire(Ser2netOpening))), QString());
        QCOMPARE(HexOf(client.TakeOutput()), QString("FF FD 03 FF FB 03 FF FE 01 FF FB 00 FF FD 00 FF FB 2C"));
        QCOMPARE(HexOf(client.Start()), QString());
        QCOMPARE(client.ComPortState(), Rfc2217::Client::ComPort::Accepted);
        QVERIFY(client.Binary());
        Receive(client, Wire(Ser2netOpening)); // said again: every request is in the state it asks, but ECHO
        QCOMPARE(HexOf(client.TakeOutput()), QString("FF FE 01"));
    }

    // RFC 1143: one answer to each request that would change a state, none to one that would not; so no
    // loop, and a server that repeats itself gets no more than it sends.
    void negotiatesWithoutLoops()
    {
        Rfc2217::Client client;
        client.Start();
        Receive(client, Wire("FF FB 01"));
        QCOMPARE(HexOf(client.TakeOutput()), QString("FF FE 01")); // WILL ECHO: DONT ECHO
        Receive(client, Wire("FF FC 01 FF FE 01"));
        QCOMPARE(HexOf(client.TakeOutput()), QString()); // WONT/DONT ECHO: off already, no answer
        Receive(client, Wire("FF FB 01"));
        QCOMPARE(HexOf(client.TakeOutput()), QString("FF FE 01")); // asked again: refused again, once
        Receive(client, Wire("FF FD 01 FF FD 18 FF FB 1F"));
        QCOMPARE(HexOf(client.TakeOutput()), QString("FF FC 01 FF FC 18 FF FE 1F"));
        Receive(client, Wire("FF FB 2C")); // the server as access client: refused
        QCOMPARE(HexOf(client.TakeOutput()), QString("FF FE 2C"));

        std::string repeated;
        for (int i = 0; i < 1000; ++i)
            repeated += Wire("FF FB 01 FF FC 01");
        QCOMPARE(Receive(client, repeated), std::string());
        QCOMPARE(client.TakeOutput().size(), std::size_t(3000)); // one DONT per WILL, nothing per WONT

        // Our requests answered, then answered again: silence.
        Receive(client, Wire("FF FD 00 FF FB 00 FF FD 03 FF FB 03 FF FD 2C"));
        QCOMPARE(HexOf(client.TakeOutput()), QString());
        Receive(client, Wire("FF FD 00 FF FB 00 FF FD 03 FF FB 03 FF FD 2C"));
        QCOMPARE(HexOf(client.TakeOutput()), QString());
        QVERIFY(client.Binary());

        // The server turns BINARY off: agreed once, then off is off.
        Receive(client, Wire("FF FC 00"));
        QCOMPARE(HexOf(client.TakeOutput()), QString("FF FE 00"));
        Receive(client, Wire("FF FC 00"));
        QCOMPARE(HexOf(client.TakeOutput()), QString());
        QVERIFY(!client.Binary());
    }

    void tellsARefusedComPortAndBinary()
    {
        Rfc2217::Client client;
        client.Start();
        Receive(client, Wire("FF FE 2C FF FC 00 FF FD 00 FF FD 03 FF FB 03"));
        QCOMPARE(HexOf(client.TakeOutput()), QString()); // refusals of our requests owe nothing
        QCOMPARE(client.ComPortState(), Rfc2217::Client::ComPort::Refused);
        QVERIFY(!client.Binary());

        // A DONT before the client asked refuses nothing; the client asks all the same.
        Rfc2217::Client early;
        Receive(early, Wire("FF FE 2C"));
        QCOMPARE(HexOf(early.TakeOutput()), QString());
        QCOMPARE(HexOf(early.Start()), QString(Start));
        QCOMPARE(early.ComPortState(), Rfc2217::Client::ComPort::Asked);
        Receive(early, Wire("FF FD 2C"));
        QCOMPARE(early.ComPortState(), Rfc2217::Client::ComPort::Accepted);
    }

    // A Modbus reply with 0xFF bytes, a notification with 0xFF doubled in its value in the middle, cut
    // everywhere into two and three pieces, and byte by byte: always the exact frame.
    void findsTheFrameAroundANotificationWhereverCut()
    {
        const std::string frame = Bytes(Frame("01 03 04 FF FF 00 FF"));
        QCOMPARE(frame.size(), std::size_t(9));
        const std::string notification = Wire("FF FA 2C 6B FF FF FF F0");
        const std::string stream = Escaped(frame.substr(0, 4)) + notification + Escaped(frame.substr(4));
        QCOMPARE(stream.size(), std::size_t(20));
        const auto check = [&](const std::vector<std::size_t>& cuts) {
            Rfc2217::Client client;
            std::string data;
            std::size_t from = 0;
            for (std::size_t cut : cuts) {
                client.Receive(stream.data() + from, cut - from, data);
                from = cut;
            }
            client.Receive(stream.data() + from, stream.size() - from, data);
            if (data != frame || client.ModemState() != 0xFF || client.StrippedCounts().notifications != 1
                || !client.TakeOutput().empty() || client.Buffered() != 0)
                return false;
            return true;
        };
        for (std::size_t a = 0; a <= stream.size(); ++a) {
            QVERIFY2(check({a}), qPrintable(QString("cut at %1").arg(a)));
            for (std::size_t b = a; b <= stream.size(); ++b)
                QVERIFY2(check({a, b}), qPrintable(QString("cut at %1 and %2").arg(a).arg(b)));
        }
        std::vector<std::size_t> everywhere;
        for (std::size_t i = 1; i < stream.size(); ++i)
            everywhere.push_back(i);
        QVERIFY(check(everywhere));
    }

    void matchesTheLineAnswers()
    {
        Rfc2217::Client client;
        client.SetLine({57600, 8, Rfc2217::Parity::Even, Rfc2217::StopSize::One});
        QCOMPARE(client.Pending(), std::size_t(4));
        // In any order across commands; the baud rate answered with another.
        Receive(client, Answer("67 03") + Answer("68 01") + Answer("66 08"));
        QCOMPARE(client.Pending(), std::size_t(1));
        QVERIFY(client.TakeRefusals().empty());
        Receive(client, Answer("65 00 00 25 80"));
        QCOMPARE(client.Pending(), std::size_t(0));
        QCOMPARE(Refusals(client.TakeRefusals()), QString("baud rate 57600/9600"));
        QVERIFY(client.TakeRefusals().empty()); // taken

        // Two of the same command: matched in the order asked.
        client.SetLine({9600, 7, Rfc2217::Parity::Odd, Rfc2217::StopSize::Two});
        client.SetLine({19200, 8, Rfc2217::Parity::None, Rfc2217::StopSize::One});
        Receive(client, Answer("65 00 00 25 80") + Answer("65 00 00 4B 00") + Answer("66 07") + Answer("66 07")
                            + Answer("67 02") + Answer("67 01") + Answer("68 02") + Answer("68 01"));
        QCOMPARE(client.Pending(), std::size_t(0));
        QCOMPARE(Refusals(client.TakeRefusals()), QString("data size 8/7"));
        // An answer nothing awaits, and one of the wrong length: stripped.
        Receive(client, Answer("65 00 00 25 80") + Answer("66 08 08"));
        QCOMPARE(client.StrippedCounts().unawaited, std::size_t(1));
        QCOMPARE(client.StrippedCounts().malformed, std::size_t(1));
        QVERIFY(client.TakeRefusals().empty());
    }

    // A DTR answer is no answer to flow control, nor is RTS, BREAK or inbound flow.
    void keepsControlAnswersInTheirClass()
    {
        Rfc2217::Client client;
        client.SetNoFlowControl();
        client.SetDtr(true);
        Receive(client, Answer("69 08") + Answer("69 0B") + Answer("69 06") + Answer("69 0E"));
        QCOMPARE(client.Pending(), std::size_t(1));
        QCOMPARE(client.StrippedCounts().unawaited, std::size_t(4));
        Receive(client, Answer("69 01"));
        QCOMPARE(client.Pending(), std::size_t(0));
        QVERIFY(client.TakeRefusals().empty());

        client.SetNoFlowControl();
        Receive(client, Answer("69 03"));
        QCOMPARE(Refusals(client.TakeRefusals()), QString("flow control 1/3"));
        client.SetNoFlowControl();
        Receive(client, Answer("69 11"));
        QCOMPARE(Refusals(client.TakeRefusals()), QString("flow control 1/17"));
    }

    void matchesThePurgeAnswer()
    {
        Rfc2217::Client client;
        client.PurgeData(Rfc2217::Purge::Both);
        client.PurgeData(Rfc2217::Purge::Receive);
        Receive(client, Answer("70 03"));
        QCOMPARE(client.Pending(), std::size_t(1));
        Receive(client, Answer("70 02"));
        QCOMPARE(client.Pending(), std::size_t(0));
        QCOMPARE(Refusals(client.TakeRefusals()), QString("purge 1/2"));
    }

    // A subnegotiation cut at each IAC, its doubled IAC in the value among them.
    void readsASubnegotiationCutAtIac()
    {
        Rfc2217::Client client;
        client.SetLine({0x00FFFF00, 8, Rfc2217::Parity::None, Rfc2217::StopSize::One});
        const std::vector<std::string> pieces = {Wire("41 FF"), Wire("FA 2C 65 00 FF"), Wire("FF FF"),
                                                 Wire("FF 00 FF"), Wire("F0 42 FF"), Wire("FF 43")};
        std::string data;
        for (const std::string& piece : pieces)
            client.Receive(piece.data(), piece.size(), data);
        QCOMPARE(HexOf(data), QString("41 42 FF 43"));
        QCOMPARE(client.AwaitedSettings(), (std::vector<Rfc2217::Setting>{Rfc2217::Setting::DataSize, Rfc2217::Setting::Parity, Rfc2217::Setting::StopSize}));
        QVERIFY(client.TakeRefusals().empty());
    }

    // A subnegotiation that never ends holds no more than the cap; its IAC SE ends it, dropped.
    void boundsAnEndlessSubnegotiation()
    {
        Rfc2217::Client client;
        client.SetLine({9600, 8, Rfc2217::Parity::None, Rfc2217::StopSize::One});
        std::string data;
        const std::string head = Wire("FF FA 2C 65 00 00 25 80");
        client.Receive(head.data(), head.size(), data);
        const std::string filler(64 * 1024, 'x');
        for (int i = 0; i < 16; ++i) {
            client.Receive(filler.data(), filler.size(), data);
            QVERIFY(client.Buffered() <= Rfc2217::MaxSubnegotiation);
        }
        QCOMPARE(client.Buffered(), Rfc2217::MaxSubnegotiation);
        QVERIFY(data.empty());
        QCOMPARE(client.Pending(), std::size_t(4)); // the baud answer drowned: not an answer
        const std::string end = Wire("FF F0 01 02") + Answer("65 00 00 25 80");
        client.Receive(end.data(), end.size(), data);
        QCOMPARE(HexOf(data), QString("01 02"));
        QCOMPARE(client.Buffered(), std::size_t(0));
        QCOMPARE(client.StrippedCounts().malformed, std::size_t(1));
        QCOMPARE(client.Pending(), std::size_t(3));
    }

    // IAC + a command inside a subnegotiation breaks it off; the command acts and the data flow on.
    void breaksOffASubnegotiationAtACommand()
    {
        Rfc2217::Client client;
        client.PurgeData(Rfc2217::Purge::Both);
        QCOMPARE(HexOf(Receive(client, Wire("FF FA 2C 70 03 FF FB 01 41") + Answer("70 03"))), QString("41"));
        QCOMPARE(HexOf(client.TakeOutput()), QString("FF FE 01"));
        QCOMPARE(client.StrippedCounts().malformed, std::size_t(1));
        QCOMPARE(client.Pending(), std::size_t(0));
    }

    void stripsCommandsAndOtherOptions()
    {
        Rfc2217::Client client;
        // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA, a stray SE, IAC + a byte that is no command; TERMINAL-TYPE
        // SEND; a SIGNATURE request and a signature; the masks' answers; a client's command.
        const std::string stream = Wire("01 FF F1 02 FF F2 FF F3 FF F4 FF F5 FF F6 FF F7 FF F8 FF F9 03 FF F0 FF 41 04")
                                   + Wire("FF FA 18 01 FF F0 05") + Answer("64") + Answer("64 73 65 72 32 6E 65 74")
                                   + Answer("6A 00") + Answer("6B 00") + Answer("6E 00") + Answer("6F 00")
                                   + Answer("01 00 00 25 80")
                                   + Wire("06");
        QCOMPARE(HexOf(Receive(client, stream)), QString("01 02 03 04 05 06"));
        QCOMPARE(HexOf(client.TakeOutput()), QString()); // no answer to AYT nor to the signature request
        const Rfc2217::Stripped& stripped = client.StrippedCounts();
        QCOMPARE(stripped.commands, std::size_t(11));
        QCOMPARE(stripped.otherOptions, std::size_t(1));
        QCOMPARE(stripped.notifications, std::size_t(2));
        QCOMPARE(stripped.unawaited, std::size_t(5));
    }

    void followsTheServersFlowControl()
    {
        Rfc2217::Client client;
        QVERIFY(!client.Suspended());
        Receive(client, Answer("6C"));
        QVERIFY(client.Suspended());
        Receive(client, Answer("6D"));
        QVERIFY(!client.Suspended());
    }

    // ser2net on a pseudo-terminal never answers SET-STOPSIZE 1.5: the caller's time runs out.
    void forgetsWhatIsNeverAnswered()
    {
        Rfc2217::Client client;
        client.SetLine({9600, 8, Rfc2217::Parity::None, Rfc2217::StopSize::OneAndHalf});
        Receive(client, Answer("65 00 00 25 80") + Answer("66 08") + Answer("67 01"));
        QCOMPARE(client.AwaitedSettings(), std::vector<Rfc2217::Setting>{Rfc2217::Setting::StopSize});
        client.ForgetAwaited();
        QCOMPARE(client.Pending(), std::size_t(0));
        Receive(client, Answer("68 01"));
        QCOMPARE(client.StrippedCounts().unawaited, std::size_t(1));
        QVERIFY(client.TakeRefusals().empty());
    }
};

QTEST_GUILESS_MAIN(TestRfc2217)
#include "tst_rfc2217.moc"
