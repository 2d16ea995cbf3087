#pragma once
// The simulator's event loop: the pseudo-terminal, the signals and standard input, watched with poll();
// requests go to the switch, its replies go out when they are due, and everything is logged.

#include "frameassembler.h"
#include "pty.h"
#include "simclock.h"
#include "virtualswitch.h"

#include <deque>

namespace Sim {

class Runner
{
public:
    Runner(PseudoTerminal& terminal, VirtualSwitch& device, const Clock& clock, std::uint32_t rate);

    // Runs until SIGINT, SIGTERM, SIGHUP or 'quit'; false when the terminal fails.
    bool Run();

    // Writes one log line: a time stamp, the direction, the frame in hex and its meaning.
    static void Log(const LogEntry& entry);

private:
    struct Pending
    {
        std::uint64_t dueMs;
        Transmission transmission;
    };

    // Ordered by weight: when several come together, the heaviest wins.
    enum class Command { None, PowerCycle, Stop };

    int PollTimeout() const;
    Command ReadSignals();
    Command ReadCommands();
    Command Interpret(std::string line);
    bool ReadsCommands() const;
    bool ReadLine();
    void HandleFrames();
    void Schedule(const std::vector<Transmission>& replies);
    bool WriteDue();
    void PowerCycle();

    PseudoTerminal& m_terminal;
    VirtualSwitch& m_switch;
    const Clock& m_clock;
    FrameAssembler m_assembler;
    std::deque<Pending> m_queue;
    std::size_t m_queuedBytes = 0;
    Module1::ByteArray m_writing; // what is left of the transmission being written
    bool m_stdinOpen = true;
    std::string m_commandLine;
};

// Makes SIGINT, SIGTERM, SIGHUP and SIGUSR1 readable from a pipe that the loop polls, and keeps the
// terminal's job control from stopping a simulator in the background; false when it cannot.
bool CatchSignals();

} // namespace Sim
