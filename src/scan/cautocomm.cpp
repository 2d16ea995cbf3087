#include <scan/cautocomm.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Each step of a scan, silent unless switched on: QT_LOGGING_RULES='kt540.scan.debug=true'.
Q_LOGGING_CATEGORY(lcScan, "kt540.scan", QtWarningMsg)

constexpr auto RateListText = "300,600,1200,2400,4800,9600,19200,38400,56000,57600,115200";

std::vector<std::int32_t> ParseRateList(const QString& text)
{
    std::vector<std::int32_t> rates;
    for (const QString& piece : text.split(QLatin1Char(',')))
        rates.push_back(piece.toInt());
    return rates;
}

} // namespace

cAutoComm::cAutoComm(QObject* parent)
    : QObject(parent)
    , m_BaudList(ParseRateList(QString::fromLatin1(RateListText)))
{
}

std::int32_t cAutoComm::ReplyWaitMs(std::size_t probeBytes, std::int32_t rate)
{
    const double bits = static_cast<double>(probeBytes) * (1 + AnswerBytesPerProbeByte) * BitsPerByte;
    const double lineMs = std::ceil(bits * 1000.0 / std::max(rate, 1));
    const double fixedMs = DeviceTurnaroundMs + ConnectionPollMs + ConnectionQuietMs + ConnectionPollMs + WaitMarginMs;
    return static_cast<std::int32_t>(std::min(lineMs + fixedMs, 1.0e9));
}

std::int32_t cAutoComm::Baudrate() const
{
    if (m_BaudIdx < 0 || m_BaudIdx > LastBaudIdx())
        return 0;
    return m_BaudList[static_cast<std::size_t>(m_BaudIdx)];
}

void cAutoComm::InitComm(cComm* oFrmComm, QTimer* oFrmTimer, const Module1::ByteArray& arrSendBuff)
{
    DropConnections();
    if (oFrmComm)
        oFrmComm->CloseComm();
    if (oFrmTimer) {
        oFrmTimer->stop();
        oFrmTimer->setInterval(StartDelayMs);
    }
    oComm = oFrmComm;
    oTimer = oFrmTimer;
    if (oComm) {
        connect(oComm, &cComm::OnComm, this, &cAutoComm::oComm_OnComm);
        connect(oComm, &cComm::OnSend, this, &cAutoComm::oComm_OnSend);
    }
    if (oTimer)
        connect(oTimer, &QTimer::timeout, this, &cAutoComm::oTimer_Timer);
    m_ProbeFrame = arrSendBuff;
    m_ScanMode = ScanIdle;
    m_ComPort = 0;
    m_BaudIdx = -1;
    Scanning = false;
    TimerWanted = false;
}

void cAutoComm::DropConnections()
{
    if (oComm)
        disconnect(oComm, nullptr, this, nullptr);
    if (oTimer)
        disconnect(oTimer, nullptr, this, nullptr);
}

void cAutoComm::StartAutoDetect()
{
    m_ScanMode = ScanNext;
    m_ComPort = 0;
    m_BaudIdx = -1;
    Scanning = true;
    qCDebug(lcScan, "scan starts: COM1 to COM%d, %zu rates each", LastPort, m_BaudList.size());
    if (oTimer)
        SwitchTimerOn(oTimer->interval());
}

void cAutoComm::oTimer_Timer()
{
    if (!Scanning || !oComm || !oTimer)
        return;
    SwitchTimerOff();
    switch (m_ScanMode) {
    case ScanNext:
        BeginTry();
        break;
    case ScanWait:
        EndTryWithoutReply();
        break;
    case ScanGotReply:
        TakeReply();
        break;
    default:
        break;
    }
}

