#include <app/startup.h>

#include <mainwindow/frmmain.h>
#include <windowkit/songface.h>
#include <app/frmsplash.h>
#include <app/translations.h>

#include <QApplication>

namespace Module1 {

bool SplashTimerOn = false;

namespace {

MainWindowFactory& factory()
{
    static MainWindowFactory current;
    return current;
}

QWidget* createMainWindow()
{
    if (factory())
        return factory()();
    return new frmMain();
}

} // namespace

void PrepareApplication()
{
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("kt540-config"));
    // Before the first window: the forms take their texts as they are set up.
    Translations::Apply(QApplication::arguments());
    // Before the first window: the splash already draws in the Song face.
    SongFace::InstallSubstitutes();
}

void Main()
{
    SplashTimerOn = true;
    QApplication::setQuitOnLastWindowClosed(true);
    auto* splash = new frmSplash();
    splash->show();
    // Activation starts the splash timer. Not every window system activates a new window by
    // itself (Windows shows tool windows inactive, X11 without a window manager activates
    // nothing), so the window asks for it, as the main window does when it is shown.
    splash->activateWindow();
}

void ShowMainWindow()
{
    QWidget* window = createMainWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->activateWindow();
}

void SetMainWindowFactory(MainWindowFactory newFactory)
{
    factory() = std::move(newFactory);
}

} // namespace Module1
