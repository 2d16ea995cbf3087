#pragma once
// The requests from outside that stop kt540ctl's run: each sets the stop flag, so that every wait ends at
// once and an apply says what it wrote. On POSIX systems SIGINT (Ctrl+C), SIGTERM and SIGHUP (a terminal or
// SSH connection that drops); on Windows Ctrl+C, Ctrl+Break and the console window closed, the user logging
// off or the system shutting down.

#include <csignal>

namespace Ctl {

// Sets `flag` (see PComm::SetStopFlag) on each such request from now on. Call once, first thing.
void WatchInterrupts(volatile std::sig_atomic_t& flag);

// Says that the run has ended and its report is written. Where the system ends the process as soon as it
// has delivered a request (Windows, for a closed console), the request waits for this, a few seconds at
// most, so that the operator's report is not cut short.
void RunFinished();

} // namespace Ctl
