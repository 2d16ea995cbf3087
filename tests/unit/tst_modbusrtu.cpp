// The Modbus RTU client without a port: the requests it builds, the search for a reply in the bytes that
// came back, the words for what is no reply, the register values of a reply, and line times.

#include "frametext.h"

#include <protocol/devicemodel.h>
#include <protocol/modbusrtu.h>

#include <QtTest>

using Module1::ByteArray;

namespace {

// Text that the parser refuses becomes an empty array. The rows with nothing received rely on
// this, but a mistyped row would also turn empty instead of failing here.
ByteArray Bytes(const QString& hex)
{
    return Module1::GetByteArrForHexString(hex.toStdString(), " ").value_or(ByteArray{});
}

// Asks address 00 for two registers from 0x40. Neither text has a CRC; Frame() adds it where a
// whole frame is needed.
const char* const ReadBaud2 = "00 03 00 40 00 02";
// Four data bytes, high byte first: the registers 0x0000 and 0x2580, which is 9600.
const char* const Baud2Reply = "00 03 04 00 00 25 80";

} // namespace

Q_DECLARE_METATYPE(Rtu::FrameSearch::Status)

class TestModbusRtu : public QObject
{
    Q_OBJECT

private slots:
    void buildsTheRequests()
    {
        // Numbers go out high byte first, so 12 registers are 00 0C, and the requests carry no CRC
        // yet.
        QCOMPARE(Hex(Rtu::ReadRequest(0, 0x3C, 12)), QString("00 03 00 3C 00 0C"));
        QCOMPARE(Hex(Rtu::WriteOneRequest(1, 0x32, 0xFFF9)), QString("01 06 00 32 FF F9"));
        // Three registers make six data bytes, hence the 06 between the count and the values.
        QCOMPARE(Hex(Rtu::WriteManyRequest(0, 0x14, {0, 1, 2})), QString("00 10 00 14 00 03 06 00 00 00 01 00 02"));
        QCOMPARE(Hex(Device::EnterSetupRequest(0)), QString("00 06 00 00 00 01"));
        QCOMPARE(Hex(Device::ScanProbe(0)), QString("00 03 00 00 00 05"));
    }

    void readsTheRegistersOfAReply()
    {
        QCOMPARE(Rtu::RegistersOf(Frame(Baud2Reply)), (std::vector<std::uint16_t>{0x0000, 0x2580}));
        // The byte count promises four bytes but two are there, so one whole register comes back
        // rather than two.
        QCOMPARE(Rtu::RegistersOf(Bytes("00 03 04 00 01")), (std::vector<std::uint16_t>{0x0001})); // cut short
        QVERIFY(Rtu::RegistersOf(Bytes("00 03")).empty());
    }

    // 11 bits a character; the gap that ends a broken frame is 3.5 characters, never under 20 ms.
    void timesTheLine()
    {
        QCOMPARE(Rtu::LineTimeMs(8, 9600), 8 * 11 * 1000.0 / 9600);
        // A character takes 11 * 1000 / 1200 = 9.17 ms, and 3.5 of them 32.08 ms, rounded up to
        // 33.
        QCOMPARE(Rtu::GapMs(1200), std::uint32_t(33));
        // At this speed 3.5 characters last about 4 ms, so the floor applies.
        QCOMPARE(Rtu::GapMs(9600), Rtu::GapFloorMs);
    }

