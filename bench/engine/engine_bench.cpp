// Cost of the engine's hot paths on the simulated platform: one contact frame of a pointer drag,
// a ring scroll and a tap; one button value; one key action.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/engine_readout.h"
#include "engine/padlark_engine.h"
#include "platform/sim/sim_platform.h"

namespace {

using padlark::platform::Contact;
using padlark::platform::sim::SimPlatform;

struct Rig {
    SimPlatform sim;
    double t = 100;

    explicit Rig(const char* config) {
        sim.keep_effects = false;  // measure the engine, not the recorder
        sim.install();
        padlark::engine::readout::reset_for_tests();
        char path[] = "/tmp/padlark-bench-XXXXXX";
        int fd = ::mkstemp(path);
        ::close(fd);
        std::ofstream(path) << config;
        padlark_engine_start(path);
        ::unlink(path);
        sim.touch.attach(1, 788);
        padlark::engine::readout::scan_devices();
        sim.buttons.attach(788);
        sim.queue.run_until(t);
    }
    ~Rig() { padlark::engine::readout::reset_for_tests(); }

    void frame(int fingers, double x, double y) {
        Contact c{true, float(x), float(y), 1.0f};
        sim.queue.run_until(t += 8);
        sim.touch.deliver(1, &c, fingers);
        sim.queue.run_pending();
    }
};

void BM_PointerDragFrame(benchmark::State& state) {
    Rig rig("[788]\npointer_move = 1\ntap_hold_ms = 0\n");
    rig.frame(1, 0.2, 0.5);
    int i = 0;
    for (auto _ : state) {
        rig.frame(1, 0.2 + 0.0005 * (i % 1000), 0.5);  // slides right, then jumps back
        ++i;
    }
}
BENCHMARK(BM_PointerDragFrame);

void BM_RingScrollFrame(benchmark::State& state) {
    Rig rig("[788]\ncircle_scroll = 1\ncircle_min_radius = 0.28\n");
    double deg = 0;
    for (auto _ : state) {
        double a = (deg -= 3) * M_PI / 180;
        rig.frame(1, 0.5 + 0.4 * std::cos(a), 0.5 + 0.4 * std::sin(a));
    }
}
BENCHMARK(BM_RingScrollFrame);

// A whole tap is three frames (down, still, lift) and its settled action.
void BM_TapFrames(benchmark::State& state) {
    Rig rig("[788]\nup = key:up\nsettle_ms = 20\n");
    for (auto _ : state) {
        rig.frame(1, 0.5, 0.9);
        rig.frame(1, 0.5, 0.9);
        rig.frame(0, 0, 0);
        rig.sim.queue.run_until(rig.t += 30);
    }
    state.counters["frames"] = benchmark::Counter(3.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TapFrames);

void BM_ButtonValue(benchmark::State& state) {
    Rig rig("[788]\nbutton_playpause = media:playpause\n");
    rig.sim.queue.run_until(rig.t += 1000);  // past the wake-up window
    int down = 1;
    for (auto _ : state) {
        rig.sim.buttons.press(788, padlark::platform::RemoteButton::PlayPause, down != 0);
        down ^= 1;
    }
}
BENCHMARK(BM_ButtonValue);

void BM_RunKeyAction(benchmark::State& state) {
    Rig rig("[788]\n");
    for (auto _ : state) padlark_engine_run_action("key:cmd+shift+21");
}
BENCHMARK(BM_RunKeyAction);

}  // namespace

BENCHMARK_MAIN();
