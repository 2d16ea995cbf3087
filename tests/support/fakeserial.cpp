/*
 * Keeps the state of a serial line in memory and answers the library's calls from it. The sio_
 * calls and refreshPorts() log themselves before any check, so refused calls appear in the log
 * too. A successful open puts the port in openPorts, which reads and writes check first. Written
 * frames go to the log and through respond, whose answers join the queue that reads drain. That
 * queue, the unplugged flag and the write time-out are shared by all ports.
 */
#include "fakeserial.h"

#include <algorithm>
#include <cstring>

std::vector<FakeSerial::Call> FakeSerial::CallsOf(const std::string& op) const
{
    std::vector<Call> result;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(result), [&](const Call& c) { return c.op == op; });
    return result;
}

int FakeSerial::Forced(const std::string& op) const
{
    const auto it = fail.find(op);
    return it == fail.end() ? PComm::SIO_OK : it->second;
}

int FakeSerial::sio_open(int port)
{
    calls.push_back({"sio_open", port});
    // A non-zero forced result wins over the port checks and leaves the port unopened.
    if (const int forced = Forced("sio_open"))
        return forced;
    if (!existingPorts.count(port))
        return PComm::SIO_BADPORT;
    if (openPorts.count(port))
        return PComm::SIO_INUSE;
    openPorts.insert(port);
    // Reopening ends an earlier Unplug(); bytes still queued are kept for the next reads.
    unplugged = false;
    return PComm::SIO_OK;
}

int FakeSerial::sio_close(int port)
{
    calls.push_back({"sio_close", port});
    openPorts.erase(port);
    return PComm::SIO_OK;
}

int FakeSerial::sio_ioctl(int port, int baudCode, int mode)
{
    calls.push_back({"sio_ioctl", port, baudCode, mode});
    lastBaudCode = baudCode;
    return Forced("sio_ioctl");
}

int FakeSerial::sio_flowctrl(int port, int mode)
{
    calls.push_back({"sio_flowctrl", port, mode});
    return Forced("sio_flowctrl");
}

int FakeSerial::sio_DTR(int port, int mode)
{
    calls.push_back({"sio_DTR", port, mode});
    return Forced("sio_DTR");
}

int FakeSerial::sio_RTS(int port, int mode)
{
    calls.push_back({"sio_RTS", port, mode});
    return Forced("sio_RTS");
}

long FakeSerial::sio_getbaud(int port)
{
    calls.push_back({"sio_getbaud", port});
    return reportedBaud >= 0 ? reportedBaud : PComm::RateOfCode(lastBaudCode);
}

int FakeSerial::sio_read(int port, char* buf, int len)
{
    calls.push_back({"sio_read", port, len});
    if (!openPorts.count(port))
        return PComm::SIO_NOTOPEN;
    if (unplugged)
        return PComm::SIO_DEVICEGONE;
    if (pending.empty())
        return 0;
    // One read never joins two entries. With 5 bytes in front and len 3, the first read returns 3,
    // the second 2, and only then is the entry dropped.
    std::vector<std::uint8_t>& next = pending.front();
    const int count = std::min(len, static_cast<int>(next.size()));
    std::memcpy(buf, next.data(), static_cast<std::size_t>(count));
    next.erase(next.begin(), next.begin() + count);
    if (next.empty())
        pending.pop_front();
    return count;
}

int FakeSerial::sio_write(int port, const char* buf, int len)
{
    calls.push_back({"sio_write", port, len});
    if (!openPorts.count(port))
        return PComm::SIO_NOTOPEN;
    if (unplugged)
        return PComm::SIO_DEVICEGONE;
    written.emplace_back(reinterpret_cast<const std::uint8_t*>(buf), reinterpret_cast<const std::uint8_t*>(buf) + len);
    timeoutsAtWrite.push_back(writeTimeout);
    // The answer is queued before the write returns, behind whatever is already waiting, so the
    // next read can find it.
    if (respond) {
        if (std::vector<std::uint8_t> answer = respond(written.back()); !answer.empty())
            Serve(answer);
    }
    return len;
}

int FakeSerial::sio_GetWriteTimeouts(int port, std::uint32_t* totalTimeoutMs)
{
    calls.push_back({"sio_GetWriteTimeouts", port});
    *totalTimeoutMs = writeTimeout;
    return PComm::SIO_OK;
}

int FakeSerial::sio_SetWriteTimeouts(int port, std::uint32_t totalTimeoutMs)
{
    calls.push_back({"sio_SetWriteTimeouts", port, static_cast<long>(totalTimeoutMs)});
    writeTimeout = totalTimeoutMs;
    return PComm::SIO_OK;
}

void FakeSerial::refreshPorts()
{
    calls.push_back({"refreshPorts"});
    if (!detected)
        return;
    // Open ports are not touched: one that vanishes from the list can still be read and written
    // until it is closed.
    detectedMap = numbering.Map(*detected);
    existingPorts.clear();
    for (const auto& entry : detectedMap)
        existingPorts.insert(entry.first);
}

std::string FakeSerial::deviceName(int port) const
{
    // Names come from the last refreshPorts(), so a change to detected shows only after the next
    // one.
    if (detected) {
        const auto entry = detectedMap.find(port);
        return entry != detectedMap.end() ? PComm::PortAddressText(entry->second) : std::string();
    }
    return existingPorts.count(port) ? "/dev/fake" + std::to_string(port) : std::string();
}

std::string FakeSerial::lastErrorText(int) const
{
    return {};
}
