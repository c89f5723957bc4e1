// Engine start-up, the exported entry points, the pointer history and the periodic timers.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/engine_state.h"
#include "engine/host_timer.h"
#include "engine/menu_button.h"
#include "engine/press.h"
#include "engine/repeat.h"
#include "engine/scheduled_work.h"
#include "engine/tap.h"

extern "C" {
void (*padlark_on_status)(int pid, int connected) = nullptr;
void (*padlark_on_touch)(int pid, int fingers, double x, double y, double size) = nullptr;
void (*padlark_on_tap)(int pid, int zone) = nullptr;
void (*padlark_on_button)(int pid, int button, int down) = nullptr;
void (*padlark_on_voice)(int pid, int down) = nullptr;
}

namespace padlark::engine {

namespace {
constexpr double kRescanMs = 5000;
// With a source that reports arrivals and departures itself.
constexpr double kSafetyRescanMs = 60000;

}  // namespace

// ---- pointer history ----

namespace {

void sample_pointer(const delayed&, double now) {
    g.ringP[g.ringI] = os().desktop->pointer();
    g.ringT[g.ringI] = now;
    g.ringI = (g.ringI + 1) % kHistory;
}

void rescan_due(const delayed&, double now) { scan_devices(now); }
void watchdog_due(const delayed&, double now) { watchdog_tick(now); }

// The source's own notice that surfaces came or went: an entry of the host's.
void surfaces_changed(void*, std::uint64_t) {
    const double now = clock_now();
    host_timer_arm(on_surfaces_changed(now), now);
}

bool any_surface_attached() {
    for (int i = 0; i < g.ndev; ++i)
        if (g.devs[i].mt) return true;
    return false;
}

}  // namespace

Point lookback(double t) {
    int best = -1;
    for (int i = 0; i < kHistory; ++i) {
        if (g.ringT[i] == 0 || g.ringT[i] > t) continue;
        if (best < 0 || g.ringT[i] > g.ringT[best]) best = i;
    }
    return best < 0 ? pointer() : g.ringP[best];
}

// The pointer is sampled every kSampleMs for the taps' look-back; the watchdog looks every
// kWatchdogMs for a remote that went quiet with a finger down (no frame for kQuietTouchMs: its
// touch is ended as if lifted) and for scrolling that left the pointer hidden or held (no frame
// from any remote for kQuietScrollMs: both are given back).
constexpr double kSampleMs = 10;
constexpr double kWatchdogMs = 250;
constexpr double kQuietTouchMs = 400;
constexpr double kQuietScrollMs = 1000;

// Sampling and the watchdog only matter while a surface is attached: with none, the engine wakes
// only for its rescan, so an idle machine is left to sleep.
void update_touch_timers(double now) {
    bool want = g.engineStarted && any_surface_attached();
    if (want && !g.samplingT) {
        // Samples from before the pause describe a pointer the user has moved since; a tap
        // right after a re-attach must not look back into them.
        for (int i = 0; i < kHistory; ++i) g.ringT[i] = 0;
        g.ringI = 0;
        delayed sample, watchdog;
        sample.run = sample_pointer;
        watchdog.run = watchdog_due;
        g.samplingT = schedule_every(now, 0, kSampleMs, sample);
        g.watchdogT = schedule_every(now, kWatchdogMs, kWatchdogMs, watchdog);
    } else if (!want && g.samplingT) {
        cancel_work(g.samplingT);
        cancel_work(g.watchdogT);
    }
}

// ---- watchdog ----

void watchdog_tick(double now) {
    double latest = 0;
    for (int i = 0; i < g.ndev; ++i)
        if (g.devs[i].mt && g.devs[i].last_frame_ms > latest) latest = g.devs[i].last_frame_ms;
    for (int i = 0; i < g.ndev; ++i) {
        touch_dev& d = g.devs[i];
        if (!d.mt || !d.touching || now - d.last_frame_ms <= kQuietTouchMs) continue;
        log_debug("watchdog: remote %d went quiet mid-touch, releasing\n", d.prof->pid);
        on_frame(d, 0, d.down_x, d.down_y, now);
        // A remote that stopped sending will not send the click's release either: a live remote
        // keeps reporting while a finger rests, so a held click here would drag on unseen.
        release_held_mouse();
    }
    if ((g.cursorHidden || g.suppressMoves) && now - latest > kQuietScrollMs) {
        ++g.suppressSeq;
        g.suppressMoves = false;
        if (g.cursorHidden && g.hideWhileScrolling) {
            os().desktop->show_cursor();
            g.cursorHidden = false;
        }
    }
}

// Disabling ends held buttons, pending taps, momentum and a Menu press waiting for its second.
int set_enabled(int on) {
    g.engineEnabled = on;
    if (!on) menu_disable();  // a Menu press waiting for its second press must not fire once disabled
    if (!g.buttonsOpen) return 0;
    if (on) return buttons_set_open(true);
    stop_all_repeats();
    release_held_mouse();
    for (int i = 0; i < g.ndev; ++i) {
        touch_dev& d = g.devs[i];
        if (!d.mt) continue;
        cancel_coast(d);
        press_drop(d);
        d.touching = 0;
        tap_give_way(d);
    }
    return buttons_set_open(false);
}

void engine_reset_for_tests() {
    host_timer_reset();
    g = Engine::initial();
    padlark_on_status = nullptr;
    padlark_on_touch = nullptr;
    padlark_on_tap = nullptr;
    padlark_on_button = nullptr;
    padlark_on_voice = nullptr;
}

}  // namespace padlark::engine

