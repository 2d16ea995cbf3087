#include <serial/localfile.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LocalFile {
namespace {

std::string KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "no regular file";
}

std::string Reason(int error)
{
    return std::strerror(error);
}

std::string TooLarge(const std::string& path, std::size_t limit)
{
    return path + " is larger than " + std::to_string(limit / 1024) + " KiB";
}

} // namespace

Contents ReadRegular(const std::string& path, std::size_t limit)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return {std::nullopt, "cannot read " + path + ": " + Reason(errno)};
    if (!S_ISREG(info.st_mode))
        return {std::nullopt, path + " is " + KindOf(info.st_mode) + ", not a regular file"};
    if (static_cast<unsigned long long>(info.st_size) > limit)
        return {std::nullopt, TooLarge(path, limit)};
    // Non-blocking, so that a FIFO put in its place since the look does not hold the program; checked again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {std::nullopt, "cannot read " + path + ": " + Reason(errno)};
    Contents contents;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        contents.error = path + " changed while it was opened: not a regular file";
    } else {
        std::string bytes;
        char piece[4096];
        for (;;) {
            const ssize_t count = ::read(fd, piece, sizeof piece);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                contents.error = "cannot read " + path + ": " + Reason(errno);
                break;
            }
            if (count == 0) {
                contents.bytes = std::move(bytes);
                break;
            }
            bytes.append(piece, static_cast<std::size_t>(count));
            if (bytes.size() > limit) {
                contents.error = TooLarge(path, limit);
                break;
            }
        }
    }
    ::close(fd);
    return contents;
}

std::string ReplaceProblem(const std::string& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return {}; // nothing there (or a link that leads nowhere): the new file is made
    if (S_ISREG(info.st_mode))
        return {};
    return path + " is " + KindOf(info.st_mode) + ", not a regular file";
}

bool IsTerminal(Stream stream)
{
    return ::isatty(stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

} // namespace LocalFile
