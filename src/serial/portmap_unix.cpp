#include <serial/portmap.h>

#include <serial/logging.h>

#include <cstdio>
#include <memory>

namespace PComm {

namespace {

// The map is built again whenever the list is refreshed; each unusable item is said once.
void ReportSkipped(const QStringList& skipped)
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

} // namespace

PortMap SystemPortMap()
{
    // Asking the system for its devices takes a good part of a command-line run; a map of explicit
    // items alone does not need them.
    const QString spec = qEnvironmentVariable("KT540_PORTS");
    const QStringList detected = WantsDetected(spec) ? DetectedPorts() : QStringList();
    qCDebug(lcPorts) << "KT540_PORTS" << spec << "detected" << detected;
    QStringList skipped;
    PortMap map = BuildPortMap(spec, detected, &skipped);
    ReportSkipped(skipped);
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
        ReportSkipped(skipped);
        return LoggedPortMap(std::move(map));
    };
}

} // namespace PComm
