#pragma once
// Port numbers (1 = COM1) and the device files behind them.
//
// By default the serial devices the system reports get the numbers 1, 2, 3, ... in natural name order
// (digit runs compare by value: ttyS2 before ttyS10, ttyACM0 before ttyS0). The environment variable
// KT540_PORTS replaces that map: items separated by ';', each "N=PATH" (port N is the device file PATH)
// (PATH may be a device server's port: rfc2217://HOST:PORT, tcp://HOST:PORT, see portaddress.h)
// or the word "auto" (the detected devices, at the lowest numbers no "N=PATH" item takes).
// While the program runs, a detected device keeps the number it was first given (PortNumbering).

#include <serial/portaddress.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace PComm {

constexpr int MaxMappedPort = 100;

// Each number's port: a device file (as the item or the system names it) or a device server's port.
using PortMap = std::map<int, PortAddress>;

// The map a KT540_PORTS text describes over the detected devices (in any order). Unusable items (no '=',
// a number that is not a whole number from 1 to MaxMappedPort, an empty path) are skipped and, when
// skipped is given, added to it; when two items name the same number the later one wins. "auto" leaves
// out devices an explicit item already names. A text without a usable "N=PATH" item stands for "auto".
PortMap BuildPortMap(const QString& spec, const QStringList& detected, QStringList* skipped = nullptr);
// Why an item was skipped, in words: a network address that is wrong says what is wrong with it.
std::string SkippedItemReason(const QString& item);
// Says each skipped item on standard error with its reason, once in the program's life: the map is
// built again whenever the ports are read again.
void ReportSkippedItems(const QStringList& skipped);

// The numbers of one run of the program, read again each time the ports may have changed: the items of
// the KT540_PORTS text as given, and for "auto" the detected devices, each keeping the number it was
// first given for the whole run (also while it is unplugged), so that an adapter that is plugged in
// again is the same port. A device seen for the first time takes the lowest number that no item and no
// device seen before holds. In the first map the devices are numbered in natural name order, as
// BuildPortMap numbers them.
class PortNumbering
{
public:
    explicit PortNumbering(QString spec);

    // The map over the devices detected now; unusable items are added to skipped when it is given.
    PortMap Map(const QStringList& detected, QStringList* skipped = nullptr);

private:
    QString m_Spec;
    std::map<std::string, int> m_Given; // every detected device numbered so far, present or not
};

// Windows' numbering: port n is the device COMn. The items of a KT540_PORTS text as BuildPortMap reads them,
// and where the text takes in the detected devices, each detected COMn at number n unless an item takes
// that number or already names the device. Detected names that are no COMn with n from 1 to
// MaxMappedPort are left out.
PortMap BuildComPortMap(const QString& spec, const QStringList& detected, QStringList* skipped = nullptr);
// n for the device name COMn (any case, n from 1 to MaxMappedPort), else 0.
int ComPortNumber(const QString& device);

// Whether a KT540_PORTS text takes in the detected devices: "auto", or no usable "N=PATH" item, so that a
// typing error leaves the operator the real ports.
bool WantsDetected(const QString& spec);

// The map, after one log line per port number: what each platform's system map gives back.
PortMap LoggedPortMap(PortMap map);

// Where a serial library reads its map, at its start and whenever it is asked to read the ports again.
using PortMapSource = std::function<PortMap()>;
// A source that gives the same map each time.
PortMapSource FixedPortMap(PortMap map);

// A serial port the system reports: its device file, and what the system says of the device (vendor,
// product, USB identifiers where known; may be empty).
struct SystemPort
{
    QString device;
    QString description;
};
// The one place that asks the system's enumeration (pseudo-terminals are never among its ports).
std::vector<SystemPort> EnumeratePorts();

// The device files of the serial ports the system reports.
QStringList DetectedPorts();

// The map of this program: built from KT540_PORTS and the detected devices at the moment of the call.
// Each unusable item is reported on standard error once in the program's life.
// On Windows port n is the device COMn.
PortMap SystemPortMap();

// The map of this program, read afresh at each call, with the numbers kept over the program's run.
PortMapSource SystemPortMapSource();

// True when a sorts before b in natural name order.
bool NaturalLess(const QString& a, const QString& b);

} // namespace PComm
