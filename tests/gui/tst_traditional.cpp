// The window in Traditional Chinese, as tst_english holds the English one: what the operator reads when a
// command is sent, a reply decoded, a check fails and a scan runs; the splash window's line. Each text is
// in Traditional characters, with no Simplified-only one (Unihan's list, support/simplifiedonly.h).
// How the language is chosen: unit/tst_languages.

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

// Fails the test when the text holds a Simplified-only character.
#define VERIFY_TRADITIONAL(text)                                                                              \
    QVERIFY2(SimplifiedOnly::In(text).isEmpty(), qPrintable(QString(text) + QStringLiteral(": ") + SimplifiedOnly::In(text)))

} // namespace

class TestTraditional : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!SimplifiedOnly::Characters().isEmpty(), "no list of Simplified-only characters: install unicode-data");
        const Languages::Language* traditional = Languages::Find("zh_TW");
        QVERIFY(traditional);
        QVERIFY(Translations::InstallProgramTranslation(*traditional));
    }

    // A Read of the stop bits of the slave port: its frame as sent, the reply as received, the value.
    void sendAndRead()
    {
        OpenWindow f;
        f.ChooseChannel(0);
        QCOMPARE(f.child<QComboBox>("CHn")->currentText(), QStringLiteral("從機埠"));
        const QString before = f.window->MonitorText();

        f.child<QPushButton>("Command65")->click();
        f.Reply("00 03 02 00 02 04 45");

        QCOMPARE(Gained(before, f.window->MonitorText()),
                 Lines({"傳送: ", "00 03 00 0A 00 01 A5 D9", "接收: ", "00 03 02 00 02 04 45"}));
        QCOMPARE(f.child<QComboBox>("usart_stop")->currentText(), QStringLiteral("2.0"));
        QVERIFY(f.messages.empty());
    }

    void decodedTexts_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("extraLine");
        QTest::newRow("temperature error mark") << "Command8" << "00 03 02 F8 00 C6 44" << "錯誤" << "";
        QTest::newRow("exception with its name")
            << "Command8" << "00 83 02 91 31" << "" << "異常回應: 功能碼 03, 異常碼 02 (非法資料地址)";
        QTest::newRow("exception without a name")
            << "Command8" << "00 83 0C 10 F5" << "" << "異常回應: 功能碼 03, 異常碼 0C (未知異常)";
    }

    // The decoder's own words come out in Traditional Chinese too.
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
        QStringList lines{"接收: ", reply};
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
        QTest::newRow("no channel") << true << -1 << "Command65" << "" << "請先選擇通道\r\n";
        QTest::newRow("no setting") << true << 0 << "Command64" << "" << "請先選擇參數\r\n";
        QTest::newRow("no entry for ALL SET") << true << -1 << "Command14" << "" << "請先選擇\r\n";
        QTest::newRow("empty value") << true << 0 << "Command21" << "" << "請先輸入參數\r\n";
        QTest::newRow("empty value for ALL SET") << true << -1 << "Command17" << "" << "請先輸入\r\n";
        QTest::newRow("not a number") << true << 0 << "Command21" << "4 ms" << "請輸入 0 到 65535 之間的數值\r\n";
        QTest::newRow("port closed") << false << 0 << "Command65" << "" << "序列埠未開啟!";
    }

    // Message boxes: the check's words, and the product's title on a box without its own.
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
        QCOMPARE(f.messages[0].title, QStringLiteral("KT540 設定軟體"));
    }

    void noPortWarning()
    {
        WindowFixture f(std::set<int>{});
        QCOMPARE(f.messages.size(), std::size_t(1));
        QCOMPARE(f.messages[0].text, QStringLiteral("未發現序列埠!"));
        QCOMPARE(f.messages[0].title, QStringLiteral("警告"));
    }

    void openFailureLine()
    {
        WindowFixture f;
        f.serial.fail["sio_open"] = PComm::SIO_NOACCESS;
        const QString before = f.window->MonitorText();
        f.OpenPort();
        const QString gained = Gained(before, f.window->MonitorText());
        QCOMPARE(gained, Lines({"開啟序列埠失敗: COM1 (/dev/fake1), 沒有存取權限 (Linux 上請把使用者加入 dialout 群組後重新登入)"}));
        VERIFY_TRADITIONAL(gained);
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
                 Lines({"開始檢測: COM-1, 鮑率 = 300", "完成檢測: COM-1, 鮑率 = 300, 通訊逾時",
                        "開始檢測: COM-2, 鮑率 = 300", "完成檢測: COM-2, 鮑率 = 300, 通訊正常", "檢測完成!"}));
    }

    // The window as it opens: its title, the steps in the monitor, every control's text and tooltip.
    void startTexts()
    {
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
        QVERIFY(texts.contains(QStringLiteral("進入設定")));
        for (const QString& text : texts)
            VERIFY_TRADITIONAL(text);
    }

    // The splash window's line names the product in Traditional characters, in the room the line has.
    void splash()
    {
        frmSplash splash;
        const auto* label = splash.findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("KT540 多主機資料緩衝交換器 設定軟體 Velmora V1.0"));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        QCOMPARE(splash.findChild<QGroupBox*>(QStringLiteral("Frame1"))->title(), QStringLiteral("版權資訊"));
        for (const QLabel* line : splash.findChildren<QLabel*>())
            VERIFY_TRADITIONAL(line->text());
    }
};

QTEST_MAIN(TestTraditional)
#include "tst_traditional.moc"
