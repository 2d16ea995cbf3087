#pragma once
// Counts the allocations of this whole process: malloc, calloc and realloc, through which operator new
// and Qt's containers allocate as well. Linked into one benchmark only: it replaces the C library's
// allocation entry points of the program (glibc), forwarding each call to the library's own.

#include <cstdint>

namespace AllocCounter {

// Allocations since the program started.
std::uint64_t Count();

} // namespace AllocCounter
