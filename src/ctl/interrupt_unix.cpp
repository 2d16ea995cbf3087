#include "interrupt.h"

#include <platform/stoprequest.h>

#include <csignal>

namespace Ctl {

namespace {

volatile std::sig_atomic_t* g_Flag = nullptr;

extern "C" void OnInterrupt(int)
{
    PComm::SetStopFlag(*g_Flag);
}

} // namespace

// A file size limit makes a write fail with a message instead of ending the program in the middle of its
// work.
void WatchInterrupts(volatile std::sig_atomic_t& flag)
{
    g_Flag = &flag;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
#ifdef SIGHUP
    std::signal(SIGHUP, OnInterrupt);
#endif
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

// The process ends when the run does: nothing waits for it.
void RunFinished() {}

} // namespace Ctl
