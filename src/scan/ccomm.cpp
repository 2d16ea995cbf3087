/*
 * Opens a serial port through the library, writes to it and gathers incoming bytes by polling.
 * InitObject has to hand over a timer before OpenComm, since only its ticks read the port; a
 * successful open starts the timer, a failed one leaves it stopped. Each tick appends what
 * sio_read delivers to RxBuffer, and after enough quiet OnComm tells listeners to fetch the bytes
 * with GetData, which empties the collection. A device that vanishes, noticed in a read or a
 * write, ends in LosePort.
 */
#include <scan/ccomm.h>

#include <serial/global.h>
#include <serial/logging.h>

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Rounds to the nearest whole number, a half to the even neighbour.
long roundHalfEven(double value)
{
    // 2.5 has down 2 and fraction 0.5; 2 is even, so the result is 2. 3.5 has down 3, which is
    // odd, and gives 4.
    const double down = std::floor(value);
    const double fraction = value - down;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(down, 2.0) != 0.0))
        return static_cast<long>(down) + 1;
    return static_cast<long>(down);
}

// Bytes as the log shows them ("00 03 02 00 04"); only built when kt540.serial is on.
QByteArray HexForLog(const void* data, std::size_t count)
{
    return QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(count)).toHex(' ').toUpper();
}

} // namespace

cComm::cComm(PComm::SerialLibrary& library, TickSource& ticks, QObject* parent)
    : QObject(parent)
    , m_Library(library)
    , m_Ticks(ticks)
    , ReadChunk(ReadChunkSize, 0)
    , RxBuffer(RxBufferSize, 0)
{
}

// The timer is held by a plain pointer and used here, so its owner must keep it alive longer than
// this connection.
cComm::~cComm()
{
    if (oTimer)
        oTimer->stop();
    CloseComm();
}

void cComm::InitObject(QTimer* oFrmTimer)
{
    // Without this, handing in the same timer twice would poll twice per tick, and an earlier
    // timer would go on polling.
    if (oTimer)
        disconnect(oTimer, nullptr, this, nullptr);
    oFrmTimer->stop();
    oFrmTimer->setInterval(PollIntervalMs);
    oTimer = oFrmTimer;
    connect(oTimer, &QTimer::timeout, this, &cComm::oTimer_Timer);
}

std::int32_t cComm::GetComPortList(std::vector<std::int32_t>& outComPortList)
{
    // The list keeps its full length of 100, with the ports found packed at the front: ports 3 and
    // 7 give 3, 7, 0, 0 and so on, and a count of 2.
    outComPortList.assign(MaxPortNumber, 0);
    m_RefusedPorts.clear();
    std::int32_t count = 0;
    for (std::int32_t port = 1; port <= MaxPortNumber; ++port) {
        long holderPid = 0;
        const int result = m_Library.sio_probe(port, &holderPid);
        if (result == PComm::SIO_OK)
            outComPortList[static_cast<std::size_t>(count++)] = port;
        else if (result == PComm::SIO_NOACCESS || result == PComm::SIO_INUSE)
            m_RefusedPorts.push_back({port, result, holderPid});
    }
    return count;
}

std::int32_t cComm::OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit, std::int32_t Parity)
{
    using namespace PComm::LineMode;
    if (m_PortOpen)
        return OpenAlreadyOpen;

    // The choices are stored before the open is tried, so PortNo() and the codes describe the last
    // attempt even when it fails. An open refused because a port is already open changes nothing.
    m_PortNo = ComPort;
    m_BaudCode = static_cast<std::int16_t>(Global::BaudIndex(Baudrate));
    if (StopBit == OneStop)
        m_StopBitsCode = Stop1;
    else if (StopBit == TwoStop)
        m_StopBitsCode = Stop2;
    if (Parity == NoParity)
        m_ParityCode = ParityNone;
    else if (Parity == OddParity)
        m_ParityCode = ParityOdd;
    else if (Parity == EvenParity)
        m_ParityCode = ParityEven;

    if (m_BaudCode == -1) {
        qCDebug(lcSerial, "open COM%d: rate %d is not in the rate table", ComPort, Baudrate);
        return OpenRateUnknown;
    }

    // An open that waits lets the program run on; a tick in that time would read a port that is
    // not set up yet.
    if (oTimer)
        oTimer->stop();

    if (const int failed = OpenAndSetLine(); failed != PComm::SIO_OK) {
        FailOpen(failed);
        return OpenFailed;
    }

    m_OpenError = {};
    m_PortOpen = true;
    qCDebug(lcSerial, "open COM%d (%s) at %d bit/s, line mode 0x%02x", m_PortNo, DeviceName(m_PortNo).c_str(),
            Baudrate, m_ParityCode | DataBitsCode | m_StopBitsCode);
    if (oTimer)
        oTimer->start();
    return OpenOk;
}

