#pragma once
// The port connection: owns one serial port at a time, writes frames to it and collects what arrives
// into one reply, announced by OnComm once the line has been quiet for more than SilenceTimeoutMs.
// It has no thread of its own: a timer handed in with InitObject drives a 50 ms poll.
//
// Naming rule (here and in the other classes the design names): fields the design names keep their bare
// names (ReadChunk, LastRxTick, SilenceTimeoutMs, RxBuffer, DataBitsCode, oTimer); a field that an
// accessor of the design reads is m_X behind its accessor X() (m_PortOpen and PortOpen()), so that the
// design's name stays on the accessor; fields of this code's own (m_Library, m_OpenError) are m_ too.

#include <platform/tickcount.h>
#include <serial/pcomm.h>

#include <protocol/framecodec.h>

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTimer;

class cComm : public QObject
{
    Q_OBJECT

public:
    enum OpenResult : std::int32_t {
        OpenOk = 0,
        OpenFailed = 1,
        OpenAlreadyOpen = 2,
        OpenRateUnknown = 3,
    };

    // The line choices that OpenComm takes as numbers (as QSerialPort::StopBits and Parity name theirs).
    // Another number leaves the choice of the previous open in place.
    enum StopBitsChoice : std::int32_t {
        OneStop = 0,
        TwoStop = 1,
    };
    enum ParityChoice : std::int32_t {
        NoParity = 0,
        OddParity = 1,
        EvenParity = 2,
    };

    static constexpr int ReadChunkSize = 1024;
    static constexpr int RxBufferSize = 20480;
    static constexpr int PollIntervalMs = 50;
    static constexpr int MaxPortNumber = 100;

    // A device that exists but could not be listed: no access rights, or held by another program.
    struct RefusedPort
    {
        std::int32_t port;
        int code;        // PComm::SIO_NOACCESS or PComm::SIO_INUSE
        long holderPid;  // the holder's process number where a lock file names it, else 0
    };

    // How an open that waits (a device server's name, connection and negotiation: up to seconds) lets the
    // program go on meanwhile: `waiting` is called at least every 20 ms with the milliseconds since the
    // open began, and ends the open when it returns true (OpenComm then fails, LastOpenError() being
    // PComm::SIO_STOPPED); `ended` follows every open that called `waiting`. An open that never waits
    // calls neither.
    struct OpenWait
    {
        std::function<bool(std::uint32_t elapsedMs)> waiting;
        std::function<void()> ended;
    };

    explicit cComm(PComm::SerialLibrary& library = PComm::SystemLibrary(), TickSource& ticks = SystemTicks(),
                   QObject* parent = nullptr);
    ~cComm() override;

    void SetOpenWait(OpenWait wait) { m_OpenWait = std::move(wait); }

    void InitObject(QTimer* oFrmTimer);
    std::int32_t GetComPortList(std::vector<std::int32_t>& outComPortList);
    // Reads the ports again before a new GetComPortList: devices plugged in or out since are seen, and a
    // device that stays keeps its number.
    void RefreshPorts() { m_Library.refreshPorts(); }
    std::int32_t OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit, std::int32_t Parity);
    void CloseComm();
    void SendData(const Module1::ByteArray& arrData);
    Module1::ByteArray GetData();

    std::int32_t DataLen() const { return m_DataLen; }
    bool PortOpen() const { return m_PortOpen; }

    std::int32_t PortNo() const { return m_PortNo; }
    std::int16_t BaudCode() const { return m_BaudCode; }
    std::int16_t ParityCode() const { return m_ParityCode; }
    std::int16_t StopBitsCode() const { return m_StopBitsCode; }
    bool RxIdle() const { return m_RxIdle; }

    // Why the last OpenComm that returned OpenFailed failed: the library's code and its words.
    int LastOpenError() const { return m_OpenError.code; }
    std::string LastOpenErrorText() const { return m_OpenError.text; }
    // The ports the last GetComPortList left out for want of rights or because another program holds them.
    const std::vector<RefusedPort>& RefusedPorts() const { return m_RefusedPorts; }
    // The device file (or system name) behind a port number.
    std::string DeviceName(std::int32_t port) const { return m_Library.deviceName(port); }

public slots:
    // One poll: read what has arrived, and announce the reply once the line has gone quiet.
    void oTimer_Timer();

signals:
    void OnComm();
    void OnSend(const Module1::ByteArray& SendBytes);
    // The device went away while the port was open (adapter unplugged, hang-up): the port is closed now.
    void OnPortLost();

private:
    // The library's open and line: SIO_OK, or the code of the first failure.
    int OpenAndSetLine();
    // SIO_OK, or the library's code of the first refused setting (see PComm::ApplyLine).
    int ApplyLineSettings();
    int FlowSetting() const;
    long ReportedRate();
    void FailOpen(int code);
    void LosePort();

    PComm::SerialLibrary& m_Library;
    TickSource& m_Ticks;

    std::vector<char> ReadChunk;
    std::int32_t LastRxTick = 0;
    bool m_RxIdle = true;
    std::int32_t SilenceTimeoutMs = 100;
    std::vector<std::uint8_t> RxBuffer;
    std::int32_t m_DataLen = 0;
    bool m_PortOpen = false;
    std::int32_t m_PortNo = 1;
    std::int16_t m_BaudCode = 12;
    std::int16_t m_ParityCode = PComm::LineMode::ParityNone;
    std::int16_t DataBitsCode = PComm::LineMode::Bits8;
    std::int16_t m_StopBitsCode = PComm::LineMode::Stop1;
    std::int16_t HwFlowCtrl = 0;
    std::int16_t SwFlowCtrl = 0;
    std::int16_t DtrState = 1;
    std::int16_t RtsState = 1;
    std::int32_t LastReadCount = 0;
    QTimer* oTimer = nullptr;

    // One value, as QSerialPortErrorInfo is: written by FailOpen, cleared by an open that succeeds.
    struct OpenError
    {
        int code = PComm::SIO_OK;
        std::string text;
    };
    OpenError m_OpenError;
    std::vector<RefusedPort> m_RefusedPorts;
    OpenWait m_OpenWait;
};
