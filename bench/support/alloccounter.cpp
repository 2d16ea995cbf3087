/*
 * Puts a counter in front of the C library's malloc, calloc and realloc: each replacement adds one
 * to a shared atomic total, then hands the call on to glibc, and Count() reads that total.
 */
#include "alloccounter.h"

#include <atomic>
#include <cstddef>

// glibc's own entry points, which the replacements forward to; free stays glibc's.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);

namespace {

// Constant-initialised, so allocations made by static constructors before main() can already be
// counted.
std::atomic<std::uint64_t> g_allocations{0};

} // namespace

extern "C" void* malloc(std::size_t size) noexcept
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, std::size_t size) noexcept
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

namespace AllocCounter {

std::uint64_t Count()
{
    return g_allocations.load(std::memory_order_relaxed);
}

} // namespace AllocCounter
