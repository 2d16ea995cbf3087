#pragma once
// A serial library for tests: ports that exist or not, bytes served on the next reads, every call
// recorded, and any operation made to fail with a chosen code.

#include <platform/tickcount.h>
#include <serial/pcomm.h>
#include <serial/portmap.h>

#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class FakeClock final : public TickSource
{
public:
    std::uint32_t GetTickCount() override { return now; }
    void Elapse(std::uint32_t ms) { now += ms; }
    std::uint32_t now = 1000;
};

class FakeSerial final : public PComm::SerialLibrary
{
public:
    struct Call
    {
        std::string op;
        int port = 0;
        long a = 0; // first further argument (rate code, mode, state, time-out, length)
        long b = 0; // second further argument (line mode)
    };

    // Ports that sio_open accepts (all others fail with SIO_BADPORT), named /dev/fakeN.
    std::set<int> existingPorts;
    // Instead: the device files the system reports now. refreshPorts() numbers them as the real library
    // numbers detected devices and makes them the existing ports.
    std::optional<QStringList> detected;
    // Per-operation forced results, e.g. fail["sio_ioctl"] = PComm::SIO_BADPARM.
    std::map<std::string, int> fail;
    long reportedBaud = -1; // -1: the rate of the last sio_ioctl
    std::uint32_t writeTimeout = 0;

    // Bytes served to sio_read: each entry is what one read returns (if the port is open).
    void Serve(const std::vector<std::uint8_t>& bytes) { pending.push_back(bytes); }
    // The device goes away: every later read and write on the open port fails with SIO_DEVICEGONE.
    void Unplug() { unplugged = true; }
    // A device on the line: each frame written is answered with the bytes it returns (none: silence),
    // served to the reads after the write.
    std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)> respond;

    std::vector<Call> calls;
    std::vector<std::vector<std::uint8_t>> written;
    std::vector<std::uint32_t> timeoutsAtWrite; // the write time-out in force at each sio_write
    std::set<int> openPorts;

    // The calls of one operation, in order.
    std::vector<Call> CallsOf(const std::string& op) const;
    void ClearLog()
    {
        calls.clear();
        written.clear();
        timeoutsAtWrite.clear();
    }

    int sio_open(int port) override;
    int sio_close(int port) override;
    int sio_ioctl(int port, int baudCode, int mode) override;
    int sio_flowctrl(int port, int mode) override;
    int sio_DTR(int port, int mode) override;
    int sio_RTS(int port, int mode) override;
    long sio_getbaud(int port) override;
    int sio_read(int port, char* buf, int len) override;
    int sio_write(int port, const char* buf, int len) override;
    int sio_GetWriteTimeouts(int port, std::uint32_t* totalTimeoutMs) override;
    int sio_SetWriteTimeouts(int port, std::uint32_t totalTimeoutMs) override;
    void refreshPorts() override;
    std::string deviceName(int port) const override;
    std::string lastErrorText(int port) const override;

private:
    int Forced(const std::string& op) const;

    std::deque<std::vector<std::uint8_t>> pending;
    bool unplugged = false;
    int lastBaudCode = -1;
    PComm::PortNumbering numbering{QStringLiteral("auto")};
    PComm::PortMap detectedMap;
};
