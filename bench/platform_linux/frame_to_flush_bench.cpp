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
// runs the backend alone and the whole engine one after the other, then BM_EngineAgainstBackend
// runs them frame by frame in turn (each on its own Xvfb) and reports the medians, means and
// ratios of both in one run, with each path's processor time and system calls per frame (the
// kernel counts the calls; that needs perf events for tracepoints, i.e. root or
// perf_event_paranoid -1, else the bench says so). On a loaded machine the wall-clock figures swing with where the
// scheduler puts the X servers; `taskset -c 1` before the command keeps the benchmark and its
// servers on one processor, so a turn is not slowed by a server working on the other one.
// Unpinned, each path's figure also depends on where the scheduler keeps its own server (waking
// a server asleep on another processor costs more than one queued behind us), which can make
// the ratio swing from run to run; PADLARK_BENCH_SERVER_CPU=N puts both servers on processor N
// and leaves the benchmark free, so both paths wake their server alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

#include "bench/platform_linux/heap_counter.h"
#include "bench/platform_linux/syscall_counter.h"
#include "engine/engine_readout.h"
#include "engine/padlark_engine.h"
#include "platform/linux/remote_source.h"
#include "platform/linux/poll_loop.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_desktop.h"
#include "platform/linux/x11_workspace.h"
#include "tests/platform_linux/fake_devices.h"
#include "tests/platform_linux/xvfb_server.h"

// ---- counting the heap ----
using padlark::bench::g_allocations;
using padlark::bench::g_counting;
namespace {
std::atomic<long> g_round_trips{0};
}  // namespace

// Every Xlib request that waits for its reply ends here (Xlib runs over xcb).
extern "C" void* xcb_wait_for_reply64(void* connection, std::uint64_t request, void** error) {
    using Real = void* (*)(void*, std::uint64_t, void**);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "xcb_wait_for_reply64"));
    if (g_counting.load(std::memory_order_relaxed)) g_round_trips.fetch_add(1, std::memory_order_relaxed);
    return real(connection, request, error);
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

// The backend's own server when both paths run side by side: on one server each would see the
// other's motion as someone else moving the pointer.
padlark::testing::XvfbServer& second_server() {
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
    PipeHidraw hidraw;
    RemoteSource remotes(dir, access, hidraw, loop);
    CountingListener listener;
    remotes.start(remotes.handle_of(kNode), &listener);
    timed_frames(state, access, loop, [&] { loop.run_once(100); });
    if (listener.frames < state.iterations()) state.SkipWithError("frames were lost");
}
BENCHMARK(BM_PipeFrameDecode)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The remote's touch node, there before the device source looks.
struct RemoteDirectory {
    FakeDirectory dir;
    RemoteDirectory() { dir.put(input_node(kNode, 76, 788, true, false)); }
};

// The backend alone: each frame moves the pointer straight to the finger's place.
struct BackendRig {
    explicit BackendRig(const char* display = server().display()) : x(display) { warm_up(); }
    PollLoop loop;
    X11Connection x;
    X11Desktop desktop{x, &loop};
    RemoteDirectory node;
    PipeAccess access;
    PipeHidraw hidraw;
    RemoteSource remotes{node.dir, access, hidraw, loop};
    MotionListener listener;

    void warm_up() {
        listener.desktop = &desktop;
        remotes.start(remotes.handle_of(kNode), &listener);
        // The first motion reads the monitor list and selects the server's events: set-up, not
        // a frame's work.
        access.send(kNode, frame_at(300));
        loop.run_once(100);
    }
    ~BackendRig() { XSync(x.display(), False); }
};

// The whole engine, installed as the platform, with the finger already down and moving the
// pointer on every frame.
struct EngineRig {
    PollLoop loop;
    X11Connection x{server().display()};
    X11Desktop desktop{x, &loop};
    X11Workspace workspace{x};
    RemoteDirectory node;
    PipeAccess access;
    PipeHidraw hidraw;
    RemoteSource remotes{node.dir, access, hidraw, loop};
    char path[32] = "/tmp/padlark-bench-XXXXXX";
    bool started = false;

    // Empty when the engine runs, else why not.
    std::string start() {
        padlark::platform::Platform p;
        p.clock = &loop;
        p.queue = &loop;
        p.desktop = &desktop;
        p.workspace = &workspace;
        p.touch = &remotes;
        p.buttons = &remotes;
        padlark::platform::install(p);
        const int fd = mkstemp(path);
        const std::string config = "[788]\npointer_move = 1\nmove_start = 0\n";
        const bool written = fd >= 0 && write(fd, config.data(), config.size()) == static_cast<ssize_t>(config.size());
        if (fd >= 0) close(fd);
        if (!written) return "couldn't write the configuration";
        std::fflush(stdout);
        if (padlark_engine_start(path) != 0) return "the engine did not start";
        started = true;
        access.send(kNode, frame_at(300));
        loop.run_for(30);
        return {};
    }
    ~EngineRig() {
        if (started) {
            access.send(kNode, events("id -1; syn"));
            loop.run_for(30);
            padlark::engine::readout::reset_for_tests();
        }
        if (path[sizeof "/tmp/padlark-bench-" - 1] != 'X') std::remove(path);
    }
};