using namespace padlark::engine;

extern "C" int padlark_engine_start(const char* path) {
    if (g.engineStarted) return 0;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::snprintf(g.cfgPath, sizeof g.cfgPath, "%s", path ? path : "");
    load_config(g.cfgPath);
    if (g.nprof == 0) {
        log_err("no remotes configured\n");
        return 1;
    }
    auto& p = os();
    if (!p.touch || !p.touch->available()) {
        log_err("cannot load MultitouchSupport\n");
        return 1;
    }
    if (!p.desktop->can_post_events())
        log_err("note: this session does not let Padlark press keys or move the pointer yet; the General page of its settings says what is missing\n");
    buttons_open();
    g.engineStarted = true;
    const double now = clock_now();
    scan_devices(now);
    // A source that reports surfaces as they come and go leaves the rescan a slow safety net, so
    // an idle machine is not woken every few seconds.
    const double rescanMs = p.touch->notices_changes() ? kSafetyRescanMs : kRescanMs;
    delayed rescan;
    rescan.run = rescan_due;
    g.rescanT = schedule_every(now, rescanMs, rescanMs, rescan);
    p.touch->set_change_hook(padlark::platform::Task{surfaces_changed, nullptr, 0});
    update_touch_timers(now);
    host_timer_arm(next_deadline(), now);
    return 0;
}

extern "C" void padlark_engine_reload(void) {
    if (!g.engineStarted || !g.cfgPath[0]) return;
    load_config(g.cfgPath);
}

extern "C" int padlark_engine_connected(int* out, int max) {
    if (!out || max <= 0) return 0;
    int n = 0;
    for (int i = 0; i < g.ndev && n < max; ++i)
        if (g.devs[i].mt) out[n++] = g.devs[i].prof->pid;
    return n;
}

extern "C" void padlark_engine_set_debug(int on) { g.debug = on; }

extern "C" int padlark_engine_set_enabled(int on) {
    on = on ? 1 : 0;
    if (on == g.engineEnabled) return on;
    const double now = clock_now();
    const int status = set_enabled(on);
    host_timer_arm(next_deadline(), now);
    return status;
}

extern "C" void padlark_engine_run_action(const char* action) {
    // Read here and not kept: callers may hand any number of different texts.
    typed_action a;
    parse_action(action ? action : "", &a);
    Point at = pointer();
    run_action(&a, at.x, at.y);
}
