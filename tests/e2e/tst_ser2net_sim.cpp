// ser2net in front of the real kt540-sim, as a device server on the network stands in front of a switch,
// reached with plain TCP sockets: the test fixture's server and the simulator work together.

#include "frametext.h"
#include "ser2netprocess.h"
#include "simprocess.h"

#include <protocol/framecodec.h>

#include <QDir>
#include <QFileInfo>
#include <QTcpSocket>
#include <QtTest>

namespace {

constexpr int Deadline = 10000;
const QString ReadBaud2 = "00 03 00 40 00 02";
const QString ReadBaud2Reply = "00 03 04 00 00 25 80 F1 C3";
const QString ReadAll = "00 03 00 00 00 48"; // 72 registers: a reply of 149 bytes
using Protocol = Ser2NetProcess::Port::Protocol;

// Whether a process holds the device open: ser2net opens it only while a client is connected.
bool Holds(qint64 pid, const QString& device)
{
    const QDir descriptors(QString("/proc/%1/fd").arg(pid));
    const QFileInfoList entries = descriptors.entryInfoList(QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(entries.begin(), entries.end(), [&device](const QFileInfo& fd) { return fd.symLinkTarget() == device; });
}

// A client of one of the server's ports.
class Client
{
public:
    bool Connect(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return m_socket.waitForConnected(Deadline);
    }

    // Reads until at least count bytes have come since the last call (or the connection ends, or the
    // deadline passes); what came, as hex text.
    QString Read(qsizetype count)
    {
        QByteArray bytes = m_socket.readAll();
        QDeadlineTimer deadline(Deadline);
        while (bytes.size() < count && m_socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()
               && (m_socket.bytesAvailable() > 0 || m_socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))))
            bytes += m_socket.readAll();
        bytes += m_socket.readAll();
        return Hex(Module1::ByteArray(bytes.begin(), bytes.end()));
    }

    // Sends a request (hex text without its CRC) and gives the reply of replyLength bytes, as hex text.
    QString Exchange(const QString& request, qsizetype replyLength)
    {
        const Module1::ByteArray frame = Frame(request);
        m_socket.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
        if (!m_socket.waitForBytesWritten(Deadline))
            return "not sent: " + m_socket.errorString();
        return Read(replyLength);
    }

    // Everything until the server closes the connection.
    QByteArray ReadToEnd()
    {
        QByteArray bytes;
        QDeadlineTimer deadline(Deadline);
        while (m_socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            m_socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
            bytes += m_socket.readAll();
        }
        return bytes + m_socket.readAll();
    }

    bool Closed() { return m_socket.state() == QAbstractSocket::UnconnectedState || m_socket.waitForDisconnected(Deadline); }
    QTcpSocket& Socket() { return m_socket; }

private:
    QTcpSocket m_socket;
};

} // namespace

