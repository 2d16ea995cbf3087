/*
 * Builds a pseudo-terminal pair, then acts as the far end through the master and as a second
 * holder of the port through the held slave descriptor. The constructor stores the master only
 * once both sides are raw, so a valid pair is a complete one. Slave methods report failure when no
 * slave is held, master methods once closeMaster() has run.
 */
#include "ptypair.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool MakeRaw(int fd)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Reads errno, so it must run before the clean-up's close calls, which may change it.
QString ErrnoText(const char* step)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(step), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PtyPair::PtyPair(bool holdSlave)
{
    // Non-blocking, so readMaster() ends when nothing is waiting; O_NOCTTY keeps the terminal from
    // becoming the test's controlling one.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) {
        m_Error = ErrnoText("posix_openpt");
        return;
    }
    const char* name = nullptr;
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || !(name = ::ptsname(master)) || !MakeRaw(master)) {
        m_Error = ErrnoText("pseudo-terminal set-up");
        ::close(master);
        return;
    }
    // Copied at once, as ptsname() returns a buffer that a later call may overwrite.
    m_SlavePath = QString::fromLocal8Bit(name);

    // The slave's line settings last only while a descriptor of it is open.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0 || !MakeRaw(slave)) {
        m_Error = ErrnoText("slave side");
        if (slave >= 0)
            ::close(slave);
        ::close(master);
        return;
    }
    m_Master = master;
    if (holdSlave)
        m_HeldSlave = slave;
    else
        ::close(slave);
}

PtyPair::~PtyPair()
{
    closeMaster();
    if (m_HeldSlave >= 0)
        ::close(m_HeldSlave);
}

bool PtyPair::writeMaster(const QByteArray& bytes)
{
    qsizetype done = 0;
    // A short write goes on from where it stopped: if 6 of 10 bytes are taken, the next call
    // offers the last 4. An interrupted call is retried, but a full buffer returns false with the
    // earlier bytes already sent.
    while (m_Master >= 0 && done < bytes.size()) {
        const ssize_t count = ::write(m_Master, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (count > 0)
            done += count;
        else if (count == 0 || errno != EINTR)
            return false;
    }
    return m_Master >= 0;
}

QByteArray PtyPair::readMaster()
{
    QByteArray bytes;
    char chunk[512];
    ssize_t count = 0;
    // EIO while no slave descriptor is open, EAGAIN when nothing is waiting: both mean nothing to read.
    while (m_Master >= 0 && (count = ::read(m_Master, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<qsizetype>(count));
    return bytes;
}

bool PtyPair::slaveSettings(termios& settings) const
{
    return m_HeldSlave >= 0 && ::tcgetattr(m_HeldSlave, &settings) == 0;
}

int PtyPair::slaveExclusive() const
{
#ifdef TIOCGEXCL
    int exclusive = 0;
    if (m_HeldSlave >= 0 && ::ioctl(m_HeldSlave, TIOCGEXCL, &exclusive) == 0)
        return exclusive != 0 ? 1 : 0;
#endif
    return -1;
}

bool PtyPair::setSlaveSettings(const termios& settings)
{
    return m_HeldSlave >= 0 && ::tcsetattr(m_HeldSlave, TCSANOW, &settings) == 0;
}

bool PtyPair::setSlaveExclusive()
{
    return m_HeldSlave >= 0 && ::ioctl(m_HeldSlave, TIOCEXCL) == 0;
}

bool PtyPair::lockSlave()
{
    // The lock belongs to this open of the slave, so it also conflicts with another open in the
    // same process. It fails at once if already taken elsewhere, and lasts until the destructor
    // closes the descriptor.
    return m_HeldSlave >= 0 && ::flock(m_HeldSlave, LOCK_EX | LOCK_NB) == 0;
}

int PtyPair::slavePending() const
{
    int pending = -1;
    if (m_HeldSlave < 0 || ::ioctl(m_HeldSlave, TIOCINQ, &pending) != 0)
        return -1;
    return pending;
}

void PtyPair::closeMaster()
{
    if (m_Master >= 0)
        ::close(m_Master);
    // Lets the destructor call this again without closing a number that has since been reused.
    m_Master = -1;
}
