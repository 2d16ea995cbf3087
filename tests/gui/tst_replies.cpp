#include "windowfixture.h"

#include <mainwindow/shapewidget.h>
#include <scan/ccomm.h>

#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include <map>

namespace {

using Shown = std::map<QString, QString>;

const char* const TextBoxes[] = {"TC", "Module_T", "SNEDTIME", "random_ID", "OverTimer", "tadjust"};
const char* const Lists[] = {"protocol", "work_mode", "bt", "BitLength", "usart_stop", "usart_PS"};

Module1::ByteArray Bytes(const QString& hex)
{
    return Module1::GetByteArrForHexString(hex.toStdString(), " ").value_or(Module1::ByteArray{});
}

// A window with its port open, the reply timer driven by hand and time by the fake clock.
struct ReplyFixture : WindowFixture
{
    ReplyFixture() { OpenPort(); }

    // The bytes come in, the line goes quiet, and the port connection reports the end of the frame.
    void EndOfFrame(const QString& hex)
    {
        serial.Serve(Bytes(hex));
        window->Comm()->oTimer_Timer();
        clock.Elapse(150);
        window->Comm()->oTimer_Timer();
    }

    // Runs the reply timer's tick, as the event loop would once its interval is over.
    bool FireReplyTimer()
    {
        if (!window->ReplyTimer()->isActive())
            return false;
        window->Timer1_Timer();
        return true;
    }

    // What every control that shows decoded values shows: texts, selected entries, the lamp's colour.
    Shown ShownValues() const
    {
        Shown shown;
        for (const char* name : TextBoxes)
            shown[name] = child<QLineEdit>(name)->text();
        for (const char* name : Lists) {
            const auto* list = child<QComboBox>(name);
            shown[name] = list->currentIndex() < 0 ? QStringLiteral("<none>") : list->currentText();
        }
        shown["autosenden"] = child<ShapeWidget>("autosenden")->fillColor().name();
        return shown;
    }

    // Puts a control in the state a Read leaves it in (or any other): a text, an entry, or "<none>".
    void Preset(const QString& name, const QString& state)
    {
        if (auto* box = child<QLineEdit>(name.toLatin1().constData()))
            box->setText(state);
        else if (auto* list = child<QComboBox>(name.toLatin1().constData()))
            list->setCurrentIndex(list->findText(state, Qt::MatchExactly));
    }
};

QString Appended(const QString& before, const QString& after)
{
    return after.startsWith(before) ? after.mid(before.size()) : QStringLiteral("<monitor rewritten>");
}

QString ReplyLines(const QString& hex)
{
    return QStringLiteral("接收: \r\n") + hex + QStringLiteral("\r\n");
}

} // namespace

class TestReplies : public QObject
{
    Q_OBJECT

private slots:
    void showsDecodedReplies_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<float>("decodedBefore");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("extraLine");

