#pragma once
// A serial library that passes every call on to another one (the real library of the system) and counts
// the reads and the bytes they brought, so end-to-end tests can see what the poll does on a real line.
// Header only.

#include <serial/pcomm.h>

class CountingSerial final : public PComm::SerialLibrary
{
public:
    explicit CountingSerial(PComm::SerialLibrary& inner) : m_Inner(inner) {}

    int reads = 0;         // sio_read calls
    long long bytesRead = 0;
    int deviceGone = 0;    // reads and writes that found the device gone

    int sio_open(int port) override { return m_Inner.sio_open(port); }
    int sio_close(int port) override { return m_Inner.sio_close(port); }
    int sio_probe(int port, long* holderPid) override { return m_Inner.sio_probe(port, holderPid); }
    int sio_ioctl(int port, int baudCode, int mode) override { return m_Inner.sio_ioctl(port, baudCode, mode); }
    int sio_flowctrl(int port, int mode) override { return m_Inner.sio_flowctrl(port, mode); }
    int sio_DTR(int port, int mode) override { return m_Inner.sio_DTR(port, mode); }
    int sio_RTS(int port, int mode) override { return m_Inner.sio_RTS(port, mode); }
    long sio_getbaud(int port) override { return m_Inner.sio_getbaud(port); }
    int sio_read(int port, char* buf, int len) override
    {
        ++reads;
        const int result = m_Inner.sio_read(port, buf, len);
        if (result > 0)
            bytesRead += result;
        if (result == PComm::SIO_DEVICEGONE)
            ++deviceGone;
        return result;
    }
    int sio_write(int port, const char* buf, int len) override
    {
        const int result = m_Inner.sio_write(port, buf, len);
        if (result == PComm::SIO_DEVICEGONE)
            ++deviceGone;
        return result;
    }
    int sio_GetWriteTimeouts(int port, std::uint32_t* totalTimeoutMs) override
    {
        return m_Inner.sio_GetWriteTimeouts(port, totalTimeoutMs);
    }
    int sio_SetWriteTimeouts(int port, std::uint32_t totalTimeoutMs) override
    {
        return m_Inner.sio_SetWriteTimeouts(port, totalTimeoutMs);
    }
    int applyLine(int port, int baudCode, int mode, int flow, int dtr, int rts) override
    {
        return m_Inner.applyLine(port, baudCode, mode, flow, dtr, rts);
    }
    void setStopCheck(std::function<bool()> stop) override { m_Inner.setStopCheck(std::move(stop)); }
    long long discardedBytes(int port) const override { return m_Inner.discardedBytes(port); }
    void refreshPorts() override { m_Inner.refreshPorts(); }
    std::string deviceName(int port) const override { return m_Inner.deviceName(port); }
    std::string lastErrorText(int port) const override { return m_Inner.lastErrorText(port); }

private:
    PComm::SerialLibrary& m_Inner;
};
