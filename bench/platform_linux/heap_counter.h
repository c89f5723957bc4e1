// Counts the heap allocations (malloc, calloc, realloc, and new through them) a benchmark makes
// while `g_counting` is set. The definitions replace the C library's allocation entry points, so
// heap_counter.cpp goes into a benchmark's executable once and never into a library.
#pragma once

#include <atomic>

namespace padlark::bench {

extern std::atomic<bool> g_counting;     // count while true
extern std::atomic<long> g_allocations;  // allocations counted so far

}  // namespace padlark::bench
