#include <mainwindow/frmmain.h>

#include <windowkit/filedialogs.h>
#include <windowkit/messages.h>
#include "ui_frmmain.h"

#include <platform/localfile.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

// The monitor's context menu: saving the record of the session to a file, and clearing it.

namespace {

// Year first and fixed-width fields make the names sort by time; two saves within one second get
// the same proposal.
QString ProposedFileName(const QDateTime& now)
{
    return QStringLiteral("kt540-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".log");
}

QString DocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

// Writes the bytes in place of the file, or leaves the file as it was; the operator's words for what
// failed, then the system's.
bool WriteWhole(const QString& path, const QByteArray& bytes, QString& reason)
{
    using Failure = LocalFile::Replacement::Failure;
    const LocalFile::Replacement written = LocalFile::ReplaceWhole(path.toStdString(), {bytes.constData(), static_cast<std::size_t>(bytes.size())});
    if (written.failure == Failure::None)
        return true;
    // The macro only marks the literals for translation; the chosen one is looked up below, under
    // the same "frmMain" context.
    const char* what = written.failure == Failure::Create     ? QT_TRANSLATE_NOOP("frmMain", "无法创建文件")
                       : written.failure == Failure::DiskFull ? QT_TRANSLATE_NOOP("frmMain", "磁盘空间不足")
                                                              : QT_TRANSLATE_NOOP("frmMain", "写入失败");
    reason = QCoreApplication::translate("frmMain", what) + QStringLiteral(" (%1)").arg(QString::fromStdString(written.reason));
    return false;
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
    // An empty path means the dialog was cancelled: nothing is written and the remembered folder
    // stays.
    if (path.isEmpty())
        return;
    // Remembered before the write, so even after a failed save the next dialog opens in this
    // folder.
    m_LogFolder = QFileInfo(path).absolutePath();

    QString reason;
    if (!WriteWhole(path, MonitorText().toUtf8(), reason))
        Messages::Show(this, tr("保存记录失败: %1\n%2").arg(QDir::toNativeSeparators(path), reason),
                       QMessageBox::Warning);
}