int cComm::OpenAndSetLine()
{
    if (!m_OpenWait.waiting) {
        const int opened = m_Library.sio_open(m_PortNo);
        return opened != PComm::SIO_OK ? opened : ApplyLineSettings();
    }
    // The unsigned subtraction below stays right when the tick count wraps: from 0xFFFFFFF0 to
    // 0x10 gives 32 ms.
    const std::uint32_t start = m_Ticks.GetTickCount();
    bool waited = false;
    int result = PComm::SIO_OK;
    {
        // The inner block covers both the open and the line settings with the stop check, and
        // removes it before `ended` runs.
        const PComm::StopCheckScope stop(m_Library, [this, start, &waited] {
            waited = true;
            return m_OpenWait.waiting(m_Ticks.GetTickCount() - start);
        });
        result = m_Library.sio_open(m_PortNo);
        if (result == PComm::SIO_OK)
            result = ApplyLineSettings();
    }
    if (waited && m_OpenWait.ended)
        m_OpenWait.ended();
    return result;
}

void cComm::FailOpen(int code)
{
    // The text is read before the close, so that it tells of the failed step. The close is needed
    // because the open itself may have succeeded and only a line setting been refused.
    m_OpenError = {code, m_Library.lastErrorText(m_PortNo)};
    qCDebug(lcSerial, "open COM%d (%s) failed: code %d, %s", m_PortNo, DeviceName(m_PortNo).c_str(), code,
            m_OpenError.text.c_str());
    m_Library.sio_close(m_PortNo);
}

int cComm::FlowSetting() const
{
    int flow = 0;
    if (HwFlowCtrl == 1)
        flow |= PComm::FlowHardware;
    if (SwFlowCtrl == 1)
        flow |= PComm::FlowSoftware;
    return flow;
}

int cComm::ApplyLineSettings()
{
    const int mode = m_ParityCode | DataBitsCode | m_StopBitsCode;
    const int refused = PComm::ApplyLine(m_Library, m_PortNo, m_BaudCode, mode, FlowSetting(), DtrState, RtsState);
    if (refused != PComm::SIO_OK)
        return refused;

    // Milliseconds per bit, at least 1, times 3, at least 100. Even 50 bit/s gives only 20 * 3 =
    // 60, so each rate in the table ends at 100.
    long t = std::max(1L, roundHalfEven(1000.0 / static_cast<double>(ReportedRate())));
    t = std::max(100L, t * 3);
    m_Library.sio_SetWriteTimeouts(m_PortNo, static_cast<std::uint32_t>(t));
    return PComm::SIO_OK;
}

// The rate the library reports; a port that reports none is taken at the rate it was opened with,
// so the write time-outs never divide by zero.
long cComm::ReportedRate()
{
    const long reported = m_Library.sio_getbaud(m_PortNo);
    if (reported > 0)
        return reported;
    const long configured = PComm::RateOfCode(m_BaudCode);
    return configured > 0 ? configured : 9600;
}

void cComm::CloseComm()
{
    if (m_PortOpen)
        qCDebug(lcSerial, "close COM%d", m_PortNo);
    // Closes even when m_PortOpen is false. The timer and the bytes collected so far are left
    // alone.
    m_Library.sio_close(m_PortNo);
    m_PortOpen = false;
}

