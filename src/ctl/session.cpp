#include "session.h"

#include "portlist.h"

#include <protocol/modbus.h>
#include <serial/portmap.h>
#include <text/numbertext.h>

#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cctype>
#include <cstdio>

// kt540.ctl: every frame kt540ctl sends and takes, also without -v (QT_LOGGING_RULES='kt540.ctl.debug=true').
// Off by default like the core's categories: a run without -v keeps its standard error for what went wrong.
Q_LOGGING_CATEGORY(lcCtl, "kt540.ctl", QtWarningMsg)

namespace Ctl {

using namespace Profiles;
using namespace Device;

std::string OpenFailure(int code)
{
    switch (code) {
    case PComm::SIO_BADPORT:
        return "there is no such device";
    case PComm::SIO_INUSE:
        return "the port is busy (this or another program holds it)";
    case PComm::SIO_NOACCESS:
        return "no permission (on Linux: add yourself to the dialout group and log in again)";
    case PComm::SIO_BADPARM:
        return "the port cannot be set to this rate and line";
    case PComm::SIO_DEVICEGONE:
        return "the device went away";
    case PComm::SIO_STOPPED:
        return "interrupted";
    default:
        return "the system refused to open it";
    }
}

namespace {

// "5.5 s".
std::string SecondsText(std::uint32_t ms)
{
    char text[32];
    // 5500 ms gives "5.5 s"; even the largest 32-bit value fits the buffer.
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
}

std::string Registers(std::uint16_t count)
{
    return std::to_string(count) + (count == 1 ? " register" : " registers");
}

// The first bytes of what came back, enough to recognise it; -v shows every byte.
std::string HexStart(const Module1::ByteArray& bytes)
{
    constexpr std::size_t Shown = 16;
    if (bytes.size() <= Shown)
        return Module1::GetHEXString(bytes);
    // Once the size reaches StrayKept the count is only a lower bound, hence "or more".
    return Module1::GetHEXString(Module1::ByteArray(bytes.begin(), bytes.begin() + Shown)) + " ... ("
           + std::to_string(bytes.size()) + (bytes.size() >= StrayKept ? " bytes or more)" : " bytes)");
}

} // namespace

std::string PortName(int number, const std::string& device)
{
    std::string name = "COM" + std::to_string(number);
    // Gives "COM3 (/dev/ttyUSB0)", but plain "COM3" when the device is unknown or is itself called
    // COM3.
    return device.empty() || device == name ? name : name + " (" + device + ")";
}

Session::Session(const Options& options, Environment& environment)
    : m_options(options)
    , m_env(environment)
    , m_link(environment.library, environment.clock, environment.pause, environment.interrupted)
{
    // The callback holds this session's address, so the session must stay where it was
    // constructed. Each frame goes to the log category and, with -v, to the error stream; the two
    // are independent, and with both on it can appear twice.
    m_link.trace = [this](Direction way, const Module1::ByteArray& frame) {
        const char* direction = way == Direction::Sent ? "sent" : "received";
        const std::string hex = Module1::GetHEXString(frame);
        qCDebug(lcCtl, "%s: %s", direction, hex.c_str());
        if (m_options.verbosity == Verbosity::Verbose)
            m_env.err << direction << ": " << hex << "\n";
    };
}

// The serial libraries' details are marked texts of the context SerialLibrary.
std::string Session::Translated(const std::string& detail) const
{
    return TranslatedIn("SerialLibrary", detail);
}

std::string Session::TranslatedIn(const char* context, const std::string& text) const
{
    // Without a translator, or with nothing to translate, the text passes through unchanged.
    return text.empty() || !m_env.translate ? text : OperatorText::TranslateDetail(m_env.translate, context, text);
}

void Session::Say(const std::string& text) const
{
    if (m_options.verbosity != Verbosity::Quiet)
        m_env.err << text << "\n";
}

void Session::Explain(const std::string& text) const
{
    if (m_options.verbosity == Verbosity::Verbose)
        m_env.err << text << "\n";
}

// Prints at every verbosity, quiet included. Only the first text is kept, since later errors may
// merely follow from it.
void Session::Error(const std::string& text)
{
    if (m_firstError.empty())
        m_firstError = text;
    m_env.err << "kt540ctl: " << text << "\n";
}

// Relies on the number and device that ResolvePort or OpenForScan has set.
std::string Session::Port() const
{
    // A port named by its file or its address keeps that name: its number is only this run's.
    if (m_options.port && m_options.port->kind != PComm::PortAddress::Kind::Number)
        return m_device;
    return PortName(m_port, m_device);
}

// Settles the port number in one of three ways: the only port listed when none was named, the
// number given with -p, or the number under which the map holds the named address. With no port or
// several to choose from it refuses and lists what it found, as a guess could reach the wrong
// device.
int Session::ResolvePort()
{
    if (!m_options.port) {
        const std::vector<PortInfo> ports = m_env.listPorts();
        if (ports.size() != 1) {
            std::string known;
            for (const PortInfo& port : ports)
                known += " " + PortName(port.number, port.device);
            Error("say which port with -p (" + (ports.empty() ? std::string("no serial port found") : "ports:" + known) + ")");
            return ExitUsage;
        }
        m_port = ports.front().number;
        m_portChosen = true;
    } else if (m_options.port->kind == PComm::PortAddress::Kind::Number) {
        m_port = m_options.port->number;
    } else {
        // The search stops at the first match, and it runs only while the number is still 0, which
        // stands for not found.
        for (int n = 1; n <= PComm::MaxMappedPort && !m_port; ++n)
            if (m_env.library.portAddress(n) == m_options.port)
                m_port = n;
        if (!m_port) {
            Error(MapName(*m_options.port) + " is in no port map of this run");
            return ExitUsage;
        }
    }
    m_device = m_env.library.deviceName(m_port);
    return ExitDone;
}

int Session::Open()
{
    if (const int code = ResolvePort())
        return code;
    const int result = m_link.Open({m_port, m_options.baud, m_options.address, m_options.timeoutMs, m_options.retries});
    if (result == PComm::SIO_OK)
        return ExitDone;
    // Stopped while it waited for a device server: said as any interrupted exchange is.
    if (result == PComm::SIO_STOPPED)
        return Fail(Interruption(), "the open of " + Port());
    // A device server's port: its reason says all (refused, unknown host, busy, no device there).
    if (m_link.Network()) {
        const std::string detail = Translated(m_link.OpenErrorText());
        return OpenFailed(result, detail.empty() ? OpenFailure(result) : detail);
    }
    // A file that is there but no terminal (/dev/null, a regular file) is no serial port, not a missing one.
    if (result == PComm::SIO_BADPORT && QFileInfo::exists(QString::fromStdString(m_device)))
        return OpenFailed(result, "it is no serial port");
    const std::string detail = Translated(m_link.OpenErrorText());
    return OpenFailed(result, OpenFailure(result) + (detail.empty() ? "" : " (" + detail + ")"));
}

int Session::OpenFailed(int result, const std::string& text)
{
    // An earlier failure is not overwritten. A port held by someone is told apart from every other
    // reason, so a run over many switches can report it as busy.
    if (m_failure == Failure::None)
        m_failure = result == PComm::SIO_INUSE ? Failure::Busy : Failure::Unreachable;
    Error("cannot open " + Port() + ": " + text);
    return ExitPortFailed;
}

int Session::OpenForScan(int port, std::uint32_t rate)
{
    m_port = port;
    m_device = m_env.library.deviceName(port);
    return m_link.Open({port, rate, m_options.address, m_options.timeoutMs, 0});
}

// Words the outcome of an exchange and gives its exit code; what names the action, as in "the read
// of 6 registers". A Reply is no failure and returns ExitDone without a message, and all other
// outcomes share ExitNoAnswer.
int Session::Fail(const Exchange& exchange, const std::string& what)
{
    using Outcome = Exchange::Outcome;
    if (m_failure == Failure::None && exchange.outcome != Outcome::Reply)
        m_failure = exchange.outcome == Outcome::NoAnswer ? Failure::NoAnswer : Failure::Other;
    switch (exchange.outcome) {
    case Outcome::NoAnswer:
        // No answer has three forms, tested from the most telling to the least: part of a reply,
        // bytes that are no reply, and silence. A read of 6 registers expects 3 + 12 + 2 = 17
        // bytes, so a reply that broke off after 7 is reported as 7 of 17.
        if (exchange.partial > 0) {
            Error("no whole answer from the switch on " + Port() + " (" + what + "): the reply came too slowly: "
                  + std::to_string(exchange.partial) + " of " + std::to_string(exchange.expected.length) + " bytes in "
                  + SecondsText(exchange.partialMs) + " (each pause may be --timeout, the whole reply "
                  + std::to_string(SlowReplyPauses) + " times that)");
            break;
        }
        if (!exchange.stray.empty()) {
            Error("no valid answer from the switch on " + Port() + " (" + what + "): it sent "
                  + Rtu::DescribeStray(exchange.stray, exchange.expected) + ": " + HexStart(exchange.stray));
            break;
        }
        // Nothing at all came back, so the rate and the timeout in use are named along with the
        // usual things to try.
        Error("no answer from the switch on " + Port() + " at " + std::to_string(m_options.baud) + " bit/s within "
              + std::to_string(m_options.timeoutMs) + " ms (" + what + "): is it in setup mode? Run `kt540ctl setup --wait 30` "
              "and power-cycle it. At another rate? `kt540ctl scan` finds it, --baud N sets it.");
        break;
    case Outcome::Exception:
        Error("the switch refused " + what + ": exception " + NumberText::HexByte(exchange.exceptionCode) + " ("
              + TranslatedIn("Modbus", ModbusExceptionName(exchange.exceptionCode)) + ")");
        break;
    case Outcome::DeviceGone: {
        const std::string detail = Translated(m_env.library.lastErrorText(m_port));
        Error(Port() + " went away (" + what + ")" + (detail.empty() ? "" : ": " + detail));
        break;
    }
    case Outcome::Interrupted:
        Error("interrupted (" + what + ")");
        break;
    case Outcome::Reply:
        return ExitDone;
    }
    return ExitNoAnswer;
}

// Makes up an exchange for a stop that happened outside of one, so that Fail can word it like the
// others.
Exchange Session::Interruption()
{
    Exchange stopped;
    stopped.outcome = Exchange::Outcome::Interrupted;
    return stopped;
}

int Session::Read(std::uint16_t start, std::uint16_t count, RegisterImage& image)
{
    // The count is passed on only for the wording; the values go straight into the image.
    return Report(ReadRegisters(m_link, m_options.address, start, count, image), count);
}

int Session::ReadAll(Config& config)
{
    return Report(ReadSwitch(m_link, m_options.address, config), RegisterCount);
}

int Session::Report(const ReadOutcome& outcome, std::uint16_t count)
{
    // Said even when the slower way then succeeds, but only with -v. One Modbus read carries at
    // most 125 registers, so the text never names more than that.
    if (outcome.fellBack)
        Explain("the switch refused a read of " + Registers(std::min(count, MODBUS_MAX_READ_REGISTERS))
                + "; reading one setting per frame, as the window does");
    if (outcome.Done())
        return ExitDone;
    // After the fallback the failed read covers a single setting, so its register says more than a
    // count would.
    return Fail(outcome.exchange, outcome.fellBack ? "the read of register " + RegisterText(outcome.failed.start)
                                                   : "the read of " + Registers(outcome.failed.count));
}

void Session::ReportDiscarded() const
{
    // Goes through Explain, so it shows only with -v, and a count of zero says nothing.
    if (m_link.Discarded() > 0)
        Explain(std::to_string(m_link.Discarded()) + " bytes received that belonged to no reply were discarded");
}

// Success means that the switch answered the frame; nothing is read back here to see what it now
// holds.
int Session::Write(const Module1::ByteArray& request, const std::string& what)
{
    const Exchange exchange = m_link.Transact(request);
    return exchange.outcome == Exchange::Outcome::Reply ? ExitDone : Fail(exchange, what);
}

} // namespace Ctl
