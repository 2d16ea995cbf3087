#pragma once
// A TCP proxy on loopback in front of a server (ser2net, say), in user space, as there is no kernel delay
// module here: each piece that arrives in either direction is passed on after holding it for holdMs, as
// across a wide-area link whose round trip is twice that; or, towards the client, the server's bytes go
// one at a time with a pause between them, as from a server that trickles its replies. The connection
// itself is made at once: the kernel completes it before the proxy sees it, so a connection's own round
// trip is not in what a client measures through it.
//   DelayProxy proxy(server.tcpPort(0), {75, 0});     // 150 ms round trips
//   QVERIFY2(proxy.start(), qPrintable(proxy.error()));
//   ... connect to proxy.url("rfc2217") ...
// Every connection to the proxy is one to the server; a close is passed on after the data before it.

#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>

class DelayProxy
{
public:
    struct Options
    {
        int holdMs = 0;         // each piece, each way
        int tricklePauseMs = 0; // > 0: the server's bytes one at a time, this far apart
    };

    DelayProxy(quint16 serverPort, Options options);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    // Listens on a free loopback port and passes connections on from then on.
    bool start();
    void stop();
    quint16 port() const { return m_port; }
    // "rfc2217://127.0.0.1:P".
    QString url(const QString& scheme) const;
    QString error() const { return m_error; }

private:
    void Run();

    quint16 m_serverPort;
    Options m_options;
    int m_listener = -1;
    quint16 m_port = 0;
    QString m_error;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};
