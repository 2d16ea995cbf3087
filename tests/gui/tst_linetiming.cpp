// The line-timing dialog and kt540ctl's `check --json` (the real program) over a table of profiles: each
// port's figures, each master's budget, the worst case and the findings that the dialog shows, read back
// from its text, are the ones kt540ctl prints, within the dialog's rounding.

#include "ctlprocess.h"

#include <wholeswitch/linetimingdialog.h>

#include <profiles/profile.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <optional>

using namespace Device;

namespace {

// The dialog shows µs (a tenth of one below 0.1 ms); kt540ctl gives six decimals.
constexpr double Rounding = 0.0006;

struct Line
{
    std::uint32_t rate;
    Value stopBits; // 1.0, 1.5, 2.0, 0.5
    Value parity;   // NONE, ODD, EVEN
    Value byteLength; // 8b, 7b, 6b, 5b
    Value overflow;
};

Config Whole(const std::array<Line, PortCount>& lines, Value workMode, std::int16_t slaveTimeout)
{
    Config config;
    for (int port = 0; port < PortCount; ++port) {
        const Line& line = lines[static_cast<std::size_t>(port)];
        config.at(SettingId::Baud, port) = line.rate;
        config.at(SettingId::StopBits, port) = line.stopBits;
        config.at(SettingId::Parity, port) = line.parity;
        config.at(SettingId::ByteLength, port) = line.byteLength;
        config.at(SettingId::OverflowTime, port) = line.overflow;
    }
    config.at(SettingId::WorkMode, 0) = workMode;
    config.at(SettingId::SlaveTimeout, 0) = static_cast<std::uint16_t>(slaveTimeout);
    return config;
}

// The words the Chinese dialog has for kt540ctl's keys.
QString PortWords(const QString& key)
{
    if (key == QLatin1String("slave"))
        return QStringLiteral("从机口");
    return key.startsWith(QLatin1String("master")) ? QStringLiteral("主口") + key.mid(6) : QString();
}
QString SettingWords(const QString& key)
{
    static const QHash<QString, QString> words = {{"baud", "波特率"},           {"stop-bits", "停止位"},
                                                  {"parity", "校验"},           {"byte-length", "字节长度"},
                                                  {"overflow-time", "有数据溢出时间"}, {"work-mode", "模式"},
                                                  {"slave-timeout", "从机无数据溢出时间（10MS）"}};
    return words.value(key);
}
QString LevelWords(const QString& key)
{
    return key == QLatin1String("error") ? QStringLiteral("错误") : key == QLatin1String("warning") ? QStringLiteral("警告") : QStringLiteral("提示");
}
// What each rule's words say, whatever the figures.
QString RuleWords(const QString& key)
{
    static const QHash<QString, QString> words = {{"data_bits_not_modbus", "没有 Modbus 模式使用"},
                                                  {"unwritable", "交换机不能设为此值"},
                                                  {"silence_below_t1.5", "短于 t1.5"},
                                                  {"seven_data_bits", "7 个数据位只用于 Modbus ASCII"},
                                                  {"negative_slave_timeout", "时间不能为负"},
                                                  {"response_over_timeout", "超过主站响应超时"},
                                                  {"silence_below_t3.5", "短于 t3.5"},
                                                  {"ten_bit_character", "不符合 RTU 的 11 位规则"},
                                                  {"zero_slave_timeout", "不知道交换机如何处理 0"}};
    return words.value(key);
}

// A figure as the dialog shows it: "1.042 ms", or "—" for none.
std::optional<double> MsShown(const QString& text, bool& ok)
{
    ok = true;
    if (text == QStringLiteral("—"))
        return std::nullopt;
    static const QRegularExpression ms(QStringLiteral("^(-?\\d+(?:\\.\\d+)?) ms$"));
    const QRegularExpressionMatch match = ms.match(text);
    ok = match.hasMatch();
    return ok ? std::optional<double>(match.captured(1).toDouble()) : std::nullopt;
}

// Whether the dialog's text shows kt540ctl's figure (null: none).
bool SameFigure(const QJsonValue& ctl, const QString& shown, QString& why)
{
    bool ok = false;
    const std::optional<double> dialog = MsShown(shown, ok);
    if (!ok) {
        why = QStringLiteral("'%1' is no figure").arg(shown);
        return false;
    }
    if (ctl.isNull() != !dialog.has_value() || (dialog && std::abs(*dialog - ctl.toDouble()) > Rounding)) {
        why = QStringLiteral("kt540ctl %1, the dialog '%2'").arg(ctl.isNull() ? QStringLiteral("null") : QString::number(ctl.toDouble(), 'f', 6), shown);
        return false;
    }
    return true;
}

QString NumberOrDash(const QJsonValue& value)
{
    if (value.isNull())
        return QStringLiteral("—");
    const double number = value.toDouble();
    return number == std::floor(number) ? QString::number(static_cast<long long>(number)) : QString::number(number);
}

} // namespace

