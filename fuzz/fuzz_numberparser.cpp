// Numbers typed into text boxes: any text, any range; what is accepted lies inside the range.
#include <text/numbertext.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    struct Range
    {
        std::int64_t min;
        std::int64_t max;
    };
    static const Range ranges[] = {{0, 65535}, {-32768, 32767}, {0, 255}};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const Range& range : ranges) {
        const auto parsed = NumberText::ReadNumber(text, range.min, range.max);
        if (parsed.error == NumberText::NumberError::None && (parsed.value < range.min || parsed.value > range.max))
            std::abort();
    }
    return 0;
}
