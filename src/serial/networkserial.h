#pragma once
// Serial ports on device servers (ser2net, terminal servers): a port number whose map entry is a network
// address (rfc2217://HOST:PORT, tcp://HOST:PORT) is reached over TCP here; every other port goes to the
// local library underneath, so the programs number, open and use both kinds alike.
//
// rfc2217:// speaks Telnet Com Port Control: the port's line is set on the server, and each setting is
// confirmed by the server's answer or refused. tcp:// is a raw connection to a port whose line the server
// fixes: line settings are taken as given. Either way an open connection is the open port: a server that
// refuses it, because another client holds the port or because its device cannot be opened, is told apart
// from its words; a connection that drops is the device gone. A call on a port that is not open here goes
// to the local library, which has the port open or says SIO_NOTOPEN, so the poll of a local port costs a
// lookup and nothing more.

#include <serial/netsocket.h>
#include <serial/pcomm.h>
#include <serial/portaddress.h>
#include <serial/rfc2217.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace PComm {

struct NetworkTimes
{
    int connectMs = 3000; // name resolution and connection
    int answerMs = 2000;  // the server's answer to the negotiation and to each line setting
};

class NetworkSerial final : public SerialLibrary
{
public:
    explicit NetworkSerial(std::unique_ptr<SerialLibrary> local, NetworkTimes times = NetworkTimes());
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
    // A network port is never connected to only to ask: a connection would open the server's device.
    int sio_probe(int port, long* holderPid) override;
    void refreshPorts() override;
    std::string deviceName(int port) const override;
    std::string lastErrorText(int port) const override;

private:
    struct Connection
    {
        PortAddress address;
        Net::Socket socket;
        std::optional<Rfc2217::Client> telnet; // rfc2217:// only
        std::string received;                  // data taken from the connection, not yet read
        std::string first;                     // the first data the connection carried, read or not
        std::size_t carried = 0;               // and how much data it carried in all
        long rate = 0;                         // the rate last set
        std::uint32_t writeTimeoutMs = 1000;
        bool dropped = false;                  // the server closed the connection
        int dropCode = SIO_DEVICEGONE;         // and what that means: gone, busy, no device
        std::vector<Rfc2217::Refusal> refusals; // the server's answers that differ from what was asked
    };

    // The address behind a port number when it is a network port.
    std::optional<PortAddress> NetworkAddress(int port) const;
    // The open connection of a port number, or none.
    Connection* Open(int port);
    int Fail(int port, int code, std::string reason);

    // Takes whatever the server has sent, waiting at most waitMs for the first of it: false once the
    // connection is gone.
    bool Pump(int port, Connection& connection, int waitMs);
    // Waits for the server's answers to what was asked, at most answerMs.
    int AwaitAnswers(int port, Connection& connection);
    // Passes bytes from the server through the negotiation, keeping the data for reading.
    static void Take(Connection& connection, const char* bytes, int count);
    // The connection is gone: keeps the server's last words and says why, as Refused does (networkError
    // when the system reported a failure and the server said nothing).
    int Drop(int port, Connection& connection, const std::string& networkError);
    int SendRaw(int port, Connection& connection, const std::string& bytes);
    // The server's closing words as a failure: busy (SIO_INUSE), no device (SIO_BADPORT), or closed
    // (SIO_DEVICEGONE).
    int Refused(int port, const std::string& words);

    std::unique_ptr<SerialLibrary> m_local;
    NetworkTimes m_times;
    std::map<int, Connection> m_open;
    std::map<int, std::string> m_errors;
};

} // namespace PComm
