// The line check against figures computed by hand: each port's character, t1.5, t3.5 and frame-end silence,
// the findings the rules give for them, the settings a configuration leaves out, and the response budget of
// both work modes.

#include <protocol/linecheck.h>

#include <QtTest>

#include <cmath>

using namespace LineCheck;
using Device::Config;

namespace {

constexpr double Tolerance = 1e-4; // ms: the hand figures are written to 0.1 µs

bool Near(std::optional<double> value, double expected)
{
    return value && std::fabs(*value - expected) < Tolerance;
}

QString Figure(std::optional<double> value)
{
    return value ? QString::number(*value, 'f', 6) : QStringLiteral("none");
}

// The lists' indexes.
enum Stop : Value { Stop1 = 0, Stop15 = 1, Stop2 = 2, Stop05 = 3 };
enum Parity : Value { None = 0, Odd = 1, Even = 2 };
enum Length : Value { Bits8 = 0, Bits7 = 1, Bits6 = 2, Bits5 = 3 };

void SetPort(Config& config, int port, Value rate, Value stop, Value parity, Value length, Value overflow)
{
    config.at(SettingId::Baud, port) = rate;
    config.at(SettingId::StopBits, port) = stop;
    config.at(SettingId::Parity, port) = parity;
    config.at(SettingId::ByteLength, port) = length;
    config.at(SettingId::OverflowTime, port) = overflow;
}

// The rules of a port's findings, in their order.
std::vector<Rule> RulesAt(const Check& check, int port)
{
    std::vector<Rule> rules;
    for (const Finding& finding : check.findings)
        if (finding.port == port && finding.setting && Device::SettingOf(*finding.setting).perPort)
            rules.push_back(finding.rule);
    return rules;
}

std::vector<Rule> Rules(const Check& check)
{
    std::vector<Rule> rules;
    for (const Finding& finding : check.findings)
        rules.push_back(finding.rule);
    return rules;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Rule>)

class TestLineCheck : public QObject
{
    Q_OBJECT

private slots:
    // bits = 1 start + data + parity + stop; a character = bits / rate; t1.5 and t3.5 are 1.5 and 3.5 characters
    // up to 19200 bit/s and 0.750 and 1.750 ms above; the silence is the overflow time in characters.
    void timesAPort_data()
    {
        QTest::addColumn<Value>("rate");
        QTest::addColumn<Value>("stop");
        QTest::addColumn<Value>("parity");
        QTest::addColumn<Value>("length");
        QTest::addColumn<Value>("overflow");
        QTest::addColumn<double>("bits");
        QTest::addColumn<double>("character"); // ms
        QTest::addColumn<double>("t15");
        QTest::addColumn<double>("t35");
        QTest::addColumn<double>("silence");
        QTest::addColumn<std::vector<Rule>>("rules");
        using R = Rule;
        // 10 / 9600 s = 1.041667 ms; 3 characters = 3.125 ms < t3.5 = 3.645833 ms.
        QTest::newRow("9600 8N1, 3") << Value(9600) << Value(Stop1) << Value(None) << Value(Bits8) << Value(3) << 10.0
                                     << 1.041667 << 1.562500 << 3.645833 << 3.125000
                                     << std::vector<Rule>{R::TenBitCharacter, R::SilenceBelowT35};
        QTest::newRow("9600 8N1, 4") << Value(9600) << Value(Stop1) << Value(None) << Value(Bits8) << Value(4) << 10.0
                                     << 1.041667 << 1.562500 << 3.645833 << 4.166667 << std::vector<Rule>{R::TenBitCharacter};
        // 11 / 115200 s = 95.486 µs: 4 of them (0.381944 ms) are under the fixed t1.5, 8 (0.763889 ms) under t3.5.
        QTest::newRow("115200 8E1, 4") << Value(115200) << Value(Stop1) << Value(Even) << Value(Bits8) << Value(4) << 11.0
                                       << 0.095486 << 0.750000 << 1.750000 << 0.381944 << std::vector<Rule>{R::SilenceBelowT15};
        QTest::newRow("115200 8E1, 8") << Value(115200) << Value(Stop1) << Value(Even) << Value(Bits8) << Value(8) << 11.0
                                       << 0.095486 << 0.750000 << 1.750000 << 0.763889 << std::vector<Rule>{R::SilenceBelowT35};
        QTest::newRow("115200 8E1, 19") << Value(115200) << Value(Stop1) << Value(Even) << Value(Bits8) << Value(19) << 11.0
                                        << 0.095486 << 0.750000 << 1.750000 << 1.814236 << std::vector<Rule>{};
        // 19200 is the last rate of character times: 11 / 19200 s = 0.572917 ms, t1.5 0.859375, t3.5 2.005208.
        QTest::newRow("19200 8E1, 3") << Value(19200) << Value(Stop1) << Value(Even) << Value(Bits8) << Value(3) << 11.0
                                      << 0.572917 << 0.859375 << 2.005208 << 1.718750 << std::vector<Rule>{R::SilenceBelowT35};
        QTest::newRow("19200 8E1, 4") << Value(19200) << Value(Stop1) << Value(Even) << Value(Bits8) << Value(4) << 11.0
                                      << 0.572917 << 0.859375 << 2.005208 << 2.291667 << std::vector<Rule>{};
        // 1.5 stop bits: 10.5 bits, 10.5 / 38400 s = 0.273438 ms; no 10-bit character.
        QTest::newRow("38400 8N1.5, 4") << Value(38400) << Value(Stop15) << Value(None) << Value(Bits8) << Value(4) << 10.5
                                        << 0.273438 << 0.750000 << 1.750000 << 1.093750 << std::vector<Rule>{R::SilenceBelowT35};
        QTest::newRow("38400 8N1.5, 2") << Value(38400) << Value(Stop15) << Value(None) << Value(Bits8) << Value(2) << 10.5
                                        << 0.273438 << 0.750000 << 1.750000 << 0.546875 << std::vector<Rule>{R::SilenceBelowT15};
        QTest::newRow("38400 8N2, 7") << Value(38400) << Value(Stop2) << Value(None) << Value(Bits8) << Value(7) << 11.0
                                      << 0.286458 << 0.750000 << 1.750000 << 2.005208 << std::vector<Rule>{};
        // 0.5 stop bits: 1 + 8 + 1 + 0.5 = 10.5 bits at 2400 bit/s, 4.375 ms.
        QTest::newRow("2400 8O0.5, 3") << Value(2400) << Value(Stop05) << Value(Odd) << Value(Bits8) << Value(3) << 10.5
                                       << 4.375000 << 6.562500 << 15.312500 << 13.125000 << std::vector<Rule>{R::SilenceBelowT35};
        // 7 data bits are ASCII's: a warning, and 7E1's 10 bits are ASCII's own rule, not the 8N1 note.
        QTest::newRow("9600 7E1, 4") << Value(9600) << Value(Stop1) << Value(Even) << Value(Bits7) << Value(4) << 10.0
                                     << 1.041667 << 1.562500 << 3.645833 << 4.166667 << std::vector<Rule>{R::SevenDataBits};
        // 6 and 5 data bits: no Modbus mode. 1 + 6 + 0 + 1 = 8 bits at 4800: 1.666667 ms.
        QTest::newRow("4800 6N1, 4") << Value(4800) << Value(Stop1) << Value(None) << Value(Bits6) << Value(4) << 8.0
                                     << 1.666667 << 2.500000 << 5.833333 << 6.666667 << std::vector<Rule>{R::DataBitsNotModbus};
        QTest::newRow("1200 5E2, 4") << Value(1200) << Value(Stop2) << Value(Even) << Value(Bits5) << Value(4) << 9.0
                                     << 7.500000 << 11.250000 << 26.250000 << 30.000000 << std::vector<Rule>{R::DataBitsNotModbus};
        // 57600 bit/s cannot be given; its figures are still those of its rate: 11 / 57600 s = 0.190972 ms.
        QTest::newRow("57600 8N2, 10") << Value(57600) << Value(Stop2) << Value(None) << Value(Bits8) << Value(10) << 11.0
                                       << 0.190972 << 0.750000 << 1.750000 << 1.909722 << std::vector<Rule>{R::Unwritable};
        // An overflow time of 0: no silence at all.
        QTest::newRow("9600 8E1, 0") << Value(9600) << Value(Stop1) << Value(Even) << Value(Bits8) << Value(0) << 11.0
                                     << 1.145833 << 1.718750 << 4.010417 << 0.0 << std::vector<Rule>{R::SilenceBelowT15};
    }
    void timesAPort()
    {
        QFETCH(Value, rate);
        QFETCH(Value, stop);
        QFETCH(Value, parity);
        QFETCH(Value, length);
        QFETCH(Value, overflow);
        QFETCH(double, bits);
        QFETCH(double, character);
        QFETCH(double, t15);
        QFETCH(double, t35);
        QFETCH(double, silence);
        QFETCH(std::vector<Rule>, rules);
        // On the slave port and on a master port alike.
        for (const int port : {0, 4}) {
            Config config;
            SetPort(config, port, rate, stop, parity, length, overflow);
            const Check check = CheckConfig(config);
            const PortTiming& timing = check.ports[static_cast<std::size_t>(port)];
            QCOMPARE(timing.port, port);
            QVERIFY2(Near(timing.bitsPerCharacter, bits), qPrintable(Figure(timing.bitsPerCharacter)));
            QVERIFY2(Near(timing.characterMs, character), qPrintable(Figure(timing.characterMs)));
            QVERIFY2(Near(timing.t15Ms, t15), qPrintable(Figure(timing.t15Ms)));
            QVERIFY2(Near(timing.t35Ms, t35), qPrintable(Figure(timing.t35Ms)));
            QVERIFY2(Near(timing.silenceMs, silence), qPrintable(Figure(timing.silenceMs)));
            QCOMPARE(timing.fixedTimes, rate > 19200);
            QCOMPARE(RulesAt(check, port), rules);
            // The other ports were left out: no figure and no finding for them.
            const PortTiming& other = check.ports[static_cast<std::size_t>(port == 0 ? 1 : 0)];
            QVERIFY(!other.characterMs && !other.t15Ms && !other.rate);
            QCOMPARE(check.findings.size(), rules.size());
        }
    }

