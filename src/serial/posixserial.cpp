/*
 * Drives serial terminals through termios on non-blocking descriptors. Opening claims the device,
 * saves its settings, takes the lock files and switches to raw mode; closing drains the output and
 * undoes these steps. Between the two, line and flow settings are changed by reading the current
 * termios, altering the fields concerned and writing it back. The methods that take a Port use its
 * descriptor directly, so the port must be open. System call failures are turned into an SIO_*
 * code, with the system's words kept in the port's record.
 */
#include <serial/posixserial.h>

#include <text/operatortext.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace PComm {

namespace {

using Clock = std::chrono::steady_clock;

// Pairs a rate in bit/s with its termios constant, which need not be the same number: on Linux
// B9600 is a code.
struct RateRow
{
    long rate;
    speed_t speed;
};

// The rates of the rate codes that termios can set on this system (Linux has no 7200 bit/s).
constexpr RateRow RateRows[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},   {300, B300},
    {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400},   {4800, B4800},
#ifdef B7200
    {7200, B7200},
#endif
    {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B921600
    {921600, B921600},
#endif
};

struct ParityRow
{
    int code;
    tcflag_t flags;
};

#ifdef CMSPAR
// All the bits a parity setting may use. SetLineMode clears them together, so a change from mark
// to even leaves no CMSPAR behind.
constexpr tcflag_t ParityFlags = PARENB | PARODD | CMSPAR;
#else
constexpr tcflag_t ParityFlags = PARENB | PARODD;
#endif

constexpr ParityRow ParityRows[] = {
    {LineMode::ParityNone, 0},
    {LineMode::ParityOdd, PARENB | PARODD},
    {LineMode::ParityEven, PARENB},
#ifdef CMSPAR
    // With CMSPAR the parity bit is fixed: PARODD makes it 1 (mark), without it is 0 (space).
    {LineMode::ParityMark, PARENB | CMSPAR | PARODD},
    {LineMode::ParitySpace, PARENB | CMSPAR},
#endif
};

// Indexed by the data bits field of a mode, so the order of the entries matters.
constexpr tcflag_t DataBitsFlags[] = {CS5, CS6, CS7, CS8};

constexpr int KnownModeBits = LineMode::DataBitsMask | LineMode::StopBitsMask | LineMode::ParityMask;
// This bit and the next must lie within KnownFlowBits, or SetFlowControl refuses them before it
// looks at them.
constexpr int FlowXonOutput = 4;
constexpr int FlowXonInput = 8;
constexpr int KnownFlowBits = FlowHardware | FlowSoftware;

const char* const HungUpText = KT540_TRANSLATE_NOOP("SerialLibrary", "设备已挂断");

// Goes from code to rate to constant; empty when the table has no row for the rate, as for 7200
// bit/s where B7200 is missing.
std::optional<speed_t> SpeedOfCode(int baudCode)
{
    const long rate = RateOfCode(baudCode);
    for (const RateRow& row : RateRows) {
        if (row.rate == rate)
            return row.speed;
    }
    return std::nullopt;
}

// Gives 0 for a speed outside the table, such as B0.
long RateOfSpeed(speed_t speed)
{
    for (const RateRow& row : RateRows) {
        if (row.speed == speed)
            return row.rate;
    }
    return 0;
}

// Null when the system cannot set the parity, as with mark and space where CMSPAR is missing.
const ParityRow* ParityOfMode(int mode)
{
    for (const ParityRow& row : ParityRows) {
        if (row.code == (mode & LineMode::ParityMask))
            return &row;
    }
    return nullptr;
}

// The three errors named here are what a terminal reports once its device is gone, for example an
// unplugged adapter.
int IoCode(int error)
{
    switch (error) {
    case EIO:
    case ENXIO:
    case ENODEV:
        return SIO_DEVICEGONE;
    default:
        return SIO_IOERROR;
    }
}

// 0, or the errno of the failing call.
int MakeRaw(int fd, termios tio)
{
    ::cfmakeraw(&tio);
    // CLOCAL makes the port usable without a carrier signal, and CREAD turns the receiver on. tio
    // is a copy, so the caller's saved settings stay as they were.
    tio.c_cflag |= CLOCAL | CREAD;
    // With O_NONBLOCK and VMIN 1 an empty line fails with EAGAIN, so a read of 0 bytes means hang-up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return errno;
    return 0;
}

// Looks without waiting. poll reports the three error flags although only POLLIN is asked for.
bool IsHungUp(int fd)
{
    pollfd p{fd, POLLIN, 0};
    int ready = 0;
    do
        ready = ::poll(&p, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A deadline that has passed gives 0, never a negative number, which poll would take as "wait
    // for ever".
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// False when the device went away while waiting.
bool WaitWritable(int fd, int ms)
{
    pollfd p{fd, POLLOUT, 0};
    // A time-out or an interrupted wait counts as true: the caller tries its write again and
    // checks its own deadline.
    if (::poll(&p, 1, ms) <= 0)
        return true;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

// Waits, at most until the deadline, for the bytes still queued for sending, so a close does not cut
// the last frame short.
void DrainOutput(int fd, Clock::time_point deadline)
{
    int queued = 0;
    // A failing request ends the wait too, so a device that is gone does not hold up the close.
    while (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) {
        const int left = RemainingMs(deadline);
        if (left == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 5)));
    }
}

// The terminal gets back the settings it had before this program opened it, as other programs left them.
void ReleaseDevice(int fd, std::uint32_t drainMs, const termios& original)
{
    // The old settings come back after the drain, since a change of rate would garble bytes still
    // being sent, and before the unlock, so the next holder of the lock finds them in place.
    DrainOutput(fd, Clock::now() + std::chrono::milliseconds(drainMs));
    // Nothing left queued, so close() does not wait for a stalled line.
    ::tcflush(fd, TCIOFLUSH);
    (void)::tcsetattr(fd, TCSANOW, &original);
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

// Keeps the system's words for errno `error` as the port's last failure, and gives back `code`.
int FailErrno(PortRecord& port, int code, int error)
{
    return port.Fail(code, std::strerror(error));
}

} // namespace

bool SetLineMode(termios& settings, int baudCode, int mode)
{
    const std::optional<speed_t> speed = SpeedOfCode(baudCode);
    const ParityRow* parity = ParityOfMode(mode);
    // Everything is checked before the first change, so a refusal leaves settings untouched.
    if (!speed || !parity || (mode & ~KnownModeBits) != 0)
        return false;
    // The size field has to be cleared first: CS7 OR-ed onto CS8 would still be CS8.
    settings.c_cflag &= ~(CSIZE | CSTOPB | ParityFlags);
    settings.c_cflag |= DataBitsFlags[mode & LineMode::DataBitsMask] | parity->flags;
    if (mode & LineMode::StopBitsMask)
        settings.c_cflag |= CSTOPB;
    ::cfsetispeed(&settings, *speed);
    ::cfsetospeed(&settings, *speed);
    return true;
}

bool SetFlowControl(termios& settings, int mode)
{
    if ((mode & ~KnownFlowBits) != 0)
        return false;
#ifdef CRTSCTS
    settings.c_cflag &= ~CRTSCTS;
    if (mode & FlowHardware)
        settings.c_cflag |= CRTSCTS;
#else
    if (mode & FlowHardware)
        return false;
#endif
    // IXON lets received XOFF and XON stop and restart our output; IXOFF sends them to hold back
    // the other side. Without IXANY, other characters do not restart stopped output.
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (mode & FlowXonOutput)
        settings.c_iflag |= IXON;
    if (mode & FlowXonInput)
        settings.c_iflag |= IXOFF;
    return true;
}

PosixSerial::~PosixSerial()
{
    CloseAll();
}

// The port's device claimed without changing anything on it; a refusal is recorded as the port's error.
DeviceClaim PosixSerial::Claim(int port)
{
    // Makes the record even for a number without a device, so that the reason for the refusal can
    // be kept.
    Port& state = m_Ports[port];
    DeviceClaim claim;
    const std::string* device = m_Ports.Device(port);
    // Tested before the device is touched: flock belongs to the open descriptor, so a second claim
    // from this program would look like another program's hold.
    if (state.isOpen())
        claim = {-1, SIO_INUSE, 0, KT540_TRANSLATE_NOOP("SerialLibrary", "已在本程序中打开")};
    else if (!device)
        claim = {-1, SIO_BADPORT, 0, "COM" + std::to_string(port) + " 没有对应的设备文件"};
    else
        claim = ClaimDevice(*device);
    if (claim.fd < 0)
        state.Fail(claim.code, claim.reason);
    return claim;
}

int PosixSerial::sio_probe(int port, long* holderPid)
{
    // A probe is a full claim given up at once. holderPid must not be null: it is written on
    // success and on refusal.
    DeviceClaim claim = Claim(port);
    ReleaseClaim(claim);
    *holderPid = claim.holderPid;
    return claim.code;
}

int PosixSerial::sio_open(int port)
{
    DeviceClaim claim = Claim(port);
    if (claim.fd < 0)
        return claim.code;
    Port& state = m_Ports[port];
    // Has to be read before MakeRaw, as this is what closing the port restores.
    termios original{};
    if (::tcgetattr(claim.fd, &original) != 0) {
        // Saved first, because the calls that release the claim may overwrite errno.
        const int error = errno;
        ReleaseClaim(claim);
        return FailErrno(state, IoCode(error), error);
    }
    LockFiles locks(*m_Ports.Device(port)); // the claim found it
    if (const int error = MakeRaw(claim.fd, original)) {
        ReleaseClaim(claim);
        return FailErrno(state, IoCode(error), error);
    }
    ::tcflush(claim.fd, TCIFLUSH);
    // A fresh record replaces the old one, which clears the last error and sets the write time-out
    // back to its default of 1000 ms. The descriptor now belongs to the record; the claim must not
    // be released any more.
    Port opened;
    opened.fd = claim.fd;
    opened.original = original;
    opened.locks = std::move(locks);
    state = std::move(opened);
    return SIO_OK;
}

int PosixSerial::Close(Port& port)
{
    // The write time-out also limits the drain, so a close on a stalled line waits about that long
    // at most.
    ReleaseDevice(port.fd, port.writeTimeoutMs, port.original);
    port.fd = -1;
    // Lock files go last, when the terminal has its old settings back and is closed.
    port.locks.Release();
    return SIO_OK;
}

int PosixSerial::SetLine(Port& port, int baudCode, int mode)
{
    // Starting from the current settings keeps the flow control set earlier.
    termios settings{};
    if (::tcgetattr(port.fd, &settings) != 0)
        return FailErrno(port, IoCode(errno), errno);
    if (!SetLineMode(settings, baudCode, mode))
        return RefuseLineMode(port, baudCode, mode);
    return Apply(port, settings);
}

int PosixSerial::SetFlow(Port& port, int mode)
{
    termios settings{};
    if (::tcgetattr(port.fd, &settings) != 0)
        return FailErrno(port, IoCode(errno), errno);
    if (!SetFlowControl(settings, mode))
        return RefuseFlowControl(port, mode);
    return Apply(port, settings);
}

int PosixSerial::Apply(Port& port, const termios& settings)
{
    if (::tcsetattr(port.fd, TCSANOW, &settings) == 0)
        return SIO_OK;
    // EINVAL means the driver refused the values, not that the device failed.
    return FailErrno(port, errno == EINVAL ? SIO_BADPARM : IoCode(errno), errno);
}

int PosixSerial::SetModemLine(Port& port, ModemLine line, int mode)
{
    // TIOCMBIS and TIOCMBIC change just the bits in the mask, so setting DTR leaves RTS alone.
    int bit = line == ModemLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
    if (::ioctl(port.fd, mode != 0 ? TIOCMBIS : TIOCMBIC, &bit) == 0)
        return SIO_OK;
    // A pseudo-terminal has no modem-control lines and refuses the request; that is no failure.
    if (errno == EINVAL || errno == ENOTTY)
        return SIO_OK;
    return FailErrno(port, IoCode(errno), errno);
}

long PosixSerial::Rate(Port& port)
{
    termios tio{};
    // On failure the SIO_* code is returned in place of a rate.
    if (::tcgetattr(port.fd, &tio) != 0)
        return FailErrno(port, IoCode(errno), errno);
    return RateOfSpeed(::cfgetospeed(&tio));
}

int PosixSerial::Read(Port& port, char* buf, int len)
{
    for (;;) {
        const ssize_t count = ::read(port.fd, buf, static_cast<std::size_t>(len));
        if (count > 0)
            return static_cast<int>(count);
        // Zero bytes also come back when len is 0, so IsHungUp decides whether the device is gone.
        if (count == 0)
            return IsHungUp(port.fd) ? port.Fail(SIO_DEVICEGONE, HungUpText) : 0;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        return FailErrno(port, IoCode(errno), errno);
    }
}

int PosixSerial::Write(Port& port, const char* buf, int len)
{
    // One deadline for the whole call, however many pieces the data goes out in.
    const auto deadline = Clock::now() + std::chrono::milliseconds(port.writeTimeoutMs);
    int done = 0;
    while (done < len) {
        const ssize_t count = ::write(port.fd, buf + done, static_cast<std::size_t>(len - done));
        if (count > 0) {
            // If 64 of 100 bytes are accepted, the next round offers the remaining 36.
            done += static_cast<int>(count);
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return FailErrno(port, IoCode(errno), errno);
        // Reached when nothing was accepted, so even a time-out of 0 allows one attempt.
        const int left = RemainingMs(deadline);
        if (left == 0)
            break;
        if (!WaitWritable(port.fd, left))
            return port.Fail(SIO_DEVICEGONE, HungUpText);
    }
    // Less than len when time ran out; this is not recorded as a failure.
    return done;
}

} // namespace PComm
