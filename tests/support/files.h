#pragma once
// The files that a test or a benchmark writes for the programs it runs: profiles, inventories, state and
// lock files.

#include <QByteArray>
#include <QFile>
#include <QString>

// Writes bytes to path, replacing what was there; false when they could not all be written.
inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
