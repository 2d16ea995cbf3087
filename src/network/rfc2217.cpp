#include <network/rfc2217.h>

#include <algorithm>

namespace Rfc2217 {
namespace {

// Telnet (RFC 854).
constexpr std::uint8_t Se = 240;
constexpr std::uint8_t Sb = 250;
constexpr std::uint8_t Will = 251;
constexpr std::uint8_t Wont = 252;
constexpr std::uint8_t Do = 253;
constexpr std::uint8_t Dont = 254;
constexpr std::uint8_t Iac = 255;

// Options.
constexpr std::uint8_t BinaryOption = 0;     // RFC 856
constexpr std::uint8_t SuppressGoAhead = 3;  // RFC 858
constexpr std::uint8_t ComPortOption = 44;   // RFC 2217

// COM-PORT-OPTION commands, as the client sends them; the server answers with the same + 100.
constexpr std::uint8_t SetBaudRate = 1;
constexpr std::uint8_t SetDataSize = 2;
constexpr std::uint8_t SetParity = 3;
constexpr std::uint8_t SetStopSize = 4;
constexpr std::uint8_t SetControl = 5;
constexpr std::uint8_t PurgeDataCommand = 12;
constexpr std::uint8_t ServerOffset = 100;
constexpr std::uint8_t Signature = 0;
constexpr std::uint8_t NotifyLineState = 6;
constexpr std::uint8_t NotifyModemState = 7;
constexpr std::uint8_t FlowControlSuspend = 8;
constexpr std::uint8_t FlowControlResume = 9;

// SET-CONTROL values.
constexpr std::uint8_t NoFlowControl = 1;
constexpr std::uint8_t DtrOn = 8;
constexpr std::uint8_t DtrOff = 9;
constexpr std::uint8_t RtsOn = 11;
constexpr std::uint8_t RtsOff = 12;

// Whether a SET-CONTROL value belongs to the flow-control class, the only one that can answer
// SetNoFlowControl: 0..3 and DCD/DTR/DSR flow 17..19. BREAK 4..6, DTR 7..9, RTS 10..12 and inbound flow
// 13..16 are other settings.
bool FlowClass(std::uint8_t value)
{
    return value <= 3 || (value >= 17 && value <= 19);
}

// The options we agree to: on our side (the server's DO) and on the server's (its WILL).
bool AcceptOurs(std::uint8_t option)
{
    return option == BinaryOption || option == SuppressGoAhead || option == ComPortOption;
}

bool AcceptHis(std::uint8_t option)
{
    return option == BinaryOption || option == SuppressGoAhead;
}

} // namespace

const char* SettingName(Setting setting)
{
    switch (setting) {
    case Setting::BaudRate: return "baud rate";
    case Setting::DataSize: return "data size";
    case Setting::Parity: return "parity";
    case Setting::StopSize: return "stop size";
    case Setting::FlowControl: return "flow control";
    case Setting::Purge: return "purge";
    }
    return "?";
}

std::string Client::Start()
{
    std::string out;
    if (m_started)
        return out;
    m_started = true;
    const auto ask = [&out](Q& state, std::uint8_t verb, std::uint8_t option) {
        if (state != Q::No)
            return; // agreed already (the server asked first), or asked
        state = Q::WantYes;
        out += {static_cast<char>(Iac), static_cast<char>(verb), static_cast<char>(option)};
    };
    ask(m_us[BinaryOption], Will, BinaryOption);
    ask(m_him[BinaryOption], Do, BinaryOption);
    ask(m_us[SuppressGoAhead], Will, SuppressGoAhead);
    ask(m_him[SuppressGoAhead], Do, SuppressGoAhead);
    ask(m_us[ComPortOption], Will, ComPortOption);
    if (m_us[ComPortOption] == Q::WantYes)
        m_comPortRefused = false; // a DONT before we asked refused nothing
    return out;
}

void Client::Receive(const char* bytes, std::size_t size, std::string& data)
{
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        switch (m_parse) {
        case Parse::Data:
            if (byte == Iac)
                m_parse = Parse::Command;
            else
                data.push_back(static_cast<char>(byte));
            break;
        case Parse::Command:
            Command(byte, data);
            break;
        case Parse::Option:
            Negotiate(m_verb, byte);
            m_parse = Parse::Data;
            break;
        case Parse::SubOption:
            m_subOption = byte;
            m_sub.clear();
            m_subOverflow = false;
            m_parse = Parse::Sub;
            break;
        case Parse::Sub:
            if (byte == Iac) {
                m_parse = Parse::SubIac;
                break;
            }
            Keep(byte);
            break;
        case Parse::SubIac:
            if (byte == Iac) { // a doubled IAC: one 0xFF of the value
                Keep(Iac);
                m_parse = Parse::Sub;
            } else if (byte == Se) {
                m_parse = Parse::Data;
                EndSubnegotiation();
            } else { // IAC + a command: the subnegotiation is broken off, the command acts
                ++m_stripped.malformed;
                m_sub.clear();
                Command(byte, data);
            }
            break;
        }
    }
}

