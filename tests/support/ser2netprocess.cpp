#include "ser2netprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port taken by another program between choosing it and ser2net binding it is chosen again.
constexpr int StartAttempts = 5;
constexpr int StopAfterFailureMs = 2000;

QString Program()
{
    // /usr/sbin is not on every user's PATH.
    const QString onPath = QStandardPaths::findExecutable("ser2net");
    return !onPath.isEmpty() ? onPath : QStandardPaths::findExecutable("ser2net", {"/usr/sbin", "/usr/local/sbin", "/sbin"});
}

// Ports that the system has free on 127.0.0.1, one for each device: each bound to port 0 so that the
// system chooses, all held until the last is known so that they differ, then let go for ser2net.
QList<quint16> FreePorts(qsizetype count, QString& error)
{
    QList<int> held;
    QList<quint16> ports;
    for (qsizetype i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            error = QString("no free loopback port: %1").arg(qt_error_string(errno));
            if (fd >= 0)
                ::close(fd);
            break;
        }
        held << fd;
        ports << ntohs(address.sin_port);
    }
    for (const int fd : held)
        ::close(fd);
    return ports.size() == count ? ports : QList<quint16>{};
}

// The inodes of the sockets that listen on 127.0.0.1:port, from the system's table of TCP sockets
// (local address as the kernel prints it, state 0A = LISTEN).
QList<QByteArray> ListeningSockets(quint16 port)
{
    QFile table("/proc/net/tcp");
    if (!table.open(QIODevice::ReadOnly))
        return {};
    const QByteArray local = QByteArray::number(htonl(INADDR_LOOPBACK), 16).toUpper().rightJustified(8, '0') + ':'
        + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QList<QByteArray> inodes;
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 9 && fields[1] == local && fields[3] == "0A")
            inodes << fields[9];
    }
    return inodes;
}

// The inodes of the sockets that a process holds open.
QSet<QByteArray> SocketsOf(qint64 pid)
{
    QSet<QByteArray> inodes;
    const QString folder = QString("/proc/%1/fd").arg(pid);
    for (const QString& name : QDir(folder).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const ssize_t n = ::readlink(QFile::encodeName(folder + '/' + name).constData(), target, sizeof target - 1);
        const QByteArray link(target, n > 0 ? static_cast<int>(n) : 0);
        if (link.startsWith("socket:[") && link.endsWith(']'))
            inodes.insert(link.mid(8, link.size() - 9));
    }
    return inodes;
}

// ser2net's connector for a serial device, e.g. "serialdev,/dev/pts/3,9600n82,local"; empty when the
// device or the line cannot be written in one (commas separate its fields, and the YAML around it must
// stay one plain value).
QString Connector(const Ser2NetProcess::Port& port)
{
    for (const QString& part : {port.device, port.line})
        if (part.isEmpty() || part.contains(QRegularExpression("[,#:'\"\\s]")))
            return {};
    return "serialdev," + port.device + ',' + port.line + ",local";
}

} // namespace

Ser2NetProcess::~Ser2NetProcess()
{
    stop();
}

bool Ser2NetProcess::available()
{
    return !Program().isEmpty();
}

QString Ser2NetProcess::missingText()
{
    return "ser2net is not installed (scripts/setup.sh installs the Debian package ser2net)";
}

bool Ser2NetProcess::start(const QList<Port>& ports, int timeoutMs)
{
    m_error.clear();
    if (m_process.state() != QProcess::NotRunning) {
        m_error = "ser2net is already running";
        return false;
    }
    if (!available()) {
        m_error = missingText();
        return false;
    }
    if (ports.isEmpty() || !m_dir.isValid()) {
        m_error = ports.isEmpty() ? "no device to serve" : "no temporary folder for the configuration";
        return false;
    }
    for (const Port& port : ports)
        if (Connector(port).isEmpty()) {
            m_error = "ser2net cannot be given the device '" + port.device + "' at '" + port.line + "'";
            return false;
        }
    const QDeadlineTimer deadline(timeoutMs);
    for (int attempt = 0; attempt < StartAttempts && !deadline.hasExpired(); ++attempt) {
        bool portTaken = false;
        if (startOnce(ports, static_cast<int>(deadline.remainingTime()), portTaken))
            return true;
        if (!portTaken)
            return false;
    }
    m_error = "ser2net found no free loopback port: " + m_error;
    return false;
}

