/*
 * Serves the serial calls for ports whose device name is a network address and passes other ports
 * on to m_local. sio_open connects, negotiates RFC 2217 or watches a raw connection, and leaves
 * the connection in m_open, where later calls find it until sio_close. Nothing is received in the
 * background: bytes arrive when a call runs Pump, which hands them to Take for buffering. A lost
 * connection goes through Drop, which fixes one result code and keeps the entry, so unread data
 * can still be fetched. Fail records the reason that lastErrorText returns.
 */
#include <serial/networkserial.h>

#include <protocol/operatortext.h>
#include <serial/logging.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <utility>

namespace PComm {

namespace {

using Clock = std::chrono::steady_clock;

// Also Pump's sign that the socket is drained: a read that returns less than this ends its loop.
constexpr int ReceiveChunk = 4096;
// What a server may say before it closes, kept for the operator's message.
constexpr std::size_t ServerWordsKept = 200;
// Data waiting to be read beyond this is dropped, as a serial driver's full buffer drops it.
constexpr std::size_t ReceivedKept = 1 << 16;
// How long a raw connection is watched for a refusal after it is made: a few round trips of this network.
constexpr int RefusalWatchMinMs = 10;
constexpr int RefusalWatchMaxMs = 500;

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

struct SettingWords
{
    const char* setting; // as the RFC 2217 client names it
    const char* text;    // the operator's words for a server that set something else
};

// AwaitAnswers looks up the setting by its exact text, so these names must match the client's; a
// name without a row is only logged, not reported as an error.
constexpr SettingWords RefusalRows[] = {
    {"baud rate", KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器没有采用这个波特率")},
    {"data size", KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器没有采用这个数据位")},
    {"parity", KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器没有采用这个校验方式")},
    {"stop size", KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器没有采用这个停止位")},
    {"flow control", KT540_TRANSLATE_NOOP("SerialLibrary", "设备服务器没有采用这个流控方式")},
};

// Joins as "text: data", or gives the text alone when there is no data, so no message ends in a
// bare colon.
std::string Detail(const char* text, const std::string& data)
{
    return data.empty() ? std::string(text) : std::string(text) + ": " + data;
}

// Never negative, and 0 in the last fraction of a millisecond; the waiting loops take 0 as the
// end.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

std::string Lower(std::string text)
{
    // The unsigned parameter matters: std::tolower is undefined for the negative values a plain
    // char may have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The server's words as one printable line, or "" for bytes that are no text.
std::string Words(const std::string& bytes)
{
    // "Port in use\r\n" becomes "Port in use": the first break adds a space, the second adds none
    // after it, and the trailing space is trimmed. One byte outside printable ASCII empties the
    // whole result, so binary data is not shown as a message.
    std::string line;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\r' || byte == '\n' || byte == '\t') {
            if (!line.empty() && line.back() != ' ')
                line += ' ';
        } else if (byte >= 0x20 && byte < 0x7F) {
            line += c;
        } else {
            return {};
        }
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

constexpr std::pair<int, Rfc2217::Parity> ParityRows[] = {
    {LineMode::ParityNone, Rfc2217::Parity::None}, {LineMode::ParityOdd, Rfc2217::Parity::Odd},
    {LineMode::ParityEven, Rfc2217::Parity::Even}, {LineMode::ParityMark, Rfc2217::Parity::Mark},
    {LineMode::ParitySpace, Rfc2217::Parity::Space},
};

// Gives nothing when the baud code has no rate, when the mode has bits outside the three masks, or
// when its parity bits match no row. The caller then refuses the setting before anything is sent.
std::optional<Rfc2217::Line> LineOf(int baudCode, int mode)
{
    const long rate = RateOfCode(baudCode);
    if (rate <= 0 || (mode & ~(LineMode::DataBitsMask | LineMode::StopBitsMask | LineMode::ParityMask)) != 0)
        return std::nullopt;
    Rfc2217::Line line;
    line.baud = static_cast<std::uint32_t>(rate);
    // The data-bits field counts up from 5, so a field of 3 means 8 data bits.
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

} // namespace

// Takes ownership of the local library, which must not be null: it is used for device names even
// on network ports.
NetworkSerial::NetworkSerial(std::unique_ptr<SerialLibrary> local, NetworkTimes times)
    : m_local(std::move(local))
    , m_times(times)
{
}

NetworkSerial::~NetworkSerial() = default;

// Asks for the name anew each time, so the answer follows the local library's present list. Calls
// on an open port go by m_open instead.
std::optional<PortAddress> NetworkSerial::NetworkAddress(int port) const
{
    return NetworkPortOf(m_local->deviceName(port));
}

// The pointer is good until the port's entry is erased. A dropped connection is still found here,
// since only sio_close or a failed open removes it.
NetworkSerial::Connection* NetworkSerial::Open(int port)
{
    const auto it = m_open.find(port);
    return it != m_open.end() ? &it->second : nullptr;
}

int NetworkSerial::Fail(int port, int code, std::string reason)
{
    // Logged before the next line moves the text away.
    qCDebug(lcSerial, "COM%d: %s", port, reason.c_str());
    m_errors[port] = std::move(reason);
    return code;
}

int NetworkSerial::sio_open(int port)
{
    const std::optional<PortAddress> address = NetworkAddress(port);
    if (!address)
        return m_local->sio_open(port);
    // The existing connection is left untouched. A dropped one also counts as in use until
    // sio_close is called.
    if (Open(port))
        return Fail(port, SIO_INUSE, Detail(ServerBusyText, PortAddressText(*address)));
    // Forgets an earlier failure, so that lastErrorText is empty after a successful open.
    m_errors.erase(port);

    Connection connection;
    connection.address = *address;
    // An IPv6 host has colons of its own and is bracketed to set the port apart: "[::1]:4001", but
    // "server:4001".
    const std::string where = address->host.find(':') != std::string::npos
                                  ? "[" + address->host + "]:" + std::to_string(address->tcpPort)
                                  : address->host + ":" + std::to_string(address->tcpPort);
    // An unknown host and a refusal count as a bad port, silence and other failures as an I/O
    // error. These returns leave m_open alone; the local connection closes itself.
    switch (connection.socket.Connect(address->host, address->tcpPort, m_times.connectMs)) {
    case Net::ConnectResult::Connected:
        break;
    case Net::ConnectResult::UnknownHost:
        return Fail(port, SIO_BADPORT, Detail(UnknownHostText, address->host + " (" + connection.socket.ErrorText() + ")"));
    case Net::ConnectResult::Refused:
        return Fail(port, SIO_BADPORT, Detail(ConnectionRefusedText, where));
    case Net::ConnectResult::TimedOut:
        return Fail(port, SIO_IOERROR, Detail(NoConnectionText, where));
    case Net::ConnectResult::Failed:
        return Fail(port, SIO_IOERROR, Detail(ConnectFailedText, where + " (" + connection.socket.ErrorText() + ")"));
    }
    qCDebug(lcSerial, "COM%d: connected to %s in %d ms", port, where.c_str(), connection.socket.ConnectMs());

    // From here the entry in the map is the live one and the local object is moved from, so a
    // failure below has to erase the entry again.
    Connection& open = m_open[port] = std::move(connection);
    int result = SIO_OK;
    if (open.address.scheme == "rfc2217") {
        open.telnet.emplace();
        result = SendRaw(port, open, open.telnet->Start());
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_times.answerMs);
        // A refusal settles the matter at once; an acceptance only together with binary mode.
        // Silence settles nothing and runs into the deadline.
        const auto settled = [&open] {
            return open.telnet->ComPortState() == Rfc2217::Client::ComPort::Refused
                   || (open.telnet->ComPortState() == Rfc2217::Client::ComPort::Accepted && open.telnet->Binary());
        };
        while (result == SIO_OK && !settled() && RemainingMs(deadline) > 0) {
            // Pump returns as soon as something has arrived, so the state is tested again after
            // each piece. When it returns false, Drop has already set dropCode.
            if (!Pump(port, open, RemainingMs(deadline)))
                result = open.dropCode;
        }
        // A raw port named rfc2217:// never answers; a server without the option says no.
        if (result == SIO_OK && open.telnet->ComPortState() != Rfc2217::Client::ComPort::Accepted)
            result = Fail(port, SIO_BADPARM, NoComPortText);
        // Reached only when port control was accepted. Without binary mode Telnet does not promise
        // to carry all eight bits of a byte.
        if (result == SIO_OK && !open.telnet->Binary())
            result = Fail(port, SIO_BADPARM, NoBinaryText);
    } else {
        // A server that cannot give its port says so at once and closes: watched for a few round trips.
        const int watchMs = std::clamp(2 * open.socket.ConnectMs() + RefusalWatchMinMs, RefusalWatchMinMs, RefusalWatchMaxMs);
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(watchMs);
        // Arriving data does not end the watch; it stays buffered for the first sio_read.
        while (result == SIO_OK && RemainingMs(deadline) > 0) {
            if (!Pump(port, open, RemainingMs(deadline)))
                result = open.dropCode;
        }
    }
    if (result != SIO_OK) {
        // Erasing closes the socket and leaves the reference dangling, so only the copied result
        // is used afterwards. The reason remains in m_errors.
        m_open.erase(port);
        return result;
    }
    return SIO_OK;
}

// Sorts a server's parting words into a result code by looking for known phrases, whatever their
// case. "Port already in use" gives SIO_INUSE; no words, or unknown ones, give SIO_DEVICEGONE.
int NetworkSerial::Refused(int port, const std::string& words)
{
    const std::string lower = Lower(words);
    if (lower.find("in use") != std::string::npos || lower.find("busy") != std::string::npos)
        return Fail(port, SIO_INUSE, Detail(ServerBusyText, words));
    if (lower.find("open failure") != std::string::npos || lower.find("no such") != std::string::npos)
        return Fail(port, SIO_BADPORT, Detail(ServerNoDeviceText, words));
    return Fail(port, SIO_DEVICEGONE, Detail(ServerClosedText, words));
}

// True means that the connection is alive, not that data came: a wait that ends with nothing is
// true as well. With waitMs 0 the poll is skipped and the socket is read directly.
bool NetworkSerial::Pump(int port, Connection& connection, int waitMs)
{
    if (connection.dropped)
        return false;
    if (waitMs > 0 && !connection.socket.WaitReadable(waitMs))
        return true;
    char chunk[ReceiveChunk];
    for (;;) {
        const int count = connection.socket.Receive(chunk, ReceiveChunk);
        if (count == 0)
            return true;
        if (count < 0) {
            // A close passes no error text, so that Drop reports it as the server's doing and not
            // as a network error.
            Drop(port, connection, count == Net::Socket::Error ? connection.socket.ErrorText() : std::string());
            return false;
        }
        Take(connection, chunk, count);
        // An answer that cannot be sent is a connection that is closing: the next read says how.
        if (connection.telnet) {
            // Reading Telnet data can call for a reply; it is sent after each chunk, since nothing
            // else here would send it.
            const std::string answer = connection.telnet->TakeOutput();
            if (!answer.empty())
                (void)connection.socket.Send(answer.data(), answer.size(), static_cast<int>(connection.writeTimeoutMs));
        }
        // 5000 waiting bytes are read as 4096 and then 904, and the short read ends the loop
        // without another call.
        if (count < ReceiveChunk)
            return true;
    }
}

void NetworkSerial::Take(Connection& connection, const char* bytes, int count)
{
    std::string data;
    if (connection.telnet) {
        // The client separates protocol from payload, and only the payload lands in data. Refused
        // settings are set aside for AwaitAnswers.
        connection.telnet->Receive(bytes, static_cast<std::size_t>(count), data);
        for (Rfc2217::Refusal& refusal : connection.telnet->TakeRefusals())
            connection.refusals.push_back(std::move(refusal));
    } else {
        data.assign(bytes, static_cast<std::size_t>(count));
    }
    // With 65000 bytes held there is room for 536, so of 1000 new bytes the last 464 are lost. The
    // inner min keeps the unsigned subtraction from wrapping.
    const std::size_t room = ReceivedKept - std::min(ReceivedKept, connection.received.size());
    connection.received.append(data, 0, std::min(room, data.size()));
    if (connection.carried < ServerWordsKept)
        connection.first.append(data, 0, std::min(ServerWordsKept - connection.carried, data.size()));
    // Counts all payload, including what found no room, and is raised only after the test above
    // has used the old value. With 150 carried and 100 new bytes, 50 more go into first and the
    // count becomes 250.
    connection.carried += data.size();
}

int NetworkSerial::Drop(int port, Connection& connection, const std::string& networkError)
{
    // What the server said before it closed is still waiting to be read when a write found it closed.
    char chunk[ReceiveChunk];
    // Stops at the first result that is not data. A connection already dropped is not read again.
    for (int count = 0; !connection.dropped && (count = connection.socket.Receive(chunk, ReceiveChunk)) > 0;)
        Take(connection, chunk, count);
    // From now on Pump and SendRaw return at once without touching the socket.
    connection.dropped = true;
    // A server that refuses a raw port after the open's watch was read as data, or flushed: when all the
    // connection carried was a few words, they are its words all the same.
    const std::string& said = connection.carried <= ServerWordsKept ? connection.first : connection.received;
    // After more than 200 bytes only the unread data is searched for words. Words found here win
    // over the network error, because they tell more about the cause.
    const std::string words = Words(said).substr(0, ServerWordsKept);
    if (words.empty() && !networkError.empty())
        connection.dropCode = Fail(port, SIO_DEVICEGONE, Detail(NetworkErrorText, networkError));
    else
        connection.dropCode = Refused(port, words);
    return connection.dropCode;
}

// A dropped connection answers with the code stored by Drop, so later calls report the same cause.
// A failed send drops the connection, a write time-out included.
int NetworkSerial::SendRaw(int port, Connection& connection, const std::string& bytes)
{
    if (connection.dropped)
        return connection.dropCode;
    if (connection.socket.Send(bytes.data(), bytes.size(), static_cast<int>(connection.writeTimeoutMs)))
        return SIO_OK;
    return Drop(port, connection, connection.socket.ErrorText());
}

// Needs a connection with a Telnet client. Waits until the sent settings are answered, then turns
// the first refusal that has operator's words into an error.
int NetworkSerial::AwaitAnswers(int port, Connection& connection)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_times.answerMs);
    while (connection.telnet->Pending() > 0) {
        if (RemainingMs(deadline) == 0) {
            // Lists the unanswered settings for the message, as in "baud rate, parity".
            std::string awaited;
            for (const std::string& setting : connection.telnet->AwaitedSettings())
                awaited += (awaited.empty() ? "" : ", ") + setting;
            connection.telnet->ForgetAwaited();
            // What the server did answer belongs to this request too: left here, it would fail the next one.
            connection.refusals.clear();
            return Fail(port, SIO_IOERROR, Detail(UnconfirmedText, awaited));
        }
        if (!Pump(port, connection, RemainingMs(deadline)))
            return connection.dropCode;
    }
    // Taken out before the loop, which may return early; a refusal left behind would be blamed on
    // the next request.
    std::vector<Rfc2217::Refusal> refusals = std::move(connection.refusals);
    connection.refusals.clear();
    for (const Rfc2217::Refusal& refusal : refusals) {
        for (const SettingWords& row : RefusalRows) {
            // The message shows the asked and the received value, such as "115200 → 9600".
            if (refusal.setting == row.setting)
                return Fail(port, SIO_BADPARM, Detail(row.text, std::to_string(refusal.asked) + " → " + std::to_string(refusal.got)));
        }
        qCDebug(lcSerial, "COM%d: the server answered %s %u with %u", port, refusal.setting.c_str(), refusal.asked, refusal.got);
    }
    return SIO_OK;
}

int NetworkSerial::sio_close(int port)
{
    // Without an entry in m_open the call goes to the local library, even if the port's name is a
    // network address.
    if (!Open(port))
        return m_local->sio_close(port);
    // Closes the socket through its destructor; the last error text is kept.
    m_open.erase(port);
    return SIO_OK;
}

int NetworkSerial::sio_ioctl(int port, int baudCode, int mode)
{
    Connection* connection = Open(port);
    if (!connection)
        return m_local->sio_ioctl(port, baudCode, mode);
    // Checked for raw connections too, so an impossible setting is refused there although nothing
    // would be sent.
    const std::optional<Rfc2217::Line> line = LineOf(baudCode, mode);
    if (!line)
        return Fail(port, SIO_BADPARM, LineModeRefusal(baudCode, mode));
    if (connection->telnet) {
        if (const int sent = SendRaw(port, *connection, connection->telnet->SetLine(*line)); sent != SIO_OK)
            return sent;
        if (const int answered = AwaitAnswers(port, *connection); answered != SIO_OK)
            return answered;
    }
    // Stored only after the server has confirmed, so that sio_getbaud does not report a rate it
    // turned down. A raw connection has no way to set the line and just remembers the rate.
    connection->rate = static_cast<long>(line->baud);
    return SIO_OK;
}

int NetworkSerial::sio_flowctrl(int port, int mode)
{
    Connection* connection = Open(port);
    if (!connection)
        return m_local->sio_flowctrl(port, mode);
    // A raw connection cannot control the flow, so any mode is accepted without effect.
    if (!connection->telnet)
        return SIO_OK;
    // Over RFC 2217 only mode 0, no flow control, can be asked for; others are refused before
    // sending.
    if (mode != 0)
        return Fail(port, SIO_BADPARM, FlowRefusedText);
    if (const int sent = SendRaw(port, *connection, connection->telnet->SetNoFlowControl()); sent != SIO_OK)
        return sent;
    return AwaitAnswers(port, *connection);
}

int NetworkSerial::sio_DTR(int port, int mode)
{
    Connection* connection = Open(port);
    if (!connection)
        return m_local->sio_DTR(port, mode);
    // Sent, never waited for: a server on a line without modem control does not answer.
    return connection->telnet ? SendRaw(port, *connection, connection->telnet->SetDtr(mode != 0)) : SIO_OK;
}

int NetworkSerial::sio_RTS(int port, int mode)
{
    Connection* connection = Open(port);
    if (!connection)
        return m_local->sio_RTS(port, mode);
    // As with DTR, success means sent, not confirmed, and a raw connection reports success without
    // sending.
    return connection->telnet ? SendRaw(port, *connection, connection->telnet->SetRts(mode != 0)) : SIO_OK;
}

long NetworkSerial::sio_getbaud(int port)
{
    Connection* connection = Open(port);
    if (!connection)
        return m_local->sio_getbaud(port);
    // The rate last accepted by sio_ioctl, not one asked from the server.
    return connection->rate;
}

int NetworkSerial::sio_read(int port, char* buf, int len)
{
    Connection* connection = Open(port);
    if (!connection)
        return m_local->sio_read(port, buf, len);
    if (len <= 0)
        return 0;
    if (!buf)
        return SIO_BADPARM;
    // Buffered bytes are handed out without touching the socket. The buffer is tested again after
    // a failed Pump because Drop may just have saved the server's last bytes; the loss is reported
    // once these are read. No data on a live connection gives 0.
    if (connection->received.empty() && !Pump(port, *connection, 0) && connection->received.empty())
        return SIO_DEVICEGONE;
    const std::size_t count = std::min(connection->received.size(), static_cast<std::size_t>(len));
    std::memcpy(buf, connection->received.data(), count);
    // The rest waits for the next call: with 100 bytes buffered and len 40, 60 remain.
    connection->received.erase(0, count);
    return static_cast<int>(count);
}

int NetworkSerial::sio_write(int port, const char* buf, int len)
{
    Connection* connection = Open(port);
    if (!connection)
        return m_local->sio_write(port, buf, len);
    if (len <= 0)
        return 0;
    if (!buf)
        return SIO_BADPARM;
    const auto size = static_cast<std::size_t>(len);
    // One write for the whole request, so it leaves in one segment.
    const int sent = SendRaw(port, *connection, connection->telnet ? Rfc2217::Client::Escape(buf, size) : std::string(buf, size));
    // Reports the caller's length, not the escaped one: 10 bytes with one 0xFF go out as 11 and
    // return 10. There is no partial count, only all or an error code.
    return sent == SIO_OK ? len : sent;
}

int NetworkSerial::sio_flush(int port, int func)
{
    Connection* connection = Open(port);
    if (!connection)
        return m_local->sio_flush(port, func);
    // Emptying the transmit side leaves received data alone. A raw connection keeps no unsent
    // bytes here, so there is nothing to do.
    if (func == 1)
        return connection->telnet ? SendRaw(port, *connection, connection->telnet->PurgeData(Rfc2217::Purge::Transmit)) : SIO_OK;
    // The server empties its buffer of what the line sent; whatever was already on its way is drained here.
    if (connection->telnet) {
        // 2 empties both directions; any other value that gets here empties the receive side.
        const auto which = func == 2 ? Rfc2217::Purge::Both : Rfc2217::Purge::Receive;
        if (const int sent = SendRaw(port, *connection, connection->telnet->PurgeData(which)); sent != SIO_OK)
            return sent;
    }
    // The socket is drained before the buffer is cleared; the other way round, old bytes would
    // turn up in the next read. If the server has closed, the caller learns it here.
    const bool alive = Pump(port, *connection, 0);
    connection->received.clear();
    return alive ? SIO_OK : SIO_DEVICEGONE;
}

int NetworkSerial::sio_GetWriteTimeouts(int port, std::uint32_t* totalTimeoutMs)
{
    Connection* connection = Open(port);
    if (!connection)
        return m_local->sio_GetWriteTimeouts(port, totalTimeoutMs);
    if (!totalTimeoutMs)
        return SIO_BADPARM;
    *totalTimeoutMs = connection->writeTimeoutMs;
    return SIO_OK;
}

int NetworkSerial::sio_SetWriteTimeouts(int port, std::uint32_t totalTimeoutMs)
{
    Connection* connection = Open(port);
    if (!connection)
        return m_local->sio_SetWriteTimeouts(port, totalTimeoutMs);
    // Applies from the next send on, including the protocol replies sent by Pump.
    connection->writeTimeoutMs = totalTimeoutMs;
    return SIO_OK;
}

int NetworkSerial::sio_probe(int port, long* holderPid)
{
    if (!NetworkAddress(port))
        return m_local->sio_probe(port, holderPid);
    *holderPid = 0;
    // Knows only this object's own connections and contacts no server, so a port held by someone
    // else shows up in sio_open. The holder is given as 0.
    return Open(port) ? SIO_INUSE : SIO_OK;
}

void NetworkSerial::refreshPorts()
{
    // Open connections are not affected, as m_open is keyed by port number.
    m_local->refreshPorts();
}

std::string NetworkSerial::deviceName(int port) const
{
    return m_local->deviceName(port);
}

std::string NetworkSerial::lastErrorText(int port) const
{
    // A port still open here keeps its own error text even if its name is no longer a network
    // address. A network port that failed to open is not in m_open, so its name decides.
    if (!NetworkAddress(port) && m_open.count(port) == 0)
        return m_local->lastErrorText(port);
    const auto it = m_errors.find(port);
    // Empty when no failure is recorded since the last sio_open began.
    return it != m_errors.end() ? it->second : std::string();
}

} // namespace PComm
