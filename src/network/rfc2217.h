#pragma once
// The client side of RFC 2217 (Telnet Com Port Control) as a state machine: bytes from the server in, data
// bytes and the answers owed to the server out, requests built as bytes. No socket, no clock, no Qt: the
// caller reads and writes the connection, keeps the time and decides what a refusal or a silence means.
//
// A session, as the network port uses it:
//   write Start(), then SetLine(...), SetNoFlowControl(), SetDtr/SetRts, PurgeData(...) as needed;
//   on every read: Receive(bytes, size, data) gives the data bytes; then write TakeOutput() if not empty;
//   until Pending() is 0 (or the caller's time is up: ForgetAwaited()), then read TakeRefusals() and check
//   Binary() and ComPortState(); data to the device goes out as Escape(frame).
//
// Telnet options (RFC 854, 855, 1143). Each option has a state for our side (WILL/WONT, the server says
// DO/DONT) and one for the server's side (the server says WILL/WONT, we DO/DONT), kept by RFC 1143's Q
// method: an answer goes out only when a request of the server changes a state or is refused; a request for
// the state an option is in already (WONT or DONT of an option off, WILL or DO of one on) and the server's
// answer to our own request get none. So no negotiation can loop, and a server that repeats itself gets at
// most one three-byte answer per three-byte request.
//   - accepted: BINARY (0) both ways (RFC 856), SUPPRESS-GO-AHEAD (3) both ways (RFC 858), and
//     COM-PORT-OPTION (44) on our side: we are the access client, the server says DO;
//   - refused: every other option, ECHO among them: the server's WILL X gets DONT X, its DO X gets WONT X.
//     A refused option stays off, so the same request again gets the same single refusal (RFC 1143), and
//     its WONT or DONT gets nothing;
//   - the server's own WILL COM-PORT-OPTION is refused (DONT): it would make the server an access client,
//     sending us SET-... commands to obey; we serve none, and our own side of the option does not depend
//     on it;
//   - this client never asks to turn an option off, so of RFC 1143's states only NO, YES and WANTYES occur:
//     WANTNO and the opposite-queue bit exist for a side that changes its mind during a negotiation.
// Start() asks for what it wants once; an option the server already asked for (and got) is not asked again.
//
// Data (RFC 854, 856). With BINARY agreed both ways the data are 8-bit bytes with no CR-NUL or CR-LF rule:
// only IAC (0xFF) is doubled, on the way out by Escape() and undoubled on the way in. Nothing else is done
// to them, whatever the negotiation: when the server refuses BINARY (Binary() false once nothing is
// pending), the Telnet NVT rules would let it rewrite a CR, so a binary protocol such as Modbus RTU cannot
// trust the line; the caller refuses the port then, and likewise when ComPortState() is Refused.
// Commands that carry no data (NOP, DM, BRK, IP, AO, AYT, EC, EL, GA, a stray SE, IAC before a byte that
// is no command) are stripped wherever they fall; so are negotiations and subnegotiations, also in the
// middle of a data frame. A stream may be cut anywhere: the state carries over from one Receive to the next.
//
// Subnegotiations (RFC 855, 2217): IAC SB <option> <bytes, IAC doubled> IAC SE. Only COM-PORT-OPTION's are
// read, at most MaxSubnegotiation bytes of each; a longer one is dropped up to its IAC SE, so a server that
// never ends one costs no memory. IAC before a byte other than IAC or SE inside a subnegotiation breaks it
// off (as libtelnet does): the subnegotiation is dropped and the command acts as one, so a server that
// forgets an IAC SE loses one subnegotiation, not the data after it.
// The server's answers are our command + 100; each awaited one is matched with the first request of that
// command still awaited (answers of different commands may come in any order: ser2net answers PURGE-DATA
// before the line's four) and compared with what was asked: a different value is a Refusal. SET-CONTROL
// answers come in classes, and only one of the flow-control class (0..3 and DCD/DTR/DSR flow 17..19) can
// answer SetNoFlowControl; a DTR, RTS, BREAK or inbound-flow answer never does. SetDtr/SetRts await nothing: a
// server whose port is a pseudo-terminal (ser2net) never answers them, nor, on such a port, SET-STOPSIZE
// 1.5 (ser2net 4.3 is silent). Answers that nothing awaits and the notifications (NOTIFY-LINESTATE,
// NOTIFY-MODEMSTATE, FLOWCONTROL-SUSPEND/RESUME) are stripped and counted (StrippedCounts()), the last modem
// state and the suspension kept. A SIGNATURE from the server, a request (no text) or its text, is ignored:
// an empty answer would itself be a request, which a server answering likewise would turn into a loop.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Rfc2217 {

enum class Parity : std::uint8_t { None = 1, Odd = 2, Even = 3, Mark = 4, Space = 5 };
enum class StopSize : std::uint8_t { One = 1, Two = 2, OneAndHalf = 3 };
enum class Purge : std::uint8_t { Receive = 1, Transmit = 2, Both = 3 }; // the server's buffers

struct Line
{
    std::uint32_t baud = 9600;
    std::uint8_t dataSize = 8; // 5..8
    Parity parity = Parity::None;
    StopSize stopSize = StopSize::One;
};

// What the client asks and the server answers with the value it took, in the order the line is asked.
enum class Setting : std::uint8_t { BaudRate, DataSize, Parity, StopSize, FlowControl, Purge };

// The setting in words ("baud rate", "data size", "parity", "stop size", "flow control", "purge"), for
// the operator's messages and the log.
const char* SettingName(Setting setting);

