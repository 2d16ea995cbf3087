/*
 * Takes the callback, drops it uncalled and reports success to the caller.
 */
#include <serial/stoprequest.h>

namespace PComm {

bool WatchStopRequests(std::function<void()>)
{
    return true;
}

} // namespace PComm
