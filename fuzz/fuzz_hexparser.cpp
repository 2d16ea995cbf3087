// The hex-text parser takes any text: what it accepts must print back to the same bytes and make a
// frame whose CRC checks.
#include <protocol/framecodec.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto bytes = Module1::GetByteArrForHexString(text, " ");
    if (!bytes)
        return 0;
    const auto again = Module1::GetByteArrForHexString(Module1::GetHEXString(*bytes), " ");
    if (!again || *again != *bytes)
        std::abort();
    const auto frame = Module1::BuildFrame(text);
    if (!frame || !Module1::CheckCRC(*frame, static_cast<int>(frame->size())))
        std::abort();
    return 0;
}
