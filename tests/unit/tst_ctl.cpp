// kt540ctl's logic without a line: reply framing, the line-speed transaction on a scripted serial
// library and a fake clock, profile reading and writing, and the frames an apply plans.

#include "fakeserial.h"
#include "frametext.h"

#include <ctl/cli.h>
#include <ctl/commands.h>
#include <profiles/link.h>
#include <profiles/plan.h>
#include <profiles/profile.h>

#include <QtTest>

#include <deque>
#include <functional>

using Module1::ByteArray;

namespace {

// The bytes of a hex text, without a CRC.
ByteArray Bytes(const QString& hex)
{
    // Text that cannot be converted gives an empty array, so a slip in a test's hex text shows up
    // as a failed comparison.
    return Module1::GetByteArrForHexString(hex.toStdString(), " ").value_or(ByteArray{});
}

// A switch on a line: each request written is answered by `respond` with pieces of bytes, each arriving
// a number of milliseconds after the request (by the fake clock). Bytes may also wait on the line before.
class ScriptedSerial final : public PComm::SerialLibrary
{
public:
    // In what `respond` returns, afterMs counts from the request. Once queued in m_line it is a
    // time on the fake clock; sio_write does the conversion.
    struct Piece
    {
        std::uint32_t afterMs;
        ByteArray bytes;
    };

    // The clock is held by reference and must outlive this object. The test's link moves it, and
    // reads compare with it.
    explicit ScriptedSerial(FakeClock& clock) : m_clock(clock) {}

    std::function<std::vector<Piece>(const ByteArray&)> respond = [](const ByteArray&) { return std::vector<Piece>{}; };
    std::vector<ByteArray> written;
    bool gone = false;
    bool network = false; // its ports are a device server's
    long long thrownAway = 0; // bytes the library says it threw away unread

    // Pieces must be added in order of time. Reads look at the front of the queue, so a piece
    // behind a later one waits for it.
    void Arrive(std::uint32_t atMs, const ByteArray& bytes) { m_line.push_back({atMs, bytes}); }

    int sio_open(int) override { return PComm::SIO_OK; }
    int sio_close(int) override { return PComm::SIO_OK; }
    int sio_ioctl(int, int, int) override { return PComm::SIO_OK; }
    int sio_flowctrl(int, int) override { return PComm::SIO_OK; }
    int sio_DTR(int, int) override { return PComm::SIO_OK; }
    int sio_RTS(int, int) override { return PComm::SIO_OK; }
    long sio_getbaud(int) override { return 9600; }
    int sio_read(int, char* buf, int len) override
    {
        if (gone)
            return PComm::SIO_DEVICEGONE;
        int count = 0;
        while (!m_line.empty() && m_line.front().afterMs <= m_clock.now && count < len) {
            ByteArray& bytes = m_line.front().bytes;
            const auto n = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(len - count));
            std::copy(bytes.begin(), bytes.begin() + static_cast<long>(n), buf + count);
            bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(n));
            count += static_cast<int>(n);
            if (bytes.empty())
                m_line.pop_front();
        }
        return count;
    }
    int sio_write(int, const char* buf, int len) override
    {
        if (gone)
            return PComm::SIO_DEVICEGONE;
        written.emplace_back(buf, buf + len);
        for (const Piece& piece : respond(written.back()))
            Arrive(m_clock.now + piece.afterMs, piece.bytes);
        return len;
    }
    int sio_GetWriteTimeouts(int, std::uint32_t* ms) override
    {
        *ms = 1000;
        return PComm::SIO_OK;
    }
    int sio_SetWriteTimeouts(int, std::uint32_t) override { return PComm::SIO_OK; }
    long long discardedBytes(int) const override { return thrownAway; }
    void refreshPorts() override {}
    std::string deviceName(int) const override { return "/dev/ttyTEST"; }
    std::optional<PComm::PortAddress> portAddress(int port) const override
    {
        if (!network)
            return SerialLibrary::portAddress(port);
        return PComm::ParsePortAddress("rfc2217://192.0.2.1:4001").address;
    }
    std::string lastErrorText(int) const override { return {}; }

private:
    FakeClock& m_clock;
    std::deque<Piece> m_line;
};

// Function 03, start register 0x0040, two registers. The CRC is left off, since the link adds it.
const char* const ReadBaud2 = "00 03 00 40 00 02";
// Four data bytes, 0x00002580, which is 9600. With its CRC the frame is 9 bytes long.
const char* const Baud2Reply = "00 03 04 00 00 25 80";

} // namespace


class TestCtl : public QObject
{
    Q_OBJECT

private slots:
    // --- the transaction --------------------------------------------------------------------------

