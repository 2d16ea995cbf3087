// kt540ctl through a serial device server: ser2net (a program we did not write) in the foreground on
// loopback, in front of the real kt540-sim, over RFC 2217 and raw TCP.

#include "ctlprocess.h"
#include "files.h"
#include "ser2netprocess.h"
#include "simprocess.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using CtlProcess::Ctl;
using CtlProcess::Describe;
using CtlProcess::Result;

constexpr int Deadline = 20000;

// Every setting differs from what the simulator holds at power-on.
const char* const ChangedProfile = R"({
  "format": "kt540-profile/1",
  "ports": {
    "slave":   {"baud": 19200, "stop_bits": "2.0", "parity": "EVEN", "byte_length": "7b", "overflow_time": 9},
    "master1": {"baud": 4800, "parity": "ODD"},
    "master2": {"baud": 115200, "stop_bits": "1.5", "overflow_time": 300},
    "master5": {"byte_length": "6b"}
  },
  "switch": {"work_mode": "store-and-forward", "slave_timeout": -5}
})";

} // namespace

class TestCtlNetwork : public QObject
{
    Q_OBJECT

private:
    // A simulator in setup mode behind one ser2net with an RFC 2217 port (index 0) and a raw one (1).
    bool startServer(const QStringList& simOptions = {})
    {
        if (!m_Sim.start(QStringList{"--setup"} + simOptions)) {
            m_Failure = m_Sim.error();
            return false;
        }
        m_Server = std::make_unique<Ser2NetProcess>();
        using P = Ser2NetProcess::Port::Protocol;
        if (!m_Server->start({{m_Sim.devicePath(), P::Rfc2217}, {m_Sim.devicePath(), P::Raw}})) {
            m_Failure = m_Server->error();
            return false;
        }
        return true;
    }

    QString url(int index) const { return m_Server->url(index); }

private slots:
    void initTestCase()
    {
        if (!Ser2NetProcess::available())
            QSKIP(qPrintable(Ser2NetProcess::missingText()));
        QVERIFY(m_Dir.isValid());
    }

    void cleanup()
    {
        m_Server.reset();
        m_Sim.stop();
    }

