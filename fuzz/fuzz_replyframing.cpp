// The search for a reply in received bytes, for any request: the first byte gives the request's length,
// the request follows, then what arrived. A frame found lies inside what arrived and passes its CRC;
// whatever is no reply can always be described.
#include <protocol/modbusrtu.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t requestLength = std::min<std::size_t>(data[0] % 16, size - 1);
    const Module1::ByteArray request(data + 1, data + 1 + requestLength);
    const Module1::ByteArray received(data + 1 + requestLength, data + size);
    const Rtu::Expectation expected = Rtu::ExpectedReply(request);
    const Rtu::FrameSearch found = Rtu::FindReply(received, expected);
    if (found.skipped + found.length > received.size())
        __builtin_trap();
    if (found.status != Rtu::FrameSearch::Status::Incomplete) {
        const Module1::ByteArray frame(received.begin() + static_cast<long>(found.skipped),
                                       received.begin() + static_cast<long>(found.skipped + found.length));
        if (!Module1::CheckCRC(frame, static_cast<int>(frame.size())))
            __builtin_trap();
    }
    if (!received.empty() && Rtu::DescribeStray(received, expected).empty())
        __builtin_trap();
    return 0;
}
