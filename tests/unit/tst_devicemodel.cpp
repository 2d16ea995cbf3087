// The device model is the one home of what the programs say of the switch; the places that must repeat
// its words (the window's form, kt540ctl's bash completion and manual page, the translations of its
// labels) are held equal to it here. The tests walk the model's settings, so that a setting added to the
// model fails them until every such place says it too.

#include "translationtable.h"

#include <protocol/devicemodel.h>

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>

namespace {

using Device::Setting;
using Device::SettingId;

// The registers of each setting as the switch has them: the wire, which the model must not move. A
// setting of the model that this table lacks fails the tests until its registers are written here.
struct WireRow
{
    const char* name;
    bool perPort;
    std::uint16_t first; // of port 0, or of the switch
    int width;
};
constexpr WireRow Wire[] = {
    {"baud", true, 0x003C, 2},          {"stop-bits", true, 0x000A, 1},    {"parity", true, 0x0014, 1},
    {"byte-length", true, 0x001E, 1},   {"overflow-time", true, 0x0028, 1}, {"work-mode", false, 0x0033, 1},
    {"slave-timeout", false, 0x0032, 1},
};

const WireRow* WireOf(const Setting& setting)
{
    for (const WireRow& row : Wire)
        if (QLatin1String(row.name) == QLatin1String(setting.name))
            return &row;
    return nullptr;
}

QString NameOf(const Setting& setting)
{
    return QString::fromLatin1(setting.name);
}

QStringList NamesOf(const Device::SettingList& settings)
{
    QStringList names;
    for (const Setting& setting : settings)
        names << NameOf(setting);
    return names;
}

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

// The title of the frame (QGroupBox) of the main window's form that holds a control; empty when none does.
QString FormFrameTitle(const QString& control)
{
    QFile form(SourceFile("src/mainwindow/frmmain.ui"));
    if (!form.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&form);
    QStringList titles; // of the widgets open at this point, innermost last ("" for one without)
    bool inTitle = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("widget")) {
            if (xml.attributes().value("name") == control) {
                for (auto title = titles.crbegin(); title != titles.crend(); ++title)
                    if (!title->isEmpty())
                        return *title;
                return {};
            }
            titles << QString();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("property")) {
            inTitle = xml.attributes().value("name") == QLatin1String("title");
        } else if (xml.isStartElement() && xml.name() == QLatin1String("string") && inTitle && !titles.isEmpty()) {
            titles.last() = xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("property")) {
            inTitle = false;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("widget") && !titles.isEmpty()) {
            titles.removeLast();
        }
    }
    return {};
}

QStringList Words(SettingId id)
{
    QStringList words;
    for (const std::string& word : Device::SettingOf(id).texts)
        words << QString::fromStdString(word);
    return words;
}

// Every word a list setting is typed as: the window's, then the English ones.
QStringList TypedWords(const Setting& setting)
{
    QStringList words;
    for (const auto* list : {&setting.texts, &setting.englishTexts})
        for (const std::string& word : *list)
            words << QString::fromStdString(word);
    return words;
}

// The words a text of the manual page sets in bold: "*a*, *b* and *c*".
QStringList Starred(const QString& text)
{
    QStringList words;
    static const QRegularExpression word("\\*([^*]+)\\*");
    for (auto it = word.globalMatch(text); it.hasNext();)
        words << it.next().captured(1);
    return words;
}

// The settings' names that a sentence gives as "*a*, *b* and *c*", from `from` to the first `end`.
QStringList NamedIn(const QString& text, const QString& from, QChar end)
{
    const qsizetype start = text.indexOf(from);
    if (start < 0)
        return {};
    const qsizetype after = start + from.size();
    return Starred(text.mid(after, text.indexOf(end, after) - after));
}

// A value as the registers hold it, as a number a profile records: a signed word with its sign.
std::int64_t Held(const Setting& setting, Device::Value value)
{
    return setting.kind == Device::ValueKind::Signed ? std::int64_t{static_cast<std::int16_t>(value & 0xFFFF)} : std::int64_t{value};
}

// The completion's list of words for a setting's values; empty when it has none.
QString CompletionValues(const QString& setting)
{
    const QRegularExpression values("\\n\\s*" + QRegularExpression::escape(setting) + "\\) echo ([^;]*);;");
    return values.match(TextOf("data/completion/kt540ctl")).captured(1).remove('\\').simplified();
}

// The manual page's line for a setting in its settings section, with its continuation lines.
QString ManualLine(const QString& setting)
{
    const QRegularExpression line("\\n- \\*" + QRegularExpression::escape(setting) + "\\*: ([^\\n]*(\\n  [^\\n]*)*)");
    return line.match(TextOf("doc/man/kt540ctl.1.scd")).captured(1).simplified();
}

