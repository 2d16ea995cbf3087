#pragma once
// The register file kept across runs in a small JSON file:
//   {
//     "registers": {
//       "0x0000": 253,
//       "0x003C": 0,
//       ...
//     }
//   }
// Keys are register numbers in hex (0x0000..0x0047), values 0..65535 (or -32768..-1 for a signed value).
// Registers the file leaves out keep their power-up values, so a hand-written file may name only a few.
// A file that exists but is damaged, or is no regular file (a FIFO is never waited on), stops kt540-sim
// with a message naming the line of the fault (exit code 1) rather than being overwritten with power-up
// values at the next write. A symbolic link stays one: the file it leads to is written.

#include "registermap.h"

#include <string>

namespace Sim::StateFile {

struct LoadResult
{
    Registers registers;
    bool found = false; // false: no file yet, the registers are the power-up values
    std::string error;  // not empty: the file exists but cannot be used
};

LoadResult Load(const std::string& path);

// Writes the file atomically: a temporary file in the same folder, flushed to disk, renamed over the old
// one. Returns the reason when it fails, else the empty text.
std::string Save(const std::string& path, const Registers& registers);

std::string ToJson(const Registers& registers);
// Fills registers from the text; returns what is wrong with the text, or the empty text.
std::string FromJson(const std::string& text, Registers& registers);

} // namespace Sim::StateFile
