/*
 * Reads the steady clock in whole milliseconds and cuts the count to 32 bits, through one shared
 * instance made on first use.
 */
#include <platform/tickcount.h>

#include <chrono>

namespace {

class MonotonicTicks final : public TickSource
{
public:
    std::uint32_t GetTickCount() override
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
};

} // namespace

TickSource& SystemTicks()
{
    static MonotonicTicks ticks;
    return ticks;
}
