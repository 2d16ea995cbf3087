/*
 * Turns the KT540_PORTS text and the names of the detected devices into a map from port number to
 * address. The text is split at ';' and its N=PATH items are placed first; where the text takes in
 * detected devices, these then fill numbers that are still free. PortNumbering remembers which
 * device got which number, so its Map gives stable results over repeated calls, while BuildPortMap
 * starts from an empty memory each time. BuildComPortMap instead takes the number from the device
 * name. Items that cannot be used are handed back to the caller, to be reported with a reason.
 */
#include <serial/portmap.h>

#include <serial/logging.h>
#include <serial/portaddress.h>

// The system's enumeration: Qt Serial Port's, except on Windows, which reads its own list (portmap_win.cpp).
#if defined(KT540_QT_SERIAL) && !defined(KT540_WIN32_SERIAL)
#define KT540_QT_ENUMERATION
#include <QSerialPortInfo>
#endif

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

namespace PComm {

namespace {

// The value of the digit run starting at i, compared as text so that no run can overflow.
QStringView DigitRun(const QString& text, qsizetype& i)
{
    // Moves i past the whole run and drops leading zeros but keeps the last digit: "007" gives
    // "7", "000" gives "0". The result is a view into text, which must outlive it.
    const qsizetype start = i;
    while (i < text.size() && text[i].isDigit())
        ++i;
    QStringView run = QStringView(text).mid(start, i - start);
    while (run.size() > 1 && run.front() == u'0')
        run = run.mid(1);
    return run;
}

// -1, 0 or 1 as a sorts before, with or after b, digit runs by value.
int NaturalCompare(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const QStringView x = DigitRun(a, i);
            const QStringView y = DigitRun(b, j);
            // Without leading zeros the longer run is the larger number, so "2" sorts before "10".
            // Runs of equal length sort by value when compared as text.
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y))
                return c < 0 ? -1 : 1;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // One name is the beginning of the other here; the shorter sorts first.
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Different names can end here too: "ttyS01" and "ttyS1" compare as equal.
    return 0;
}

bool IsAutoItem(const QString& item)
{
    return item.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0;
}

bool IsNetworkPath(const QString& path)
{
    return path.contains(QStringLiteral("://"));
}

// Adds an "N=PATH" item to the map; false for anything else, which is left out.
bool AddExplicitItem(const QString& item, PortMap& map)
{
    const qsizetype equals = item.indexOf(u'=');
    if (equals <= 0)
        return false;
    const QString number = item.left(equals).trimmed();
    const QString path = item.mid(equals + 1).trimmed();
    // toInt alone would take a sign, as in "+3", so the characters are checked as well; isNumber
    // catches runs too long for an int.
    const bool digitsOnly =
        !number.isEmpty() && std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); });
    bool isNumber = false;
    const int port = number.toInt(&isNumber);
    if (!digitsOnly || !isNumber || port < 1 || port > MaxMappedPort || path.isEmpty())
        return false;
    if (IsNetworkPath(path)) {
        // A device server's port: kept as its parsed address (socket:// is tcp://).
        const ParsedPortAddress address = ParsePortAddress(path.toStdString());
        if (!address.address)
            return false;
        map[port] = *address.address;
        return true;
    }
    // Assignment, not insertion: a later item with the same number replaces the earlier one.
    map[port] = DevicePort(path.toStdString());
    return true;
}

bool Names(const PortMap& map, const PortAddress& port)
{
    return std::any_of(map.begin(), map.end(), [&](const auto& entry) { return entry.second == port; });
}

// The detected devices that no item names yet: those numbered before take their number again, the new
// ones the lowest numbers that are free and were never given.
void AddDetected(QStringList detected, PortMap& map, std::map<std::string, int>& given)
{
    std::sort(detected.begin(), detected.end(), NaturalLess);
    // Holds the numbers of unplugged devices too. If ttyUSB0 had 1 and ttyUSB1 had 2, and ttyUSB0
    // is gone when ttyUSB2 appears, ttyUSB2 gets 3 and 1 stays kept for ttyUSB0.
    std::set<int> reserved;
    for (const auto& entry : given)
        reserved.insert(entry.second);

    int next = 1;
    for (const QString& device : detected) {
        const std::string path = device.toStdString();
        // Also passes over a device listed twice, since its first occurrence is in the map by
        // then.
        if (Names(map, DevicePort(path)))
            continue;
        if (const auto known = given.find(path); known != given.end()) {
            map[known->second] = DevicePort(path);
            continue;
        }
        // next is never set back: the numbers below it are all in the map or reserved.
        while (map.count(next) || reserved.count(next))
            ++next;
        // No number is left for a new device. The loop goes on, because a later device may have a
        // number from before.
        if (next > MaxMappedPort)
            continue;
        map[next] = DevicePort(path);
        given[path] = next;
        reserved.insert(next);
    }
}

} // namespace

