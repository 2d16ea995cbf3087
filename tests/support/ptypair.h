#pragma once
// A pseudo-terminal pair for tests of the real serial library: the slave side is the "serial port" the
// library opens by path, the master side is the far end of the line. Both sides are raw (no echo).

#include <QByteArray>
#include <QString>

#include <termios.h>

class PtyPair
{
public:
    // holdSlave: keep a descriptor of the slave side open, without a lock, as a simulator does.
    explicit PtyPair(bool holdSlave = true);
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isValid() const { return m_Master >= 0; }
    // Why the pair could not be made.
    QString error() const { return m_Error; }
    QString slavePath() const { return m_SlavePath; }

    // Writes all bytes to the master side; false if it could not.
    bool writeMaster(const QByteArray& bytes);
    // What has arrived at the master side so far, without waiting.
    QByteArray readMaster();

    // The line settings of the slave side as the terminal holds them (needs holdSlave).
    bool slaveSettings(termios& settings) const;

    // Whether the slave side is in exclusive mode (TIOCEXCL): 1 or 0, -1 when it cannot tell.
    int slaveExclusive() const;

    // As another program holding the slave side would (all need holdSlave): give it settings, put it in
    // exclusive mode, take its flock; the bytes waiting to be read on it, -1 when it cannot tell.
    bool setSlaveSettings(const termios& settings);
    bool setSlaveExclusive();
    bool lockSlave();
    int slavePending() const;

    // The far end goes away: the slave side hangs up.
    void closeMaster();

private:
    int m_Master = -1;
    int m_HeldSlave = -1;
    QString m_SlavePath;
    QString m_Error;
};
