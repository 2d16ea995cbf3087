// kt540ctl, the real program, against the real kt540-sim over a pseudo-terminal; and mbpoll, a Modbus
// master we did not write, against the same simulator.

#include "ctlprocess.h"
#include "files.h"
#include "simplifiedonly.h"
#include "simprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QStandardPaths>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using CtlProcess::Ctl;
using CtlProcess::Deadline;
using CtlProcess::Describe;
using CtlProcess::Finish;
using CtlProcess::JsonOf;
using CtlProcess::Prepare;
using CtlProcess::Program;
using CtlProcess::Result;

// kt540ctl ARGS... in the folder `folder`, to the end.
Result CtlIn(const QString& folder, const QStringList& args)
{
    // The working folder has to be set before Prepare, because Prepare starts the program and a
    // running process keeps the folder it was started in. Finish then waits for the end and
    // collects the exit code, stdout and stderr.
    QProcess process;
    process.setWorkingDirectory(folder);
    Prepare(process, args);
    return Finish(process);
}

} // namespace

class TestCtlSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt Test runs none of the tests when initTestCase fails, so a missing program gives this
        // one message instead of a failure in every test.
        QVERIFY2(QFileInfo(Program()).isExecutable(), "KT540CTL does not name the kt540ctl program");
        QVERIFY(m_dir.isValid());
    }

    // The whole table comes from a single block read of 72 registers. The frame count proves that
    // there was only one request, and the log line proves its length.
    void showReadsEverySettingInOneRequest()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        const Result r = Ctl(sim.devicePath(), {"show"});
        QVERIFY2(r.code == 0, qPrintable(Describe(r)));
        QVERIFY(r.out.contains(QRegularExpression("\\s+slave\\s+master1\\s+master2\\s+master3\\s+master4\\s+master5\\n")));
        // Six equal values in a row: one for the slave port and five for master1 to master5.
        QVERIFY(r.out.contains(QRegularExpression("baud(\\s+9600){6}\\n")));
        QVERIFY(r.out.contains(QRegularExpression("overflow-time(\\s+4){6}\\n")));
        QVERIFY(r.out.contains(QRegularExpression("work-mode\\s+cut-through\\n")));
        QVERIFY(r.out.contains(QRegularExpression("temperature\\s+25.3 °C\\n")));
        QCOMPARE(sim.framesReceived(), 1);
        QVERIFY(sim.logContains("(72 registers)"));
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err)); // without -v, a run that went well says nothing there
    }

    // Only a frame with a good CRC, address and function is taken; a flood is discarded and counted.
    void floodIsDiscarded()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--setup", "--flood", "400"}), qPrintable(sim.error()));
        // The count of discarded bytes is asked for with -v; a run that goes well is silent on
        // stderr without it.
        const Result r = Ctl(sim.devicePath(), {"get", "baud", "-v"});
        QVERIFY2(r.code == 0 && r.out.startsWith("slave    9600\n"), qPrintable(Describe(r)));
        // At least the 400 flooded bytes must be counted: the first branch takes 400 to 999, the
        // second takes numbers of four or more digits. The word boundary keeps the match from
        // starting in the middle of a longer number.
        QVERIFY2(r.err.contains(QRegularExpression("\\b([4-9]\\d\\d|\\d{4,}) bytes received that belonged to no reply were discarded")),
                 qPrintable(r.err));
        QCOMPARE(sim.framesReceived(), 2);
    }

    // The commissioning round: save one switch, edit the profile, apply it, and the switch matches it.
    void saveEditApplyDiff()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        const QString path = m_dir.filePath("switch.json");
        Result r = Ctl(sim.devicePath(), {"save", path});
        QVERIFY2(r.code == 0, qPrintable(Describe(r)));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject profile = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        // QJsonObject hands out nested objects as copies, so an edit reaches the profile only when
        // each level is put back into its parent: master2 into ports, then ports into the profile.
        // The same holds for the switch object below.
        QJsonObject ports = profile["ports"].toObject();
        QJsonObject master2 = ports["master2"].toObject();
        master2["parity"] = "EVEN";
        master2["baud"] = 115200;
        ports["master2"] = master2;
        profile["ports"] = ports;
        QJsonObject whole = profile["switch"].toObject();
        whole["slave_timeout"] = -7;
        profile["switch"] = whole;
        QVERIFY(WriteFile(path, QJsonDocument(profile).toJson()));

        r = Ctl(sim.devicePath(), {"diff", path});
        QVERIFY2(r.code == 3, qPrintable(Describe(r)));
        // One line for each edited setting: parity and baud of master2, and the slave timeout.
        QCOMPARE(r.out.count('\n'), 3);

        r = Ctl(sim.devicePath(), {"apply", path});
        QVERIFY2(r.code == 0, qPrintable(Describe(r)));
        QVERIFY(r.out.contains("parity master2: NONE -> EVEN\n"));
        QVERIFY(r.out.contains("baud master2: 9600 -> 115200\n"));
        QVERIFY(r.out.contains("slave-timeout: 0 -> -7\n"));
        // Only master2 changed, yet the write starts at the slave port and carries the current
        // NONE of the slave and master1 with it. Ports that lie in the same write must therefore
        // be sent with the values just read, or they would be changed too.
        QVERIFY(sim.logContains("write parity of 从机口 = NONE, parity of 主口1 = NONE, parity of 主口2 = EVEN"));

        // The count so far is kept because the simulator goes on counting over the runs of this
        // test; only the increase tells what the second apply sent.
        const int requests = sim.framesReceived();
        r = Ctl(sim.devicePath(), {"apply", path});
        QVERIFY2(r.code == 0 && r.out.isEmpty(), qPrintable(Describe(r)));
        QCOMPARE(sim.framesReceived(), requests + 1); // the read, and no write

        r = Ctl(sim.devicePath(), {"diff", path});
        QVERIFY2(r.code == 0 && r.out.isEmpty(), qPrintable(Describe(r)));
    }

    // A switch that refuses long reads is read with the window's frames, to the same result.
    void fallbackGivesTheSameResult()
    {
        // The first simulator answers the block read and supplies the expected text; the second
        // refuses any read of more than two registers. The outputs are compared byte for byte, so
        // the way the values were read must not show in the JSON.
        SimProcess whole;
        QVERIFY2(whole.start({"--setup"}), qPrintable(whole.error()));
        const Result expected = Ctl(whole.devicePath(), {"show", "--json"});
        QVERIFY2(expected.code == 0, qPrintable(Describe(expected)));
        QVERIFY(whole.stop());

        SimProcess limited;
        QVERIFY2(limited.start({"--setup", "--max-read", "2"}), qPrintable(limited.error()));
        const Result r = Ctl(limited.devicePath(), {"show", "--json", "-v"});
        QVERIFY2(r.code == 0, qPrintable(Describe(r)));
        QCOMPARE(r.out, expected.out);
        QVERIFY(r.err.contains("reading one setting per frame"));
        QVERIFY(limited.logContains("exception 03"));
        // 35 frames in all: the one block read that was refused, then 34 short reads, 30 of them
        // for six ports with five settings each. The refusal is an answer, so the block read is
        // not repeated before the short reads begin.
        QCOMPARE(limited.framesReceived(), 1 + 6 * 5 + 2 + 2);
    }

    // No 2-second race: the write is repeated until the switch, power-cycled, acknowledges it.
    void setupWaitsForAPowerCycle()
    {
        SimProcess sim;
        // Started without --setup, the simulator leaves its setup window after a while. The test
        // has to wait for that, or the first write could be accepted at once and no repetition
        // would be seen.
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        QTRY_VERIFY_WITH_TIMEOUT(sim.logContains("setup window closed"), Deadline);
        QProcess setup;
        Prepare(setup, {"-p", sim.devicePath(), "setup", "--wait", "60"});
        // Two ignored writes in the log prove that the program repeats the write. It must still be
        // running at that point, since an ignored write is no failure while the wait lasts.
        QTRY_VERIFY_WITH_TIMEOUT(sim.logLines().filter("enter setup mode; ignored: not in setup mode").size() >= 2, Deadline);
        QCOMPARE(setup.state(), QProcess::Running);
        // The running program got its port before the restart and is given no new one, so it must
        // carry on with the same path across the power cycle.
        sim.restart();
        const Result r = Finish(setup);
        QVERIFY2(r.code == 0, qPrintable(Describe(r)));
        QVERIFY(r.err.contains("power-cycle the switch now"));
        QVERIFY(r.err.contains("acknowledged"));
        QVERIFY(sim.logContains("setup mode entered"));
    }

    void setupWaitGivesUp()
    {
        SimProcess sim;
        // A silent simulator never acknowledges, so the one second of --wait runs out and the
        // program ends with code 1.
        QVERIFY2(sim.start({"--silent"}), qPrintable(sim.error()));
        const Result r = Ctl(sim.devicePath(), {"setup", "--wait", "1"});
        QVERIFY2(r.code == 1 && r.err.contains("did not acknowledge"), qPrintable(Describe(r)));
        QVERIFY(!r.err.contains("s left")); // no progress line where no one watches

        // On a terminal (script gives the run one) a line counts the seconds down in place.
        QProcess watched;
        // script runs the command on a pseudo-terminal: -c gives the command, -e passes on its
        // exit code, -q drops script's own messages, and /dev/null takes the typescript. A
        // terminal carries stdout and stderr together, so the countdown is looked for in
        // shown.out. Each text begins with a carriage return, which makes it overwrite the one
        // before.
        watched.start("script", {"-qec", QString("'%1' -p '%2' setup --wait 2").arg(Program(), sim.devicePath()), "/dev/null"});
        const Result shown = Finish(watched);
        QVERIFY2(shown.code == 1 && shown.out.contains("\rwaiting for the switch: 2 s left")
                     && shown.out.contains("\rwaiting for the switch: 1 s left"),
                 qPrintable(Describe(shown)));
    }

    // The switch goes away in the middle of an apply: it stops, says what was not written, and the
    // same apply completes the work once the switch is back.
    void switchLostInTheMiddleOfApply()
    {
        // The state file carries the registers from the simulator that is killed to the one that
        // replaces it. Without it the second simulator would start from its defaults, and the baud
        // rate written before the loss would have to be written again.
        const QString state = m_dir.filePath("registers.json");
        const QString path = m_dir.filePath("many.json");
        // Seven settings over the slave port and the whole switch need several writes, so there is
        // work left when the switch goes away after the first. Work mode is given in the window's
        // Chinese words, which stand for store-and-forward in the program's English output.
        QVERIFY(WriteFile(path, R"({"format": "kt540-profile/1",
            "ports": {"slave": {"baud": 19200, "stop_bits": "2.0", "parity": "ODD", "byte_length": "7b", "overflow_time": 12}},
            "switch": {"work_mode": "收完再发", "slave_timeout": 30}})"));
        SimProcess sim;
        // The delay leaves the test time to kill the simulator between the arrival of the second
        // write and its acknowledgement.
        QVERIFY2(sim.start({"--setup", "--state", state, "--delay-ms", "200"}), qPrintable(sim.error()));
        QProcess apply;
        Prepare(apply, {"-p", sim.devicePath(), "apply", path});
        // The second write has come: the first one's acknowledgement has reached kt540ctl.
        QTRY_VERIFY_WITH_TIMEOUT(sim.logContains("in  00 10 00 0A"), Deadline);
        // A hard kill, then a wait until the process is really gone, so that no late
        // acknowledgement can reach the program.
        sim.process().kill();
        sim.process().waitForFinished();
        Result r = Finish(apply);
        QVERIFY2(r.code == 1, qPrintable(Describe(r)));
        QVERIFY2(r.err.contains("written: baud (slave)"), qPrintable(r.err));
        QVERIFY2(r.err.contains("Not written: ") && r.err.contains("work-mode; slave-timeout"), qPrintable(r.err));

        SimProcess again;
        // The replacement has its own device path, so the runs from here on must ask `again` for
        // it and not `sim`.
        QVERIFY2(again.start({"--setup", "--state", state}), qPrintable(again.error()));
        r = Ctl(again.devicePath(), {"apply", path});
        QVERIFY2(r.code == 0, qPrintable(Describe(r)));
        QVERIFY(!r.out.contains("baud")); // written before the loss
        QVERIFY(r.out.contains("work-mode: cut-through -> store-and-forward"));
        r = Ctl(again.devicePath(), {"diff", path});
        QVERIFY2(r.code == 0, qPrintable(Describe(r)));
    }

    // Each row holds a faulty profile and a piece of the message that must name the place or the
    // kind of the fault.
    void badProfileSendsNothing_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("named");
        // 70000 does not fit a 16-bit register, whose highest value is 65535. The slave part of
        // the same profile is valid, so the row also shows that a good part is not sent ahead of a
        // bad one.
        QTest::newRow("value out of range") << QByteArray(R"({"format": "kt540-profile/1", "ports": {"slave": {"parity": "NONE"}, "master1": {"overflow_time": 70000}}})")
                                            << "ports.master1.overflow_time";
        QTest::newRow("not JSON") << QByteArray("{\"format\": \"kt540-profile/1\",\n\"ports\": {\"slave\": {\"baud\": 9600,}}}") << "line 2";
        // What a JSON parser lets pass: the last of two keys silently wins, a NUL byte ends the reading.
        QTest::newRow("a key twice") << QByteArray("{\"format\": \"kt540-profile/1\", \"ports\": {\n\"master1\": {\"baud\": 19200},\n"
                                                   "\"master1\": {\"parity\": \"ODD\"}}}")
                                     << "ports.master1: given twice (again on line 3)";
        QTest::newRow("the format twice") << QByteArray(R"({"format": "garbage", "format": "kt540-profile/1"})") << "format: given twice";
        // 1e400 is beyond the range of a double, which ends near 1.8e308.
        QTest::newRow("a number too large") << QByteArray(R"({"format": "kt540-profile/1", "switch": {"slave_timeout": 1e400}})")
                                            << "the number 1e400 is too large";
        // An array and an explicit length are needed because a QByteArray made from a plain C
        // string would end at the inner NUL. The 1 taken off sizeof is the terminator that the
        // compiler adds.
        static const char nulAndMore[] = "{\"format\": \"kt540-profile/1\"}\0garbage";
        QTest::newRow("a NUL byte and more") << QByteArray(nulAndMore, sizeof nulAndMore - 1) << "a NUL byte";
        // The first object fills columns 1 to 29 and a space follows, so the second object begins
        // at column 31.
        QTest::newRow("bytes after the profile") << QByteArray(R"({"format": "kt540-profile/1"} {})") << "line 1, column 31";
        const QString text = R"({"format": "kt540-profile/1"})";
        // FF FE is the byte order mark of little-endian UTF-16. utf16() gives units in the byte
        // order of the host, so mark and text agree on a little-endian machine; each unit is two
        // bytes, hence size() * 2.
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)
                                << "save it as UTF-8";
    }

    void badProfileSendsNothing()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QString, named);
        const QString path = m_dir.filePath("bad.json");
        QVERIFY(WriteFile(path, profile));
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        for (const char* command : {"apply", "diff"}) {
            const Result r = Ctl(sim.devicePath(), {command, path});
            QVERIFY2(r.code == 2 && r.err.contains(named), qPrintable(Describe(r)));
        }
        // The simulator is stopped before its frames are counted, so nothing can arrive after the
        // check.
        QVERIFY(sim.stop());
        QCOMPARE(sim.framesReceived(), 0);
    }

    // With --json each command prints one JSON document on stdout; `key` is a path into it, `/` between keys.
    void jsonOutput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("key");
        // QVariant lets one column hold numbers, text and booleans.
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("show") << QStringList{"show"} << "ports/master5/baud" << QVariant(9600);
        QTest::newRow("get") << QStringList{"get", "parity", "master1"} << "parity/master1" << QVariant("NONE");
        QTest::newRow("set one port") << QStringList{"set", "parity", "master2", "EVEN"} << "parity/master2" << QVariant("EVEN");
        // The last port is the one looked at, so a set that ended before reaching master5 would
        // fail here.
        QTest::newRow("set all ports") << QStringList{"set", "overflow-time", "all", "7"} << "overflow-time/master5" << QVariant(7);
        QTest::newRow("set the switch") << QStringList{"set", "work-mode", "store-and-forward"} << "work-mode/switch"
                                        << QVariant("收完再发");
        QTest::newRow("setup") << QStringList{"setup"} << "setup_mode" << QVariant(true);
        QTest::newRow("save") << QStringList{"save", m_dir.filePath("saved.json")} << "saved" << QVariant(m_dir.filePath("saved.json"));
        // The data function may write into the folder because initTestCase has already run. This
        // profile names one setting only, and diff compares just what a profile names, so a fresh
        // switch with parity NONE counts as equal.
        const QString subset = m_dir.filePath("subset.json");
        QVERIFY(WriteFile(subset, R"({"format": "kt540-profile/1", "ports": {"master1": {"parity": "NONE"}}})"));
        QTest::newRow("diff") << QStringList{"diff", subset} << "equal" << QVariant(true);
    }

    void jsonOutput()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        const Result r = Ctl(sim.devicePath(), args + QStringList{"--json"});
        QVERIFY2(r.code == 0, qPrintable(Describe(r)));
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(r.out.toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), qPrintable(r.out));
        QJsonValue value = document.object();
        // Goes down one key at a time: ports/master5/baud takes ports, then master5, then baud. A
        // key that is not there yields an undefined value, whose toObject() is empty, so a wrong
        // path ends in a failed comparison and not in a crash.
        for (const QString& part : key.split('/'))
            value = value.toObject().value(part);
        // QVariant compares numbers by value across numeric types, so the int 9600 of a row equals
        // the number read from JSON.
        QCOMPARE(value.toVariant(), expected);
    }

    void failuresSayWhatToDo()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--setup", "--silent"}), qPrintable(sim.error()));
        // One retry means two attempts, which the frame count below confirms.
        Result r = Ctl(sim.devicePath(), {"show", "--timeout", "100", "--retries", "1"});
        QVERIFY2(r.code == 1, qPrintable(Describe(r)));
        QVERIFY(r.err.contains("no answer from the switch on " + sim.devicePath() + " at 9600 bit/s within 100 ms"));
        QVERIFY(r.err.contains("Run `kt540ctl setup --wait 30` and power-cycle it."));
        QCOMPARE(sim.framesReceived(), 2); // the block read, tried twice: no answer is no reason to try 34 short reads

        r = Ctl(m_dir.filePath("no-such-device"), {"show"});
        QVERIFY2(r.code == 4 && r.err.contains("cannot open") && r.err.contains("no such device"), qPrintable(Describe(r)));
        // /dev/null can be opened but is no terminal, so it must be told apart from a device that
        // does not exist, with the same exit code.
        r = Ctl("/dev/null", {"show"});
        QVERIFY2(r.code == 4 && r.err.contains("cannot open /dev/null: it is no serial port"), qPrintable(Describe(r)));

        SimProcess garbled;
        QVERIFY2(garbled.start({"--setup", "--bad-crc"}), qPrintable(garbled.error()));
        // With no retries the first garbled reply decides. The text 00 03 0C is the start of that
        // reply: address 00, function 03 (read holding registers) and a byte count of 12, which is
        // six registers, one parity for each port.
        r = Ctl(garbled.devicePath(), {"get", "parity", "--retries", "0"});
        QVERIFY2(r.code == 1 && r.err.contains("no valid answer") && r.err.contains("a reply with a bad CRC: 00 03 0C"),
                 qPrintable(Describe(r)));
        // This simulator is the silent one. Code 2, where a missing answer gives 1, shows that the
        // rate is refused without waiting for the switch.
        r = Ctl(sim.devicePath(), {"set", "baud", "master1", "57600"});
        QVERIFY2(r.code == 2 && r.err.contains("57600"), qPrintable(Describe(r)));
    }

    // A profile path that leads to no regular file is refused at once by its kind: nothing waits on a FIFO
    // or a terminal, nothing reads an endless device or a file far larger than any profile.
    void profileThatIsNoFileIsRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("FIFO") << "fifo" << "is a FIFO, not a regular file";
        QTest::newRow("terminal") << "terminal" << "is a character device, not a regular file";
        QTest::newRow("endless device") << "zero" << "/dev/zero is a character device";
        QTest::newRow("100 MB file") << "large" << "is larger than 64 KiB";
    }

    void profileThatIsNoFileIsRefusedAtOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        QString path = m_dir.filePath(kind + ".json");
        // Declared outside the branch so that its terminal exists until both commands have run.
        SimProcess other; // a terminal to give as the profile
        if (kind == "fifo") {
            // mkfifo fails when the name already exists, so anything left there is removed first.
            QFile::remove(path);
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (kind == "terminal") {
            QVERIFY2(other.start(), qPrintable(other.error()));
            // The path of the second simulator's pseudo-terminal replaces the file name, since the
            // device itself has to be given as the profile.
            path = other.devicePath();
        } else if (kind == "zero") {
            path = "/dev/zero";
        } else {
            QFile large(path);
            // resize sets the length without writing the data: 104857600 bytes against a limit of
            // 65536. The file is closed at the end of this block, before a command looks at it.
            QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(100 * 1024 * 1024));
        }
        for (const char* command : {"apply", "diff"}) {
            const Result r = Ctl(sim.devicePath(), {command, path});
            // Opening a FIFO for reading normally blocks until a writer comes, and none comes
            // here. That the run ends at all with this message shows that the kind of the file was
            // checked before its content was wanted.
            QVERIFY2(r.code == 2 && r.err.contains(says) && r.err.contains("nothing was sent"), qPrintable(Describe(r)));
        }
        QVERIFY(sim.stop());
        QCOMPARE(sim.framesReceived(), 0);
    }

    // save puts a regular file in place of a regular file or nothing; a FIFO, a device or a folder there is
    // left as it is, and a write that fails (a file size limit) leaves the old file and says so.
    void saveNeverClobbers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("FIFO") << "fifo" << "is a FIFO, not a regular file; nothing was written";
        QTest::newRow("device node") << "node" << "is a character device, not a regular file; nothing was written";
        QTest::newRow("folder") << "folder" << "is a folder, not a regular file; nothing was written";
        QTest::newRow("a folder that takes no file") << "proc" << "no new file can be made in /proc";
        QTest::newRow("file size limit") << "limit" << "File too large; the file is as it was";
    }

    void saveNeverClobbers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        // /proc/version is a regular file, so its kind is no reason to refuse it; what fails there
        // is making a new file in its folder.
        const QString path = kind == "proc" ? QString("/proc/version") : m_dir.filePath("target-" + kind);
        const QByteArray name = QFile::encodeName(path);
        if (kind == "fifo")
            QVERIFY(::mkfifo(name.constData(), 0600) == 0);
        if (kind == "node" && ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 7)) != 0)
            QSKIP("making a device node needs root");
        if (kind == "folder")
            QVERIFY(QDir(m_dir.path()).mkdir("target-folder"));
        if (kind == "limit")
            QVERIFY(WriteFile(path, "old"));
        // The target must exist before the run, or stat fails here. Its mode and inode are kept
        // for comparison afterwards.
        struct stat before{};
        QVERIFY(::stat(name.constData(), &before) == 0);

        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        QProcess save;
        // For the limit, bash is put in front of the program. ulimit -f 1 allows files of one
        // 1024-byte block, and the limit outlives exec. After `bash -c` and its script the next
        // word becomes $0, here the program, and the rest becomes $@, its arguments.
        Prepare(save, {"-p", sim.devicePath(), "save", path},
                kind == "limit" ? QStringList{"bash", "-c", "ulimit -f 1; exec \"$0\" \"$@\""} : QStringList{});
        const Result r = Finish(save);
        QVERIFY2(r.code == 2 && r.err.contains(says), qPrintable(Describe(r)));
        struct stat after{};
        QVERIFY(::stat(name.constData(), &after) == 0);
        // The mode shows that the target is still of the same kind with the same rights; the inode
        // shows that it is the same object and was not replaced by a new one under the same name.
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
        if (kind == "limit") {
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("old"));
        }
    }

    // An apply that is stopped says, in its JSON document as in its text, what was written, what was sent
    // without its acknowledgement and what was not written; the same apply again completes the work.
    void stoppedApplySaysWhatHappened_data()
    {
        QTest::addColumn<int>("signal"); // 0: the switch goes away instead
        QTest::newRow("Ctrl+C") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP: the SSH connection dropped") << int(SIGHUP);
        QTest::newRow("the switch went away") << 0;
    }

    void stoppedApplySaysWhatHappened()
    {
        QFETCH(int, signal);
        const QString state = m_dir.filePath("stopped.state.json");
        // The rows share this file name. Without the removal the second row would start from a
        // switch that already holds the profile, and apply would have nothing to write.
        QFile::remove(state);
        const QString path = m_dir.filePath("stopped.json");
        QVERIFY(WriteFile(path, R"({"format": "kt540-profile/1",
            "ports": {"slave": {"baud": 19200, "stop_bits": "2.0", "parity": "ODD", "byte_length": "7b", "overflow_time": 12}},
            "switch": {"work_mode": "收完再发", "slave_timeout": 30}})"));
        // Held by pointer because a second simulator takes its place before the test ends.
        auto sim = std::make_unique<SimProcess>();
        QVERIFY2(sim->start({"--setup", "--state", state, "--delay-ms", "200"}), qPrintable(sim->error()));
        QProcess apply;
        Prepare(apply, {"-p", sim->devicePath(), "apply", path, "--json"});
        // The second write has come: the first one's acknowledgement has reached kt540ctl.
        QTRY_VERIFY_WITH_TIMEOUT(sim->logContains("in  00 10 00 0A"), Deadline);
        // The signal goes to the program while its second write waits for the delayed
        // acknowledgement. In the row with 0 the program is left alone and the simulator is killed
        // instead.
        if (signal != 0) {
            ::kill(static_cast<pid_t>(apply.processId()), signal);
        } else {
            sim->process().kill();
            sim->process().waitForFinished();
        }
        Result r = Finish(apply);
        QVERIFY2(r.code == 1, qPrintable(Describe(r)));
        const QJsonObject report = JsonOf(r);
        QCOMPARE(report["result"].toString(), QString("stopped"));
        QCOMPARE(report["exit"].toInt(), 1);
        QVERIFY(!report["error"].toString().isEmpty());
        const QJsonArray written = report["written"].toArray();
        QVERIFY2(written.contains(QJsonValue("baud slave: 9600 -> 19200")), qPrintable(r.out));
        QVERIFY2(report["not_written"].toArray().contains(QJsonValue("slave-timeout: 0 -> 30")), qPrintable(r.out));
        // The three lists together must be as long as the list of planned changes, so a change
        // that was dropped or reported twice shows up. Whether the second write counts as written
        // or unconfirmed depends on timing, so only the sum is checked.
        QCOMPARE(written.size() + report["unconfirmed"].toArray().size() + report["not_written"].toArray().size(),
                 report["changes"].toArray().size());
        QVERIFY2(r.err.contains("apply stopped. Written: baud (slave)"), qPrintable(r.err));

        sim = std::make_unique<SimProcess>(); // the first one ends here, when it has not gone already
        QVERIFY2(sim->start({"--setup", "--state", state}), qPrintable(sim->error()));
        r = Ctl(sim->devicePath(), {"apply", path});
        // The baud rate is already in the state file and must not appear again, while the timeout,
        // not written before, must now be set.
        QVERIFY2(r.code == 0 && !r.out.contains("baud") && r.out.contains("slave-timeout: 0 -> 30\n"), qPrintable(Describe(r)));
    }

    // A switch that acknowledges writes but keeps nothing: set and apply read back and say so (exit 3).
    void writesThatDoNotTakeAreFound()
    {
        SimProcess sim;
        // Acknowledgements alone would make these writes look good; only the read after the write
        // can find that the values are missing.
        QVERIFY2(sim.start({"--setup", "--forget-writes"}), qPrintable(sim.error()));
        Result r = Ctl(sim.devicePath(), {"set", "parity", "all", "ODD"});
        QVERIFY2(r.code == 3 && r.err.contains("verification failed: parity master5 was set to ODD, the switch holds NONE"),
                 qPrintable(Describe(r)));
        // The message of a verified set must not appear next to the failure.
        QVERIFY(!r.err.contains("set to ODD and read back"));

        const QString path = m_dir.filePath("forgotten.json");
        QVERIFY(WriteFile(path, R"({"format": "kt540-profile/1", "ports": {"master2": {"parity": "EVEN"}}})"));
        r = Ctl(sim.devicePath(), {"apply", path});
        QVERIFY2(r.code == 3 && r.out.contains("parity master2: EVEN written, the switch holds NONE"), qPrintable(Describe(r)));
        // Nothing was kept, so the same apply finds the same difference and runs again in full,
        // this time for its JSON report.
        r = Ctl(sim.devicePath(), {"apply", path, "--json"});
        const QJsonObject report = JsonOf(r);
        QVERIFY2(r.code == 3 && report["result"].toString() == "not_verified", qPrintable(Describe(r)));
        const QJsonObject mismatch = report["mismatches"].toArray().first().toObject();
        QCOMPARE(mismatch["port"].toString(), QString("master2"));
        QCOMPARE(mismatch["switch"].toString(), QString("NONE"));
    }

    // A switch may hold what the window never sends (57600, a list index the window lacks): save records
    // it, diff compares it, and apply refuses it only where it would have to write it.
    void heldValuesNeedNoWrite()
    {
        const QString state = m_dir.filePath("held.state.json");
        // The state file puts the values into the registers directly, since the program itself
        // refuses to write 57600. Register 0x003F is the low half of the master1 rate, and 57600
        // fits into its 16 bits.
        QVERIFY(WriteFile(state, R"({"registers": {"0x003F": 57600, "0x0016": 5}})"));
        SimProcess held;
        QVERIFY2(held.start({"--setup", "--state", state}), qPrintable(held.error()));
        const QString path = m_dir.filePath("held.json");
        Result r = Ctl(held.devicePath(), {"save", path});
        QVERIFY2(r.code == 0, qPrintable(Describe(r)));
        // The profile was saved from this very switch, so none of the three commands may find a
        // difference. An apply without changes must not stumble over a rate that it could not
        // write.
        for (const QStringList& args : {QStringList{"diff", path}, QStringList{"apply", path, "--dry-run"}, QStringList{"apply", path}}) {
            r = Ctl(held.devicePath(), args);
            QVERIFY2(r.code == 0 && r.out.isEmpty(), qPrintable(args.join(' ') + "\n" + Describe(r)));
        }

        SimProcess fresh;
        QVERIFY2(fresh.start({"--setup"}), qPrintable(fresh.error()));
        // A fresh switch holds 9600, so here the 57600 of the profile would really have to be
        // written: diff reports it with code 3, and apply refuses it with code 2.
        r = Ctl(fresh.devicePath(), {"diff", path});
        QVERIFY2(r.code == 3 && r.out.contains("baud master1: switch 9600, profile 57600"), qPrintable(Describe(r)));
        r = Ctl(fresh.devicePath(), {"apply", path});
        QVERIFY2(r.code == 2 && r.err.contains("ports.master1.baud: 57600 bit/s cannot be set"), qPrintable(Describe(r)));
        QVERIFY(fresh.stop());
        QCOMPARE(fresh.framesReceived(), 2); // the two reads, and no write
    }

    // An empty -p is an error, not "the only port"; a command that writes on the only port names it; a
    // device file is found by a relative path too.
    void portChoice()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--setup", "--baud", "19200"}), qPrintable(sim.error()));
        Result r = Ctl("", {"show"});
        QVERIFY2(r.code == 2 && r.err.contains("-p: the port is empty"), qPrintable(Describe(r)));

        QVERIFY(QFile::link(sim.devicePath(), m_dir.filePath("tty.lnk")));
        // The link is given with and without a leading ./ and both forms count from the working
        // folder that CtlIn sets.
        for (const QString relative : {"tty.lnk", "./tty.lnk"}) {
            r = CtlIn(m_dir.path(), {"-p", relative, "--baud", "19200", "get", "parity", "slave"});
            QVERIFY2(r.code == 0 && r.out == "NONE\n", qPrintable(relative + "\n" + Describe(r)));
        }

        QProcess set;
        // No -p is given here. The last argument supplies a port list whose only entry is number
        // 1, which the program reports as COM1, so it has to choose the port by itself.
        Prepare(set, {"--baud", "19200", "set", "parity", "all", "EVEN"}, {}, "1=" + sim.devicePath());
        r = Finish(set);
        QVERIFY2(r.code == 0 && r.err.contains("using COM1 (" + sim.devicePath() + "), the only serial port"), qPrintable(Describe(r)));

        QProcess scan;
        // The simulated switch runs at 19200 and the program's default is 9600, so the scan has to
        // tell the user which --baud to give.
        Prepare(scan, {"scan", "--rates", "9600,19200", "--timeout", "100"}, {}, "1=" + sim.devicePath());
        r = Finish(scan);
        QVERIFY2(r.code == 0 && r.err.contains("give --baud 19200"), qPrintable(Describe(r)));
    }

    // The small things a technician meets: get of a whole row or table, a port named as in profiles, the
    // version, an empty list, a scan that finds nothing.
    void smallThings_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says"); // on stdout or stderr
        QTest::newRow("get all") << QStringList{"get", "all"} << 0 << "work-mode           cut-through";
        QTest::newRow("get SETTING all") << QStringList{"get", "parity", "all"} << 0 << "master5  NONE\n";
        // The bare number 5 stands for master5, and the message answers with the full name.
        QTest::newRow("set names the port") << QStringList{"set", "stop-bits", "5", "0.5"} << 0 << "stop-bits master5 set to 0.5";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "kt540ctl 1.";
        QTest::newRow("empty rate list") << QStringList{"scan", "--rates", ""} << 2 << "--rates: '' is no list of rates";
        QTest::newRow("scan that finds nothing") << QStringList{"scan", "--ports", "100"} << 1 << "answers only in setup mode";
        QTest::newRow("no port 0") << QStringList{"-p", "0", "show"} << 2 << "port numbers go from 1 to 100";
    }

    void smallThings()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, says);
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        const Result r = Ctl(sim.devicePath(), args);
        // Both streams are searched together, because a row may expect its text on either.
        QVERIFY2(r.code == code && (r.out + r.err).contains(says), qPrintable(Describe(r)));
    }

    // Messages and tables speak English by default, the window's words with --lang zh or KT540_LANG=zh
    // (the command line wins); the layers below (an exception's name) speak the same language.
    void languages_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("environment"); // KT540_LANG
        QTest::addColumn<QString>("says");
        QTest::newRow("English by default") << QStringList{"show"} << "" << "slave     master1   master2";
        QTest::newRow("--lang zh") << QStringList{"--lang", "zh", "show"} << "" << "从机口    主口1     主口2";
        QTest::newRow("KT540_LANG=zh") << QStringList{"show"} << "zh" << "work-mode           边收边发";
        QTest::newRow("the command line wins") << QStringList{"--lang", "en", "show"} << "zh" << "work-mode           cut-through";
        QTest::newRow("an exception's name") << QStringList{"get", "baud", "0"} << "" << "exception 03 (illegal data value)";
        QTest::newRow("an exception's name, zh") << QStringList{"get", "baud", "0"} << "zh" << "exception 03 (非法数据值)";
        QTest::newRow("an unknown language") << QStringList{"--lang", "fr", "get", "work-mode"} << "" << "unknown language 'fr'";
        QTest::newRow("--lang zh_TW") << QStringList{"--lang", "zh_TW", "show"} << "" << "從機埠    主埠1     主埠2";
        QTest::newRow("KT540_LANG=zh_TW") << QStringList{"show"} << "zh_TW" << "work-mode           邊收邊發";
        QTest::newRow("an exception's name, zh_TW") << QStringList{"get", "baud", "0"} << "zh_TW" << "exception 03 (非法資料值)";
    }

    // kt540ctl reads no locale: a Traditional Chinese one leaves it in English, and --lang zh in Simplified.
    void noLocale_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("English") << QStringList{"show"} << "slave     master1   master2";
        QTest::newRow("--lang zh") << QStringList{"--lang", "zh", "show"} << "从机口    主口1     主口2";
    }

    void noLocale()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        const QByteArray before = qgetenv("LC_ALL");
        qputenv("LC_ALL", "zh_TW.UTF-8");
        QProcess process;
        Prepare(process, QStringList{"-p", sim.devicePath()} + args);
        before.isNull() ? qunsetenv("LC_ALL") : qputenv("LC_ALL", before);
        const Result r = Finish(process);
        QVERIFY2(r.code == 0 && r.out.contains(says), qPrintable(Describe(r)));
    }

    // What kt540ctl says in Traditional Chinese holds no Simplified-only character (Unihan's list,
    // support/simplifiedonly.h): its tables, a write's lines, a refused read's exception, a failure's detail.
    void traditionalOutput_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says"); // a Traditional word, so that the output is not English
        QTest::newRow("show") << QStringList{"--setup"} << QStringList{"show"} << "從機埠";
        QTest::newRow("get per port") << QStringList{"--setup"} << QStringList{"get", "parity"} << "主埠5";
        QTest::newRow("set work mode") << QStringList{"--setup"} << QStringList{"set", "work-mode", "store-and-forward"} << "收完再發";
        QTest::newRow("an exception") << QStringList{"--setup", "--max-read", "1"} << QStringList{"get", "baud", "0"} << "非法資料值";
    }

    void traditionalOutput()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        QVERIFY2(!SimplifiedOnly::Characters().isEmpty(), "no list of Simplified-only characters: install unicode-data");
        SimProcess sim;
        QVERIFY2(sim.start(simArgs), qPrintable(sim.error()));
        QProcess process;
        Prepare(process, QStringList{"-p", sim.devicePath(), "--lang", "zh_TW"} + args);
        const Result r = Finish(process);
        const QString said = r.out + r.err;
        QVERIFY2(SimplifiedOnly::In(said).isEmpty(), qPrintable(SimplifiedOnly::In(said) + QStringLiteral(" in ") + Describe(r)));
        QVERIFY2(said.contains(says), qPrintable(Describe(r)));
    }

    void languages()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, environment);
        QFETCH(QString, says);
        SimProcess sim;
        // A rate takes two registers, so a limit of one makes `get baud` end in exception 03,
        // whose name is then checked in both languages. The other rows need a switch that answers
        // normally.
        const bool refuses = args.contains("baud"); // a switch that refuses a rate's two registers
        QVERIFY2(sim.start(refuses ? QStringList{"--setup", "--max-read", "1"} : QStringList{"--setup"}), qPrintable(sim.error()));
        QProcess process;
        Prepare(process, QStringList{"-p", sim.devicePath()} + args, {}, {}, environment);
        const Result r = Finish(process);
        // The exit code is not checked, because some rows succeed and others end in an error; it
        // is in the description if the text is missing.
        QVERIFY2((r.out + r.err).contains(says), qPrintable(Describe(r)));
    }

    // With --json a failed run prints one document too: what went wrong and the exit code.
    void jsonSaysWhatWentWrong_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("usage") << QStringList{"get", "colour"} << 2;
        QTest::newRow("no answer") << QStringList{"show", "--timeout", "50", "--retries", "0"} << 1;
        QTest::newRow("bad option") << QStringList{"show", "--dry-run"} << 2;
    }

    void jsonSaysWhatWentWrong()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        SimProcess sim;
        // Only the row without an answer depends on the silence. The other two are refused for
        // their command line, which code 2 tells apart from code 1.
        QVERIFY2(sim.start({"--silent"}), qPrintable(sim.error()));
        const Result r = Ctl(sim.devicePath(), args + QStringList{"--json"});
        const QJsonObject document = JsonOf(r);
        // The exit code is compared twice, as the process returned it and as the document states
        // it, so the two cannot drift apart.
        QVERIFY2(r.code == code && document["exit"].toInt() == code && !document["error"].toString().isEmpty(), qPrintable(Describe(r)));
    }

    // As an ordinary user (CI runs as root, which passes every right): a device without rights, one that
    // another program holds with its flock, and one the user may use.
    void ordinaryUser_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("no rights") << "no rights" << 4 << "no permission";
        QTest::newRow("held by another program") << "held" << 4 << "the port is busy";
        QTest::newRow("usable") << "usable" << 0 << "";
    }

    void ordinaryUser()
    {
        QFETCH(QString, device);
        QFETCH(int, code);
        QFETCH(QString, says);
        if (::geteuid() != 0)
            QSKIP("becoming the user nobody needs root");
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        // Links are resolved so that the rights, the lock and the command line all concern the
        // device node itself.
        const QByteArray path = QFile::encodeName(QFileInfo(sim.devicePath()).canonicalFilePath());
        // 0600 leaves the device to its owner alone, while 0666 opens it to everyone. The held
        // device gets 0666 as well, so that only the lock can be the reason for its refusal.
        QVERIFY(::chmod(path.constData(), device == "no rights" ? 0600 : 0666) == 0);
        const int held = device == "held" ? ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK) : -1;
        // The guard closes the descriptor on every way out, also when a QVERIFY returns early.
        // Closing it releases the lock too.
        const auto release = qScopeGuard([held] {
            if (held >= 0)
                ::close(held);
        });
        if (device == "held")
            QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);

        QProcess process;
        // setpriv drops to nobody before the program starts. The supplementary groups are cleared
        // as well, since one kept from root could still give access to the device.
        Prepare(process, {"-p", QString::fromLocal8Bit(path), "show"},
                {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
        const Result r = Finish(process);
        QVERIFY2(r.code == code && r.err.contains(says), qPrintable(Describe(r)));
        if (code == 0)
            QVERIFY(r.out.contains(QRegularExpression("baud(\\s+9600){6}\\n")));
    }

    // mbpoll, an independent Modbus master, reads what kt540ctl wrote, and kt540ctl reads what it wrote.
    void mbpollAgrees()
    {
        const QString mbpoll = QStandardPaths::findExecutable("mbpoll");
        if (mbpoll.isEmpty())
            QSKIP("mbpoll is not installed (scripts/setup.sh installs it)");
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        Result r = Ctl(sim.devicePath(), {"set", "baud", "master3", "115200"});
        QVERIFY2(r.code == 0, qPrintable(Describe(r)));

        // RTU to address 1 at 9600 with 8 data bits, 2 stop bits and no parity. -t 4 selects
        // holding registers, -0 counts them from 0 and -1 polls once instead of repeating for
        // ever.
        const QStringList line{"-m", "rtu", "-a", "1", "-b", "9600", "-d", "8", "-s", "2", "-P", "none", "-t", "4", "-0", "-1"};
        QProcess read;
        read.start(mbpoll, line + QStringList{"-r", "66", "-c", "2", sim.devicePath()});
        QVERIFY(read.waitForFinished(Deadline));
        const QString shown = QString::fromUtf8(read.readAllStandardOutput());
        // The rate is spread over two registers, high half first: 1 * 65536 + 49664 = 115200.
        // mbpoll adds the signed reading of the second, 49664 - 65536 = -15872.
        QVERIFY2(shown.contains("[66]: \t1\n") && shown.contains("[67]: \t49664 (-15872)\n"), qPrintable(shown)); // 0x0001C200

        QProcess write;
        // The other direction: a value after the device makes mbpoll write it. A 1 in register 51
        // must come back from the program as store-and-forward, where a fresh switch says
        // cut-through.
        write.start(mbpoll, line + QStringList{"-r", "51", sim.devicePath(), "1"});
        QVERIFY(write.waitForFinished(Deadline));
        QCOMPARE(write.exitCode(), 0);
        r = Ctl(sim.devicePath(), {"get", "work-mode"});
        QVERIFY2(r.code == 0 && r.out == "store-and-forward\n", qPrintable(Describe(r)));
    }

private:
    // Shared by all tests and removed with the test object. Files stay from one test to the next,
    // so a test either uses a name of its own or must cope with what is already there.
    QTemporaryDir m_dir;
};

// The guiless main creates a QCoreApplication, which is enough for QProcess and the event loop, so
// no display is needed.
QTEST_GUILESS_MAIN(TestCtlSim)
#include "tst_ctl_sim.moc"