    void takesTheReplyAtItsLength()
    {
        Fixture f;
        // Noise at 5 ms, the 9-byte reply at 10 ms and two stray bytes at 11 ms. The link has to
        // skip the noise and then stop at the length the request implies: 3 + 4 data bytes + 2 for
        // the CRC.
        f.serial.respond = [](const ByteArray&) {
            return std::vector<ScriptedSerial::Piece>{{5, Bytes("00 FF")}, {10, Frame(Baud2Reply)}, {11, Bytes("12 34")}};
        };
        const std::uint32_t start = f.clock.now;
        const Profiles::Exchange exchange = f.link.Transact(Bytes(ReadBaud2));
        QCOMPARE(exchange.outcome, Profiles::Exchange::Outcome::Reply);
        QCOMPARE(Hex(exchange.frame), Hex(Frame(Baud2Reply)));
        QCOMPARE(exchange.tries, 1);
        QVERIFY2(f.clock.now - start < 20, "the reply ends at its length, not after a quiet time");
        QCOMPARE(f.link.Discarded(), 2); // the noise before it; the bytes after it are not read yet
        // Transact was given the request without a CRC, so what was written shows that the link
        // appended it.
        QCOMPARE(Hex(f.serial.written.front()), Hex(Frame(ReadBaud2)));
    }

    void noAnswerIsTriedAgainThenGivenUp()
    {
        Fixture f;
        const std::uint32_t start = f.clock.now;
        const Profiles::Exchange exchange = f.link.Transact(Bytes(ReadBaud2));
        QCOMPARE(exchange.outcome, Profiles::Exchange::Outcome::NoAnswer);
        // The first try and the 2 retries the fixture opens the link with.
        QCOMPARE(exchange.tries, 3);
        QCOMPARE(f.serial.written.size(), std::size_t{3});
        const std::uint32_t waited = f.clock.now - start;
        // Three time-outs of 500 ms are the least it can take. The upper limit of 1680 ms leaves
        // 60 ms a try for the time around the wait.
        QVERIFY2(waited >= 3 * 500 && waited < 3 * 560, qPrintable(QString::number(waited)));
    }

    void exceptionIsAnAnswer()
    {
        Fixture f;
        // 0x83 is function 03 with its top bit set, the form of an exception, and the byte after
        // it is the code. The switch has answered, so there is no second try.
        f.serial.respond = [](const ByteArray&) { return std::vector<ScriptedSerial::Piece>{{3, Frame("00 83 03")}}; };
        const Profiles::Exchange exchange = f.link.Transact(Bytes("00 03 00 00 00 48"));
        QCOMPARE(exchange.outcome, Profiles::Exchange::Outcome::Exception);
        QCOMPARE(int(exchange.exceptionCode), 3);
        QCOMPARE(exchange.tries, 1);
    }

    // A reply with a gap inside is no frame: it is dropped, and the next try's whole reply is taken.
    void replyBrokenByAGapIsDropped()
    {
        Fixture f;
        const ByteArray reply = Frame(Baud2Reply);
        int calls = 0;
        // `calls` lives outside the lambda, so the first request gets the broken reply and later
        // ones the whole.
        f.serial.respond = [&](const ByteArray&) {
            if (calls++ > 0)
                return std::vector<ScriptedSerial::Piece>{{2, reply}};
            // Four bytes at 2 ms, and the other five 5 ms later than a frame's gap at 9600 bit/s
            // allows.
            return std::vector<ScriptedSerial::Piece>{{2, ByteArray(reply.begin(), reply.begin() + 4)},
                                                      {2 + Rtu::GapMs(9600) + 5, ByteArray(reply.begin() + 4, reply.end())}};
        };
        const Profiles::Exchange exchange = f.link.Transact(Bytes(ReadBaud2));
        QCOMPARE(exchange.outcome, Profiles::Exchange::Outcome::Reply);
        QCOMPARE(exchange.tries, 2);
        // At least the four bytes of the first piece are counted; how many of the second are is
        // left open.
        QVERIFY(f.link.Discarded() >= 4);
    }

    // A late reply to an earlier request waits on the line: it is flushed before the next request.
    void staleBytesAreNotTakenForTheReply()
    {
        Fixture f;
        // This old reply, 115200, has the same address, function, length and a valid CRC, so
        // nothing in it tells it from the awaited one. Its time is 0, so it is already due when
        // the link flushes the line.
        f.serial.Arrive(0, Frame("00 03 04 00 01 C2 00"));
        f.serial.respond = [](const ByteArray&) { return std::vector<ScriptedSerial::Piece>{{8, Frame(Baud2Reply)}}; };
        const Profiles::Exchange exchange = f.link.Transact(Bytes(ReadBaud2));
        QCOMPARE(Hex(exchange.frame), Hex(Frame(Baud2Reply)));
        // The whole old frame: 7 bytes and its CRC.
        QCOMPARE(f.link.Discarded(), 9);
    }

    void goneAndInterruptedStopAtOnce()
    {
        Fixture f;
        f.serial.gone = true;
        QCOMPARE(f.link.Transact(Bytes(ReadBaud2)).outcome, Profiles::Exchange::Outcome::DeviceGone);
        f.serial.gone = false;
        // The same link goes on after the device is back. It sees the flag through the pointer it
        // was built with and gives up in the first try.
        f.interrupted = 1;
        const Profiles::Exchange exchange = f.link.Transact(Bytes(ReadBaud2));
        QCOMPARE(exchange.outcome, Profiles::Exchange::Outcome::Interrupted);
        QCOMPARE(exchange.tries, 1);
    }

