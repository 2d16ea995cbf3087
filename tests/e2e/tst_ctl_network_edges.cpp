// kt540ctl at the network's edges: hostile device servers on loopback (scripted: one that floods Telnet
// requests and reads nothing, one that never answers, one whose queue of connections is full, one that
// keeps its device busy), Ctrl+C in the middle of an open, a flood counted byte by byte, a reply that
// trickles in through a proxy, ser2net (a program we did not write) keeping its device a moment after a
// client of its other port left, and one port of a site named six ways.

#include "ctlprocess.h"
#include "delayproxy.h"
#include "files.h"
#include "scriptedserver.h"
#include "ser2netprocess.h"
#include "simprocess.h"

#include <protocol/framecodec.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

using CtlProcess::Ctl;
using CtlProcess::Describe;
using CtlProcess::Result;

// WILL ECHO, DO STATUS, WILL TERMINAL-TYPE, DO 32, again and again: each asks for an answer.
std::string Storm()
{
    std::string storm;
    for (int i = 0; i < 1000; ++i)
        storm += Wire("FF FB 01 FF FD 05 FF FB 18 FF FD 20");
    return storm;
}

const char* const DeviceKept = "Port's device already in use\r\n";
const char* const Ser2netOpening = "FF FB 03 FF FD 03 FF FB 01 FF FE 01 FF FD 00 FF FB 00 FF FD 2C";

// A hostile server: scripted, or (no script) one whose queue of connections is full.
struct Hostile
{
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<FullListener> full;
    QString url;
};

Hostile Start(const QString& scheme, const Script& script)
{
    Hostile hostile;
    if (script.empty()) {
        hostile.full = std::make_unique<FullListener>();
        hostile.url = QString::fromStdString(hostile.full->Url(scheme.toStdString()));
    } else {
        hostile.server = std::make_unique<ScriptedServer>(script);
        hostile.url = QString::fromStdString(hostile.server->Url(scheme.toStdString()));
    }
    return hostile;
}

} // namespace

Q_DECLARE_METATYPE(Script)

