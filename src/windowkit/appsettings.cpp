#include <windowkit/appsettings.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace AppSettings {
namespace {

constexpr auto Group = "Config";
constexpr auto ComPortKey = "ComPort";

// QSettings reads its files as it is made, and a FIFO or a device in a file's place would block it for
// good: a store with such a file (the program's own or the fallback beside its folder) counts as damaged
// and is neither read nor written.
bool StoreIsUsable()
{
    // A store named after no program shows the folder (setPath included) without reading a real file.
    const QSettings probe(QSettings::IniFormat, QSettings::UserScope, QStringLiteral(".kt540-settings-folder"));
    const QString folder = QFileInfo(probe.fileName()).path();
    const QString name = ApplicationName();
    for (const QString& file : {QStringLiteral("%1/%2/%2.ini").arg(folder, name), QStringLiteral("%1/%2.ini").arg(folder, name)}) {
        const QFileInfo info(file);
        if (info.exists() && !info.isFile())
            return false;
    }
    return true;
}

} // namespace

QString ApplicationName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString ReadComPort(const QString& defaultValue)
{
    if (!StoreIsUsable())
        return defaultValue;
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, ApplicationName(), ApplicationName());
    if (settings.status() != QSettings::NoError)
        return defaultValue;
    settings.beginGroup(QLatin1String(Group));
    return settings.value(QLatin1String(ComPortKey), defaultValue).toString();
}

void SaveComPort(const QString& value)
{
    if (!StoreIsUsable())
        return;
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, ApplicationName(), ApplicationName());
    settings.beginGroup(QLatin1String(Group));
    settings.setValue(QLatin1String(ComPortKey), value);
}

} // namespace AppSettings
