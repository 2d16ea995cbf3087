// kt540ctl over a site's inventory: switches behind ser2net (a program we did not write, in the
// foreground on loopback) and on local pseudo-terminals, side by side, with a port that refuses, one that
// is busy and a switch that never answers.

#include "ctlprocess.h"
#include "files.h"
#include "ser2netprocess.h"
#include "simprocess.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using CtlProcess::Describe;
using CtlProcess::Result;
using CtlProcess::Run;

// Every family differs from what the simulator holds at power-on: seven frames.
const char* const ChangedProfile = R"({
  "format": "kt540-profile/1",
  "ports": {
    "slave":   {"baud": 19200, "stop_bits": "2.0", "parity": "EVEN", "byte_length": "7b", "overflow_time": 9},
    "master1": {"baud": 4800, "parity": "ODD"},
    "master5": {"byte_length": "6b"}
  },
  "switch": {"work_mode": "store-and-forward", "slave_timeout": -5}
})";
constexpr int ChangedFrames = 7;

// A loopback port where nobody listens: it refuses connections.
quint16 RefusingPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

QJsonObject DeviceNamed(const QJsonObject& document, const QString& name)
{
    for (const QJsonValue& device : document["devices"].toArray())
        if (device["name"].toString() == name)
            return device.toObject();
    return {};
}

} // namespace

class TestCtlSite : public QObject
{
    Q_OBJECT

private:
    // net1, net2: switches behind one ser2net (RFC 2217); local: one on its pseudo-terminal; silent: one
    // that never answers; refused: a device server's port where nobody listens.
    bool startSite(const QStringList& simOptions = {})
    {
        m_Sims.clear();
        for (const char* name : {"net1", "net2", "local"})
            m_Sims[name] = std::make_unique<SimProcess>();
        m_Sims["silent"] = std::make_unique<SimProcess>();
        for (auto& [name, sim] : m_Sims) {
            const QStringList options = name == "silent" ? QStringList{"--setup", "--silent"} : QStringList{"--setup"} + simOptions;
            if (!sim->start(options)) {
                m_Failure = sim->error();
                return false;
            }
        }
        m_Server = std::make_unique<Ser2NetProcess>();
        using P = Ser2NetProcess::Port::Protocol;
        if (!m_Server->start({{m_Sims["net1"]->devicePath(), P::Rfc2217}, {m_Sims["net2"]->devicePath(), P::Rfc2217}})) {
            m_Failure = m_Server->error();
            return false;
        }
        m_Inventory = m_Dir.filePath("site.txt");
        const QString text = QString("# a site\n"
                                     "net1     %1\n"
                                     "net2     %2   address=1   # behind the same server\n"
                                     "\n"
                                     "local    %3\n"
                                     "silent   %4\n"
                                     "refused  rfc2217://127.0.0.1:%5\n")
                                 .arg(m_Server->url(0), m_Server->url(1), m_Sims["local"]->devicePath(),
                                      m_Sims["silent"]->devicePath())
                                 .arg(RefusingPort());
        return WriteFile(m_Inventory, text.toUtf8());
    }

    // No retries, so that the silent switch costs one time-out; a time-out long enough for a reply that a
    // loaded machine (or a sanitizer's build) delays, the simulators' --delay-ms included.
    QStringList site(const QStringList& args) const
    {
        return QStringList{"--inventory", m_Inventory, "--timeout", "1500", "--retries", "0"} + args;
    }

private slots:
    void initTestCase()
    {
        if (!Ser2NetProcess::available())
            QSKIP(qPrintable(Ser2NetProcess::missingText()));
        QVERIFY(m_Dir.isValid());
        QVERIFY(WriteFile(m_Dir.filePath("changed.json"), ChangedProfile));
    }

    void cleanup()
    {
        m_Server.reset();
        m_Sims.clear();
    }

