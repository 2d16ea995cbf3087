// The network library against a scripted device server on loopback: the server, on its own thread (the
// library's calls block), runs a script per test: expect these bytes, send those (in pieces, with pauses),
// meet the test at a point, close. Whatever the server found wrong (bytes other than the script's, bytes
// nobody expected, a connection that never came or never closed) comes back from Finish() as text, so a
// failure shows the wire. The ser2net bytes are what ser2net 4.3.11 sent (see tst_rfc2217.cpp).

#include <serial/global.h>
#include <network/networkserial.h>
#include <serial/posixserial.h>
#include <serial/portrouter.h>

#include "ptypair.h"
#include "scriptedserver.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Short, so that the silent servers cost little; the bounds of the fixture, far above any answer on
// loopback, only end a test that has already failed.
constexpr int ConnectMs = 1000;
constexpr int AnswerMs = 300;
constexpr int StepMs = ScriptedServerTimes::StepMs;

// ser2net 4.3's first words, sent as it accepts: WILL SGA, DO SGA, WILL ECHO, DONT ECHO, DO BINARY, WILL
// BINARY, DO COM-PORT-OPTION. The client's opening: WILL BINARY, DO BINARY, WILL SGA, DO SGA, WILL
// COM-PORT-OPTION; its answer to WILL ECHO is DONT ECHO.
const char* const Ser2netOpening = "FF FB 03 FF FD 03 FF FB 01 FF FE 01 FF FD 00 FF FB 00 FF FD 2C";
const char* const ClientStart = "FF FB 00 FF FD 00 FF FB 03 FF FD 03 FF FB 2C";
const char* const DontEcho = "FF FE 01";

// The line of every test, 9600 bit/s 8N2, no flow control, DTR and RTS on, as the server must receive it.
const int Mode8N2 = PComm::LineMode::Bits8 | PComm::LineMode::Stop2 | PComm::LineMode::ParityNone;
const std::string LineRequest =
    Sub("01 00 00 25 80") + Sub("02 08") + Sub("03 01") + Sub("04 02"); // SET-BAUDRATE ... SET-STOPSIZE
const std::string FlowRequest = Sub("05 01");                         // SET-CONTROL no flow control
const std::string DtrRtsOn = Sub("05 08") + Sub("05 0B");             // SET-CONTROL DTR on, RTS on
const std::string LineAnswers = Sub("65 00 00 25 80") + Sub("66 08") + Sub("67 01") + Sub("68 02");
const std::string FlowAnswer = Sub("69 01");
// ApplyTheLine's requests, all in one piece.
const std::string LineRequests = LineRequest + FlowRequest + DtrRtsOn;
// The open: the client's opening and the line's requests go out at once, before any answer.
const std::string OpenRequests = Wire(ClientStart) + LineRequests;

int ApplyTheLine(PComm::SerialLibrary& library, int port = 1)
{
    return PComm::ApplyLine(library, port, Global::BaudIndex(9600), Mode8N2, 0, 1, 1);
}

// ---- The library and its use ----

// A port as the tests write it: a device server's address or a device file.
PComm::PortAddress Port(const std::string& text)
{
    return *PComm::ParsePortAddress(text).address;
}

// The programs' library: the router over the POSIX library and the network library with these times.
std::unique_ptr<PComm::SerialLibrary> Library(PComm::PortMap map, PComm::NetworkTimes times = {ConnectMs, AnswerMs})
{
    return std::make_unique<PComm::PortRouter>(
        PComm::FixedPortMap(std::move(map)),
        [](PComm::PortMapSource local) { return std::make_unique<PComm::PosixSerial>(std::move(local)); },
        [times](PComm::PortMapSource network) { return std::make_unique<PComm::NetworkSerial>(std::move(network), times); });
}

std::unique_ptr<PComm::SerialLibrary> Library(const std::string& url)
{
    return Library(PComm::PortMap{{1, Port(url)}});
}

// Reads as a program polls: until `count` bytes have come, a failure, or a few seconds.
struct Reading
{
    std::string bytes;
    int code = PComm::SIO_OK; // the failure, if one ended it
};

