// The network library against a scripted device server on loopback: the server, on its own thread (the
// library's calls block), runs a script per test: expect these bytes, send those (in pieces, with pauses),
// meet the test at a point, close. Whatever the server found wrong (bytes other than the script's, bytes
// nobody expected, a connection that never came or never closed) comes back from Finish() as text, so a
// failure shows the wire. The ser2net bytes are what ser2net 4.3.11 sent (see tst_rfc2217.cpp).

#include <serial/global.h>
#include <serial/networkserial.h>
#include <serial/posixserial.h>

#include "ptypair.h"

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
constexpr int StepMs = 3000;

// "FF FB 03" as bytes.
std::string Wire(const char* hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string HexOf(const std::string& bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex(' ').toUpper().toStdString();
}

// Bytes in a fault of the server: the first few, and how many there were.
std::string Shown(const std::string& bytes)
{
    constexpr std::size_t Most = 48;
    if (bytes.size() <= Most)
        return HexOf(bytes);
    return HexOf(bytes.substr(0, Most)) + " ... (" + std::to_string(bytes.size()) + " bytes)";
}

QByteArray Bytes(const std::string& bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string Bytes(const QByteArray& bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString QHex(const std::string& bytes)
{
    return QString::fromStdString(HexOf(bytes));
}

// A COM-PORT-OPTION subnegotiation: IAC SB 44 <hex> IAC SE.
std::string Sub(const char* hex)
{
    return Wire("FF FA 2C") + Wire(hex) + Wire("FF F0");
}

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

int ApplyTheLine(PComm::SerialLibrary& library, int port = 1)
{
    return PComm::ApplyLine(library, port, Global::BaudIndex(9600), Mode8N2, 0, 1, 1);
}

// ---- The scripted server ----

struct Step
{
    enum class Kind {
        Expect,      // the next bytes from the client are exactly these
        Send,
        Pause,       // ms
        Meet,        // waits until the client's system has acknowledged all sent, then for the test's Meet()
        Close,
        AwaitClose,  // the client closes, sending nothing more
        Accept,      // the next connection (the first one is accepted by the first step that needs it)
    };
    Kind kind;
    std::string bytes;
    int ms = 0;
};
using Script = std::vector<Step>;

Step Expect(std::string bytes) { return {Step::Kind::Expect, std::move(bytes)}; }
Step Send(std::string bytes) { return {Step::Kind::Send, std::move(bytes)}; }
Step Pause(int ms) { return {Step::Kind::Pause, {}, ms}; }
Step Meet() { return {Step::Kind::Meet, {}}; }
Step Close() { return {Step::Kind::Close, {}}; }
Step AwaitClose() { return {Step::Kind::AwaitClose, {}}; }
Step Accept() { return {Step::Kind::Accept, {}}; }

Script operator+(Script first, const Script& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

const char* KindName(Step::Kind kind)
{
    switch (kind) {
    case Step::Kind::Expect: return "expect";
    case Step::Kind::Send: return "send";
    case Step::Kind::Pause: return "pause";
    case Step::Kind::Meet: return "meet";
    case Step::Kind::Close: return "close";
    case Step::Kind::AwaitClose: return "await close";
    case Step::Kind::Accept: return "accept";
    }
    return "?";
}

// A device server on 127.0.0.1 (a free port) that runs its script on its own thread from construction on.
// After the script it holds the connection: bytes that arrive then are faults; connections are counted.
class ScriptedServer
{
public:
    explicit ScriptedServer(Script script)
        : m_script(std::move(script))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 8) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            Fault(std::string("no listener: ") + std::strerror(errno));
            m_scriptDone = true;
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }

    // A test that failed before its Finish() still shows what the server saw.
    ~ScriptedServer()
    {
        if (!m_finished) {
            const QString faults = Finish();
            if (!faults.isEmpty())
                qWarning("the server: %s", qPrintable(faults));
        }
        if (m_listener >= 0)
            ::close(m_listener);
    }

    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::string Url(const std::string& scheme) const { return scheme + "://127.0.0.1:" + std::to_string(m_port); }

    // Meets the server at its next Meet step: false when it did not come.
    bool Meet()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const int meeting = ++m_testMeets;
        m_changed.notify_all();
        return m_changed.wait_for(lock, std::chrono::milliseconds(StepMs), [&] { return m_serverMeets >= meeting; });
    }

    // Waits for the script to end, stops the server: what it found wrong, "" when nothing.
    QString Finish()
    {
        m_finished = true;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_changed.wait_for(lock, std::chrono::milliseconds(2 * StepMs), [&] { return m_scriptDone; }))
                m_faults.push_back("the script did not end");
        }
        Stop();
        const std::lock_guard<std::mutex> lock(m_mutex);
        QStringList faults;
        for (const std::string& fault : m_faults)
            faults << QString::fromStdString(fault);
        return faults.join(QStringLiteral("; "));
    }

    // Connections accepted, those still waiting to be accepted included (after Finish()).
    int Connections() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_connections;
    }