    // Each finding carries its level, port, setting, value and figures.
    void aFindingCarriesItsFigures()
    {
        Config config;
        SetPort(config, 3, 115200, Stop1, Even, Bits8, 4);
        const Check check = CheckConfig(config);
        QCOMPARE(check.findings.size(), std::size_t(1));
        const Finding& finding = check.findings.front();
        QCOMPARE(finding.level, Level::Warning);
        QCOMPARE(finding.rule, Rule::SilenceBelowT15);
        QCOMPARE(finding.port, 3);
        QCOMPARE(finding.setting, std::optional<SettingId>(SettingId::OverflowTime));
        QCOMPARE(finding.value, std::optional<Value>(4));
        QVERIFY(Near(finding.figureMs, 0.381944));
        QVERIFY(Near(finding.limitMs, 0.75));
        QCOMPARE(check.Worst(), std::optional<Level>(Level::Warning));

        Config ten;
        SetPort(ten, 0, 9600, Stop1, None, Bits8, 4);
        const Check tenBits = CheckConfig(ten);
        QCOMPARE(Rules(tenBits), std::vector<Rule>{Rule::TenBitCharacter});
        QCOMPARE(tenBits.findings.front().setting, std::optional<SettingId>(SettingId::StopBits));
        QVERIFY(Near(tenBits.findings.front().bits, 10));
        QCOMPARE(tenBits.Worst(), std::optional<Level>(Level::Note));
        QCOMPARE(CheckConfig(Config{}).Worst(), std::optional<Level>());
    }

