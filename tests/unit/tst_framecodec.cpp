/*
 * Checks the conversion between hex text and bytes, and the CRC that closes a Modbus frame. Text
 * goes through the parser and, separately, through the frame builder, which takes the same text
 * and appends two CRC bytes; both results are printed back as hex and compared with the table. The
 * CRC functions are also given byte arrays directly, with damaged bytes and with counts that don't
 * match the array. The tests share no state, so their order doesn't matter.
 */
#include <protocol/framecodec.h>

#include <QtTest>

using Module1::ByteArray;

Q_DECLARE_METATYPE(ByteArray)

namespace {

// Takes ints so that tests can write plain hex literals; the cast keeps the low eight bits, so
// values should stay within 0 to 255.
ByteArray bytes(std::initializer_list<int> values)
{
    ByteArray result;
    for (const int v : values)
        result.push_back(static_cast<std::uint8_t>(v));
    return result;
}

} // namespace

class TestFrameCodec : public QObject
{
    Q_OBJECT

private slots:
    void buildFrame_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<QString>("frame");
        QTest::newRow("read register 0x0C") << "00 03 00 0C 00 01" << "00 03 00 0C 00 01" << "00 03 00 0C 00 01 45 D8";
        QTest::newRow("scan probe") << "00 03 00 00 00 05" << "00 03 00 00 00 05" << "00 03 00 00 00 05 84 18";
        QTest::newRow("trimmed, mixed case") << " 0a 1B " << "0A 1B" << "0A 1B 47 1B";
        // A part may have a single digit: 5 is read as 05.
        QTest::newRow("one part") << "5" << "05" << "05 7F 43";
    }
    void buildFrame()
    {
        QFETCH(QString, text);
        // This local hides the bytes() helper for the rest of the method.
        QFETCH(QString, bytes);
        QFETCH(QString, frame);
        const auto parsed = Module1::GetByteArrForHexString(text.toStdString(), " ");
        QVERIFY(parsed.has_value());
        QCOMPARE(QString::fromStdString(Module1::GetHEXString(*parsed)), bytes);
        const auto built = Module1::BuildFrame(text.toStdString());
        QVERIFY(built.has_value());
        QCOMPARE(QString::fromStdString(Module1::GetHEXString(*built)), frame);
        QVERIFY(Module1::CheckCRC(*built, static_cast<int>(built->size())));
    }

    void rejectsTextThatIsNoFrame_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks only") << "   ";
        QTest::newRow("empty part") << "00  03";
        QTest::newRow("not hex") << "00 0G";
        // Parts are hex, so 100 is 256, the first value that no longer fits a byte.
        QTest::newRow("above 255") << "00 100";
        QTest::newRow("sign") << "-1";
        QTest::newRow("tab delimiter") << "00\t03";
        // Typed numbers may have tabs around them; a hex frame text may not.
        QTest::newRow("tab around") << "\t00 03\t";
    }
    void rejectsTextThatIsNoFrame()
    {
        QFETCH(QString, text);
        QVERIFY(!Module1::GetByteArrForHexString(text.toStdString(), " ").has_value());
        QVERIFY(!Module1::BuildFrame(text.toStdString()).has_value());
    }

    void crcCheckValue()
    {
        // The customary check string for CRC algorithms; the Modbus CRC-16 of it is 0x4B37.
        const std::string check = "123456789";
        const ByteArray data(check.begin(), check.end());
        std::uint8_t low = 0;
        std::uint8_t high = 0;
        Module1::GetCRC(data, 9, low, high);
        QCOMPARE(high * 256 + low, 0x4B37);
        // With no bytes to process, the result is the CRC's starting value.
        Module1::GetCRC(data, 0, low, high);
        QCOMPARE(high * 256 + low, 0xFFFF);
    }

    void checkCrcFailsOnAnyChangedByte()
    {
        const ByteArray good = bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A});
        QVERIFY(Module1::CheckCRC(good, 8));
        for (std::size_t i = 0; i < good.size(); ++i) {
            // The lowest bit, the highest bit and all bits of a byte: 8 bytes by 3 flips give 24
            // damaged frames, the CRC bytes included.
            for (const int flip : {0x01, 0x80, 0xFF}) {
                ByteArray changed = good;
                changed[i] ^= static_cast<std::uint8_t>(flip);
                QVERIFY2(!Module1::CheckCRC(changed, 8), qPrintable(QStringLiteral("byte %1").arg(i)));
            }
        }
    }

    void checkCrcShortAndClampedCounts()
    {
        const ByteArray good = bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A});
        for (const int nums : {-1, 0, 1, 2})
            QVERIFY(!Module1::CheckCRC(good, nums));
        // A count beyond the array is clamped to it, never read past it.
        QVERIFY(Module1::CheckCRC(good, 1000));
        std::uint8_t low = 0;
        std::uint8_t high = 0;
        // Run over a frame that ends in its own CRC, low byte first, the Modbus CRC comes to 0.
        Module1::GetCRC(good, 1000, low, high);
        QCOMPARE(high * 256 + low, 0);
    }

    void hexString()
    {
        QCOMPARE(QString::fromStdString(Module1::GetHEXString(bytes({0, 10, 255}))), QStringLiteral("00 0A FF"));
        QCOMPARE(QString::fromStdString(Module1::GetHEXString(bytes({0x5}))), QStringLiteral("05"));
        QCOMPARE(QString::fromStdString(Module1::GetHEXString({})), QString());
    }
};

QTEST_APPLESS_MAIN(TestFrameCodec)
#include "tst_framecodec.moc"