// A byte of a subnegotiation's value, kept up to the cap; one over it spoils the subnegotiation.
void Client::Keep(std::uint8_t byte)
{
    if (m_sub.size() < MaxSubnegotiation)
        m_sub.push_back(static_cast<char>(byte));
    else
        m_subOverflow = true;
}

// After an IAC outside a subnegotiation.
void Client::Command(std::uint8_t byte, std::string& data)
{
    switch (byte) {
    case Iac:
        data.push_back(static_cast<char>(Iac));
        m_parse = Parse::Data;
        break;
    case Will:
    case Wont:
    case Do:
    case Dont:
        m_verb = byte;
        m_parse = Parse::Option;
        break;
    case Sb:
        m_parse = Parse::SubOption;
        break;
    default: // NOP, DM, BRK, IP, AO, AYT, EC, EL, GA, a stray SE, or no command at all
        ++m_stripped.commands;
        m_parse = Parse::Data;
        break;
    }
}

// RFC 1143, section 7, for the states that occur here (NO, YES, WANTYES). An answer is sent only where the
// state changes on the server's request (or the request is refused): never to an answer.
void Client::Negotiate(std::uint8_t verb, std::uint8_t option)
{
    const bool his = verb == Will || verb == Wont;
    const bool positive = verb == Will || verb == Do;
    Q& state = his ? m_him[option] : m_us[option];
    const std::uint8_t yes = his ? Do : Will;
    const std::uint8_t no = his ? Dont : Wont;
    const bool accept = his ? AcceptHis(option) : AcceptOurs(option);
    if (positive) {
        switch (state) {
        case Q::No:
            if (accept) {
                state = Q::Yes;
                Send(yes, option);
            } else {
                Send(no, option);
            }
            break;
        case Q::Yes: // already on: no answer
            break;
        case Q::WantYes: // the answer to our request
            state = Q::Yes;
            break;
        }
    } else {
        switch (state) {
        case Q::No: // already off: no answer
            break;
        case Q::Yes: // turned off by the server: agree, as we must
            state = Q::No;
            Send(no, option);
            break;
        case Q::WantYes: // our request refused
            state = Q::No;
            break;
        }
    }
    if (!his && option == ComPortOption)
        m_comPortRefused = state == Q::No;
}

void Client::Send(std::uint8_t verb, std::uint8_t option)
{
    m_output += {static_cast<char>(Iac), static_cast<char>(verb), static_cast<char>(option)};
}

void Client::EndSubnegotiation()
{
    if (m_subOption != ComPortOption) {
        ++m_stripped.otherOptions;
    } else if (m_subOverflow || m_sub.empty()) {
        ++m_stripped.malformed;
    } else {
        ComPortCommand();
    }
    m_sub.clear();
}

// A whole COM-PORT-OPTION subnegotiation from the server, in m_sub: its command, then its value.
void Client::ComPortCommand()
{
    const auto command = static_cast<std::uint8_t>(m_sub[0]);
    const std::size_t size = m_sub.size() - 1;
    const auto byte = [this](std::size_t i) { return static_cast<std::uint8_t>(m_sub[1 + i]); };
    if (command < ServerOffset) { // a client's command: not for a client to receive
        ++m_stripped.unawaited;
        return;
    }
    const std::uint8_t client = static_cast<std::uint8_t>(command - ServerOffset);
    switch (client) {
    case SetBaudRate:
        if (size != 4) {
            ++m_stripped.malformed;
            return;
        }
        Answer(SetBaudRate,
               std::uint32_t(byte(0)) << 24 | std::uint32_t(byte(1)) << 16 | std::uint32_t(byte(2)) << 8 | byte(3));
        return;
    case SetDataSize:
    case SetParity:
    case SetStopSize:
    case SetControl:
    case PurgeDataCommand:
        if (size != 1) {
            ++m_stripped.malformed;
            return;
        }
        if (client == SetControl && !FlowClass(byte(0))) { // a DTR, RTS, BREAK or inbound flow answer
            ++m_stripped.unawaited;
            return;
        }
        Answer(client, byte(0));
        return;
    case NotifyLineState:
    case NotifyModemState:
        if (size != 1) {
            ++m_stripped.malformed;
            return;
        }
        if (client == NotifyModemState)
            m_modemState = byte(0);
        ++m_stripped.notifications;
        return;
    case FlowControlSuspend:
    case FlowControlResume:
        m_suspended = client == FlowControlSuspend;
        ++m_stripped.notifications;
        return;
    case Signature: // a request (no text) or the server's text: ignored, see the header
    default:        // the masks' answers (never asked), or no command of RFC 2217
        ++m_stripped.unawaited;
        return;
    }
}

