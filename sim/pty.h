#pragma once
// The switch's end of the line: a pseudo-terminal whose other end the tool opens like a serial port.

#include "virtualswitch.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <termios.h>

namespace Sim {

class DeviceHolders;

// The terminal speed constant of a rate in bit/s, for the rates a terminal can be set to.
std::optional<speed_t> SpeedOfRate(std::uint32_t bitsPerSecond);
// The rate in bit/s of a terminal speed constant, 0 when unknown.
std::uint32_t RateOfSpeed(speed_t speed);

class PseudoTerminal
{
public:
    // A new terminal pair set raw at the given rate, 8 data bits, no parity, 2 stop bits.
    // Gives nothing and says why in error when the system refuses.
    static std::unique_ptr<PseudoTerminal> Create(std::uint32_t bitsPerSecond, std::string& error);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Non-blocking; the switch reads requests from it and writes replies to it.
    int MasterFd() const { return m_master; }
    // The device file the tool opens.
    const std::string& DevicePath() const { return m_path; }
    // The settings the tool has last given the terminal; nothing when they cannot be read.
    std::optional<LineSettings> Observed() const;
    // Throws away what the switch has sent and no program has read yet; how many bytes that was.
    std::size_t DiscardUnread();
    // Watches who else holds the device (see DeviceHolders); to begin before its name is given out.
    std::unique_ptr<DeviceHolders> WatchHolders(std::string& error) const;

private:
    PseudoTerminal(int master, int slave, std::string path);

    int m_master;
    // Held open for the switch's whole life, never read and never locked: it lets the line settings be
    // read, and it keeps the terminal alive while the tool has it closed (no hang-up on the master).
    int m_slave;
    std::string m_path;
};

// Whether a program other than the simulator holds the device open. The system tells of each open and
// close of the device file (inotify); an open means it is held, and after a close the descriptors of
// the user's processes are looked through (/proc) to see whether any other is left. A real line that
// nobody holds loses what the switch sends.
class DeviceHolders
{
public:
    // Watches device, not counting the simulator's own descriptor ownFd. Gives nothing and says why in
    // error when the system refuses the watch.
    static std::unique_ptr<DeviceHolders> Create(const std::string& device, int ownFd, std::string& error);
    ~DeviceHolders();
    DeviceHolders(const DeviceHolders&) = delete;
    DeviceHolders& operator=(const DeviceHolders&) = delete;

    // Non-blocking; readable when the device has been opened or closed.
    int Fd() const { return m_fd; }
    // Takes in the opens and closes that have happened; true when the last holder has just let go.
    bool Read();
    bool Held() const { return m_held; }

private:
    DeviceHolders(int fd, std::string device, int ownFd);
    // Some process other than this one's ownFd has the device open, or one cannot be looked into.
    bool AnyHolder() const;

    int m_fd;
    std::string m_device;
    int m_ownFd;
    bool m_held = false;
};

// A symbolic link to the device, removed again when the link still points there at the end.
class DeviceLink
{
public:
    // Why path must be left alone, or the empty text: only a free path, a link that leads nowhere (left by
    // a simulator that was killed) or one that already leads to device (a killed simulator's link, whose
    // terminal number this one got) may become the link. A link to a file, a folder or another device that
    // exists (another simulator's, or someone's terminal) is someone else's.
    static std::string Refusal(const std::string& path, const std::string& device);
    // Makes the link, replacing a link that Refusal allows; says why in error when the system refuses.
    static std::unique_ptr<DeviceLink> Create(const std::string& path, const std::string& target, std::string& error);
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

private:
    DeviceLink(std::string path, std::string target) : m_path(std::move(path)), m_target(std::move(target)) {}

    std::string m_path;
    std::string m_target;
};

} // namespace Sim