    void floodEndsAtTheDeadline()
    {
        Fixture f;
        f.serial.respond = [](const ByteArray&) {
            std::vector<ScriptedSerial::Piece> flood;
            // Two bytes every millisecond for about 5 seconds, ten times the time-out. The line
            // does not fall quiet in that time, so a wait for silence alone would run far past the
            // deadline.
            for (std::uint32_t ms = 1; ms < 5000; ms += 1)
                flood.push_back({ms, ByteArray(2, 0x55)});
            return flood;
        };
        const Profiles::Exchange exchange = f.link.Transact(Bytes(ReadBaud2), 500, 0);
        QCOMPARE(exchange.outcome, Profiles::Exchange::Outcome::NoAnswer);
        QVERIFY(f.link.Discarded() > 100);
    }

    // A device server's port passes a reply in pieces: a pause up to the reply time-out ends nothing, so a
    // reply that trickles in is taken whole however long it takes, within its bound (SlowReplyPauses
    // time-outs). One that is still coming at the bound is no answer, told as a reply too slow (how much
    // of it came, and when), not as bytes that form no frame.
    void takesAReplyThatTrickles_data()
    {
        QTest::addColumn<int>("piece"); // bytes
        QTest::addColumn<int>("pauseMs"); // between the reply's pieces
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("adopted"); // the port its holder's
        QTest::newRow("a byte every 100 ms, 5000 ms time-out") << 1 << 100 << 5000 << true << false;
        QTest::newRow("30 bytes every 450 ms, 500 ms time-out") << 30 << 450 << 500 << true << false;
        QTest::newRow("a byte every 100 ms, 500 ms time-out") << 1 << 100 << 500 << false << false;
        QTest::newRow("adopted, 30 bytes every 450 ms, 500 ms time-out") << 30 << 450 << 500 << true << true;
    }
    void takesAReplyThatTrickles()
    {
        QFETCH(int, piece);
        QFETCH(int, pauseMs);
        QFETCH(int, timeoutMs);
        QFETCH(bool, taken);
        QFETCH(bool, adopted);
        Fixture f(true, adopted);
        ByteArray registers(144, 0x11);
        ByteArray head = Bytes("00 03 90");
        head.insert(head.end(), registers.begin(), registers.end());
        const ByteArray reply = Module1::BuildFrame(Module1::GetHEXString(head)).value();
        f.serial.respond = [&](const ByteArray&) {
            std::vector<ScriptedSerial::Piece> pieces;
            for (std::size_t i = 0; i < reply.size(); i += static_cast<std::size_t>(piece)) {
                const auto end = reply.begin() + static_cast<long>(std::min(reply.size(), i + static_cast<std::size_t>(piece)));
                pieces.push_back({static_cast<std::uint32_t>(10 + i / static_cast<std::size_t>(piece) * pauseMs),
                                  ByteArray(reply.begin() + static_cast<long>(i), end)});
            }
            return pieces;
        };
        const Profiles::Exchange exchange = f.link.Transact(Bytes("00 03 00 00 00 48"), static_cast<std::uint32_t>(timeoutMs), 0);
        if (taken) {
            QCOMPARE(exchange.outcome, Profiles::Exchange::Outcome::Reply);
            QCOMPARE(Hex(exchange.frame), Hex(reply));
            return;
        }
        QCOMPARE(exchange.outcome, Profiles::Exchange::Outcome::NoAnswer);
        // 10 time-outs of 500 ms and the reply's line time after its first byte was due.
        QVERIFY2(exchange.partial > 40 && exchange.partial < reply.size(), qPrintable(QString::number(exchange.partial)));
        QVERIFY2(exchange.partialMs >= 5500 && exchange.partialMs < 6000, qPrintable(QString::number(exchange.partialMs)));
        QCOMPARE(exchange.expected.length, reply.size());
    }

    // On a local line a pause longer than a frame's gap still ends it: a trickle there is no reply.
    void aLocalLineDoesNotWaitForATrickle()
    {
        Fixture f;
        const ByteArray reply = Frame(Baud2Reply);
        f.serial.respond = [&](const ByteArray&) {
            std::vector<ScriptedSerial::Piece> pieces;
            // Nine single bytes from 5 ms to 805 ms. The pauses are as long as those a network
            // port accepts above, but this fixture opens a local line.
            for (std::size_t i = 0; i < reply.size(); ++i)
                pieces.push_back({static_cast<std::uint32_t>(5 + i * 100), ByteArray(1, reply[i])});
            return pieces;
        };
        const Profiles::Exchange exchange = f.link.Transact(Bytes(ReadBaud2), 500, 0);
        QCOMPARE(exchange.outcome, Profiles::Exchange::Outcome::NoAnswer);
        // Each byte is dropped at the gap after it, so none is reported as the beginning of a slow
        // reply.
        QCOMPARE(exchange.partial, std::size_t{0});
    }

