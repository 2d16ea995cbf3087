#pragma once
// The windows set their texts in the Song face 宋体 (SimSun), which only Chinese Windows ships.
// Elsewhere these substitutes name the closest Song/Ming faces, so Chinese text still renders in a
// Song face even when the system's font configuration has no rule for 宋体. The faces are the
// operator's language's: its translation names them, so that the Traditional Chinese window shows a
// Traditional face (PMingLiU on Windows, Noto Serif CJK TC on Linux) where the Simplified one shows
// SimSun or Noto Serif CJK SC.

#include <QStringList>

namespace SongFace {

// The faces for 宋体 in the language of the installed translation, closest first.
QStringList Faces();

// Idempotent; again after another translation is installed, the faces of its language. Call before the
// first window is shown.
void InstallSubstitutes();

} // namespace SongFace