Reading ReadUntil(PComm::SerialLibrary& library, std::size_t count, int port = 1)
{
    Reading reading;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(StepMs);
    char buffer[1000];
    while (reading.bytes.size() < count && Clock::now() < deadline) {
        const int want = static_cast<int>(std::min(sizeof buffer, count - reading.bytes.size()));
        const int got = library.sio_read(port, buffer, want);
        if (got < 0) {
            reading.code = got;
            break;
        }
        reading.bytes.append(buffer, static_cast<std::size_t>(got));
        if (got == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return reading;
}

// Reads until a read fails: what came before, and the failure.
Reading ReadUntilFailure(PComm::SerialLibrary& library, int port = 1)
{
    return ReadUntil(library, std::string::npos, port);
}

// A TCP port on loopback where nobody listens (it was free a moment ago).
int FreePort(int family)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_storage address{};
    socklen_t length;
    if (family == AF_INET6) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        length = sizeof v6;
    } else {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof v4;
    }
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                        : reinterpret_cast<sockaddr_in&>(address).sin_port);
    ::close(fd);
    return port;
}

QString ErrorText(const PComm::SerialLibrary& library, int port = 1)
{
    return QString::fromStdString(library.lastErrorText(port));
}

// ser2net's opening, and what the client says to it: its opening and the line's requests, then DONT ECHO.
Script Ser2netGreets()
{
    return {Send(Wire(Ser2netOpening)), Expect(OpenRequests + Wire(DontEcho))};
}

// The open as sio_open and ApplyTheLine make it, with ser2net: negotiated, the line set and confirmed.
Script Ser2netOpen()
{
    return Ser2netGreets() + Script{Send(LineAnswers + FlowAnswer)};
}

// The line set again on an open port, received and confirmed.
Script LineConfirmed()
{
    return {Expect(LineRequests), Send(LineAnswers + FlowAnswer)};
}

// The bytes in pieces, a pause between them.
Script InPieces(const std::string& bytes, std::initializer_list<std::size_t> cuts)
{
    Script steps;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        steps.push_back(Send(bytes.substr(from, cut - from)));
        steps.push_back(Pause(5));
        from = cut;
    }
    steps.push_back(Send(bytes.substr(from)));
    return steps;
}

} // namespace

Q_DECLARE_METATYPE(Script)

