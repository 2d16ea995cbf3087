#pragma once
// The requests from outside to end the program (on POSIX: SIGTERM, SIGINT and SIGHUP, a closed terminal
// included), delivered as an ordinary event on the user-interface thread, so the program can end as when
// the operator closes its window: every port closed and given back its settings.

#include <csignal>
#include <functional>

namespace PComm {

// The flag a stop request sets from its signal handler and every thread of a run polls (each switch of a
// site's run is on its own thread): stored and loaded as an atomic, lock-free and so safe in a signal
// handler, so that no thread reads it while another writes it without the two being ordered.
inline void SetStopFlag(volatile std::sig_atomic_t& flag)
{
    __atomic_store_n(&flag, 1, __ATOMIC_RELAXED);
}
inline bool StopFlagSet(const volatile std::sig_atomic_t* flag)
{
    return flag && __atomic_load_n(flag, __ATOMIC_RELAXED) != 0;
}

// Calls onStop from the event loop when such a request comes. The signal handler itself only records
// the request; a second request of the same kind ends the program at once, for a program that no longer
// answers. Call once, after the application object exists. False when the requests cannot be caught.
bool WatchStopRequests(std::function<void()> onStop);

} // namespace PComm
