#pragma once
// The wait for power-up: the switch takes setup only when the enter-setup write reaches it within two
// seconds of its power-up, so the write is sent again and again (each try waiting SetupRepeatMs for the
// acknowledgement, without retries) until the switch acknowledges it, the time is up, a stop is asked or the
// line fails. kt540ctl's `setup --wait` and the whole-switch window's wait both call it and only say what
// it came to.

#include <profiles/link.h>

#include <platform/tickcount.h>

#include <csignal>
#include <cstdint>
#include <functional>

namespace Profiles {

// How long each try waits for the acknowledgement: short enough that a try falls into the two seconds.
constexpr std::uint32_t SetupRepeatMs = 150;
// The longest wait the window offers (kt540ctl's --wait takes its own limit).
constexpr std::uint32_t PowerUpWaitLimitMs = 60 * 1000;

// Before each try: its number (1 for the first) and the time left of the wait.
struct PowerUpTry
{
    int number = 1;
    std::uint32_t elapsedMs = 0;
    std::uint32_t leftMs = 0;
};

struct PowerUpWait
{
    enum class End {
        Acknowledged, // the switch acknowledged a try: it is in setup mode
        TimedOut,     // no try was acknowledged within the limit
        Stopped,      // the stop flag was set before a try (or the link's own flag ended one)
        Failed,       // a try got an exception reply or the device went away: `last` says which
    };
    End end = End::TimedOut;
    int tries = 0;           // tries sent
    std::uint32_t elapsedMs = 0;
    Exchange last;           // the last try's exchange
};

// Sends the enter-setup write to `address` over `link` (open) until the switch acknowledges it or limitMs
// have passed, measured on `clock`. `stop`, when given, is asked before each try. `onTry` is called before
// each try is sent.
PowerUpWait WaitForPowerUp(Link& link, TickSource& clock, std::uint8_t address, std::uint32_t limitMs,
                           const volatile std::sig_atomic_t* stop = nullptr,
                           const std::function<void(const PowerUpTry&)>& onTry = {});

} // namespace Profiles
