#include <platform/localfile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <io.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Windows: a name such as NUL or COM1 (NUL.json, nul. too) is a device in every folder, and a folder's entry
// may be a reparse point (a symbolic link, a junction) that leads elsewhere. Both are refused before anything
// is opened; the rest is the system's plain files, reached by path.

namespace LocalFile {
namespace {

using OperatorText::Phrase;
using OperatorText::Word;

Contents Refused(Phrase reason)
{
    Contents contents;
    contents.error = OperatorText::InEnglish(reason);
    contents.reason = std::move(reason);
    return contents;
}

Phrase CannotRead(const std::string& path, const std::variant<std::string, Word>& why)
{
    return {"LocalFile", KT540_TRANSLATE_NOOP("LocalFile", "无法读取 %1: %2"), "cannot read %1: %2", {path, why}};
}

Phrase NotRegular(const std::string& path, const QFileInfo& info)
{
    return {"LocalFile", KT540_TRANSLATE_NOOP("LocalFile", "%1 是%2, 不是普通文件"), "%1 is %2, not a regular file",
            {path, info.isDir() ? Word{KT540_TRANSLATE_NOOP("LocalFile", "文件夹"), "a folder"}
                                : Word{KT540_TRANSLATE_NOOP("LocalFile", "非普通文件"), "no regular file"}}};
}

Phrase TooLarge(const std::string& path, std::size_t limit)
{
    return {"LocalFile", KT540_TRANSLATE_NOOP("LocalFile", "%1 大于 %2 KiB"), "%1 is larger than %2 KiB", {path, std::to_string(limit / 1024)}};
}

// Whether the entry at a path is a reparse point (a symbolic link, a junction, a mount point); false where
// there is no entry.
bool IsReparsePoint(const QString& path)
{
    const DWORD attributes = ::GetFileAttributesW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace

Contents ReadRegular(const std::string& path, std::size_t limit)
{
    if (WindowsDeviceName(path))
        return Refused(DeviceNameRefusal(path));
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists())
        return Refused(CannotRead(path, Word{KT540_TRANSLATE_NOOP("LocalFile", "没有这个文件"), "no such file"}));
    if (!info.isFile())
        return Refused(NotRegular(path, info));
    if (static_cast<unsigned long long>(info.size()) > limit)
        return Refused(TooLarge(path, limit));
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return Refused(CannotRead(path, file.errorString().toStdString()));
    const QByteArray bytes = file.read(static_cast<qint64>(limit) + 1);
    if (static_cast<std::size_t>(bytes.size()) > limit)
        return Refused(TooLarge(path, limit));
    Contents contents;
    contents.bytes = std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return contents;
}

std::optional<Phrase> ReplaceRefusal(const std::string& path)
{
    if (WindowsDeviceName(path))
        return DeviceNameRefusal(path);
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists() || info.isFile())
        return std::nullopt;
    return NotRegular(path, info);
}

// Without a handle on the folder (this system's files are reached by path): the name is looked at, then
// written as ReplaceWhole writes, so a link put there in between is not seen.
Folder::Opened Folder::Open(const std::string& path)
{
    if (WindowsDeviceName(path))
        return {nullptr, Failure::NoFolder, "a Windows device name"};
    const QFileInfo info(QString::fromStdString(path));
    if (info.exists() && !info.isDir())
        return {nullptr, Failure::NoFolder, info.isFile() ? "a regular file" : "no folder"};
    if (!info.exists() && !QDir().mkpath(info.filePath()))
        return {nullptr, Failure::Make, "the folder cannot be made"};
    if (!QFileInfo(info.filePath()).isWritable())
        return {nullptr, Failure::NotWritable, "no files can be made in it"};
    return {std::unique_ptr<Folder>(new Folder(path, -1)), Failure::None, {}};
}

Folder::~Folder() = default;

Replacement Folder::Replace(const std::string& name, std::string_view bytes) const
{
    const std::string shown = PathOf(name);
    if (WindowsDeviceName(name) || WindowsDeviceName(shown))
        return {Replacement::Failure::Refused, OperatorText::InEnglish(DeviceNameRefusal(shown))};
    const QFileInfo info(QString::fromStdString(shown));
    if (info.isSymLink() || info.isJunction() || IsReparsePoint(info.filePath()))
        return {Replacement::Failure::Refused, shown + " is a symbolic link" + (info.exists() ? "" : " that leads nowhere")
                                                   + ": a save into a folder follows no link"};
    if (info.exists() && !info.isFile())
        return {Replacement::Failure::Refused, shown + " is " + (info.isDir() ? "a folder" : "no regular file") + ", not a regular file"};
    return ReplaceWhole(shown, bytes);
}

bool IsTerminal(Stream stream)
{
    return _isatty(_fileno(stream == Stream::Output ? stdout : stderr)) != 0;
}

} // namespace LocalFile
