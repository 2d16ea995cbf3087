/*
 * Checks the reading of typed numbers and the byte encodings of register values, with tables of
 * cases run by Qt Test. A function whose name ends in `_data` fills a table, and the function of
 * the same name without that ending then runs once per row, fetching the columns by name, so names
 * and types must agree on both sides. Encoded values are turned into spaced hex text while the
 * table is built, which leaves the test itself a comparison of two strings. No application object
 * or event loop is needed.
 */
#include <protocol/commandcatalogue.h>
#include <text/numbertext.h>

#include <QtTest>

#include <climits>

using namespace CommandCatalogue;
using namespace NumberText;

// QFETCH passes column values through QVariant, so the enum has to be known to Qt's type system,
// and the macro must stand outside any namespace.
Q_DECLARE_METATYPE(NumberError)

namespace {

// The high byte comes first, as on the line: 300 is 0x012C and gives "01 2C".
QString hex(RegisterValue v)
{
    return QString::fromStdString(HexByte(v.high) + " " + HexByte(v.low));
}

// Joined by single blanks with none at the end, so the text can be compared with a literal as it
// stands.
QString hex(const std::array<std::uint8_t, 4>& bytes)
{
    QStringList parts;
    for (const auto b : bytes)
        parts << QString::fromStdString(HexByte(b));
    return parts.join(' ');
}

// Qt Test checks the type of each value streamed into a row against its column, so the limits are
// qint64 and not int.
constexpr qint64 I32Min = INT32_MIN;
constexpr qint64 I32Max = INT32_MAX;

} // namespace

class TestCommandCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void readNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("min");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<NumberError>("error");
        QTest::addColumn<qint64>("value");
        // Rows that expect an error carry 0 as their value, which readNumber does not compare.
        const auto ok = NumberError::None;
        const auto nan = NumberError::NotANumber;
        const auto range = NumberError::OutOfRange;

        QTest::newRow("digits") << "300" << I32Min << I32Max << ok << qint64(300);
        QTest::newRow("blanks and tabs around") << " \t12 " << I32Min << I32Max << ok << qint64(12);
        QTest::newRow("plus sign") << "+5" << I32Min << I32Max << ok << qint64(5);
        QTest::newRow("minus sign") << "-5" << I32Min << I32Max << ok << qint64(-5);
        QTest::newRow("leading zeros") << "007" << I32Min << I32Max << ok << qint64(7);
        // The lower limit is 0 here: a minus sign before zero must not put the number below the
        // range.
        QTest::newRow("minus zero") << "-0" << 0LL << 10LL << ok << qint64(0);

        // A tie goes to the even neighbour, so 3.5 gives 4 but 2.5 gives 2. Adding a half and
        // cutting off would give 3 for the second.
        QTest::newRow("half to even, up") << "3.5" << I32Min << I32Max << ok << qint64(4);
        QTest::newRow("half to even, down") << "2.5" << I32Min << I32Max << ok << qint64(2);
        QTest::newRow("negative half to even") << "-2.5" << I32Min << I32Max << ok << qint64(-2);
        QTest::newRow("negative half up") << "-3.5" << I32Min << I32Max << ok << qint64(-4);
        QTest::newRow("half of zero") << "0.5" << I32Min << I32Max << ok << qint64(0);
        QTest::newRow("half with zeros after") << "2.5000" << I32Min << I32Max << ok << qint64(2);
        // One non-zero digit anywhere after the 5 breaks the tie, so the digits must be looked at
        // to the end: 2.5000 stays 2, 2.5000001 becomes 3.
        QTest::newRow("just above half") << "2.5000001" << I32Min << I32Max << ok << qint64(3);
        QTest::newRow("below half") << "2.4999" << I32Min << I32Max << ok << qint64(2);
        QTest::newRow("above half") << "2.6" << I32Min << I32Max << ok << qint64(3);
        // The range is held against the rounded number: -0.4 becomes 0 and fits 0 to 10.
        QTest::newRow("small negative to zero") << "-0.4" << 0LL << 10LL << ok << qint64(0);
        QTest::newRow("no whole part") << ".5" << I32Min << I32Max << ok << qint64(0);
        QTest::newRow("no fraction digits") << "3." << I32Min << I32Max << ok << qint64(3);

        // toStdString gives UTF-8, so each full-width digit reaches ReadNumber as three bytes.
        QTest::newRow("full-width digits") << "１２３" << I32Min << I32Max << ok << qint64(123);
        QTest::newRow("full-width minus") << "－５" << I32Min << I32Max << ok << qint64(-5);
        QTest::newRow("full-width plus and point") << "＋３．５" << I32Min << I32Max << ok << qint64(4);
        QTest::newRow("ideographic spaces") << "\u3000４２\u3000" << I32Min << I32Max << ok << qint64(42);
        QTest::newRow("mixed widths") << "1２.５" << I32Min << I32Max << ok << qint64(12);

        QTest::newRow("empty") << "" << I32Min << I32Max << nan << qint64(0);
        QTest::newRow("blanks only") << "   " << I32Min << I32Max << nan << qint64(0);
        QTest::newRow("ideographic blank only") << "\u3000" << I32Min << I32Max << nan << qint64(0);
        QTest::newRow("letters") << "abc" << I32Min << I32Max << nan << qint64(0);
        QTest::newRow("exponent") << "1e3" << I32Min << I32Max << nan << qint64(0);
        QTest::newRow("trailing letters") << "12abc" << I32Min << I32Max << nan << qint64(0);
        QTest::newRow("hex") << "0x10" << I32Min << I32Max << nan << qint64(0);
        QTest::newRow("inner blank") << "1 2" << I32Min << I32Max << nan << qint64(0);
        QTest::newRow("blank after sign") << "- 5" << I32Min << I32Max << nan << qint64(0);
        QTest::newRow("two signs") << "--5" << I32Min << I32Max << nan << qint64(0);
        QTest::newRow("sign only") << "-" << I32Min << I32Max << nan << qint64(0);
        QTest::newRow("point only") << "." << I32Min << I32Max << nan << qint64(0);
        QTest::newRow("two points") << "1.2.3" << I32Min << I32Max << nan << qint64(0);
        QTest::newRow("thousands separator") << "1,000" << I32Min << I32Max << nan << qint64(0);
        QTest::newRow("full-width letter") << "１ａ" << I32Min << I32Max << nan << qint64(0);
        QTest::newRow("other wide character") << "５元" << I32Min << I32Max << nan << qint64(0);

        QTest::newRow("beyond 32 bits") << "99999999999" << I32Min << I32Max << range << qint64(0);
        // Too large for 64 bits is still a well-formed number, so the answer is OutOfRange and not
        // NotANumber.
        QTest::newRow("beyond 64 bits") << "-99999999999999999999999.5" << I32Min << I32Max << range << qint64(0);
        // The tie goes to the even 2147483648, one above the limit; in the next row it goes down
        // to 2147483646 and fits.
        QTest::newRow("rounds beyond the top") << "2147483647.5" << I32Min << I32Max << range << qint64(0);
        QTest::newRow("rounds onto the top") << "2147483646.5" << I32Min << I32Max << ok << qint64(2147483646);
        QTest::newRow("register top") << "65535" << 0LL << 65535LL << ok << qint64(65535);
        QTest::newRow("register top + 1") << "65536" << 0LL << 65535LL << range << qint64(0);
        QTest::newRow("register below 0") << "-1" << 0LL << 65535LL << range << qint64(0);
        // 65535 is odd, so the tie goes up to 65536 and out of the range. At the signed bottom
        // -32768 is even, so -32768.5 comes back into it.
        QTest::newRow("half above the top rounds up") << "65535.5" << 0LL << 65535LL << range << qint64(0);
        QTest::newRow("signed bottom") << "-32768" << -32768LL << 32767LL << ok << qint64(-32768);
        QTest::newRow("signed bottom - 0.5 rounds in") << "-32768.5" << -32768LL << 32767LL << ok << qint64(-32768);
        QTest::newRow("signed below") << "-32769" << -32768LL << 32767LL << range << qint64(0);
    }
    void readNumber()
    {
        QFETCH(QString, text);
        QFETCH(qint64, min);
        QFETCH(qint64, max);
        QFETCH(NumberError, error);
        QFETCH(qint64, value);
        const ParsedNumber parsed = ReadNumber(text.toStdString(), min, max);
        QCOMPARE(parsed.error, error);
        if (error == NumberError::None)
            QCOMPARE(parsed.value, value);
    }

    void readNumberOfHugeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<NumberError>("error");
        QTest::newRow("100,000 digits") << QString(100'000, '9') << NumberError::OutOfRange;
        // The first 5 is followed by more non-zero digits, so the number lies above the half and
        // rounds to 3, the value the test expects.
        QTest::newRow("100,000 fraction digits") << "2." + QString(100'000, '5') << NumberError::None;
        QTest::newRow("100,000 letters") << QString(100'000, 'x') << NumberError::NotANumber;
        // U+FF19 is the full-width nine, so this text is 300,000 bytes of UTF-8.
        QTest::newRow("100,000 full-width digits") << QString(100'000, QChar(0xFF19)) << NumberError::OutOfRange;
    }
    void readNumberOfHugeTexts()
    {
        QFETCH(QString, text);
        QFETCH(NumberError, error);
        const ParsedNumber parsed = ReadNumber(text.toStdString(), 0, 65535);
        QCOMPARE(parsed.error, error);
        if (error == NumberError::None)
            QCOMPARE(parsed.value, 3);
    }

    void rangeMessage()
    {
        QCOMPARE(QString::fromStdString(RangeMessage(0, 65535)), "请输入 0 到 65535 之间的数值");
        QCOMPARE(QString::fromStdString(RangeMessage(-32768, 32767)), "请输入 -32768 到 32767 之间的数值");
    }

    void encodings_data()
    {
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<QString>("expected");
        QTest::newRow("index") << hex(IndexValue(3)) << "00 03";
        // 300 / 256 is 1 with remainder 44, which is 0x2C.
        QTest::newRow("quotient-remainder 300") << hex(QuotientRemainderValue(300)) << "01 2C";
        QTest::newRow("quotient-remainder 65535") << hex(QuotientRemainderValue(65535)) << "FF FF";
        // The quotient is 256, whose low byte is 00, so the value wraps to zero.
        QTest::newRow("quotient-remainder 65536") << hex(QuotientRemainderValue(65536)) << "00 00";
        // Division cuts towards zero: the quotient is 0 and the remainder -1, giving 00 FF where
        // two's complement would give FF FF. For -300 they are -1 and -44, giving FF D4.
        QTest::newRow("quotient-remainder -1") << hex(QuotientRemainderValue(-1)) << "00 FF";
        QTest::newRow("quotient-remainder -300") << hex(QuotientRemainderValue(-300)) << "FF D4";
        QTest::newRow("signed -5") << hex(SignedValue(-5)) << "FF FB";
        QTest::newRow("signed 100") << hex(SignedValue(100)) << "00 64";
        QTest::newRow("signed top") << hex(SignedValue(32767)) << "7F FF";
        QTest::newRow("signed bottom") << hex(SignedValue(-32768)) << "80 00";
        QTest::newRow("whole 4") << hex(WholeValue(4)) << "00 04";
        QTest::newRow("whole 65535") << hex(WholeValue(65535)) << "FF FF";
        QTest::newRow("rate 9600") << hex(RateValue(9600)) << "00 00 25 80";
        // A rate takes four bytes, high byte first, since 115200 (0x1C200) does not fit in 16
        // bits.
        QTest::newRow("rate 115200") << hex(RateValue(115200)) << "00 01 C2 00";
        QTest::newRow("rate 2000000") << hex(RateValue(2000000)) << "00 1E 84 80";
        QTest::newRow("address 0") << QString::fromStdString(HexByte(AddressByte(0))) << "00";
        QTest::newRow("address 171") << QString::fromStdString(HexByte(AddressByte(171))) << "AB";
        QTest::newRow("address 256") << QString::fromStdString(HexByte(AddressByte(256))) << "00";
        // The low byte is kept: 300 - 256 is 44, or 0x2C, and -1 becomes FF.
        QTest::newRow("address 300") << QString::fromStdString(HexByte(AddressByte(300))) << "2C";
        QTest::newRow("address -1") << QString::fromStdString(HexByte(AddressByte(-1))) << "FF";
    }
    void encodings()
    {
        QFETCH(QString, encoded);
        QFETCH(QString, expected);
        QCOMPARE(encoded, expected);
    }
};

QTEST_APPLESS_MAIN(TestCommandCatalogue)
#include "tst_commandcatalogue.moc"
