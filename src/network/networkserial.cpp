/*
 * Drives serial ports that sit behind a TCP device server, either as a raw byte stream or with RFC
 * 2217 serial control. An open connects and queues the opening requests; setting changes are
 * recorded and sent by Ask and, where an answer matters, awaited by Settle. Bytes move only inside
 * calls on the port: Pump waits, sends and receives, and Take sorts what came into data, refusals
 * and answers. Each open port has one Connection that holds its socket, both byte queues and the
 * settings asked so far, so Establish can repeat a refused attempt from the start. After a
 * successful open, a connection that breaks is marked dropped but stays until sio_close.
 */
#include <network/networkserial.h>

#include <serial/logging.h>
#include <serial/portrouter.h>
#include <text/operatortext.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace PComm {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ReceiveChunk = 4096;
// What a server may say before it closes, kept for the operator's message.
constexpr std::size_t ServerWordsKept = 200;
// Data waiting to be read beyond this is dropped, as a serial driver's full buffer drops it.
constexpr std::size_t ReceivedKept = 1 << 16;
// How long a raw connection is watched for a refusal after it is made: a few round trips of this network.
constexpr int RefusalWatchMinMs = 10;
constexpr int RefusalWatchMaxMs = 500;
// What one pump of the open takes before it looks at its deadline and the stop check again, so that a
// server that floods holds nothing up.
constexpr std::size_t OpenPumpMost = 1 << 16;
// What a flush drains at most; whatever else arrives stays for the reader, who drains it as its own.
constexpr std::size_t FlushMost = 1 << 20;
// Negotiation answers that the server does not read wait up to this much; beyond it they are not kept,
// so that a server that floods requests without reading costs no memory. Requests and data always wait.
constexpr std::size_t AnswersKept = 1 << 14;
// The pauses before a device that the server keeps for a moment is asked again: short at first (it
// lets go within milliseconds), then longer, so that a port that stays busy is not asked too often.
constexpr auto FirstRetryPause = std::chrono::milliseconds(20);
constexpr auto LaterRetryPause = std::chrono::milliseconds(100);
constexpr auto QuickRetries = std::chrono::milliseconds(100);
// ser2net's words for a device that another of its ports holds (or held a moment ago).
constexpr const char* DeviceKeptWords = "device already in use";