// An answer of the server that differs from what was asked: the setting is refused.
struct Refusal
{
    Setting setting = Setting::BaudRate;
    std::uint32_t asked = 0;
    std::uint32_t got = 0;
};

// What Receive stripped without a use for it, for the log and the tests.
struct Stripped
{
    std::size_t commands = 0;      // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA, a stray SE, IAC + a byte that is no command
    std::size_t notifications = 0; // NOTIFY-LINESTATE, NOTIFY-MODEMSTATE, FLOWCONTROL-SUSPEND, FLOWCONTROL-RESUME
    std::size_t unawaited = 0;     // COM-PORT answers nothing awaited: DTR, RTS, BREAK, late ones; SIGNATURE
    std::size_t malformed = 0;     // subnegotiations of a wrong length, too long, or broken off by IAC + a command
    std::size_t otherOptions = 0;  // subnegotiations of options other than COM-PORT-OPTION
};

// The longest subnegotiation kept, option byte excluded (the longest answer read is 5 bytes).
constexpr std::size_t MaxSubnegotiation = 64;

class Client
{
public:
    // Bytes opening the session: IAC WILL BINARY, IAC DO BINARY, IAC WILL SGA, IAC DO SGA, IAC WILL
    // COM-PORT-OPTION (44); of these only the ones not yet agreed (the server may have asked first). Asked
    // once: a second call gives nothing.
    std::string Start();

    // Bytes from the server, any piece of the stream (a sequence may be cut anywhere, state carries over):
    // the data bytes (IAC IAC undoubled; commands, negotiation, subnegotiations and notifications stripped
    // wherever they fall, also in the middle of a data frame) are appended to `data`; answers to the
    // server's negotiation are queued for TakeOutput(). Never more data bytes than `size`; never more bytes
    // queued, over the session, than received.
    void Receive(const char* bytes, std::size_t size, std::string& data);
    // Bytes that must go to the server now (negotiation answers); empties the queue.
    std::string TakeOutput();

    // Data for the server with every 0xFF doubled.
    static std::string Escape(const char* bytes, std::size_t size);

    // Requests. Each gives the bytes to send (all in one piece, so the caller writes once) and, except
    // DTR/RTS, records the answer awaited. Awaited answers of the same command are matched in order.
    std::string SetLine(const Line& line); // SET-BAUDRATE, SET-DATASIZE, SET-PARITY, SET-STOPSIZE
    std::string SetNoFlowControl();        // SET-CONTROL 1
    std::string SetDtr(bool on);           // SET-CONTROL 8 / 9, never awaited
    std::string SetRts(bool on);           // SET-CONTROL 11 / 12, never awaited
    std::string PurgeData(Purge which);    // PURGE-DATA

    // The server's answer to WILL COM-PORT-OPTION: not yet, accepted (DO), refused (DONT).
    enum class ComPort { Asked, Accepted, Refused };
    ComPort ComPortState() const;
    // Whether both directions are binary (server agreed to WILL and DO BINARY).
    bool Binary() const;
    // Answers still awaited.
    std::size_t Pending() const;
    // The settings of the answers still awaited, in the order asked, for the words of a time-out.
    std::vector<Setting> AwaitedSettings() const;
    // Stops awaiting: the caller's time for the answers is up. An answer arriving later is unawaited (and,
    // were the same setting asked again, matched with the new request: ask again on a new session).
    void ForgetAwaited();
    // Answers that differed from what was asked, since the last call; empties the list.
    std::vector<Refusal> TakeRefusals();

    // Whether the server has asked us to hold our data (FLOWCONTROL-SUSPEND, no RESUME since).
    bool Suspended() const;
    // The last NOTIFY-MODEMSTATE value (0 before the first): CD 0x80, RI 0x40, DSR 0x20, CTS 0x10, deltas below.
    std::uint8_t ModemState() const;
    // What Receive stripped without a use for it, counted since the start.
    const Stripped& StrippedCounts() const;
    // Bytes held of a subnegotiation not yet ended: never above MaxSubnegotiation.
    std::size_t Buffered() const;

private:
    // RFC 1143's states of one side of one option (WANTNO never occurs: see the header comment).
    enum class Q : std::uint8_t { No, Yes, WantYes };
    enum class Parse : std::uint8_t { Data, Command, Option, SubOption, Sub, SubIac };
    struct Awaited
    {
        std::uint8_t command; // the client's command: 1 baud, 2 data size, 3 parity, 4 stop size, 5 flow, 12 purge
        Setting setting;
        std::uint32_t asked;
    };

    void Keep(std::uint8_t byte);
    void Command(std::uint8_t byte, std::string& data);
    void Negotiate(std::uint8_t verb, std::uint8_t option);
    void EndSubnegotiation();
    void ComPortCommand();
    void Answer(std::uint8_t command, std::uint32_t got);
    void Send(std::uint8_t verb, std::uint8_t option);
    // An answer is awaited for a request that names its setting.
    std::string Request(std::uint8_t command, std::uint32_t value, std::size_t size, std::optional<Setting> awaited);

    Q m_us[256] = {};  // our side: the server's DO / DONT
    Q m_him[256] = {}; // the server's side: its WILL / WONT
    bool m_started = false;
    bool m_comPortRefused = false;
    Parse m_parse = Parse::Data;
    std::uint8_t m_verb = 0;
    std::uint8_t m_subOption = 0;
    bool m_subOverflow = false;
    std::string m_sub; // the subnegotiation's bytes after the option, IAC undoubled
    std::string m_output;
    std::vector<Awaited> m_awaited;
    std::vector<Refusal> m_refusals;
    bool m_suspended = false;
    std::uint8_t m_modemState = 0;
    Stripped m_stripped;
};

} // namespace Rfc2217
