#include <serial/portmap.h>

#include <serial/logging.h>

#include <QtGlobal>

#include <algorithm>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace PComm {

// The serial ports the system lists: the values of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, each a port's name
// ("COM3") under the name of the driver's device ("\Device\Serial0"), which is all the description there is.
std::vector<SystemPort> EnumeratePorts()
{
    std::vector<SystemPort> ports;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return ports;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        wchar_t data[256];
        DWORD dataBytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = ::RegEnumValueW(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataBytes);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        data[dataBytes / sizeof(wchar_t)] = L'\0';
        const QString device = QString::fromWCharArray(data).trimmed();
        if (!device.isEmpty())
            ports.push_back({device, QString::fromWCharArray(name, static_cast<int>(nameLength))});
    }
    ::RegCloseKey(key);
    std::sort(ports.begin(), ports.end(), [](const SystemPort& a, const SystemPort& b) { return NaturalLess(a.device, b.device); });
    return ports;
}

// Port n is COMn: the ports the system lists keep their own numbers, and the items of KT540_PORTS
// (17=rfc2217://HOST:PORT, 3=COM12) take theirs.
PortMap SystemPortMap()
{
    const QString spec = qEnvironmentVariable("KT540_PORTS");
    const QStringList detected = WantsDetected(spec) ? DetectedPorts() : QStringList();
    qCDebug(lcPorts) << "KT540_PORTS" << spec << "detected" << detected;
    QStringList skipped;
    PortMap map = BuildComPortMap(spec, detected, &skipped);
    ReportSkippedItems(skipped);
    return LoggedPortMap(map);
}

// A COM port's number is its own, so reading the ports again never moves one.
PortMapSource SystemPortMapSource()
{
    return SystemPortMap;
}

} // namespace PComm
