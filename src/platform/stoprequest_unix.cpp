/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the event loop: the handler writes a byte to a
 * pipe, and a socket notifier drains it and calls onStop. The pipe and notifier exist before the
 * handlers are installed.
 */
#include <platform/stoprequest.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace PComm {

namespace {

int g_StopPipe[2] = {-1, -1};

void OnStopSignal(int signal)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char code = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_StopPipe[1], &code, 1);
    errno = saved;
}

void DrainStopPipe()
{
    char codes[16];
    // The pipe is non-blocking, so an empty one ends the loop.
    while (::read(g_StopPipe[0], codes, sizeof codes) > 0) {
    }
}

} // namespace

bool WatchStopRequests(std::function<void()> onStop)
{
    if (g_StopPipe[0] >= 0 || ::pipe2(g_StopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto* notifier = new QSocketNotifier(g_StopPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onStop = std::move(onStop)] {
        DrainStopPipe();
        onStop();
    });
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action after the first signal, so a second of that kind
    // ends the program.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    bool caught = true;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        caught = ::sigaction(signal, &action, nullptr) == 0 && caught;
    return caught;
}

} // namespace PComm