        // clang-format off
        QTest::newRow("temperature")          << int(ReqRealTemp) << 0.0F << "00 03 02 00 FD 44 05" << "TC" << "" << "25.3" << "";
        QTest::newRow("temperature error")    << int(ReqRealTemp) << 0.0F << "00 03 02 F8 00 C6 44" << "TC" << "" << "错误" << "";
        QTest::newRow("slave time-out")       << int(ReqSlaveTimeout) << 0.0F << "00 03 02 FF FB 85 F7" << "tadjust" << "" << "-5" << "";
        QTest::newRow("baud 9600")            << int(ReqBaud) << 0.0F << "00 03 04 00 00 25 80 F1 C3" << "bt" << "<none>" << "9600" << "";
        QTest::newRow("baud 57600 rule")      << int(ReqBaud) << 0.0F << "00 03 04 00 00 E1 00 A2 A3" << "bt" << "<none>" << "38400" << "";
        QTest::newRow("baud not an entry")    << int(ReqBaud) << 0.0F << "00 03 04 00 00 01 2C EA BE" << "bt" << "1200" << "1200" << "";
        QTest::newRow("stop bits 2.0")        << int(ReqStopBits) << 0.0F << "00 03 02 00 02 04 45" << "usart_stop" << "<none>" << "2.0" << "";
        QTest::newRow("stop bits refuses 7")  << int(ReqStopBits) << 0.0F << "00 03 02 00 07 C4 46" << "usart_stop" << "1.5" << "1.5" << "";
        QTest::newRow("overflow time")        << int(ReqOverflowTime) << 0.0F << "00 03 02 00 04 84 47" << "OverTimer" << "" << "4" << "";
        QTest::newRow("auto-send on")         << int(ReqAutoSendState) << 0.0F << "00 03 02 00 01 44 44" << "autosenden" << "" << "#ff0000" << "";
        QTest::newRow("exception: no value")  << int(ReqRealTemp) << 0.0F << "00 83 02 91 31" << "TC" << "" << ""
                                              << "异常响应: 功能码 03, 异常码 02 (非法数据地址)";
        QTest::newRow("write echo only logged") << int(ReqWrite) << 0.0F << "00 06 00 33 00 01 B9 D4" << "" << "" << "" << "";
        QTest::newRow("3 bytes: kept value")  << int(ReqRealTemp) << -5.0F << "00 BF 40" << "TC" << "" << "-0.5" << "";
        // clang-format on
    }
    void showsDecodedReplies()
    {
        QFETCH(int, kind);
        QFETCH(float, decodedBefore);
        QFETCH(QString, reply);
        QFETCH(QString, control);
        QFETCH(QString, preset);
        QFETCH(QString, shown);
        QFETCH(QString, extraLine);

        ReplyFixture f;
        f.window->RequestKind = kind;
        f.window->DecodedValue = decodedBefore;
        if (!control.isEmpty() && control != "autosenden")
            f.Preset(control, preset);
        Shown expected = f.ShownValues();
        if (!control.isEmpty())
            expected[control] = shown;
        const QString monitorBefore = f.window->MonitorText();

        f.EndOfFrame(reply);
        QVERIFY(f.FireReplyTimer());

        QCOMPARE(f.ShownValues(), expected);
        const QString extra = extraLine.isEmpty() ? QString() : extraLine + QStringLiteral("\r\n");
        QCOMPARE(Appended(monitorBefore, f.window->MonitorText()), ReplyLines(reply) + extra);
        QCOMPARE(f.window->RequestKind, kind);
        QVERIFY(!f.window->ReplyTimer()->isActive());
    }

    void dropsInvalidRepliesWithoutATrace_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::newRow("damaged last byte") << "00 03 02 00 FD 44 06";
        QTest::newRow("one byte") << "00";
        QTest::newRow("two replies collected together") << "00 03 02 00 FD 44 05 00 03 02 00 04 84 47";
    }
    void dropsInvalidRepliesWithoutATrace()
    {
        QFETCH(QString, reply);
        ReplyFixture f;
        f.window->RequestKind = ReqRealTemp;
        const Shown before = f.ShownValues();
        const QString monitorBefore = f.window->MonitorText();

        f.EndOfFrame(reply);
        QVERIFY(f.FireReplyTimer());

        QCOMPARE(f.ShownValues(), before);
        QCOMPARE(f.window->MonitorText(), monitorBefore);
        QVERIFY(f.messages.empty());
        QCOMPARE(f.window->Comm()->DataLen(), 0);
    }

    // A reply split by a gap: two end-of-frame reports 200 ms apart. The timer, restarted by the
    // second, must not have handed over the first half alone; its one tick decodes the whole reply.
    void waitsForTheLastEndOfFrame()
    {
        ReplyFixture f;
        f.window->RequestKind = ReqRealTemp;
        const QString monitorBefore = f.window->MonitorText();

        f.EndOfFrame("00 03 02");
        QVERIFY(f.window->ReplyTimer()->isActive());
        f.clock.Elapse(50); // so that the second end-of-frame report comes 200 ms after the first
        f.EndOfFrame("00 FD 44 05");
        QVERIFY(f.window->ReplyTimer()->isActive());
        QCOMPARE(f.window->ReplyTimer()->interval(), 300);
        QCOMPARE(f.window->MonitorText(), monitorBefore);

        QVERIFY(f.FireReplyTimer());
        QCOMPARE(f.child<QLineEdit>("TC")->text(), QStringLiteral("25.3"));
        QCOMPARE(Appended(monitorBefore, f.window->MonitorText()), ReplyLines("00 03 02 00 FD 44 05"));
        QVERIFY(!f.FireReplyTimer());
    }

    // The kind in force when the timer fires counts, not the one of the request that was answered.
    void readsByTheLatestCommand()
    {
        ReplyFixture f;
        f.window->RequestKind = ReqStopBits;
        f.EndOfFrame("00 03 02 00 02 04 45");
        f.window->RequestKind = ReqOverflowTime;
        QVERIFY(f.FireReplyTimer());
        QCOMPARE(f.child<QLineEdit>("OverTimer")->text(), QStringLiteral("2"));
        QCOMPARE(f.child<QComboBox>("usart_stop")->currentIndex(), -1);
    }

    // During a scan the hand-over stands aside: it neither starts the timer nor stops the one the
    // scanner drives, and leaves the bytes to the scanner.
    void standsAsideDuringAScan()
    {
        ReplyFixture f;
        f.window->RequestKind = ReqScan;
        const QString monitorBefore = f.window->MonitorText();

        f.EndOfFrame("00 03 02 00 FD 44 05");
        QVERIFY(!f.window->ReplyTimer()->isActive());

        f.window->ReplyTimer()->start(); // the scanner's step
        f.window->Timer1_Timer();
        QVERIFY(f.window->ReplyTimer()->isActive());
        QCOMPARE(f.window->Comm()->DataLen(), 7);
        QCOMPARE(f.window->MonitorText(), monitorBefore);
        f.window->ReplyTimer()->stop();
    }
};

QTEST_MAIN(TestReplies)
#include "tst_replies.moc"
