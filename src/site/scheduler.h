#pragma once
// Jobs side by side, as many at once as allowed, never two at once on the same key (the same port: two
// switches on one line answer one at a time). Jobs start in their order; one that waits for its key lets
// the jobs after it go first.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Site {

// Runs job(i) for every i of keys on at most `parallel` threads (0: as many as the jobs could use), and
// returns when all have ended. A job's exceptions are its own to catch.
void RunScheduled(const std::vector<std::string>& keys, std::size_t parallel, const std::function<void(std::size_t)>& job);

} // namespace Site
