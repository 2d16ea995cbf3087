#include <serial/global.h>

#include <serial/pcomm.h>

#include <cstdlib>

namespace Global {

bool TablesReady = false;
std::array<std::string, 20> BaudTable;
std::array<std::int16_t, 20> BaudCodeTable;
std::array<std::string, 5> ParityTable;
std::array<std::int16_t, 5> ParityCodeTable;
std::array<std::string, 4> DataBitsTable;
std::array<std::int16_t, 4> DataBitsCodeTable;
std::array<std::string, 2> StopBitsTable;
std::array<std::int16_t, 2> StopBitsCodeTable;

void InitTables()
{
    if (TablesReady)
        return;
    using namespace PComm::LineMode;
    BaudTable = {"50",   "75",   "110",  "134",   "150",   "300",   "600",    "1200",   "1800",   "2400",
                 "4800", "7200", "9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"};
    for (std::size_t i = 0; i < BaudCodeTable.size(); ++i)
        BaudCodeTable[i] = static_cast<std::int16_t>(i);
    ParityTable = {"None", "Even", "Odd", "Mark", "Space"};
    ParityCodeTable = {ParityNone, ParityEven, ParityOdd, ParityMark, ParitySpace};
    DataBitsTable = {"5", "6", "7", "8"};
    DataBitsCodeTable = {Bits5, Bits6, Bits7, Bits8};
    StopBitsTable = {"1", "2"};
    StopBitsCodeTable = {Stop1, Stop2};
    TablesReady = true;
}

std::int32_t BaudIndex(std::int32_t Baudrate)
{
    InitTables();
    for (std::size_t i = 0; i < BaudTable.size(); ++i) {
        if (std::atol(BaudTable[i].c_str()) == Baudrate)
            return BaudCodeTable[i];
    }
    return -1;
}

} // namespace Global
