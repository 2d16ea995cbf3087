// kt540ctl's line check, the real program against the real kt540-sim on pseudo-terminals: check of a switch
// as read, of a profile alone, of the two merged, over an inventory; apply says the findings and writes,
// apply --strict writes nothing and exits 5 or 6. The simulator powers up at 9600 8N1, overflow time 4,
// 边收边发 and slave time-out 0: c = 10 / 9600 s = 1.041667 ms, each port's silence 4.166667 ms, and no
// warning (six 8N1 notes and the note of the time-out 0).

#include "ctlprocess.h"
#include "files.h"
#include "simprocess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

using CtlProcess::Ctl;
using CtlProcess::Describe;
using CtlProcess::JsonOf;
using CtlProcess::Result;
using CtlProcess::Run;

// master2 at 115200 8E1: its overflow time of 4 (the simulator's) is 0.381944 ms, under t1.5 (0.750 ms).
const char* const FastMaster = R"({"format": "kt540-profile/1", "ports": {"master2": {"baud": 115200, "parity": "EVEN"}}})";
// ... with 8 byte times, 0.763889 ms: under t3.5 only, a note.
const char* const FastMasterLonger =
    R"({"format": "kt540-profile/1", "ports": {"master2": {"baud": 115200, "parity": "EVEN", "overflow_time": 8}}})";
// 6 data bits on master5: an error.
const char* const SixBits = R"({"format": "kt540-profile/1", "ports": {"master5": {"byte_length": "6b"}}})";

bool Near(const QJsonValue& value, double expected)
{
    return value.isDouble() && std::fabs(value.toDouble() - expected) < 1e-4;
}

QStringList Rules(const QJsonObject& document)
{
    QStringList rules;
    for (const QJsonValue& finding : document["findings"].toArray())
        rules << finding["port"].toString() + ":" + finding["rule"].toString();
    return rules;
}

QJsonObject FindingOf(const QJsonObject& document, const QString& rule)
{
    for (const QJsonValue& finding : document["findings"].toArray())
        if (finding["rule"].toString() == rule)
            return finding.toObject();
    return {};
}

// Two simulators in setup mode, "one" and "two" of an inventory.
bool StartPair(SimProcess& one, SimProcess& two, const QString& inventory)
{
    return one.start({"--setup"}) && two.start({"--setup"})
           && WriteFile(inventory, ("one " + one.devicePath() + "\ntwo " + two.devicePath() + "\n").toUtf8());
}

const QStringList DefaultNotes = {"slave:ten_bit_character",   "master1:ten_bit_character", "master2:ten_bit_character",
                                  "master3:ten_bit_character", "master4:ten_bit_character", "master5:ten_bit_character",
                                  "switch:zero_slave_timeout"};

} // namespace

class TestCtlCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // The switch as read: the figures, the budget of 边收边发 without the time-out 0, notes only (exit 0).
    //  alone = L(8) + R·c + L(255) = c + 255c + c = 267.708333 ms;
    //  all five = 4 × (8c + 255c + max(4c, c)) + 8c + 255c + c = 4 × 278.125 + 275 = 1387.5 ms.
    void checksTheSwitchAsRead()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        Result r = Ctl(sim.devicePath(), {"check"});
        QVERIFY2(r.code == 0, qPrintable(Describe(r)));
        QVERIFY2(r.out.contains(QRegularExpression("\\nslave +9600 +8N1 +10 +1\\.042 +1\\.562 +3\\.646 +4 +4\\.167\\n")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QRegularExpression("\\nmaster5 +267\\.7 +1387\\.5\\n")), qPrintable(r.out));
        QVERIFY(r.out.contains("findings: 7 notes\n"));
        QVERIFY(r.out.contains("work-mode cut-through: each character is sent on as it comes"));
        QVERIFY(r.out.contains("slave-timeout 0 left out"));
        QVERIFY(!r.out.contains("not checked"));

        r = Ctl(sim.devicePath(), {"check", "--json"});
        QVERIFY2(r.code == 0, qPrintable(Describe(r)));
        const QJsonObject document = JsonOf(r);
        QCOMPARE(document["checked"].toString(), QString("switch"));
        const QJsonObject slave = document["ports"].toArray()[0].toObject();
        QCOMPARE(slave["port"].toString(), QString("slave"));
        QVERIFY(Near(slave["character_ms"], 1.041667));
        QVERIFY(Near(slave["t3.5_ms"], 3.645833));
        QVERIFY(Near(slave["silence_ms"], 4.166667));
        const QJsonObject budget = document["budget"].toObject();
        QCOMPARE(budget["slave_timeout"].toString(), QString("zero"));
        QVERIFY(budget["masters_timeout_ms"].isNull());
        QVERIFY(Near(budget["masters"].toArray()[0].toObject()["alone_ms"], 267.708333));
        QVERIFY(Near(budget["worst_ms"], 1387.5));
        QCOMPARE(Rules(document), DefaultNotes);
        QCOMPARE(document["notes"].toInt(), 7);
        QCOMPARE(document["exit"].toInt(), 0);
        QVERIFY(document["unchecked"].toArray().isEmpty());
        QCOMPARE(sim.writesReceived(), 0);

        // In the window's words with --lang zh: its ports and its work mode.
        r = Ctl(sim.devicePath(), {"check", "--lang", "zh"});
        QVERIFY2(r.code == 0 && r.out.contains("\n主口5 ") && r.out.contains("work-mode 边收边发"), qPrintable(Describe(r)));
    }

    // The masters' time-out, with the frames' sizes: a reply of 8 bytes makes each exchange 20c = 20.833333 ms,
    // all five 4 × 20.833333 + 17c = 101.041667 ms.
    void holdsTheWorstCaseAgainstTheMastersTimeout_data()
    {
        QTest::addColumn<QString>("timeout");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("over");
        QTest::newRow("100 ms") << "100" << 5 << 5;
        QTest::newRow("102 ms") << "102" << 0 << 0;
    }
    void holdsTheWorstCaseAgainstTheMastersTimeout()
    {
        QFETCH(QString, timeout);
        QFETCH(int, code);
        QFETCH(int, over);
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        const Result r = Ctl(sim.devicePath(), {"check", "--reply-bytes", "8", "--masters-timeout", timeout, "--json"});
        QVERIFY2(r.code == code, qPrintable(Describe(r)));
        const QJsonObject document = JsonOf(r);
        QVERIFY(Near(document["budget"].toObject()["worst_ms"], 101.041667));
        QCOMPARE(document["budget"].toObject()["reply_bytes"].toInt(), 8);
        QCOMPARE(document["budget"].toObject()["request_bytes"].toInt(), 8);
        QVERIFY(Near(document["budget"].toObject()["masters_timeout_ms"], timeout.toDouble()));
        QCOMPARE(Rules(document).filter("response_over_timeout").size(), over);
        QCOMPARE(document["warnings"].toInt(), over);
    }

    // A profile alone, with no port at all: what it gives is checked, what it leaves out is named.
    void checksAProfileAlone()
    {
        const QString path = m_dir.filePath("alone.json");
        QVERIFY(WriteFile(path, R"({"format": "kt540-profile/1", "ports": {"master2": {"baud": 115200, "parity": "EVEN",
            "stop_bits": "1.0", "byte_length": "8b", "overflow_time": 4}, "master5": {"byte_length": "6b"}}})"));
        Result r = Run({"check", path});
        QVERIFY2(r.code == 6, qPrintable(Describe(r)));
        QVERIFY(r.out.contains("checked: profile\n"));
        QVERIFY2(r.out.contains(QRegularExpression("\\nmaster2 +115200 +8E1 +11 +0\\.095 +0\\.750 +1\\.750 +4 +0\\.382\\n")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QRegularExpression("\\nslave +\\? +\\?\\?\\? +\\? +\\?")), qPrintable(r.out));
        QVERIFY(r.out.contains("not checked, left out by the profile: baud (slave, master1, master3, master4, master5);"));
        QVERIFY(r.out.contains("findings: 1 error, 1 warning\n"));
        QVERIFY(r.out.contains("error    master5 byte-length 6b: no Modbus mode carries 6 data bits"));
        QVERIFY(r.out.contains("warning  master2 overflow-time 4: the frame-end silence, 0.382 ms, is shorter than t1.5, 0.750 ms at 115200 bit/s"));

        r = Run({"check", path, "--json"});
        const QJsonObject document = JsonOf(r);
        QVERIFY2(r.code == 6, qPrintable(Describe(r)));
        QCOMPARE(document["checked"].toString(), QString("profile"));
        QCOMPARE(Rules(document), (QStringList{"master2:silence_below_t1.5", "master5:data_bits_not_modbus"}));
        const QJsonObject silence = FindingOf(document, "silence_below_t1.5");
        QCOMPARE(silence["level"].toString(), QString("warning"));
        QCOMPARE(silence["setting"].toString(), QString("overflow-time"));
        QCOMPARE(silence["value"].toInt(), 4);
        QVERIFY(Near(silence["figure_ms"], 0.381944));
        QVERIFY(Near(silence["limit_ms"], 0.75));
        // 32 settings of ports and switch, 6 given.
        QCOMPARE(document["unchecked"].toArray().size(), 26);
        QVERIFY(document["budget"].toObject()["worst_ms"].isNull());
        QVERIFY(document["ports"].toArray()[0].toObject()["character_ms"].isNull());
    }

    // The switch and a profile merged, as apply would write them: nothing is written.
    void checksTheSwitchAndAProfileMerged_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<double>("figure");
        QTest::newRow("115200 8E1, 4") << FastMaster << 5 << "silence_below_t1.5" << 0.381944;
        QTest::newRow("115200 8E1, 8") << FastMasterLonger << 0 << "silence_below_t3.5" << 0.763889;
        QTest::newRow("6b") << SixBits << 6 << "data_bits_not_modbus" << -1.0;
    }
    void checksTheSwitchAndAProfileMerged()
    {
        QFETCH(QString, profile);
        QFETCH(int, code);
        QFETCH(QString, rule);
        QFETCH(double, figure);
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        const QString path = m_dir.filePath("merged.json");
        QVERIFY(WriteFile(path, profile.toUtf8()));
        const Result r = Ctl(sim.devicePath(), {"check", path, "--json"});
        QVERIFY2(r.code == code, qPrintable(Describe(r)));
        const QJsonObject document = JsonOf(r);
        QCOMPARE(document["checked"].toString(), QString("switch and profile"));
        QVERIFY(document["unchecked"].toArray().isEmpty());
        const QJsonObject finding = FindingOf(document, rule);
        QVERIFY2(!finding.isEmpty(), qPrintable(Rules(document).join(' ')));
        if (figure >= 0)
            QVERIFY(Near(finding["figure_ms"], figure));
        QCOMPARE(sim.writesReceived(), 0);
    }

    // Every switch of an inventory read and checked; merged with a profile for each, the worst exit.
    void checksEverySwitchOfAnInventory()
    {
        SimProcess one;
        SimProcess two;
        const QString inventory = m_dir.filePath("site.txt");
        QVERIFY2(StartPair(one, two, inventory), qPrintable(one.error() + two.error()));
        Result r = Run({"--inventory", inventory, "check", "--json"});
        QVERIFY2(r.code == 0, qPrintable(Describe(r)));
        QJsonObject document = JsonOf(r);
        for (const QJsonValue& device : document["devices"].toArray()) {
            QCOMPARE(device["result"].toString(), QString("ok"));
            QCOMPARE(device["detail"].toString(), QString("7 notes"));
            QCOMPARE(device["output"].toObject()["checked"].toString(), QString("switch"));
            QVERIFY(Near(device["output"].toObject()["budget"].toObject()["worst_ms"], 1387.5));
        }
        QCOMPARE(document["summary"].toObject()["ok"].toInt(), 2);

        const QString path = m_dir.filePath("six.json");
        QVERIFY(WriteFile(path, SixBits));
        r = Run({"--inventory", inventory, "check", path});
        QVERIFY2(r.code == 6, qPrintable(Describe(r)));
        QVERIFY2(r.out.contains(QRegularExpression("\\none +\\S+ +errors +- +\\S+ s +1 error, 6 notes\\n")), qPrintable(r.out));
        QVERIFY(r.out.contains("== two ("));
        QVERIFY(r.out.contains("2 switches: 2 errors in"));
        QCOMPARE(one.writesReceived() + two.writesReceived(), 0);
    }

    // apply says the findings before it writes, writes anyway, and its document carries them.
    void applyWarnsAndWrites()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        const QString path = m_dir.filePath("fast.json");
        QVERIFY(WriteFile(path, FastMaster));
        Result r = Ctl(sim.devicePath(), {"apply", path, "--json"});
        QVERIFY2(r.code == 0, qPrintable(Describe(r)));
        const QJsonObject document = JsonOf(r);
        QCOMPARE(document["result"].toString(), QString("applied"));
        QCOMPARE(document["written"].toArray().size(), 2);
        QCOMPARE(FindingOf(document, "silence_below_t1.5")["port"].toString(), QString("master2"));
        QCOMPARE(document["findings"].toArray().size(), 7); // master2 is no longer 8N1
        QVERIFY2(r.err.contains("kt540ctl: warning: master2 overflow-time 4: the frame-end silence, 0.382 ms, is shorter than t1.5"),
                 qPrintable(r.err));
        QVERIFY(r.err.contains("kt540ctl: note: slave-timeout 0"));
        QCOMPARE(sim.writesReceived(), 2);
        // Said before the writes: the findings come before the first frame's confirmation.
        QVERIFY2(r.err.indexOf("written: ") > r.err.lastIndexOf("kt540ctl: note: "), qPrintable(r.err));
        QVERIFY(WriteFile(path, R"({"format": "kt540-profile/1", "ports": {"master3": {"baud": 115200, "parity": "EVEN"}}})"));
        r = Ctl(sim.devicePath(), {"apply", path, "-q"});
        QVERIFY2(r.code == 0, qPrintable(Describe(r)));
        QVERIFY2(!r.err.contains("note:"), qPrintable(r.err)); // -q: errors and warnings only
        QCOMPARE(r.err.count("warning: "), 2);                  // master2 (written before) and master3
    }

    // apply --strict writes nothing where a warning (5) or an error (6) stands; where only notes stand it writes.
    void applyStrictWritesNothing_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("writes");
        QTest::newRow("warning") << FastMaster << 5 << 0;
        QTest::newRow("error") << SixBits << 6 << 0;
        QTest::newRow("notes only") << FastMasterLonger << 0 << 3;
    }
    void applyStrictWritesNothing()
    {
        QFETCH(QString, profile);
        QFETCH(int, code);
        QFETCH(int, writes);
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        const Result before = Ctl(sim.devicePath(), {"show", "--json"});
        const QString path = m_dir.filePath("strict.json");
        QVERIFY(WriteFile(path, profile.toUtf8()));
        Result r = Ctl(sim.devicePath(), {"apply", path, "--strict"});
        QVERIFY2(r.code == code, qPrintable(Describe(r)));
        QCOMPARE(sim.writesReceived(), writes);
        if (writes > 0)
            return;
        QVERIFY(r.out.contains("(not written)\n"));
        QVERIFY2(r.err.contains("kt540ctl: --strict: the line check found 1 " + QString(code == 5 ? "warning" : "error")
                                + "; nothing was written"),
                 qPrintable(r.err));
        const Result after = Ctl(sim.devicePath(), {"show", "--json"});
        QCOMPARE(after.out, before.out);

        r = Ctl(sim.devicePath(), {"apply", path, "--strict", "--json"});
        QVERIFY2(r.code == code, qPrintable(Describe(r)));
        const QJsonObject document = JsonOf(r);
        QCOMPARE(document["result"].toString(), QString("refused"));
        QVERIFY(document["written"].toArray().isEmpty());
        QCOMPARE(document["not_written"].toArray(), document["changes"].toArray());
        QVERIFY(!document["findings"].toArray().isEmpty());
        QCOMPARE(document["exit"].toInt(), code);
        QCOMPARE(sim.writesReceived(), 0);
    }

    // Over an inventory: each switch is refused on its own findings.
    void applyStrictOverAnInventory()
    {
        SimProcess one;
        SimProcess two;
        const QString inventory = m_dir.filePath("pair.txt");
        QVERIFY2(StartPair(one, two, inventory), qPrintable(one.error() + two.error()));
        const QString folder = m_dir.filePath("profiles");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WriteFile(folder + "/one.json", FastMaster));
        QVERIFY(WriteFile(folder + "/two.json", FastMasterLonger));
        const Result r = Run({"--inventory", inventory, "apply", folder, "--strict", "--json"});
        QVERIFY2(r.code == 5, qPrintable(Describe(r)));
        const QJsonArray devices = JsonOf(r)["devices"].toArray();
        QCOMPARE(devices[0]["result"].toString(), QString("warnings"));
        QCOMPARE(devices[0]["output"].toObject()["result"].toString(), QString("refused"));
        QCOMPARE(devices[1]["result"].toString(), QString("ok"));
        QCOMPARE(one.writesReceived(), 0);
        QCOMPARE(two.writesReceived(), 3);
        QVERIFY2(r.err.contains("kt540ctl: one: warning: master2 overflow-time 4"), qPrintable(r.err));
    }

    void refusesBadOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("request 3 bytes") << QStringList{"check", "--request-bytes", "3"}
                                         << "--request-bytes: '3' is not a whole number from 4 to 256";
        QTest::newRow("timeout no number") << QStringList{"check", "--masters-timeout", "soon"}
                                           << "--masters-timeout: 'soon' is not a whole number from 1 to 600000";
        QTest::newRow("check --strict") << QStringList{"check", "--strict"} << "--strict is not an option of 'check'";
        QTest::newRow("two profiles") << QStringList{"check", "a.json", "b.json"} << "usage: kt540ctl check [PROFILE]";
    }
    void refusesBadOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Result r = Run(args);
        QVERIFY2(r.code == 2 && r.err.contains(message), qPrintable(Describe(r)));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestCtlCheck)
#include "tst_ctl_check.moc"
