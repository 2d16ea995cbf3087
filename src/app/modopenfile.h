#pragma once
// Hands a file or web address to the desktop, which opens it with the program the user chose for it.

#include <QString>

#include <cstdint>
#include <functional>

namespace ModOpenFile {

// Show commands of the shell; the desktop of this platform decides itself how to show what it opens.
constexpr std::int32_t SW_SHOWNOACTIVATE = 4;

using Opener = std::function<void(const QString& file, const QString& directory, std::int32_t show)>;

// Opens `file` (a path, relative ones taken from `directory`, or an address such as
// "www.velmora.example") with the desktop's default action. Whether that worked is not reported:
// the caller goes on the same either way.
void ShellOpenFile(const QString& file, const QString& directory, std::int32_t show);

// Replaces the desktop (tests capture what would be opened); an empty opener restores it.
void SetOpener(Opener opener);

} // namespace ModOpenFile
