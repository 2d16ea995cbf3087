#pragma once
// Runs ser2net (the network serial server of Debian's package ser2net) for an end-to-end test, in front
// of one or more devices, as a device server on the network would stand in front of a switch:
//   if (!Ser2NetProcess::available())
//       QSKIP(qPrintable(Ser2NetProcess::missingText()));
//   Ser2NetProcess server;
//   QVERIFY2(server.start({{sim.devicePath(), Ser2NetProcess::Port::Protocol::Raw}}), qPrintable(server.error()));
//   QTcpSocket socket;
//   socket.connectToHost(QHostAddress::LocalHost, server.tcpPort(0));
//   ...
//   QVERIFY2(server.stop(), qPrintable(server.error()));
// It runs in the foreground as an ordinary child process (never as a daemon), with a configuration of
// its own in a temporary folder (never the system's /etc/ser2net.yaml), listens on 127.0.0.1 only, and
// needs no rights: no UUCP lock files (-u), no modem control lines ('local'). It holds each device as a
// device server does: opened when a client connects, at the line given, and closed again when it leaves;
// one client at a time (a second one is told "Port already in use" and closed). No banner, no idle
// timeout. The destructor stops a server that is still running.

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class Ser2NetProcess
{
public:
    struct Port
    {
        enum class Protocol {
            Rfc2217, // telnet with the RFC 2217 serial port options: the client sets the line
            Raw,     // the bytes alone, at the line given here
        };
        QString device;
        Protocol protocol;
        QString line = "9600n82"; // rate, parity, data bits, stop bits, as ser2net writes them
    };

    Ser2NetProcess() = default;
    ~Ser2NetProcess();
    Ser2NetProcess(const Ser2NetProcess&) = delete;
    Ser2NetProcess& operator=(const Ser2NetProcess&) = delete;

    // Starts ser2net in front of the devices, each on a free loopback port; true once every port
    // listens. Listening is seen in the system's socket table, without connecting (a connection would
    // make ser2net open the device). A port taken by another program meanwhile is chosen again.
    bool start(const QList<Port>& ports, int timeoutMs = 10000);
    // Starts it again after a stop or a kill, in front of the same devices on the same loopback ports, so
    // that the addresses a test gave out stay right; false when a port was taken meanwhile.
    bool restart(int timeoutMs = 10000);
    // The loopback port of ports[index], and its address as the tool names it: "rfc2217://127.0.0.1:P"
    // or "tcp://127.0.0.1:P".
    quint16 tcpPort(int index) const;
    QString url(int index) const;
    // Sends SIGTERM and waits; true when ser2net ended by itself (it exits with status 1 when told to).
    // One that does not is killed, and this is false.
    bool stop(int timeoutMs = 5000);
    // Kills it with SIGKILL, as a server that dies.
    void kill();

    // What it printed so far (its log with -d), for failure messages.
    QString output();
    // Why start or stop failed.
    QString error() const { return m_error; }
    qint64 processId() const { return m_process.processId(); }

    // Whether ser2net is installed; missingText() says what to do when it is not.
    static bool available();
    static QString missingText();

private:
    // On the given loopback ports, or on free ones when none are given.
    bool startOnce(const QList<Port>& ports, int timeoutMs, bool& portTaken, const QList<quint16>& tcpPorts = {});
    bool listening();
    void collect();

    QProcess m_process;
    QTemporaryDir m_dir;
    QList<Port> m_ports;
    QList<quint16> m_tcpPorts;
    QByteArray m_output;
    QString m_error;
};