void cAutoComm::BeginTry()
{
    if (m_BaudIdx == LastBaudIdx() || m_ComPort == 0) {
        m_BaudIdx = -1;
        ++m_ComPort;
        if (m_ComPort > LastPort) {
            Finish();
            return;
        }
    }
    ++m_BaudIdx;
    const std::int32_t port = m_ComPort;
    const std::int32_t rate = Baudrate();
    qCDebug(lcScan, "try COM%d at %d bit/s", port, rate);
    emit StartDetect(port, rate);

    // Window events run in the middle of the step: they may close the window and take this scanner
    // or the lent objects with it.
    const QPointer<cAutoComm> self(this);
    oComm->CloseComm();
    QCoreApplication::processEvents();
    if (!self || !oComm || !oTimer)
        return;
    DiscardCollectedBytes();

    const std::int32_t opened = oComm->OpenComm(port, rate, cComm::OneStop, cComm::NoParity);
    if (oComm->PortOpen()) {
        oComm->SendData(m_ProbeFrame);
        QCoreApplication::processEvents();
        if (!self || !oComm || !oTimer)
            return;
        m_ScanMode = ScanWait;
        SwitchTimerOn(ReplyWaitMs(m_ProbeFrame.size(), rate));
        qCDebug(lcScan, "COM%d at %d bit/s: probe sent, waiting %d ms", port, rate, oTimer->interval());
        return;
    }

    qCDebug(lcScan, "COM%d at %d bit/s does not open (OpenComm result %d)", port, rate, opened);

    emit EndDetect(port, rate, false);
    // A rate the connection cannot set costs only that rate; a port that does not open is left at once.
    if (opened != cComm::OpenRateUnknown)
        m_BaudIdx = LastBaudIdx();
    SwitchTimerOn(BetweenTriesMs);
    m_ScanMode = ScanNext;
}

void cAutoComm::EndTryWithoutReply()
{
    qCDebug(lcScan, "COM%d at %d bit/s: no reply", m_ComPort, Baudrate());
    oComm->CloseComm();
    SwitchTimerOn(BetweenTriesMs);
    m_ScanMode = ScanNext;
    emit EndDetect(m_ComPort, Baudrate(), false);
}

void cAutoComm::TakeReply()
{
    m_RecvBuff = oComm->GetData();
    qCDebug(lcScan, "COM%d at %d bit/s: reply %s", m_ComPort, Baudrate(), GetHEXString(m_RecvBuff).c_str());
    ContinueFlag = false;
    oComm->CloseComm();
    emit RecvData(m_RecvBuff, ContinueFlag);
    emit EndDetect(m_ComPort, Baudrate(), true);
    if (!ContinueFlag) {
        Finish();
        return;
    }
    SwitchTimerOn(BetweenTriesMs);
    m_ScanMode = ScanNext;
}

void cAutoComm::Finish()
{
    qCDebug(lcScan, "scan ends");
    Scanning = false;
    emit AllOK();
}

void cAutoComm::oComm_OnComm()
{
    if (!Scanning || !oComm || !oTimer)
        return;
    switch (m_ScanMode) {
    case ScanWait:
        // Bytes of an earlier try were discarded when this try began; their announcement is no reply.
        if (oComm->DataLen() == 0)
            return;
        [[fallthrough]];
    case ScanGotReply:
        m_ScanMode = ScanGotReply;
        SwitchTimerOff();
        SwitchTimerOn(FetchDelayMs);
        return;
    default:
        // The reply of a try that has already ended: it is no answer to any try.
        DiscardCollectedBytes();
        return;
    }
}

// The probe is not logged as a frame.
void cAutoComm::oComm_OnSend(const Module1::ByteArray&)
{
}

void cAutoComm::DiscardCollectedBytes()
{
    if (oComm->DataLen() > 0)
        oComm->GetData();
}

// The lent timer may have other receivers of its tick (the owner's reply hand-over) that switch it off
// after this step has run; once every receiver has had its turn, the timer is switched on again.
void cAutoComm::SwitchTimerOn(int intervalMs)
{
    oTimer->setInterval(intervalMs);
    oTimer->start();
    TimerWanted = true;
    QMetaObject::invokeMethod(this, &cAutoComm::KeepTimerOn, Qt::QueuedConnection);
}

void cAutoComm::SwitchTimerOff()
{
    oTimer->stop();
    TimerWanted = false;
}

void cAutoComm::KeepTimerOn()
{
    if (TimerWanted && oTimer && !oTimer->isActive())
        oTimer->start();
}

std::optional<Module1::ByteArray> cAutoComm::GetByteArrForHexString(std::string_view inHexString,
                                                                    std::string_view Delimiter)
{
    return Module1::GetByteArrForHexString(inHexString, Delimiter);
}

std::string cAutoComm::GetHEXString(const Module1::ByteArray& bData)
{
    return Module1::GetHEXString(bData);
}

void cAutoComm::GetCRC(const Module1::ByteArray& Data, int Nums, std::uint8_t& crcL, std::uint8_t& crcH)
{
    Module1::GetCRC(Data, Nums, crcL, crcH);
}

bool cAutoComm::CheckCRC(const Module1::ByteArray& Data, int Nums)
{
    return Module1::CheckCRC(Data, Nums);
}
