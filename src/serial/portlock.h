#pragma once
// How serial programs on POSIX systems keep out of each other's way (not built on Windows):
//   - the terminal's exclusive flag (TIOCEXCL), which refuses every further open except root's;
//   - an advisory lock (flock) on the device;
//   - UUCP lock files, /var/lock/LCK..<name>, whose first line is the holder's process number (Qt Serial
//     Port writes them through QLockFile: the number, then the program's name and the host's name).
// A device that one of them marks as held is not touched here, as root too. A lock file whose process is
// gone is stale and ignored, so a killed program blocks nobody.

#include <string>
#include <vector>

namespace PComm {

// The folder the lock files live in.
std::string LockFolder();

// The lock files that may guard the device at path: under the name it is given by and, for a link,
// under the device it leads to ("/dev/ttyUSB0" -> "LCK..ttyUSB0", "/dev/pts/3" -> "LCK..pts_3").
std::vector<std::string> LockFilePaths(const std::string& path);

// The process number in a lock file's text (its first line), or 0 when there is none.
long LockFileHolder(const std::string& text);

// The live process, other than none, that a lock file for the device at path names; 0 when no lock file
// names a live process.
long LiveLockHolder(const std::string& path);

// Whether a device can be claimed, and the claim itself: a descriptor that holds the device's flock.
struct DeviceClaim
{
    int fd = -1;         // open, non-blocking, flock held; -1 when refused
    int code = 0;        // SIO_OK, or why the device was refused (an SIO_* code)
    long holderPid = 0;  // the process holding the device, when a lock file names it
    std::string reason;  // the system's words for the refusal
};

// Claims the device without changing anything on it: no flush, no line settings, no modem lines. A device
// that does not exist, is no terminal, or is held (exclusive flag, flock, live lock file) is refused
// before anything is set.
DeviceClaim ClaimDevice(const std::string& path);
// Gives up a claim's flock and descriptor; the terminal itself is left as it is.
void ReleaseClaim(DeviceClaim& claim);

// The lock files this program holds for a device while it has the device open. Written only where the
// lock folder lets us; a missing lock file never stops an open. Each file stays flock-ed while held, so a
// QLockFile that takes it for stale cannot remove it.
class LockFiles
{
public:
    LockFiles() = default;
    explicit LockFiles(const std::string& devicePath);
    ~LockFiles();
    LockFiles(LockFiles&& other) noexcept;
    LockFiles& operator=(LockFiles&& other) noexcept;
    LockFiles(const LockFiles&) = delete;
    LockFiles& operator=(const LockFiles&) = delete;

    // Removes the files now.
    void Release();

private:
    struct Held
    {
        std::string path;
        int fd;
    };
    std::vector<Held> m_Held;
};

} // namespace PComm
