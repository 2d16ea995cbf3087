#include <mainwindow/frmmain.h>

#include <mainwindow/filedialogs.h>
#include <mainwindow/messages.h>
#include "ui_frmmain.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

// The monitor's context menu: saving the record of the session to a file, and clearing it.

namespace {

QString ProposedFileName(const QDateTime& now)
{
    return QStringLiteral("kt540-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".log");
}

QString DocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

// The operator's words for what failed, then the system's.
QString Reason(const char* what, const QSaveFile& file)
{
    return QCoreApplication::translate("frmMain", what) + QStringLiteral(" (%1)").arg(file.errorString());
}

// Writes all bytes, each write straight to the file; false, with the file's error set, as soon as one
// fails.
bool WriteAll(QSaveFile& file, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Writes the bytes in place of the file, or leaves the file as it was: the bytes go to a new file beside
// it that replaces it only once all of them are written. The new file is written unbuffered: Qt 6.4's
// commit() misses a write that fails while it empties the buffer (a full disk) and puts the cut-off file
// in place, reporting success.
bool WriteWhole(const QString& path, const QByteArray& bytes, QString& reason)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = Reason(QT_TRANSLATE_NOOP("frmMain", "无法创建文件"), file);
        return false;
    }
    if (!WriteAll(file, bytes) || !file.commit()) {
        reason = Reason(file.error() == QFileDevice::ResourceError ? QT_TRANSLATE_NOOP("frmMain", "磁盘空间不足")
                                                                 : QT_TRANSLATE_NOOP("frmMain", "写入失败"),
                        file);
        return false; // a file not committed is removed with its QSaveFile
    }
    return true;
}

} // namespace

void frmMain::SetupMonitorMenu()
{
    connect(ui->txtMonitor, &MonitorBox::saveRequested, this, &frmMain::SaveMonitor);
    connect(ui->txtMonitor, &MonitorBox::clearRequested, this, &frmMain::Command23_Click);
}

void frmMain::SaveMonitor()
{
    const QString folder = m_LogFolder.isEmpty() ? DocumentsFolder() : m_LogFolder;
    const FileDialogs::SaveRequest request{
        tr("保存记录"),
        QDir(folder).filePath(ProposedFileName(QDateTime::currentDateTime())),
        tr("记录文件 (*.log);;所有文件 (*)"),
    };
    const QString path = FileDialogs::AskSaveFileName(this, request);
    if (path.isEmpty())
        return;
    m_LogFolder = QFileInfo(path).absolutePath();

    QString reason;
    if (!WriteWhole(path, MonitorText().toUtf8(), reason))
        Messages::Show(this, tr("保存记录失败: %1\n%2").arg(QDir::toNativeSeparators(path), reason),
                       QMessageBox::Warning);
}
