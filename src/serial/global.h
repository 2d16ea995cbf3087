#pragma once
// The line-setting tables: rate texts and the serial library's rate and line-mode codes. Constant, filled
// at compile time, so that any number of threads (a site's switches, each on its own) read them at once.

#include <serial/pcomm.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace Global {

inline constexpr std::array<std::string_view, 20> BaudTable = {
    "50",   "75",   "110",  "134",   "150",   "300",   "600",    "1200",   "1800",   "2400",
    "4800", "7200", "9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"};
// The code at each index equals the index.
inline constexpr std::array<std::int16_t, 20> BaudCodeTable = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
inline constexpr std::array<std::string_view, 5> ParityTable = {"None", "Even", "Odd", "Mark", "Space"};
inline constexpr std::array<std::int16_t, 5> ParityCodeTable = {PComm::LineMode::ParityNone, PComm::LineMode::ParityEven,
                                                                PComm::LineMode::ParityOdd, PComm::LineMode::ParityMark,
                                                                PComm::LineMode::ParitySpace};
inline constexpr std::array<std::string_view, 4> DataBitsTable = {"5", "6", "7", "8"};
inline constexpr std::array<std::int16_t, 4> DataBitsCodeTable = {PComm::LineMode::Bits5, PComm::LineMode::Bits6,
                                                                  PComm::LineMode::Bits7, PComm::LineMode::Bits8};
inline constexpr std::array<std::string_view, 2> StopBitsTable = {"1", "2"};
inline constexpr std::array<std::int16_t, 2> StopBitsCodeTable = {PComm::LineMode::Stop1, PComm::LineMode::Stop2};

// The rate code of a rate in bit/s, or -1 when the rate is not in BaudTable.
std::int32_t BaudIndex(std::int32_t Baudrate);

} // namespace Global