private:
    void Stop()
    {
        m_stop = true;
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void Fault(std::string text)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_faults.push_back(std::move(text));
    }

    // Polls one descriptor in short slices until it is readable, the deadline or the stop.
    bool WaitReadable(int fd, Clock::time_point deadline)
    {
        while (!m_stop && Clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0)
                return true;
        }
        return false;
    }

    bool AcceptNext(Clock::time_point deadline)
    {
        while (WaitReadable(m_listener, deadline)) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                ++m_connections;
                m_connection = fd;
                m_accepted = true;
                return true;
            }
        }
        return false;
    }

    // Reads what is there into m_pending: false once the client has closed (or nothing came in time).
    bool ReadSome(Clock::time_point deadline)
    {
        if (!WaitReadable(m_connection, deadline))
            return false;
        char buffer[8192];
        const ssize_t count = ::recv(m_connection, buffer, sizeof buffer, 0);
        if (count <= 0) {
            m_peerClosed = true;
            return false;
        }
        m_pending.append(buffer, static_cast<std::size_t>(count));
        return true;
    }

    void CloseConnection()
    {
        if (m_connection < 0)
            return;
        // What the client sent and the script did not read is taken first: closing on unread bytes would
        // reset the connection instead of closing it.
        char buffer[8192];
        while (::recv(m_connection, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
        ::close(m_connection);
        m_connection = -1;
        m_pending.clear();
        m_peerClosed = false;
    }

    // One step: "" or what went wrong.
    std::string RunStep(const Step& step)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(StepMs);
        const bool needsConnection = step.kind != Step::Kind::Pause && step.kind != Step::Kind::Meet
                                     && step.kind != Step::Kind::Accept;
        if (needsConnection && m_connection < 0) {
            if (m_accepted)
                return "no connection (closed before)";
            if (!AcceptNext(deadline))
                return "no connection came";
        }
        switch (step.kind) {
        case Step::Kind::Expect:
            while (m_pending.size() < step.bytes.size() && ReadSome(deadline)) {
            }
            if (m_pending.compare(0, step.bytes.size(), step.bytes) != 0)
                return "expected " + Shown(step.bytes) + ", got " + Shown(m_pending)
                       + (m_peerClosed ? " and the close" : "");
            m_pending.erase(0, step.bytes.size());
            return {};
        case Step::Kind::Send:
            if (::send(m_connection, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL)
                != static_cast<ssize_t>(step.bytes.size()))
                return std::string("send failed: ") + std::strerror(errno);
            return {};
        case Step::Kind::Pause:
            std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
            return {};
        case Step::Kind::Meet: {
            // Everything sent is at the client's socket once the client's system has acknowledged it.
            int unacknowledged = 0;
            while (m_connection >= 0 && ::ioctl(m_connection, TIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0
                   && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::unique_lock<std::mutex> lock(m_mutex);
            const int meeting = ++m_serverMeets;
            m_changed.notify_all();
            if (!m_changed.wait_until(lock, deadline, [&] { return m_testMeets >= meeting || m_stop; }) || m_stop)
                return "the test did not come";
            return {};
        }
        case Step::Kind::Close:
            CloseConnection();
            return {};
        case Step::Kind::AwaitClose:
            while (ReadSome(deadline)) {
            }
            if (!m_pending.empty())
                return "unexpected bytes " + Shown(m_pending);
            if (!m_peerClosed)
                return "the client did not close";
            CloseConnection();
            return {};
        case Step::Kind::Accept:
            CloseConnection();
            return AcceptNext(deadline) ? std::string() : std::string("no connection came");
        }
        return "unknown step";
    }

    void Run()
    {
        for (std::size_t i = 0; i < m_script.size(); ++i) {
            const std::string fault = RunStep(m_script[i]);
            if (!fault.empty()) {
                Fault("step " + std::to_string(i + 1) + " (" + KindName(m_script[i].kind) + "): " + fault);
                CloseConnection();
                break;
            }
        }
        if (!m_pending.empty())
            Fault("bytes the script did not expect: " + Shown(m_pending));
        m_pending.clear();
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_scriptDone = true;
            m_changed.notify_all();
        }
        // Held until the stop: whatever the client sends now, nothing expects.
        while (!m_stop) {
            pollfd p[2] = {{m_listener, POLLIN, 0}, {m_connection, POLLIN, 0}};
            if (::poll(p, m_connection >= 0 ? 2 : 1, 20) <= 0)
                continue;
            if (p[0].revents)
                TakeStrayConnection();
            if (m_connection >= 0 && p[1].revents)
                TakeStrayBytes();
        }
        while (TakeStrayConnection()) {
        }
        if (m_connection >= 0)
            TakeStrayBytes();
        CloseConnection();
    }

    bool TakeStrayConnection()
    {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return false;
        ::close(fd);
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_connections;
        return true;
    }

    void TakeStrayBytes()
    {
        char buffer[8192];
        const ssize_t count = ::recv(m_connection, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count > 0)
            Fault("bytes after the script: " + Shown(std::string(buffer, static_cast<std::size_t>(count))));
        else if (count == 0)
            CloseConnection();
    }

    const Script m_script;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    bool m_finished = false; // the test's own

    // The server thread's own.
    int m_connection = -1;
    bool m_accepted = false;
    bool m_peerClosed = false;
    std::string m_pending; // from the client, not yet taken by a step

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_faults;
    int m_connections = 0;
    bool m_scriptDone = false;
    int m_serverMeets = 0;
    int m_testMeets = 0;
};

// ---- The library and its use ----

std::unique_ptr<PComm::NetworkSerial> Library(PComm::PortMap map)
{
    return std::make_unique<PComm::NetworkSerial>(std::make_unique<PComm::PosixSerial>(PComm::FixedPortMap(std::move(map))),
                                                  PComm::NetworkTimes{ConnectMs, AnswerMs});
}

std::unique_ptr<PComm::NetworkSerial> Library(const std::string& url)
{
    return Library(PComm::PortMap{{1, url}});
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

// ser2net's opening, and what the client says to it: its own requests, then DONT ECHO.
Script Ser2netOpen()
{
    return {Send(Wire(Ser2netOpening)), Expect(Wire(ClientStart) + Wire(DontEcho))};
}

// The line as ApplyTheLine sets it, received and confirmed.
Script LineConfirmed()
{
    return {Expect(LineRequest), Send(LineAnswers), Expect(FlowRequest), Send(FlowAnswer), Expect(DtrRtsOn)};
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
    // closed. The server receives exactly the client's requests and answers.
    void negotiatesTheOpen_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        const std::string opening = Wire(Ser2netOpening);
        QTest::newRow("ser2net 4.3") << Ser2netOpen() << int(PComm::SIO_OK) << "";
        QTest::newRow("ser2net's words in pieces")
            << InPieces(opening, {1, 8, 13}) + Script{Expect(Wire(ClientStart) + Wire(DontEcho))} << int(PComm::SIO_OK)
            << "";
        QTest::newRow("a server that waits to be asked")
            << Script{Expect(Wire(ClientStart)), Send(opening), Expect(Wire(DontEcho))} << int(PComm::SIO_OK) << "";
        QTest::newRow("a server that only answers")
            << Script{Expect(Wire(ClientStart)), Send(Wire("FF FD 00 FF FB 00 FF FD 03 FF FB 03 FF FD 2C"))}
            << int(PComm::SIO_OK) << "";
        QTest::newRow("DONT COM-PORT-OPTION")
            << Script{Expect(Wire(ClientStart)), Send(Wire("FF FD 00 FF FB 00 FF FD 03 FF FB 03 FF FE 2C"))}
            << int(PComm::SIO_BADPARM) << "设备服务器不支持 RFC 2217 串口控制 (原始 TCP 端口请用 tcp://)";
        QTest::newRow("silent: a raw port") << Script{Expect(Wire(ClientStart))} << int(PComm::SIO_BADPARM)
                                            << "设备服务器不支持 RFC 2217 串口控制 (原始 TCP 端口请用 tcp://)";
        QTest::newRow("no BINARY") << Script{Expect(Wire(ClientStart)), Send(Wire("FF FD 2C FF FD 03 FF FB 03 FF FE 00 FF FC 00"))}
                                   << int(PComm::SIO_BADPARM) << "设备服务器不传送 8 位数据";
    }
    void negotiatesTheOpen()
    {
        QFETCH(Script, script);
        QFETCH(int, code);
        QFETCH(QString, text);
        ScriptedServer server(script + Script{AwaitClose()});
        const auto library = Library(server.Url("rfc2217"));
        QCOMPARE(library->sio_open(1), code);
        QCOMPARE(ErrorText(*library), text);
        if (code == PComm::SIO_OK) {
            QCOMPARE(library->sio_close(1), int(PComm::SIO_OK));
        } else {
            char byte;
            QCOMPARE(library->sio_read(1, &byte, 1), int(PComm::SIO_NOTOPEN));
        }
        QCOMPARE(server.Finish(), QString());
    }

    // The line settings after a ser2net open: what the server receives, and what its answers mean. Either
    // way the port stays usable: the same settings, confirmed, are then taken.
    void setsTheLine_data()
    {
        QTest::addColumn<Script>("first"); // what the server does in the first ApplyLine
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        const auto line = [](const std::string& answers) { return Script{Expect(LineRequest), Send(answers)}; };
        const std::string outOfOrder = Sub("68 02") + Sub("67 01") + Sub("66 08") + Sub("65 00 00 25 80");
        const QString unconfirmed = QStringLiteral("设备服务器没有确认串口设置: ");

        QTest::newRow("confirmed") << LineConfirmed() << int(PComm::SIO_OK) << "";
        QTest::newRow("confirmed in another order, in pieces")
            << Script{Expect(LineRequest)} + InPieces(outOfOrder, {5, 12, 20, 31})
                   + Script{Expect(FlowRequest), Send(FlowAnswer), Expect(DtrRtsOn)}
            << int(PComm::SIO_OK) << "";
        QTest::newRow("another baud rate") << line(Sub("65 00 00 4B 00") + Sub("66 08") + Sub("67 01") + Sub("68 02"))
                                           << int(PComm::SIO_BADPARM) << "设备服务器没有采用这个波特率: 9600 → 19200";
        QTest::newRow("another data size") << line(Sub("65 00 00 25 80") + Sub("66 07") + Sub("67 01") + Sub("68 02"))
                                           << int(PComm::SIO_BADPARM) << "设备服务器没有采用这个数据位: 8 → 7";
        QTest::newRow("another parity") << line(Sub("65 00 00 25 80") + Sub("66 08") + Sub("67 03") + Sub("68 02"))
                                        << int(PComm::SIO_BADPARM) << "设备服务器没有采用这个校验方式: 1 → 3";
        QTest::newRow("another stop size") << line(Sub("65 00 00 25 80") + Sub("66 08") + Sub("67 01") + Sub("68 01"))
                                           << int(PComm::SIO_BADPARM) << "设备服务器没有采用这个停止位: 2 → 1";
        QTest::newRow("hardware flow control kept")
            << line(LineAnswers) + Script{Expect(FlowRequest), Send(Sub("69 03"))} << int(PComm::SIO_BADPARM)
            << "设备服务器没有采用这个流控方式: 1 → 3";
        QTest::newRow("no answer") << Script{Expect(LineRequest)} << int(PComm::SIO_IOERROR)
                                   << unconfirmed + "baud rate, data size, parity, stop size";
        QTest::newRow("half answered") << line(Sub("65 00 00 25 80") + Sub("66 08")) << int(PComm::SIO_IOERROR)
                                       << unconfirmed + "parity, stop size";
        QTest::newRow("flow control unanswered") << line(LineAnswers) + Script{Expect(FlowRequest)}
                                                 << int(PComm::SIO_IOERROR) << unconfirmed + "flow control";
        // The refusal belongs to the request that timed out, not to the next one.
        QTest::newRow("another baud rate, stop size unanswered")
            << line(Sub("65 00 00 4B 00") + Sub("66 08") + Sub("67 01")) << int(PComm::SIO_IOERROR)
            << unconfirmed + "stop size";
    }
    void setsTheLine()
    {
        QFETCH(Script, first);
        QFETCH(int, code);
        QFETCH(QString, text);
        ScriptedServer server(Ser2netOpen() + first + LineConfirmed() + Script{AwaitClose()});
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
        ScriptedServer server((telnet ? Ser2netOpen() + LineConfirmed() : Script{}) + Script{Expect(Bytes(onTheWire))} + reply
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
        const QByteArray deviceInUse = "Port's device already in use\r\n";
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
        QTest::newRow("rfc2217: in use") << "rfc2217" << Script{opening, Send(Bytes(deviceInUse)), Close()} << QByteArray()
                                         << int(PComm::SIO_INUSE) << "设备服务器的串口已被占用: Port's device already in use";
        QTest::newRow("rfc2217: no device") << "rfc2217" << Script{opening, Send(Bytes(noDevice)), Close()} << QByteArray()
                                            << int(PComm::SIO_BADPORT) << noDeviceText;
        QTest::newRow("rfc2217: closed without a word") << "rfc2217" << Script{Close()} << QByteArray()
                                                        << int(PComm::SIO_DEVICEGONE) << closedText;
        QTest::newRow("rfc2217: closed after the negotiation")
            << "rfc2217" << Ser2netOpen() + Script{Close()} << QByteArray() << int(PComm::SIO_DEVICEGONE) << closedText;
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
        const Script open = telnet ? Ser2netOpen() + LineConfirmed() : Script{};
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
        const auto library = Library(PComm::PortMap{{1, probed.Url("rfc2217")}, {2, opened.Url("tcp")}});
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
        ScriptedServer server(Ser2netOpen() + LineConfirmed()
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
        const PComm::PortMap map = {{1, "tcp://127.0.0.1:" + std::to_string(FreePort(AF_INET))},
                                    {2, "/nonexistent/ttyKT540"},
                                    {3, pty.slavePath().toStdString()}};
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
