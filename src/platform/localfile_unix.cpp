/*
 * Reads whole regular files up to a limit, and replaces files in a folder by writing a temporary
 * file beside the old one and renaming it over the name. Failures begin as an errno or a file
 * mode, which small helpers turn into a Phrase or plain English. Reading checks the path before
 * opening it and the descriptor afterwards. A Folder holds one descriptor from Open to its
 * destructor, and Replace hands it to its *at calls, so files land in that folder even if its path
 * is renamed meanwhile.
 */
#include <platform/localfile.h>

#include <cerrno>
#include <cstring>
#include <random>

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
    // File kinds are values inside S_IFMT, not single flags, so the masked mode is compared whole.
    // On Linux a socket (0140000) also contains the bit of a regular file (0100000).
    for (const auto& kind : kinds)
        if ((mode & S_IFMT) == kind.type)
            return {kind.source, kind.english};
    return {KT540_TRANSLATE_NOOP("LocalFile", "非普通文件"), "no regular file"};
}

std::string KindOf(mode_t mode)
{
    return KindWord(mode).english;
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
    // An error outside the table, such as ENOSPC, goes on as strerror's plain text without a
    // translation mark.
    for (const auto& reason : reasons)
        if (reason.error == error)
            return Word{reason.source, Reason(error)};
    return Reason(error);
}

Contents Refused(Phrase reason)
{
    Contents contents;
    // The English text is made first, because the next step moves the phrase away. `bytes` stays
    // unset, which is how a caller tells a refusal from an empty file.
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
    return {"LocalFile", KT540_TRANSLATE_NOOP("LocalFile", "%1 是%2, 不是普通文件"), "%1 is %2, not a regular file", {path, KindWord(mode)}};
}

Phrase TooLarge(const std::string& path, std::size_t limit)
{
    return {"LocalFile", KT540_TRANSLATE_NOOP("LocalFile", "%1 大于 %2 KiB"), "%1 is larger than %2 KiB", {path, std::to_string(limit / 1024)}};
}

// Makes the folder and every missing folder above it; 0, or the error of the first that cannot be made.
int MakeFolders(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return 0;
    // stat follows links, so a link to a folder counts as the folder; a file or a dangling link
    // gives ENOTDIR.
    if (errno == EEXIST) {
        struct stat info{};
        return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    }
    if (errno != ENOENT)
        return errno;
    // Trailing slashes are skipped to find the parent: for "a/b/c/" the last other character is at
    // 4 and the slash before it at 3, so "a/b" is made first.
    const std::size_t last = path.find_last_not_of('/');
    const std::size_t slash = last == std::string::npos ? std::string::npos : path.find_last_of('/', last);
    // No parent is left to make: the path is empty, a single relative name, or sits directly under
    // the root.
    if (slash == std::string::npos || slash == 0)
        return ENOENT;
    if (const int error = MakeFolders(path.substr(0, slash)))
        return error;
    // EEXIST is fine here, as another process may have made the folder meanwhile; Open's
    // O_DIRECTORY still rejects anything else.
    return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST ? 0 : errno;
}

// A name for the new file beside the old one that nobody can guess and plant a link at in advance.
std::string TemporaryName(const std::string& name)
{
    std::random_device random;
    return "." + name + "." + std::to_string(random()) + ".tmp";
}

Replacement::Failure FailureOfWrite(int error)
{
    // A used-up quota and a file size limit count as a full disk too: in each case the bytes found
    // no room.
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? Replacement::Failure::DiskFull : Replacement::Failure::Write;
}

// Writes all of `bytes` to the disk; 0, or the error.
int WriteAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so EIO stands in for it, and the loop cannot spin
        // without progress.
        if (written <= 0)
            return written < 0 ? errno : EIO;
        done += static_cast<std::size_t>(written);
    }
    // Synced before Replace renames the file, so the name does not come to stand for data that
    // failed to reach the disk.
    return ::fsync(fd) == 0 ? 0 : errno;
}

} // namespace

