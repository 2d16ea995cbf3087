// The profile reader over any bytes: it refuses with a reason or reads a configuration, and what it
// reads, written as a profile again, reads back to the same configuration.
#include <profiles/profile.h>

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Profiles::ProfileRead read = Profiles::ReadProfile(text);
    if (!read.config) {
        if (read.error.empty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }
    const Profiles::ProfileRead again = Profiles::ReadProfile(Profiles::WriteProfile(*read.config));
    if (!again.config || again.config->values != read.config->values)
        __builtin_trap();
    return 0;
}