class TestLineTiming : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_Dir.isValid()); }

    void dialogShowsWhatKt540ctlChecks_data()
    {
        QTest::addColumn<Config>("config");
        QTest::addColumn<QString>("timeout");  // typed in the dialog, given as --masters-timeout; empty: none
        QTest::addColumn<int>("requestBytes");
        QTest::addColumn<int>("replyBytes");

        const Line n9600{9600, 0, 0, 0, 4};
        QTest::newRow("9600 8N1 everywhere, cut-through, 500 ms slave wait")
            << Whole({n9600, n9600, n9600, n9600, n9600, n9600}, 0, 50) << QString() << 8 << 255;
        const std::array<Line, PortCount> mixed = {Line{19200, 0, 2, 0, 4},  Line{115200, 0, 2, 0, 4}, Line{115200, 0, 2, 0, 8},
                                                   Line{38400, 2, 0, 0, 10}, Line{9600, 1, 1, 0, 3},   Line{4800, 0, 2, 1, 4}};
        QTest::newRow("mixed rates and characters, store-and-forward, slave time-out 0") << Whole(mixed, 1, 0) << QString() << 8 << 255;
        QTest::newRow("the same, a masters' time-out of 2 ms, other frames") << Whole(mixed, 1, 30) << "2" << 12 << 40;
        QTest::newRow("the same, a masters' time-out none exceeds") << Whole(mixed, 0, 30) << "100000" << 8 << 255;
        const std::array<Line, PortCount> faulty = {Line{57600, 0, 0, 0, 4}, Line{9600, 0, 0, 2, 4}, Line{9600, 3, 0, 3, 4},
                                                    Line{9600, 0, 0, 0, 0},  Line{1200, 2, 0, 0, 1},  Line{300, 0, 2, 0, 4}};
        QTest::newRow("errors: 57600, 6 and 5 data bits, a negative slave time-out") << Whole(faulty, 1, -5) << QString() << 8 << 255;
        Config partial;
        partial.at(SettingId::Baud, 1) = 38400;
        partial.at(SettingId::Parity, 1) = 2;
        partial.at(SettingId::OverflowTime, 1) = 2;
        QTest::newRow("a profile that gives a few settings") << partial << "500" << 8 << 255;
    }
    void dialogShowsWhatKt540ctlChecks()
    {
        QFETCH(Config, config);
        QFETCH(QString, timeout);
        QFETCH(int, requestBytes);
        QFETCH(int, replyBytes);

        const QString path = m_Dir.filePath(QStringLiteral("%1.json").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(':')));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(Profiles::WriteProfile(config)));
        file.close();
        QStringList args = {QStringLiteral("check"), path, QStringLiteral("--json"), QStringLiteral("--request-bytes"),
                            QString::number(requestBytes), QStringLiteral("--reply-bytes"), QString::number(replyBytes)};
        if (!timeout.isEmpty())
            args << QStringLiteral("--masters-timeout") << timeout;
        const CtlProcess::Result ctl = CtlProcess::Run(args);
        QVERIFY2(ctl.code == 0 || ctl.code == 5 || ctl.code == 6, qPrintable(CtlProcess::Describe(ctl)));
        const QJsonObject json = CtlProcess::JsonOf(ctl);
        QVERIFY2(!json.isEmpty(), qPrintable(CtlProcess::Describe(ctl)));

        // The dialog as the operator sets it: the profile opened, the frames' sizes and the time-out typed.
        LineTimingDialog dialog;
        dialog.findChild<QSpinBox*>(QStringLiteral("spnRequestBytes"))->setValue(requestBytes);
        dialog.findChild<QSpinBox*>(QStringLiteral("spnReplyBytes"))->setValue(replyBytes);
        dialog.TimeoutEntry()->setText(timeout);
        emit dialog.TimeoutEntry()->editingFinished();
        QCOMPARE(dialog.TimeoutRefusal(), QString());
        const Profiles::ProfileRead read = Profiles::ReadProfile(Profiles::WriteProfile(config));
        QVERIFY(read.config);
        dialog.SetConfig(*read.config);

        QString why;
        const QJsonArray ports = json.value(QStringLiteral("ports")).toArray();
        QCOMPARE(ports.size(), PortCount);
        for (int port = 0; port < PortCount; ++port) {
            const QJsonObject line = ports[port].toObject();
            const auto shown = [&dialog, port](int column) { return dialog.PortTable()->item(port, column)->text(); };
            const QString where = QStringLiteral("port %1: ").arg(port);
            QCOMPARE(shown(LineTimingDialog::RateColumn), NumberOrDash(line.value(QStringLiteral("baud"))));
            QCOMPARE(shown(LineTimingDialog::BitsColumn), NumberOrDash(line.value(QStringLiteral("bits_per_character"))));
            const QJsonValue overflow = line.value(QStringLiteral("overflow_time"));
            QCOMPARE(shown(LineTimingDialog::OverflowColumn), overflow.isNull() ? QStringLiteral("—") : QStringLiteral("%1 字节").arg(overflow.toInt()));
            for (const auto& [key, column] : {std::pair{"character_ms", int(LineTimingDialog::CharacterColumn)},
                                              std::pair{"t1.5_ms", int(LineTimingDialog::T15Column)},
                                              std::pair{"t3.5_ms", int(LineTimingDialog::T35Column)},
                                              std::pair{"silence_ms", int(LineTimingDialog::SilenceColumn)}})
                QVERIFY2(SameFigure(line.value(QLatin1String(key)), shown(column), why), qPrintable(where + QLatin1String(key) + QStringLiteral(": ") + why));
            QCOMPARE(dialog.PortTable()->item(port, LineTimingDialog::T15Column)->toolTip().contains(QStringLiteral("固定值")),
                     line.value(QStringLiteral("fixed_times")).toBool());
        }

        const QJsonObject budget = json.value(QStringLiteral("budget")).toObject();
        const QJsonArray masters = budget.value(QStringLiteral("masters")).toArray();
        QCOMPARE(masters.size(), LineCheck::MasterCount);
        for (int i = 0; i < LineCheck::MasterCount; ++i) {
            const QJsonObject master = masters[i].toObject();
            QVERIFY2(SameFigure(master.value(QStringLiteral("alone_ms")), dialog.BudgetTable()->item(i, LineTimingDialog::AloneColumn)->text(), why),
                     qPrintable(QStringLiteral("master %1 alone: %2").arg(i + 1).arg(why)));
            QVERIFY2(SameFigure(master.value(QStringLiteral("all_five_ms")), dialog.BudgetTable()->item(i, LineTimingDialog::AllFiveColumn)->text(), why),
                     qPrintable(QStringLiteral("master %1 all five: %2").arg(i + 1).arg(why)));
        }
        const QString budgetText = dialog.BudgetText();
        QVERIFY2(budgetText.startsWith(QStringLiteral("请求 %1 字节, 应答 %2 字节")
                                           .arg(budget.value(QStringLiteral("request_bytes")).toInt())
                                           .arg(budget.value(QStringLiteral("reply_bytes")).toInt())),
                 qPrintable(budgetText));
        const QJsonValue mode = budget.value(QStringLiteral("work_mode"));
        QVERIFY2(mode.isNull() ? budgetText.contains(QStringLiteral("配置中没有模式")) : budgetText.contains(mode.toString() + QStringLiteral(": ")),
                 qPrintable(budgetText));
        const QJsonValue worst = budget.value(QStringLiteral("worst_ms"));
        const QRegularExpressionMatch worstShown = QRegularExpression(QStringLiteral("最坏情况: (\\S+ ms)")).match(budgetText);
        QCOMPARE(worstShown.hasMatch(), !worst.isNull());
        if (!worst.isNull())
            QVERIFY2(SameFigure(worst, worstShown.captured(1), why), qPrintable(QStringLiteral("worst: ") + why));
        if (budget.value(QStringLiteral("slave_timeout")).toString() == QLatin1String("counted")) {
            const QRegularExpressionMatch wait = QRegularExpression(QStringLiteral("从机无数据溢出时间 (\\S+ ms) 计入")).match(budgetText);
            QVERIFY2(wait.hasMatch() && SameFigure(budget.value(QStringLiteral("slave_wait_ms")), wait.captured(1), why), qPrintable(budgetText + why));
        } else {
            QVERIFY2(!budgetText.contains(QStringLiteral(" 计入")), qPrintable(budgetText));
        }

        // The findings, in kt540ctl's order: the level, what it is about, the rule, the value and the figures.
        const QJsonArray findings = json.value(QStringLiteral("findings")).toArray();
        QCOMPARE(dialog.FindingList()->count(), findings.size());
        static const QRegularExpression figure(QStringLiteral("(\\d+(?:\\.\\d+)?) ms"));
        for (int i = 0; i < findings.size(); ++i) {
            const QJsonObject finding = findings[i].toObject();
            const QString shown = dialog.FindingList()->item(i)->text();
            const QString port = finding.value(QStringLiteral("port")).toString();
            const QJsonValue setting = finding.value(QStringLiteral("setting"));
            QString subject = port == QLatin1String("switch") ? QString() : PortWords(port);
            if (!setting.isNull())
                subject = (subject.isEmpty() ? QString() : subject + QLatin1Char(' ')) + SettingWords(setting.toString());
            const QString rule = finding.value(QStringLiteral("rule")).toString();
            QVERIFY2(shown.startsWith(LevelWords(finding.value(QStringLiteral("level")).toString()) + QStringLiteral(": ") + subject + QLatin1Char(' ')),
                     qPrintable(QStringLiteral("%1 (%2)").arg(shown, subject)));
            QVERIFY2(shown.contains(RuleWords(rule)), qPrintable(QStringLiteral("%1 (%2)").arg(shown, rule)));
            const QJsonValue value = finding.value(QStringLiteral("value"));
            if (!value.isNull() && rule != QLatin1String("ten_bit_character"))
                QVERIFY2(shown.contains(value.isString() ? value.toString() : QString::number(value.toInt())), qPrintable(shown));
            QStringList expected;
            QStringList seen;
            for (const char* key : {"figure_ms", "limit_ms"})
                if (!finding.value(QLatin1String(key)).isNull())
                    expected << QString::number(finding.value(QLatin1String(key)).toDouble(), 'f', 6);
            for (auto match = figure.globalMatch(shown); match.hasNext();)
                seen << match.next().captured(0);
            QCOMPARE(seen.size(), expected.size());
            for (int k = 0; k < seen.size(); ++k)
                QVERIFY2(SameFigure(QJsonValue(expected[k].toDouble()), seen[k], why), qPrintable(shown + QStringLiteral(": ") + why));
            if (rule == QLatin1String("ten_bit_character"))
                QVERIFY2(shown.contains(QStringLiteral("每字符 %1 位").arg(NumberOrDash(finding.value(QStringLiteral("bits"))))), qPrintable(shown));
        }

        // What the profile leaves out, unchecked.
        const QJsonArray unchecked = json.value(QStringLiteral("unchecked")).toArray();
        const QString left = dialog.UncheckedText();
        if (unchecked.isEmpty()) {
            QVERIFY(left.isEmpty());
        } else {
            QStringList named;
            for (const QJsonValue& entry : unchecked) {
                const QString port = entry[QStringLiteral("port")].toString();
                const QString setting = SettingWords(entry[QStringLiteral("setting")].toString());
                named << (port == QLatin1String("switch") ? setting : PortWords(port) + QLatin1Char(' ') + setting);
            }
            QCOMPARE(left, QStringLiteral("配置中没有, 未检查: ") + named.join(QStringLiteral(", ")));
        }
    }

private:
    QTemporaryDir m_Dir;
};

QTEST_MAIN(TestLineTiming)
#include "tst_linetiming.moc"
