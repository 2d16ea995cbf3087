#pragma once
// The requests from outside to end the program (on POSIX: SIGTERM, SIGINT and SIGHUP, a closed terminal
// included), delivered as an ordinary event on the user-interface thread, so the program can end as when
// the operator closes its window: every port closed and given back its settings.

#include <functional>

namespace PComm {

// Calls onStop from the event loop when such a request comes. The signal handler itself only records
// the request; a second request of the same kind ends the program at once, for a program that no longer
// answers. Call once, after the application object exists. False when the requests cannot be caught.
bool WatchStopRequests(std::function<void()> onStop);

} // namespace PComm
