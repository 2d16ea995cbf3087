#include <mainwindow/songface.h>
#include <app/startup.h>
#include <app/translations.h>

#include <serial/stoprequest.h>

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("kt540-config"));
    // Before the first window: the forms take their texts as they are set up.
    Translations::Apply(QApplication::arguments());
    // Before the first window: the splash already draws in the Song face.
    SongFace::InstallSubstitutes();
    // Ended from outside (kill, Ctrl+C, a closed terminal) the windows close as if the operator closed
    // them, so the port is closed and given back its settings.
    PComm::WatchStopRequests([] {
        QApplication::closeAllWindows();
        QApplication::quit();
    });
    Module1::Main();
    return QApplication::exec();
}