bool WantsDetected(const QString& spec)
{
    // Filled just to learn whether at least one item is usable; the map itself is thrown away.
    // "5=/dev/ttyS0" gives false, "x=/dev/ttyS0" gives true.
    PortMap explicitItems;
    bool wantsAuto = false;
    for (const QString& raw : spec.split(u';', Qt::SkipEmptyParts)) {
        const QString item = raw.trimmed();
        if (IsAutoItem(item))
            wantsAuto = true;
        else
            AddExplicitItem(item, explicitItems);
    }
    return wantsAuto || explicitItems.empty();
}

bool NaturalLess(const QString& a, const QString& b)
{
    const int c = NaturalCompare(a, b);
    // Plain text order settles names that are equal by value, so a sorted list has one fixed
    // order.
    return c != 0 ? c < 0 : a < b;
}

std::string SkippedItemReason(const QString& item)
{
    const qsizetype equals = item.indexOf(u'=');
    const QString path = equals > 0 ? item.mid(equals + 1).trimmed() : QString();
    if (IsNetworkPath(path)) {
        if (std::string error = ParsePortAddress(path.toStdString()).error; !error.empty())
            return error;
    }
    return "expected N=PATH with N from 1 to " + std::to_string(MaxMappedPort) + ", or auto";
}

PortMap BuildPortMap(const QString& spec, const QStringList& detected, QStringList* skipped)
{
    return PortNumbering(spec).Map(detected, skipped);
}

PortNumbering::PortNumbering(QString spec)
    : m_Spec(std::move(spec))
{
}

PortMap PortNumbering::Map(const QStringList& detected, QStringList* skipped)
{
    PortMap map;
    for (const QString& raw : m_Spec.split(u';', Qt::SkipEmptyParts)) {
        const QString item = raw.trimmed();
        // The condition itself adds the item to the map, so skipped is tested last: tested before
        // that, a null pointer would keep the items out. Blank pieces between semicolons are not
        // reported.
        if (!IsAutoItem(item) && !AddExplicitItem(item, map) && !item.isEmpty() && skipped)
            skipped->append(item);
    }
    // Must follow the loop above, as AddDetected gives out numbers that the items have left free.
    if (WantsDetected(m_Spec))
        AddDetected(detected, map, m_Given);
    return map;
}

int ComPortNumber(const QString& device)
{
    if (device.size() < 4 || !device.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return 0;
    const QStringView digits = QStringView(device).mid(3);
    // "COM03" is refused, so no two spellings lead to the same number.
    if (digits.front() == QLatin1Char('0'))
        return 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const int number = digits.toInt(&ok);
    return ok && number >= 1 && number <= MaxMappedPort ? number : 0;
}

PortMap BuildComPortMap(const QString& spec, const QStringList& detected, QStringList* skipped)
{
    // The items alone: without detected devices, BuildPortMap gives just what the items name.
    PortMap map = BuildPortMap(spec, {}, skipped);
    if (!WantsDetected(spec))
        return map;
    std::set<std::string> named;
    for (const auto& entry : map)
        if (!IsNetwork(entry.second))
            named.insert(entry.second.device);
    for (const QString& device : detected) {
        const int number = ComPortNumber(device);
        const std::string name = device.toUpper().toStdString();
        // With "auto;5=COM3" and COM3 and COM4 detected, the map holds 5 and 4; number 3 stays
        // empty because COM3 is already named.
        if (number > 0 && !map.count(number) && !named.count(name))
            map[number] = DevicePort(name);
    }
    return map;
}

#ifdef KT540_QT_ENUMERATION
namespace {

QString Describe(const QSerialPortInfo& info)
{
    QString text = info.description();
    if (!info.manufacturer().isEmpty() && !text.contains(info.manufacturer()))
        text = info.manufacturer() + (text.isEmpty() ? "" : " ") + text;
    // Identifiers are padded to four hexadecimal digits, 0x403 becoming "0403". With no other text
    // the leading blank is trimmed below.
    if (info.hasVendorIdentifier() && info.hasProductIdentifier())
        text += QString(" [USB %1:%2]").arg(info.vendorIdentifier(), 4, 16, QChar('0')).arg(info.productIdentifier(), 4, 16, QChar('0'));
    return text.trimmed();
}

} // namespace

std::vector<SystemPort> EnumeratePorts()
{
    std::vector<SystemPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.push_back({info.systemLocation(), Describe(info)});
    return ports;
}

#endif

QStringList DetectedPorts()
{
    QStringList devices;
    for (const SystemPort& port : EnumeratePorts())
        devices << port.device;
    return devices;
}

void ReportSkippedItems(const QStringList& skipped)
{
    static QStringList reported;
    for (const QString& item : skipped) {
        if (reported.contains(item))
            continue;
        reported << item;
        std::fprintf(stderr, "KT540_PORTS: \"%s\" skipped: %s\n", item.toLocal8Bit().constData(),
                     SkippedItemReason(item).c_str());
    }
}

PortMap LoggedPortMap(PortMap map)
{
    for (const auto& [port, address] : map)
        qCDebug(lcPorts, "COM%d = %s", port, PortAddressText(address).c_str());
    return map;
}

PortMapSource FixedPortMap(PortMap map)
{
    // The source owns its map and returns a copy, so a caller may change what it gets.
    return [map = std::move(map)] { return map; };
}

} // namespace PComm
