/*
 * Provides the pseudo-terminal that stands in for the serial line, a watch on which processes have
 * its device open, and a symbolic link to it. PseudoTerminal keeps both ends open for its whole
 * life and reads the settings other programs make through its own device descriptor. DeviceHolders
 * uses inotify events as a hint to look and /proc for the answer, leaving out that one descriptor.
 * Each Create returns null and fills error on failure; otherwise the object releases what it took
 * when destroyed.
 */
#include "pty.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Sim {
namespace {

struct Speed
{
    std::uint32_t rate;
    speed_t speed;
};

// Searched in both directions. The B constants are codes of the platform and need not equal the
// rate, so neither may be used for the other.
const Speed Speeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

int DataBitsOf(tcflag_t cflag)
{
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

// PARODD counts only while PARENB is set, so that is tested first.
LineSettings::Parity ParityOf(tcflag_t cflag)
{
    if (!(cflag & PARENB))
        return LineSettings::Parity::None;
    return (cflag & PARODD) ? LineSettings::Parity::Odd : LineSettings::Parity::Even;
}

// Reads errno, so it must be called before any cleanup that could change it; the callers close and
// unlink afterwards.
std::string SystemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

} // namespace

std::optional<speed_t> SpeedOfRate(std::uint32_t bitsPerSecond)
{
    for (const Speed& s : Speeds)
        if (s.rate == bitsPerSecond)
            return s.speed;
    return std::nullopt;
}

// Gives 0 for a speed outside the table, B0 included.
std::uint32_t RateOfSpeed(speed_t speed)
{
    for (const Speed& s : Speeds)
        if (s.speed == speed)
            return s.rate;
    return 0;
}

std::unique_ptr<PseudoTerminal> PseudoTerminal::Create(std::uint32_t bitsPerSecond, std::string& error)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        error = SystemError("cannot create a pseudo-terminal");
        return nullptr;
    }
    // ptsname returns a static buffer that a later call may overwrite; the constructor below
    // copies it into a string.
    const char* name = ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
    // This end stays open on purpose: on Linux, reading the master fails with EIO once the device
    // has been opened and its last descriptor is closed.
    const int slave = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave < 0) {
        error = SystemError("cannot open the pseudo-terminal's device");
        ::close(master);
        return nullptr;
    }
    // From here the object owns both descriptors, so a later failure closes them by returning.
    std::unique_ptr<PseudoTerminal> terminal(new PseudoTerminal(master, slave, name));

    termios settings{};
    ::tcgetattr(slave, &settings);
    ::cfmakeraw(&settings);
    // cfmakeraw has already set 8 data bits without parity; CSTOPB adds the second stop bit.
    // CLOCAL ignores the modem lines and CREAD enables receiving.
    settings.c_cflag |= CLOCAL | CREAD | CSTOPB;
    const speed_t speed = SpeedOfRate(bitsPerSecond).value_or(B9600);
    ::cfsetispeed(&settings, speed);
    ::cfsetospeed(&settings, speed);
    const bool ready = ::tcsetattr(slave, TCSANOW, &settings) == 0
        && ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK) == 0
        && ::fcntl(master, F_SETFD, FD_CLOEXEC) == 0;
    if (!ready) {
        error = SystemError("cannot set up the pseudo-terminal");
        return nullptr;
    }
    return terminal;
}

PseudoTerminal::PseudoTerminal(int master, int slave, std::string path)
    : m_master(master)
    , m_slave(slave)
    , m_path(std::move(path))
{
}

PseudoTerminal::~PseudoTerminal()
{
    ::close(m_slave);
    ::close(m_master);
}

// The settings belong to the device, not to a descriptor, so this shows what another program last
// set on it.
std::optional<LineSettings> PseudoTerminal::Observed() const
{
    termios settings{};
    if (::tcgetattr(m_slave, &settings) != 0)
        return std::nullopt;
    LineSettings line;
    line.rate = RateOfSpeed(::cfgetospeed(&settings));
    const speed_t input = ::cfgetispeed(&settings);
    // To termios an input speed of B0 means "same as output"; it is reported as 0.
    line.inputRate = input == B0 ? 0 : RateOfSpeed(input);
    line.dataBits = DataBitsOf(settings.c_cflag);
    line.parity = ParityOf(settings.c_cflag);
    line.stopBits = (settings.c_cflag & CSTOPB) ? 2 : 1;
    line.echo = (settings.c_lflag & ECHO) != 0;
    return line;
}

std::size_t PseudoTerminal::DiscardUnread()
{
    // Counted before the flush, which does not tell how much it threw away. If counting fails, the
    // result is 0 and the flush still happens.
    int unread = 0;
    if (::ioctl(m_slave, FIONREAD, &unread) != 0)
        unread = 0;
    ::tcflush(m_slave, TCIFLUSH);
    return static_cast<std::size_t>(unread);
}

std::unique_ptr<DeviceHolders> PseudoTerminal::WatchHolders(std::string& error) const
{
    return DeviceHolders::Create(m_path, m_slave, error);
}