class TestNetworkSerial : public QObject
{
    Q_OBJECT

private slots:
    // The open's negotiation: a server that gives COM-PORT-OPTION and BINARY, however it orders its words,
    // opens; one that refuses either, or a raw port that says nothing, does not, and the connection is
    // closed. The client asks for the line with its opening, before any answer, so a server that waits to
    // be asked answers everything at once. The server receives exactly the client's requests and answers.
    void negotiatesTheOpen_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        const std::string opening = Wire(Ser2netOpening);
        const std::string confirmed = LineAnswers + FlowAnswer;
        QTest::newRow("ser2net 4.3") << Ser2netOpen() << int(PComm::SIO_OK) << "";
        QTest::newRow("ser2net's words in pieces")
            << InPieces(opening, {1, 8, 13}) + Script{Expect(OpenRequests + Wire(DontEcho)), Send(confirmed)}
            << int(PComm::SIO_OK) << "";
        QTest::newRow("a server that waits to be asked")
            << Script{Expect(OpenRequests), Send(opening), Expect(Wire(DontEcho)), Send(confirmed)} << int(PComm::SIO_OK) << "";
        QTest::newRow("a server that only answers, all at once")
            << Script{Expect(OpenRequests), Send(Wire("FF FD 00 FF FB 00 FF FD 03 FF FB 03 FF FD 2C") + confirmed)}
            << int(PComm::SIO_OK) << "";
        QTest::newRow("DONT COM-PORT-OPTION")
            << Script{Expect(OpenRequests), Send(Wire("FF FD 00 FF FB 00 FF FD 03 FF FB 03 FF FE 2C"))}
            << int(PComm::SIO_BADPARM) << "设备服务器不支持 RFC 2217 串口控制 (原始 TCP 端口请用 tcp://)";
        QTest::newRow("silent: a raw port") << Script{Expect(OpenRequests)} << int(PComm::SIO_BADPARM)
                                            << "设备服务器不支持 RFC 2217 串口控制 (原始 TCP 端口请用 tcp://)";
        QTest::newRow("no BINARY") << Script{Expect(OpenRequests), Send(Wire("FF FD 2C FF FD 03 FF FB 03 FF FE 00 FF FC 00"))}
                                   << int(PComm::SIO_BADPARM) << "设备服务器不传送 8 位数据";
    }
    void negotiatesTheOpen()
    {
        QFETCH(Script, script);
        QFETCH(int, code);
        QFETCH(QString, text);
        ScriptedServer server(script + Script{AwaitClose()});
        const auto library = Library(server.Url("rfc2217"));
        QCOMPARE(library->sio_open(1), int(PComm::SIO_OK)); // connected: the answers come with the line's
        QCOMPARE(ApplyTheLine(*library), code);
        QCOMPARE(ErrorText(*library), text);
        if (code == PComm::SIO_OK) {
            QCOMPARE(library->sio_getbaud(1), 9600L);
        } else {
            char byte;
            QVERIFY(library->sio_read(1, &byte, 1) < 0);
        }
        QCOMPARE(library->sio_close(1), int(PComm::SIO_OK));
        QCOMPARE(server.Finish(), QString());
    }

    // The line settings of the open: what the server receives, and what its answers mean; a refusal is
    // told in the order the settings were asked. Either way the port stays usable: the same settings,
    // confirmed, are then taken.
    void setsTheLine_data()
    {
        QTest::addColumn<Script>("first"); // what the server answers to the open's requests
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        const auto line = [](const std::string& answers) { return Script{Send(answers)}; };
        const std::string outOfOrder = FlowAnswer + Sub("68 02") + Sub("67 01") + Sub("66 08") + Sub("65 00 00 25 80");
        const std::string rate19200 = Sub("65 00 00 4B 00");
        const QString unconfirmed = QStringLiteral("设备服务器没有确认串口设置: ");

        QTest::newRow("confirmed") << line(LineAnswers + FlowAnswer) << int(PComm::SIO_OK) << "";
        QTest::newRow("confirmed in another order, in pieces")
            << InPieces(outOfOrder, {5, 12, 20, 31, 38}) << int(PComm::SIO_OK) << "";
        QTest::newRow("another baud rate") << line(rate19200 + Sub("66 08") + Sub("67 01") + Sub("68 02") + FlowAnswer)
                                           << int(PComm::SIO_BADPARM) << "设备服务器没有采用这个波特率: 9600 → 19200";
        QTest::newRow("another data size") << line(Sub("65 00 00 25 80") + Sub("66 07") + Sub("67 01") + Sub("68 02") + FlowAnswer)
                                           << int(PComm::SIO_BADPARM) << "设备服务器没有采用这个数据位: 8 → 7";
        QTest::newRow("another parity") << line(Sub("65 00 00 25 80") + Sub("66 08") + Sub("67 03") + Sub("68 02") + FlowAnswer)
                                        << int(PComm::SIO_BADPARM) << "设备服务器没有采用这个校验方式: 1 → 3";
        QTest::newRow("another stop size") << line(Sub("65 00 00 25 80") + Sub("66 08") + Sub("67 01") + Sub("68 01") + FlowAnswer)
                                           << int(PComm::SIO_BADPARM) << "设备服务器没有采用这个停止位: 2 → 1";
        QTest::newRow("hardware flow control kept") << line(LineAnswers + Sub("69 03")) << int(PComm::SIO_BADPARM)
                                                    << "设备服务器没有采用这个流控方式: 1 → 3";
        QTest::newRow("flow control answered first, then another baud rate")
            << line(Sub("69 03") + rate19200 + Sub("66 08") + Sub("67 01") + Sub("68 02")) << int(PComm::SIO_BADPARM)
            << "设备服务器没有采用这个波特率: 9600 → 19200";
        QTest::newRow("no answer") << Script{} << int(PComm::SIO_IOERROR) << unconfirmed + "baud rate, data size, parity, stop size";
        QTest::newRow("half answered") << line(Sub("65 00 00 25 80") + Sub("66 08")) << int(PComm::SIO_IOERROR)
                                       << unconfirmed + "parity, stop size";
        QTest::newRow("flow control unanswered") << line(LineAnswers) << int(PComm::SIO_IOERROR) << unconfirmed + "flow control";
        // The refusal belongs to the request that timed out, not to the next one.
        QTest::newRow("another baud rate, stop size unanswered")
            << line(rate19200 + Sub("66 08") + Sub("67 01") + FlowAnswer) << int(PComm::SIO_IOERROR) << unconfirmed + "stop size";
    }
    void setsTheLine()
    {
        QFETCH(Script, first);
        QFETCH(int, code);
        QFETCH(QString, text);
        ScriptedServer server(Ser2netGreets() + first + LineConfirmed() + Script{AwaitClose()});
        const auto library = Library(server.Url("rfc2217"));
        QCOMPARE(library->sio_open(1), int(PComm::SIO_OK));
        QCOMPARE(ApplyTheLine(*library), code);
        QCOMPARE(ErrorText(*library), text);
        QCOMPARE(ApplyTheLine(*library), int(PComm::SIO_OK));
        QCOMPARE(library->sio_getbaud(1), 9600L);
        QCOMPARE(library->sio_close(1), int(PComm::SIO_OK));
        QCOMPARE(server.Finish(), QString());
    }

    // A request with 0xFF reaches the server whole (doubled over RFC 2217, as it is over a raw port); a
    // reply in pieces, a notification and doubled 0xFF inside over RFC 2217, is read exactly, and nothing
    // after it.
    void carriesDataExactly_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("onTheWire");
        QTest::addColumn<Script>("reply"); // as the server sends it
        QTest::addColumn<QByteArray>("data"); // as the program reads it

        const std::string request = Wire("01 06 00 FF FF 00 12 34");
        // Cut inside a doubled 0xFF, inside the notification, and between IAC and SE.
        const std::string telnetReply = Wire("01 03 04 FF FF 00 FF FA 2C 6B 30 FF F0 FF FF 00 FF FF 5A 7B");
        QTest::newRow("rfc2217") << "rfc2217" << Bytes(request) << Bytes(Wire("01 06 00 FF FF FF FF 00 12 34"))
                                 << InPieces(telnetReply, {4, 12, 15}) << Bytes(Wire("01 03 04 FF 00 FF 00 FF 5A 7B"));
        const std::string rawReply = Wire("01 03 04 FF FF 00 FF FA 2C FF F0");
        QTest::newRow("tcp: no Telnet") << "tcp" << Bytes(request) << Bytes(request) << InPieces(rawReply, {4, 9})
                                        << Bytes(rawReply);

        // Longer than a read of the library, every byte value in it.
        std::string longData;
        for (int i = 0; i < 20000; ++i)
            longData.push_back(static_cast<char>(i * 7));
        std::string longWire;
        for (const char c : longData)
            longWire += c == '\xFF' ? std::string("\xFF\xFF") : std::string(1, c);
        QTest::newRow("rfc2217, long") << "rfc2217" << Bytes(longData) << Bytes(longWire)
                                       << InPieces(longWire, {7000, 7001, 15000}) << Bytes(longData);
    }
    void carriesDataExactly()
    {
        QFETCH(QString, scheme);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, onTheWire);
        QFETCH(Script, reply);
        QFETCH(QByteArray, data);
        const bool telnet = scheme == "rfc2217";
        ScriptedServer server((telnet ? Ser2netOpen() : Script{}) + Script{Expect(Bytes(onTheWire))} + reply
                              + Script{Meet(), AwaitClose()});
        const auto library = Library(server.Url(scheme.toStdString()));
        QCOMPARE(library->sio_open(1), int(PComm::SIO_OK));
        QCOMPARE(ApplyTheLine(*library), int(PComm::SIO_OK));
        QCOMPARE(library->sio_write(1, request.constData(), int(request.size())), int(request.size()));
        const Reading reading = ReadUntil(*library, std::size_t(data.size()));
        QCOMPARE(reading.code, int(PComm::SIO_OK));
        QCOMPARE(QHex(reading.bytes), QHex(Bytes(data)));
        QVERIFY(server.Meet()); // the whole reply is here: nothing more to read
        char byte;
        QCOMPARE(library->sio_read(1, &byte, 1), 0);
        QCOMPARE(library->sio_close(1), int(PComm::SIO_OK));
        QCOMPARE(server.Finish(), QString());
    }

    // A server that refuses the port says why and closes: the first call that fails, of open, ApplyLine and
    // reading (as a program goes on), tells busy, no device or closed, with the server's words. Over a raw
    // port, words that come after the open's short watch cannot be told from the device's data: they are
    // read, and the read that finds the close fails as every read does on a close (the device gone, so
    // that the program lets the port go), its words naming the refusal.
    void tellsTheServersRefusal_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QByteArray>("words"); // what a raw port may give as data first
        QTest::addColumn<int>("code"); // of the open or the line
        QTest::addColumn<QString>("text");
        const QByteArray inUse = "Port already in use\r\n";
        const QByteArray noDevice = "Device open failure: No such file or directory\r\n";
        const QString busyText = QStringLiteral("设备服务器的串口已被占用: Port already in use");
        const QString noDeviceText = QStringLiteral("设备服务器无法打开它的串口: Device open failure: No such file or directory");
        const QString closedText = QStringLiteral("设备服务器断开了连接");
        QTest::newRow("tcp: in use") << "tcp" << Script{Send(Bytes(inUse)), Close()} << inUse << int(PComm::SIO_INUSE)
                                     << busyText;
        QTest::newRow("tcp: in use, said late") << "tcp" << Script{Pause(100), Send(Bytes(inUse)), Close()} << inUse
                                                << int(PComm::SIO_INUSE) << busyText;
        QTest::newRow("tcp: no device") << "tcp" << Script{Send(Bytes(noDevice)), Close()} << noDevice
                                        << int(PComm::SIO_BADPORT) << noDeviceText;
        QTest::newRow("tcp: closed without a word") << "tcp" << Script{Close()} << QByteArray()
                                                    << int(PComm::SIO_DEVICEGONE) << closedText;
        const Step opening = Send(Wire(Ser2netOpening));
        QTest::newRow("rfc2217: in use") << "rfc2217" << Script{opening, Send(Bytes(inUse)), Close()} << QByteArray()
                                         << int(PComm::SIO_INUSE) << busyText;
        QTest::newRow("rfc2217: no device") << "rfc2217" << Script{opening, Send(Bytes(noDevice)), Close()} << QByteArray()
                                            << int(PComm::SIO_BADPORT) << noDeviceText;
        QTest::newRow("rfc2217: closed without a word") << "rfc2217" << Script{Close()} << QByteArray()
                                                        << int(PComm::SIO_DEVICEGONE) << closedText;
        QTest::newRow("rfc2217: closed after the negotiation")
            << "rfc2217" << Ser2netGreets() + Script{Close()} << QByteArray() << int(PComm::SIO_DEVICEGONE) << closedText;
    }
    void tellsTheServersRefusal()
    {
        QFETCH(QString, scheme);
        QFETCH(Script, script);
        QFETCH(QByteArray, words);
        QFETCH(int, code);
        QFETCH(QString, text);
        ScriptedServer server(script);
        const auto library = Library(server.Url(scheme.toStdString()));
        int failure = library->sio_open(1);
        if (failure == PComm::SIO_OK)
            failure = ApplyTheLine(*library);
        if (failure == PComm::SIO_OK) {
            QVERIFY2(scheme == "tcp", "the open and the line were taken from a server that refused them");
            const Reading reading = ReadUntilFailure(*library);
            if (!reading.bytes.empty())
                QCOMPARE(QHex(reading.bytes), QHex(Bytes(words)));
            QCOMPARE(reading.code, int(PComm::SIO_DEVICEGONE));
        } else {
            QCOMPARE(failure, code);
        }
        QCOMPARE(ErrorText(*library), text);
        QVERIFY(library->sio_write(1, "x", 1) < 0);
        QCOMPARE(server.Finish(), QString());
    }

    // A connection that drops while open: what came before it is read, then the read fails as the device
    // gone and so does a write; the port opens again on a new connection.
    void dropsWhileOpen_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("rfc2217") << "rfc2217";
        QTest::newRow("tcp") << "tcp";
    }
    void dropsWhileOpen()
    {
        QFETCH(QString, scheme);
        const bool telnet = scheme == "rfc2217";
        const Script open = telnet ? Ser2netOpen() : Script{};
        const std::string last = Wire("01 03 02");
        ScriptedServer server(open + Script{Meet(), Send(last), Close(), Accept()} + open + Script{AwaitClose()});
        const auto library = Library(server.Url(scheme.toStdString()));
        QCOMPARE(library->sio_open(1), int(PComm::SIO_OK));
        QCOMPARE(ApplyTheLine(*library), int(PComm::SIO_OK));
        QVERIFY(server.Meet());
        const Reading reading = ReadUntilFailure(*library);
        QCOMPARE(QHex(reading.bytes), QHex(last));
        QCOMPARE(reading.code, int(PComm::SIO_DEVICEGONE));
        QCOMPARE(ErrorText(*library), QStringLiteral("设备服务器断开了连接"));
        QCOMPARE(library->sio_write(1, last.data(), int(last.size())), int(PComm::SIO_DEVICEGONE));

        QCOMPARE(library->sio_close(1), int(PComm::SIO_OK));
        QCOMPARE(library->sio_open(1), int(PComm::SIO_OK));
        QCOMPARE(ApplyTheLine(*library), int(PComm::SIO_OK));
        QCOMPARE(library->sio_close(1), int(PComm::SIO_OK));
        QCOMPARE(server.Finish(), QString());
        QCOMPARE(server.Connections(), 2);
    }

    // A device that the server keeps a moment after a client of its other port left ("Port's device
    // already in use", ser2net): the open asks again, for up to a second, and opens once the device is
    // free; a device that stays held is busy, with the server's words. Another client on this very port
    // ("Port already in use") is busy at once.
    void asksAgainForADeviceKeptAMoment_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("refusingMs"); // how long the server refuses every connection
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("askedAgain");
        const QString kept = "Port's device already in use";
        const QString held = "Port already in use";
        for (const QString scheme : {"rfc2217", "tcp"}) {
            QTest::addRow("%s: kept a moment", qPrintable(scheme)) << scheme << kept << 150 << int(PComm::SIO_OK) << true;
            QTest::addRow("%s: kept", qPrintable(scheme)) << scheme << kept << 2500 << int(PComm::SIO_INUSE) << true;
            QTest::addRow("%s: another client", qPrintable(scheme)) << scheme << held << 2500 << int(PComm::SIO_INUSE) << false;
        }
    }
    void asksAgainForADeviceKeptAMoment()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, words);
        QFETCH(int, refusingMs);
        QFETCH(int, code);
        QFETCH(bool, askedAgain);
        const bool telnet = scheme == "rfc2217";
        const std::string refusal = (telnet ? Wire(Ser2netOpening) : std::string()) + words.toStdString() + "\r\n";
        Script script{RefuseFor(refusal, refusingMs)};
        if (code == PComm::SIO_OK)
            script = script + Script{Accept()} + (telnet ? Ser2netOpen() : Script{}) + Script{AwaitClose()};
        ScriptedServer server(script);
        const auto library = Library(server.Url(scheme.toStdString()));
        int result = library->sio_open(1);
        const bool connected = result == PComm::SIO_OK;
        if (connected && telnet)
            result = ApplyTheLine(*library);
        QCOMPARE(result, code);
        if (code != PComm::SIO_OK)
            QCOMPARE(ErrorText(*library), QStringLiteral("设备服务器的串口已被占用: ") + words);
        if (connected)
            QCOMPARE(library->sio_close(1), int(PComm::SIO_OK));
        QCOMPARE(server.Finish(), QString());
        QVERIFY2(askedAgain == (server.Connections() > 1), qPrintable(QString::number(server.Connections())));
    }

    // Hostile servers: whatever they do, the open (connection, negotiation, line) ends within its bound,
    // however much they send and although they read nothing of the answers.
    void boundsTheOpen_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<Script>("script");
        std::string storm; // WILL ECHO, DO STATUS, WILL TERMINAL-TYPE, DO 32: each asks for an answer
        for (int i = 0; i < 1000; ++i)
            storm += Wire("FF FB 01 FF FD 05 FF FB 18 FF FD 20");
        QTest::newRow("rfc2217: requests without end, nothing read") << "rfc2217" << Script{Flood(storm)};
        QTest::newRow("rfc2217: agrees, then requests without end")
            << "rfc2217" << Script{Send(Wire(Ser2netOpening)), Flood(storm)};
        QTest::newRow("rfc2217: never answers") << "rfc2217" << Script{Drain()};
        QTest::newRow("rfc2217: data without end") << "rfc2217" << Script{Flood(std::string(4096, 'x'))};
        QTest::newRow("tcp: data without end") << "tcp" << Script{Flood(std::string(4096, 'x'))};
    }
    void boundsTheOpen()
    {
        QFETCH(QString, scheme);
        QFETCH(Script, script);
        ScriptedServer server(script);
        const auto library = Library(server.Url(scheme.toStdString()));
        const Clock::time_point start = Clock::now();
        int result = library->sio_open(1);
        if (result == PComm::SIO_OK)
            result = ApplyTheLine(*library);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        library->sio_close(1);
        // The bound is ConnectMs + AnswerMs; the margin only keeps a loaded machine from failing the test.
        QVERIFY2(ms < ConnectMs + AnswerMs + 1500, qPrintable(QString("%1 ms").arg(ms)));
        if (scheme == "rfc2217")
            QVERIFY(result != PComm::SIO_OK);
        server.Finish();
    }

    // A stop request ends every wait of the open at once: for the name and connection, for the answers,
    // before asking again for a device kept busy, and while a server floods.
    void stopsTheOpenAtOnce_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<Script>("script"); // none: a server whose queue of connections is full
        std::string storm;
        for (int i = 0; i < 1000; ++i)
            storm += Wire("FF FB 01 FF FD 05");
        QTest::newRow("rfc2217: never answers") << "rfc2217" << Script{Drain()};
        QTest::newRow("rfc2217: requests without end") << "rfc2217" << Script{Send(Wire(Ser2netOpening)), Flood(storm)};
        QTest::newRow("rfc2217: the device kept") << "rfc2217"
                                                  << Script{RefuseFor(Wire(Ser2netOpening) + "Port's device already in use\r\n", 1500)};
        QTest::newRow("tcp: the device kept") << "tcp" << Script{RefuseFor("Port's device already in use\r\n", 1500)};
        QTest::newRow("rfc2217: a full queue") << "rfc2217" << Script{};
        QTest::newRow("tcp: a full queue") << "tcp" << Script{};
    }
    void stopsTheOpenAtOnce()
    {
        QFETCH(QString, scheme);
        QFETCH(Script, script);
        std::unique_ptr<ScriptedServer> server;
        std::unique_ptr<FullListener> full;
        std::string url;
        if (script.empty()) {
            full = std::make_unique<FullListener>();
            if (!full->IsFull())
                QSKIP("this system completes every connection to a listener");
            url = full->Url(scheme.toStdString());
        } else {
            server = std::make_unique<ScriptedServer>(script);
            url = server->Url(scheme.toStdString());
        }
        // Bounds far beyond the test: only the stop can end the open in time.
        PComm::NetworkSerial library(PComm::FixedPortMap({{1, Port(url)}}), PComm::NetworkTimes{60000, 60000, 60000});
        const Clock::time_point stopAt = Clock::now() + std::chrono::milliseconds(300);
        library.setStopCheck([stopAt] { return Clock::now() >= stopAt; });
        int result = library.sio_open(1);
        if (result == PComm::SIO_OK)
            result = ApplyTheLine(library);
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopAt).count();
        QCOMPARE(result, int(PComm::SIO_STOPPED));
        QCOMPARE(ErrorText(library), QStringLiteral("已停止等待设备服务器"));
        QVERIFY2(late < 1000, qPrintable(QString("%1 ms after the stop").arg(late)));
        library.sio_close(1);
        if (server)
            server->Finish();
    }

    // Every byte that comes is read or counted as thrown away: data that comes while the open waits for
    // its answers (beyond what the library keeps), and what a flush drains; what the reader does not take
    // at once waits in the connection, not dropped.
    void countsWhatItThrowsAway()
    {
        const std::string before(300000, 'x'); // no 0xFF: one data byte each
        const std::string after(3000000, 'y'); // more than a flush drains
        ScriptedServer server(Ser2netGreets()
                              + Script{Send(before + LineAnswers + FlowAnswer), Meet(), Send(after), Expect(Sub("0C 01")), AwaitClose()});
        const auto library = Library(server.Url("rfc2217"));
        QCOMPARE(library->sio_open(1), int(PComm::SIO_OK));
        QCOMPARE(ApplyTheLine(*library), int(PComm::SIO_OK));
        QVERIFY(library->discardedBytes(1) > 0); // more came before the answers than the library keeps
        QVERIFY(server.Meet());
        QCOMPARE(library->sio_flush(1, 0), int(PComm::SIO_OK));
        const long long total = static_cast<long long>(before.size() + after.size());
        long long read = 0;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(StepMs);
        char buffer[1024];
        while (read + library->discardedBytes(1) < total && Clock::now() < deadline) {
            const int got = library->sio_read(1, buffer, sizeof buffer);
            QVERIFY(got >= 0);
            read += got;
            if (got == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        QCOMPARE(read + library->discardedBytes(1), total);
        QVERIFY2(read > 0, "what came after the flush is read");
        QCOMPARE(library->sio_close(1), int(PComm::SIO_OK));
        QCOMPARE(server.Finish(), QString());
    }

    void tellsNobodyListening_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("text");
        const int v4 = FreePort(AF_INET);
        QTest::newRow("rfc2217") << QString("rfc2217://127.0.0.1:%1").arg(v4) << QString("设备服务器拒绝连接: 127.0.0.1:%1").arg(v4);
        QTest::newRow("tcp") << QString("tcp://127.0.0.1:%1").arg(v4) << QString("设备服务器拒绝连接: 127.0.0.1:%1").arg(v4);
        const int v6 = FreePort(AF_INET6);
        if (v6 != 0)
            QTest::newRow("tcp, IPv6") << QString("tcp://[::1]:%1").arg(v6) << QString("设备服务器拒绝连接: [::1]:%1").arg(v6);
    }
    void tellsNobodyListening()
    {
        QFETCH(QString, url);
        QFETCH(QString, text);
        const auto library = Library(url.toStdString());
        QCOMPARE(library->sio_open(1), int(PComm::SIO_BADPORT));
        QCOMPARE(ErrorText(*library), text);
    }

    // Probing a network port never connects (a connection would take the server's device); an open one is
    // in use until it is closed.
    void probesWithoutConnecting()
    {
        ScriptedServer probed(Script{});
        ScriptedServer opened(Script{AwaitClose()});
        const auto library = Library(PComm::PortMap{{1, Port(probed.Url("rfc2217"))}, {2, Port(opened.Url("tcp"))}});
        long holder = -1;
        QCOMPARE(library->sio_probe(1, &holder), int(PComm::SIO_OK));
        QCOMPARE(holder, 0L);
        QCOMPARE(library->sio_probe(2, &holder), int(PComm::SIO_OK));
        QCOMPARE(library->sio_open(2), int(PComm::SIO_OK));
        QCOMPARE(library->sio_probe(2, &holder), int(PComm::SIO_INUSE));
        QCOMPARE(library->sio_open(2), int(PComm::SIO_INUSE));
        QCOMPARE(library->sio_close(2), int(PComm::SIO_OK));
        QCOMPARE(library->sio_probe(2, &holder), int(PComm::SIO_OK));
        QCOMPARE(probed.Finish(), QString());
        QCOMPARE(probed.Connections(), 0);
        QCOMPARE(opened.Finish(), QString());
        QCOMPARE(opened.Connections(), 1);
    }

    // Flushing what has arrived: the server is asked to purge its receive buffer, and whatever came before,
    // half read or still in the socket, is gone; what the server sends after its answer is read.
    void flushPurgesTheServerAndWhatCame()
    {
        const std::string fresh = Wire("01 03 02 00 2A");
        ScriptedServer server(Ser2netOpen()
                              + Script{Send(Wire("AA BB CC")), Meet(), Send(Wire("DD EE")), Meet(),
                                       Expect(Sub("0C 01")), Meet(), Send(Sub("70 01") + fresh), AwaitClose()});
        const auto library = Library(server.Url("rfc2217"));
        QCOMPARE(library->sio_open(1), int(PComm::SIO_OK));
        QCOMPARE(ApplyTheLine(*library), int(PComm::SIO_OK));
        QCOMPARE(QHex(ReadUntil(*library, 1).bytes), QString("AA")); // BB CC taken, not read
        QVERIFY(server.Meet());
        QVERIFY(server.Meet()); // DD EE at the socket
        QCOMPARE(library->sio_flush(1, 0), int(PComm::SIO_OK));
        QVERIFY(server.Meet());
        QCOMPARE(QHex(ReadUntil(*library, fresh.size()).bytes), QHex(fresh));
        QCOMPARE(library->sio_close(1), int(PComm::SIO_OK));
        QCOMPARE(server.Finish(), QString());
    }

    // A port whose map entry is a device path is the local library's: its answers, word for word, and a
    // pseudo-terminal opened through the network library carries data.
    void leavesLocalPortsToTheLocalLibrary()
    {
        PtyPair pty;
        QVERIFY2(pty.isValid(), qPrintable(pty.error()));
        const PComm::PortMap map = {{1, Port("tcp://127.0.0.1:" + std::to_string(FreePort(AF_INET)))},
                                    {2, Port("/nonexistent/ttyKT540")},
                                    {3, Port(pty.slavePath().toStdString())}};
        const auto library = Library(map);
        PComm::PosixSerial local(map);

        QCOMPARE(library->deviceName(2), std::string("/nonexistent/ttyKT540"));
        QCOMPARE(library->deviceName(4), std::string());
        for (const int port : {2, 4}) {
            const int code = library->sio_open(port);
            QCOMPARE(code, local.sio_open(port));
            QVERIFY(code != PComm::SIO_OK);
            QCOMPARE(library->lastErrorText(port), local.lastErrorText(port));
            char byte;
            QCOMPARE(library->sio_read(port, &byte, 1), int(PComm::SIO_NOTOPEN));
        }

        QCOMPARE(library->sio_open(3), int(PComm::SIO_OK));
        QCOMPARE(ApplyTheLine(*library, 3), int(PComm::SIO_OK));
        QCOMPARE(library->sio_getbaud(3), 9600L);
        QCOMPARE(library->sio_write(3, "\x01\xFF\x02", 3), 3);
        QByteArray arrived;
        for (int i = 0; i < 500 && arrived.size() < 3; ++i) {
            arrived += pty.readMaster();
            if (arrived.size() < 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        QCOMPARE(arrived.toHex(' ').toUpper(), QByteArray("01 FF 02"));
        QCOMPARE(library->sio_close(3), int(PComm::SIO_OK));
    }
};

QTEST_GUILESS_MAIN(TestNetworkSerial)
#include "tst_networkserial.moc"
