/*
 * Reads and checks files with Qt's file classes and asks the C runtime about terminals.
 * ReadRegular looks at the kind and size of a path before opening it, and each refusal comes back
 * as an English sentence in place of the bytes.
 */
#include <serial/localfile.h>

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <io.h>

namespace LocalFile {
Contents ReadRegular(const std::string& path, std::size_t limit)
{
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists())
        return {std::nullopt, "cannot read " + path + ": no such file"};
    if (!info.isFile())
        return {std::nullopt, path + " is " + (info.isDir() ? "a folder" : "no regular file") + ", not a regular file"};
    // The division drops the remainder: a limit of 65536 reads as 64 KiB, one of 1536 as 1 KiB.
    if (static_cast<unsigned long long>(info.size()) > limit)
        return {std::nullopt, path + " is larger than " + std::to_string(limit / 1024) + " KiB"};
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, "cannot read " + path + ": " + file.errorString().toStdString()};
    // Asking for one byte more than the limit shows whether the file has grown since its size was
    // checked.
    const QByteArray bytes = file.read(static_cast<qint64>(limit) + 1);
    if (static_cast<std::size_t>(bytes.size()) > limit)
        return {std::nullopt, path + " is larger than " + std::to_string(limit / 1024) + " KiB"};
    return {std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), {}};
}

std::string ReplaceProblem(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists() || info.isFile())
        return {};
    return path + " is " + (info.isDir() ? "a folder" : "no regular file") + ", not a regular file";
}

bool IsTerminal(Stream stream)
{
    return _isatty(_fileno(stream == Stream::Output ? stdout : stderr)) != 0;
}

} // namespace LocalFile