std::unique_ptr<DeviceHolders> DeviceHolders::Create(const std::string& device, int ownFd, std::string& error)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watch starts before AnyHolder takes its first look, so an open in between is not missed.
    if (fd < 0 || ::inotify_add_watch(fd, device.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        error = SystemError("cannot watch who opens " + device);
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    std::unique_ptr<DeviceHolders> holders(new DeviceHolders(fd, device, ownFd));
    holders->m_held = holders->AnyHolder();
    return holders;
}

DeviceHolders::DeviceHolders(int fd, std::string device, int ownFd)
    : m_fd(fd)
    , m_device(std::move(device))
    , m_ownFd(ownFd)
{
}

DeviceHolders::~DeviceHolders()
{
    ::close(m_fd);
}

// Takes in all waiting events and returns true only when the device has gone from held to not
// held. If one of two programs closes it, AnyHolder still finds the other and the result is false.
bool DeviceHolders::Read()
{
    // The system merges an event with the one before when they are the same, so the events are no count:
    // the last one says whether to look.
    std::optional<bool> lastWasOpen;
    alignas(inotify_event) char events[4096];
    ssize_t n = 0;
    while ((n = ::read(m_fd, events, sizeof events)) > 0) {
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            inotify_event event{};
            std::memcpy(&event, events + at, sizeof event);
            // Records vary in length: a name of event.len bytes may follow the fixed part.
            at += static_cast<ssize_t>(sizeof event + event.len);
            // Events lost (the queue overflowed): taken as an open, so that nothing is dropped.
            if (event.mask & (IN_OPEN | IN_CLOSE | IN_Q_OVERFLOW))
                lastWasOpen = (event.mask & IN_CLOSE) == 0;
        }
    }
    if (!lastWasOpen)
        return false;
    const bool wasHeld = m_held;
    // An open holds the device even before its descriptor shows; a close is looked after.
    m_held = *lastWasOpen || AnyHolder();
    return wasHeld && !m_held;
}

bool DeviceHolders::AnyHolder() const
{
    DIR* processes = ::opendir("/proc");
    // Without /proc nobody can be ruled out, so the device counts as held.
    if (!processes)
        return true;
    const std::string self = std::to_string(::getpid());
    const std::string own = std::to_string(m_ownFd);
    bool found = false;
    while (const dirent* process = ::readdir(processes)) {
        const std::string pid = process->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that has ended meanwhile, or another user's, is passed over: the device belongs to
        // the simulator's user.
        DIR* descriptors = ::opendir(("/proc/" + pid + "/fd").c_str());
        if (!descriptors)
            continue;
        while (const dirent* fd = ::readdir(descriptors)) {
            // The simulator's own device descriptor is skipped, but only in its own process; the
            // same number elsewhere is a different descriptor.
            if (fd->d_name[0] == '.' || (pid == self && own == fd->d_name))
                continue;
            char target[PATH_MAX];
            const ssize_t size = ::readlinkat(::dirfd(descriptors), fd->d_name, target, sizeof target);
            // readlinkat adds no terminating zero, so the comparison goes by the returned size.
            if (size > 0 && m_device.compare(0, std::string::npos, target, static_cast<std::size_t>(size)) == 0) {
                found = true;
                break;
            }
        }
        ::closedir(descriptors);
        if (found)
            break;
    }
    ::closedir(processes);
    return found;
}

// Returns an empty string when the path may be used: nothing is there, or a link that leads
// nowhere or to this very device.
std::string DeviceLink::Refusal(const std::string& path, const std::string& device)
{
    struct stat existing{};
    if (::lstat(path.c_str(), &existing) != 0)
        return {};
    if (!S_ISLNK(existing.st_mode))
        return path + " exists and is not a symbolic link; it is left alone (choose another --link path)";
    if (::stat(path.c_str(), &existing) != 0)
        return errno == ENOENT ? std::string() : SystemError("cannot follow the link " + path);
    struct stat own{};
    // Terminal numbers are reused, so a leftover link may already lead to the new device; equal
    // device numbers show that.
    if (::stat(device.c_str(), &own) == 0 && S_ISCHR(existing.st_mode) && existing.st_rdev == own.st_rdev)
        return {};
    char target[PATH_MAX] = {};
    [[maybe_unused]] const ssize_t size = ::readlink(path.c_str(), target, sizeof target - 1);
    return path + " is a symbolic link to " + target
        + ", which exists; it is left alone (remove it or choose another --link path)";
}

std::unique_ptr<DeviceLink> DeviceLink::Create(const std::string& path, const std::string& target, std::string& error)
{
    // A link left by an earlier run is replaced in one step, so the path never points nowhere.
    const std::string temporary = path + ".new." + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    // The temporary name lies beside the final one, because rename works only within one file
    // system.
    if (::symlink(target.c_str(), temporary.c_str()) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = SystemError("cannot create the link " + path);
        ::unlink(temporary.c_str());
        return nullptr;
    }
    return std::unique_ptr<DeviceLink>(new DeviceLink(path, target));
}

DeviceLink::~DeviceLink()
{
    char target[PATH_MAX];
    const ssize_t size = ::readlink(m_path.c_str(), target, sizeof target);
    // Removed only while it still points to this device; another simulator may have replaced it
    // since.
    if (size > 0 && m_target.compare(0, std::string::npos, target, static_cast<std::size_t>(size)) == 0)
        ::unlink(m_path.c_str());
}

} // namespace Sim
