// The window in English: what the operator reads when a command is sent, a reply decoded, a check fails
// and a scan runs; the splash window's line. How the language is chosen: unit/tst_languages.

#include "windowfixture.h"

#include <app/frmsplash.h>
#include <app/translations.h>
#include <scan/ccomm.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

namespace {

QString Lines(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// What the monitor gained since `before` (the whole text when it was rewritten instead).
QString Gained(const QString& before, const QString& now)
{
    return now.startsWith(before) ? now.mid(before.size()) : now;
}

Module1::ByteArray Bytes(const char* hex)
{
    return Module1::GetByteArrForHexString(hex, " ").value_or(Module1::ByteArray{});
}

// A window whose port COM1 is open, with time and the reply timer driven by hand.
struct OpenWindow : WindowFixture
{
    OpenWindow() { OpenPort(); }

    // A reply comes in and its quiet time passes; then the reply timer's tick hands it to the decoder.
    void Reply(const char* hex)
    {
        serial.Serve(Bytes(hex));
        window->Comm()->oTimer_Timer();
        clock.Elapse(150);
        window->Comm()->oTimer_Timer();
        QVERIFY(window->ReplyTimer()->isActive());
        window->Timer1_Timer();
    }

    void ChooseChannel(int index) { child<QComboBox>("CHn")->setCurrentIndex(index); }
};

} // namespace

class TestEnglish : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const Languages::Language* english = Languages::Find("en");
        QVERIFY(english);
        QVERIFY(Translations::InstallProgramTranslation(*english));
    }

    // A Read of the stop bits of the slave port: its frame as sent, the reply as received, the value.
    void sendAndRead()
    {
        OpenWindow f;
        f.ChooseChannel(0);
        QCOMPARE(f.child<QComboBox>("CHn")->currentText(), QStringLiteral("Slave port"));
        const QString before = f.window->MonitorText();

        f.child<QPushButton>("Command65")->click();
        f.Reply("00 03 02 00 02 04 45");

        QCOMPARE(Gained(before, f.window->MonitorText()),
                 Lines({"Sent: ", "00 03 00 0A 00 01 A5 D9", "Received: ", "00 03 02 00 02 04 45"}));
        QCOMPARE(f.child<QComboBox>("usart_stop")->currentText(), QStringLiteral("2.0"));
        QVERIFY(f.messages.empty());
    }

    void decodedTexts_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("extraLine");
        QTest::newRow("temperature error mark") << "Command8" << "00 03 02 F8 00 C6 44" << "Error" << "";
        QTest::newRow("exception with its name")
            << "Command8" << "00 83 02 91 31" << ""
            << "Exception reply: function code 03, exception code 02 (illegal data address)";
        QTest::newRow("exception without a name")
            << "Command8" << "00 83 0C 10 F5" << ""
            << "Exception reply: function code 03, exception code 0C (unknown exception)";
    }

    // The decoder's own words come out in English too.
    void decodedTexts()
    {
        QFETCH(QString, button);
        QFETCH(QString, reply);
        QFETCH(QString, shown);
        QFETCH(QString, extraLine);
        OpenWindow f;
        f.child<QPushButton>(button.toLatin1().constData())->click();
        const QString before = f.window->MonitorText();
        f.Reply(reply.toLatin1().constData());

        QCOMPARE(f.child<QLineEdit>("TC")->text(), shown);
        QStringList lines{"Received: ", reply};
        if (!extraLine.isEmpty())
            lines << extraLine;
        QCOMPARE(Gained(before, f.window->MonitorText()), Lines(lines));
    }

    void messages_data()
    {
        QTest::addColumn<bool>("portOpen");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("overflowTime");
        QTest::addColumn<QString>("text");
        QTest::newRow("no channel") << true << -1 << "Command65" << "" << "Choose a channel first\r\n";
        QTest::newRow("no setting") << true << 0 << "Command64" << "" << "Choose a setting first\r\n";
        QTest::newRow("no entry for ALL SET") << true << -1 << "Command14" << "" << "Make a choice first\r\n";
        QTest::newRow("empty value") << true << 0 << "Command21" << "" << "Enter a setting first\r\n";
        QTest::newRow("empty value for ALL SET") << true << -1 << "Command17" << "" << "Enter a value first\r\n";
        QTest::newRow("not a number") << true << 0 << "Command21" << "4 ms" << "Enter a number from 0 to 65535\r\n";
        QTest::newRow("port closed") << false << 0 << "Command65" << "" << "The serial port is not open!";
    }

    // Message boxes: the check's words, and the product's English title on a box without its own.
    void messages()
    {
        QFETCH(bool, portOpen);
        QFETCH(int, channel);
        QFETCH(QString, button);
        QFETCH(QString, overflowTime);
        QFETCH(QString, text);
        WindowFixture f;
        if (portOpen)
            f.OpenPort();
        f.child<QComboBox>("CHn")->setCurrentIndex(channel);
        f.child<QLineEdit>("OverTimer")->setText(overflowTime);
        f.child<QPushButton>(button.toLatin1().constData())->click();

        QCOMPARE(f.messages.size(), std::size_t(1));
        QCOMPARE(f.messages[0].text, text);
        QCOMPARE(f.messages[0].title, QStringLiteral("KT540 Configuration Tool"));
    }

    void noPortWarning()
    {
        WindowFixture f(std::set<int>{});
        QCOMPARE(f.messages.size(), std::size_t(1));
        QCOMPARE(f.messages[0].text, QStringLiteral("No serial port found!"));
        QCOMPARE(f.messages[0].title, QStringLiteral("Warning"));
    }

    void openFailureLine()
    {
        WindowFixture f;
        f.serial.fail["sio_open"] = PComm::SIO_NOACCESS;
        const QString before = f.window->MonitorText();
        f.OpenPort();
        QCOMPARE(Gained(before, f.window->MonitorText()),
                 Lines({"Could not open the serial port: COM1 (/dev/fake1), no access rights (on Linux, add the "
                        "user to the dialout group and log in again)"}));
    }

    // A scan from the hidden button over COM1 to COM16, with a device answering on COM-2.
    void scanLines()
    {
        WindowFixture f({2, 20});
        QObject::connect(f.window->PollTimer(), &QTimer::timeout, f.window.get(),
                         [&f] { f.clock.Elapse(cComm::PollIntervalMs); });
        f.serial.Serve({0x00, 0x03, 0x02, 0x12, 0x34});
        const QString before = f.window->MonitorText();
        auto* scan = f.child<QPushButton>("Command1");
        scan->click();
        QTRY_VERIFY_WITH_TIMEOUT(scan->isEnabled(), 30000);

        QCOMPARE(Gained(before, f.window->MonitorText()),
                 Lines({"Probing: COM-1, baud rate = 300", "Probed: COM-1, baud rate = 300, timed out",
                        "Probing: COM-2, baud rate = 300", "Probed: COM-2, baud rate = 300, answered",
                        "Scan finished!"}));
    }

    // The splash window's line names the product in English, in the room the line has.
    void splash()
    {
        frmSplash splash;
        const auto* label = splash.findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(label);
        QCOMPARE(label->text(),
                 QStringLiteral("KT540 Multi-Master Data Buffer Switch Configuration Tool Velmora V1.0"));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        QCOMPARE(splash.findChild<QGroupBox*>(QStringLiteral("Frame1"))->title(), QStringLiteral("Copyright"));
    }
};

QTEST_MAIN(TestEnglish)
#include "tst_english.moc"
