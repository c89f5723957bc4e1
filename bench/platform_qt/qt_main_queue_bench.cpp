// The application's main queue on Qt's event loop, on the path each touch frame takes to the
// engine: a device's fd turns readable, its watch reads the frame and posts it, the posted task
// runs. Heap allocations and system calls (when the kernel lets us count them, see
// syscall_counter.h) are reported per frame.
//
//   build/bench/platform_qt/platform_qt_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include <chrono>

#include <unistd.h>

#include <QCoreApplication>

#include "bench/platform_linux/heap_counter.h"
#include "bench/platform_linux/syscall_counter.h"
#include "platform/qt/qt_main_queue.h"

using padlark::bench::g_allocations;
using padlark::bench::g_counting;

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

// A pipe stands in for the device: its watch reads one byte and posts the frame's task.
struct Device {
    QtMainQueue* queue = nullptr;
    int fds[2] = {-1, -1};
    long ran = 0;

    static void on_readable(void* self, std::uint64_t) {
        auto* d = static_cast<Device*>(self);
        char byte = 0;
        if (::read(d->fds[0], &byte, 1) == 1) d->queue->post(Task{count_run, &d->ran, 0});
    }
};

void BM_DeviceFrameToTask(benchmark::State& state) {
    int argc = 1;
    char name[] = "platform_qt_bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QtMainQueue queue;
    Device device;
    device.queue = &queue;
    if (pipe(device.fds) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    queue.watch_fd(device.fds[0], Task{Device::on_readable, &device, 0});
    auto frame = [&] {
        const long before = device.ran;
        const char byte = 1;
        if (::write(device.fds[1], &byte, 1) != 1) return;
        const auto start = std::chrono::steady_clock::now();
        while (device.ran == before) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    };
    for (int i = 0; i < 100; ++i) frame();  // sizes the buffers
    long calls = 0;
    g_allocations.store(0);
    for (auto _ : state) {
        const long calls0 = padlark::bench::syscalls().read();
        g_counting.store(true);
        frame();
        g_counting.store(false);
        // The device's own write is not the path's.
        calls += padlark::bench::syscalls().between(calls0, padlark::bench::syscalls().read()) - 1;
    }
    ::close(device.fds[0]);
    ::close(device.fds[1]);
    const auto frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(g_allocations.load()) / frames;
    if (padlark::bench::syscalls().ok())
        state.counters["syscalls_per_frame"] = static_cast<double>(calls) / frames;
    else
        state.SetLabel("system calls not counted: " + padlark::bench::syscalls().why());
}
BENCHMARK(BM_DeviceFrameToTask)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
