#include <app/modopenfile.h>

#include <QDesktopServices>
#include <QUrl>

namespace ModOpenFile {
namespace {

void openOnDesktop(const QString& file, const QString& directory, std::int32_t /*show*/)
{
    // fromUserInput makes "www.velmora.example" an http address and a relative path a file in
    // `directory`, as the shell would read them.
    QDesktopServices::openUrl(QUrl::fromUserInput(file, directory));
}

Opener& opener()
{
    static Opener current;
    return current;
}

} // namespace

void ShellOpenFile(const QString& file, const QString& directory, std::int32_t show)
{
    if (opener())
        opener()(file, directory, show);
    else
        openOnDesktop(file, directory, show);
}

void SetOpener(Opener newOpener)
{
    opener() = std::move(newOpener);
}

} // namespace ModOpenFile
