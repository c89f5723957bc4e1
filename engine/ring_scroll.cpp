// The ring scroll; its states and transitions are in ring_state.h.
#include "engine/ring_scroll.h"

#include <cmath>

#include "engine/engine_state.h"
#include "engine/touch_motion.h"

namespace padlark::engine {

namespace {

// A late join needs the finger on the rim within 200 ms of touch-down, having strayed less than
// 0.08 pad units from where it landed.
constexpr double kRingJoinMs = 200, kRingJoinStill = 0.08;
// With circle_min_radius 0.4, any frame nearer than 0.24 to the centre drops the angle instead of
// turning.
constexpr double kRingDeadZone = 0.6;  // times circle_min_radius

const char* ring_state_name(RingState state) {
    switch (state) {
        case RingState::off: return "off";
        case RingState::watching: return "watching";
        case RingState::scrolling: return "scrolling";
    }
    return "?";
}

// Applies the event; an event the state cannot meet is logged as a fault and changes nothing.
bool advance(touch_dev& d, RingEvent event) {
    const RingStep step = ring_transition(d.ring.state, event);
    if (step.fault) {
        log_bug("[%d] ring: %s while %s\n", d.prof->pid, event == RingEvent::joined ? "joined" : "turned",
                ring_state_name(d.ring.state));
        return false;
    }
    d.ring.state = step.next;
    return true;
}

// Distance from the pad's centre (0.5, 0.5); flipping y would not change it, so this check ignores
// flip_y.
bool on_rim(const profile& p, double x, double y) { return std::hypot(x - 0.5, y - 0.5) >= p.circle_min_radius; }

// A finger that reaches the rim soon after touching down, still, joins the ring late.
void join_late(touch_dev& d, double x, double y) {
    if (!advance(d, RingEvent::joined)) return;
    // Turning is counted from the join, not from touch-down, and the pointer goes back to where
    // the touch landed.
    d.ring.ring_last_deg = NAN;
    d.ring.ring_total_deg = 0;
    hold_at(d.hold_x, d.hold_y);
    log_debug("[%d] joined ring x=%.3f y=%.3f\n", d.prof->pid, x, y);
}

void turned(touch_dev& d, double now) {
    if (!advance(d, RingEvent::turned)) return;
    d.mode = after(d.mode, touch_event::ring_turned);
    d.coast.scroll_vel = 0;
    d.coast.scroll_last_ms = now;
    d.coast.scroll_rem = 0;
    log_debug("[%d] ring scroll start (%s)\n", d.prof->pid, d.ring.ring_total_deg < 0 ? "clockwise" : "anticlockwise");
}

void ring_step(touch_dev& d, double x, double y, double now) {
    const profile& p = *d.prof;
    double dx = x - 0.5;
    double dy = p.flip_y ? 0.5 - y : y - 0.5;
    if (std::hypot(dx, dy) < kRingDeadZone * p.circle_min_radius) {
        d.ring.ring_last_deg = NAN;  // drifted inwards: the angle starts again when it returns
        return;
    }
    // Degrees in -180..180, measured with y flipped as in zone_of.
    double angle = std::atan2(dy, dx) * 180.0 / M_PI;
    if (std::isnan(d.ring.ring_last_deg)) {
        d.ring.ring_last_deg = angle;
        return;
    }
    // Wrapped to the short way round: from 170 to -170 the raw delta is -340 and becomes +20.
    double delta = angle - d.ring.ring_last_deg;
    while (delta > 180) delta -= 360;
    while (delta < -180) delta += 360;
    d.ring.ring_total_deg += delta;
    // The frame whose total first reaches circle_start_deg only starts the scroll; scrolling by
    // delta * circle_speed begins with the next frame.
    if (d.ring.state == RingState::scrolling) {
        double px = delta * p.circle_speed;
        if (!p.clockwise_scrolls_down) px = -px;
        scroll_step(d, px, now);
    } else if (std::fabs(d.ring.ring_total_deg) >= p.circle_start_deg) {
        turned(d, now);
    }
    d.ring.ring_last_deg = angle;
}

}  // namespace

void ring_touch_down(touch_dev& d, double x, double y) {
    const profile& p = *d.prof;
    // Every touch starts off with no angle and no turn, whatever the last one left.
    d.ring.state = RingState::off;
    d.ring.ring_total_deg = 0;
    d.ring.ring_last_deg = NAN;
    if (p.circle_scroll && on_rim(p, x, y)) advance(d, RingEvent::joined);
}

void ring_restart(touch_dev& d) { d.ring.ring_last_deg = NAN; }

bool ring_follow(touch_dev& d, double x, double y, double now) {
    const profile& p = *d.prof;
    // Only a touch still off can join late, and only while it is young, still and on the rim.
    if (d.ring.state == RingState::off && now - d.down_ms < kRingJoinMs && d.max_move < kRingJoinStill &&
        on_rim(p, x, y))
        join_late(d, x, y);
    // False leaves the frame to pointer motion.
    if (d.ring.state == RingState::off) return false;
    ring_step(d, x, y, now);
    return true;
}

void ring_lifted(touch_dev& d, double now) {
    log_debug("[%d] ring scroll end (%.0f deg)\n", d.prof->pid, d.ring.ring_total_deg);
    // Momentum starts from the speed that scroll_step kept during the turn.
    momentum_check(d, now);
}

}  // namespace padlark::engine
