/*
 * Reads and checks files with POSIX calls and words each refusal twice, in English for kt540ctl
 * and as a translatable phrase for the window. ReadRegular judges the path first, then the opened
 * descriptor, and only then reads. The helpers build a Phrase from the path and the kind or error
 * found, and Refused turns it into a Contents without bytes.
 */
#include <serial/localfile.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LocalFile {
namespace {

using OperatorText::Phrase;
using OperatorText::Word;

// What a path is, in kt540ctl's words and marked for the window.
Word KindWord(mode_t mode)
{
    static const struct
    {
        mode_t type;
        const char* source;
        const char* english;
    } kinds[] = {
        {S_IFREG, KT540_TRANSLATE_NOOP("LocalFile", "普通文件"), "a regular file"},
        {S_IFLNK, KT540_TRANSLATE_NOOP("LocalFile", "符号链接"), "a symbolic link"},
        {S_IFDIR, KT540_TRANSLATE_NOOP("LocalFile", "文件夹"), "a folder"},
        {S_IFIFO, KT540_TRANSLATE_NOOP("LocalFile", "命名管道"), "a FIFO"},
        {S_IFCHR, KT540_TRANSLATE_NOOP("LocalFile", "字符设备"), "a character device"},
        {S_IFBLK, KT540_TRANSLATE_NOOP("LocalFile", "块设备"), "a block device"},
        {S_IFSOCK, KT540_TRANSLATE_NOOP("LocalFile", "套接字"), "a socket"},
    };
    // The type is a number within S_IFMT, not a set of flags, so it is masked and compared whole;
    // on Linux the bits of a block device include those of a folder.
    for (const auto& kind : kinds)
        if ((mode & S_IFMT) == kind.type)
            return {kind.source, kind.english};
    return {KT540_TRANSLATE_NOOP("LocalFile", "非普通文件"), "no regular file"};
}

std::string Reason(int error)
{
    return std::strerror(error);
}

// The system's words for an error that a file met; the common ones marked for the window too.
std::variant<std::string, Word> ReasonPart(int error)
{
    static const struct
    {
        int error;
        const char* source;
    } reasons[] = {
        {ENOENT, KT540_TRANSLATE_NOOP("LocalFile", "没有这个文件")},
        {EACCES, KT540_TRANSLATE_NOOP("LocalFile", "没有访问权限")},
        {EPERM, KT540_TRANSLATE_NOOP("LocalFile", "不允许的操作")},
        {ENOTDIR, KT540_TRANSLATE_NOOP("LocalFile", "路径中有一项不是文件夹")},
        {ELOOP, KT540_TRANSLATE_NOOP("LocalFile", "符号链接太多")},
        {ENAMETOOLONG, KT540_TRANSLATE_NOOP("LocalFile", "文件名太长")},
        {EIO, KT540_TRANSLATE_NOOP("LocalFile", "输入/输出错误")},
    };
    // An error outside the table comes back as plain text, so the window shows the system's own
    // words for it.
    for (const auto& reason : reasons)
        if (reason.error == error)
            return Word{reason.source, Reason(error)};
    return Reason(error);
}

Contents Refused(Phrase reason)
{
    Contents contents;
    // The English is made first, because the next line moves the phrase away.
    contents.error = OperatorText::InEnglish(reason);
    contents.reason = std::move(reason);
    return contents;
}

Phrase CannotRead(const std::string& path, int error)
{
    return {"LocalFile", KT540_TRANSLATE_NOOP("LocalFile", "无法读取 %1: %2"), "cannot read %1: %2", {path, ReasonPart(error)}};
}

Phrase NotRegular(const std::string& path, mode_t mode)
{
    // For a terminal the English reads "/dev/tty is a character device, not a regular file".
    return {"LocalFile", KT540_TRANSLATE_NOOP("LocalFile", "%1 是%2, 不是普通文件"), "%1 is %2, not a regular file", {path, KindWord(mode)}};
}

Phrase TooLarge(const std::string& path, std::size_t limit)
{
    return {"LocalFile", KT540_TRANSLATE_NOOP("LocalFile", "%1 大于 %2 KiB"), "%1 is larger than %2 KiB", {path, std::to_string(limit / 1024)}};
}

} // namespace

Contents ReadRegular(const std::string& path, std::size_t limit)
{
    struct stat info{};
    // stat follows symbolic links, so a link is judged by its target. Checking the kind before the
    // open matters because merely opening a FIFO or a device can block or have effects.
    if (::stat(path.c_str(), &info) != 0)
        return Refused(CannotRead(path, errno));
    if (!S_ISREG(info.st_mode))
        return Refused(NotRegular(path, info.st_mode));
    if (static_cast<unsigned long long>(info.st_size) > limit)
        return Refused(TooLarge(path, limit));
    // Non-blocking, so that a FIFO put in its place since the look does not hold the program; checked again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Refused(CannotRead(path, errno));
    Contents contents;
    // fstat asks about the file actually opened, which may differ from the one stat saw under the
    // same path.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        contents = Refused({"LocalFile", KT540_TRANSLATE_NOOP("LocalFile", "%1 在打开时被换掉了: 不是普通文件"),
                            "%1 changed while it was opened: not a regular file", {path}});
    } else {
        // Collected apart and handed over only at the end of the file, so a failure midway never
        // passes on a partial content.
        std::string bytes;
        char piece[4096];
        for (;;) {
            const ssize_t count = ::read(fd, piece, sizeof piece);
            // A signal interrupted the read before any data came; this is no failure, so it is
            // tried again.
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                contents = Refused(CannotRead(path, errno));
                break;
            }
            if (count == 0) {
                contents.bytes = std::move(bytes);
                break;
            }
            bytes.append(piece, static_cast<std::size_t>(count));
            // The file may have grown since stat. The overshoot is at most one piece: with a limit
            // of 10000, the third full piece brings 12288 bytes and ends the reading.
            if (bytes.size() > limit) {
                contents = Refused(TooLarge(path, limit));
                break;
            }
        }
    }
    ::close(fd);
    return contents;
}

std::optional<Phrase> ReplaceRefusal(const std::string& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt; // nothing there (or a link that leads nowhere): the new file is made
    if (S_ISREG(info.st_mode))
        return std::nullopt;
    return NotRegular(path, info.st_mode);
}

bool IsTerminal(Stream stream)
{
    // isatty returns 1 only for a terminal, so a closed stream counts as none.
    return ::isatty(stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

} // namespace LocalFile
