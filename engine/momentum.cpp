// Momentum; its states and transitions are in coast_state.h.
#include <cmath>

#include "engine/engine_state.h"
#include "engine/scheduled_work.h"
#include "engine/touch_motion.h"

namespace padlark::engine {

namespace {

constexpr double kMomentumRecentMs = 60;
constexpr double kCoastTickMs = 8;
constexpr double kCoastStop = 25;  // px/s

double seconds_since(double then_ms, double now) { return (now - then_ms) / 1000.0; }

// Applies the event; returns false for one the state cannot meet (logged as a fault, nothing
// changes). The coast's ticks are pending exactly as long as the coasting state.
bool advance(touch_dev& d, CoastEvent event) {
    const CoastStep step = coast_transition(d.coast.state, event);
    if (step.fault) {
        log_bug("[%d] momentum: lifted_fast while coasting\n", d.prof->pid);
        return false;
    }
    d.coast.state = step.next;
    if (step.next == CoastState::idle) cancel_work(d.coast.coast_timer);
    return true;
}

void coast_tick(const delayed& work, double now) {
    touch_dev& d = g.devs[work.dev];
    if (d.coast.state != CoastState::coasting) {
        log_bug("[%d] momentum: a tick while idle\n", d.prof ? d.prof->pid : 0);  // stopping cancels the ticks
        return;
    }
    double dt = seconds_since(d.coast.coast_last_ms, now);
    d.coast.coast_last_ms = now;
    d.coast.scroll_vel *= std::exp(-1000.0 * dt / d.prof->momentum_decay_ms);
    d.coast.coast_rem += dt * d.coast.scroll_vel;
    post_whole_pixels(d.coast.coast_rem);
    if (!(std::fabs(d.coast.scroll_vel) >= kCoastStop)) advance(d, CoastEvent::stopped);  // also a NaN coast
}

void start_coast(touch_dev& d, double now) {
    const profile& p = *d.prof;
    advance(d, CoastEvent::stopped);
    d.coast.scroll_vel = std::fmax(-p.momentum_max, std::fmin(p.momentum_max, d.coast.scroll_vel));
    d.coast.coast_rem = 0;
    d.coast.coast_last_ms = now;
    log_debug("[%d] coast from %.0f px/s\n", p.pid, d.coast.scroll_vel);
    if (!advance(d, CoastEvent::lifted_fast)) return;
    delayed work;
    work.run = coast_tick;
    work.dev = static_cast<int>(&d - g.devs);
    d.coast.coast_timer = schedule_every(now, 0, kCoastTickMs, work);
}

}  // namespace

void cancel_coast(touch_dev& d) { advance(d, CoastEvent::stopped); }

void momentum_check(touch_dev& d, double now) {
    const profile& p = *d.prof;
    if (p.momentum && now - d.coast.scroll_last_ms < kMomentumRecentMs && std::fabs(d.coast.scroll_vel) >= p.momentum_min)
        start_coast(d, now);
}

}  // namespace padlark::engine