    // apply, then apply again, then diff: each reachable switch written once, frame by frame; the JSON
    // says per switch what happened and with which exit code; the run's code is the highest.
    void appliesOnceOverTheSite()
    {
        QVERIFY2(startSite(), qPrintable(m_Failure));
        const QString profile = m_Dir.filePath("changed.json");
        const Result applied = Run(site({"--json", "apply", profile}));
        QVERIFY2(applied.code == 4, qPrintable(Describe(applied)));
        const QJsonObject document = CtlProcess::JsonOf(applied);
        const struct
        {
            const char* name;
            const char* result;
            int exit;
        } expected[] = {{"net1", "ok", 0}, {"net2", "ok", 0}, {"local", "ok", 0}, {"silent", "no_answer", 1}, {"refused", "unreachable", 4}};
        QCOMPARE(document["devices"].toArray().size(), 5);
        for (const auto& e : expected) {
            const QJsonObject device = DeviceNamed(document, e.name);
            QVERIFY2(device["result"].toString() == e.result && device["exit"].toInt() == e.exit,
                     qPrintable(e.name + QString(": ") + QJsonDocument(device).toJson()));
        }
        // Two rates of two registers, a stop bits, two parities, two byte lengths, an overflow time, the work
        // mode and the slave time-out.
        QCOMPARE(DeviceNamed(document, "net1")["registers_changed"].toInt(), 2 * 2 + 1 + 2 + 2 + 1 + 1 + 1);
        QCOMPARE(DeviceNamed(document, "local")["output"].toObject()["result"].toString(), QStringLiteral("applied"));
        QVERIFY(DeviceNamed(document, "refused")["detail"].toString().contains("refused the connection"));
        const QJsonObject summary = document["summary"].toObject();
        QCOMPARE(summary["switches"].toInt(), 5);
        QCOMPARE(summary["ok"].toInt(), 3);
        QCOMPARE(summary["no_answer"].toInt(), 1);
        QCOMPARE(summary["unreachable"].toInt(), 1);
        QCOMPARE(summary["exit"].toInt(), 4);
        // The progress: a line per switch on stderr, each failure's message naming its switch.
        QVERIFY2(applied.err.contains(QRegularExpression("^\\[\\d/5\\] silent: no answer \\(", QRegularExpression::MultilineOption)),
                 qPrintable(applied.err));
        QVERIFY(applied.err.contains("kt540ctl: refused: cannot open rfc2217://127.0.0.1:"));
        for (const char* name : {"net1", "net2", "local"})
            QCOMPARE(m_Sims[name]->writesReceived(), ChangedFrames);

        // Again: nothing to write anywhere reachable, nothing written.
        const Result again = Run(site({"--limit", "net*,local", "--json", "apply", profile}));
        QVERIFY2(again.code == 0, qPrintable(Describe(again)));
        QCOMPARE(CtlProcess::JsonOf(again)["summary"].toObject()["unchanged"].toInt(), 3);
        for (const char* name : {"net1", "net2", "local"})
            QCOMPARE(m_Sims[name]->writesReceived(), ChangedFrames);

        // The text report: each switch's row in the inventory's order, then the summary.
        const Result diff = Run(site({"diff", profile}));
        QCOMPARE(diff.code, 4);
        const QStringList rows = diff.out.split('\n').filter(QRegularExpression("^(name|net1|net2|local|silent|refused) "));
        QCOMPARE(rows.size(), 6);
        QVERIFY2(rows[0].startsWith("name ") && rows[1].startsWith("net1 ") && rows[3].startsWith("local ")
                     && rows[5].startsWith("refused "), qPrintable(diff.out));
        QVERIFY2(rows[2].contains(QRegularExpression("^net2\\s+rfc2217://127\\.0\\.0\\.1:\\d+\\s+ok\\s+-\\s+\\d+\\.\\d\\d s\\s+the switch holds the profile$")),
                 qPrintable(rows[2]));
        QVERIFY2(diff.out.contains(QRegularExpression("\n5 switches: 3 ok, 1 no answer, 1 unreachable in \\d+\\.\\d s\n$")), qPrintable(diff.out));
    }

