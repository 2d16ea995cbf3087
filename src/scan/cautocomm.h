#pragma once
// The port and baud scanner: tries the ports COM1 to COM16, each at a fixed list of rates, sends one
// probe frame per try and reports every try to its owner through events. It owns neither port nor timer:
// for a scan the owner lends it its port connection and a timer, whose ticks drive the scan step by step.

#include <protocol/framecodec.h>
#include <scan/ccomm.h>

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTimer;

class cAutoComm : public QObject
{
    Q_OBJECT

public:
    enum ScanState : std::int32_t {
        ScanIdle = 0,
        ScanNext = 1,     // the next try is due
        ScanWait = 2,     // probe sent, waiting for the reply
        ScanGotReply = 3, // the reply of the try under way is complete
    };

    static constexpr std::int32_t LastPort = 16;
    static constexpr int StartDelayMs = 300;  // from StartAutoDetect to the first try
    static constexpr int FetchDelayMs = 300;  // from the announcement of a reply to its fetch
    static constexpr int BetweenTriesMs = 10; // from the end of one try to the start of the next

    // The reply wait of a try. It must cover everything between sending the probe and the port
    // connection announcing the reply, so that a reply is credited to the try that drew it:
    //   the probe on the line + the longest answer on the line (both at BitsPerByte per byte, rounded up)
    //   + the device's turnaround
    //   + up to one poll until the connection reads the answer's last byte
    //   + the connection's quiet time, seen only by the next poll after it has passed
    //   + a margin for timer and scheduling jitter.
    static constexpr int BitsPerByte = 10;            // start bit, 8 data bits, stop bit
    static constexpr int AnswerBytesPerProbeByte = 2; // a read of 5 registers asks in 8 bytes, answers in 15
    static constexpr int DeviceTurnaroundMs = 50;
    static constexpr int ConnectionPollMs = cComm::PollIntervalMs;
    static constexpr int ConnectionQuietMs = 100; // the connection's SilenceTimeoutMs
    static constexpr int WaitMarginMs = 50;
    static std::int32_t ReplyWaitMs(std::size_t probeBytes, std::int32_t rate);

    explicit cAutoComm(QObject* parent = nullptr);

    void InitComm(cComm* oFrmComm, QTimer* oFrmTimer, const Module1::ByteArray& arrSendBuff);
    void StartAutoDetect();

    // The port under test: 0 before the first try, 17 once the scan has run past the last port.
    std::int32_t ComPort() const { return m_ComPort; }
    // The rate under test; 0 before the first rate of a port.
    std::int32_t Baudrate() const;

    std::int32_t ScanMode() const { return m_ScanMode; }
    // From StartAutoDetect until AllOK.
    bool IsScanning() const { return Scanning; }
    const std::vector<std::int32_t>& BaudList() const { return m_BaudList; }
    std::int32_t BaudIdx() const { return m_BaudIdx; }
    const Module1::ByteArray& ProbeFrame() const { return m_ProbeFrame; }
    const Module1::ByteArray& RecvBuff() const { return m_RecvBuff; }

    static std::optional<Module1::ByteArray> GetByteArrForHexString(std::string_view inHexString,
                                                                    std::string_view Delimiter);
    static std::string GetHEXString(const Module1::ByteArray& bData);
    static void GetCRC(const Module1::ByteArray& Data, int Nums, std::uint8_t& crcL, std::uint8_t& crcH);
    static bool CheckCRC(const Module1::ByteArray& Data, int Nums);

public slots:
    // One step of the scan, on each tick of the lent timer.
    void oTimer_Timer();
    void oComm_OnComm();
    void oComm_OnSend(const Module1::ByteArray& SendBytes);

signals:
    // The owner sets isContinue to have the scan go on after this reply.
    void RecvData(Module1::ByteArray& outData, bool& isContinue);
    void StartDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate);
    void EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK);
    void AllOK();

private:
    void BeginTry();
    void EndTryWithoutReply();
    void TakeReply();
    void Finish();
    void DiscardCollectedBytes();
    void SwitchTimerOn(int intervalMs);
    void SwitchTimerOff();
    void KeepTimerOn();
    void DropConnections();
    std::int32_t LastBaudIdx() const { return static_cast<std::int32_t>(m_BaudList.size()) - 1; }

    std::int32_t m_ScanMode = ScanIdle;
    std::vector<std::int32_t> m_BaudList;
    std::int32_t m_ComPort = 0;
    std::int32_t m_BaudIdx = 0;
    Module1::ByteArray m_ProbeFrame;
    Module1::ByteArray m_RecvBuff;
    bool ContinueFlag = false;
    QPointer<cComm> oComm;
    QPointer<QTimer> oTimer;

    bool Scanning = false;    // from StartAutoDetect until AllOK
    bool TimerWanted = false; // the last step left the timer on
};
