// The window in each translated language, English and Traditional Chinese: what the operator reads when a
// command is sent, a reply decoded, a check fails and a scan runs; the splash window's line. Every row
// names its language; a Traditional Chinese text holds no Simplified-only character (Unihan's list,
// support/simplifiedonly.h), an English one no Chinese at all. How the language is chosen:
// unit/tst_languages.

#include "simplifiedonly.h"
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

// Installs the language of the row's first column; fails the test when it cannot be loaded.
#define USE_LANGUAGE()                                                                                        \
    QFETCH(QString, language);                                                                                \
    QVERIFY(InstallLanguage(language))

bool InstallLanguage(const QString& code)
{
    const Languages::Language* language = Languages::Find(code.toStdString());
    return language && Translations::InstallProgramTranslation(*language);
}

// Empty when the text is in the script of the language: no Chinese in English, no Simplified-only
// character in Traditional Chinese; else the characters that are not.
QString OutOfScript(const QString& language, const QString& text)
{
    if (language == QLatin1String("zh_TW"))
        return SimplifiedOnly::In(text);
    QString chinese;
    for (const QChar c : text)
        if (c.script() == QChar::Script_Han)
            chinese += c;
    return chinese;
}

#define VERIFY_IN_SCRIPT(language, text)                                                                      \
    QVERIFY2(OutOfScript(language, text).isEmpty(), qPrintable(QString(text) + QStringLiteral(": ") + OutOfScript(language, text)))

} // namespace

