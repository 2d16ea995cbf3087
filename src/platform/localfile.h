#pragma once
// Files named on a command line, read and replaced without surprises: a FIFO, a terminal or a device
// given where a file belongs is refused by its kind, never opened, so nothing waits on it, reads it
// without end or replaces it. The one place that asks the system what kind a path is.

#include <text/operatortext.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace LocalFile {

struct Contents
{
    std::optional<std::string> bytes;
    std::string error; // when there are no bytes: why, in a sentence that names the path (kt540ctl's English)
    OperatorText::Phrase reason; // the same for the window, in its language
};

// The bytes of a regular file (or of the one a symbolic link leads to) of at most `limit` bytes, read in
// bounded pieces; anything else is refused before it is opened.
Contents ReadRegular(const std::string& path, std::size_t limit);

// Nothing when a new regular file may take the place of `path`: nothing is there, or a regular file (or a
// link to one). Otherwise why not, naming what is there.
std::optional<OperatorText::Phrase> ReplaceRefusal(const std::string& path);
// The same in kt540ctl's English; empty when it may.
std::string ReplaceProblem(const std::string& path);

// Writing bytes in place of a file, or leaving the file as it was: they go to a new file beside it that
// replaces it only once all of them are written.
struct Replacement
{
    // Refused: what is in the file's place is not replaced (a folder's entry that is a link, or no
    // regular file); the reason names it.
    enum class Failure { None, Create, Write, DiskFull, Refused };
    Failure failure = Failure::None;
    std::string reason; // the system's words for the failure
};
// Written unbuffered: Qt 6.4's QSaveFile::commit() misses a write that fails while it empties its buffer
// (a full disk, a file size limit) and puts the cut-off file in place, reporting success.
Replacement ReplaceWhole(const std::string& path, std::string_view bytes);

// A folder that takes a file for each of many names (a site's backups), which other people may write in
// too: opened once, so that every file goes into that very folder, and a name in it that is a symbolic
// link is refused and never followed, also when the link is put there while the file is being written.
class Folder
{
public:
    enum class Failure { None, NoFolder, Make, NotWritable };
    struct Opened
    {
        std::unique_ptr<Folder> folder;
        Failure failure = Failure::None;
        std::string reason; // the system's words (NoFolder: what the path is instead, "a regular file")
    };

    // Opens the folder, made with its parents when it is not there, and checks that files can be made in
    // it, before anything is written.
    static Opened Open(const std::string& path);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The path of `name` in the folder, as messages show it.
    std::string PathOf(const std::string& name) const;
    // `bytes` in place of the file `name` (a plain name, no path) as ReplaceWhole writes it, or the folder
    // as it was. A name that is a symbolic link (saying so when it leads nowhere) or no regular file is
    // Refused. Safe to call from several threads at once.
    Replacement Replace(const std::string& name, std::string_view bytes) const;

private:
    Folder(std::string path, int handle);

    std::string m_path;
    int m_handle; // the open folder, where the system has one
};

// Whether a path names one of Windows' devices rather than a file: CON, PRN, AUX, NUL, COM1 to COM9 or LPT1
// to LPT9 as its last part, in any case, also with an extension ("NUL.json") and with dots or spaces after
// the name ("nul. "); or a path in the device namespace (\\.\, \\?\, //./). Windows opens the device
// for such a name in every folder, so a profile is never read from it nor written onto it there. A pure
// test of the text, the same on every system.
bool WindowsDeviceName(std::string_view path);
// Why such a path is refused, naming it.
OperatorText::Phrase DeviceNameRefusal(const std::string& path);

enum class Stream { Output, Error };
// Whether the program's standard output or error is a terminal (a person watching, not a pipe or file).
bool IsTerminal(Stream stream);

} // namespace LocalFile
