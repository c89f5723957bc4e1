/*
 * Wraps malloc, calloc and realloc so that each call adds one to g_allocations while g_counting is
 * true, then passes the request on to glibc's own __libc_ functions.
 */
#include "bench/platform_linux/heap_counter.h"

#include <cstddef>

namespace padlark::bench {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace padlark::bench

namespace {
void count() {
    using namespace padlark::bench;
    // Relaxed order is enough here because only the running total matters.
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* malloc(std::size_t n) {
    count();
    return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    count();
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t n) {
    count();
    return __libc_realloc(p, n);
}
