#include <windowkit/songface.h>

#include <QCoreApplication>
#include <QFont>

namespace {

// Closest first: the Windows face under its other name, then free Song/Ming faces. A translation gives
// the faces of its script; one that names none keeps these.
const char* const SourceFaces =
    //: The faces that show the Song face 宋体, closest first, separated by commas: name Song/Ming faces of
    //: the language's script (font family names, not translated words).
    QT_TRANSLATE_NOOP("SongFace", "SimSun,Noto Serif CJK SC,Source Han Serif SC,AR PL UMing CN");

} // namespace

QStringList SongFace::Faces()
{
    QStringList faces;
    for (const QString& face : QCoreApplication::translate("SongFace", SourceFaces).split(QLatin1Char(',')))
        if (!face.trimmed().isEmpty())
            faces << face.trimmed();
    return faces.isEmpty() ? QString::fromLatin1(SourceFaces).split(QLatin1Char(',')) : faces;
}

void SongFace::InstallSubstitutes()
{
    const QStringList faces = Faces();
    const QString song = QStringLiteral("宋体");
    const QString simSun = QStringLiteral("SimSun");
    QFont::removeSubstitutions(song);
    QFont::removeSubstitutions(simSun);
    QFont::insertSubstitutions(song, faces);
    QStringList others = faces;
    others.removeAll(simSun);
    QFont::insertSubstitutions(simSun, others);
}