    void checksTheSwitchWideSettings_data()
    {
        QTest::addColumn<Value>("workMode");
        QTest::addColumn<int>("slaveTimeout");
        QTest::addColumn<std::vector<Rule>>("rules");
        QTest::addColumn<Level>("worst");
        QTest::newRow("5 (50 ms)") << Value(1) << 5 << std::vector<Rule>{} << Level::Note;
        QTest::newRow("0") << Value(0) << 0 << std::vector<Rule>{Rule::ZeroSlaveTimeout} << Level::Note;
        QTest::newRow("-7") << Value(1) << -7 << std::vector<Rule>{Rule::NegativeSlaveTimeout} << Level::Warning;
        QTest::newRow("work mode 2") << Value(2) << 5 << std::vector<Rule>{Rule::Unwritable} << Level::Error;
    }
    void checksTheSwitchWideSettings()
    {
        QFETCH(Value, workMode);
        QFETCH(int, slaveTimeout);
        QFETCH(std::vector<Rule>, rules);
        QFETCH(Level, worst);
        Config config;
        config.at(SettingId::WorkMode, 0) = workMode;
        config.at(SettingId::SlaveTimeout, 0) = static_cast<Value>(static_cast<std::uint16_t>(slaveTimeout));
        const Check check = CheckConfig(config);
        QCOMPARE(Rules(check), rules);
        for (const Finding& finding : check.findings) {
            QCOMPARE(finding.port, 0);
            QVERIFY(finding.setting && !Device::SettingOf(*finding.setting).perPort);
        }
        if (!rules.empty())
            QCOMPARE(check.Worst(), std::optional<Level>(worst));
    }

