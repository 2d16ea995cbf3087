#include <mainwindow/appsettings.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace AppSettings {
namespace {

constexpr auto Group = "Config";
constexpr auto ComPortKey = "ComPort";

} // namespace

QString ApplicationName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString ReadComPort(const QString& defaultValue)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, ApplicationName(), ApplicationName());
    if (settings.status() != QSettings::NoError)
        return defaultValue;
    settings.beginGroup(QLatin1String(Group));
    return settings.value(QLatin1String(ComPortKey), defaultValue).toString();
}

void SaveComPort(const QString& value)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, ApplicationName(), ApplicationName());
    settings.beginGroup(QLatin1String(Group));
    settings.setValue(QLatin1String(ComPortKey), value);
}

} // namespace AppSettings
