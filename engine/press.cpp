// The press-click; its states and transitions are in press.h.
#include "engine/press.h"

#include <cmath>

#include "engine/engine_state.h"
#include "engine/tap.h"

namespace padlark::engine {

namespace {

constexpr double kRestWarmupMs = 150;
constexpr double kPressMinIncrease = 0.2;
// With press_ratio 1.5 and a resting size of 1.0, a push needs a size above 1.5 (and 0.2 over
// rest), and the button lets go below 1.0 × (1 + 0.45 × 0.5) = 1.225.
constexpr double kReleaseHysteresis = 0.45;
constexpr double kRestFallMs = 120, kRestRiseMs = 600;
constexpr double kPressLookbackMs = 90;
constexpr double kDragStartAfterPress = 0.05;

const char* press_event_name(PressEvent event) {
    switch (event) {
        case PressEvent::pushed: return "pushed";
        case PressEvent::eased: return "eased";
        case PressEvent::ended: return "ended";
        case PressEvent::dropped: return "dropped";
    }
    return "?";
}

// Applies the event; returns whether it acts. An event the state cannot meet is logged as a
// fault of the engine and changes nothing.
bool advance(touch_dev& d, PressEvent event) {
    const PressStep step = press_transition(d.press.state, event);
    if (step.fault) {
        log_bug("[%d] press: %s while %s\n", d.prof ? d.prof->pid : 0, press_event_name(event),
                press_held(d.press) ? "pressed" : "idle");
        return false;
    }
    d.press.state = step.next;
    return step.acts;
}

void push(touch_dev& d, double x, double y, double now) {
    const profile& p = *d.prof;
    // The transition goes first so a second push while held is refused; the touch then stops
    // counting as a tap, and the pointer is warped back to where it was 90 ms ago.
    if (!advance(d, PressEvent::pushed)) return;
    tap_clicked(d);
    tap_give_way(d);
    os().desktop->warp(lookback(now - kPressLookbackMs));  // undo the pressing finger's drift
    d.mode = after(d.mode, touch_event::press_anchored);
    d.move.anchor_x = x;
    d.move.anchor_y = y;
    // After a press, dragging starts once the finger has moved 0.05 pad units from where it
    // pushed.
    d.move.move_start_override = kDragStartAfterPress;
    post_mouse_button(1, now);
    g.mouseHeld = true;
    log_debug("[%d] press click (size %.2f over resting %.2f)\n", p.pid, d.cur_size, d.press.rest_size);
    if (padlark_on_button) padlark_on_button(p.pid, kPress, 1);
}

void let_go(touch_dev& d) {
    release_held_mouse();
    log_debug("[%d] press released\n", d.prof->pid);
    if (padlark_on_button) padlark_on_button(d.prof->pid, kPress, 0);
}

}  // namespace

// Sets the state directly, without a transition; rest_size 0 makes the next update learn the
// resting size.
void press_touch_down(touch_dev& d, double now) {
    d.press.state = PressState::idle;
    d.press.rest_size = 0;
    d.press.press_last_ms = now;
}

void press_update(touch_dev& d, double x, double y, double now) {
    const profile& p = *d.prof;
    double size = d.cur_size;
    double dt = now - d.press.press_last_ms;
    d.press.press_last_ms = now;
    // During the first 150 ms of the touch, or while no resting size is known, the resting size
    // just copies the current size.
    if (now - d.down_ms < kRestWarmupMs || d.press.rest_size <= 0) {
        d.press.rest_size = size;
        return;
    }
    if (press_held(d.press)) {
        if (size < d.press.rest_size * (1 + kReleaseHysteresis * (p.press_ratio - 1)) && advance(d, PressEvent::eased))
            let_go(d);
        return;
    }
    if (size - d.press.rest_size > kPressMinIncrease && size > p.press_ratio * d.press.rest_size) {
        push(d, x, y, now);
        return;
    }
    double tau = size < d.press.rest_size ? kRestFallMs : kRestRiseMs;
    // The resting size follows the contact with a 120 ms time constant when shrinking and 600 ms
    // when growing: a 12 ms frame closes 1 − e^−0.1 ≈ 9.5% of the gap when shrinking.
    d.press.rest_size += (size - d.press.rest_size) * (1 - std::exp(-dt / tau));
}

void press_release(touch_dev& d) {
    if (advance(d, PressEvent::ended)) let_go(d);
}

void press_drop(touch_dev& d) { advance(d, PressEvent::dropped); }

}  // namespace padlark::engine
