#include <serial/systemlibrary.h>

#include <serial/logging.h>
#include <serial/networkserial.h>
#include <serial/qtserial.h>
#ifdef KT540_POSIX_SERIAL
#include <serial/posixserial.h>
#endif

#include <QByteArray>
#include <QtGlobal>

namespace PComm {

namespace {

#ifdef KT540_POSIX_SERIAL
constexpr bool PosixBuilt = true;
#else
constexpr bool PosixBuilt = false;
#endif
constexpr LibraryKind DefaultKind = PosixBuilt ? LibraryKind::Posix : LibraryKind::Qt;

struct KindRow
{
    LibraryKind kind;
    const char* name;
};

constexpr KindRow KindRows[] = {{LibraryKind::Posix, "posix"}, {LibraryKind::Qt, "qt"}};

// The kind a KT540_SERIAL text names among the libraries built here; false for any other text.
bool KindOfName(const QByteArray& name, LibraryKind& kind)
{
    for (const KindRow& row : KindRows) {
        if (name.trimmed().compare(row.name, Qt::CaseInsensitive) == 0 && LibraryBuilt(row.kind)) {
            kind = row.kind;
            return true;
        }
    }
    return false;
}

} // namespace

bool LibraryBuilt(LibraryKind kind)
{
    return kind == LibraryKind::Qt || PosixBuilt;
}

LibraryKind ChosenLibraryKind()
{
    const QByteArray name = qgetenv("KT540_SERIAL");
    LibraryKind kind = DefaultKind;
    if (name.isEmpty() || KindOfName(name, kind))
        return kind;
    static bool told = false;
    if (!told) {
        told = true;
        qCWarning(lcSerial, "KT540_SERIAL=%s names no serial library of this build (posix, qt); using %s", name.constData(),
                 LibraryKindName(DefaultKind).c_str());
    }
    return DefaultKind;
}

std::string LibraryKindName(LibraryKind kind)
{
    for (const KindRow& row : KindRows) {
        if (row.kind == kind)
            return row.name;
    }
    return {};
}

std::unique_ptr<SerialLibrary> MakeLibrary(LibraryKind kind, PortMap map)
{
    return MakeLibrary(kind, FixedPortMap(std::move(map)));
}

std::unique_ptr<SerialLibrary> MakeLibrary(LibraryKind kind, PortMapSource source)
{
    if (!LibraryBuilt(kind))
        return nullptr;
    std::unique_ptr<SerialLibrary> local;
#ifdef KT540_POSIX_SERIAL
    if (kind == LibraryKind::Posix)
        local = std::make_unique<PosixSerial>(std::move(source));
#endif
    if (!local)
        local = std::make_unique<QtSerialLibrary>(std::move(source));
    // Ports on device servers are reached over the network whichever library has the local ones.
    return std::make_unique<NetworkSerial>(std::move(local));
}

// The choice is made once, at the first use; the map (KT540_PORTS and the detected devices) is read then
// and again whenever the ports are read again.
SerialLibrary& SystemLibrary()
{
    static const std::unique_ptr<SerialLibrary> library = MakeLibrary(ChosenLibraryKind(), SystemPortMapSource());
    return *library;
}

} // namespace PComm
