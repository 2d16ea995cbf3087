#include <platform/stoprequest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <utility>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Windows' requests to end a console program: Ctrl+C, Ctrl+Break, the console window closed, the user
// logging off, the system shutting down. Each comes on a thread of its own that the system starts; the
// request is passed to the event loop from there. For the last three the system ends the process as soon
// as the handler returns, so the handler waits, a few seconds at most, until the event loop has acted on it.

namespace PComm {

namespace {

std::function<void()>* g_OnStop = nullptr; // set once, before the handler is installed; never freed
std::atomic<int> g_Requests{0};
HANDLE g_Handled = nullptr; // set once the event loop has acted on the request

constexpr DWORD HandledWaitMs = 4000; // the system allows 5 s after a console is closed

BOOL WINAPI OnConsoleEvent(DWORD type)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return FALSE; // the program is ending already: the system's default, which ends it
    // A second request, for a program that no longer answers, ends it at once.
    if (g_Requests.fetch_add(1) > 0)
        ::ExitProcess(3);
    QMetaObject::invokeMethod(
        application,
        [] {
            (*g_OnStop)();
            ::SetEvent(g_Handled);
        },
        Qt::QueuedConnection);
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
        ::WaitForSingleObject(g_Handled, HandledWaitMs);
    return TRUE;
}

} // namespace

bool WatchStopRequests(std::function<void()> onStop)
{
    if (g_OnStop)
        return false;
    g_Handled = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_Handled)
        return false;
    g_OnStop = new std::function<void()>(std::move(onStop));
    return ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

} // namespace PComm