Contents ReadRegular(const std::string& path, std::size_t limit)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return Refused(CannotRead(path, errno));
    if (!S_ISREG(info.st_mode))
        return Refused(NotRegular(path, info.st_mode));
    // Exactly `limit` bytes are still accepted. This early check spares opening a file already
    // known to be too large.
    if (static_cast<unsigned long long>(info.st_size) > limit)
        return Refused(TooLarge(path, limit));
    // Non-blocking, so that a FIFO put in its place since the look does not hold the program; checked again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Refused(CannotRead(path, errno));
    Contents contents;
    // fstat looks at what was really opened, whatever the path names by now.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        contents = Refused({"LocalFile", KT540_TRANSLATE_NOOP("LocalFile", "%1 在打开时被换掉了: 不是普通文件"),
                            "%1 changed while it was opened: not a regular file", {path}});
    } else {
        std::string bytes;
        char piece[4096];
        for (;;) {
            const ssize_t count = ::read(fd, piece, sizeof piece);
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
            // Checked again while reading, since a file can grow after stat or report size 0, as
            // many under /proc do. The buffer passes the limit by at most one piece, 4096 bytes.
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

Folder::Opened Folder::Open(const std::string& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
        return {nullptr, Failure::NoFolder, KindOf(info.st_mode)};
    // For a folder that is already there this returns 0 by way of EEXIST.
    if (const int error = MakeFolders(path))
        return {nullptr, Failure::Make, Reason(error)};
    const int handle = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return {nullptr, Failure::NotWritable, Reason(errno)};
    // The rights of the one who runs it (not the real user), and a file system mounted read-only.
    if (::faccessat(handle, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(handle);
        return {nullptr, Failure::NotWritable, Reason(error)};
    }
    // The constructor is private, so make_unique cannot reach it. The Folder now owns the handle
    // and closes it in its destructor.
    return {std::unique_ptr<Folder>(new Folder(path, handle)), Failure::None, {}};
}

Folder::~Folder()
{
    ::close(m_handle);
}

Replacement Folder::Replace(const std::string& name, std::string_view bytes) const
{
    using Failure = Replacement::Failure;
    const std::string shown = PathOf(name);
    struct stat info{};
    // Looks at the entry itself, not at what a link leads to.
    const bool existing = ::fstatat(m_handle, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!existing && errno != ENOENT)
        return {Failure::Create, Reason(errno)};
    if (existing && S_ISLNK(info.st_mode)) {
        char target[4096];
        // readlinkat adds no terminating zero, so the string is built from the returned length.
        const ssize_t length = ::readlinkat(m_handle, name.c_str(), target, sizeof target - 1);
        const std::string to = length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?";
        struct stat followed{};
        // With flags 0 the link is followed, which fails when it leads nowhere.
        const bool leads = ::fstatat(m_handle, name.c_str(), &followed, 0) == 0;
        return {Failure::Refused, shown + " is a symbolic link" + (leads ? " (to " + to + ")" : " that leads nowhere (to " + to + ")")
                                      + ": a save into a folder follows no link"};
    }
    if (existing && !S_ISREG(info.st_mode))
        return {Failure::Refused, shown + " is " + KindOf(info.st_mode) + ", not a regular file"};

    // A new file beside it, never through a link (O_NOFOLLOW, O_EXCL), renamed over the name: a link put
    // at the name meanwhile is replaced, not followed.
    std::string temporary;
    int fd = -1;
    // Only a name already taken is worth another try, up to eight in all; other errors end the
    // loop with errno kept for the reason.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = TemporaryName(name);
        // A replacement starts as 0600, so nobody else can open it before it gets the old file's
        // rights. A new file starts from 0666 less the umask: 0644 with a umask of 022.
        fd = ::openat(m_handle, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, existing ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return {Failure::Create, Reason(errno)};
    int error = existing && ::fchmod(fd, info.st_mode & 07777) != 0 ? errno : 0; // the old file's rights
    if (error == 0)
        error = WriteAll(fd, bytes);
    // Closed even after a failure, while the first error is the one kept.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // The rename swaps the name in one step, so a reader finds either the old file or the complete
    // new one.
    if (error == 0 && ::renameat(m_handle, temporary.c_str(), m_handle, name.c_str()) != 0)
        error = errno;
    if (error == 0)
        return {};
    ::unlinkat(m_handle, temporary.c_str(), 0);
    return {FailureOfWrite(error), Reason(error)};
}

bool IsTerminal(Stream stream)
{
    return ::isatty(stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

} // namespace LocalFile