void cComm::SendData(const Module1::ByteArray& arrData)
{
    std::uint32_t saved = 0;
    m_Library.sio_GetWriteTimeouts(m_PortNo, &saved);

    // Allows 512 bit times, a bit counting as 1 ms or more, for this write only: 512 ms at 9600
    // bit/s, 1707 ms at 300. The previous time-out is put back afterwards.
    const double v = std::max(1.0, 1000.0 / static_cast<double>(ReportedRate()));
    m_Library.sio_SetWriteTimeouts(m_PortNo, static_cast<std::uint32_t>(roundHalfEven(v * 512.0)));
    const int written = m_Library.sio_write(m_PortNo, reinterpret_cast<const char*>(arrData.data()),
                                            static_cast<int>(arrData.size()));
    m_Library.sio_SetWriteTimeouts(m_PortNo, saved);
    qCDebug(lcSerial, "write COM%d: %d of %zu bytes: %s", m_PortNo, written, arrData.size(),
            HexForLog(arrData.data(), arrData.size()).constData());

    // Emitted whatever the write returned, and before a lost port is reported.
    emit OnSend(arrData);
    if (written == PComm::SIO_DEVICEGONE)
        LosePort();
}

Module1::ByteArray cComm::GetData()
{
    // The result is never empty: with nothing collected it holds the first byte of RxBuffer. Ask
    // DataLen() before the call, because it is 0 afterwards.
    const auto count = static_cast<std::size_t>(m_DataLen == 0 ? 1 : m_DataLen);
    Module1::ByteArray copy(RxBuffer.begin(), RxBuffer.begin() + static_cast<std::ptrdiff_t>(count));
    m_DataLen = 0;
    return copy;
}

void cComm::oTimer_Timer()
{
    LastReadCount = m_Library.sio_read(m_PortNo, ReadChunk.data(), ReadChunkSize);
    if (LastReadCount > 0) {
        // Bytes beyond the buffer's room are dropped; what was collected stays intact.
        const auto room = static_cast<std::int32_t>(RxBuffer.size()) - m_DataLen;
        // With 20000 bytes collected the room is 480, so a chunk of 1024 adds 480. The arrival
        // time below is updated even when nothing fits, so the quiet time still counts from the
        // last arrival.
        const auto kept = std::min(std::min(LastReadCount, static_cast<std::int32_t>(ReadChunkSize)), room);
        if (kept > 0) {
            std::memcpy(RxBuffer.data() + m_DataLen, ReadChunk.data(), static_cast<std::size_t>(kept));
            m_DataLen += kept;
        }
        m_RxIdle = false;
        const auto logged = static_cast<std::size_t>(std::min(LastReadCount, ReadChunkSize));
        qCDebug(lcSerial, "read COM%d: %d bytes: %s", m_PortNo, LastReadCount,
                HexForLog(ReadChunk.data(), logged).constData());
        LastRxTick = static_cast<std::int32_t>(m_Ticks.GetTickCount());
    } else if (LastReadCount == PComm::SIO_DEVICEGONE && m_PortOpen) {
        // CloseComm clears m_PortOpen, so later ticks that meet the same code do not report the
        // loss again.
        LosePort();
    }

    const std::uint32_t quiet = m_Ticks.GetTickCount() - static_cast<std::uint32_t>(LastRxTick);
    // The comparison is strict: with the last bytes read at 0 ms and ticks every 50 ms, the tick
    // at 100 does not announce yet, the one at 150 does. m_RxIdle is set before the signal, so
    // each reply is announced once.
    if (!m_RxIdle && quiet > static_cast<std::uint32_t>(SilenceTimeoutMs)) {
        m_RxIdle = true;
        qCDebug(lcSerial, "COM%d quiet for %u ms: reply of %d bytes", m_PortNo, quiet, m_DataLen);
        emit OnComm();
    }
}

void cComm::LosePort()
{
    qCDebug(lcSerial, "COM%d lost: %s", m_PortNo, m_Library.lastErrorText(m_PortNo).c_str());
    // Closing comes before the signal, so a handler may call OpenComm at once without getting
    // OpenAlreadyOpen.
    CloseComm();
    emit OnPortLost();
}
