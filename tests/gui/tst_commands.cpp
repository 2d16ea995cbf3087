#include "frametext.h"
#include "windowcontrols.h"
#include "windowfixture.h"

#include <windowkit/product.h>
#include <protocol/framecodec.h>

#include <QLineEdit>

#include <QtTest>

namespace {

constexpr std::int32_t Untouched = 77; // a request kind no command sets

// Joins with single spaces, so the result can follow a frame's header as it stands: times("00 02",
// 3) gives "00 02 00 02 00 02".
QString times(const QString& part, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << part;
    return parts.join(' ');
}

// The rows leave the CRC out and this adds it: "00 03 00 0C 00 01" becomes "00 03 00 0C 00 01 45
// D8". When BuildFrame yields nothing, the marker text makes the comparison fail readably instead
// of dereferencing an empty result.
QString withCrc(const QString& frameText)
{
    const auto frame = Module1::BuildFrame(frameText.toStdString());
    return frame ? Hex(*frame) : QStringLiteral("<no frame>");
}

// An emptied control: "list" (no entry) or "textBox=text" (the text it gets); "" for none.
void fillBeforeClick(const WindowFixture& f, const QString& emptied)
{
    if (emptied.isEmpty())
        return;
    // The part before the first '=', or the whole text without one, so "bt" and "TC=" both yield a
    // control name.
    const QString name = emptied.section('=', 0, 0);
    if (auto* list = child<QComboBox>(*f.window, name))
        list->setCurrentIndex(0);
    // "123" differs from the texts the rows expect after the click, so a box that was never
    // emptied is noticed.
    if (auto* textBox = child<QLineEdit>(*f.window, name))
        textBox->setText(QStringLiteral("123"));
}

// Counterpart of fillBeforeClick: an emptied list has no current entry (-1), an emptied box holds
// exactly what follows the '='. For "random_ID= " that is one space, not an empty text.
bool isEmptied(const WindowFixture& f, const QString& emptied)
{
    if (emptied.isEmpty())
        return true;
    const QString name = emptied.section('=', 0, 0);
    if (auto* list = child<QComboBox>(*f.window, name))
        return list->currentIndex() == -1;
    if (auto* textBox = child<QLineEdit>(*f.window, name))
        return textBox->text() == emptied.section('=', 1);
    // A name that fits neither a list nor a text box fails the row, so a misspelt control cannot
    // pass unnoticed.
    return false;
}

QStringList texts(const std::vector<Messages::Message>& messages)
{
    QStringList result;
    for (const auto& m : messages)
        result << m.text;
    return result;
}

} // namespace

