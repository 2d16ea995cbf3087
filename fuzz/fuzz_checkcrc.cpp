// CheckCRC over any bytes and any count: never reads past the array, and a frame of at least one byte
// given its own CRC always checks.
#include <protocol/framecodec.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const auto nums = static_cast<std::int16_t>(data[0] | (data[1] << 8));
    Module1::ByteArray frame(data + 2, data + size);
    Module1::CheckCRC(frame, nums);

    if (frame.empty())
        return 0;
    Module1::AppendCRC(frame);
    if (!Module1::CheckCRC(frame, static_cast<int>(frame.size())))
        std::abort();
    return 0;
}