    // save into a folder, change one switch, diff against the folder: only that one differs; apply
    // from the folder puts it back.
    void backsUpAndRestores()
    {
        QVERIFY2(startSite(), qPrintable(m_Failure));
        const QString backup = m_Dir.filePath("backup/2026-12-14");
        const Result saved = Run(site({"--limit", "net?,local", "save", backup}));
        QVERIFY2(saved.code == 0, qPrintable(Describe(saved)));
        for (const char* name : {"net1", "net2", "local"})
            QVERIFY(QFile::exists(backup + "/" + name + ".json"));
        QVERIFY(!QFile::exists(backup + "/silent.json"));

        const Result changed = CtlProcess::Ctl(m_Sims["local"]->devicePath(), {"set", "parity", "master3", "ODD"});
        QVERIFY2(changed.code == 0, qPrintable(Describe(changed)));
        const Result diff = Run(site({"--limit", "net?,local", "--json", "diff", backup}));
        QVERIFY2(diff.code == 3, qPrintable(Describe(diff)));
        const QJsonObject document = CtlProcess::JsonOf(diff);
        QCOMPARE(DeviceNamed(document, "local")["result"].toString(), QStringLiteral("differs"));
        QCOMPARE(DeviceNamed(document, "local")["output"].toObject()["differences"].toArray().size(), 1);
        QCOMPARE(DeviceNamed(document, "net1")["result"].toString(), QStringLiteral("ok"));

        const Result restored = Run(site({"--limit", "net?,local", "apply", backup}));
        QVERIFY2(restored.code == 0 && restored.out.contains("3 switches: 1 ok, 2 unchanged in"), qPrintable(Describe(restored)));
        QCOMPARE(m_Sims["local"]->writesReceived(), 2); // the set, and the apply that undid it
    }

    // A backup folder that others write in too: a name in it that is a symbolic link is refused for its
    // switch, naming it (and saying when it leads nowhere); nothing is written there or through it, and the
    // other switches are saved.
    void saveFollowsNoLinkInTheFolder()
    {
        QVERIFY2(startSite(), qPrintable(m_Failure));
        const QString backup = m_Dir.filePath("shared");
        const QString precious = m_Dir.filePath("precious.txt");
        QVERIFY(QDir().mkpath(backup));
        QVERIFY(WriteFile(precious, "keep me"));
        QVERIFY(::chmod(QFile::encodeName(precious).constData(), 0640) == 0);
        QVERIFY(QFile::link("../precious.txt", backup + "/net1.json"));
        QVERIFY(QFile::link("../gone.json", backup + "/net2.json"));
        struct stat before{};
        QVERIFY(::stat(QFile::encodeName(precious).constData(), &before) == 0);

        const Result saved = Run(site({"--limit", "net?,local", "--json", "save", backup}));
        QVERIFY2(saved.code == 2, qPrintable(Describe(saved)));
        const QJsonObject document = CtlProcess::JsonOf(saved);
        QCOMPARE(DeviceNamed(document, "local")["result"].toString(), QStringLiteral("ok"));
        const QString net1 = DeviceNamed(document, "net1")["detail"].toString();
        QVERIFY2(DeviceNamed(document, "net1")["exit"].toInt() == 2
                     && net1 == QString("cannot write %1/net1.json: %1/net1.json is a symbolic link (to ../precious.txt): a save into "
                                        "a folder follows no link; nothing was written").arg(backup),
                 qPrintable(net1));
        QVERIFY2(DeviceNamed(document, "net2")["detail"].toString().contains("net2.json is a symbolic link that leads nowhere (to ../gone.json)"),
                 qPrintable(Describe(saved)));
        QVERIFY(saved.err.contains("kt540ctl: net1: cannot write "));
        QFile kept(precious);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep me"));
        struct stat after{};
        QVERIFY(::stat(QFile::encodeName(precious).constData(), &after) == 0);
        QVERIFY(after.st_ino == before.st_ino && after.st_mode == before.st_mode && after.st_uid == before.st_uid);
        QVERIFY(!QFile::exists(m_Dir.filePath("gone.json")));
        QVERIFY(QFileInfo(backup + "/net1.json").isSymLink() && QFileInfo(backup + "/net2.json").isSymLink());
        QVERIFY(QFile::exists(backup + "/local.json"));
    }