    // An index the lists lack is an error of its own setting and leaves the character unknown.
    void anUnknownIndexLeavesTheCharacterOut()
    {
        Config config;
        SetPort(config, 2, 9600, 4, None, Bits8, 4);
        const Check check = CheckConfig(config);
        QCOMPARE(Rules(check), std::vector<Rule>{Rule::Unwritable});
        QCOMPARE(check.findings.front().setting, std::optional<SettingId>(SettingId::StopBits));
        QVERIFY(!check.ports[2].bitsPerCharacter && !check.ports[2].characterMs && !check.ports[2].silenceMs);
    }

    // What a configuration leaves out is listed and unchecked; a rate alone gives the fixed times above 19200.
    void leavesOutWhatTheConfigurationLacks()
    {
        Config config;
        config.at(SettingId::Baud, 1) = 115200;
        config.at(SettingId::Baud, 2) = 9600;
        config.at(SettingId::OverflowTime, 1) = 1;
        const Check check = CheckConfig(config);
        QVERIFY(check.findings.empty());
        QVERIFY(Near(check.ports[1].t15Ms, 0.75) && Near(check.ports[1].t35Ms, 1.75));
        QVERIFY(!check.ports[1].characterMs && !check.ports[1].silenceMs);
        QVERIFY(!check.ports[2].t15Ms && !check.ports[2].characterMs);
        // 7 settings × ports: 5 × 6 per port + 2 switch-wide = 32, of which 3 are given.
        QCOMPARE(check.unchecked.size(), std::size_t(29));
        for (const Unchecked& left : check.unchecked)
            QVERIFY(!config.at(left.setting, left.port));
        for (const MasterBudget& master : check.budget.masters)
            QVERIFY(!master.aloneMs && !master.allFiveMs);
        QVERIFY(!check.budget.worstMs);
        QCOMPARE(check.budget.slaveWait, SlaveWait::Unknown);
    }

