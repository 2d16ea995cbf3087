#pragma once
// The windows set their texts in the Song face 宋体 (SimSun), which only Chinese Windows ships.
// Elsewhere these substitutes name the closest Song/Ming faces, so Chinese text still renders in a
// Song face even when the system's font configuration has no rule for 宋体.

namespace SongFace {

// Idempotent. Call before the first window is shown.
void InstallSubstitutes();

} // namespace SongFace
