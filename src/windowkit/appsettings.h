#pragma once
// The tool's one persistent setting, in the per-user settings store under the program's name:
// section "Config", key "ComPort", the position (from 1) of the port list entry last opened.

#include <QString>

namespace AppSettings {

// The program's file name without its extension: the name the settings are kept under.
QString ApplicationName();

// The saved text of "ComPort", or the default when there is none or the store cannot be read.
QString ReadComPort(const QString& defaultValue);
void SaveComPort(const QString& value);

} // namespace AppSettings
