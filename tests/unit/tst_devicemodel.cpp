// The device model is the one home of what the programs say of the switch; the places that must repeat
// its words (the window's form, kt540ctl's bash completion and manual page) are held equal to it here.

#include <protocol/devicemodel.h>

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

using Device::SettingId;

QString SourceFile(const QString& relative)
{
    return QStringLiteral(KT540_SOURCE_DIR "/") + relative;
}

QString TextOf(const QString& relative)
{
    QFile file(SourceFile(relative));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The entries of a list (QComboBox) of the main window's form.
QStringList FormEntries(const QString& list)
{
    QFile form(SourceFile("src/mainwindow/frmmain.ui"));
    if (!form.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&form);
    QStringList entries;
    int depth = 0; // inside the list's widget element: its depth below it
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (depth > 0)
                ++depth;
            else if (xml.name() == QLatin1String("widget") && xml.attributes().value("name") == list)
                depth = 1;
            if (depth == 4 && xml.name() == QLatin1String("string")) { // widget > item > property > string
                entries << xml.readElementText(); // reads past its end element too
                --depth;
            }
        } else if (xml.isEndElement() && depth > 0) {
            --depth;
        }
    }
    return entries;
}

QStringList Words(SettingId id)
{
    QStringList words;
    for (const std::string& word : Device::SettingOf(id).texts)
        words << QString::fromStdString(word);
    return words;
}

QStringList Rates(bool withRefused)
{
    QStringList rates;
    for (const std::uint32_t rate : Device::WindowRates())
        if (withRefused || rate != Device::RefusedRate)
            rates << QString::number(rate);
    return rates;
}

} // namespace

class TestDeviceModel : public QObject
{
    Q_OBJECT

private slots:
    void formListsAreTheModels_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("baud") << "bt" << Rates(true);
        QTest::newRow("stop bits") << "usart_stop" << Words(SettingId::StopBits);
        QTest::newRow("parity") << "usart_PS" << Words(SettingId::Parity);
        QTest::newRow("byte length") << "BitLength" << Words(SettingId::ByteLength);
        QTest::newRow("work mode") << "work_mode" << Words(SettingId::WorkMode);
    }

    void formListsAreTheModels()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, entries);
        QCOMPARE(FormEntries(list), entries);
    }

    // The completion's value lists and the manual page's settings section name the model's words.
    void completionAndManualPageSayTheModelsWords_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("baud") << "baud" << Rates(false);
        QTest::newRow("stop-bits") << "stop-bits" << Words(SettingId::StopBits);
        QTest::newRow("parity") << "parity" << Words(SettingId::Parity);
        QTest::newRow("byte-length") << "byte-length" << Words(SettingId::ByteLength);
        QTest::newRow("work-mode") << "work-mode" << Words(SettingId::WorkMode) + QStringList{"cut-through", "store-and-forward"};
    }

    void completionAndManualPageSayTheModelsWords()
    {
        QFETCH(QString, setting);
        QFETCH(QStringList, words);
        const QString completion = TextOf("data/completion/kt540ctl");
        const QRegularExpression values("\\n\\s*" + QRegularExpression::escape(setting) + "\\) echo ([^;]*);;");
        const QRegularExpressionMatch completed = values.match(completion);
        QVERIFY2(completed.hasMatch(), qPrintable(setting));
        QCOMPARE(completed.captured(1).remove('\\').simplified().split(' '), words);

        if (setting == "baud")
            return; // the manual page gives the rates as a range
        const QString manual = TextOf("doc/man/kt540ctl.1.scd");
        const QRegularExpression line("\\n- \\*" + QRegularExpression::escape(setting) + "\\*: ([^\\n]*(\\n  [^\\n]*)*)");
        const QRegularExpressionMatch described = line.match(manual);
        QVERIFY2(described.hasMatch(), qPrintable(setting));
        QStringList named;
        const QRegularExpression word("\\*([^*]+)\\*");
        for (auto it = word.globalMatch(described.captured(1)); it.hasNext();)
            named << it.next().captured(1);
        named.sort();
        words.sort();
        QCOMPARE(named, words);
    }

    // Every per-port setting's registers lie in the map, one port after the other, and no two settings
    // share a register (the readings may: the device ID is the byte length of master 3).
    void registersTileTheMap()
    {
        std::vector<int> owner(Device::RegisterCount, -1);
        for (const Device::Setting& setting : Device::Settings())
            for (int port = 0; port < Device::PortsOf(setting); ++port)
                for (int word = 0; word < setting.width; ++word) {
                    const int reg = Device::RegisterOf(setting, port) + word;
                    QVERIFY(reg < Device::RegisterCount);
                    QVERIFY2(owner[static_cast<std::size_t>(reg)] < 0, qPrintable(QString::number(reg, 16)));
                    owner[static_cast<std::size_t>(reg)] = static_cast<int>(setting.id);
                }
    }
};

QTEST_GUILESS_MAIN(TestDeviceModel)
#include "tst_devicemodel.moc"
