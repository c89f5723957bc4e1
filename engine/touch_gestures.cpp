// The touch state machine: for every frame of a touch it decides between a tap, a double tap,
// tap-then-swipe, a press-click, scrolling and pointer motion.
//
//   down --> tap ----moved----> pointer          (a press-click anchors it back to tap)
//            tap, pointer ------> ring_scroll
//            tap ---------------> edge_scroll
//   down --> second_touch -----> swipe           (within double_tap_ms of a centre tap)
//   lift: decided by the mode (touch_mode and after() in engine_state.h); a held press-click
//   ends any of them with the button's release.
//   between touches: a centre tap may wait for its second tap (double pending); any other tap
//   settles for settle_ms before its action runs, unless the click button cancels it.
//
// Every transition writes its debug line; with debug on, the log is the transition trace.
#include <cmath>

#include "engine/delayed_work.h"
#include "engine/engine_state.h"
#include "engine/touch_motion.h"

namespace padlark::engine {

namespace {

constexpr double kRestWarmupMs = 150;
constexpr double kPressMinIncrease = 0.2;
constexpr double kReleaseHysteresis = 0.45;
constexpr double kRestFallMs = 120, kRestRiseMs = 600;
constexpr double kPressLookbackMs = 90;
constexpr double kDragStartAfterPress = 0.05;
constexpr double kRingJoinMs = 200, kRingJoinStill = 0.08;
constexpr double kSwipeRatio = 1.5;

int slot_of(const touch_dev& d) { return static_cast<int>(&d - g.devs); }
const char* or_none(Action a) { return a ? a : "(none)"; }

// ---- delayed tap work ----

void double_tap_timeout(const delayed& w) {
    touch_dev& d = g.devs[w.dev];
    if (d.tap.tap_seq != w.seq || !d.tap.double_pending || is_second_touch(d.mode)) return;
    d.tap.double_pending = 0;
    log_debug("[%d] TAP center -> %s\n", d.prof->pid, or_none(w.action));
    run_action(w.action, w.x, w.y);
}

void settled_tap(const delayed& w) {
    touch_dev& d = g.devs[w.dev];
    if (d.tap.tap_seq != w.seq || g.clicked || d.touching) {
        if (d.prof) log_debug("[%d]   tap cancelled\n", d.prof->pid);
        return;
    }
    if (g.debug) {
        Point now = pointer();
        Point before = lookback(w.t);
        log_debug("[%d] TAP %s -> %s (pointer drifted %.0fpx, clicking at touch-down spot)\n", d.prof->pid,
                  zname[w.zone], or_none(w.action), std::hypot(now.x - w.x, now.y - w.y));
        log_debug("      moved %.0fpx before our touch-down, %.0fpx during the touch\n",
                  std::hypot(before.x - w.x, before.y - w.y), std::hypot(now.x - before.x, now.y - before.y));
    }
    run_action(w.action, w.x, w.y);
}

// ---- the three branches ----

void touch_down(touch_dev& d, int fingers, double x, double y, double now) {
    const profile& p = *d.prof;
    d.touching = 1;
    d.max_fingers = fingers;
    d.last_fingers = fingers;
    d.down_ms = now;
    d.down_x = x;
    d.down_y = y;
    d.edge.edge_blocked = 0;
    d.ring.ring_total_deg = 0;
    d.max_move = 0;
    d.ring.ring_last_deg = NAN;
    d.ring.ring_joined = p.circle_scroll && std::hypot(x - 0.5, y - 0.5) >= p.circle_min_radius;

    Point hold = lookback(d.down_ms - p.tap_lookback_ms);
    d.edge.edge_last_y = y;
    d.coast.scroll_rem = 0;
    d.coast.scroll_vel = 0;
    d.coast.scroll_last_ms = d.down_ms;
    d.move.move_acc_x = d.move.move_acc_y = 0;
    d.pre_max_size = 0;
    d.move.anchor_x = x;
    d.move.anchor_y = y;
    d.move.move_start_override = 0;
    d.press.pressed = 0;
    d.press.rest_size = 0;
    d.press.press_last_ms = d.down_ms;
    if (p.pointer_move) hold = pointer();
    d.hold_x = hold.x;
    d.hold_y = hold.y;

    cancel_coast(d);  // a new touch stops momentum

    d.mode = d.tap.double_pending && d.down_ms - d.tap.first_tap_ms <= p.double_tap_ms
                 ? touch_mode::second_touch
                 : touch_mode::tap;
    if (d.mode == touch_mode::second_touch) {
        d.hold_x = d.tap.first_tap_x;
        d.hold_y = d.tap.first_tap_y;
    }
    g.clicked = false;
    log_debug("[%d] down  x=%.3f y=%.3f\n", p.pid, x, y);
}

// The second touch of a double tap pins the pointer and may turn into a tap-then-swipe.
void second_touch_moving(touch_dev& d, int fingers, double x, double y) {
    const profile& p = *d.prof;
    hold_at(d.hold_x, d.hold_y);
    if (fingers != 1 || d.mode == touch_mode::swipe) return;
    double dx = x - d.down_x;
    if (std::fabs(dx) >= p.swipe_min && std::fabs(dx) > kSwipeRatio * std::fabs(y - d.down_y)) {
        d.mode = after(d.mode, touch_event::swiped);
        d.tap.double_pending = 0;  // the first tap's action is dropped
        log_debug("[%d] double-tap swipe %s\n", p.pid, dx > 0 ? "right" : "left");
        run_action(swipe_action(p, dx > 0), d.hold_x, d.hold_y);
    }
}

void finger_moving(touch_dev& d, int fingers, double x, double y, double now) {
    const profile& p = *d.prof;
    if (fingers > d.max_fingers) d.max_fingers = fingers;
    if (fingers != d.last_fingers) {
        // The frame's position is that of the first finger down; when fingers come or go it may
        // now be another finger's, so this frame is a new starting point, not motion.
        d.last_fingers = fingers;
        d.move.move_last_x = x;
        d.move.move_last_y = y;
        d.move.move_last_ms = now;
        d.ring.ring_last_deg = NAN;
        d.edge.edge_last_y = y;
    }
    if (fingers == 1 && p.press_click && !is_second_touch(d.mode) && d.mode != touch_mode::edge_scroll &&
        (!p.edge_scroll || d.down_x < p.edge_scroll_x || d.edge.edge_blocked))
        press_update(d, x, y, now);
    double move = std::hypot(x - d.down_x, y - d.down_y);
    if (move > d.max_move) d.max_move = move;

    if (is_second_touch(d.mode)) {
        second_touch_moving(d, fingers, x, y);
        return;
    }
    if (fingers == 1 && p.tap_hold_ms > 0 && d.max_move <= p.tap_max_move && now - d.down_ms < p.tap_hold_ms)
        hold_at(d.hold_x, d.hold_y);  // a still finger keeps the pointer where it landed

    if (p.edge_scroll) {
        bool began_in_strip = d.down_x >= p.edge_scroll_x;
        if (d.mode != touch_mode::edge_scroll && began_in_strip && x < p.edge_scroll_x) d.edge.edge_blocked = 1;
        if (fingers != 1) return;
        if (began_in_strip && !d.edge.edge_blocked) {
            edge_step(d, x, y, now);
            return;
        }
    }
    if (fingers == 1 && p.circle_scroll && !d.ring.ring_joined && now - d.down_ms < kRingJoinMs &&
        d.max_move < kRingJoinStill && std::hypot(x - 0.5, y - 0.5) >= p.circle_min_radius) {
        d.ring.ring_joined = 1;
        d.ring.ring_last_deg = NAN;
        d.ring.ring_total_deg = 0;
        hold_at(d.hold_x, d.hold_y);
        log_debug("[%d] joined ring x=%.3f y=%.3f\n", p.pid, x, y);
    }
    if (fingers == 1 && p.circle_scroll && d.ring.ring_joined)
        ring_step(d, x, y, now);
    else if (fingers == 1 && p.pointer_move)
        pointer_step(d, x, y, now);
}

// The lift of a second touch: a double-click, the end of a tap-then-swipe, or the first tap's
// own action when the second touch was no tap.
void second_touch_lift(touch_dev& d, double now) {
    const profile& p = *d.prof;
    if (d.mode == touch_mode::swipe) {
        hold_at(d.hold_x, d.hold_y);
        return;
    }
    if (!d.tap.double_pending) return;
    d.tap.double_pending = 0;
    if (now - d.down_ms <= p.tap_max_ms && d.max_move <= p.tap_max_move) {
        log_debug("[%d] double tap -> double-click\n", p.pid);
        static const Action dbl = intern("mouse:double");
        run_action(dbl, d.tap.first_tap_x, d.tap.first_tap_y);
    } else {
        run_action(resolve_slot(p, rule_now(p), kSlotCenter), d.tap.first_tap_x, d.tap.first_tap_y);
    }
}

void evaluate_tap(touch_dev& d, double now) {
    const profile& p = *d.prof;
    double duration = now - d.down_ms;
    bool is_tap = duration <= p.tap_max_ms && d.max_move <= p.tap_max_move && d.max_fingers == 1 && !g.clicked;
    int zone = zone_of(p, d.down_x, d.down_y);
    log_debug("[%d] up    %.0fms move=%.3f size=%.2f clicked=%d -> %s\n", p.pid, duration, d.max_move, d.max_size,
              g.clicked ? 1 : 0, is_tap ? zname[zone] : "ignored");
    if (!is_tap) return;

    if (padlark_on_tap) padlark_on_tap(p.pid, zone);
    std::int64_t seq = ++d.tap.tap_seq;
    Action action = resolve_slot(p, rule_now(p), zone);  // the rule of the app in front now
    hold_at(d.hold_x, d.hold_y);

    delayed work;
    work.dev = slot_of(d);
    work.seq = seq;
    work.zone = zone;
    work.action = action;
    if (p.double_tap && zone == kCenter) {
        d.tap.double_pending = 1;
        d.tap.first_tap_ms = now;
        d.tap.first_tap_x = d.hold_x;
        d.tap.first_tap_y = d.hold_y;
        work.run = double_tap_timeout;
        work.x = d.tap.first_tap_x;
        work.y = d.tap.first_tap_y;
        schedule(p.double_tap_ms, work);
    } else {
        work.run = settled_tap;
        work.x = d.hold_x;
        work.y = d.hold_y;
        work.t = d.down_ms;
        schedule(p.settle_ms, work);
    }
}

void lift(touch_dev& d, double now) {
    d.touching = 0;
    if (d.press.pressed) {  // the held button ends the touch, whatever it had become
        press_release(d);
        return;
    }
    switch (d.mode) {
        case touch_mode::second_touch:
        case touch_mode::swipe:
            second_touch_lift(d, now);
            return;
        case touch_mode::edge_scroll:
            edge_scroll_end(d);
            momentum_check(d, now);
            return;
        case touch_mode::ring_scroll:
            log_debug("[%d] ring scroll end (%.0f deg)\n", d.prof->pid, d.ring.ring_total_deg);
            momentum_check(d, now);
            return;
        case touch_mode::none:
        case touch_mode::tap:
        case touch_mode::pointer:
            evaluate_tap(d, now);
            return;
    }
}

}  // namespace

int zone_of(const profile& p, double x, double y) {
    double dx = x - 0.5;
    double dy = p.flip_y ? 0.5 - y : y - 0.5;
    double r = p.center_radius;
    bool center = p.square_center ? (std::fabs(dx) < r && std::fabs(dy) < r) : std::hypot(dx, dy) < r;
    if (center) return kCenter;
    if (std::fabs(dx) > std::fabs(dy)) return dx > 0 ? kRight : kLeft;
    return dy > 0 ? kUp : kDown;
}

Action swipe_action(const profile& p, bool right) {
    return resolve_slot(p, rule_now(p), right ? kSlotSwipeRight : kSlotSwipeLeft);
}

void on_frame(touch_dev& d, int fingers, double x, double y, double now) {
    if (fingers > 0 && !d.touching)
        touch_down(d, fingers, x, y, now);
    else if (fingers > 0)
        finger_moving(d, fingers, x, y, now);
    else if (d.touching)
        lift(d, now);
}

// ---- press-click ----

void press_update(touch_dev& d, double x, double y, double now) {
    const profile& p = *d.prof;
    double size = d.cur_size;
    double dt = now - d.press.press_last_ms;
    d.press.press_last_ms = now;
    if (now - d.down_ms < kRestWarmupMs || d.press.rest_size <= 0) {
        d.press.rest_size = size;
        return;
    }
    if (d.press.pressed) {
        if (size < d.press.rest_size * (1 + kReleaseHysteresis * (p.press_ratio - 1))) press_release(d);
        return;
    }
    if (size - d.press.rest_size > kPressMinIncrease && size > p.press_ratio * d.press.rest_size) {
        d.press.pressed = 1;
        g.clicked = true;
        d.tap.double_pending = 0;
        ++d.tap.tap_seq;
        os().desktop->warp(lookback(now - kPressLookbackMs));  // undo the pressing finger's drift
        d.mode = after(d.mode, touch_event::press_anchored);
        d.move.anchor_x = x;
        d.move.anchor_y = y;
        d.move.move_start_override = kDragStartAfterPress;
        post_mouse_button(1);
        g.mouseHeld = true;
        log_debug("[%d] press click (size %.2f over resting %.2f)\n", p.pid, size, d.press.rest_size);
        if (padlark_on_button) padlark_on_button(p.pid, kPress, 1);
        return;
    }
    double tau = size < d.press.rest_size ? kRestFallMs : kRestRiseMs;
    d.press.rest_size += (size - d.press.rest_size) * (1 - std::exp(-dt / tau));
}

void press_release(touch_dev& d) {
    if (!d.press.pressed) return;
    d.press.pressed = 0;
    release_held_mouse();
    log_debug("[%d] press released\n", d.prof->pid);
    if (padlark_on_button) padlark_on_button(d.prof->pid, kPress, 0);
}

}  // namespace padlark::engine