    // The budget, by hand (Q = 8, R = 255 bytes):
    //  9600 8N1, overflow 4 everywhere: c = 1.041667 ms, S = 4.166667 ms.
    //   收完再发, W = 100: alone = S + 8c + W + 255c + S + 255c = 647.916667; busy = 643.75;
    //     all five = S + 5 × 643.75 = 3222.916667. With W = 0 (left out): 547.916667 and 4.166667 + 5 × 543.75.
    //   边收边发, W = 100: alone = L(8) + W + 255c + L(255) = c + 100 + 255c + c = 367.708333;
    //     busy = 263c + 100 + max(4c, c) = 378.125; all five = 4 × 378.125 + 263c + 100 + c = 1887.5.
    //  slave 19200 8E1 (c_s = 0.572917, S_s = 2.291667), masters 9600 8N1 (c_m = 1.041667, S_m = 4.166667), W = 50:
    //   收完再发: busy = 263 c_s + 50 + S_s + 255 c_m = 468.59375; alone = 472.760417; all five = S_m + 5 busy = 2347.135417.
    //   边收边发: L(8, c_m, c_s) = c_s; L(255, c_s, c_m) = 255 c_m − 254 c_s = 120.104167;
    //     alone = 0.572917 + 50 + 146.09375 + 120.104167 = 316.770833; busy = 263 c_s + 50 + 120.104167 = 320.78125;
    //     all five = 5 × 320.78125 = 1603.90625.
    void budgetsEachMaster_data()
    {
        QTest::addColumn<Value>("slaveRate");
        QTest::addColumn<Value>("slaveParity");
        QTest::addColumn<Value>("workMode");
        QTest::addColumn<int>("slaveTimeout");
        QTest::addColumn<double>("alone");
        QTest::addColumn<double>("allFive");
        QTest::addColumn<SlaveWait>("wait");
        QTest::newRow("9600, store-and-forward") << Value(9600) << Value(None) << Value(1) << 10 << 647.916667 << 3222.916667
                                                 << SlaveWait::Counted;
        QTest::newRow("9600, store-and-forward, W 0") << Value(9600) << Value(None) << Value(1) << 0 << 547.916667
                                                      << 2722.916667 << SlaveWait::Zero;
        QTest::newRow("9600, store-and-forward, W -3") << Value(9600) << Value(None) << Value(1) << -3 << 547.916667
                                                       << 2722.916667 << SlaveWait::Negative;
        QTest::newRow("9600, cut-through") << Value(9600) << Value(None) << Value(0) << 10 << 367.708333 << 1887.5
                                           << SlaveWait::Counted;
        QTest::newRow("slave 19200 8E1, store-and-forward") << Value(19200) << Value(Even) << Value(1) << 5 << 472.760417
                                                            << 2347.135417 << SlaveWait::Counted;
        QTest::newRow("slave 19200 8E1, cut-through") << Value(19200) << Value(Even) << Value(0) << 5 << 316.770833
                                                      << 1603.90625 << SlaveWait::Counted;
    }
    void budgetsEachMaster()
    {
        QFETCH(Value, slaveRate);
        QFETCH(Value, slaveParity);
        QFETCH(Value, workMode);
        QFETCH(int, slaveTimeout);
        QFETCH(double, alone);
        QFETCH(double, allFive);
        QFETCH(SlaveWait, wait);
        Config config;
        SetPort(config, 0, slaveRate, Stop1, slaveParity, Bits8, 4);
        for (int port = 1; port < Device::PortCount; ++port)
            SetPort(config, port, 9600, Stop1, None, Bits8, 4);
        config.at(SettingId::WorkMode, 0) = workMode;
        config.at(SettingId::SlaveTimeout, 0) = static_cast<Value>(static_cast<std::uint16_t>(slaveTimeout));
        const Budget budget = BudgetOf(config);
        QCOMPARE(budget.slaveWait, wait);
        QCOMPARE(budget.options.requestBytes, 8);
        QCOMPARE(budget.options.replyBytes, 255);
        for (const MasterBudget& master : budget.masters) {
            QVERIFY2(Near(master.aloneMs, alone), qPrintable(Figure(master.aloneMs)));
            QVERIFY2(Near(master.allFiveMs, allFive), qPrintable(Figure(master.allFiveMs)));
            QVERIFY(Near(master.requestMasterMs, 8 * 10 * 1000.0 / 9600));
        }
        QVERIFY(Near(budget.worstMs, allFive));
        // Without the work mode there are the frames' times, but no budget.
        config.at(SettingId::WorkMode, 0).reset();
        const Budget noMode = BudgetOf(config);
        QVERIFY(!noMode.masters[0].aloneMs && !noMode.worstMs && noMode.masters[0].replySlaveMs);
    }

