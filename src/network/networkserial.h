#pragma once
// Serial ports on device servers (ser2net, terminal servers): a port number whose map entry is a network
// address (rfc2217://HOST:PORT, tcp://HOST:PORT) is reached over TCP here. This library has the map's
// network ports alone; the router (serial/portrouter.h) sends it those and every other port to the local
// library, so the programs number, open and use both kinds alike.
//
// rfc2217:// speaks Telnet Com Port Control: the port's line is set on the server, and each setting is
// confirmed by the server's answer or refused. tcp:// is a raw connection to a port whose line the server
// fixes: line settings are taken as given. Either way an open connection is the open port: a server that
// refuses it, because another client holds the port or because its device cannot be opened, is told apart
// from its words; a connection that drops is the device gone.
//
// The open (sio_open, then applyLine) is one bounded wait: the name and the connection within connectMs,
// then the server's answers within answerMs of the connection, and never past connectMs + answerMs in all.
// Over RFC 2217 the negotiation and the line settings go out together, right after the connection, and
// their answers are collected in one round trip. A device that the server keeps a moment after a client
// of its other port left ("Port's device already in use", ser2net) is asked again for up to busyRetryMs
// before the port is called busy. Every wait asks the stop check (setStopCheck) at least every 20 ms.
// Answers that the server does not read wait in a queue and go when it takes them; nothing of the open
// blocks on them.

#include <network/netsocket.h>
#include <serial/pcomm.h>
#include <serial/portaddress.h>
#include <serial/portmap.h>
#include <network/rfc2217.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace PComm {

struct NetworkTimes
{
    int connectMs = 3000;    // name resolution and connection
    int answerMs = 2000;     // after the connection: the server's answers to the negotiation and the line
    int busyRetryMs = 1000;  // a device the server keeps for a moment is asked again for this long
};

class NetworkSerial final : public SerialLibrary
{
public:
    // The ports are the network addresses of the map `source` gives, now and at each refreshPorts().
    explicit NetworkSerial(PortMapSource source, NetworkTimes times = NetworkTimes());
    ~NetworkSerial() override;
    NetworkSerial(const NetworkSerial&) = delete;
    NetworkSerial& operator=(const NetworkSerial&) = delete;

    int sio_open(int port) override;
    int sio_close(int port) override;
    int sio_ioctl(int port, int baudCode, int mode) override;
    int sio_flowctrl(int port, int mode) override;
    int sio_DTR(int port, int mode) override;
    int sio_RTS(int port, int mode) override;
    long sio_getbaud(int port) override;
    int sio_read(int port, char* buf, int len) override;
    int sio_write(int port, const char* buf, int len) override;
    int sio_flush(int port, int func) override;
    int sio_GetWriteTimeouts(int port, std::uint32_t* totalTimeoutMs) override;
    int sio_SetWriteTimeouts(int port, std::uint32_t totalTimeoutMs) override;
    // Over RFC 2217 (without flow control, the line's only use) every setting goes out at once and the
    // answers come back together; every other port sets one after the other.
    int applyLine(int port, int baudCode, int mode, int flow, int dtr, int rts) override;
    void setStopCheck(std::function<bool()> stop) override;
    long long discardedBytes(int port) const override;
    // A network port is never connected to only to ask: a connection would open the server's device.
    int sio_probe(int port, long* holderPid) override;
    void refreshPorts() override;
    std::string deviceName(int port) const override;
    std::optional<PortAddress> portAddress(int port) const override;
    std::string lastErrorText(int port) const override;

private:
    using Clock = std::chrono::steady_clock;

    // A line setting asked of an RFC 2217 server; asked again on a new connection of the same open.
    struct Setting
    {
        enum class Kind { Line, NoFlowControl, Dtr, Rts };
        Kind kind;
        Rfc2217::Line line; // Line
        bool on = false;    // Dtr, Rts
    };

