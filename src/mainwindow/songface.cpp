#include <mainwindow/songface.h>

#include <QFont>
#include <QStringList>

void SongFace::InstallSubstitutes()
{
    // Closest first: the Windows face under its other name, then free Song/Ming faces.
    const QStringList songFaces = {QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                                   QStringLiteral("Source Han Serif SC"), QStringLiteral("AR PL UMing CN")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), songFaces);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), songFaces.mid(1));
}
