#include "interrupt.h"

#include <platform/stoprequest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace Ctl {

namespace {

volatile std::sig_atomic_t* g_Flag = nullptr;
HANDLE g_Finished = nullptr; // set by RunFinished

// The system allows 5 s after a console is closed before it ends the process.
constexpr DWORD FinishedWaitMs = 4000;

// On a thread the system starts for the request. Returning TRUE says the request is handled: for Ctrl+C
// and Ctrl+Break the run goes on to its end; for the others the system ends the process on return, so the
// handler first waits for the run's report.
BOOL WINAPI OnConsoleEvent(DWORD type)
{
    PComm::SetStopFlag(*g_Flag);
    if ((type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) && g_Finished)
        ::WaitForSingleObject(g_Finished, FinishedWaitMs);
    return TRUE;
}

} // namespace

void WatchInterrupts(volatile std::sig_atomic_t& flag)
{
    g_Flag = &flag;
    g_Finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void RunFinished()
{
    if (g_Finished)
        ::SetEvent(g_Finished);
}

} // namespace Ctl