    // "skipped" counts the leading bytes that can't begin the reply; "length" includes the CRC and
    // is 0 while no frame is found.
    void findsTheReply_data()
    {
        using S = Rtu::FrameSearch::Status;
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("received");
        QTest::addColumn<S>("status");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<int>("length");

        const QString reply = Hex(Frame(Baud2Reply));
        QTest::newRow("whole read reply") << ReadBaud2 << reply << S::Reply << 0 << 9;
        QTest::newRow("noise before it") << ReadBaud2 << "FF 13 00 " + reply << S::Reply << 3 << 9;
        QTest::newRow("noise after it is not part of it") << ReadBaud2 << reply + " 55 AA" << S::Reply << 0 << 9;
        // A byte takes three characters with its space, so 14 characters are the first 5 of 9
        // bytes. They may still grow into the reply, so none is skipped.
        QTest::newRow("half a reply") << ReadBaud2 << reply.left(14) << S::Incomplete << 0 << 0;
        // The last byte, 00, may yet begin a frame.
        QTest::newRow("bad CRC: no frame") << ReadBaud2 << reply.left(23) + " 00" << S::Incomplete << 8 << 0;
        QTest::newRow("other address") << ReadBaud2 << Hex(Frame("01 03 04 00 00 25 80")) << S::Incomplete << 9 << 0;
        // Two registers were asked for, so the count must be 4; with 02 there, all 7 bytes are
        // passed over.
        QTest::newRow("other byte count") << ReadBaud2 << Hex(Frame("00 03 02 00 04")) << S::Incomplete << 7 << 0;
        // An exception carries the function with its top bit set: 03 becomes 83. Three bytes and
        // the CRC make 5.
        QTest::newRow("exception to this function") << ReadBaud2 << Hex(Frame("00 83 02")) << S::Exception << 0 << 5;
        QTest::newRow("exception to another function") << ReadBaud2 << Hex(Frame("00 86 02")) << S::Incomplete << 5 << 0;
        QTest::newRow("write echo") << "00 06 00 33 00 01" << Hex(Frame("00 06 00 33 00 01")) << S::Reply << 0 << 8;
        QTest::newRow("echo of another register") << "00 06 00 33 00 01" << Hex(Frame("00 06 00 32 00 01")) << S::Incomplete << 8 << 0;
        // The reply to function 16 repeats the address, function, start and count but not the
        // data: six bytes and the CRC make 8.
        QTest::newRow("16: six bytes echoed") << "00 10 00 14 00 06 0C 00 01 00 01 00 01 00 01 00 01 00 01"
                                               << Hex(Frame("00 10 00 14 00 06")) << S::Reply << 0 << 8;
        QTest::newRow("nothing yet") << ReadBaud2 << "" << S::Incomplete << 0 << 0;
    }

    void findsTheReply()
    {
        QFETCH(QString, request);
        QFETCH(QString, received);
        QFETCH(Rtu::FrameSearch::Status, status);
        QFETCH(int, skipped);
        QFETCH(int, length);
        const Rtu::FrameSearch found = Rtu::FindReply(Bytes(received), Rtu::ExpectedReply(Bytes(request)));
        QCOMPARE(found.status, status);
        QCOMPARE(static_cast<int>(found.skipped), skipped);
        QCOMPARE(static_cast<int>(found.length), length);
    }

    // What came back instead of the reply, in the words of the message that reports it.
    void describesWhatIsNoReply_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("described");

        const QString reply = Hex(Frame(Baud2Reply));
        // 23 characters are the first 8 bytes; the 00 takes the place of the last CRC byte.
        QTest::newRow("bad CRC") << ReadBaud2 << reply.left(23) + " 00" << "a reply with a bad CRC";
        QTest::newRow("other address") << ReadBaud2 << Hex(Frame("05 03 04 00 00 25 80")) << "a reply from address 05 (asked: 00)";
        QTest::newRow("other function") << ReadBaud2 << Hex(Frame("00 04 04 00 00 25 80")) << "a reply to function 04 (asked: 03)";
        // The noise byte in front must not keep the frame behind it from being recognised.
        QTest::newRow("other byte count") << ReadBaud2 << "FF " + Hex(Frame("00 03 02 00 04")) << "a reply of 2 data bytes (asked for 4)";
        QTest::newRow("echo of another register") << "00 06 00 33 00 01" << Hex(Frame("00 06 00 32 00 01"))
                                                  << "an echo that differs from the request";
        // The bytes form a perfect reply, so their content gives no reason for the refusal; what
        // is left to name is a pause between them.
        QTest::newRow("a reply cut by a pause") << ReadBaud2 << reply << "a reply broken by a pause within it";
        QTest::newRow("noise") << ReadBaud2 << "55 AA 55" << "3 bytes that form no Modbus frame";
    }

    void describesWhatIsNoReply()
    {
        QFETCH(QString, request);
        QFETCH(QString, received);
        QFETCH(QString, described);
        const std::string text = Rtu::DescribeStray(Bytes(received), Rtu::ExpectedReply(Bytes(request)));
        QCOMPARE(QString::fromStdString(text), described);
    }

};

QTEST_GUILESS_MAIN(TestModbusRtu)
#include "tst_modbusrtu.moc"