void BM_BackendFrameToFlush(benchmark::State& state) {
    if (!server().ok()) {
        state.SkipWithError(server().why().c_str());
        return;
    }
    BackendRig rig;
    timed_frames(state, rig.access, rig.loop, [&] { rig.loop.run_once(100); });
}
BENCHMARK(BM_BackendFrameToFlush)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_EngineFrameToFlush(benchmark::State& state) {
    if (!server().ok()) {
        state.SkipWithError(server().why().c_str());
        return;
    }
    EngineRig rig;
    if (const std::string why = rig.start(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    timed_frames(state, rig.access, rig.loop, [&] { rig.loop.run_once(100); });
}
BENCHMARK(BM_EngineFrameToFlush)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Both paths frame by frame in turn, so that the machine's load weighs on both alike: each
// iteration sends the same frame to the backend alone and to the engine (which goes first
// alternates) and times each turn, in wall-clock and in this thread's processor time. The
// counters are the median and mean of each path and their ratios (engine / backend).
double thread_cpu_us() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

struct PathTimes {
    std::vector<double> wall, cpu;
    long allocations = 0, round_trips = 0, system_calls = 0;

    template <typename Turn>
    double time(Turn turn) {
        g_allocations.store(0);
        g_round_trips.store(0);
        g_counting.store(true);
        const double cpu0 = thread_cpu_us();
        const long calls0 = padlark::bench::syscalls().read();
        const auto start = std::chrono::steady_clock::now();
        turn();
        const auto end = std::chrono::steady_clock::now();
        system_calls += padlark::bench::syscalls().between(calls0, padlark::bench::syscalls().read());
        const double cpu1 = thread_cpu_us();
        g_counting.store(false);
        allocations += g_allocations.load();
        round_trips += g_round_trips.load();
        const double us = std::chrono::duration<double, std::micro>(end - start).count();
        wall.push_back(us);
        cpu.push_back(cpu1 - cpu0);
        return us;
    }
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double mean(const std::vector<double>& v) {
    return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// Puts both servers on the processor PADLARK_BENCH_SERVER_CPU names, if it does; false when
// that fails.
bool place_servers() {
    const char* named = std::getenv("PADLARK_BENCH_SERVER_CPU");
    if (!named || !*named) return true;
    char* end = nullptr;
    const long cpu = std::strtol(named, &end, 10);
    if (*end || cpu < 0 || cpu >= CPU_SETSIZE) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(static_cast<int>(cpu), &set);
    return sched_setaffinity(server().pid(), sizeof set, &set) == 0 &&
           sched_setaffinity(second_server().pid(), sizeof set, &set) == 0;
}

void BM_EngineAgainstBackend(benchmark::State& state) {
    if (!server().ok() || !second_server().ok()) {
        state.SkipWithError(server().ok() ? second_server().why().c_str() : server().why().c_str());
        return;
    }
    if (!place_servers()) {
        state.SkipWithError("PADLARK_BENCH_SERVER_CPU: no such processor, or the servers could not be moved");
        return;
    }
    BackendRig backend(second_server().display());
    EngineRig engine;
    if (const std::string why = engine.start(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    PathTimes b, e;
    b.wall.reserve(1 << 20), b.cpu.reserve(1 << 20), e.wall.reserve(1 << 20), e.cpu.reserve(1 << 20);
    std::int64_t i = 0;
    for (auto _ : state) {
        const std::vector<input_event> frame = frame_at(sweep(i));
        backend.access.send(kNode, frame);
        engine.access.send(kNode, frame);
        double us = 0;
        if (i % 2) {
            us += e.time([&] { engine.loop.run_once(100); });
            us += b.time([&] { backend.loop.run_once(100); });
        } else {
            us += b.time([&] { backend.loop.run_once(100); });
            us += e.time([&] { engine.loop.run_once(100); });
        }
        ++i;
        state.SetIterationTime(us / 1e6);
        if (b.wall.size() == b.wall.capacity()) break;
    }
    const double frames = static_cast<double>(i);
    state.counters["backend_median_us"] = median(b.wall);
    state.counters["engine_median_us"] = median(e.wall);
    state.counters["ratio_median"] = median(e.wall) / median(b.wall);
    state.counters["backend_mean_us"] = mean(b.wall);
    state.counters["engine_mean_us"] = mean(e.wall);
    state.counters["ratio_mean"] = mean(e.wall) / mean(b.wall);
    state.counters["backend_cpu_median_us"] = median(b.cpu);
    state.counters["engine_cpu_median_us"] = median(e.cpu);
    state.counters["cpu_ratio_median"] = median(e.cpu) / median(b.cpu);
    if (padlark::bench::syscalls().ok()) {
        state.counters["backend_syscalls_per_frame"] = static_cast<double>(b.system_calls) / frames;
        state.counters["engine_syscalls_per_frame"] = static_cast<double>(e.system_calls) / frames;
    } else {
        state.SetLabel("system calls not counted: " + padlark::bench::syscalls().why());
    }
    state.counters["engine_round_trips_per_frame"] = static_cast<double>(e.round_trips) / frames;
    state.counters["engine_allocs_per_frame"] = static_cast<double>(e.allocations) / frames;
    state.counters["backend_round_trips_per_frame"] = static_cast<double>(b.round_trips) / frames;
    state.counters["backend_allocs_per_frame"] = static_cast<double>(b.allocations) / frames;
}
BENCHMARK(BM_EngineAgainstBackend)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
