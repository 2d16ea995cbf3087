#include <windowkit/filedialogs.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <QFileDialog>

namespace FileDialogs {
namespace {

Chooser& chooser()
{
    static Chooser current;
    return current;
}

OpenChooser& openChooser()
{
    static OpenChooser current;
    return current;
}

} // namespace

QString AskSaveFileName(QWidget* parent, const SaveRequest& request)
{
    if (chooser())
        return chooser()(request);
    return QFileDialog::getSaveFileName(parent, request.title, request.proposedPath, request.filter);
}

void SetChooser(Chooser newChooser)
{
    chooser() = std::move(newChooser);
}

QString AskOpenFileName(QWidget* parent, const OpenRequest& request)
{
    if (openChooser())
        return openChooser()(request);
    return QFileDialog::getOpenFileName(parent, request.title, request.folder, request.filter);
}

void SetOpenChooser(OpenChooser newChooser)
{
    openChooser() = std::move(newChooser);
}

QString StartFolder(const QString& lastUsed)
{
    if (!lastUsed.isEmpty() && QFileInfo(lastUsed).isDir())
        return lastUsed;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace FileDialogs
