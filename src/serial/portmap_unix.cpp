#include <serial/portmap.h>

#include <serial/logging.h>

#include <memory>

namespace PComm {

PortMap SystemPortMap()
{
    // Asking the system for its devices takes a good part of a command-line run; a map of explicit
    // items alone does not need them.
    const QString spec = qEnvironmentVariable("KT540_PORTS");
    const QStringList detected = WantsDetected(spec) ? DetectedPorts() : QStringList();
    qCDebug(lcPorts) << "KT540_PORTS" << spec << "detected" << detected;
    QStringList skipped;
    PortMap map = BuildPortMap(spec, detected, &skipped);
    ReportSkippedItems(skipped);
    return LoggedPortMap(map);
}

PortMapSource SystemPortMapSource()
{
    const QString spec = qEnvironmentVariable("KT540_PORTS");
    qCDebug(lcPorts) << "KT540_PORTS" << spec;
    auto numbering = std::make_shared<PortNumbering>(spec);
    return [numbering, wantsDetected = WantsDetected(spec)] {
        const QStringList detected = wantsDetected ? DetectedPorts() : QStringList();
        qCDebug(lcPorts) << "detected" << detected;
        QStringList skipped;
        PortMap map = numbering->Map(detected, &skipped);
        ReportSkippedItems(skipped);
        return LoggedPortMap(std::move(map));
    };
}

} // namespace PComm
