#pragma once
// The simulator's event loop: the pseudo-terminal, the signals and standard input, watched with poll();
// requests go to the switch, its replies go out when they are due (at the line's pace with --pace), and
// everything is logged.

#include "frameassembler.h"
#include "linetiming.h"
#include "pty.h"
#include "simclock.h"
#include "virtualswitch.h"

#include <deque>

namespace Sim {

class Runner
{
public:
    // paced: the replies keep the time of a real line at rate (see LineTiming).
    Runner(PseudoTerminal& terminal, VirtualSwitch& device, const Clock& clock, std::uint32_t rate, bool paced);

    // Runs until SIGINT, SIGTERM, SIGHUP or 'quit'; false when the terminal fails.
    bool Run();

    // Writes one log line: a time stamp, the direction, the frame in hex and its meaning.
    static void Log(const LogEntry& entry);

private:
    struct Pending
    {
        std::uint64_t dueUs;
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
    void Schedule(const std::vector<Transmission>& replies, std::size_t requestBytes);
    bool WriteDue();
    void PowerCycle();

    PseudoTerminal& m_terminal;
    VirtualSwitch& m_switch;
    const Clock& m_clock;
    FrameAssembler m_assembler;
    LineTiming m_timing;
    std::uint64_t m_frameStartUs = 0; // when the first byte of the frame being received arrived
    std::deque<Pending> m_queue;
    std::size_t m_queuedBytes = 0;
    Module1::ByteArray m_writing; // the transmission being written, empty when there is none
    std::size_t m_written = 0;    // how much of it is written
    std::uint64_t m_writingStartUs = 0;
    bool m_writeBlocked = false;  // the terminal took no more: wait until it can be written
    bool m_stdinOpen = true;
    std::string m_commandLine;
};

// Makes SIGINT, SIGTERM, SIGHUP and SIGUSR1 readable from a pipe that the loop polls, and keeps the
// terminal's job control from stopping a simulator in the background; false when it cannot.
bool CatchSignals();

} // namespace Sim
