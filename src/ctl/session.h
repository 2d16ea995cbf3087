#pragma once
// One run of kt540ctl against one switch: the port it names, the link to it, reading registers (one
// request, or the window's frames when the switch refuses a long read) and writing, each failure told to
// the operator in one sentence with its exit code.

#include "cli.h"
#include <profiles/link.h>
#include <profiles/plan.h>
#include <profiles/readback.h>

#include <text/operatortext.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace Ctl {

// A serial port as `ports` lists it.
struct PortInfo
{
    int number = 0;
    std::string device;
    std::string description; // what the system says of the device; may be empty
};

// What a run works with: the serial library, time, the interrupt flag, the two streams and the ports.
struct Environment
{
    PComm::SerialLibrary& library;
    TickSource& clock;
    std::function<void(std::uint32_t)> pause;
    const volatile std::sig_atomic_t* interrupted;
    std::ostream& out;
    std::ostream& err;
    std::function<std::vector<PortInfo>()> listPorts;
    bool errIsTerminal; // a person watches standard error: a progress line may be rewritten in place
    // The serial layer's and the exception names' marked texts in the language of the messages.
    OperatorText::Translate translate;
};

// Why a port did not open, from the serial library's code.
std::string OpenFailure(int code);

// "COM16 (/dev/pts/3)".
std::string PortName(int number, const std::string& device);

class Session
{
public:
    Session(const Options& options, Environment& environment);

    // Finds the port the options name and opens it: ExitDone, or the exit code after saying why not.
    int Open();
    // Opens a given port at a given rate without retries, for a scan: the library's code.
    int OpenForScan(int port, std::uint32_t rate);

    // Reads registers [start, start + count) into image; ExitDone or the code after saying why not.
    int Read(std::uint16_t start, std::uint16_t count, Device::RegisterImage& image);
    // Every setting and reading.
    int ReadAll(Device::Config& config);
    // What a read of `count` registers came to: ExitDone, or the code after saying why it failed.
    int Report(const Profiles::ReadOutcome& outcome, std::uint16_t count);
    // Sends a write and checks its acknowledgement; `what` names it in a message.
    int Write(const Module1::ByteArray& request, const std::string& what);

    // With -v: how many received bytes belonged to no reply (noise, a flood, late replies).
    void ReportDiscarded() const;
    // The exit code and message for a failed exchange about `what`.
    int Fail(const Profiles::Exchange& exchange, const std::string& what);
    // An exchange that a stop request ended, for Fail.
    static Profiles::Exchange Interruption();
    Profiles::Link& LinkToSwitch() { return m_link; }
    const Options& Opts() const { return m_options; }
    std::string Port() const;
    bool Interrupted() const { return PComm::StopFlagSet(m_env.interrupted); }

    void Say(const std::string& text) const;     // unless -q
    void Explain(const std::string& text) const; // with -v only
    void Error(const std::string& text);
    // The first error said (the cause), for a JSON document that reports a failure.
    const std::string& FirstError() const { return m_firstError; }
    // No -p was given and the only port there is was taken.
    bool PortChosen() const { return m_portChosen; }

    // What the first failure was, beyond its exit code.
    enum class Failure { None, Busy, Unreachable, NoAnswer, Other };
    Failure FirstFailure() const { return m_failure; }

private:
    int ResolvePort();
    int OpenFailed(int result, const std::string& text);
    std::string Translated(const std::string& detail) const;
    std::string TranslatedIn(const char* context, const std::string& text) const;

    Options m_options;
    Environment& m_env;
    Profiles::Link m_link;
    int m_port = 0;
    std::string m_device;
    std::string m_firstError;
    bool m_portChosen = false;
    Failure m_failure = Failure::None;
};

} // namespace Ctl
