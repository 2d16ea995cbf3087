#pragma once
// The line-setting tables: rate texts and the serial library's rate and line-mode codes.

#include <array>
#include <cstdint>
#include <string>

namespace Global {

extern bool TablesReady;
extern std::array<std::string, 20> BaudTable;
extern std::array<std::int16_t, 20> BaudCodeTable;
extern std::array<std::string, 5> ParityTable;
extern std::array<std::int16_t, 5> ParityCodeTable;
extern std::array<std::string, 4> DataBitsTable;
extern std::array<std::int16_t, 4> DataBitsCodeTable;
extern std::array<std::string, 2> StopBitsTable;
extern std::array<std::int16_t, 2> StopBitsCodeTable;

// Fills the tables once; does nothing while TablesReady is set.
void InitTables();

// The rate code of a rate in bit/s, or -1 when the rate is not in BaudTable.
std::int32_t BaudIndex(std::int32_t Baudrate);

} // namespace Global
