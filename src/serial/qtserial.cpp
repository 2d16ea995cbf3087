#include <serial/qtserial.h>

#include <serial/qtserialline.h>
#include <text/operatortext.h>

#include <QDeadlineTimer>
#include <QSerialPort>

#include <utility>

namespace PComm {

namespace {

struct ParityRow
{
    int code;
    QSerialPort::Parity parity;
};

constexpr ParityRow ParityRows[] = {
    {LineMode::ParityNone, QSerialPort::NoParity},   {LineMode::ParityOdd, QSerialPort::OddParity},
    {LineMode::ParityEven, QSerialPort::EvenParity}, {LineMode::ParityMark, QSerialPort::MarkParity},
    {LineMode::ParitySpace, QSerialPort::SpaceParity},
};

constexpr QSerialPort::DataBits DataBitsOfCode[] = {QSerialPort::Data5, QSerialPort::Data6, QSerialPort::Data7,
                                                    QSerialPort::Data8};

struct FlowRow
{
    int code;
    QSerialPort::FlowControl flow;
};

// Qt switches XON/XOFF on for both directions at once, so the bits for one direction alone have no row.
constexpr FlowRow FlowRows[] = {
    {0, QSerialPort::NoFlowControl},
    {FlowHardware, QSerialPort::HardwareControl},
    {FlowSoftware, QSerialPort::SoftwareControl},
};

constexpr int KnownModeBits = LineMode::DataBitsMask | LineMode::StopBitsMask | LineMode::ParityMask;

const char* const HungUpText = KT540_TRANSLATE_NOOP("SerialLibrary", "设备已挂断");

const ParityRow* ParityOfMode(int mode)
{
    for (const ParityRow& row : ParityRows) {
        if (row.code == (mode & LineMode::ParityMask))
            return &row;
    }
    return nullptr;
}

const FlowRow* FlowOfMode(int mode)
{
    for (const FlowRow& row : FlowRows) {
        if (row.code == mode)
            return &row;
    }
    return nullptr;
}

int OpenCode(const QSerialPort& serial, const std::string& device)
{
    switch (serial.error()) {
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::UnsupportedOperationError: // not a terminal
        return SIO_BADPORT;
    case QSerialPort::PermissionError:
        // Qt says "permission" both for a device the user may not open and for one that is held.
        return QtLine::MayOpen(QString::fromStdString(device)) ? SIO_INUSE : SIO_NOACCESS;
    default:
        return SIO_IOERROR;
    }
}

// The code of an operation on an open port that Qt refused.
int FailureCode(QSerialPort& serial)
{
    if (QtLine::Gone(serial))
        return SIO_DEVICEGONE;
    return serial.error() == QSerialPort::UnsupportedOperationError ? SIO_BADPARM : SIO_IOERROR;
}

std::string Text(const QString& text)
{
    return text.toStdString();
}

} // namespace

QtSerialLibrary::~QtSerialLibrary()
{
    CloseAll();
}

int QtSerialLibrary::FailQt(Port& port, int code)
{
    return port.Fail(code, Text(port.serial->errorString()));
}

int QtSerialLibrary::Check(int port, long* holderPid, bool& known)
{
    Port& state = m_Ports[port];
    *holderPid = 0;
    known = true;
    if (state.isOpen())
        return state.Fail(SIO_INUSE, KT540_TRANSLATE_NOOP("SerialLibrary", "已在本程序中打开"));
    const std::string* device = m_Ports.Device(port);
    if (!device)
        return state.Fail(SIO_BADPORT, "COM" + std::to_string(port) + " 没有对应的设备文件");
    const auto available = QtLine::Available(*device);
    known = available.has_value();
    if (!available || available->code == SIO_OK)
        return SIO_OK;
    *holderPid = available->holderPid;
    return state.Fail(available->code, available->reason);
}

int QtSerialLibrary::sio_probe(int port, long* holderPid)
{
    bool known = false;
    const int result = Check(port, holderPid, known);
    return result != SIO_OK || known ? result : SerialLibrary::sio_probe(port, holderPid);
}

int QtSerialLibrary::sio_open(int port)
{
    // Qt Serial Port alone would open, as root, a terminal that another program holds with its flock, its
    // exclusive flag or a lock file in the UUCP format (a number alone).
    long holderPid = 0;
    bool known = false;
    if (const int refused = Check(port, &holderPid, known))
        return refused;
    Port& state = m_Ports[port];
    const std::string* device = m_Ports.Device(port);

    auto serial = std::make_unique<QSerialPort>(QString::fromStdString(*device));
    serial->setReadBufferSize(ReadBufferBytes);
    if (!serial->open(QIODevice::ReadWrite)) {
        const int code = OpenCode(*serial, *device);
        if (code == SIO_BADPORT && serial->error() == QSerialPort::UnsupportedOperationError)
            return state.Fail(code, KT540_TRANSLATE_NOOP("SerialLibrary", "不是串口设备"));
        if (code == SIO_INUSE)
            return state.Fail(code, KT540_TRANSLATE_NOOP("SerialLibrary", "另一个程序正在使用"));
        return state.Fail(code, Text(serial->errorString()));
    }
    // What came before the open belongs to no request of ours.
    serial->clear(QSerialPort::Input);
    // Opening a terminal without modem lines leaves an error that means nothing here.
    serial->clearError();
    state = Port{};
    state.serial = std::move(serial);
    return SIO_OK;
}

int QtSerialLibrary::Close(Port& port)
{
    port.serial->close();
    port.serial.reset();
    return SIO_OK;
}

int QtSerialLibrary::SetLine(Port& port, int baudCode, int mode)
{
    const long rate = RateOfCode(baudCode);
    const ParityRow* parity = ParityOfMode(mode);
    if (rate <= 0 || !parity || (mode & ~KnownModeBits) != 0)
        return RefuseLineMode(port, baudCode, mode);

    QSerialPort& serial = *port.serial;
    serial.clearError();
    const auto stopBits = (mode & LineMode::StopBitsMask) ? QSerialPort::TwoStop : QSerialPort::OneStop;
    if (serial.setBaudRate(static_cast<qint32>(rate)) && serial.setDataBits(DataBitsOfCode[mode & LineMode::DataBitsMask])
        && serial.setParity(parity->parity) && serial.setStopBits(stopBits))
        return SIO_OK;
    return FailQt(port, FailureCode(serial));
}

int QtSerialLibrary::SetFlow(Port& port, int mode)
{
    const FlowRow* row = FlowOfMode(mode);
    if (!row)
        return RefuseFlowControl(port, mode);
    port.serial->clearError();
    if (port.serial->setFlowControl(row->flow))
        return SIO_OK;
    return FailQt(port, FailureCode(*port.serial));
}

int QtSerialLibrary::SetModemLine(Port& port, ModemLine line, int mode)
{
    const auto set = line == ModemLine::Dtr ? &QSerialPort::setDataTerminalReady : &QSerialPort::setRequestToSend;
    QSerialPort& serial = *port.serial;
    serial.clearError();
    // A pseudo-terminal has no modem-control lines and refuses the request; that is no failure.
    if ((serial.*set)(mode != 0) || serial.error() == QSerialPort::UnsupportedOperationError)
        return SIO_OK;
    return FailQt(port, FailureCode(serial));
}

long QtSerialLibrary::Rate(Port& port)
{
    return port.serial->baudRate();
}

int QtSerialLibrary::Read(Port& port, char* buf, int len)
{
    QSerialPort& serial = *port.serial;
    if (serial.bytesAvailable() == 0) {
        if (const int pumped = Pump(port); pumped <= 0)
            return pumped;
    }
    const qint64 count = serial.read(buf, len);
    return count >= 0 ? static_cast<int>(count) : FailQt(port, FailureCode(serial));
}

// Has Qt read what the line holds, without waiting and without the event loop: 1 when Qt's buffer holds
// bytes now, 0 when nothing has come, or a negative code.
int QtSerialLibrary::Pump(Port& port)
{
    QSerialPort& serial = *port.serial;
    switch (QtLine::Peek(serial)) {
    case QtLine::Readiness::Nothing:
        return 0;
    case QtLine::Readiness::Gone:
        return port.Fail(SIO_DEVICEGONE, HungUpText);
    case QtLine::Readiness::Data:
    case QtLine::Readiness::Unknown:
        break;
    }
    // No clearError() here: it allocates Qt's text for "no error", and nothing below reads an error that
    // an earlier call left (on Windows a resource error has already been seen by Peek).
    if (serial.waitForReadyRead(0) || serial.bytesAvailable() > 0)
        return 1;
    // The line seemed ready and gave nothing: a device that hung up does that.
    if (QtLine::Gone(serial))
        return port.Fail(SIO_DEVICEGONE, HungUpText);
    return 0;
}

int QtSerialLibrary::Write(Port& port, const char* buf, int len)
{
    QSerialPort& serial = *port.serial;
    serial.clearError();
    if (serial.write(buf, len) < 0)
        return FailQt(port, FailureCode(serial));
    const QDeadlineTimer deadline(port.writeTimeoutMs);
    // Qt waits for the line to take more and reads what arrives meanwhile; it gives up early only when
    // its read buffer is full as well, which a poll at any of the table's rates never lets happen.
    while (serial.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!serial.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))
            && serial.error() != QSerialPort::TimeoutError)
            break;
    }
    const auto left = static_cast<int>(serial.bytesToWrite());
    if (left == 0)
        return len;
    if (QtLine::Gone(serial))
        return port.Fail(SIO_DEVICEGONE, HungUpText);
    // What the time-out cut off is dropped, so it cannot go out later behind the next frame.
    serial.clear(QSerialPort::Output);
    return len - left;
}

} // namespace PComm