    // What the serial library threw away unread (a device server's flood beyond its buffer) is counted
    // with what the link discarded itself.
    void countsWhatTheLibraryThrewAway()
    {
        Fixture f(true);
        f.serial.respond = [&f](const ByteArray&) {
            // The total grows while the request is being written, so the loss falls within this
            // exchange.
            f.serial.thrownAway += 10000000;
            return std::vector<ScriptedSerial::Piece>{{1, Bytes("55 55")}, {2, Frame(Baud2Reply)}};
        };
        QCOMPARE(f.link.Transact(Bytes(ReadBaud2)).outcome, Profiles::Exchange::Outcome::Reply);
        // The library's 10,000,000 and the two 0x55 bytes the link skipped itself.
        QCOMPARE(f.link.Discarded(), 10000002LL);
    }

    // --- profiles ------------------------------------------------------------------------------------

    void refusesABadProfileNamingTheKey_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("named");

        // The format is already given and the object left open, so each row adds its own keys and
        // the closing brace.
        const QString head = R"({"format": "kt540-profile/1", )";
        QTest::newRow("no format") << R"({"ports": {}})" << "format";
        QTest::newRow("wrong format") << R"({"format": "kt540-profile/2"})" << "format";
        QTest::newRow("unknown key") << head + R"("colour": 1})" << "colour";
        QTest::newRow("unknown port") << head + R"("ports": {"master6": {}}})" << "ports.master6";
        QTest::newRow("port by number") << head + R"("ports": {"0": {}}})" << "ports.0";
        QTest::newRow("unknown setting") << head + R"("ports": {"slave": {"speed": 9600}}})" << "ports.slave.speed";
        QTest::newRow("switch setting on a port") << head + R"("ports": {"slave": {"work_mode": "收完再发"}}})" << "ports.slave.work_mode";
        QTest::newRow("command-line name") << head + R"("ports": {"slave": {"stop-bits": "1.0"}}})" << "ports.slave.stop-bits";
        QTest::newRow("baud as text") << head + R"("ports": {"master1": {"baud": "9600"}}})" << "ports.master1.baud";
        QTest::newRow("huge baud") << head + R"("ports": {"master1": {"baud": 99999999999}}})" << "ports.master1.baud";
        // 2 to the power of 32, the first value that two 16-bit registers cannot hold.
        QTest::newRow("baud beyond two registers") << head + R"("ports": {"master1": {"baud": 4294967296}}})" << "ports.master1.baud";
        QTest::newRow("stop bits") << head + R"("ports": {"master2": {"stop_bits": "3.0"}}})" << "ports.master2.stop_bits";
        QTest::newRow("parity a fraction") << head + R"("ports": {"master2": {"parity": 1.5}}})" << "ports.master2.parity";
        QTest::newRow("parity beyond a register") << head + R"("ports": {"master2": {"parity": 65536}}})" << "ports.master2.parity";
        QTest::newRow("overflow too large") << head + R"("ports": {"master3": {"overflow_time": 65536}}})" << "ports.master3.overflow_time";
        QTest::newRow("overflow negative") << head + R"("ports": {"master3": {"overflow_time": -1}}})" << "ports.master3.overflow_time";
        QTest::newRow("overflow fraction") << head + R"("ports": {"master3": {"overflow_time": 3.5}}})" << "ports.master3.overflow_time";
        // One below what a signed 16-bit register can hold.
        QTest::newRow("slave timeout") << head + R"("switch": {"slave_timeout": -32769}})" << "switch.slave_timeout";
        QTest::newRow("work mode") << head + R"("switch": {"work_mode": "fast"}})" << "switch.work_mode";
        QTest::newRow("per-port setting on the switch") << head + R"("switch": {"baud": 9600}})" << "switch.baud";
        QTest::newRow("ports not an object") << head + R"("ports": []})" << "ports";
        QTest::newRow("not an object") << "[1, 2]" << "the profile";
        QTest::newRow("syntax error: the line") << head + "\n\"ports\": {\"slave\": {\"baud\": 9600,}}}" << "line 2";
        // Taking either of the two silently could write settings the user did not mean, so a
        // repeated key is refused with its path and the line of the second.
        QTest::newRow("a key twice") << head + "\"ports\": {\"master1\": {\"baud\": 19200},\n\"master1\": {}}}"
                                     << "ports.master1: given twice (again on line 2)";
        QTest::newRow("a setting twice") << head + R"("switch": {"slave_timeout": 1, "slave_timeout": 2}})"
                                         << "switch.slave_timeout: given twice";
        QTest::newRow("the format twice") << head + R"("format": "kt540-profile/1"})" << "format: given twice";
        QTest::newRow("bytes after it") << head + "\"switch\": {}}\n{}" << "line 2, column 1";
        QTest::newRow("number beyond every type") << head + R"("switch": {"slave_timeout": -1e999}})" << "-1e999 is too large";
        // Over 70,000 bytes against a limit of 65,536. The comma before the brace is a syntax
        // error too, so this row also shows that the size is judged first.
        QTest::newRow("larger than a profile can be") << head + QString(70000, ' ') + "}" << "larger than 64 KiB";
    }

    void refusesABadProfileNamingTheKey()
    {
        QFETCH(QString, profile);
        QFETCH(QString, named);
        const Profiles::ProfileRead read = Profiles::ReadProfile(profile.toStdString());
        // A refused profile yields no config at all, not the part read before the error.
        QVERIFY(!read.config);
        QVERIFY2(QString::fromStdString(read.error).startsWith(named) || QString::fromStdString(read.error).contains(named),
                 read.error.c_str());
    }

    void readsASubset()
    {
        // Words are taken in any case ("even", "Store-and-Forward"), and the readings are passed
        // over, even with text where a number would stand.
        const Profiles::ProfileRead read = Profiles::ReadProfile(R"({"format": "kt540-profile/1",
            "ports": {"master2": {"baud": 19200, "parity": "even"}},
            "switch": {"work_mode": "Store-and-Forward", "slave_timeout": -7},
            "readings": {"temperature": "whatever"}})");
        QVERIFY2(read.config, read.error.c_str());
        const Device::Config& c = *read.config;
        // Port 0 is the slave port and 1 to 5 are master1 to master5; switch-wide settings sit at
        // port 0.
        QCOMPARE(c.at(Device::SettingId::Baud, 2), std::optional<Device::Value>(19200));
        QCOMPARE(c.at(Device::SettingId::Parity, 2), std::optional<Device::Value>(2));
        QCOMPARE(c.at(Device::SettingId::WorkMode, 0), std::optional<Device::Value>(1));
        // Negative values are kept as the register's 16 bits: 65536 - 7 is 0xFFF9.
        QCOMPARE(c.at(Device::SettingId::SlaveTimeout, 0), std::optional<Device::Value>(0xFFF9));
        // What the profile leaves out stays empty instead of becoming 0, so that an apply can
        // leave it alone.
        QVERIFY(!c.at(Device::SettingId::Baud, 1));
        QVERIFY(!c.at(Device::SettingId::StopBits, 2));
    }

    // A NUL byte would end the parser's reading; UTF-16 would be a cryptic syntax error.
    void refusesWhatIsNoText()
    {
        static const char nulText[] = "{\"format\": \"kt540-profile/1\"}\0{";
        // The length is given because the text has a NUL inside: it keeps the brace after it and
        // drops the literal's own terminator.
        const std::string nul(nulText, sizeof nulText - 1);
        QVERIFY(QString::fromStdString(Profiles::ReadProfile(nul).error).contains("a NUL byte"));
        const QString text = R"({"format": "kt540-profile/1"})";
        for (const bool bom : {true, false}) {
            std::string utf16 = bom ? "\xFF\xFE" : "";
            // Each ASCII character gives a NUL byte in UTF-16. The error expected is still the one
            // about UTF-8, so the encoding is looked at before single NUL bytes.
            utf16.append(reinterpret_cast<const char*>(text.utf16()), static_cast<std::size_t>(text.size()) * 2);
            QVERIFY(QString::fromStdString(Profiles::ReadProfile(utf16).error).contains("save it as UTF-8"));
        }
        QVERIFY(Profiles::ReadProfile("\xEF\xBB\xBF" + text.toStdString()).config); // UTF-8 with its mark is UTF-8
    }

    // A value a switch may hold is read (diff compares it); whether it may be written is asked apart.
    void readsWhatASwitchMayHold()
    {
        const Profiles::ProfileRead read = Profiles::ReadProfile(R"({"format": "kt540-profile/1",
            "ports": {"master1": {"baud": 57600, "parity": 5}, "master2": {"baud": 12345, "parity": 1}}})");
        QVERIFY2(read.config, read.error.c_str());
        const Device::Config& c = *read.config;
        const Device::Setting& baud = Device::SettingOf(Device::SettingId::Baud);
        const Device::Setting& parity = Device::SettingOf(Device::SettingId::Parity);
        QCOMPARE(c.at(Device::SettingId::Baud, 1), std::optional<Device::Value>(57600));
        QCOMPARE(c.at(Device::SettingId::Parity, 1), std::optional<Device::Value>(5));
        // Unwritable returns the reason as text, and an empty text means the value may be sent.
        // 57600 and 12345 are refused for different reasons: the first is a known rate that is not
        // sent, the second is no rate of the list.
        QVERIFY(QString::fromStdString(Device::Unwritable(baud, 57600)).contains("57600 bit/s cannot be set"));
        QVERIFY(QString::fromStdString(Device::Unwritable(baud, 12345)).contains("is not one of the rates"));
        QVERIFY(QString::fromStdString(Device::Unwritable(parity, 5)).contains("not a parity value"));
        QVERIFY(Device::Unwritable(parity, *c.at(Device::SettingId::Parity, 2)).empty());
        QVERIFY(Device::Unwritable(baud, 115200).empty());
    }

    // What save writes reads back the same, with every key in the documented order.
    void writesAWholeProfile()
    {
        Device::Config config = FullConfig();
        config.at(Device::SettingId::Baud, 5) = 57600; // the switch may hold it; save reports it
        // The temperature is in tenths, so 253 is written as 25.3; -2048 is written as null, and
        // the ID as it is.
        config.readings = {253, -2048, 7};
        const std::string text = Profiles::WriteProfile(config);
        const QString json = QString::fromStdString(text);
        QVERIFY(json.indexOf("\"format\"") < json.indexOf("\"ports\""));
        QVERIFY(json.indexOf("\"slave\"") < json.indexOf("\"master1\""));
        QVERIFY(json.indexOf("\"baud\"") < json.indexOf("\"stop_bits\""));
        QVERIFY(json.indexOf("\"overflow_time\"") < json.indexOf("\"switch\""));
        QVERIFY(json.indexOf("\"work_mode\": \"收完再发\"") < json.indexOf("\"slave_timeout\": -7"));
        QVERIFY(json.contains("\"temperature\": 25.3"));
        QVERIFY(json.contains("\"module_temperature\": null"));
        QVERIFY(json.contains("\"device_id\": 7"));
        QVERIFY(json.contains("\"baud\": 57600"));

        config.at(Device::SettingId::Baud, 5) = 115200;
        const Profiles::ProfileRead back = Profiles::ReadProfile(Profiles::WriteProfile(config));
        QVERIFY2(back.config, back.error.c_str());
        // The settings are compared and the readings are not, since they are no part of `values`.
        QVERIFY(back.config->values == config.values);
    }

    // --- the apply plan ------------------------------------------------------------------------------

    void plansTheFrames_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QStringList>("frames");

        const QString head = R"({"format": "kt540-profile/1", )";
        // Port master1 already holds 9600 in FullConfig, so there is nothing to send.
        QTest::newRow("equal: nothing") << head + R"("ports": {"master1": {"baud": 9600}}})" << QStringList{};
        // Register 0x14 is the slave port's parity. All six ports go in one write of 6 registers
        // (0x0C bytes): 00 01 for master1, and the others with the values they hold now.
        QTest::newRow("one port: its family in one frame")
            << head + R"("ports": {"master1": {"parity": "ODD"}}})"
            << QStringList{"00 10 00 14 00 06 0C 00 00 00 01 00 00 00 00 00 00 00 00"};
        // A rate takes two registers, so six ports make 12 registers and 0x18 bytes. The last four
        // bytes are master5's 2000000 (0x1E8480).
        QTest::newRow("baud: twelve registers")
            << head + R"("ports": {"master5": {"baud": 2000000}}})"
            << QStringList{"00 10 00 3C 00 0C 18" + QString(" 00 00 25 80").repeated(5) + " 00 1E 84 80"};
        // The profile names the switch first and the time-out before the mode, yet the frames
        // follow the settings table: stop bits, overflow time, work mode, slave time-out. The last
        // two are one register each, written with function 06.
        QTest::newRow("families in table order, switch-wide with 06")
            << head + R"("switch": {"slave_timeout": -5, "work_mode": "边收边发"}, "ports": {"slave": {"overflow_time": 300, "stop_bits": "2.0"}}})"
            << QStringList{"00 10 00 0A 00 06 0C 00 02" + QString(" 00 00").repeated(5),
                           "00 10 00 28 00 06 0C 01 2C" + QString(" 00 04").repeated(5), "00 06 00 33 00 00",
                           "00 06 00 32 FF FB"};
    }

    void plansTheFrames()
    {
        QFETCH(QString, profile);
        QFETCH(QStringList, frames);
        const Profiles::ProfileRead wanted = Profiles::ReadProfile(profile.toStdString());
        QVERIFY2(wanted.config, wanted.error.c_str());
        QStringList planned;
        // The current state is FullConfig, so the values a row does not name are seen in the
        // frames as that function sets them.
        for (const Profiles::PlannedWrite& write : Profiles::PlanApply(FullConfig(), *wanted.config, 0))
            planned << Hex(write.request);
        QCOMPARE(planned, frames);
        const Device::Config after = *wanted.config;
        // With the profile's values merged into the current state a second plan is empty, so
        // applying the same profile again sends nothing.
        QVERIFY(Profiles::PlanApply(Merged(FullConfig(), after), after, 0).empty());
    }

    // Without the rest of a family (set on one port), the window's own frame for that port.
    void writesPortByPortWhenTheFamilyIsUnknown()
    {
        Device::Config wanted;
        wanted.at(Device::SettingId::Baud, 1) = 115200;
        wanted.at(Device::SettingId::Parity, 2) = 2;
        QStringList planned;
        for (const Profiles::PlannedWrite& write : Profiles::PlanApply(Device::Config{}, wanted, 0))
            planned << Hex(write.request);
        // Baud starts at 0x3C with two registers a port, so port 1 is at 0x3C + 2 = 0x3E. Parity
        // starts at 0x14 with one, so port 2 is at 0x16 and goes as a single write.
        QCOMPARE(planned, (QStringList{"00 10 00 3E 00 02 04 00 01 C2 00", "00 06 00 16 00 02"}));

        // A port the profile leaves out holds what may not be sent: the family frame would send it back.
        Device::Config current = FullConfig();
        // Port 3 now holds a rate that may not be sent, so the baud family goes port by port again
        // although its values are all known.
        current.at(Device::SettingId::Baud, 3) = 57600;
        planned.clear();
        for (const Profiles::PlannedWrite& write : Profiles::PlanApply(current, wanted, 0))
            planned << Hex(write.request);
        QCOMPARE(planned.first(), QString("00 10 00 3E 00 02 04 00 01 C2 00"));
    }

    void windowReadsCoverEverySetting()
    {
        const auto spans = Profiles::WindowReads(0, Device::RegisterCount);
        // Six ports with five settings each, two switch-wide settings and two temperatures make 34
        // reads.
        QCOMPARE(spans.size(), std::size_t{6 * 5 + 2 + 2}); // the ID shares its register with 主口3's byte length
        const auto baud = Profiles::WindowReads(0x3C, 12);
        QCOMPARE(baud.size(), std::size_t{6});
        // Six reads of two registers each cover the 12 from 0x3C, so the last starts at 0x3C + 10
        // = 0x46.
        QCOMPARE(int(baud[5].start), 0x46);
        QCOMPARE(int(baud[5].count), 2);
    }

    // --- the command line ----------------------------------------------------------------------------

    void parsesTheCommandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");

        QTest::newRow("show") << QStringList{"-p", "16", "show"} << "";
        QTest::newRow("options after the command") << QStringList{"show", "--port=COM16", "--timeout", "200", "-v"} << "";
        QTest::newRow("negative value is no option") << QStringList{"set", "slave-timeout", "-5"} << "";
        QTest::newRow("no command") << QStringList{"-p", "16"} << "no command";
        QTest::newRow("unknown command") << QStringList{"shwo"} << "unknown command";
        QTest::newRow("too many arguments") << QStringList{"show", "x"} << "usage: kt540ctl show";
        QTest::newRow("option of another command") << QStringList{"show", "--dry-run"} << "--dry-run is not an option of 'show'";
        QTest::newRow("bad number") << QStringList{"--timeout", "soon", "show"} << "--timeout";
        QTest::newRow("missing value") << QStringList{"show", "-p"} << "needs a value";
        QTest::newRow("empty port") << QStringList{"-p", "", "show"} << "-p: the port is empty";
        QTest::newRow("get all") << QStringList{"get", "all"} << "";
        QTest::newRow("check with the budget's options")
            << QStringList{"check", "p.json", "--request-bytes=17", "--reply-bytes", "256", "--masters-timeout", "1000"} << "";
        QTest::newRow("reply longer than a frame") << QStringList{"check", "--reply-bytes", "257"} << "--reply-bytes";
        QTest::newRow("apply --strict") << QStringList{"apply", "p.json", "--strict", "--masters-timeout", "500"} << "";
        QTest::newRow("strict of another command") << QStringList{"diff", "p.json", "--strict"} << "--strict is not an option of 'diff'";
        QTest::newRow("check over an inventory") << QStringList{"--inventory", "site.txt", "check"} << "";
        QTest::newRow("version") << QStringList{"--version"} << "";
    }

    void parsesTheCommandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        std::vector<std::string> list;
        for (const QString& arg : args)
            list.push_back(arg.toStdString());
        const Ctl::CommandLine line = Ctl::ParseCommandLine(list);
        // Every text contains the empty text, so rows that expect no error need this check of
        // their own; `contains` would pass them whatever the parser said.
        if (error.isEmpty())
            QVERIFY2(line.error.empty(), line.error.c_str());
        else
            QVERIFY2(QString::fromStdString(line.error).contains(error), line.error.c_str());
    }

    // The budget's frames and the masters' time-out as given, the defaults (8, 255, none) otherwise.
    void readsTheBudgetOptions()
    {
        Ctl::CommandLine line = Ctl::ParseCommandLine({"check", "--request-bytes=17", "--reply-bytes", "256", "--masters-timeout", "1000"});
        QVERIFY2(line.error.empty(), line.error.c_str());
        QCOMPARE(line.options.requestBytes, 17);
        QCOMPARE(line.options.replyBytes, 256);
        QCOMPARE(line.options.mastersTimeoutMs, std::optional<std::uint32_t>(1000));
        QVERIFY(!line.options.strict);
        line = Ctl::ParseCommandLine({"apply", "p.json", "--strict"});
        QVERIFY2(line.error.empty(), line.error.c_str());
        QVERIFY(line.options.strict);
        QCOMPARE(line.options.requestBytes, 8);
        QCOMPARE(line.options.replyBytes, 255);
        QVERIFY(!line.options.mastersTimeoutMs);
    }

    void everyCommandHasHelpWithAnExample()
    {
        for (const char* command : {"ports", "scan", "setup", "show", "get", "set", "save", "diff", "apply", "check"}) {
            const QString help = QString::fromStdString(Ctl::CommandHelp(command));
            QVERIFY2(help.contains(QString("kt540ctl ") + (QString(command) == "ports" || QString(command) == "scan" ? "" : "-p 16 ") + command),
                     command);
        }
    }

    // set's help lists the values of each setting of the model, in kt540ctl's words with a number's
    // unit, and names the switch-wide settings as taking no port. A setting of the model that this table
    // lacks fails until its line is written here.
    void setHelpSaysEachSettingsValues()
    {
        // The map sorts by name, so it serves for look-up only. The order of the expected lines
        // comes from Device::Settings().
        const QMap<QString, QString> lines = {
            {"baud", "  baud           a rate of the window's list except 57600 (which the window never sends)"},
            {"stop-bits", "  stop-bits      1.0 1.5 2.0 0.5"},
            {"parity", "  parity         NONE ODD EVEN"},
            {"byte-length", "  byte-length    8b 7b 6b 5b"},
            {"overflow-time", "  overflow-time  0 ... 65535 (byte times)"},
            {"work-mode", QString::fromUtf8("  work-mode      cut-through (边收边发) or store-and-forward (收完再发)")},
            {"slave-timeout", "  slave-timeout  -32768 ... 32767 (units of 10 ms)"},
        };
        QString expected = "Values are the words the window shows:\n";
        for (const Device::Setting& setting : Device::Settings()) {
            // Checked before the look-up, because value() gives an empty text for an unknown name
            // and the failure would then not say which setting is missing.
            QVERIFY2(lines.contains(setting.name), setting.name);
            expected += lines.value(setting.name) + "\n";
        }
        expected += "Switch-wide settings (work-mode, slave-timeout) take no PORT.";
        const QString help = QString::fromStdString(Ctl::CommandHelp("set"));
        QVERIFY2(help.contains(expected), qPrintable(help));
    }

    // show's table notes a scale after the row of the setting whose number counts steps of 10 ms, and
    // after no other row.
    void showTableNotesTheScale()
    {
        Device::Config config;
        for (const Device::Setting& setting : Device::Settings())
            for (int port = 0; port < Device::PortsOf(setting); ++port)
                config.at(setting.id, port) = 1;
        for (const Device::Wording& wording : {Device::Wording::English(), Device::Wording::Window()}) {
            const QStringList rows = QString::fromStdString(Ctl::ShowTable(config, wording)).split('\n');
            QStringList noted = rows.filter("(x ");
            QCOMPARE(noted, QStringList{"slave-timeout       1         (x 10 ms)"});
        }
    }