    struct Connection
    {
        PortAddress address;
        Net::Socket socket;
        std::optional<Rfc2217::Client> telnet; // rfc2217:// only
        std::string received;                  // data taken from the connection, not yet read
        std::string first;                     // the first data the connection carried, read or not
        std::size_t carried = 0;               // and how much data it carried in all
        std::string outgoing;                  // bytes for the server that the connection has not taken yet
        long rate = 0;                         // the rate last set
        std::uint32_t writeTimeoutMs = 1000;
        bool dropped = false;                  // the server closed the connection
        int dropCode = SIO_DEVICEGONE;         // and what that means: gone, busy, no device
        bool deviceKept = false;               // its words: the device is held by another of its ports
        bool answersHeld = false;              // the server reads nothing: negotiation answers are not kept
        std::vector<Rfc2217::Refusal> refusals; // the server's answers that differ from what was asked
        // The open: until the first data goes out or is read, a device kept busy is asked again.
        bool opening = true;
        Clock::time_point openEnds;            // nothing of the open waits past this
        Clock::time_point answersDue;          // the answers awaited now come by then or not at all
        std::optional<Clock::time_point> busySince; // the first "device in use" of this open
        std::vector<Setting> settings;          // asked since the connection (in the open: again on a new one)
        std::size_t settledSettings = 0;        // settings[0, this) have had their answers or a time-out
    };

    // The address behind a port number when it is a network port.
    std::optional<PortAddress> NetworkAddress(int port) const;
    // The open connection of a port number, or none.
    Connection* Open(int port);
    int Fail(int port, int code, std::string reason);
    bool Stopped() const;
    int Stop(int port);

    // Connects (again) and, over RFC 2217, sends the opening and the settings asked so far: SIO_OK or why not.
    int Establish(int port, Connection& connection);
    int ConnectFailure(int port, Net::ConnectResult result, const Connection& connection, const std::string& where);
    // A raw port: a server that cannot give its port says so at once and closes; watched for a few round trips.
    int WatchRawOpen(int port, Connection& connection);
    // After a refusal: true when the open may try again (a device kept for a moment) and has connected again;
    // else `code` stays the refusal, or becomes why the new connection failed.
    bool TryAgain(int port, Connection& connection, int& code);
    // Lets time pass without the connection, asking the stop check: false when it said stop.
    bool Pause(Clock::time_point until) const;

    static std::string Request(Rfc2217::Client& telnet, const Setting& setting);
    // Asks an RFC 2217 server for a setting (queued and sent as the connection takes it).
    void Ask(int port, Connection& connection, const Setting& setting);
    // Waits for the negotiation and every answer awaited (asking again for a device kept a moment), then
    // judges them: SIO_OK or the first failure, in the order asked.
    int Settle(int port, Connection& connection);
    // DTR or RTS, as far as a plain TCP port or an RFC 2217 server can be asked for it.
    int SetModemLine(int port, Setting::Kind line, bool on);
    int AwaitSettled(int port, Connection& connection);
    int Judge(int port, Connection& connection);
    // The negotiation is refused, or agreed with every answer in.
    static bool Settled(const Connection& connection);
    // The settings still awaited of the first request that has any, for the words of a time-out.
    static std::string Unconfirmed(const Connection& connection);

    // Takes what the server has sent (at most `most` bytes) and sends what waits to go, waiting until `until`
    // for the first of either (not at all when it has passed): SIO_OK, the drop's code, or SIO_STOPPED.
    int Pump(int port, Connection& connection, Clock::time_point until, std::size_t most);
    // Passes bytes from the server through the negotiation, keeping the data for reading.
    void Take(int port, Connection& connection, const char* bytes, int count);
    // Queues bytes for the server and sends what the connection takes now: false once it failed.
    bool Queue(int port, Connection& connection, const std::string& bytes);
    bool SendQueued(int port, Connection& connection);
    // The connection is gone: keeps the server's last words and says why, as Refused does (networkError
    // when the system reported a failure and the server said nothing).
    int Drop(int port, Connection& connection, const std::string& networkError);
    // The server's closing words as a failure: busy (SIO_INUSE), no device (SIO_BADPORT), or closed
    // (SIO_DEVICEGONE).
    int Refused(int port, const std::string& words);
    // Ends the open phase: from the first data on, a drop is the device gone.
    static void InUse(Connection& connection);

    PortMapSource m_source;
    PortMap m_map;
    NetworkTimes m_times;
    std::function<bool()> m_stop;
    std::map<int, Connection> m_open;
    std::map<int, std::string> m_errors;
    std::map<int, long long> m_discarded;
};

} // namespace PComm
