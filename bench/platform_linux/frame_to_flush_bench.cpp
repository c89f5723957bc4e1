// From a contact frame read on the device's fd to the X request flushed to the server.
//
// A pipe stands in for the remote's touch node and a private Xvfb for the desktop. Two paths:
// the backend alone (decode, then one pointer motion per frame), and the whole engine (the
// frame goes through the main queue and the gesture state machine, which moves the pointer).
// Each iteration writes one frame and times one turn of the main loop: poll wakes, the node is
// read and decoded, the motion is posted and flushed. Heap allocations (malloc and new) and
// round trips to the X server (Xlib waiting for a reply) during the timed turns are counted and
// reported per frame.
//
//   build/bench/platform_linux/platform_linux_bench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true     (one command line)
//
// runs the backend alone and the whole engine side by side; their ratio is what the engine and
// its pointer reads add.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

#include "engine/engine_state.h"
#include "engine/padlark_engine.h"
#include "platform/linux/evdev_remotes.h"
#include "platform/linux/poll_loop.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_desktop.h"
#include "platform/linux/x11_workspace.h"
#include "tests/platform_linux/fake_devices.h"
#include "tests/platform_linux/xvfb_server.h"

// ---- counting the heap ----
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
std::atomic<long> g_round_trips{0};
}  // namespace

// Every Xlib request that waits for its reply ends here (Xlib runs over xcb).
extern "C" void* xcb_wait_for_reply64(void* connection, std::uint64_t request, void** error) {
    using Real = void* (*)(void*, std::uint64_t, void**);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "xcb_wait_for_reply64"));
    if (g_counting.load(std::memory_order_relaxed)) g_round_trips.fetch_add(1, std::memory_order_relaxed);
    return real(connection, request, error);
}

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

using padlark::platform::Contact;
using padlark::platform::DeviceHandle;
using padlark::platform::Point;
using namespace padlark::platform::linux_os;
using namespace padlark::testing;

constexpr std::uint64_t kNode = 1;

padlark::testing::XvfbServer& server() {
    static padlark::testing::XvfbServer instance(1280, 800);
    return instance;
}

// One frame of a finger at (x, 500) in device units: a slot event, a position, a report.
std::vector<input_event> frame_at(int x) {
    return events("slot 0; id 1; x " + std::to_string(x) + "; y 500; major 80; syn");
}

// The finger sweeps back and forth so every frame moves the pointer.
int sweep(std::int64_t i) {
    const int step = static_cast<int>(i % 400);
    return step < 200 ? 300 + step * 2 : 700 - (step - 200) * 2;
}

template <typename Turn>
void timed_frames(benchmark::State& state, PipeAccess& access, PollLoop& loop, Turn turn) {
    std::int64_t i = 0;
    long allocations = 0;
    long round_trips = 0;
    for (auto _ : state) {
        access.send(kNode, frame_at(sweep(i++)));
        g_allocations.store(0);
        g_round_trips.store(0);
        g_counting.store(true);
        const auto start = std::chrono::steady_clock::now();
        turn();
        const auto end = std::chrono::steady_clock::now();
        g_counting.store(false);
        allocations += g_allocations.load();
        round_trips += g_round_trips.load();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    (void)loop;
    state.counters["allocs_per_frame"] = benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(i));
    state.counters["round_trips_per_frame"] =
        benchmark::Counter(static_cast<double>(round_trips) / static_cast<double>(i));
}

struct MotionListener final : padlark::platform::ContactListener {
    X11Desktop* desktop = nullptr;
    long frames = 0;
    void on_contacts(DeviceHandle, const Contact* contacts, int count) override {
        ++frames;
        if (count > 0) desktop->post_mouse_move(Point{contacts[0].x * 1279.0, (1 - contacts[0].y) * 799.0}, false, 0, 0);
    }
};

struct CountingListener final : padlark::platform::ContactListener {
    long frames = 0;
    void on_contacts(DeviceHandle, const Contact*, int) override { ++frames; }
};

// The device side alone: poll, read and decode, no X at all.
void BM_PipeFrameDecode(benchmark::State& state) {
    PollLoop loop;
    FakeDirectory dir;
    dir.put(input_node(kNode, 76, 788, true, false));
    PipeAccess access;
    EvdevRemotes remotes(dir, access, loop);
    CountingListener listener;
    remotes.start(remotes.handle_of(kNode), &listener);
    timed_frames(state, access, loop, [&] { loop.run_once(100); });
    if (listener.frames < state.iterations()) state.SkipWithError("frames were lost");
}
BENCHMARK(BM_PipeFrameDecode)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BackendFrameToFlush(benchmark::State& state) {
    if (!server().ok()) {
        state.SkipWithError(server().why().c_str());
        return;
    }
    PollLoop loop;
    X11Connection x(server().display());
    X11Desktop desktop(x, &loop);
    FakeDirectory dir;
    dir.put(input_node(kNode, 76, 788, true, false));
    PipeAccess access;
    EvdevRemotes remotes(dir, access, loop);
    MotionListener listener;
    listener.desktop = &desktop;
    remotes.start(remotes.handle_of(kNode), &listener);
    // The first motion reads the monitor list and selects the server's events: set-up, not a
    // frame's work.
    access.send(kNode, frame_at(300));
    loop.run_once(100);
    timed_frames(state, access, loop, [&] { loop.run_once(100); });
    XSync(x.display(), False);
}
BENCHMARK(BM_BackendFrameToFlush)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_EngineFrameToFlush(benchmark::State& state) {
    if (!server().ok()) {
        state.SkipWithError(server().why().c_str());
        return;
    }
    PollLoop loop;
    X11Connection x(server().display());
    X11Desktop desktop(x, &loop);
    X11Workspace workspace(x);
    FakeDirectory dir;
    dir.put(input_node(kNode, 76, 788, true, false));
    PipeAccess access;
    EvdevRemotes remotes(dir, access, loop);
    padlark::platform::Platform p;
    p.clock = &loop;
    p.queue = &loop;
    p.desktop = &desktop;
    p.workspace = &workspace;
    p.touch = &remotes;
    p.buttons = &remotes;
    padlark::platform::install(p);

    char path[] = "/tmp/padlark-bench-XXXXXX";
    const int fd = mkstemp(path);
    const std::string config = "[788]\npointer_move = 1\nmove_start = 0\n";
    if (fd < 0 || write(fd, config.data(), config.size()) != static_cast<ssize_t>(config.size())) {
        state.SkipWithError("couldn't write the configuration");
        return;
    }
    close(fd);
    std::fflush(stdout);
    if (padlark_engine_start(path) != 0) {
        state.SkipWithError("the engine did not start");
        return;
    }
    // The finger goes down before timing starts; every timed frame moves it.
    access.send(kNode, frame_at(300));
    loop.run_for(30);
    timed_frames(state, access, loop, [&] { loop.run_once(100); });
    access.send(kNode, events("id -1; syn"));
    loop.run_for(30);
    std::remove(path);
    padlark::engine::engine_reset_for_tests();
}
BENCHMARK(BM_EngineFrameToFlush)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
