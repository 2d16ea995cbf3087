/*
 * Checks how a Modbus reply, together with the kind of request it answers, turns into updates for
 * named controls. Rows give replies as hex text, and the decoded updates are flattened into short
 * strings, so one comparison covers target, action and value. Decode also takes a float that it
 * may read and overwrite, which lets a value survive from one reply to the next; the tables state
 * it before and after. Exception replies, the names of exception codes and the formatting of
 * tenths have tests of their own.
 */
#include "frametext.h"

#include <protocol/modbus.h>
#include <protocol/replydecoder.h>
#include <protocol/requestkind.h>
#include <text/numbertext.h>

#include <QtTest>

using Module1::ByteArray;
using ReplyDecoder::ControlUpdate;

namespace {

QString TargetName(ReplyDecoder::Target target)
{
    // Indexed by the numeric value of Target, so the order must follow that enum exactly. A value
    // added there needs its name at the same position here, or later names shift and the cast can
    // run past the end.
    static const char* const names[] = {"None",     "Slaveaddr", "CHn",       "bt",       "OverTimer", "usart_stop",
                                        "BitLength", "usart_PS", "work_mode", "tadjust",  "TC",        "Module_T",
                                        "random_ID", "protocol", "SNEDTIME",  "autosenden"};
    return QString::fromLatin1(names[static_cast<int>(target)]);
}

// One update as "control action value", e.g. "TC text 25.3", "usart_stop index 2", "bt entry 9600".
QString Describe(const ControlUpdate& update)
{
    const QString name = TargetName(update.target);
    // There is no default label, so a compiler can warn when an action is added without a case. A
    // value outside the cases ends at the "?" below, which matches no row.
    switch (update.action) {
    case ControlUpdate::Action::SetText:
        return name + " text " + QString::fromStdString(update.text);
    case ControlUpdate::Action::SelectIndex:
        return name + " index " + QString::number(update.index);
    case ControlUpdate::Action::SelectEntry:
        return name + " entry " + QString::fromStdString(update.text);
    case ControlUpdate::Action::SetFill:
        return name + " fill " + QString::number(update.colour);
    }
    return name + " ?";
}

// No updates give an empty string; this is how the rows say that a reply shows nothing.
QString Describe(const std::vector<ControlUpdate>& updates)
{
    QStringList parts;
    for (const auto& update : updates)
        parts << Describe(update);
    return parts.join("; ");
}

} // namespace