class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    // Every command, channel "主口2" unless its setup names another.
    void frames_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("emptied");
        QTest::addColumn<QString>("frame");

        const QStringList none;
        // Taking kind as an int parameter matters: QtTest requires the streamed value to have the
        // column's type, which is int.
        auto row = [](const char* name, const char* button, const QStringList& setup, int kind,
                      const char* emptied, const QString& frame) {
            QTest::newRow(name) << button << setup << kind << emptied << frame;
        };
        row("enter setup", "Command12", none, ReqWrite, "", "00 06 00 00 00 01");
        // The device address is the first byte of the frame. Address 256 in the next row is 100 in
        // hex, and its last two digits give 00.
        row("enter setup, address 1", "Command12", {"Slaveaddr=1"}, ReqWrite, "", "01 06 00 00 00 01");
        row("address 256 keeps last two hex digits", "Command12", {"Slaveaddr=256"}, ReqWrite, "", "00 06 00 00 00 01");
        row("read work mode", "Command25", none, ReqWorkMode, "work_mode", "00 03 00 33 00 01");
        row("set work mode", "Command28", {"work_mode=收完再发"}, ReqWrite, "", "00 06 00 33 00 01");
        row("read slave time-out", "Command10", none, ReqSlaveTimeout, "tadjust=", "00 03 00 32 00 01");
        // Negative values travel as 16-bit two's complement: -5 is FF FB, and -32768 is 80 00.
        row("set slave time-out -5", "Command9", {"tadjust=-5"}, ReqWrite, "", "00 06 00 32 FF FB");
        row("set slave time-out top", "Command9", {"tadjust=32767"}, ReqWrite, "", "00 06 00 32 7F FF");
        row("set slave time-out bottom", "Command9", {"tadjust=-32768"}, ReqWrite, "", "00 06 00 32 80 00");
        // A fraction becomes a whole number, with a half going to the even neighbour: 2.5 is sent
        // as 2 here, and 3.5 as 4 in the overflow time row.
        row("set slave time-out 2.5", "Command9", {"tadjust=2.5"}, ReqWrite, "", "00 06 00 32 00 02");
        row("set slave time-out full-width", "Command9", {"tadjust=－５"}, ReqWrite, "", "00 06 00 32 FF FB");
        row("read real-time temperature", "Command8", none, ReqRealTemp, "TC=", "00 03 00 00 00 01");
        row("read module temperature", "Command11", none, ReqModuleTemp, "Module_T=", "00 03 00 05 00 01");
        row("auto-send on", "Command19", none, ReqWrite, "", "00 06 00 0A 00 01");
        row("auto-send off", "Command22", none, ReqWrite, "", "00 06 00 0A 00 00");
        row("read auto-send state", "Command2", none, ReqAutoSendState, "", "00 03 00 0A 00 01");
        row("read auto-send interval", "Command26", none, ReqAutoSendInterval, "", "00 03 00 0B 00 01");
        row("set auto-send interval default", "Command27", none, ReqWrite, "", "00 06 00 0B 00 0A");
        row("set auto-send interval top", "Command27", {"SNEDTIME=65535"}, ReqWrite, "", "00 06 00 0B FF FF");
        row("read auto-send protocol", "Command24", none, ReqAutoSendProtocol, "", "00 03 00 0C 00 01");
        row("set auto-send protocol", "Command3", {"protocol=协议2"}, ReqWrite, "", "00 06 00 0C 00 01");
        row("read id", "Command36", none, ReqDeviceId, "random_ID= ", "00 03 00 21 00 01");
        // Registers of one channel are the setting's first register plus the channel's place in
        // the list. 主口2 has index 2, so stop bits are at 0A + 2 = 0C, parity at 14 + 2 = 16 and
        // byte length at 1E + 2 = 20.
        row("read stop bits", "Command65", none, ReqStopBits, "usart_stop", "00 03 00 0C 00 01");
        // The value sent is the entry's index, not its text: "2.0" is the third entry, hence 00
        // 02.
        row("set stop bits", "Command64", {"usart_stop=2.0"}, ReqWrite, "", "00 06 00 0C 00 02");
        row("read parity", "Command55", none, ReqParity, "usart_PS", "00 03 00 16 00 01");
        row("set parity", "Command60", {"usart_PS=EVEN"}, ReqWrite, "", "00 06 00 16 00 02");
        row("read byte length", "Command35", none, ReqByteLength, "BitLength", "00 03 00 20 00 01");
        row("set byte length", "Command34", {"BitLength=7b"}, ReqWrite, "", "00 06 00 20 00 01");
        row("read overflow time", "Command20", none, ReqOverflowTime, "OverTimer=", "00 03 00 2A 00 01");
        row("set overflow time", "Command21", {"OverTimer=300"}, ReqWrite, "", "00 06 00 2A 01 2C");
        row("set overflow time 3.5", "Command21", {"OverTimer=3.5"}, ReqWrite, "", "00 06 00 2A 00 04");
        // The setup's CHn is listed after the default 主口2 that frames() puts in front, and the
        // later one must win: the slave port has index 0 and so register 28.
        row("set overflow time top, slave port", "Command21", {"CHn=从机口", "OverTimer=65535"}, ReqWrite, "",
            "00 06 00 28 FF FF");
        // A baud rate fills two registers, so channels are two apart: 3C + 2 * 2 = 40 for 主口2, and
        // 3C + 2 * 5 = 46 for 主口5.
        row("read baud", "Command7", none, ReqBaud, "bt", "00 03 00 40 00 02");
        // Function 10 writes 2 registers in 4 bytes, high word first: 115200 is 0001C200.
        row("set baud", "Command6", {"bt=115200"}, ReqWrite, "", "00 10 00 40 00 02 04 00 01 C2 00");
        row("set baud 2000000, master 5", "Command6", {"CHn=主口5", "bt=2000000"}, ReqWrite, "",
            "00 10 00 46 00 02 04 00 1E 84 80");
        row("set baud 57600 shows and sends 38400", "Command6", {"bt=57600"}, ReqWrite, "",
            "00 10 00 40 00 02 04 00 00 96 00");
        // An ALL SET command writes the six channels in one frame from the slave port's register:
        // 00 06 registers, 0C data bytes, then the value six times. Baud needs 0C registers and 18
        // bytes.
        row("all stop bits", "Command14", {"usart_stop=2.0"}, ReqWrite, "",
            "00 10 00 0A 00 06 0C " + times("00 02", 6));
        row("all parity", "Command15", {"usart_PS=ODD"}, ReqWrite, "", "00 10 00 14 00 06 0C " + times("00 01", 6));
        row("all byte length", "Command16", {"BitLength=8b"}, ReqWrite, "",
            "00 10 00 1E 00 06 0C " + times("00 00", 6));
        row("all overflow time", "Command17", {"OverTimer=4"}, ReqWrite, "",
            "00 10 00 28 00 06 0C " + times("00 04", 6));
        row("all overflow time top", "Command17", {"OverTimer=65535"}, ReqWrite, "",
            "00 10 00 28 00 06 0C " + times("FF FF", 6));
        row("all baud", "Command13", {"bt=9600"}, ReqWrite, "", "00 10 00 3C 00 0C 18 " + times("00 00 25 80", 6));
    }
    void frames()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, setup);
        QFETCH(int, kind);
        QFETCH(QString, emptied);
        QFETCH(QString, frame);
        WindowFixture f;
        f.OpenPort();
        fillBeforeClick(f, emptied);
        QVERIFY(apply(*f.window, QStringList{"CHn=主口2"} + setup));
        // Set after the setup and just before the click, so a kind found afterwards comes from the
        // button.
        f.window->RequestKind = Untouched;
        const QString before = f.window->MonitorText();

        click(*f.window, button);

        QCOMPARE(texts(f.messages), QStringList());
        // A failed QCOMPARE leaves the test, so written[0] below is not read when nothing was
        // sent.
        QCOMPARE(f.serial.written.size(), std::size_t(1));
        QCOMPARE(Hex(f.serial.written[0]), withCrc(frame));
        QCOMPARE(f.window->MonitorText(), before + "发送: \r\n" + withCrc(frame) + "\r\n");
        QCOMPARE(f.window->RequestKind, kind);
        QVERIFY(isEmptied(f, emptied));
    }

    // The same frame, CRC included, goes out for two different meanings of register 0x000C.
    void stopBitsOfChannel2AndAutoSendProtocolShareAFrame()
    {
        // The bytes do not tell the two reads apart, so the request kind has to: frames_data
        // expects ReqStopBits for one and ReqAutoSendProtocol for the other.
        WindowFixture f;
        f.OpenPort();
        QVERIFY(apply(*f.window, {"CHn=主口2"}));
        click(*f.window, "Command65");
        click(*f.window, "Command24");
        QCOMPARE(f.serial.written.size(), std::size_t(2));
        QCOMPARE(Hex(f.serial.written[0]), QStringLiteral("00 03 00 0C 00 01 45 D8"));
        QCOMPARE(Hex(f.serial.written[1]), QStringLiteral("00 03 00 0C 00 01 45 D8"));
    }

    // A failed check: its message alone, nothing sent; only the row's early step has happened.
    void checks_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("emptiedBefore");

        const QString channel = "请先选择通道\r\n";
        // With the parameter missing too, the channel is still the first complaint.
        for (const char* button : {"Command65", "Command64", "Command55", "Command60", "Command35", "Command34",
                                   "Command21", "Command6"}) {
            // The setup is empty, so neither a channel nor a parameter is chosen.
            QTest::addRow("%s without channel", button) << button << QStringList() << channel << Untouched << "";
        }
        // Here the control is emptied before the channel is checked, so it ends up empty although
        // the command is refused.
        QTest::newRow("read overflow time empties it first")
            << "Command20" << QStringList{"OverTimer=3"} << channel << Untouched << "OverTimer=";
        QTest::newRow("read baud clears bt first") << "Command7" << QStringList{"bt=9600"} << channel << Untouched << "bt";
        // Here the kind is already ReqWrite when the missing baud rate is noticed; the other rows
        // expect the marker to survive.
        QTest::newRow("all baud sets the request kind first")
            << "Command13" << QStringList{"CHn=主口2"} << "请先选择\r\n" << int(ReqWrite) << "";

        // For checks that come before any side effect: the kind stays Untouched and no control is
        // emptied.
        auto row = [](const char* name, const char* button, const QStringList& setup, const char* message) {
            QTest::newRow(name) << button << setup << QString::fromUtf8(message) << Untouched << "";
        };
        row("set stop bits", "Command64", {"CHn=主口2"}, "请先选择参数\r\n");
        row("set parity", "Command60", {"CHn=主口2"}, "请先选择参数\r\n");
        row("set baud", "Command6", {"CHn=主口2"}, "请先选择参数\r\n");
        row("set byte length", "Command34", {"CHn=主口2"}, "请先选择\r\n");
        row("set overflow time", "Command21", {"CHn=主口2", "OverTimer="}, "请先输入参数\r\n");
        row("set work mode", "Command28", {}, "请先选择\r\n");
        // The box starts with "0", so the setup has to clear it to reach the check for an empty
        // value.
        row("set slave time-out", "Command9", {"tadjust="}, "请先输入参数\r\n");
        row("set auto-send protocol", "Command3", {}, "请先选择\r\n");
        row("all stop bits", "Command14", {}, "请先选择\r\n");
        row("all parity", "Command15", {}, "请先选择\r\n");
        row("all byte length", "Command16", {}, "请先选择\r\n");
        row("all overflow time", "Command17", {"OverTimer="}, "请先输入\r\n");
    }
    void checks()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, setup);
        QFETCH(QString, message);
        QFETCH(int, kind);
        QFETCH(QString, emptiedBefore);
        WindowFixture f;
        f.OpenPort();
        QVERIFY(apply(*f.window, setup));
        f.window->RequestKind = Untouched;
        const QString before = f.window->MonitorText();

        click(*f.window, button);

        QCOMPARE(texts(f.messages), QStringList{message});
        QCOMPARE(f.messages[0].icon, QMessageBox::NoIcon);
        QCOMPARE(f.messages[0].title, QString::fromUtf8(Product::ApplicationTitle));
        QVERIFY(f.serial.written.empty());
        QCOMPARE(f.window->MonitorText(), before);
        QCOMPARE(f.window->RequestKind, kind);
        QVERIFY(isEmptied(f, emptiedBefore));
    }

    // A value that does not fit its register is refused with the range, never wrapped.
    void badNumbers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");

        const QString unsignedRange = "请输入 0 到 65535 之间的数值\r\n";
        // emptyMessage is the button's own complaint about an empty box; nullptr means an empty
        // box gets the range message like any other bad text.
        const struct
        {
            const char* button;
            const char* box;
            const char* emptyMessage;
        } registers[] = {
            {"Command21", "OverTimer", "请先输入参数\r\n"},
            {"Command27", "SNEDTIME", nullptr},
            {"Command17", "OverTimer", "请先输入\r\n"},
        };
        for (const auto& r : registers) {
            // Blanks alone count as a bad number, not as empty. Exponents and hex are refused, and
            // so is 65535.5, though a fraction as such is accepted (3.5 in frames_data).
            for (const char* text :
                 {"", "   ", "abc", "1e3", "12abc", "99999999999", "65536", "-1", "0x10", "65535.5"}) {
                const bool empty = *text == '\0';
                QTest::addRow("%s '%s'", r.button, text)
                    << r.button << r.box << text
                    << (empty && r.emptyMessage ? QString::fromUtf8(r.emptyMessage) : unsignedRange);
            }
        }
        const QString signedRange = "请输入 -32768 到 32767 之间的数值\r\n";
        // The empty text is absent because Command9 answers it with another message, which
        // checks_data covers.
        for (const char* text : {"   ", "abc", "32768", "-32769", "99999999999", "0x10"})
            QTest::addRow("Command9 '%s'", text) << "Command9" << "tadjust" << text << signedRange;
        QTest::newRow("address not a number") << "Command12" << "Slaveaddr" << "abc"
                                              << "请输入 0 到 255 之间的设备地址\r\n";
    }
    void badNumbers()
    {
        QFETCH(QString, button);
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        WindowFixture f;
        f.OpenPort();
        // The channel is chosen so that buttons which need one get as far as checking the number.
        QVERIFY(apply(*f.window, {"CHn=主口2", box + "=" + text}));
        const QString before = f.window->MonitorText();

        click(*f.window, button);

        QCOMPARE(texts(f.messages), QStringList{message});
        QCOMPARE(f.messages[0].icon, QMessageBox::NoIcon);
        QVERIFY(f.serial.written.empty());
        QCOMPARE(f.window->MonitorText(), before);
        // The refused text stays in the box as typed.
        QCOMPARE(child<QLineEdit>(*f.window, box)->text(), text);
    }

    // With the port closed the send path says so; the row's request kind and emptied control stay.
    void portClosed_data() { frames_data(); }
    // The frame column is not fetched, since nothing may be sent. The kind and the emptied control
    // are compared as in frames(): both change before the send path finds the port closed.
    void portClosed()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, setup);
        QFETCH(int, kind);
        QFETCH(QString, emptied);
        WindowFixture f;
        fillBeforeClick(f, emptied);
        QVERIFY(apply(*f.window, QStringList{"CHn=主口2"} + setup));
        f.window->RequestKind = Untouched;
        const QString before = f.window->MonitorText();

        click(*f.window, button);

        QCOMPARE(texts(f.messages), QStringList{"串口未打开!"});
        // Looks at the recorded calls, so even an attempted write fails the row.
        QVERIFY(f.serial.CallsOf("sio_write").empty());
        QCOMPARE(f.window->MonitorText(), before);
        QCOMPARE(f.window->RequestKind, kind);
        QVERIFY(isEmptied(f, emptied));
    }
};

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