private:
    struct Fixture
    {
        FakeClock clock;
        ScriptedSerial serial{clock};
        volatile std::sig_atomic_t interrupted = 0;
        Profiles::Link link{serial, clock, [this](std::uint32_t ms) { clock.Elapse(ms); }, &interrupted};
        // network: the library's ports are a device server's, which the link learns from the library.
        // adopted: the port is its holder's, adopted rather than opened.
        explicit Fixture(bool network = false, bool adopted = false)
        {
            serial.network = network;
            if (adopted)
                link.Adopt({1, 9600, 0, 500, 2});
            else
                QCOMPARE(link.Open({1, 9600, 0, 500, 2}), int(PComm::SIO_OK));
            QCOMPARE(link.Network(), network);
        }
    };

    // What a switch holds at power-up, except a slave time-out of -7 and the work mode 收完再发.
    static Device::Config FullConfig()
    {
        Device::Config config;
        for (int port = 0; port < Device::PortCount; ++port) {
            config.at(Device::SettingId::Baud, port) = 9600;
            config.at(Device::SettingId::StopBits, port) = 0;
            config.at(Device::SettingId::Parity, port) = 0;
            config.at(Device::SettingId::ByteLength, port) = 0;
            config.at(Device::SettingId::OverflowTime, port) = 4;
        }
        config.at(Device::SettingId::WorkMode, 0) = 1;
        // -7 as the register holds it: 65536 - 7.
        config.at(Device::SettingId::SlaveTimeout, 0) = 0xFFF9;
        return config;
    }

    static Device::Config Merged(Device::Config base, const Device::Config& over)
    {
        // A value set in `over` wins and an empty one keeps what `base` has, as after an apply.
        // `base` is a copy, so the caller's config is unchanged.
        for (std::size_t s = 0; s < base.values.size(); ++s)
            for (std::size_t p = 0; p < base.values[s].size(); ++p)
                if (over.values[s][p])
                    base.values[s][p] = over.values[s][p];
        return base;
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCtl)
#include "tst_ctl.moc"
