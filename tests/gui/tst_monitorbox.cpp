// The monitor pane over a long session: its older lines are gathered into fewer text blocks to save
// memory, and the pane still reads, scrolls and copies exactly as one with a block per line.

#include <mainwindow/monitorbox.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

namespace {

// A frame as SendHexCommand logs it: "发送: ", CR LF, the hex text, CR LF; numbered so no two are alike.
QString FrameLine(int n)
{
    return QStringLiteral("发送: \r\n00 03 00 %1 00 01 %2\r\n")
        .arg(n % 256, 2, 16, QLatin1Char('0'))
        .arg(n, 5, 10, QLatin1Char('0'))
        .toUpper();
}

// The pane's text as a plain text box with a block per line holds it.
QString Shown(const QString& written)
{
    QString shown = written;
    return shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace

class TestMonitorBox : public QObject
{
    Q_OBJECT

private slots:
    void longSessionReadsScrollsAndCopiesAsWritten_data()
    {
        QTest::addColumn<int>("frames");
        QTest::newRow("fewer lines than are gathered") << 400;
        QTest::newRow("a few thousand lines") << 2600;
    }
    void longSessionReadsScrollsAndCopiesAsWritten()
    {
        QFETCH(int, frames);
        MonitorBox box;
        QPlainTextEdit plain; // the pane as it would be without gathering
        for (QPlainTextEdit* pane : {static_cast<QPlainTextEdit*>(&box), &plain}) {
            pane->resize(438, 107);
            pane->show();
        }
        box.setText(QStringLiteral(" "));
        plain.setPlainText(QStringLiteral(" "));
        QString written = QStringLiteral(" ");
        for (int n = 0; n < frames; ++n) {
            box.appendText(FrameLine(n));
            written += FrameLine(n);
        }
        plain.setPlainText(Shown(written));
        QCoreApplication::processEvents();

        QCOMPARE(box.text(), written);
        QCOMPARE(box.toPlainText(), Shown(written));
        // Two text lines a frame; the old ones share blocks, but the scroll bar counts every line.
        if (frames > 2000)
            QVERIFY2(box.document()->blockCount() < 2 * frames, qPrintable(QString::number(box.document()->blockCount())));
        QCOMPARE(box.verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum());

        // Copying the whole pane gives plain lines, as it did.
        box.selectAll();
        box.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), Shown(written));
    }

    // A hand edit after lines were gathered: the record is what the pane shows, with CR LF, and what is
    // logged after it is added to that.
    void handEditAfterGathering()
    {
        MonitorBox box;
        box.setText(QStringLiteral(" "));
        QString written = QStringLiteral(" ");
        for (int n = 0; n < 2500; ++n) {
            box.appendText(FrameLine(n));
            written += FrameLine(n);
        }
        QTextCursor cursor(box.document());
        cursor.setPosition(1);
        cursor.setPosition(1 + QStringLiteral("发送: \n").size(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText(); // the first frame's "发送: " line, in a gathered block
        written.remove(1, QStringLiteral("发送: \r\n").size());
        QCOMPARE(box.text(), written);
        box.appendText(FrameLine(9999));
        QCOMPARE(box.text(), written + FrameLine(9999));
    }

    // Clearing starts the pane afresh: lines gathered before are gone, the new ones gathered again.
    void clearedPaneGathersAgain()
    {
        MonitorBox box;
        for (int n = 0; n < 2500; ++n)
            box.appendText(FrameLine(n));
        box.setText(QStringLiteral(" "));
        QString written = QStringLiteral(" ");
        for (int n = 0; n < 2500; ++n) {
            box.appendText(FrameLine(n));
            written += FrameLine(n);
        }
        QCOMPARE(box.text(), written);
        QCOMPARE(box.toPlainText(), Shown(written));
        QVERIFY(box.document()->blockCount() < 2 * 2500);
    }
};

QTEST_MAIN(TestMonitorBox)
#include "tst_monitorbox.moc"