    // The whole round through either kind of port: show, apply, diff; the simulator holds the profile.
    void appliesAProfile_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("rfc2217") << 0;
        QTest::newRow("raw tcp") << 1;
    }
    void appliesAProfile()
    {
        QFETCH(int, index);
        QVERIFY2(startServer(), qPrintable(m_Failure));
        const QString profile = m_Dir.filePath("changed.json");
        QVERIFY(WriteFile(profile, ChangedProfile));

        const Result shown = Ctl(url(index), {"show"});
        QVERIFY2(shown.code == 0 && shown.out.contains("work-mode           cut-through"), qPrintable(Describe(shown)));
        const Result applied = Ctl(url(index), {"apply", profile});
        QVERIFY2(applied.code == 0, qPrintable(Describe(applied)));
        const Result again = Ctl(url(index), {"diff", profile});
        QVERIFY2(again.code == 0, qPrintable(Describe(again)));

        // Read on the simulator's own terminal, not through the server.
        m_Server.reset();
        const Result direct = Ctl(m_Sim.devicePath(), {"diff", profile});
        QVERIFY2(direct.code == 0, qPrintable(Describe(direct)));
        const Result parity = Ctl(m_Sim.devicePath(), {"get", "parity", "master1"});
        QCOMPARE(parity.out.trimmed(), QStringLiteral("ODD"));
    }

    // Over RFC 2217 the rate asked reaches the device's terminal (so a scan finds the switch); a raw port
    // keeps the server's rate. The simulator answers only when its terminal is at its own rate.
    void theRateReachesTheTerminal()
    {
        QVERIFY2(startServer({"--baud", "19200"}), qPrintable(m_Failure));
        const Result network = Ctl(url(0), {"--baud", "19200", "get", "work-mode"});
        QVERIFY2(network.code == 0 && network.out.trimmed() == "cut-through", qPrintable(Describe(network)));
        const Result raw = Ctl(url(1), {"--baud", "19200", "--timeout", "200", "--retries", "0", "get", "work-mode"});
        QVERIFY2(raw.code == 1 && raw.err.contains("no answer"), qPrintable(Describe(raw)));

        // Numbered in KT540_PORTS, as the window numbers them: listed, and scanned rate by rate.
        const QString ports = QString("17=%1;18=%2").arg(url(0), url(1));
        QProcess listing;
        CtlProcess::Prepare(listing, {"ports"}, {}, ports);
        const Result listed = CtlProcess::Finish(listing);
        QVERIFY2(listed.code == 0 && listed.out.contains("COM17  " + url(0)) && listed.out.contains("COM18  " + url(1)),
                 qPrintable(Describe(listed)));
        QProcess scan;
        CtlProcess::Prepare(scan, {"scan", "--ports", "17-18", "--rates", "9600,19200"}, {}, ports);
        const Result scanned = CtlProcess::Finish(scan);
        QVERIFY2(scanned.code == 0 && scanned.out.contains("COM17 (" + url(0) + ") 19200")
                     && !scanned.out.contains("COM18 (" + url(1) + ") 19200"),
                 qPrintable(Describe(scanned)));
    }

    // A second client while one holds the device is refused by the server: busy, exit 4, nothing sent.
    void aHeldPortIsBusy_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("rfc2217") << 0;
        QTest::newRow("raw tcp") << 1;
    }
    void aHeldPortIsBusy()
    {
        QFETCH(int, index);
        QVERIFY2(startServer(), qPrintable(m_Failure));
        QTcpSocket holder;
        holder.connectToHost(QHostAddress::LocalHost, m_Server->tcpPort(1 - index));
        QVERIFY(holder.waitForConnected(Deadline));
        // The server has the device open once it passes a request on.
        holder.write(QByteArray::fromHex("000300330001" "75D4"));
        QTRY_VERIFY_WITH_TIMEOUT(m_Sim.logContains("in  00 03 00 33 00 01"), Deadline);
        const int requests = m_Sim.logLines().size();

        const Result busy = Ctl(url(index), {"get", "work-mode"});
        QVERIFY2(busy.code == 4 && busy.err.contains("busy") && busy.err.contains("in use"), qPrintable(Describe(busy)));
        QCOMPARE(m_Sim.logLines().size(), requests);
    }

    // Nobody listens, or the name does not resolve: the port cannot be opened, and the message says why.
    void anUnreachableServer_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("reason");
        QTcpServer probe; // a port that was free a moment ago
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString closed = QString::number(probe.serverPort());
        probe.close();
        QTest::newRow("refused, rfc2217") << "rfc2217://127.0.0.1:" + closed << "refused the connection";
        QTest::newRow("refused, ipv6 tcp") << "tcp://[::1]:" + closed << "";
        QTest::newRow("socket:// is tcp://") << "socket://127.0.0.1:" + closed << "refused the connection";
    }
    void anUnreachableServer()
    {
        QFETCH(QString, port);
        QFETCH(QString, reason);
        const Result r = Ctl(port, {"show"});
        QVERIFY2(r.code == 4 && r.err.startsWith("kt540ctl: cannot open ") && r.err.contains(reason), qPrintable(Describe(r)));
    }

    void aBadAddressIsAUsageError_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("no tcp port") << "rfc2217://10.1.2.3";
        QTest::newRow("tcp port out of range") << "tcp://10.1.2.3:70000";
        QTest::newRow("ipv6 without brackets") << "tcp://::1:4001";
        QTest::newRow("unknown scheme") << "telnet://10.1.2.3:23";
    }
    void aBadAddressIsAUsageError()
    {
        QFETCH(QString, port);
        const Result r = Ctl(port, {"show"});
        QVERIFY2(r.code == 2 && r.err.contains(port), qPrintable(Describe(r)));
    }

    // The server dies in the middle of an apply: the run says what it wrote and what not, and the same
    // apply through the server started again completes the work.
    void theServerStopsDuringAnApply()
    {
        QVERIFY2(startServer({"--delay-ms", "150"}), qPrintable(m_Failure));
        const QString profile = m_Dir.filePath("changed.json");
        QVERIFY(WriteFile(profile, ChangedProfile));

        QProcess apply;
        CtlProcess::Prepare(apply, {"-p", url(0), "--json", "apply", profile});
        QTRY_VERIFY_WITH_TIMEOUT(m_Sim.writesReceived() >= 2, Deadline);
        m_Server->kill();
        const Result stopped = CtlProcess::Finish(apply);
        QVERIFY2(stopped.code == 1, qPrintable(Describe(stopped)));
        const QJsonObject document = CtlProcess::JsonOf(stopped);
        QCOMPARE(document.value("result").toString(), QStringLiteral("stopped"));
        QVERIFY2(!document.value("written").toArray().isEmpty(), qPrintable(Describe(stopped)));
        QVERIFY2(!document.value("not_written").toArray().isEmpty(), qPrintable(Describe(stopped)));
        QVERIFY2(stopped.err.contains("went away"), qPrintable(Describe(stopped)));

        QVERIFY2(m_Server->restart(), qPrintable(m_Server->error()));
        const Result completed = Ctl(url(0), {"apply", profile});
        QVERIFY2(completed.code == 0, qPrintable(Describe(completed)));
        const Result check = Ctl(url(1), {"diff", profile});
        QVERIFY2(check.code == 0, qPrintable(Describe(check)));
    }

private:
    QTemporaryDir m_Dir;
    SimProcess m_Sim;
    std::unique_ptr<Ser2NetProcess> m_Server;
    QString m_Failure;
};

QTEST_GUILESS_MAIN(TestCtlNetwork)
#include "tst_ctl_network.moc"
