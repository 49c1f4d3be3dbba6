#pragma once
// A second process that keeps rewriting the private leader-bus section with hostile
// images: random bytes after the header and crafted edge values.
#include <cstdint>
#include <sys/types.h>

namespace vyxsoak
{

// Forks the writer (it dies with its parent); its pid, or -1.
pid_t busStoererStarten(uint64_t seed);

} // namespace vyxsoak