    // A folder that cannot take files (for an ordinary user: root passes every permission check) is found
    // before any switch is reached, with the reason; one that can takes every switch's file.
    void saveAsAnOrdinaryUser_data()
    {
        QTest::addColumn<QString>("folder"); // below the test's folder: "root" is root's, "user" the user's
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("root's folder") << "root" << 2 << "cannot write into the folder %1/root: Permission denied; nothing was sent";
        QTest::newRow("below root's folder") << "root/today" << 2 << "cannot make the folder %1/root/today: Permission denied; nothing was sent";
        QTest::newRow("below a file") << "file/today" << 2 << "cannot make the folder %1/file/today: Not a directory; nothing was sent";
        QTest::newRow("the user's folder") << "user/today" << 0 << "";
    }
    void saveAsAnOrdinaryUser()
    {
        QFETCH(QString, folder);
        QFETCH(int, code);
        QFETCH(QString, says);
        if (::geteuid() != 0)
            QSKIP("becoming the user nobody needs root");
        const passwd* nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        QVERIFY2(startSite(), qPrintable(m_Failure));
        QTemporaryDir place;
        QVERIFY(::chmod(QFile::encodeName(place.path()).constData(), 0755) == 0);
        QVERIFY(QDir(place.path()).mkdir("root") && QDir(place.path()).mkdir("user"));
        QVERIFY(::chown(QFile::encodeName(place.filePath("user")).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        QVERIFY(WriteFile(place.filePath("file"), ""));
        const QString inventory = place.filePath("site.txt");
        QVERIFY(WriteFile(inventory, QString("net1 %1\nnet2 %2\n").arg(m_Server->url(0), m_Server->url(1)).toUtf8()));

        QProcess save;
        CtlProcess::Prepare(save, {"--inventory", inventory, "--timeout", "1500", "save", place.filePath(folder)},
                            {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
        const Result r = CtlProcess::Finish(save);
        QVERIFY2(r.code == code && (says.isEmpty() || r.err.contains(says.arg(place.path()))), qPrintable(Describe(r)));
        if (code == 0) {
            for (const char* name : {"net1", "net2"})
                QCOMPARE(QFileInfo(place.filePath(folder) + "/" + name + ".json").ownerId(), nobody->pw_uid);
            return;
        }
        for (auto& [name, sim] : m_Sims)
            QVERIFY2(sim->framesReceived() == 0, qPrintable(name));
    }

    // A line that cannot be read, a profile missing for one switch, a pattern that matches nothing: exit 2
    // and not one frame to any switch.
    void refusesBeforeSending()
    {
        QVERIFY2(startSite(), qPrintable(m_Failure));
        const QString folder = m_Dir.filePath("partial");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WriteFile(folder + "/net1.json", ChangedProfile));
        const QString broken = m_Dir.filePath("broken.txt");
        QVERIFY(WriteFile(broken, QString("a %1\nb %2 adress=1\n").arg(m_Sims["local"]->devicePath(), m_Server->url(0)).toUtf8()));

        const Result badLine = Run({"--inventory", broken, "show"});
        QVERIFY2(badLine.code == 2 && badLine.err.contains("line 2: 'adress=1' is no option"), qPrintable(Describe(badLine)));
        const Result missing = Run(site({"--limit", "net*", "--json", "apply", folder}));
        QVERIFY2(missing.code == 2 && missing.err.contains("net2.json") && missing.err.contains("nothing was sent"), qPrintable(Describe(missing)));
        QCOMPARE(CtlProcess::JsonOf(missing)["exit"].toInt(), 2);
        const Result noMatch = Run(site({"--limit", "pump-*", "show"}));
        QVERIFY2(noMatch.code == 2 && noMatch.err.contains("matches no switch"), qPrintable(Describe(noMatch)));
        const Result withPort = Run(site({"-p", "1", "show"}));
        QVERIFY2(withPort.code == 2 && withPort.err.contains("give no -p"), qPrintable(Describe(withPort)));
        for (auto& [name, sim] : m_Sims)
            QVERIFY2(sim->framesReceived() == 0, qPrintable(name));
    }

    // Two switches on one device server's port (one connection at a time) are reached one after the
    // other, never refused as busy by our own run; a port that another client holds is busy.
    void oneLineOneAtATime()
    {
        QVERIFY2(startSite(), qPrintable(m_Failure));
        const QString shared = m_Dir.filePath("shared.txt");
        QVERIFY(WriteFile(shared, QString("first %1 address=0\nsecond %1 address=1\nthird %2\n")
                                      .arg(m_Server->url(0), m_Server->url(1))
                                      .toUtf8()));
        const Result both = Run({"--inventory", shared, "--json", "get", "work-mode"});
        QVERIFY2(both.code == 0, qPrintable(Describe(both)));
        QCOMPARE(CtlProcess::JsonOf(both)["summary"].toObject()["ok"].toInt(), 3);
        const Result text = Run({"--inventory", shared, "get", "work-mode"});
        QVERIFY2(text.out.contains(QRegularExpression("\nsecond\\s+\\S+\\s+ok\\s+-\\s+\\S+ s\\s+cut-through\n")), qPrintable(text.out));

        QTcpSocket holder; // another program on the server's port
        holder.connectToHost(QHostAddress::LocalHost, m_Server->tcpPort(1));
        QVERIFY(holder.waitForConnected(5000));
        QTest::qWait(300);
        const Result busy = Run({"--inventory", shared, "--json", "get", "work-mode"});
        QVERIFY2(busy.code == 4, qPrintable(Describe(busy)));
        QCOMPARE(DeviceNamed(CtlProcess::JsonOf(busy), "third")["result"].toString(), QStringLiteral("busy"));
        QCOMPARE(DeviceNamed(CtlProcess::JsonOf(busy), "second")["result"].toString(), QStringLiteral("ok"));
    }

    // Ctrl+C in the middle: every switch stops at once and says what it wrote, sent without
    // confirmation and did not write; the same command again completes the work, nothing written twice.
    void interruptedThenCompleted()
    {
        QVERIFY2(startSite({"--delay-ms", "150"}), qPrintable(m_Failure));
        const QString profile = m_Dir.filePath("changed.json");
        QProcess process;
        CtlProcess::Prepare(process, site({"--limit", "net?,local", "--json", "apply", profile}));
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(m_Sims["net1"]->writesReceived() >= 2 && m_Sims["net2"]->writesReceived() >= 2 && m_Sims["local"]->writesReceived() >= 2, 15000);
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        const Result stopped = CtlProcess::Finish(process);
        QVERIFY2(stopped.code == 1, qPrintable(Describe(stopped)));
        const QJsonObject document = CtlProcess::JsonOf(stopped);
        for (const char* name : {"net1", "net2", "local"}) {
            const QJsonObject device = DeviceNamed(document, name);
            QVERIFY2(device["result"].toString() == "failed" && device["output"].toObject()["result"].toString() == "stopped"
                         && !device["output"].toObject()["written"].toArray().isEmpty() && !device["output"].toObject()["not_written"].toArray().isEmpty(),
                     qPrintable(QJsonDocument(device).toJson()));
            QVERIFY(stopped.err.contains(QString("kt540ctl: %1: apply stopped. Written: ").arg(name)));
        }

        const Result completed = Run(site({"--limit", "net?,local", "apply", profile}));
        QVERIFY2(completed.code == 0, qPrintable(Describe(completed)));
        for (const char* name : {"net1", "net2", "local"})
            QCOMPARE(m_Sims[name]->writesReceived(), ChangedFrames);
    }

private:
    QTemporaryDir m_Dir;
    std::map<QString, std::unique_ptr<SimProcess>> m_Sims;
    std::unique_ptr<Ser2NetProcess> m_Server;
    QString m_Inventory;
    QString m_Failure;
};

QTEST_GUILESS_MAIN(TestCtlSite)
#include "tst_ctl_site.moc"