// A setting's values to try: every entry of a list, every rate it may be set to, the ends and the
// middle of a number's range.
std::vector<Device::Value> Samples(const Setting& setting)
{
    std::vector<Device::Value> values;
    switch (setting.kind) {
    case Device::ValueKind::Index:
        for (int index = 0; index < Device::EntriesOf(setting); ++index)
            values.push_back(static_cast<Device::Value>(index));
        break;
    case Device::ValueKind::Rate:
        for (const std::uint32_t rate : Device::WindowRates())
            if (rate != Device::RefusedRate)
                values.push_back(rate);
        break;
    case Device::ValueKind::Unsigned:
    case Device::ValueKind::Signed: {
        const Device::Range range = Device::RangeOf(setting);
        for (const std::int64_t number : {range.min, range.min + 1, std::int64_t{0}, std::int64_t{1}, range.max})
            values.push_back(*Device::CheckNumber(setting, number).value);
        break;
    }
    }
    return values;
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

    // The main window's form shows these settings, each in a frame titled with the setting's label, so
    // that both windows name a setting alike. A setting the form does not show has no row.
    void formFramesSayTheLabels_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("label");
        const QList<QPair<SettingId, QString>> shown = {
            {SettingId::Baud, "bt"},           {SettingId::StopBits, "usart_stop"},  {SettingId::Parity, "usart_PS"},
            {SettingId::ByteLength, "BitLength"}, {SettingId::OverflowTime, "OverTimer"}, {SettingId::WorkMode, "work_mode"},
            {SettingId::SlaveTimeout, "tadjust"},
        };
        for (const auto& [id, control] : shown)
            QTest::newRow(Device::SettingOf(id).name) << control << QString::fromUtf8(Device::SettingOf(id).label);
    }

    void formFramesSayTheLabels()
    {
        QFETCH(QString, control);
        QFETCH(QString, label);
        QCOMPARE(FormFrameTitle(control), label);
    }

    // The ids, the names and the order the programs rely on: the rows stand in the order of SettingId
    // (a configuration's arrays are indexed by it), each name and key finds its own row, and the per-port
    // settings come first (kt540ctl's table and a profile list them before the switch-wide ones).
    void settingsStandInTheirOrder()
    {
        const std::vector<Setting>& settings = Device::Settings();
        QCOMPARE(int(settings.size()), Device::SettingCount);
        bool switchWideSeen = false;
        for (std::size_t i = 0; i < settings.size(); ++i) {
            const Setting& setting = settings[i];
            QCOMPARE(int(setting.id), int(i));
            QCOMPARE(&Device::SettingOf(setting.id), &setting);
            QCOMPARE(Device::FindSetting(setting.name), &setting);
            QCOMPARE(Device::FindSetting(setting.jsonKey), &setting);
            QVERIFY2(!(switchWideSeen && setting.perPort), setting.name);
            switchWideSeen = switchWideSeen || !setting.perPort;
            const Device::SettingList& own = setting.perPort ? Device::PortSettings() : Device::SwitchWideSettings();
            QVERIFY2(std::any_of(own.begin(), own.end(), [&](const Setting& s) { return &s == &setting; }), setting.name);
            if (setting.perPort)
                QCOMPARE(&Device::PortSettings()[std::size_t(Device::PortSettingColumn(setting.id))].get(), &setting);
            else
                QCOMPARE(Device::PortSettingColumn(setting.id), -1);
        }
        QCOMPARE(NamesOf(Device::PortSettings()) + NamesOf(Device::SwitchWideSettings()),
                 NamesOf(Device::SettingList(settings.begin(), settings.end())));
    }

    // Each setting's registers are the switch's; a setting of the model missing from the table of the
    // wire fails, and so does a row of the table that the model lost.
    void registersAreTheSwitchs_data()
    {
        QTest::addColumn<QString>("setting");
        for (const Setting& setting : Device::Settings())
            QTest::newRow(setting.name) << NameOf(setting);
        for (const WireRow& row : Wire)
            if (!Device::FindSetting(row.name))
                QTest::newRow(row.name) << QString::fromLatin1(row.name);
    }

    void registersAreTheSwitchs()
    {
        QFETCH(QString, setting);
        const Setting* model = Device::FindSetting(setting.toStdString());
        QVERIFY2(model, qPrintable(setting + " is in the register table but not in the model"));
        const WireRow* wire = WireOf(*model);
        QVERIFY2(wire, qPrintable(setting + " is in the model but not in the register table"));
        QCOMPARE(model->perPort, wire->perPort);
        QCOMPARE(Device::RegisterOf(*model, 0), wire->first);
        QCOMPARE(model->width, wire->width);
        QCOMPARE(model->width, model->kind == Device::ValueKind::Rate ? 2 : 1);
    }

    // Every value a setting may be written with reads back from its words, in either wording; one past a
    // list's entries or a number's range is refused.
    void valuesRoundTrip_data()
    {
        QTest::addColumn<QString>("setting");
        for (const Setting& setting : Device::Settings())
            QTest::newRow(setting.name) << NameOf(setting);
    }

    void valuesRoundTrip()
    {
        QFETCH(QString, setting);
        const Setting& model = *Device::FindSetting(setting.toStdString());
        const std::vector<Device::Value> samples = Samples(model);
        QVERIFY(!samples.empty());
        for (const Device::Value value : samples)
            for (const Device::Wording& wording : {Device::Wording::Window(), Device::Wording::English()}) {
                const std::string text = Device::ValueText(model, value, wording);
                const Device::ParsedValue parsed = Device::ParseValue(model, text);
                QVERIFY2(parsed.value, (text + ": " + parsed.error).c_str());
                QCOMPARE(*parsed.value, value);
                QVERIFY2(Device::Unwritable(model, value).empty(), text.c_str());
            }
        for (const Device::Value value : samples)
            QCOMPARE(Device::CheckHeld(model, Held(model, value)).value, std::optional<Device::Value>(value));
        const Device::Range range = Device::RangeOf(model);
        const std::string beyond = std::to_string(range.max + 1);
        QVERIFY2(!Device::ParseValue(model, beyond).value, beyond.c_str());
        if (model.kind == Device::ValueKind::Index)
            QVERIFY(!Device::Unwritable(model, static_cast<Device::Value>(range.max + 1)).empty());
    }

    // A label names its setting in the window: each its own, with an English translation.
    void labelsAreTranslated()
    {
        const TranslationTable english(SourceFile("src/translations/kt540-config_en.ts"));
        QVERIFY(!english.isEmpty());
        const OperatorText::Translate translate = [&english](const char* context, const char* source) {
            return english(QString::fromLatin1(context), QString::fromUtf8(source)).toStdString();
        };
        QStringList labels;
        for (const Setting& setting : Device::Settings()) {
            const QString label = QString::fromUtf8(setting.label);
            QVERIFY2(!label.isEmpty(), setting.name);
            QVERIFY2(!labels.contains(label), setting.name);
            labels << label;
            QCOMPARE(Device::SettingLabel(setting), std::string(setting.label));
            const QString translated = QString::fromStdString(Device::SettingLabel(setting, translate));
            QVERIFY2(!translated.isEmpty() && translated != label,
                     qPrintable(QString("%1: no English for %2 in %3").arg(NameOf(setting), label, Device::LabelContext)));
        }
    }

    // The completion's lists of settings and the manual page's settings section name the model's
    // settings, per port and switch-wide, in its order.
    void completionAndManualPageNameTheSettings()
    {
        const QString completion = TextOf("data/completion/kt540ctl");
        const QRegularExpression list("\\n\\s*local (per_port|switch_wide)='([^']*)'");
        QMap<QString, QStringList> completed;
        for (auto it = list.globalMatch(completion); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            completed[match.captured(1)] = match.captured(2).split(' ', Qt::SkipEmptyParts);
        }
        QCOMPARE(completed.value("per_port"), NamesOf(Device::PortSettings()));
        QCOMPARE(completed.value("switch_wide"), NamesOf(Device::SwitchWideSettings()));

        const QString manual = TextOf("doc/man/kt540ctl.1.scd");
        QCOMPARE(NamedIn(manual, "The per-port settings are", ';'), NamesOf(Device::PortSettings()));
        QCOMPARE(NamedIn(manual, "the switch-wide ones are", '.'), NamesOf(Device::SwitchWideSettings()));
    }

    // The completion offers a list's words and the rates; the manual page's line for each setting
    // names the same words, or a number's range and unit.
    void completionAndManualPageSayTheModelsWords_data()
    {
        QTest::addColumn<QString>("setting");
        for (const Setting& setting : Device::Settings())
            QTest::newRow(setting.name) << NameOf(setting);
    }

    void completionAndManualPageSayTheModelsWords()
    {
        QFETCH(QString, setting);
        const Setting& model = *Device::FindSetting(setting.toStdString());
        const QString described = ManualLine(setting);
        QVERIFY2(!described.isEmpty(), qPrintable(setting + " has no line in the manual page's settings"));
        const QString completed = CompletionValues(setting);
        const Device::Range range = Device::RangeOf(model);
        switch (model.kind) {
        case Device::ValueKind::Index: {
            QCOMPARE(completed.split(' '), TypedWords(model));
            QStringList named = Starred(described);
            QStringList words = TypedWords(model);
            named.sort();
            words.sort();
            QCOMPARE(named, words);
            break;
        }
        case Device::ValueKind::Rate:
            QCOMPARE(completed.split(' '), Rates(false));
            QVERIFY2(described.contains(QString("%1 ... %2").arg(Rates(false).constFirst(), Rates(false).constLast())),
                     qPrintable(described));
            QVERIFY2(described.contains(QString("except %1").arg(Device::RefusedRate)), qPrintable(described));
            break;
        case Device::ValueKind::Unsigned:
        case Device::ValueKind::Signed:
            QVERIFY2(completed.isEmpty(), qPrintable(completed)); // a number has no words to offer
            QVERIFY2(described.contains(QString("%1 ... %2").arg(range.min).arg(range.max)), qPrintable(described));
            QVERIFY2(described.contains(QString::fromStdString(Device::UnitHelp(model))), qPrintable(described));
            break;
        }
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
