/*
 * Turns a rate in bit/s into the library's code by reading the table's texts as numbers, while a
 * compile-time check keeps codes and indexes equal.
 */
#include <serial/global.h>

#include <charconv>

namespace Global {
namespace {

long RateOfText(std::string_view text)
{
    long rate = 0;
    std::from_chars(text.data(), text.data() + text.size(), rate);
    return rate;
}

constexpr bool CodesAreIndexes()
{
    for (std::size_t i = 0; i < BaudCodeTable.size(); ++i)
        if (BaudCodeTable[i] != static_cast<std::int16_t>(i))
            return false;
    return true;
}
static_assert(CodesAreIndexes(), "the serial library's rate code is the index of its rate in BaudTable");

} // namespace

std::int32_t BaudIndex(std::int32_t Baudrate)
{
    // 9600 is found at index 12 and returns 12; 9601 matches nothing and returns -1.
    for (std::size_t i = 0; i < BaudTable.size(); ++i) {
        if (RateOfText(BaudTable[i]) == Baudrate)
            return BaudCodeTable[i];
    }
    return -1;
}

} // namespace Global
