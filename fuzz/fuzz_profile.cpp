// The profile reader over any bytes: it refuses with a reason (kt540ctl's and the window's) or reads a
// configuration, and what it reads, written as a profile again, reads back to the same configuration.
#include <profiles/profile.h>

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Profiles::ProfileRead read = Profiles::ReadProfile(text);
    if (!read.config) {
        if (read.error.empty() || read.error != OperatorText::InEnglish(read.reason))
            __builtin_trap(); // a refusal always says why, in the same words as its reason
        if (OperatorText::InLanguage(read.reason, OperatorText::AsWritten).empty())
            __builtin_trap(); // and says it in the window's source language too
        return 0;
    }
    const Profiles::ProfileRead again = Profiles::ReadProfile(Profiles::WriteProfile(*read.config));
    if (!again.config || again.config->values != read.config->values)
        __builtin_trap();
    return 0;
}
