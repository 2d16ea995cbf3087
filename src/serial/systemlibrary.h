#pragma once
// Which serial library the program runs on. The POSIX termios library is the default where it is built
// (Linux and other POSIX systems), the Win32 serial library on Windows, the Qt Serial Port library where
// there is neither. The environment variable KT540_SERIAL ("posix", "win32" or "qt", the last where Qt
// Serial Port is built) overrides the default for the whole program: the window, the command-line tool
// and the tests all take SystemLibrary().

#include <serial/pcomm.h>
#include <serial/portmap.h>

#include <memory>
#include <string>

namespace PComm {

enum class LibraryKind { Posix, Win32, Qt };

// Whether this build has a library of this kind.
bool LibraryBuilt(LibraryKind kind);
// The kind KT540_SERIAL names, or this platform's default. A value that names no library built here is
// reported on standard error, once, and the default is used.
LibraryKind ChosenLibraryKind();
// "posix", "win32" or "qt", as KT540_SERIAL names them.
std::string LibraryKindName(LibraryKind kind);
// A library of this kind over this map, or none when this build has no library of the kind. Map entries
// that are network addresses (rfc2217://, tcp://) are device servers' ports, reached over TCP.
std::unique_ptr<SerialLibrary> MakeLibrary(LibraryKind kind, PortMap map);
// The same over the map that `source` gives now and whenever the library reads the ports again.
std::unique_ptr<SerialLibrary> MakeLibrary(LibraryKind kind, PortMapSource source);

} // namespace PComm