    // Masters on lines of their own: each master's exchange holds the switch as long as its own line makes it,
    // and every master's worst case is the same sum. Master 5 at 1200 8N1 overflow 4 (c_5 = 8.333333 ms,
    // S_5 = 33.333333 ms), the other ports at 9600 8N1 overflow 4 (c = 1.041667, S = 4.166667), 收完再发,
    // W = 100, Q = 8, R = 8:
    //   busy_1..4 = 8c + 100 + 8c + S + 8c = 28c + 100 = 129.166667;
    //   busy_5 = 16c + 100 + S + 8 c_5 = 16.666667 + 100 + 4.166667 + 66.666667 = 187.5;
    //   alone_5 = S_5 + busy_5 = 220.833333; alone_1 = S + busy_1 = 133.333333;
    //   all five = the longest master silence (S_5) + every busy = 33.333333 + 4 × 129.166667 + 187.5 = 737.5.
    void budgetsMastersOnTheirOwnLines()
    {
        Config config;
        for (int port = 0; port < Device::PortCount; ++port)
            SetPort(config, port, 9600, Stop1, None, Bits8, 4);
        SetPort(config, 5, 1200, Stop1, None, Bits8, 4);
        config.at(SettingId::WorkMode, 0) = 1;
        config.at(SettingId::SlaveTimeout, 0) = 10;
        BudgetOptions options;
        options.replyBytes = 8;
        const Budget budget = BudgetOf(config, options);
        QVERIFY2(Near(budget.masters[4].aloneMs, 220.833333), qPrintable(Figure(budget.masters[4].aloneMs)));
        QVERIFY2(Near(budget.masters[4].busyMs, 187.5), qPrintable(Figure(budget.masters[4].busyMs)));
        QVERIFY2(Near(budget.masters[0].busyMs, 129.166667), qPrintable(Figure(budget.masters[0].busyMs)));
        QVERIFY2(Near(budget.masters[4].allFiveMs, 737.5), qPrintable(Figure(budget.masters[4].allFiveMs)));
        QVERIFY2(Near(budget.masters[0].allFiveMs, 737.5), qPrintable(Figure(budget.masters[0].allFiveMs)));
        QVERIFY2(Near(budget.masters[0].aloneMs, 133.333333), qPrintable(Figure(budget.masters[0].aloneMs)));
    }

    // The masters' time-out, when given, is held against each master's worst case.
    void holdsTheWorstCaseAgainstTheMastersTimeout_data()
    {
        QTest::addColumn<double>("timeout");
        QTest::addColumn<int>("findings");
        QTest::newRow("1000 ms") << 1000.0 << 5;
        QTest::newRow("3222 ms") << 3222.0 << 5;
        QTest::newRow("3223 ms") << 3223.0 << 0;
    }
    void holdsTheWorstCaseAgainstTheMastersTimeout()
    {
        QFETCH(double, timeout);
        QFETCH(int, findings);
        Config config;
        for (int port = 0; port < Device::PortCount; ++port)
            SetPort(config, port, 9600, Stop1, None, Bits8, 4);
        config.at(SettingId::WorkMode, 0) = 1;
        config.at(SettingId::SlaveTimeout, 0) = 10; // the worst case is 3222.916667 ms, as above
        BudgetOptions options;
        options.mastersTimeoutMs = timeout;
        const Check check = CheckConfig(config, options);
        std::vector<Finding> over;
        for (const Finding& finding : check.findings)
            if (finding.rule == Rule::ResponseOverTimeout)
                over.push_back(finding);
        QCOMPARE(int(over.size()), findings);
        for (std::size_t i = 0; i < over.size(); ++i) {
            QCOMPARE(over[i].port, int(i) + 1);
            QCOMPARE(over[i].level, Level::Warning);
            QVERIFY(!over[i].setting);
            QVERIFY(Near(over[i].figureMs, 3222.916667));
            QVERIFY(Near(over[i].limitMs, timeout));
        }
        // Without a time-out the budget is figures only.
        const Check figures = CheckConfig(config);
        for (const Finding& finding : figures.findings)
            QVERIFY(finding.rule != Rule::ResponseOverTimeout);
    }
};

QTEST_APPLESS_MAIN(TestLineCheck)
#include "tst_linecheck.moc"