// The operator's words; what follows ": " (an address, the server's or the system's words) stays as is.
const char* const UnknownHostText = KT540_TRANSLATE_NOOP("SerialLibrary", "找不到设备服务器");
const char* const ConnectionRefusedText = KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器拒绝连接");
const char* const NoConnectionText = KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器没有应答");
const char* const ConnectFailedText = KT540_TRANSLATE_NOOP("SerialLibrary", "无法连接设备服务器");
const char* const ServerBusyText = KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器的串口已被占用");
const char* const ServerNoDeviceText = KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器无法打开它的串口");
const char* const ServerClosedText = KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器断开了连接");
const char* const NoComPortText =
    KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器不支持 RFC 2217 串口控制 (原始 TCP 端口请用 tcp://)");
const char* const NoBinaryText = KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器不传送 8 位数据");
const char* const UnconfirmedText = KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器没有确认串口设置");
const char* const NetworkErrorText = KT540_TRANSLATE_NOOP("SerialLibrary", "网络错误");
const char* const FlowRefusedText = KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器的串口只能不用流控");
const char* const StoppedText = KT540_TRANSLATE_NOOP("SerialLibrary", "已停止等待设备服务器");

// A row decides more than the wording: Judge fails a request only for a refused setting that has
// one, and merely logs the others.
struct SettingWords
{
    Rfc2217::Setting setting;
    const char* text; // the operator's words for a server that set something else
};

// In the order they are asked: the first refused is told.

constexpr SettingWords RefusalRows[] = {
    {Rfc2217::Setting::BaudRate, KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器没有采用这个波特率")},
    {Rfc2217::Setting::DataSize, KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器没有采用这个数据位")},
    {Rfc2217::Setting::Parity, KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器没有采用这个校验方式")},
    {Rfc2217::Setting::StopSize, KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器没有采用这个停止位")},
    {Rfc2217::Setting::FlowControl, KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器没有采用这个流控方式")},
};

// Without data the colon is left out too, so the operator never sees a text that ends in ": ".
std::string Detail(const char* text, const std::string& data)
{
    return data.empty() ? std::string(text) : std::string(text) + ": " + data;
}

// A deadline that has passed gives 0, never a negative number; Pump takes 0 as "do not wait". The
// cast cuts off fractions, so the last part of a millisecond also counts as 0.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

std::string Lower(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for a negative value, which
    // a plain char above 0x7F can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The server's words as one printable line, or "" for bytes that are no text.
std::string Words(const std::string& bytes)
{
    std::string line;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r' || byte == '\n' || byte == '\t') {
            // A run of breaks and tabs becomes one space, and one at the start vanishes: "\r\nPort
            // busy\r\n" ends up as "Port busy".
            if (!line.empty() && line.back() != ' ')
                line += ' ';
        } else if (byte >= 0x20 && byte < 0x7F) {
            line += c;
        } else {
            // A single byte outside printable ASCII voids the whole text, so device data is not
            // shown to the operator as a message.
            return {};
        }
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// LineOf compares the masked parity bits with these rows; a bit pattern without a row makes the
// whole mode invalid.
constexpr std::pair<int, Rfc2217::Parity> ParityRows[] = {
    {LineMode::ParityNone, Rfc2217::Parity::None}, {LineMode::ParityOdd, Rfc2217::Parity::Odd},
    {LineMode::ParityEven, Rfc2217::Parity::Even}, {LineMode::ParityMark, Rfc2217::Parity::Mark},
    {LineMode::ParitySpace, Rfc2217::Parity::Space},
};

// Translates the library's baud code and mode bits. The data bits field counts up from 5, so a
// field value of 3 gives 5 + 3 = 8 bits. The result is empty for a code without a positive rate,
// for bits outside the three masks and for a parity without a row; callers turn that into
// SIO_BADPARM before anything is sent.
std::optional<Rfc2217::Line> LineOf(int baudCode, int mode)
{
    const long rate = RateOfCode(baudCode);
    if (rate <= 0 || (mode & ~(LineMode::DataBitsMask | LineMode::StopBitsMask | LineMode::ParityMask)) != 0)
        return std::nullopt;
    Rfc2217::Line line;
    line.baud = static_cast<std::uint32_t>(rate);
    line.dataSize = static_cast<std::uint8_t>(5 + (mode & LineMode::DataBitsMask));
    line.stopSize = (mode & LineMode::StopBitsMask) ? Rfc2217::StopSize::Two : Rfc2217::StopSize::One;
    for (const auto& [bits, parity] : ParityRows) {
        if ((mode & LineMode::ParityMask) == bits) {
            line.parity = parity;
            return line;
        }
    }
    return std::nullopt;
}

// The settings in words, one after the other.
std::string Joined(const std::vector<Rfc2217::Setting>& settings)
{
    std::string text;
    for (const Rfc2217::Setting setting : settings)
        text += (text.empty() ? "" : ", ") + std::string(Rfc2217::SettingName(setting));
    return text;
}

// A host with a colon in it is an IPv6 address and gets brackets, or its end would run into the
// port: "::1" with port 4001 becomes "[::1]:4001".
std::string WhereText(const PortAddress& address)
{
    const std::string port = std::to_string(address.tcpPort);
    return address.host.find(':') != std::string::npos ? "[" + address.host + "]:" + port : address.host + ":" + port;
}

} // namespace

// The map is read through m_source, not the parameter, which has been moved from by then. This
// needs m_source to be declared before m_map, since members are initialised in the order of their
// declaration.
NetworkSerial::NetworkSerial(PortMapSource source, NetworkTimes times)
    : m_source(std::move(source))
    , m_map(m_source())
    , m_times(times)
{
}

NetworkSerial::~NetworkSerial() = default;

// Empty both for a port that the map does not hold and for one that is not a network port.
std::optional<PortAddress> NetworkSerial::NetworkAddress(int port) const
{
    const auto entry = m_map.find(port);
    if (entry == m_map.end() || !IsNetwork(entry->second))
        return std::nullopt;
    return entry->second;
}

// Null when the port is not open. The pointer leads into m_open, so it must not be used once
// sio_close or a failed sio_open has erased the entry.
NetworkSerial::Connection* NetworkSerial::Open(int port)
{
    const auto it = m_open.find(port);
    return it != m_open.end() ? &it->second : nullptr;
}

// Returns the code unchanged so that callers can fail in one statement. The reason is kept apart
// from the connection, which lets lastErrorText still tell it after a failed open has erased that
// connection.
int NetworkSerial::Fail(int port, int code, std::string reason)
{
    qCDebug(lcSerial, "COM%d: %s", port, reason.c_str());
    m_errors[port] = std::move(reason);
    return code;
}

bool NetworkSerial::Stopped() const
{
    // Without a check set, nothing counts as stopped; calling an empty std::function would throw.
    return m_stop && m_stop();
}

int NetworkSerial::Stop(int port)
{
    return Fail(port, SIO_STOPPED, StoppedText);
}

void NetworkSerial::setStopCheck(std::function<bool()> stop)
{
    m_stop = std::move(stop);
}

// The entry goes into m_open before the connection is made, because the helpers work on it, and is
// taken out again on failure. For rfc2217 a success means only that the connection stands and its
// opening is queued: what the server thinks of it comes out in the first Settle. A raw connection
// is watched for a refusal here, as no negotiation follows that could show one.
int NetworkSerial::sio_open(int port)
{
    const std::optional<PortAddress> address = NetworkAddress(port);
    if (!address)
        return SIO_BADPORT;
    if (Open(port))
        return Fail(port, SIO_INUSE, Detail(ServerBusyText, PortAddressText(*address)));
    m_errors.erase(port);

    Connection& connection = m_open[port];
    connection.address = *address;
    // One limit for the whole opening phase, retries included. With 3000 ms to connect and 2000 ms
    // to answer, attempts and early settings share 5000 ms.
    connection.openEnds = Clock::now() + std::chrono::milliseconds(m_times.connectMs + m_times.answerMs);
    int result = Establish(port, connection);
    if (result == SIO_OK && !connection.telnet)
        result = WatchRawOpen(port, connection);
    if (result != SIO_OK)
        m_open.erase(port);
    return result;
}

// Used for the first attempt and for each retry, so everything that belongs to a single connection
// is reset here. The settings, openEnds and busySince are left alone: they belong to the open as a
// whole and carry over to the next attempt.
int NetworkSerial::Establish(int port, Connection& connection)
{
    // A new connection: whatever the last one carried or owed went with it.
    connection.socket.Close();
    connection.telnet.reset();
    connection.received.clear();
    connection.first.clear();
    connection.carried = 0;
    connection.outgoing.clear();
    connection.dropped = false;
    connection.dropCode = SIO_DEVICEGONE;
    connection.deviceKept = false;
    connection.refusals.clear();

    const std::string where = WhereText(connection.address);
    // A retry late in the open gets only the time that is left, not a full connect time again.
    const int connectMs = std::min(m_times.connectMs, RemainingMs(connection.openEnds));
    const Net::ConnectResult connected =
        connection.socket.Connect(connection.address.host, connection.address.tcpPort, connectMs, m_stop);
    if (connected != Net::ConnectResult::Connected)
        return ConnectFailure(port, connected, connection, where);
    qCDebug(lcSerial, "COM%d: connected to %s in %d ms", port, where.c_str(), connection.socket.ConnectMs());
    // The answers get a fresh period that starts once the connection stands, but never one beyond
    // the end of the open.
    connection.answersDue = std::min(Clock::now() + std::chrono::milliseconds(m_times.answerMs), connection.openEnds);
    if (connection.address.scheme != "rfc2217")
        return SIO_OK;

    // The opening and every setting asked so far, in one piece: their answers come back together.
    connection.telnet.emplace();
    // Start's bytes go first, then the settings in the order they were asked, so that a setting
    // asked twice ends at its latest value.
    std::string opening = connection.telnet->Start();
    for (const Setting& setting : connection.settings)
        opening += Request(*connection.telnet, setting);
    // On a new connection no setting has been answered yet, so Unconfirmed has to look from the
    // first one again.
    connection.settledSettings = 0;
    return Queue(port, connection, opening) ? SIO_OK : connection.dropCode;
}

// An unknown host or a refused connection is reported as a bad port, silence and other failures as
// an I/O error, and a stop keeps its own code.
int NetworkSerial::ConnectFailure(int port, Net::ConnectResult result, const Connection& connection, const std::string& where)
{
    switch (result) {
    case Net::ConnectResult::UnknownHost:
        return Fail(port, SIO_BADPORT,
                    Detail(UnknownHostText, connection.address.host + " (" + connection.socket.ErrorText() + ")"));
    case Net::ConnectResult::Refused:
        return Fail(port, SIO_BADPORT, Detail(ConnectionRefusedText, where));
    case Net::ConnectResult::TimedOut:
        return Fail(port, SIO_IOERROR, Detail(NoConnectionText, where));
    case Net::ConnectResult::Stopped:
        return Stop(port);
    case Net::ConnectResult::Connected:
    case Net::ConnectResult::Failed:
        break;
    }
    return Fail(port, SIO_IOERROR, Detail(ConnectFailedText, where + " (" + connection.socket.ErrorText() + ")"));
}

// A raw server can refuse only by sending some words and closing, or just by closing. So the
// connection is pumped for a short while: if it is still alive at the end, the open succeeds. Data
// that arrives meanwhile stays in received for the first read. After a successful retry the watch
// starts over on the new connection.
int NetworkSerial::WatchRawOpen(int port, Connection& connection)
{
    int result = SIO_OK;
    do {
        // The time grows with the measured connect time: 3 ms gives 2 * 3 + 10 = 16 ms, and from
        // 245 ms on the limit of 500 ms holds.
        const int watchMs = std::clamp(2 * connection.socket.ConnectMs() + RefusalWatchMinMs, RefusalWatchMinMs, RefusalWatchMaxMs);
        const Clock::time_point until = std::min(Clock::now() + std::chrono::milliseconds(watchMs), connection.openEnds);
        result = SIO_OK;
        while (result == SIO_OK && Clock::now() < until)
            result = Pump(port, connection, until, OpenPumpMost);
    } while (result != SIO_OK && TryAgain(port, connection, result));
    return result;
}

// Connects again only if the server said its device is already in use and nothing has been read or
// written yet. The code goes both ways: on true it is SIO_OK and the caller must wait or watch
// anew; on false it is what the caller should return. An attempt that fails within Establish
// itself ends the retries.
bool NetworkSerial::TryAgain(int port, Connection& connection, int& code)
{
    if (code != SIO_INUSE || !connection.deviceKept || !connection.opening)
        return false;
    const Clock::time_point now = Clock::now();
    // Set at the first refusal only, so that busyRetryMs limits all the retries together instead
    // of starting again with each.
    if (!connection.busySince)
        connection.busySince = now;
    const Clock::time_point until =
        std::min(*connection.busySince + std::chrono::milliseconds(m_times.busyRetryMs), connection.openEnds);
    if (now >= until)
        return false;
    // Within 100 ms of the first refusal the pause is 20 ms, afterwards 100 ms. The last pause is
    // cut short at the limit, which leaves one more attempt right at the end.
    const auto pause = now - *connection.busySince < QuickRetries ? FirstRetryPause : LaterRetryPause;
    qCDebug(lcSerial, "COM%d: the server keeps its device a moment longer; asking again", port);
    if (!Pause(std::min(now + pause, until))) {
        code = Stop(port);
        return false;
    }
    code = Establish(port, connection);
    return code == SIO_OK;
}

// Sleeps in slices of at most StopCheckMs so that a stop is noticed soon. False means stopped; the
// check comes before the time, so a stop wins even when the pause is already over.
bool NetworkSerial::Pause(Clock::time_point until) const
{
    for (;;) {
        if (Stopped())
            return false;
        const int left = RemainingMs(until);
        if (left == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, Net::StopCheckMs)));
    }
}

// Only builds the bytes and leaves the sending to the caller. Ask uses it for a new setting and
// Establish for repeating the old ones, so both put the same request on the wire.
std::string NetworkSerial::Request(Rfc2217::Client& telnet, const Setting& setting)
{
    switch (setting.kind) {
    case Setting::Kind::Line:
        return telnet.SetLine(setting.line);
    case Setting::Kind::NoFlowControl:
        return telnet.SetNoFlowControl();
    case Setting::Kind::Dtr:
        return telnet.SetDtr(setting.on);
    case Setting::Kind::Rts:
        return telnet.SetRts(setting.on);
    }
    return {};
}

// Needs an RFC 2217 connection; callers check telnet first. The setting is recorded even when the
// connection has dropped, because a retry sends the whole list again. A failed send is not
// reported here: Settle meets it as the drop code that Pump returns.
void NetworkSerial::Ask(int port, Connection& connection, const Setting& setting)
{
    connection.settings.push_back(setting);
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(m_times.answerMs);
    // Every request renews the waiting time. While the port is still opening, the end of the open
    // caps it.
    connection.answersDue = connection.opening ? std::min(due, connection.openEnds) : due;
    if (!connection.dropped)
        Queue(port, connection, Request(*connection.telnet, setting));
}

// True when waiting longer can bring nothing. Acceptance alone is not enough: the binary mode must
// be agreed and no request may be pending.
bool NetworkSerial::Settled(const Connection& connection)
{
    const Rfc2217::Client& telnet = *connection.telnet;
    if (telnet.ComPortState() == Rfc2217::Client::ComPort::Refused)
        return true; // nothing more will be answered
    return telnet.ComPortState() == Rfc2217::Client::ComPort::Accepted && telnet.Binary() && telnet.Pending() == 0;
}

// Running out of time is SIO_OK here as well; Judge then sees from the client's state what is
// still missing.
int NetworkSerial::AwaitSettled(int port, Connection& connection)
{
    while (!Settled(connection) && Clock::now() < connection.answersDue) {
        if (const int result = Pump(port, connection, connection.answersDue, OpenPumpMost); result != SIO_OK)
            return result;
    }
    return SIO_OK;
}

// A retry makes a new connection and repeats every setting, so the wait for answers has to start
// over too. Only a connection that lived through its wait is judged; otherwise the code of the
// failure is passed on.
int NetworkSerial::Settle(int port, Connection& connection)
{
    int result = AwaitSettled(port, connection);
    while (result != SIO_OK && TryAgain(port, connection, result))
        result = AwaitSettled(port, connection);
    return result == SIO_OK ? Judge(port, connection) : result;
}

// Checks from the most basic to the most detailed: serial control at all, then 8-bit data, then
// answers still missing, then values the server changed. Each later check means something only
// when the earlier ones have passed.
int NetworkSerial::Judge(int port, Connection& connection)
{
    Rfc2217::Client& telnet = *connection.telnet;
    // A raw port named rfc2217:// never answers; a server without the option says no. Either way the
    // connection is of no use.
    int result = SIO_OK;
    if (telnet.ComPortState() != Rfc2217::Client::ComPort::Accepted)
        result = Fail(port, SIO_BADPARM, NoComPortText);
    else if (!telnet.Binary())
        result = Fail(port, SIO_BADPARM, NoBinaryText);
    // The entry stays in m_open as dropped, so the caller still has to close the port, and reads
    // and writes until then fail.
    if (result != SIO_OK) {
        connection.socket.Close();
        connection.dropped = true;
        connection.dropCode = result;
        return result;
    }
    if (telnet.Pending() > 0) {
        // The names must be fetched before ForgetAwaited, which clears what they are taken from.
        // Unlike the cases above, this failure leaves the connection open for another try.
        const std::string awaited = Unconfirmed(connection);
        telnet.ForgetAwaited();
        // What the server did answer belongs to this request too: left here, it would fail the next one.
        connection.refusals.clear();
        connection.settledSettings = connection.settings.size();
        return Fail(port, SIO_IOERROR, Detail(UnconfirmedText, awaited));
    }
    connection.settledSettings = connection.settings.size();
    // Taken out before they are judged, so that a refusal is told once and does not fail the next
    // request as well.
    const std::vector<Rfc2217::Refusal> refusals = std::move(connection.refusals);
    connection.refusals.clear();
    // The table is the outer loop, so its order decides which refusal is told, whatever order the
    // answers came in. A baud rate of 115200 answered with 9600 ends the message with "115200 →
    // 9600".
    for (const SettingWords& row : RefusalRows) {
        for (const Rfc2217::Refusal& refusal : refusals) {
            if (refusal.setting == row.setting)
                return Fail(port, SIO_BADPARM, Detail(row.text, std::to_string(refusal.asked) + " → " + std::to_string(refusal.got)));
        }
    }
    // Only refusals of settings without a row get this far; they go to the log and do not fail the
    // request.
    for (const Rfc2217::Refusal& refusal : refusals)
        qCDebug(lcSerial, "COM%d: the server answered %s %u with %u", port, Rfc2217::SettingName(refusal.setting), refusal.asked,
                refusal.got);
    return SIO_OK;
}

// Names the unanswered settings of the earliest request that has any, starting behind those
// already judged. If the baud rate and the flow control asked after it are both missing, only the
// baud rate is named. When no request matches, everything awaited is listed.
std::string NetworkSerial::Unconfirmed(const Connection& connection)
{
    using Asked = Rfc2217::Setting;
    const std::vector<Asked> awaited = connection.telnet->AwaitedSettings();
    // One line request stands for four separate settings on the wire. DTR and RTS match nothing,
    // so they are never singled out as the request that failed.
    const auto asks = [](const Setting& setting, Asked asked) {
        if (setting.kind == Setting::Kind::Line)
            return asked == Asked::BaudRate || asked == Asked::DataSize || asked == Asked::Parity || asked == Asked::StopSize;
        return setting.kind == Setting::Kind::NoFlowControl && asked == Asked::FlowControl;
    };
    for (std::size_t i = connection.settledSettings; i < connection.settings.size(); ++i) {
        std::vector<Asked> unanswered;
        for (const Asked asked : awaited)
            if (asks(connection.settings[i], asked))
                unanswered.push_back(asked);
        if (!unanswered.empty())
            return Joined(unanswered);
    }
    return Joined(awaited);
}

// Picks the code from the server's own words, whatever their case. Words that match nothing, and
// no words at all, mean that the server simply closed.
int NetworkSerial::Refused(int port, const std::string& words)
{
    const std::string lower = Lower(words);
    if (lower.find("in use") != std::string::npos || lower.find("busy") != std::string::npos)
        return Fail(port, SIO_INUSE, Detail(ServerBusyText, words));
    if (lower.find("open failure") != std::string::npos || lower.find("no such") != std::string::npos)
        return Fail(port, SIO_BADPORT, Detail(ServerNoDeviceText, words));
    return Fail(port, SIO_DEVICEGONE, Detail(ServerClosedText, words));
}

// One turn of the connection: wait, send what is queued, take what has arrived, send again. A time
// already passed means no waiting at all. SIO_OK says only that the connection is alive, not that
// data came. When the server sends data and then closes, the drop code is returned although
// received holds that data, so readers must look there too.
int NetworkSerial::Pump(int port, Connection& connection, Clock::time_point until, std::size_t most)
{
    if (connection.dropped)
        return connection.dropCode;
    if (const int waitMs = RemainingMs(until); waitMs > 0) {
        // Writability is watched only while something is queued; an idle socket is nearly always
        // writable and would end every wait at once.
        const Net::WaitResult waited = connection.socket.Wait(true, !connection.outgoing.empty(), waitMs, m_stop);
        // A stop ends only the wait: the connection is not dropped and its queues stay as they
        // are.
        if (waited == Net::WaitResult::Stopped)
            return Stop(port);
        if (waited == Net::WaitResult::TimedOut)
            return SIO_OK;
    }
    if (!SendQueued(port, connection))
        return connection.dropCode;
    char chunk[ReceiveChunk];
    for (std::size_t taken = 0; taken < most;) {
        const int count = connection.socket.Receive(chunk, static_cast<int>(std::min<std::size_t>(ReceiveChunk, most - taken)));
        // Zero means nothing more is waiting right now; a negative count means that the connection
        // was closed or broke.
        if (count == 0)
            break;
        if (count < 0)
            return Drop(port, connection, count == Net::Socket::Error ? connection.socket.ErrorText() : std::string());
        Take(port, connection, chunk, count);
        taken += static_cast<std::size_t>(count);
    }
    // Taking the bytes may have queued negotiation answers, which leave now instead of waiting for
    // the next call.
    return SendQueued(port, connection) ? SIO_OK : connection.dropCode;
}

void NetworkSerial::Take(int port, Connection& connection, const char* bytes, int count)
{
    std::string data;
    if (connection.telnet) {
        connection.telnet->Receive(bytes, static_cast<std::size_t>(count), data);
        for (Rfc2217::Refusal& refusal : connection.telnet->TakeRefusals())
            connection.refusals.push_back(std::move(refusal));
        const std::string answers = connection.telnet->TakeOutput();
        // A batch is queued whole or not at all, so this limit does not cut one in the middle.
        if (connection.outgoing.size() + answers.size() <= AnswersKept) {
            connection.outgoing += answers;
        } else if (!connection.answersHeld) {
            connection.answersHeld = true;
            qCDebug(lcSerial, "COM%d: the server reads none of its answers; more are not kept", port);
        }
    } else {
        data.assign(bytes, static_cast<std::size_t>(count));
    }
    // With 65000 bytes waiting, 1000 new ones find room for 536; the other 464 are counted as
    // discarded. The inner minimum keeps the unsigned subtraction from wrapping around.
    const std::size_t room = ReceivedKept - std::min(ReceivedKept, connection.received.size());
    const std::size_t kept = std::min(room, data.size());
    connection.received.append(data, 0, kept);
    m_discarded[port] += static_cast<long long>(data.size() - kept);
    // Keeps the first 200 data bytes of the connection even after a read has taken them, since
    // Drop may need them as the server's words. With 150 carried, 50 of the next 100 bytes are
    // added.
    if (connection.carried < ServerWordsKept)
        connection.first.append(data, 0, std::min(ServerWordsKept - connection.carried, data.size()));
    connection.carried += data.size();
}

// False only when the connection is dropped; bytes that the socket does not take yet wait in the
// queue and still count as success.
bool NetworkSerial::Queue(int port, Connection& connection, const std::string& bytes)
{
    connection.outgoing += bytes;
    return SendQueued(port, connection);
}

// True does not mean that the queue is empty. When the socket takes nothing more, the rest stays
// in order for a later call, which is why sio_write checks the queue itself.
bool NetworkSerial::SendQueued(int port, Connection& connection)
{
    if (connection.dropped)
        return false;
    while (!connection.outgoing.empty()) {
        const int sent = connection.socket.SendSome(connection.outgoing.data(), connection.outgoing.size());
        if (sent == 0)
            return true;
        if (sent < 0) {
            // A reset or a broken pipe is the server's close, told by its words as a close is.
            Drop(port, connection, sent == Net::Socket::Error ? connection.socket.ErrorText() : std::string());
            return false;
        }
        connection.outgoing.erase(0, static_cast<std::size_t>(sent));
    }
    return true;
}

// Ends a connection and settles the code that later calls return. The network error is told only
// when the server left no readable words, since its words explain more. The reading is limited so
// that a server that keeps sending cannot hold this up.
int NetworkSerial::Drop(int port, Connection& connection, const std::string& networkError)
{
    // What the server said before it closed is still waiting to be read when a write found it closed.
    char chunk[ReceiveChunk];
    std::size_t taken = 0;
    for (int count = 0; !connection.dropped && taken < OpenPumpMost && (count = connection.socket.Receive(chunk, ReceiveChunk)) > 0;) {
        Take(port, connection, chunk, count);
        taken += static_cast<std::size_t>(count);
    }
    connection.dropped = true;
    // A server that refuses a raw port after the open's watch was read as data, or flushed: when all the
    // connection carried was a few words, they are its words all the same.
    const std::string& said = connection.carried <= ServerWordsKept ? connection.first : connection.received;
    const std::string words = Words(said).substr(0, ServerWordsKept);
    // TryAgain reads this mark: being busy in other words gives SIO_INUSE as well, but no retry.
    connection.deviceKept = Lower(words).find(DeviceKeptWords) != std::string::npos;
    if (words.empty() && !networkError.empty())
        connection.dropCode = Fail(port, SIO_DEVICEGONE, Detail(NetworkErrorText, networkError));
    else
        connection.dropCode = Refused(port, words);
    return connection.dropCode;
}

// From the first read or write on, TryAgain no longer reconnects: a new connection would clear
// received and break the caller's stream unnoticed. Later settings also stop being bound by the
// end of the open.
void NetworkSerial::InUse(Connection& connection)
{
    connection.opening = false;
}

// Erasing the entry ends the connection at once; bytes still queued for the server go with it. The
// last error and the count of discarded bytes are kept.
int NetworkSerial::sio_close(int port)
{
    if (!Open(port))
        return SIO_NOTOPEN;
    m_open.erase(port);
    return SIO_OK;
}

// Queues all four requests before it waits, so they cost one wait for answers instead of one each.
// The rate is recorded only once the server has accepted the line.
int NetworkSerial::applyLine(int port, int baudCode, int mode, int flow, int dtr, int rts)
{
    Connection* connection = Open(port);
    // With flow control asked (refused by this library) or without RFC 2217, one after the other.
    if (!connection || !connection->telnet || flow != 0)
        return SerialLibrary::applyLine(port, baudCode, mode, flow, dtr, rts);
    const std::optional<Rfc2217::Line> line = LineOf(baudCode, mode);
    if (!line)
        return Fail(port, SIO_BADPARM, LineModeRefusal(baudCode, mode));
    Ask(port, *connection, {Setting::Kind::Line, *line, false});
    Ask(port, *connection, {Setting::Kind::NoFlowControl, {}, false});
    Ask(port, *connection, {Setting::Kind::Dtr, {}, dtr != 0});
    Ask(port, *connection, {Setting::Kind::Rts, {}, rts != 0});
    const int result = Settle(port, *connection);
    if (result == SIO_OK)
        connection->rate = static_cast<long>(line->baud);
    return result;
}

// A raw connection has no way to pass the line on: the values are checked and the rate remembered,
// but nothing is sent. There sio_getbaud tells what was asked, not what the server's port runs at.
int NetworkSerial::sio_ioctl(int port, int baudCode, int mode)
{
    Connection* connection = Open(port);
    if (!connection)
        return SIO_NOTOPEN;
    const std::optional<Rfc2217::Line> line = LineOf(baudCode, mode);
    if (!line)
        return Fail(port, SIO_BADPARM, LineModeRefusal(baudCode, mode));
    if (connection->telnet) {
        Ask(port, *connection, {Setting::Kind::Line, *line, false});
        if (const int settled = Settle(port, *connection); settled != SIO_OK)
            return settled;
    }
    connection->rate = static_cast<long>(line->baud);
    return SIO_OK;
}

// On a raw connection every mode succeeds without effect; with RFC 2217 only mode 0, no flow
// control, is accepted.
int NetworkSerial::sio_flowctrl(int port, int mode)
{
    Connection* connection = Open(port);
    if (!connection)
        return SIO_NOTOPEN;
    if (!connection->telnet)
        return SIO_OK;
    if (mode != 0)
        return Fail(port, SIO_BADPARM, FlowRefusedText);
    Ask(port, *connection, {Setting::Kind::NoFlowControl, {}, false});
    return Settle(port, *connection);
}

int NetworkSerial::sio_DTR(int port, int mode)
{
    return SetModemLine(port, Setting::Kind::Dtr, mode != 0);
}

int NetworkSerial::sio_RTS(int port, int mode)
{
    return SetModemLine(port, Setting::Kind::Rts, mode != 0);
}

// Success means that the connection is still alive, not that the line has changed. On a raw
// connection nothing is sent.
int NetworkSerial::SetModemLine(int port, Setting::Kind line, bool on)
{
    Connection* connection = Open(port);
    if (!connection)
        return SIO_NOTOPEN;
    // Sent, never waited for: a server on a line without modem control does not answer.
    if (connection->telnet)
        Ask(port, *connection, {line, {}, on});
    return connection->dropped ? connection->dropCode : SIO_OK;
}

long NetworkSerial::sio_getbaud(int port)
{
    Connection* connection = Open(port);
    if (!connection)
        return SIO_NOTOPEN;
    return connection->rate;
}

// Does not wait: it returns what is there, and 0 means nothing yet. The socket is read only when
// received is empty. After a drop the bytes already received are still handed out; only then does
// the caller get SIO_DEVICEGONE, whatever the drop code was.
int NetworkSerial::sio_read(int port, char* buf, int len)
{
    Connection* connection = Open(port);
    if (!connection)
        return SIO_NOTOPEN;
    if (len <= 0)
        return 0;
    if (!buf)
        return SIO_BADPARM;
    InUse(*connection);
    // Taken only as far as there is room: the rest waits in the connection, and the server with it.
    if (connection->received.empty() && Pump(port, *connection, Clock::now(), ReceivedKept) != SIO_OK
        && connection->received.empty())
        return SIO_DEVICEGONE;
    const std::size_t count = std::min(connection->received.size(), static_cast<std::size_t>(len));
    std::memcpy(buf, connection->received.data(), count);
    connection->received.erase(0, count);
    return static_cast<int>(count);
}

// Returns len only when the socket has taken the whole request, otherwise the drop code; a partial
// count is never reported.
int NetworkSerial::sio_write(int port, const char* buf, int len)
{
    Connection* connection = Open(port);
    if (!connection)
        return SIO_NOTOPEN;
    if (len <= 0)
        return 0;
    if (!buf)
        return SIO_BADPARM;
    InUse(*connection);
    if (connection->dropped)
        return connection->dropCode;
    // Telnet reads the byte 0xFF as the start of a command, so data for an RFC 2217 server has to
    // pass through Escape; a raw server gets the bytes as they are.
    const auto size = static_cast<std::size_t>(len);
    // One write for the whole request (behind any answers still waiting), so it leaves in one segment.
    connection->outgoing += connection->telnet ? Rfc2217::Client::Escape(buf, size) : std::string(buf, size);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(connection->writeTimeoutMs);
    while (SendQueued(port, *connection) && !connection->outgoing.empty()) {
        if (connection->socket.Wait(false, true, RemainingMs(deadline)) != Net::WaitResult::Ready) {
            // Part of the request may have left already, so the stream cannot simply go on: the
            // connection is given up and the rest is not sent.
            Drop(port, *connection, "the connection took nothing in time");
            break;
        }
    }
    return connection->dropped ? connection->dropCode : len;
}

// Func 1 concerns the sending side only, 2 both sides, and any other value the receiving side. For
// func 1 a raw connection has nothing to do.
int NetworkSerial::sio_flush(int port, int func)
{
    Connection* connection = Open(port);
    if (!connection)
        return SIO_NOTOPEN;
    if (func == 1) {
        if (connection->telnet && !Queue(port, *connection, connection->telnet->PurgeData(Rfc2217::Purge::Transmit)))
            return connection->dropCode;
        return SIO_OK;
    }
    // The server empties its buffer of what the line sent; whatever was already on its way is drained here.
    if (connection->telnet) {
        const auto which = func == 2 ? Rfc2217::Purge::Both : Rfc2217::Purge::Receive;
        if (!Queue(port, *connection, connection->telnet->PurgeData(which)))
            return connection->dropCode;
    }
    // Does not wait, so it drains only what has already arrived, up to FlushMost. Take has counted
    // whatever found no room in received, and the next line adds what did, so each dropped byte is
    // counted once.
    const bool alive = Pump(port, *connection, Clock::now(), FlushMost) == SIO_OK;
    m_discarded[port] += static_cast<long long>(connection->received.size());
    connection->received.clear();
    return alive ? SIO_OK : SIO_DEVICEGONE;
}

int NetworkSerial::sio_GetWriteTimeouts(int port, std::uint32_t* totalTimeoutMs)
{
    Connection* connection = Open(port);
    if (!connection)
        return SIO_NOTOPEN;
    if (!totalTimeoutMs)
        return SIO_BADPARM;
    *totalTimeoutMs = connection->writeTimeoutMs;
    return SIO_OK;
}

int NetworkSerial::sio_SetWriteTimeouts(int port, std::uint32_t totalTimeoutMs)
{
    Connection* connection = Open(port);
    if (!connection)
        return SIO_NOTOPEN;
    // Applies from the next sio_write, which works out its deadline when it starts.
    connection->writeTimeoutMs = totalTimeoutMs;
    return SIO_OK;
}

// Counts for the port, not for one connection: it covers both overflow and flushed data and goes
// on across a close and a new open.
long long NetworkSerial::discardedBytes(int port) const
{
    const auto it = m_discarded.find(port);
    return it != m_discarded.end() ? it->second : 0;
}

// Makes no connection: SIO_OK says only that this object does not have the port open, and another
// client may still hold it. The holder is given as 0, and the pointer must not be null.
int NetworkSerial::sio_probe(int port, long* holderPid)
{
    *holderPid = 0;
    if (!NetworkAddress(port))
        return SIO_BADPORT;
    return Open(port) ? SIO_INUSE : SIO_OK;
}

// Open connections keep their own copy of the address, so they go on working even if their port
// has moved or gone from the new map.
void NetworkSerial::refreshPorts()
{
    m_map = m_source();
}

std::string NetworkSerial::deviceName(int port) const
{
    const std::optional<PortAddress> address = NetworkAddress(port);
    return address ? PortAddressText(*address) : std::string();
}

std::optional<PortAddress> NetworkSerial::portAddress(int port) const
{
    return NetworkAddress(port);
}

// A later success does not clear the text; only a new sio_open does. It therefore has a meaning
// only right after a call that failed.
std::string NetworkSerial::lastErrorText(int port) const
{
    const auto it = m_errors.find(port);
    return it != m_errors.end() ? it->second : std::string();
}

std::unique_ptr<SerialLibrary> MakeNetworkLibrary(PortMapSource source)
{
    return std::make_unique<NetworkSerial>(std::move(source));
}

} // namespace PComm
