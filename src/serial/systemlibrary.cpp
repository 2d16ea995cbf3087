#include <serial/systemlibrary.h>

#include <serial/logging.h>
#include <serial/portrouter.h>
#ifdef KT540_QT_SERIAL
#include <serial/qtserial.h>
#endif
#ifdef KT540_POSIX_SERIAL
#include <serial/posixserial.h>
#endif
#ifdef KT540_WIN32_SERIAL
#include <serial/win32serial.h>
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
#ifdef KT540_WIN32_SERIAL
constexpr bool Win32Built = true;
#else
constexpr bool Win32Built = false;
#endif
#ifdef KT540_QT_SERIAL
constexpr bool QtBuilt = true;
#else
constexpr bool QtBuilt = false;
#endif
constexpr LibraryKind DefaultKind = PosixBuilt ? LibraryKind::Posix : Win32Built ? LibraryKind::Win32 : LibraryKind::Qt;

struct KindRow
{
    LibraryKind kind;
    const char* name;
};

constexpr KindRow KindRows[] = {{LibraryKind::Posix, "posix"}, {LibraryKind::Win32, "win32"}, {LibraryKind::Qt, "qt"}};

// The names of the libraries built here, for the warning about a name that is none of them.
std::string BuiltNames()
{
    std::string names;
    for (const KindRow& row : KindRows) {
        if (LibraryBuilt(row.kind))
            names += (names.empty() ? "" : ", ") + std::string(row.name);
    }
    return names;
}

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
    switch (kind) {
    case LibraryKind::Posix:
        return PosixBuilt;
    case LibraryKind::Win32:
        return Win32Built;
    case LibraryKind::Qt:
        return QtBuilt;
    }
    return false;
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
        qCWarning(lcSerial, "KT540_SERIAL=%s names no serial library of this build (%s); using %s", name.constData(),
                  BuiltNames().c_str(), LibraryKindName(DefaultKind).c_str());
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
    const auto makeLocal = [kind](PortMapSource local) -> std::unique_ptr<SerialLibrary> {
#ifdef KT540_POSIX_SERIAL
        if (kind == LibraryKind::Posix)
            return std::make_unique<PosixSerial>(std::move(local));
#endif
#ifdef KT540_WIN32_SERIAL
        if (kind == LibraryKind::Win32)
            return std::make_unique<Win32Serial>(std::move(local));
#endif
#ifdef KT540_QT_SERIAL
        if (kind == LibraryKind::Qt)
            return std::make_unique<QtSerialLibrary>(std::move(local));
#endif
        (void)local;
        return nullptr;
    };
    // Ports on device servers are reached over the network whichever library has the local ones.
    return std::make_unique<PortRouter>(std::move(source), makeLocal, MakeNetworkLibrary);
}

// The choice is made once, at the first use; the map (KT540_PORTS and the detected devices) is read then
// and again whenever the ports are read again.
SerialLibrary& SystemLibrary()
{
    static const std::unique_ptr<SerialLibrary> library = MakeLibrary(ChosenLibraryKind(), SystemPortMapSource());
    return *library;
}

} // namespace PComm