class TestCtlNetworkEdges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_Dir.isValid()); }

    // Ctrl+C while kt540ctl waits for a device server ends the run at once, as an interrupted exchange:
    // exit 1, "interrupted", nothing sent; for one switch and for every switch of a site.
    void ctrlCEndsAnOpenAtOnce_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<Script>("script");
        QTest::newRow("rfc2217: requests without end, nothing read") << "rfc2217" << Script{Flood(Storm())};
        QTest::newRow("rfc2217: never answers") << "rfc2217" << Script{Drain()};
        QTest::newRow("rfc2217: the device kept") << "rfc2217" << Script{RefuseFor(Wire(Ser2netOpening) + DeviceKept, 5000)};
        QTest::newRow("tcp: a full queue") << "tcp" << Script{};
        QTest::newRow("rfc2217: a full queue") << "rfc2217" << Script{};
    }
    void ctrlCEndsAnOpenAtOnce()
    {
        QFETCH(QString, scheme);
        QFETCH(Script, script);
        for (const bool site : {false, true}) {
            const Hostile first = Start(scheme, script);
            const Hostile second = Start(scheme, script);
            if (first.full && (!first.full->IsFull() || !second.full->IsFull()))
                QSKIP("this system completes every connection to a listener");
            const QString inventory = m_Dir.filePath("hostile.txt");
            const QString profile = m_Dir.filePath("profile.json");
            QVERIFY(WriteFile(inventory, QString("one %1\ntwo %2\n").arg(first.url, second.url).toUtf8()));
            QVERIFY(WriteFile(profile, R"({"format": "kt540-profile/1", "switch": {"work_mode": "cut-through"}})"));
            const QStringList args = site ? QStringList{"--inventory", inventory, "show"} : QStringList{"-p", first.url, "apply", profile};
            QProcess process;
            CtlProcess::Prepare(process, args);
            QVERIFY(process.waitForStarted());
            // Waiting for the server: connected (or, to a full queue, trying to).
            if (first.server)
                QTRY_VERIFY_WITH_TIMEOUT(first.server->Connected() && (!site || second.server->Connected()), 10000);
            else
                QTest::qWait(500);
            QElapsedTimer sinceStop;
            sinceStop.start();
            ::kill(static_cast<pid_t>(process.processId()), SIGINT);
            const Result stopped = CtlProcess::Finish(process);
            const qint64 ms = sinceStop.elapsed();
            QVERIFY2(stopped.code == 1, qPrintable(Describe(stopped)));
            // The bound only keeps a loaded machine from failing the test: the open itself waits 5 s.
            QVERIFY2(ms < 2000, qPrintable(QString("%1 ms after Ctrl+C\n").arg(ms) + Describe(stopped)));
            for (const Hostile* hostile : {&first, &second}) {
                if (!site && hostile == &second)
                    continue;
                const QString said = QString("interrupted (the open of %1)").arg(hostile->url);
                QVERIFY2(stopped.err.contains(said), qPrintable(Describe(stopped)));
            }
            QVERIFY2(!stopped.err.contains("did not confirm") && !stopped.err.contains("cannot open"), qPrintable(Describe(stopped)));
            if (!site)
                QVERIFY2(stopped.err.contains("apply stopped before its first write: nothing was written"), qPrintable(Describe(stopped)));
        }
    }

    // Without Ctrl+C a hostile server holds kt540ctl no longer than the open's bound (3 s for the
    // connection, 2 s for the answers), and the port could not be opened (exit 4).
    void aHostileServerHoldsNoLongerThanTheBound_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("said");
        QTest::newRow("requests without end, nothing read") << Script{Flood(Storm())} << "offers no RFC 2217 port control";
        QTest::newRow("agrees, then requests without end")
            << Script{Send(Wire(Ser2netOpening)), Flood(Storm())} << "did not confirm the line settings";
    }
    void aHostileServerHoldsNoLongerThanTheBound()
    {
        QFETCH(Script, script);
        QFETCH(QString, said);
        ScriptedServer server(script);
        QElapsedTimer timer;
        timer.start();
        const Result r = Ctl(QString::fromStdString(server.Url("rfc2217")), {"show"});
        const qint64 ms = timer.elapsed();
        QVERIFY2(r.code == 4 && r.err.contains("cannot open") && r.err.contains(said), qPrintable(Describe(r)));
        QVERIFY2(ms < 5000 + 3000, qPrintable(QString("%1 ms").arg(ms)));
        server.Finish();
    }

    // -v counts every byte that came and was no reply, however many came (here 1 MiB of noise).
    void countsEveryDiscardedByte()
    {
        const std::string noise(1 << 20, '\x55');
        const Module1::ByteArray request = *Module1::BuildFrame("00 03 00 00 00 48");
        ScriptedServer server({Expect(std::string(request.begin(), request.end())), Send(noise), Drain()});
        const Result r = Ctl(QString::fromStdString(server.Url("tcp")), {"-v", "--retries", "0", "--timeout", "1500", "show"});
        QVERIFY2(r.code == 1, qPrintable(Describe(r)));
        QVERIFY2(r.err.contains(QString("%1 bytes received that belonged to no reply were discarded").arg(noise.size())),
                 qPrintable(r.err.right(600)));
        QCOMPARE(server.Finish(), QString());
    }

    // A reply that trickles in (here a byte every 40 ms, through a proxy in front of ser2net and the
    // simulator) is read while no pause is longer than --timeout; one that takes longer than its bound in
    // all is said to be too slow, with how much came, not called bytes that form no frame.
    void readsAReplyThatTrickles()
    {
        if (!Ser2NetProcess::available())
            QSKIP(qPrintable(Ser2NetProcess::missingText()));
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        Ser2NetProcess server;
        QVERIFY2(server.start({{sim.devicePath(), Ser2NetProcess::Port::Protocol::Raw}}), qPrintable(server.error()));
        DelayProxy proxy(server.tcpPort(0), {0, 40});
        QVERIFY2(proxy.start(), qPrintable(proxy.error()));

        const Result read = Ctl(proxy.url("tcp"), {"--timeout", "2000", "--retries", "0", "show"});
        QVERIFY2(read.code == 0 && read.out.contains("work-mode           cut-through"), qPrintable(Describe(read)));

        const Result slow = Ctl(proxy.url("tcp"), {"--timeout", "200", "--retries", "0", "show"});
        QVERIFY2(slow.code == 1, qPrintable(Describe(slow)));
        const QRegularExpression tooSlow("the reply came too slowly: (\\d+) of 149 bytes in \\d+\\.\\d s");
        const QRegularExpressionMatch match = tooSlow.match(slow.err);
        QVERIFY2(match.hasMatch() && match.captured(1).toInt() > 0 && match.captured(1).toInt() < 149, qPrintable(Describe(slow)));
        QVERIFY2(!slow.err.contains("form no Modbus frame"), qPrintable(Describe(slow)));
    }

    // ser2net keeps a device a moment after a client of its other port left, saying "Port's device already
    // in use" until then: kt540ctl asks again, for up to a second, so a run through one port while the
    // other lets the device go works, and so does a run right after one through the other port.
    void theOtherPortLetsTheDeviceGo()
    {
        if (!Ser2NetProcess::available())
            QSKIP(qPrintable(Ser2NetProcess::missingText()));
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        Ser2NetProcess server;
        using P = Ser2NetProcess::Port::Protocol;
        QVERIFY2(server.start({{sim.devicePath(), P::Rfc2217}, {sim.devicePath(), P::Raw}}), qPrintable(server.error()));

        // Another program holds the device through the raw port, and lets it go while kt540ctl asks.
        auto holder = std::make_unique<QTcpSocket>();
        holder->connectToHost(QHostAddress::LocalHost, server.tcpPort(1));
        QVERIFY(holder->waitForConnected(10000));
        const Module1::ByteArray request = *Module1::BuildFrame("00 03 00 33 00 01");
        holder->write(reinterpret_cast<const char*>(request.data()), static_cast<qint64>(request.size()));
        QTRY_VERIFY_WITH_TIMEOUT(sim.logContains("in  00 03 00 33 00 01"), 10000);
        QProcess process;
        CtlProcess::Prepare(process, {"-p", server.url(0), "get", "work-mode"});
        QVERIFY(process.waitForStarted());
        QTest::qWait(400);
        holder.reset();
        const Result released = CtlProcess::Finish(process);
        QVERIFY2(released.code == 0 && released.out.trimmed() == "cut-through", qPrintable(Describe(released)));

        for (int round = 0; round < 2; ++round) {
            for (const int index : {round % 2, 1 - round % 2}) {
                const Result r = Ctl(server.url(index), {"get", "work-mode"});
                QVERIFY2(r.code == 0 && r.out.trimmed() == "cut-through", qPrintable(QString("round %1: ").arg(round) + Describe(r)));
            }
        }
    }

    // One device server's port named six ways in an inventory is one port: its switches are reached one
    // after the other, none is told the port is busy.
    void onePortNamedSixWays()
    {
        if (!Ser2NetProcess::available())
            QSKIP(qPrintable(Ser2NetProcess::missingText()));
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        Ser2NetProcess server;
        QVERIFY2(server.start({{sim.devicePath(), Ser2NetProcess::Port::Protocol::Rfc2217}}), qPrintable(server.error()));
        const QString port = QString::number(server.tcpPort(0));
        QString lines;
        int n = 0;
        for (const QString host : {"127.0.0.1", "localhost", "[::ffff:127.0.0.1]", "127.1", "2130706433", "0x7f000001"})
            lines += QString("switch-%1 rfc2217://%2:%3\n").arg(++n).arg(host, port);
        const QString inventory = m_Dir.filePath("six.txt");
        QVERIFY(WriteFile(inventory, lines.toUtf8()));
        const Result r = CtlProcess::Run({"--inventory", inventory, "--json", "get", "work-mode"});
        QVERIFY2(r.code == 0, qPrintable(Describe(r)));
        const QJsonObject summary = CtlProcess::JsonOf(r)["summary"].toObject();
        QCOMPARE(summary["ok"].toInt(), 6);
        QCOMPARE(summary["busy"].toInt(), 0);
    }

private:
    QTemporaryDir m_Dir;
};

QTEST_GUILESS_MAIN(TestCtlNetworkEdges)
#include "tst_ctl_network_edges.moc"
