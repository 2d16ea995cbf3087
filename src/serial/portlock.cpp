#include <serial/portlock.h>

#include <serial/pcomm.h>

#include <text/operatortext.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PComm {

namespace {

constexpr std::size_t MaxLockFileSize = 256;
constexpr std::size_t MaxPidDigits = 10;
const char* const NotATerminalText = KT540_TRANSLATE_NOOP("SerialLibrary", "不是串口设备");

std::string LockFileOf(const std::string& path)
{
    std::string name = path.rfind("/dev/", 0) == 0 ? path.substr(5) : path;
    std::replace(name.begin(), name.end(), '/', '_');
    return LockFolder() + "/LCK.." + name;
}

std::string RealPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return {};
    std::string result(real);
    std::free(real);
    return result;
}

bool IsAlive(long pid)
{
    return pid > 0 && pid <= INT_MAX && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// The first bytes of a regular file; never waits on a FIFO or a device put in a lock file's place.
std::string ReadSmallFile(int fd)
{
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    std::string text(MaxLockFileSize, '\0');
    ssize_t count = 0;
    do
        count = ::pread(fd, text.data(), text.size(), 0);
    while (count < 0 && errno == EINTR);
    text.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return text;
}

int OpenLockFile(const std::string& file, int flags)
{
    return ::open(file.c_str(), flags | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
}

long HolderOfFile(const std::string& file)
{
    const int fd = OpenLockFile(file, O_RDONLY);
    if (fd < 0)
        return 0;
    const long pid = LockFileHolder(ReadSmallFile(fd));
    ::close(fd);
    return pid;
}

// flock for other programs on this machine, a record lock for QLockFile, which asks for both before it
// removes a lock file that it takes for stale.
bool HoldFileLocks(int fd)
{
    struct flock record{};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fcntl(fd, F_SETLK, &record) == 0;
}

// Removes a lock file whose process is gone. The file is locked first, so a holder that is just writing
// it, or a QLockFile that holds it, is not robbed.
bool RemoveStale(const std::string& file)
{
    const int fd = OpenLockFile(file, O_RDWR);
    if (fd < 0)
        return false;
    const bool stale = HoldFileLocks(fd) && !IsAlive(LockFileHolder(ReadSmallFile(fd)));
    const bool removed = stale && ::unlink(file.c_str()) == 0;
    ::close(fd);
    return removed;
}

bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t count = ::write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

// A new lock file of ours, locked; -1 when the folder does not let us or a live holder has one.
int CreateLockFile(const std::string& file)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = OpenLockFile(file, O_RDWR | O_CREAT | O_EXCL);
        if (fd >= 0) {
            // Readable by every serial program, whatever our umask.
            (void)::fchmod(fd, 0644);
            (void)HoldFileLocks(fd);
            return fd;
        }
        if (errno != EEXIST || !RemoveStale(file))
            return -1;
    }
    return -1;
}

// What QLockFile writes after the process number: the program's file name and the host's name.
std::string LockFileText()
{
    char exe[PATH_MAX] = {};
    const ssize_t size = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string program = size > 0 ? std::string(exe, static_cast<std::size_t>(size)) : std::string("kt540");
    program = program.substr(program.rfind('/') + 1);
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    return std::to_string(::getpid()) + "\n" + program + "\n" + host + "\n";
}

int OpenCode(int error)
{
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return SIO_BADPORT;
    case EACCES:
    case EPERM:
        return SIO_NOACCESS;
    case EBUSY:
    case EWOULDBLOCK:
        return SIO_INUSE;
    default:
        return SIO_IOERROR;
    }
}

bool IsExclusive(int fd)
{
#ifdef TIOCGEXCL
    int exclusive = 0;
    return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
#else
    (void)fd;
    return false;
#endif
}

// False while another descriptor holds the lock. A file system without locks is no reason to refuse.
bool TakeDeviceLock(int fd)
{
    int result = 0;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0 || errno != EWOULDBLOCK;
}

DeviceClaim& Refuse(DeviceClaim& claim, int code, std::string reason)
{
    ReleaseClaim(claim);
    claim.code = code;
    claim.reason = std::move(reason);
    return claim;
}

} // namespace

std::string LockFolder()
{
    return "/var/lock";
}

std::vector<std::string> LockFilePaths(const std::string& path)
{
    std::vector<std::string> files{LockFileOf(path)};
    const std::string real = RealPath(path);
    if (!real.empty() && LockFileOf(real) != files.front())
        files.push_back(LockFileOf(real));
    return files;
}

long LockFileHolder(const std::string& text)
{
    const std::string line = text.substr(0, text.find('\n'));
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return 0;
    const std::string digits = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
    const bool isNumber = digits.size() <= MaxPidDigits
        && std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    return isNumber ? std::strtol(digits.c_str(), nullptr, 10) : 0;
}

long LiveLockHolder(const std::string& path)
{
    for (const std::string& file : LockFilePaths(path)) {
        const long pid = HolderOfFile(file);
        if (IsAlive(pid))
            return pid;
    }
    return 0;
}

DeviceClaim ClaimDevice(const std::string& path)
{
    DeviceClaim claim;
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return Refuse(claim, OpenCode(errno), std::strerror(errno));
    if (!S_ISCHR(info.st_mode)) {
        if (::access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES)
            return Refuse(claim, SIO_NOACCESS, std::strerror(EACCES));
        return Refuse(claim, SIO_BADPORT, NotATerminalText);
    }
    if (const long holder = LiveLockHolder(path)) {
        Refuse(claim, SIO_INUSE, OperatorText::Fill(KT540_TRANSLATE_NOOP("SerialLibrary", "锁文件属于进程 %1"), {std::to_string(holder)}));
        claim.holderPid = holder;
        return claim;
    }
    do
        claim.fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (claim.fd < 0 && errno == EINTR);
    if (claim.fd < 0)
        return Refuse(claim, OpenCode(errno), std::strerror(errno));
    if (!::isatty(claim.fd))
        return Refuse(claim, SIO_BADPORT, NotATerminalText);
    // Root passes the exclusive flag on open, so it is read before anything else is done.
    if (IsExclusive(claim.fd))
        return Refuse(claim, SIO_INUSE, KT540_TRANSLATE_NOOP("SerialLibrary", "串口处于独占模式"));
    if (!TakeDeviceLock(claim.fd))
        return Refuse(claim, SIO_INUSE, std::strerror(EWOULDBLOCK));
    return claim;
}

void ReleaseClaim(DeviceClaim& claim)
{
    if (claim.fd < 0)
        return;
    ::flock(claim.fd, LOCK_UN);
    ::close(claim.fd);
    claim.fd = -1;
}

LockFiles::LockFiles(const std::string& devicePath)
{
    const std::string text = LockFileText();
    for (const std::string& file : LockFilePaths(devicePath)) {
        const int fd = CreateLockFile(file);
        if (fd < 0)
            continue;
        if (WriteAll(fd, text)) {
            m_Held.push_back({file, fd});
            continue;
        }
        ::unlink(file.c_str());
        ::close(fd);
    }
}

LockFiles::~LockFiles()
{
    Release();
}

LockFiles::LockFiles(LockFiles&& other) noexcept
    : m_Held(std::exchange(other.m_Held, {}))
{
}

LockFiles& LockFiles::operator=(LockFiles&& other) noexcept
{
    if (this != &other) {
        Release();
        m_Held = std::exchange(other.m_Held, {});
    }
    return *this;
}

void LockFiles::Release()
{
    for (const Held& held : m_Held) {
        ::unlink(held.path.c_str());
        ::close(held.fd);
    }
    m_Held.clear();
}

} // namespace PComm
