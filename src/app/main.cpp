#include <app/startup.h>

#include <platform/stoprequest.h>

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Module1::PrepareApplication();
    // Ended from outside (kill, Ctrl+C, a closed terminal) the windows close as if the operator closed
    // them, so the port is closed and given back its settings.
    PComm::WatchStopRequests([] {
        QApplication::closeAllWindows();
        QApplication::quit();
    });
    Module1::Main();
    return QApplication::exec();
}
