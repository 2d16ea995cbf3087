#include "portlist.h"

#include <serial/portmap.h>

#include <QSerialPortInfo>

namespace Ctl {
namespace {

std::string Describe(const QSerialPortInfo& info)
{
    QString text = info.description();
    if (!info.manufacturer().isEmpty() && !text.contains(info.manufacturer()))
        text = info.manufacturer() + (text.isEmpty() ? "" : " ") + text;
    if (info.hasVendorIdentifier() && info.hasProductIdentifier())
        text += QString(" [USB %1:%2]").arg(info.vendorIdentifier(), 4, 16, QChar('0')).arg(info.productIdentifier(), 4, 16, QChar('0'));
    return text.trimmed().toStdString();
}

} // namespace

std::vector<PortInfo> SystemPorts()
{
    std::map<std::string, std::string> descriptions;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        descriptions[info.systemLocation().toStdString()] = Describe(info);
    std::vector<PortInfo> ports;
    for (const auto& [number, device] : PComm::SystemPortMap()) {
        const auto description = descriptions.find(device);
        ports.push_back({number, device, description != descriptions.end() ? description->second : std::string()});
    }
    return ports;
}

void MapDevicePath(const std::string& port)
{
    if (port.find('/') == std::string::npos)
        return;
    const PComm::PortMap map = PComm::SystemPortMap();
    int free = 1;
    for (const auto& [number, device] : map) {
        if (device == port)
            return;
        if (number == free)
            ++free;
    }
    if (free > PComm::MaxMappedPort)
        return;
    QString spec = qEnvironmentVariable("KT540_PORTS");
    if (spec.trimmed().isEmpty())
        spec = "auto";
    qputenv("KT540_PORTS", (spec + ";" + QString::number(free) + "=" + QString::fromStdString(port)).toLocal8Bit());
}

} // namespace Ctl
