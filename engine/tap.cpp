// The tap's whole life: from the lift that qualifies it to the action it runs or the event that
// voids it. The states and their transitions are in tap.h.
#include "engine/tap.h"

#include <cmath>

#include "engine/engine_state.h"
#include "engine/scheduled_work.h"
#include "engine/touch_motion.h"

namespace padlark::engine {

namespace {

const char* or_none(Action a) { return a ? a->text : "(none)"; }
int slot_of(const touch_dev& d) { return static_cast<int>(&d - g.devs); }

// Applies the event to the tap's state; returns whether it acts. An event the state cannot meet
// is a fault of the engine: it is logged and changes nothing.
bool advance(touch_dev& d, TapEvent event) {
    const TapStep step = tap_transition(d.tap.state, event);
    if (step.outcome == TapOutcome::fault) {
        log_bug("[%d] tap: %s while %s\n", d.prof ? d.prof->pid : 0, tap_event_name(event),
                tap_state_name(d.tap.state));
        return false;
    }
    d.tap.state = step.next;
    return step.outcome == TapOutcome::acts;
}

void double_tap_due(const delayed& w, double) {
    touch_dev& d = g.devs[w.dev];
    // A newer tap voided this one; or the second touch is down, and its lift decides.
    if (d.tap.seq != w.seq || is_second_touch(d.mode)) return;
    if (!advance(d, TapEvent::double_due)) return;
    log_debug("[%d] TAP center -> %s\n", d.prof->pid, or_none(w.action));
    run_action(w.action, w.x, w.y);
}

void log_settled(const touch_dev& d, const delayed& w) {
    if (!g.debug) return;
    Point now = pointer();
    Point before = lookback(w.t);
    log_debug("[%d] TAP %s -> %s (pointer drifted %.0fpx, clicking at touch-down spot)\n", d.prof->pid,
              zname[w.zone], or_none(w.action), std::hypot(now.x - w.x, now.y - w.y));
    log_debug("      moved %.0fpx before our touch-down, %.0fpx during the touch\n",
              std::hypot(before.x - w.x, before.y - w.y), std::hypot(now.x - before.x, now.y - before.y));
}

void settle_due(const delayed& w, double) {
    touch_dev& d = g.devs[w.dev];
    if (d.tap.seq != w.seq) {
        if (d.prof) log_debug("[%d]   tap cancelled\n", d.prof->pid);
        return;
    }
    if (!advance(d, TapEvent::settle_due)) return;
    // A click since the lift, or a new touch that is still down, takes the place of this tap.
    if (d.tap.clicked || d.touching) {
        log_debug("[%d]   tap cancelled\n", d.prof->pid);
        return;
    }
    log_settled(d, w);
    run_action(w.action, w.x, w.y);
}

void schedule_tap(touch_dev& d, int zone, Action action, double now) {
    const profile& p = *d.prof;
    delayed work;
    work.dev = slot_of(d);
    work.seq = d.tap.seq;
    work.zone = zone;
    work.action = action;
    if (advance(d, p.double_tap && zone == kCenter ? TapEvent::lifted_centre : TapEvent::lifted_zone) &&
        d.tap.state == TapState::awaiting_second) {
        d.tap.first_tap_ms = now;
        d.tap.first_tap_x = d.hold_x;
        d.tap.first_tap_y = d.hold_y;
        work.run = double_tap_due;
        work.x = d.tap.first_tap_x;
        work.y = d.tap.first_tap_y;
        schedule(now, p.double_tap_ms, work);
        return;
    }
    work.run = settle_due;
    work.x = d.hold_x;
    work.y = d.hold_y;
    work.t = d.down_ms;
    schedule(now, p.settle_ms, work);
}

}  // namespace

const char* tap_state_name(TapState state) {
    switch (state) {
        case TapState::idle: return "idle";
        case TapState::awaiting_second: return "awaiting_second";
        case TapState::settling: return "settling";
    }
    return "?";
}

const char* tap_event_name(TapEvent event) {
    switch (event) {
        case TapEvent::lifted_centre: return "lifted_centre";
        case TapEvent::lifted_zone: return "lifted_zone";
        case TapEvent::double_due: return "double_due";
        case TapEvent::settle_due: return "settle_due";
        case TapEvent::second_swiped: return "second_swiped";
        case TapEvent::second_lifted: return "second_lifted";
        case TapEvent::gave_way: return "gave_way";
    }
    return "?";
}

bool tap_touch_down(touch_dev& d, double now) {
    d.tap.clicked = false;
    return d.tap.state == TapState::awaiting_second && now - d.tap.first_tap_ms <= d.prof->double_tap_ms;
}

void tap_lifted(touch_dev& d, double now) {
    const profile& p = *d.prof;
    double duration = now - d.down_ms;
    bool is_tap = duration <= p.tap_max_ms && d.max_move <= p.tap_max_move && d.max_fingers == 1 && !d.tap.clicked;
    int zone = zone_of(p, d.down_x, d.down_y);
    log_debug("[%d] up    %.0fms move=%.3f size=%.2f clicked=%d -> %s\n", p.pid, duration, d.max_move, d.max_size,
              d.tap.clicked ? 1 : 0, is_tap ? zname[zone] : "ignored");
    if (!is_tap) return;

    if (padlark_on_tap) padlark_on_tap(p.pid, zone);
    ++d.tap.seq;
    Action action = resolve_slot(p, rule_now(p), zone);  // the rule of the app in front now
    hold_at(d.hold_x, d.hold_y);
    schedule_tap(d, zone, action, now);
}

void tap_second_swiped(touch_dev& d) { advance(d, TapEvent::second_swiped); }

void tap_second_lifted(touch_dev& d, double now) {
    const profile& p = *d.prof;
    if (!advance(d, TapEvent::second_lifted)) return;
    if (now - d.down_ms <= p.tap_max_ms && d.max_move <= p.tap_max_move) {
        log_debug("[%d] double tap -> double-click\n", p.pid);
        static const Action dbl = intern("mouse:double");
        run_action(dbl, d.tap.first_tap_x, d.tap.first_tap_y);
    } else {
        run_action(resolve_slot(p, rule_now(p), kSlotCenter), d.tap.first_tap_x, d.tap.first_tap_y);
    }
}

void tap_clicked(touch_dev& d) { d.tap.clicked = true; }

void tap_give_way(touch_dev& d) {
    advance(d, TapEvent::gave_way);
    ++d.tap.seq;
}

void tap_forget(touch_dev& d) {
    d.tap.state = TapState::idle;
    d.tap.clicked = false;
    ++d.tap.seq;
}

}  // namespace padlark::engine