class TestReplyDecoder : public QObject
{
    Q_OBJECT

private slots:
    void decodesByKind_data()
    {
        // Kept as int because one row passes a kind for which there is no request constant.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reply"); // without CRC
        QTest::addColumn<float>("before");  // DecodedValue left by an earlier reply
        QTest::addColumn<QString>("shown");
        QTest::addColumn<float>("after");

        // clang-format off
        QTest::newRow("temperature 25.3")        << int(ReqRealTemp) << "00 03 02 00 FD" << 0.0F << "TC text 25.3" << 253.0F;
        // The register is a signed 16-bit count of tenths: FF FB is -5, shown as -0.5. The kept
        // value stays in tenths, hence -5 and not -0.5 in the last column.
        QTest::newRow("temperature -0.5")        << int(ReqRealTemp) << "00 03 02 FF FB" << 0.0F << "TC text -0.5" << -5.0F;
        QTest::newRow("temperature whole")       << int(ReqRealTemp) << "00 03 02 00 78" << 0.0F << "TC text 12" << 120.0F;
        // F8 00 is -2048, which is shown as an error word instead of -204.8. The number itself is
        // still kept, so a later short reply shows the error again.
        QTest::newRow("temperature error mark")  << int(ReqRealTemp) << "00 03 02 F8 00" << 0.0F << "TC text 错误" << -2048.0F;
        // Only exactly -2048 is the error mark; -32768 lies below it and is still shown as a
        // temperature.
        QTest::newRow("temperature lowest")      << int(ReqRealTemp) << "00 03 02 80 00" << 0.0F << "TC text -3276.8" << -32768.0F;
        QTest::newRow("module temperature")      << int(ReqModuleTemp) << "00 03 02 00 FD" << 0.0F << "Module_T text 25.3" << 253.0F;
        // One byte plus the two CRC bytes makes the 3 in the row's name. That is too short for a
        // register, so the value kept from before is shown again and left unchanged.
        QTest::newRow("3 bytes: previous value") << int(ReqRealTemp) << "00" << -5.0F << "TC text -0.5" << -5.0F;
        QTest::newRow("4 bytes: previous error") << int(ReqModuleTemp) << "00 03" << -2048.0F << "Module_T text 错误" << -2048.0F;
        QTest::newRow("slave time-out -5")       << int(ReqSlaveTimeout) << "00 03 02 FF FB" << 0.0F << "tadjust text -5" << -5.0F;
        QTest::newRow("slave time-out highest")  << int(ReqSlaveTimeout) << "00 03 02 7F FF" << 0.0F << "tadjust text 32767" << 32767.0F;
        // The same short-reply fallback as for temperatures, but the value is shown as a whole
        // number and -2048 has no special meaning.
        QTest::newRow("slave time-out short: no error test") << int(ReqSlaveTimeout) << "00 03" << -2048.0F << "tadjust text -2048" << -2048.0F;
        QTest::newRow("auto-send off")           << int(ReqAutoSendState) << "00 03 02 00 00" << 0.0F << "autosenden fill 0" << 0.0F;
        QTest::newRow("auto-send on: red")       << int(ReqAutoSendState) << "00 03 02 00 01" << 0.0F << "autosenden fill 255" << 0.0F;
        // The fill is the register times 255: 0 gives 0, 1 gives 255 (red), 2 gives 510. The value
        // is not limited to on and off.
        QTest::newRow("auto-send 2")             << int(ReqAutoSendState) << "00 03 02 00 02" << 0.0F << "autosenden fill 510" << 0.0F;
        // Unlike temperatures, a short reply here produces no update at all; there is no earlier
        // state to fall back on.
        QTest::newRow("auto-send short")         << int(ReqAutoSendState) << "00 03" << 0.0F << "" << 0.0F;
        QTest::newRow("protocol 2")              << int(ReqAutoSendProtocol) << "00 03 02 00 01" << 0.0F << "protocol index 1" << 0.0F;
        QTest::newRow("protocol refuses 2")      << int(ReqAutoSendProtocol) << "00 03 02 00 02" << 0.0F << "" << 0.0F;
        // 01 0A would be 266 as a full register; only 0A, 10, is shown. The overflow time below
        // does use both bytes: 01 2C gives 300.
        QTest::newRow("interval: low byte only") << int(ReqAutoSendInterval) << "00 03 02 01 0A" << 0.0F << "SNEDTIME text 10" << 0.0F;
        QTest::newRow("device id unsigned")      << int(ReqDeviceId) << "00 03 02 FF FF" << 0.0F << "random_ID text 65535" << 0.0F;
        QTest::newRow("work mode 1")             << int(ReqWorkMode) << "00 03 02 00 01" << 0.0F << "work_mode index 1" << 0.0F;
        QTest::newRow("work mode refuses 2")     << int(ReqWorkMode) << "00 03 02 00 02" << 0.0F << "" << 0.0F;
        // The rate spans two registers, high word first: 00 00 25 80 is 9600. The 2000000 row
        // needs the upper word, as 00 1E 84 80 does not fit in 16 bits.
        QTest::newRow("baud 9600")               << int(ReqBaud) << "00 03 04 00 00 25 80" << 0.0F << "bt entry 9600" << 0.0F;
        QTest::newRow("baud 57600")              << int(ReqBaud) << "00 03 04 00 00 E1 00" << 0.0F << "bt entry 57600" << 0.0F;
        QTest::newRow("baud 2000000")            << int(ReqBaud) << "00 03 04 00 1E 84 80" << 0.0F << "bt entry 2000000" << 0.0F;
        // Four bytes plus CRC make six, not enough for a 32-bit rate, so nothing is selected.
        QTest::newRow("baud from 6 bytes")       << int(ReqBaud) << "00 03 02 00" << 0.0F << "" << 0.0F;
        QTest::newRow("overflow time 4")         << int(ReqOverflowTime) << "00 03 02 00 04" << 0.0F << "OverTimer text 4" << 0.0F;
        QTest::newRow("overflow time 300")       << int(ReqOverflowTime) << "00 03 02 01 2C" << 0.0F << "OverTimer text 300" << 0.0F;
        QTest::newRow("overflow time short")     << int(ReqOverflowTime) << "00 03" << 0.0F << "" << 0.0F;
        QTest::newRow("byte length 5b")          << int(ReqByteLength) << "00 03 02 00 03" << 0.0F << "BitLength index 3" << 0.0F;
        QTest::newRow("byte length refuses 4")   << int(ReqByteLength) << "00 03 02 00 04" << 0.0F << "" << 0.0F;
        QTest::newRow("stop bits 2.0")           << int(ReqStopBits) << "00 03 02 00 02" << 0.0F << "usart_stop index 2" << 0.0F;
        QTest::newRow("stop bits refuses 7")     << int(ReqStopBits) << "00 03 02 00 07" << 0.0F << "" << 0.0F;
        // 01 03 selects index 3, because just the low byte is looked at. The limit is then tested
        // on that byte, which is why 7 is refused above.
        QTest::newRow("index ignores high byte") << int(ReqStopBits) << "00 03 02 01 03" << 0.0F << "usart_stop index 3" << 0.0F;
        QTest::newRow("parity EVEN")             << int(ReqParity) << "00 03 02 00 02" << 0.0F << "usart_PS index 2" << 0.0F;
        QTest::newRow("parity refuses 3")        << int(ReqParity) << "00 03 02 00 03" << 0.0F << "" << 0.0F;
        // The kept value starts at 7 rather than 0, so a decoder that wrongly cleared it would be
        // noticed.
        QTest::newRow("write echo")              << int(ReqWrite) << "00 06 00 33 00 01" << 7.0F << "" << 7.0F;
        QTest::newRow("kind no command sets")    << 4 << "00 03 02 00 FD" << 7.0F << "" << 7.0F;
        // clang-format on
    }
    void decodesByKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, reply);
        QFETCH(float, before);
        QFETCH(QString, shown);
        QFETCH(float, after);

        float decodedValue = before;
        // The byte array made by toLatin1() lives until the end of this statement, so the pointer
        // taken from it stays valid while Frame and Decode run.
        const auto decoded = ReplyDecoder::Decode(kind, Frame(reply.toLatin1().constData()), decodedValue);
        QCOMPARE(Describe(decoded.updates), shown);
        QCOMPARE(decodedValue, after);
        QVERIFY(!decoded.exception);
    }

    // An exception reply carries no register value, whatever was asked: nothing is shown, the kept
    // value stays, and the exception is named.
    void namesExceptionsWithoutDecoding_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("line");
        // 00 83 02 91 31: its CRC bytes sit where a register value would be.
        QTest::newRow("read, bad address") << int(ReqRealTemp) << "00 83 02"
                                           << "异常响应: 功能码 03, 异常码 02 (非法数据地址)";
        QTest::newRow("write, bad function") << int(ReqWrite) << "00 86 01" << "异常响应: 功能码 06, 异常码 01 (非法功能)";
        // The function code is the second byte without its top bit: 90 becomes 10. Both codes are
        // printed in hex, so this 10 is sixteen in decimal.
        QTest::newRow("write several, busy") << int(ReqStopBits) << "00 90 06"
                                             << "异常响应: 功能码 10, 异常码 06 (从站设备忙)";
        QTest::newRow("code 09 has no name") << int(ReqBaud) << "00 83 09" << "异常响应: 功能码 03, 异常码 09 (未知异常)";
        // When the reply ends after the function byte, the line says that no code was given; the
        // CRC must not be read as one.
        QTest::newRow("no exception code") << int(ReqSlaveTimeout) << "00 83" << "异常响应: 功能码 03, 无异常码";
    }
    void namesExceptionsWithoutDecoding()
    {
        QFETCH(int, kind);
        QFETCH(QString, reply);
        QFETCH(QString, line);

        // Any value that no row could produce by accident will do; it must come back untouched.
        float decodedValue = 42.0F;
        const auto decoded = ReplyDecoder::Decode(kind, Frame(reply.toLatin1().constData()), decodedValue);
        QVERIFY(decoded.updates.empty());
        QCOMPARE(decodedValue, 42.0F);
        // Must stay ahead of the next line: it ends the test when there is no exception, before
        // the optional is dereferenced.
        QVERIFY(decoded.exception.has_value());
        QCOMPARE(QString::fromStdString(ReplyDecoder::ExceptionLine(*decoded.exception)), line);
    }

    void exceptionNames_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("01") << 0x01 << "非法功能";
        QTest::newRow("02") << 0x02 << "非法数据地址";
        QTest::newRow("03") << 0x03 << "非法数据值";
        QTest::newRow("04") << 0x04 << "从站设备故障";
        QTest::newRow("05") << 0x05 << "确认";
        QTest::newRow("06") << 0x06 << "从站设备忙";
        QTest::newRow("07") << 0x07 << "否定确认";
        QTest::newRow("08") << 0x08 << "存储奇偶性差错";
        // A gap inside the named range: 08 and 0A have names, 09 does not. The rows 00, 0C and FF
        // check the values outside the range, which must also give the fallback text.
        QTest::newRow("09") << 0x09 << "未知异常";
        QTest::newRow("0A") << 0x0A << "网关路径不可用";
        QTest::newRow("0B") << 0x0B << "网关目标设备无响应";
        QTest::newRow("00") << 0x00 << "未知异常";
        QTest::newRow("0C") << 0x0C << "未知异常";
        QTest::newRow("FF") << 0xFF << "未知异常";
    }
    void exceptionNames()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(QString::fromStdString(ModbusExceptionName(static_cast<std::uint8_t>(code))), name);
    }

    // Tenths are written without a trailing ".0", so -20 gives "-2". The -1 row guards the sign:
    // -1 / 10 is 0 in integer division, so the minus would be lost if it were taken from the whole
    // part.
    void tenthsText_data()
    {
        QTest::addColumn<int>("tenths");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "0";
        QTest::newRow("one tenth") << 1 << "0.1";
        QTest::newRow("minus one tenth") << -1 << "-0.1";
        QTest::newRow("minus whole") << -20 << "-2";
        QTest::newRow("highest") << 32767 << "3276.7";
    }
    void tenthsText()
    {
        QFETCH(int, tenths);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(NumberText::TenthsText(tenths)), text);
    }
};

// No application object is created, since these tests call plain functions and need no event loop.
// As the class is defined in this source file, its .moc has to be included below.
QTEST_APPLESS_MAIN(TestReplyDecoder)
#include "tst_replydecoder.moc"
