#pragma once
// Files named on a command line, read and replaced without surprises: a FIFO, a terminal or a device
// given where a file belongs is refused by its kind, never opened, so nothing waits on it, reads it
// without end or replaces it. The one place that asks the system what kind a path is.

#include <protocol/operatortext.h>

#include <cstddef>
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
    enum class Failure { None, Create, Write, DiskFull };
    Failure failure = Failure::None;
    std::string reason; // the system's words for the failure
};
// Written unbuffered: Qt 6.4's QSaveFile::commit() misses a write that fails while it empties its buffer
// (a full disk, a file size limit) and puts the cut-off file in place, reporting success.
Replacement ReplaceWhole(const std::string& path, std::string_view bytes);

enum class Stream { Output, Error };
// Whether the program's standard output or error is a terminal (a person watching, not a pipe or file).
bool IsTerminal(Stream stream);

} // namespace LocalFile
