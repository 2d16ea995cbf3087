#pragma once
// Port numbers (1 = COM1) and the device files behind them.
//
// By default the serial devices the system reports get the numbers 1, 2, 3, ... in natural name order
// (digit runs compare by value: ttyS2 before ttyS10, ttyACM0 before ttyS0). The environment variable
// KT540_PORTS replaces that map: items separated by ';', each "N=PATH" (port N is the device file PATH)
// or the word "auto" (the detected devices, at the lowest numbers no "N=PATH" item takes).

#include <QString>
#include <QStringList>

#include <map>
#include <string>

namespace PComm {

constexpr int MaxMappedPort = 100;

using PortMap = std::map<int, std::string>;

// The map a KT540_PORTS text describes over the detected devices (in any order). Unusable items (no '=',
// a number that is not a whole number from 1 to MaxMappedPort, an empty path) are skipped and, when
// skipped is given, added to it; when two items name the same number the later one wins. "auto" leaves
// out devices an explicit item already names. A text without a usable "N=PATH" item stands for "auto".
PortMap BuildPortMap(const QString& spec, const QStringList& detected, QStringList* skipped = nullptr);

// The device files of the serial ports the system reports (pseudo-terminals are never among them).
QStringList DetectedPorts();

// The map of this program: built from KT540_PORTS and the detected devices at the moment of the call.
// Each unusable item is reported on standard error once in the program's life.
// On Windows port n is the device COMn.
PortMap SystemPortMap();

// True when a sorts before b in natural name order.
bool NaturalLess(const QString& a, const QString& b);

} // namespace PComm
