// The touch state machine: for every frame of a touch it decides between a tap, a double tap,
// tap-then-swipe, a press-click, scrolling and pointer motion.
//
//   down --> tap ----moved----> pointer          (a press-click anchors it back to tap)
//            tap, pointer ------> ring_scroll
//            tap ---------------> edge_scroll
//   down --> second_touch -----> swipe           (within double_tap_ms of a centre tap)
//   lift: decided by the mode (touch_mode and after() in engine_state.h); a held press-click
//   ends any of them with the button's release.
//   between touches: the tap's own states (tap.h) decide what a lifted tap does.
//   the ring (ring_scroll.cpp) and the edge strip (edge_scroll.cpp) keep states of their own
//   and claim the frames of a touch they hold.
//
// Every transition writes its debug line; with debug on, the log is the transition trace.
#include <cmath>

#include "engine/edge_scroll.h"
#include "engine/engine_state.h"
#include "engine/press.h"
#include "engine/ring_scroll.h"
#include "engine/tap.h"
#include "engine/touch_motion.h"

namespace padlark::engine {

namespace {

constexpr double kSwipeRatio = 1.5;

// ---- the three branches ----

void touch_down(touch_dev& d, int fingers, double x, double y, double now) {
    const profile& p = *d.prof;
    d.touching = 1;
    d.max_fingers = fingers;
    d.last_fingers = fingers;
    d.down_ms = now;
    d.down_x = x;
    d.down_y = y;
    d.max_move = 0;
    ring_touch_down(d, x, y);

    Point hold = lookback(d.down_ms - p.tap_lookback_ms);
    edge_touch_down(d, x, y);
    d.coast.scroll_rem = 0;
    d.coast.scroll_vel = 0;
    d.coast.scroll_last_ms = d.down_ms;
    d.move.move_acc_x = d.move.move_acc_y = 0;
    d.pre_max_size = 0;
    d.move.anchor_x = x;
    d.move.anchor_y = y;
    d.move.move_start_override = 0;
    press_touch_down(d, d.down_ms);
    if (p.pointer_move) hold = pointer();
    d.hold_x = hold.x;
    d.hold_y = hold.y;

    cancel_coast(d);  // a new touch stops momentum

    d.mode = tap_touch_down(d, d.down_ms) ? touch_mode::second_touch : touch_mode::tap;
    if (d.mode == touch_mode::second_touch) {
        d.hold_x = d.tap.first_tap_x;
        d.hold_y = d.tap.first_tap_y;
    }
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
        tap_second_swiped(d);  // the first tap's action is dropped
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
        ring_restart(d);
        edge_restart(d, y);
    }
    if (fingers == 1 && p.press_click && !is_second_touch(d.mode) && d.mode != touch_mode::edge_scroll &&
        edge_allows_press(d))
        press_update(d, x, y, now);
    double move = std::hypot(x - d.down_x, y - d.down_y);
    if (move > d.max_move) d.max_move = move;

    if (is_second_touch(d.mode)) {
        second_touch_moving(d, fingers, x, y);
        return;
    }
    if (fingers == 1 && p.tap_hold_ms > 0 && d.max_move <= p.tap_max_move && now - d.down_ms < p.tap_hold_ms)
        hold_at(d.hold_x, d.hold_y);  // a still finger keeps the pointer where it landed

    if (p.edge_scroll && edge_follow(d, fingers, x, y, now)) return;
    if (fingers != 1) return;
    if (p.circle_scroll && ring_follow(d, x, y, now)) return;
    if (p.pointer_move) pointer_step(d, x, y, now);
}

void lift(touch_dev& d, double now) {
    d.touching = 0;
    if (press_held(d.press)) {  // the held button ends the touch, whatever it had become
        press_release(d);
        return;
    }
    switch (d.mode) {
        case touch_mode::swipe:
            hold_at(d.hold_x, d.hold_y);
            return;
        case touch_mode::second_touch:
            tap_second_lifted(d, now);
            return;
        case touch_mode::edge_scroll:
            edge_lifted(d, now);
            return;
        case touch_mode::ring_scroll:
            ring_lifted(d, now);
            return;
        case touch_mode::none:
        case touch_mode::tap:
        case touch_mode::pointer:
            tap_lifted(d, now);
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

}  // namespace padlark::engine