class TestTranslated : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!SimplifiedOnly::Characters().isEmpty(), "no list of Simplified-only characters: install unicode-data");
    }

    void sendAndRead_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("received");
        QTest::newRow("en") << "en" << "Slave port" << "Sent: " << "Received: ";
        QTest::newRow("zh_TW") << "zh_TW" << "從機埠" << "傳送: " << "接收: ";
    }

    // A Read of the stop bits of the slave port: its frame as sent, the reply as received, the value.
    void sendAndRead()
    {
        USE_LANGUAGE();
        QFETCH(QString, channel);
        QFETCH(QString, sent);
        QFETCH(QString, received);
        OpenWindow f;
        f.ChooseChannel(0);
        QCOMPARE(f.child<QComboBox>("CHn")->currentText(), channel);
        const QString before = f.window->MonitorText();

        f.child<QPushButton>("Command65")->click();
        f.Reply("00 03 02 00 02 04 45");

        QCOMPARE(Gained(before, f.window->MonitorText()),
                 Lines({sent, "00 03 00 0A 00 01 A5 D9", received, "00 03 02 00 02 04 45"}));
        QCOMPARE(f.child<QComboBox>("usart_stop")->currentText(), QStringLiteral("2.0"));
        QVERIFY(f.messages.empty());
    }

    void decodedTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("lines"); // after the reply, separated by |
        QTest::newRow("en: temperature error mark") << "en" << "Command8" << "00 03 02 F8 00 C6 44" << "Error" << "Received: |00 03 02 F8 00 C6 44";
        QTest::newRow("en: exception with its name")
            << "en" << "Command8" << "00 83 02 91 31" << ""
            << "Received: |00 83 02 91 31|Exception reply: function code 03, exception code 02 (illegal data address)";
        QTest::newRow("en: exception without a name")
            << "en" << "Command8" << "00 83 0C 10 F5" << ""
            << "Received: |00 83 0C 10 F5|Exception reply: function code 03, exception code 0C (unknown exception)";
        QTest::newRow("zh_TW: temperature error mark") << "zh_TW" << "Command8" << "00 03 02 F8 00 C6 44" << "錯誤" << "接收: |00 03 02 F8 00 C6 44";
        QTest::newRow("zh_TW: exception with its name")
            << "zh_TW" << "Command8" << "00 83 02 91 31" << "" << "接收: |00 83 02 91 31|異常回應: 功能碼 03, 異常碼 02 (非法資料地址)";
        QTest::newRow("zh_TW: exception without a name")
            << "zh_TW" << "Command8" << "00 83 0C 10 F5" << "" << "接收: |00 83 0C 10 F5|異常回應: 功能碼 03, 異常碼 0C (未知異常)";
    }

    // The decoder's own words come out in the language too.
    void decodedTexts()
    {
        USE_LANGUAGE();
        QFETCH(QString, button);
        QFETCH(QString, reply);
        QFETCH(QString, shown);
        QFETCH(QString, lines);
        OpenWindow f;
        f.child<QPushButton>(button.toLatin1().constData())->click();
        const QString before = f.window->MonitorText();
        f.Reply(reply.toLatin1().constData());

        QCOMPARE(f.child<QLineEdit>("TC")->text(), shown);
        QCOMPARE(Gained(before, f.window->MonitorText()), Lines(lines.split(QLatin1Char('|'))));
    }

    void messages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("portOpen");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("overflowTime");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        const QString en = QStringLiteral("KT540 Configuration Tool");
        QTest::newRow("en: no channel") << "en" << true << -1 << "Command65" << "" << "Choose a channel first\r\n" << en;
        QTest::newRow("en: no setting") << "en" << true << 0 << "Command64" << "" << "Choose a setting first\r\n" << en;
        QTest::newRow("en: no entry for ALL SET") << "en" << true << -1 << "Command14" << "" << "Make a choice first\r\n" << en;
        QTest::newRow("en: empty value") << "en" << true << 0 << "Command21" << "" << "Enter a setting first\r\n" << en;
        QTest::newRow("en: empty value for ALL SET") << "en" << true << -1 << "Command17" << "" << "Enter a value first\r\n" << en;
        QTest::newRow("en: not a number") << "en" << true << 0 << "Command21" << "4 ms" << "Enter a number from 0 to 65535\r\n" << en;
        QTest::newRow("en: port closed") << "en" << false << 0 << "Command65" << "" << "The serial port is not open!" << en;
        const QString tw = QStringLiteral("KT540 設定軟體");
        QTest::newRow("zh_TW: no channel") << "zh_TW" << true << -1 << "Command65" << "" << "請先選擇通道\r\n" << tw;
        QTest::newRow("zh_TW: no setting") << "zh_TW" << true << 0 << "Command64" << "" << "請先選擇參數\r\n" << tw;
        QTest::newRow("zh_TW: no entry for ALL SET") << "zh_TW" << true << -1 << "Command14" << "" << "請先選擇\r\n" << tw;
        QTest::newRow("zh_TW: empty value") << "zh_TW" << true << 0 << "Command21" << "" << "請先輸入參數\r\n" << tw;
        QTest::newRow("zh_TW: empty value for ALL SET") << "zh_TW" << true << -1 << "Command17" << "" << "請先輸入\r\n" << tw;
        QTest::newRow("zh_TW: not a number") << "zh_TW" << true << 0 << "Command21" << "4 ms" << "請輸入 0 到 65535 之間的數值\r\n" << tw;
        QTest::newRow("zh_TW: port closed") << "zh_TW" << false << 0 << "Command65" << "" << "序列埠未開啟!" << tw;
    }

    // Message boxes: the check's words, and the product's title on a box without its own.
    void messages()
    {
        USE_LANGUAGE();
        QFETCH(bool, portOpen);
        QFETCH(int, channel);
        QFETCH(QString, button);
        QFETCH(QString, overflowTime);
        QFETCH(QString, text);
        QFETCH(QString, title);
        WindowFixture f;
        if (portOpen)
            f.OpenPort();
        f.child<QComboBox>("CHn")->setCurrentIndex(channel);
        f.child<QLineEdit>("OverTimer")->setText(overflowTime);
        f.child<QPushButton>(button.toLatin1().constData())->click();

        QCOMPARE(f.messages.size(), std::size_t(1));
        QCOMPARE(f.messages[0].text, text);
        QCOMPARE(f.messages[0].title, title);
    }

    void noPortWarning_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("en") << "en" << "No serial port found!" << "Warning";
        QTest::newRow("zh_TW") << "zh_TW" << "未發現序列埠!" << "警告";
    }

    void noPortWarning()
    {
        USE_LANGUAGE();
        QFETCH(QString, text);
        QFETCH(QString, title);
        WindowFixture f(std::set<int>{});
        QCOMPARE(f.messages.size(), std::size_t(1));
        QCOMPARE(f.messages[0].text, text);
        QCOMPARE(f.messages[0].title, title);
    }

    void openFailureLine_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("line");
        QTest::newRow("en") << "en"
                            << "Could not open the serial port: COM1 (/dev/fake1), no access rights (on Linux, add the "
                               "user to the dialout group and log in again)";
        QTest::newRow("zh_TW") << "zh_TW"
                               << "開啟序列埠失敗: COM1 (/dev/fake1), 沒有存取權限 (Linux 上請把使用者加入 dialout 群組後重新登入)";
    }

    void openFailureLine()
    {
        USE_LANGUAGE();
        QFETCH(QString, line);
        WindowFixture f;
        f.serial.fail["sio_open"] = PComm::SIO_NOACCESS;
        const QString before = f.window->MonitorText();
        f.OpenPort();
        QCOMPARE(Gained(before, f.window->MonitorText()), Lines({line}));
    }

    void scanLines_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("en") << "en"
                            << QStringList{"Probing: COM-1, baud rate = 300", "Probed: COM-1, baud rate = 300, timed out",
                                           "Probing: COM-2, baud rate = 300", "Probed: COM-2, baud rate = 300, answered",
                                           "Scan finished!"};
        QTest::newRow("zh_TW") << "zh_TW"
                               << QStringList{"開始檢測: COM-1, 鮑率 = 300", "完成檢測: COM-1, 鮑率 = 300, 通訊逾時",
                                              "開始檢測: COM-2, 鮑率 = 300", "完成檢測: COM-2, 鮑率 = 300, 通訊正常",
                                              "檢測完成!"};
    }

    // A scan from the hidden button over COM1 to COM16, with a device answering on COM-2.
    void scanLines()
    {
        USE_LANGUAGE();
        QFETCH(QStringList, lines);
        WindowFixture f({2, 20});
        QObject::connect(f.window->PollTimer(), &QTimer::timeout, f.window.get(),
                         [&f] { f.clock.Elapse(cComm::PollIntervalMs); });
        f.serial.Serve({0x00, 0x03, 0x02, 0x12, 0x34});
        const QString before = f.window->MonitorText();
        auto* scan = f.child<QPushButton>("Command1");
        scan->click();
        QTRY_VERIFY_WITH_TIMEOUT(scan->isEnabled(), 30000);

        QCOMPARE(Gained(before, f.window->MonitorText()), Lines(lines));
    }

    void startTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("setup"); // the button that enters the setup mode
        QTest::newRow("en") << "en" << "Setup";
        QTest::newRow("zh_TW") << "zh_TW" << "進入設定";
    }

    // The window as it opens, every control's text and tooltip in the language's script: its title, the
    // steps in the monitor, frames, buttons, labels and every entry of a list.
    void startTexts()
    {
        USE_LANGUAGE();
        QFETCH(QString, setup);
        WindowFixture f;
        QStringList texts{f.window->windowTitle(), f.window->MonitorText()};
        for (QWidget* widget : f.window->findChildren<QWidget*>()) {
            texts << widget->toolTip();
            if (auto* box = qobject_cast<QGroupBox*>(widget))
                texts << box->title();
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                texts << button->text();
            else if (auto* label = qobject_cast<QLabel*>(widget))
                texts << label->text();
            else if (auto* list = qobject_cast<QComboBox*>(widget))
                for (int i = 0; i < list->count(); ++i)
                    texts << list->itemText(i);
        }
        QVERIFY(texts.contains(setup));
        for (const QString& text : texts)
            VERIFY_IN_SCRIPT(language, text);
    }

    void splash_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("frame");
        QTest::newRow("en") << "en" << "KT540 Multi-Master Data Buffer Switch Configuration Tool Velmora V1.0" << "Copyright";
        QTest::newRow("zh_TW") << "zh_TW" << "KT540 多主機資料緩衝交換器 設定軟體 Velmora V1.0" << "版權資訊";
    }

    // The splash window's line names the product in the language, in the room the line has.
    void splash()
    {
        USE_LANGUAGE();
        QFETCH(QString, line);
        QFETCH(QString, frame);
        frmSplash splash;
        const auto* label = splash.findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(label);
        QCOMPARE(label->text(), line);
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        QCOMPARE(splash.findChild<QGroupBox*>(QStringLiteral("Frame1"))->title(), frame);
        for (const QLabel* each : splash.findChildren<QLabel*>())
            VERIFY_IN_SCRIPT(language, each->text());
    }
};

QTEST_MAIN(TestTranslated)
#include "tst_translated.moc"
