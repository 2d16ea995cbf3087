#pragma once
// The one seam through which the windows ask for a file name, so that tests can answer in place of the
// operator instead of blocking on a modal dialog.

#include <QString>

#include <functional>

class QWidget;

namespace FileDialogs {

struct SaveRequest
{
    QString title;
    QString proposedPath; // folder and file name offered to the operator
    QString filter;       // "Name (*.ext);;..."
};

// Answers a request with the chosen path, "" for a cancelled dialog.
using Chooser = std::function<QString(const SaveRequest&)>;

// Shows a modal save dialog (which asks before it replaces a file) and returns the chosen path, or "" when
// the operator cancels.
QString AskSaveFileName(QWidget* parent, const SaveRequest& request);

// Replaces the dialog (tests); an empty chooser restores it.
void SetChooser(Chooser chooser);

struct OpenRequest
{
    QString title;
    QString folder; // where the dialog starts
    QString filter;
};

// Answers an open request with the chosen path, "" for a cancelled dialog.
using OpenChooser = std::function<QString(const OpenRequest&)>;

// Shows a modal dialog that chooses an existing file; "" when the operator cancels.
QString AskOpenFileName(QWidget* parent, const OpenRequest& request);

// Replaces the open dialog (tests); an empty chooser restores it.
void SetOpenChooser(OpenChooser chooser);

// Where a dialog starts: the folder used last, else the documents folder, else the home folder; always
// one that exists.
QString StartFolder(const QString& lastUsed);

} // namespace FileDialogs