void Client::Answer(std::uint8_t command, std::uint32_t got)
{
    const auto awaited = std::find_if(m_awaited.begin(), m_awaited.end(),
                                      [command](const Awaited& a) { return a.command == command; });
    if (awaited == m_awaited.end()) {
        ++m_stripped.unawaited;
        return;
    }
    if (awaited->asked != got)
        m_refusals.push_back({awaited->setting, awaited->asked, got});
    m_awaited.erase(awaited);
}

std::string Client::TakeOutput()
{
    std::string out;
    out.swap(m_output);
    return out;
}

std::string Client::Escape(const char* bytes, std::size_t size)
{
    std::string out;
    out.reserve(size + size / 8);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(bytes[i]);
        if (static_cast<std::uint8_t>(bytes[i]) == Iac)
            out.push_back(bytes[i]);
    }
    return out;
}

// IAC SB COM-PORT-OPTION <command> <value: `size` bytes big-endian, IAC doubled> IAC SE.
std::string Client::Request(std::uint8_t command, std::uint32_t value, std::size_t size, std::optional<Setting> awaited)
{
    std::string out{static_cast<char>(Iac), static_cast<char>(Sb), static_cast<char>(ComPortOption),
                    static_cast<char>(command)};
    for (std::size_t i = size; i-- > 0;) {
        const auto byte = static_cast<char>((value >> (8 * i)) & 0xFF);
        out.push_back(byte);
        if (static_cast<std::uint8_t>(byte) == Iac)
            out.push_back(byte);
    }
    out += {static_cast<char>(Iac), static_cast<char>(Se)};
    if (awaited)
        m_awaited.push_back({command, *awaited, value});
    return out;
}

std::string Client::SetLine(const Line& line)
{
    // One statement each: the operands of + may be evaluated in any order, the awaited ones must be recorded
    // in the order asked.
    std::string out = Request(SetBaudRate, line.baud, 4, Setting::BaudRate);
    out += Request(SetDataSize, line.dataSize, 1, Setting::DataSize);
    out += Request(SetParity, static_cast<std::uint8_t>(line.parity), 1, Setting::Parity);
    out += Request(SetStopSize, static_cast<std::uint8_t>(line.stopSize), 1, Setting::StopSize);
    return out;
}

std::string Client::SetNoFlowControl()
{
    return Request(SetControl, NoFlowControl, 1, Setting::FlowControl);
}

std::string Client::SetDtr(bool on)
{
    return Request(SetControl, on ? DtrOn : DtrOff, 1, std::nullopt);
}

std::string Client::SetRts(bool on)
{
    return Request(SetControl, on ? RtsOn : RtsOff, 1, std::nullopt);
}

std::string Client::PurgeData(Purge which)
{
    return Request(PurgeDataCommand, static_cast<std::uint8_t>(which), 1, Setting::Purge);
}

Client::ComPort Client::ComPortState() const
{
    if (m_us[ComPortOption] == Q::Yes)
        return ComPort::Accepted;
    return m_comPortRefused ? ComPort::Refused : ComPort::Asked;
}

bool Client::Binary() const
{
    return m_us[BinaryOption] == Q::Yes && m_him[BinaryOption] == Q::Yes;
}

std::size_t Client::Pending() const
{
    return m_awaited.size();
}

std::vector<Setting> Client::AwaitedSettings() const
{
    std::vector<Setting> settings;
    for (const Awaited& awaited : m_awaited)
        settings.push_back(awaited.setting);
    return settings;
}

void Client::ForgetAwaited()
{
    m_awaited.clear();
}

std::vector<Refusal> Client::TakeRefusals()
{
    std::vector<Refusal> refusals;
    refusals.swap(m_refusals);
    return refusals;
}

bool Client::Suspended() const
{
    return m_suspended;
}

std::uint8_t Client::ModemState() const
{
    return m_modemState;
}

const Stripped& Client::StrippedCounts() const
{
    return m_stripped;
}

std::size_t Client::Buffered() const
{
    return m_sub.size();
}

} // namespace Rfc2217