bool Ser2NetProcess::restart(int timeoutMs)
{
    m_error.clear();
    if (m_process.state() != QProcess::NotRunning || m_ports.isEmpty()) {
        m_error = m_ports.isEmpty() ? "ser2net was never started" : "ser2net is still running";
        return false;
    }
    bool portTaken = false;
    return startOnce(m_ports, timeoutMs, portTaken, m_tcpPorts);
}

bool Ser2NetProcess::startOnce(const QList<Port>& ports, int timeoutMs, bool& portTaken, const QList<quint16>& tcpPorts)
{
    portTaken = false;
    m_ports = ports;
    m_tcpPorts = tcpPorts.isEmpty() ? FreePorts(ports.size(), m_error) : tcpPorts;
    if (m_tcpPorts.isEmpty())
        return false;

    // One connection a device: at most one client at a time, a second one refused rather than taking the
    // port from the first; no idle timeout.
    QString configuration;
    for (int i = 0; i < ports.size(); ++i) {
        const QString stack = ports[i].protocol == Port::Protocol::Rfc2217 ? "telnet(rfc2217),tcp" : "tcp";
        configuration += QString("connection: &device%1\n"
                                 "  accepter: %2,127.0.0.1,%3\n"
                                 "  timeout: 0\n"
                                 "  connector: %4\n"
                                 "  options:\n"
                                 "    max-connections: 1\n"
                                 "    kickolduser: false\n")
                             .arg(i)
                             .arg(stack)
                             .arg(m_tcpPorts[i])
                             .arg(Connector(ports[i]));
    }
    const QString path = m_dir.filePath("ser2net.yaml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(configuration.toUtf8()) < 0) {
        m_error = "cannot write " + path + ": " + file.errorString();
        return false;
    }
    file.close();

    m_output.clear();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // A test that dies takes its server with it, so no ser2net is left holding ports and devices.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // -n: in the foreground; -d: its log on its output; -u: no UUCP lock files; -c: this configuration only.
    m_process.start(Program(), {"-n", "-d", "-u", "-c", path});
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = "ser2net did not start: " + m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (listening())
            return true;
        collect();
        const QString said = QString::fromLocal8Bit(m_output);
        if (said.contains("Address already in use")) {
            portTaken = true;
            m_error = said;
        } else if (said.contains("nvalid")) {
            m_error = "ser2net refused its configuration:\n" + configuration + said;
        } else if (m_process.state() == QProcess::NotRunning) {
            m_error = "ser2net ended with exit code " + QString::number(m_process.exitCode()) + ": " + said;
        } else if (deadline.hasExpired()) {
            m_error = "ser2net did not listen within " + QString::number(timeoutMs) + " ms: " + said;
        } else {
            m_process.waitForReadyRead(20);
            continue;
        }
        // A server whose port failed does not end on SIGTERM.
        kill();
        return false;
    }
}

// Every port listens, each socket held by this ser2net. Another program's socket on one of the ports
// counts as taken.
bool Ser2NetProcess::listening()
{
    const QSet<QByteArray> own = SocketsOf(m_process.processId());
    for (const quint16 port : std::as_const(m_tcpPorts)) {
        const QList<QByteArray> listeners = ListeningSockets(port);
        if (std::none_of(listeners.begin(), listeners.end(), [&own](const QByteArray& inode) { return own.contains(inode); }))
            return false;
    }
    return true;
}

quint16 Ser2NetProcess::tcpPort(int index) const
{
    return m_tcpPorts.value(index);
}

QString Ser2NetProcess::url(int index) const
{
    if (index < 0 || index >= m_ports.size() || index >= m_tcpPorts.size())
        return {};
    const QString scheme = m_ports[index].protocol == Port::Protocol::Rfc2217 ? "rfc2217" : "tcp";
    return QString("%1://127.0.0.1:%2").arg(scheme).arg(m_tcpPorts[index]);
}

bool Ser2NetProcess::stop(int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.terminate();
    if (!m_process.waitForFinished(timeoutMs)) {
        kill();
        m_error = "ser2net did not stop on SIGTERM: " + output();
        return false;
    }
    collect();
    if (m_process.exitStatus() != QProcess::NormalExit) {
        m_error = "ser2net crashed: " + output();
        return false;
    }
    return true;
}

void Ser2NetProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(StopAfterFailureMs);
    collect();
}

QString Ser2NetProcess::output()
{
    collect();
    return QString::fromLocal8Bit(m_output);
}

void Ser2NetProcess::collect()
{
    if (m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(0);
    m_output += m_process.readAll();
}
