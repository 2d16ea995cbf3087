#include <mainwindow/filedialogs.h>

#include <QFileDialog>

namespace FileDialogs {
namespace {

Chooser& chooser()
{
    // Starts empty, so the real dialog is used until SetChooser stores a function.
    static Chooser current;
    return current;
}

} // namespace

QString AskSaveFileName(QWidget* parent, const SaveRequest& request)
{
    // The chooser's answer is final: a "" from it counts as cancelled and does not bring up the
    // dialog.
    if (chooser())
        return chooser()(request);
    return QFileDialog::getSaveFileName(parent, request.title, request.proposedPath, request.filter);
}

void SetChooser(Chooser newChooser)
{
    chooser() = std::move(newChooser);
}

} // namespace FileDialogs
