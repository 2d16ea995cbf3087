#include "powerup.h"

#include <protocol/devicemodel.h>

#include <platform/stoprequest.h>

namespace Profiles {

PowerUpWait WaitForPowerUp(Link& link, TickSource& clock, std::uint8_t address, std::uint32_t limitMs,
                           const volatile std::sig_atomic_t* stop, const std::function<void(const PowerUpTry&)>& onTry)
{
    const Module1::ByteArray request = Device::EnterSetupRequest(address);
    PowerUpWait wait;
    const std::uint32_t start = clock.GetTickCount();
    for (;;) {
        wait.elapsedMs = clock.GetTickCount() - start;
        if (wait.elapsedMs >= limitMs) {
            wait.end = PowerUpWait::End::TimedOut;
            return wait;
        }
        if (PComm::StopFlagSet(stop)) {
            wait.end = PowerUpWait::End::Stopped;
            return wait;
        }
        if (onTry)
            onTry({wait.tries + 1, wait.elapsedMs, limitMs - wait.elapsedMs});
        ++wait.tries;
        wait.last = link.Transact(request, SetupRepeatMs, 0);
        switch (wait.last.outcome) {
        case Exchange::Outcome::NoAnswer:
            continue;
        case Exchange::Outcome::Reply:
            wait.end = PowerUpWait::End::Acknowledged;
            break;
        case Exchange::Outcome::Interrupted:
            wait.end = PowerUpWait::End::Stopped;
            break;
        case Exchange::Outcome::Exception:
        case Exchange::Outcome::DeviceGone:
            wait.end = PowerUpWait::End::Failed;
            break;
        }
        wait.elapsedMs = clock.GetTickCount() - start;
        return wait;
    }
}

} // namespace Profiles
