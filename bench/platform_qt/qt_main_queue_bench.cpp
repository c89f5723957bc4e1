// One task posted to the application's main queue and run by Qt's event loop, as each touch
// frame is on its way to the engine, with the heap allocations of each post-and-drain counted.
//
//   build/bench/platform_qt/platform_qt_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include <QCoreApplication>

#include "platform/qt/qt_main_queue.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void* malloc(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

namespace {

using padlark::platform::Task;
using padlark::platform::qt::QtMainQueue;

void count_run(void* ran, std::uint64_t) { ++*static_cast<long*>(ran); }

void BM_PostAndDrain(benchmark::State& state) {
    int argc = 1;
    char name[] = "platform_qt_bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QtMainQueue queue;
    long ran = 0;
    // The first turns size the buffers: set-up, not a frame's work.
    for (int i = 0; i < 100; ++i) {
        queue.post(Task{count_run, &ran, 0});
        QCoreApplication::processEvents();
    }
    ran = 0;
    g_allocations.store(0);
    g_counting.store(true);
    for (auto _ : state) {
        queue.post(Task{count_run, &ran, 0});
        QCoreApplication::processEvents();
    }
    g_counting.store(false);
    if (ran != state.iterations()) state.SkipWithError("posted work did not run once per post");
    state.counters["allocs_per_post"] =
        static_cast<double>(g_allocations.load()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PostAndDrain);

}  // namespace

BENCHMARK_MAIN();
