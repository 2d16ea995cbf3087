// Whatever the operator types, every command button answers with a message or nothing: no hang, no crash,
// no frame that is not a sound frame, and what was typed is still there afterwards, except in the one
// control a Read empties for its answer.

#include "windowfixture.h"

#include <protocol/framecodec.h>
#include <scan/ccomm.h>

#include <QLineEdit>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <map>

namespace {

constexpr int LongText = 100000;
constexpr std::size_t LongestFrame = 256;

const QStringList TextBoxes = {"OverTimer", "tadjust", "Slaveaddr", "SNEDTIME", "TC", "Module_T", "random_ID"};
const QStringList EditableLists = {"CHn", "protocol"};
const QStringList Lists = {"bt", "usart_stop", "BitLength", "usart_PS", "work_mode"};

// The control each Read empties to show its answer.
const std::map<QString, QString> EmptiedByRead = {
    {"Command25", "work_mode"}, {"Command10", "tadjust"},   {"Command8", "TC"},        {"Command11", "Module_T"},
    {"Command36", "random_ID"}, {"Command65", "usart_stop"}, {"Command55", "usart_PS"}, {"Command35", "BitLength"},
    {"Command20", "OverTimer"}, {"Command7", "bt"},
};

QString repeatedTo(const QString& part, int length)
{
    return part.repeated(length / int(part.size()) + 1).left(length);
}

// What one control holds: its text, and a list's selection.
using Snapshot = std::map<QString, QString>;

QString stateOf(QWidget* widget)
{
    if (auto* list = qobject_cast<QComboBox*>(widget))
        return QString::number(list->currentIndex()) + QLatin1Char('|') + list->currentText();
    return qobject_cast<QLineEdit*>(widget)->text();
}

// Key by key, as an input method delivers Chinese text: each key carries its character.
void typeKeys(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

class TestBadInput : public QObject
{
    Q_OBJECT

private:
    static QList<QPushButton*> commandButtons(const WindowFixture& f)
    {
        QList<QPushButton*> buttons =
            f.window->findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^Command\\d+$")));
        std::sort(buttons.begin(), buttons.end(),
                  [](QPushButton* a, QPushButton* b) { return a->objectName().mid(7).toInt() < b->objectName().mid(7).toInt(); });
        return buttons;
    }

    // Types the text into the value boxes, the lists showing a chosen entry (the channel 主口2); with
    // everywhere, also into the address box and over the editable lists. A control that already holds
    // what it should is left alone, which keeps the test quick.
    static void typeText(const WindowFixture& f, const QString& text, bool everywhere)
    {
        for (const QString& name : TextBoxes) {
            auto* box = f.child<QLineEdit>(qPrintable(name));
            const QString wanted = name == QLatin1String("Slaveaddr") && !everywhere ? QStringLiteral("0") : text;
            if (box->text() != wanted.left(box->maxLength()))
                box->setText(wanted);
        }
        for (const QString& name : EditableLists) {
            auto* list = f.child<QComboBox>(qPrintable(name));
            const int entry = name == QLatin1String("CHn") ? 2 : 1;
            if (!everywhere) {
                list->setCurrentIndex(entry);
                list->setEditText(list->itemText(entry));
            } else if (list->currentText() != text.left(list->lineEdit()->maxLength())) {
                list->setEditText(text);
            }
        }
        for (const QString& name : Lists)
            f.child<QComboBox>(qPrintable(name))->setCurrentIndex(1);
    }

    static Snapshot snapshot(const WindowFixture& f)
    {
        Snapshot held;
        for (const QStringList& names : {TextBoxes, EditableLists, Lists})
            for (const QString& name : names)
                held[name] = stateOf(f.child(qPrintable(name)));
        return held;
    }

private slots:
    void longTextsEverywhere_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("everywhere"); // also the hidden address box and the editable lists
        const std::pair<const char*, QString> texts[] = {
            {"digits", repeatedTo(QStringLiteral("1234567890"), LongText)},
            {"letters", repeatedTo(QStringLiteral("abcxyzABCXYZ"), LongText)},
            {"full-width digits", repeatedTo(QStringLiteral("１２３４５６７８９０"), LongText)},
            {"mixed", repeatedTo(QStringLiteral("-1.5 ab１２主口\t+０．５ 0x1F 1e9 \u3000"), LongText)},
            {"blanks", QString(LongText, QLatin1Char(' '))},
        };
        for (const auto& [name, text] : texts) {
            QTest::addRow("%s in the value boxes", name) << text << false;
            QTest::addRow("%s everywhere", name) << text << true;
        }
    }
    void longTextsEverywhere()
    {
        QFETCH(QString, text);
        QFETCH(bool, everywhere);
        WindowFixture f;
        f.OpenPort();
        QVERIFY(f.window->Comm()->PortOpen());

        const QList<QPushButton*> buttons = commandButtons(f);
        QCOMPARE(buttons.size(), 32);
        for (QPushButton* button : buttons) {
            const QString name = button->objectName();
            typeText(f, text, everywhere);
            const Snapshot typed = snapshot(f);
            // The boxes hold the text as far as they take it.
            QCOMPARE(typed.at("OverTimer"), text.left(f.child<QLineEdit>("OverTimer")->maxLength()));
            const std::size_t messages = f.messages.size();
            const std::size_t frames = f.serial.written.size();

            button->click();

            QVERIFY2(f.messages.size() - messages <= 1, qPrintable(name));
            for (std::size_t i = messages; i < f.messages.size(); ++i)
                QVERIFY2(!f.messages[i].text.trimmed().isEmpty() && f.messages[i].text.size() < 40, qPrintable(name));
            for (std::size_t i = frames; i < f.serial.written.size(); ++i) {
                const auto& frame = f.serial.written[i];
                QVERIFY2(frame.size() <= LongestFrame && Module1::CheckCRC(frame, int(frame.size())), qPrintable(name));
            }
            const auto emptied = EmptiedByRead.find(name);
            for (const auto& [control, held] : snapshot(f)) {
                if (emptied != EmptiedByRead.end() && emptied->second == control)
                    continue;
                QVERIFY2(held == typed.at(control), qPrintable(name + QStringLiteral(" changed ") + control));
            }
        }
        // The Reads send their frames; with no number in the address box nothing leaves the tool.
        QCOMPARE(f.serial.written.empty(), everywhere);
        QVERIFY(f.window->Comm()->PortOpen());
    }

    // An editable list means the entry whose text it shows. Return never makes a new entry, so a typed
    // text can never become a channel or a protocol the switch does not have, and a text typed over the
    // chosen entry never sends to the entry that is no longer shown.
    void typedTextInAnEditableList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("chosen"); // the entry chosen before typing, -1 for none
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pressReturn");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("frame"); // without CRC; empty when none is sent
        QTest::newRow("channel: unknown text, Return") << "CHn" << -1 << "主口9" << true << "Command65"
                                                       << "请先选择通道\r\n" << "";
        QTest::newRow("channel: unknown text over 主口2, Return") << "CHn" << 2 << "主口9" << true << "Command65"
                                                                 << "请先选择通道\r\n" << "";
        QTest::newRow("channel: unknown text over 主口2") << "CHn" << 2 << "9" << false << "Command64"
                                                         << "请先选择通道\r\n" << "";
        QTest::newRow("channel: 主口5 over 主口2") << "CHn" << 2 << "主口5" << false << "Command65" << ""
                                                  << "00 03 00 0F 00 01";
        QTest::newRow("channel: an entry's text, Return") << "CHn" << -1 << "主口2" << true << "Command65" << ""
                                                         << "00 03 00 0C 00 01";
        QTest::newRow("protocol: unknown text, Return") << "protocol" << -1 << "协议3" << true << "Command3"
                                                        << "请先选择\r\n" << "";
        QTest::newRow("protocol: 协议2 over 协议1") << "protocol" << 0 << "协议2" << false << "Command3" << ""
                                                   << "00 06 00 0C 00 01";
    }
    void typedTextInAnEditableList()
    {
        QFETCH(QString, list);
        QFETCH(int, chosen);
        QFETCH(QString, typed);
        QFETCH(bool, pressReturn);
        QFETCH(QString, button);
        QFETCH(QString, message);
        QFETCH(QString, frame);
        WindowFixture f;
        f.OpenPort();
        f.child<QComboBox>("usart_stop")->setCurrentIndex(1);
        auto* combo = f.child<QComboBox>(qPrintable(list));
        const int entries = combo->count();
        combo->setCurrentIndex(chosen);

        combo->lineEdit()->selectAll();
        typeKeys(combo->lineEdit(), typed);
        if (pressReturn)
            QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        QCOMPARE(combo->currentText(), typed);
        f.child<QPushButton>(qPrintable(button))->click();

        QCOMPARE(combo->count(), entries);
        QStringList shown;
        for (const auto& m : f.messages)
            shown << m.text;
        QCOMPARE(shown, message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE(f.serial.written.size(), frame.isEmpty() ? 0u : 1u);
        if (!frame.isEmpty())
            QCOMPARE(f.serial.written[0], Module1::BuildFrame(frame.toStdString()).value());
        QCOMPARE(combo->currentText(), typed);
    }
};

QTEST_MAIN(TestBadInput)
#include "tst_bad_input.moc"