class TestSer2NetSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!Ser2NetProcess::available())
            QSKIP(qPrintable(Ser2NetProcess::missingText()));
    }

    // The server listens before any client comes, without having opened the device; a client's requests
    // reach the switch and its replies come back whole, also the longest and also at the line's pace; the
    // device is closed again when the client leaves.
    void answersThroughRawTcp_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::newRow("replies at once") << QStringList{"--setup"};
        QTest::newRow("replies at the line's pace") << QStringList{"--setup", "--pace"};
    }
    void answersThroughRawTcp()
    {
        QFETCH(QStringList, simOptions);
        SimProcess sim;
        QVERIFY2(sim.start(simOptions), qPrintable(sim.error()));
        Ser2NetProcess server;
        QVERIFY2(server.start({{sim.devicePath(), Protocol::Raw}}), qPrintable(server.error()));
        QVERIFY(server.tcpPort(0) != 0);
        QCOMPARE(server.url(0), QString("tcp://127.0.0.1:%1").arg(server.tcpPort(0)));
        QVERIFY(!Holds(server.processId(), sim.devicePath()));

        Client client;
        QVERIFY(client.Connect(server.tcpPort(0)));
        QCOMPARE(client.Exchange(ReadBaud2, 9), ReadBaud2Reply);
        QVERIFY(Holds(server.processId(), sim.devicePath()));
        const auto all = Module1::GetByteArrForHexString(client.Exchange(ReadAll, 149).toStdString(), " ");
        QVERIFY(all && all->size() == 149 && Module1::CheckCRC(*all, 149));
        QCOMPARE(Hex(Module1::ByteArray(all->begin(), all->begin() + 5)), QString("00 03 90 00 FD"));
        QVERIFY(sim.logContains("in  " + Hex(Frame(ReadBaud2))));

        client.Socket().disconnectFromHost();
        QVERIFY(client.Closed());
        QTRY_VERIFY_WITH_TIMEOUT(!Holds(server.processId(), sim.devicePath()), Deadline);
        QVERIFY2(server.stop(), qPrintable(server.error()));
        QVERIFY2(sim.stop(), qPrintable(sim.error()));
    }

    // One client at a time: a second one is told so and closed, and the first keeps its connection.
    void secondClientIsRefused()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        Ser2NetProcess server;
        QVERIFY2(server.start({{sim.devicePath(), Protocol::Raw}}), qPrintable(server.error()));
        Client first;
        QVERIFY(first.Connect(server.tcpPort(0)));
        QCOMPARE(first.Exchange(ReadBaud2, 9), ReadBaud2Reply);

        Client second;
        QVERIFY(second.Connect(server.tcpPort(0)));
        QCOMPARE(second.ReadToEnd(), QByteArray("Port already in use\r\n"));
        QVERIFY(second.Closed());

        QCOMPARE(first.Exchange(ReadBaud2, 9), ReadBaud2Reply);
        QVERIFY2(server.stop(), qPrintable(server.error()));
        QVERIFY2(sim.stop(), qPrintable(sim.error()));
    }

    // The server going away, told to or dying, closes its clients' connections and listens no more.
    void stoppingTheServerClosesTheConnection_data()
    {
        QTest::addColumn<bool>("dies");
        QTest::newRow("stopped (SIGTERM)") << false;
        QTest::newRow("dies (SIGKILL)") << true;
    }
    void stoppingTheServerClosesTheConnection()
    {
        QFETCH(bool, dies);
        SimProcess sim;
        QVERIFY2(sim.start({"--setup"}), qPrintable(sim.error()));
        Ser2NetProcess server;
        QVERIFY2(server.start({{sim.devicePath(), Protocol::Raw}}), qPrintable(server.error()));
        Client client;
        QVERIFY(client.Connect(server.tcpPort(0)));
        QCOMPARE(client.Exchange(ReadBaud2, 9), ReadBaud2Reply);
        if (dies)
            server.kill();
        else
            QVERIFY2(server.stop(), qPrintable(server.error()));
        QVERIFY(client.Closed());
        Client late;
        QVERIFY(!late.Connect(server.tcpPort(0)));
        QCOMPARE(late.Socket().error(), QAbstractSocket::ConnectionRefusedError);
        QVERIFY2(sim.stop(), qPrintable(sim.error()));
    }

    // One server in front of two switches: a port each, the RFC 2217 one speaking telnet (it offers the
    // serial port options at once), the raw one the bytes alone; each reaches its own switch.
    void portsForSeveralDevices()
    {
        SimProcess rfc2217Sim;
        SimProcess rawSim;
        QVERIFY2(rfc2217Sim.start({"--setup"}), qPrintable(rfc2217Sim.error()));
        QVERIFY2(rawSim.start({"--setup", "--address", "7"}), qPrintable(rawSim.error()));
        Ser2NetProcess server;
        QVERIFY2(server.start({{rfc2217Sim.devicePath(), Protocol::Rfc2217}, {rawSim.devicePath(), Protocol::Raw}}),
                 qPrintable(server.error()));
        QVERIFY(server.tcpPort(0) != server.tcpPort(1));
        QCOMPARE(server.url(0), QString("rfc2217://127.0.0.1:%1").arg(server.tcpPort(0)));
        QCOMPARE(server.url(1), QString("tcp://127.0.0.1:%1").arg(server.tcpPort(1)));

        Client telnet;
        QVERIFY(telnet.Connect(server.tcpPort(0)));
        // The server's own offers first, among them DO COM-PORT-OPTION (IAC DO 44); the request and its
        // reply hold no 0xFF byte, so they pass the telnet layer unchanged.
        QVERIFY(telnet.Read(21).contains("FF FD 2C"));
        QCOMPARE(telnet.Exchange(ReadBaud2, 9), ReadBaud2Reply);
        Client raw;
        QVERIFY(raw.Connect(server.tcpPort(1)));
        QCOMPARE(raw.Exchange("07 03 00 40 00 02", 9), Hex(Frame("07 03 04 00 00 25 80")));
        QVERIFY(!rfc2217Sim.logContains("07 03 00 40"));
        QVERIFY(!rawSim.logContains("in  00 03 00 40"));
        QVERIFY2(server.stop(), qPrintable(server.error()));
        QVERIFY2(rfc2217Sim.stop(), qPrintable(rfc2217Sim.error()));
        QVERIFY2(rawSim.stop(), qPrintable(rawSim.error()));
    }
};

QTEST_GUILESS_MAIN(TestSer2NetSim)
#include "tst_ser2net_sim.moc"
