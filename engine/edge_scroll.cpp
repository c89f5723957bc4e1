// The edge scroll; its states and transitions are in edge_state.h.
#include "engine/edge_scroll.h"

#include <cmath>

#include "engine/engine_state.h"
#include "engine/touch_motion.h"

namespace padlark::engine {

namespace {

// Names for the log lines below; a value outside the enum prints as "?".
const char* edge_state_name(EdgeState state) {
    switch (state) {
        case EdgeState::off: return "off";
        case EdgeState::waiting: return "waiting";
        case EdgeState::blocked: return "blocked";
        case EdgeState::scrolling: return "scrolling";
    }
    return "?";
}

const char* edge_event_name(EdgeEvent event) {
    switch (event) {
        case EdgeEvent::began_in_strip: return "began_in_strip";
        case EdgeEvent::left_strip: return "left_strip";
        case EdgeEvent::travelled: return "travelled";
    }
    return "?";
}

// Applies the event; an event the state cannot meet is logged as a fault and changes nothing.
bool advance(touch_dev& d, EdgeEvent event) {
    // The table in edge_state.h decides the step. For example, travelled while off or blocked is a
    // fault and leaves the state as it was.
    const EdgeStep step = edge_transition(d.edge.state, event);
    if (step.fault) {
        log_bug("[%d] edge: %s while %s\n", d.prof->pid, edge_event_name(event), edge_state_name(d.edge.state));
        return false;
    }
    d.edge.state = step.next;
    return true;
}

// This only goes on when the state was waiting. The mode moves from tap to edge_scroll, and any
// other mode stays. Velocity and time are reset so that momentum measures only this scroll.
void travelled(touch_dev& d, double now) {
    const profile& p = *d.prof;
    if (!advance(d, EdgeEvent::travelled)) return;
    d.mode = after(d.mode, touch_event::edge_travelled);
    d.coast.scroll_vel = 0;
    d.coast.scroll_last_ms = now;
    if (p.hold_pointer) {
        set_suppress(1, now);
        hold_at(d.hold_x, d.hold_y);
    }
    log_debug("[%d] edge scroll start\n", p.pid);
}

// While waiting, the travel is measured from the touch-down y, not from the last frame. For
// example, with edge_scroll_start 20 and down_y 100, y 115 only tracks. Then y 121 starts the
// scroll but scrolls nothing, and a later y 125 gives dy 4 and px = 4 × edge_scroll_speed.
void edge_step(touch_dev& d, double y, double now) {
    const profile& p = *d.prof;
    double dy = p.flip_y ? d.edge.edge_last_y - y : y - d.edge.edge_last_y;
    if (d.edge.state == EdgeState::waiting) {
        if (std::fabs(y - d.down_y) < p.edge_scroll_start) {
            d.edge.edge_last_y = y;
            return;
        }
        travelled(d, now);
        // The frame that crosses the start distance scrolls nothing, so the scroll begins from
        // here.
        dy = 0;
    }
    double px = dy * p.edge_scroll_speed;
    if (p.edge_scroll_reverse) px = -px;
    scroll_step(d, px, now);
    if (p.hold_pointer) hold_at(d.hold_x, d.hold_y);
    d.edge.edge_last_y = y;
}

}  // namespace

// Every touch-down starts from off. Only a touch at or right of edge_scroll_x, with edge scroll
// on, waits.
void edge_touch_down(touch_dev& d, double x, double y) {
    const profile& p = *d.prof;
    d.edge.state = EdgeState::off;
    d.edge.edge_last_y = y;
    if (p.edge_scroll && x >= p.edge_scroll_x) advance(d, EdgeEvent::began_in_strip);
}

void edge_restart(touch_dev& d, double y) { d.edge.edge_last_y = y; }

bool edge_follow(touch_dev& d, int fingers, double x, double y, double now) {
    // Leaving the strip only counts before travelling. Once scrolling, x is ignored.
    if (d.edge.state == EdgeState::waiting && x < d.prof->edge_scroll_x) advance(d, EdgeEvent::left_strip);
    // Any frame not of exactly one finger is claimed here without moving anything.
    if (fingers != 1) return true;
    if (!edge_holds_touch(d.edge.state)) return false;
    edge_step(d, y, now);
    return true;
}

// True when edge scroll is off, or the state is off or blocked.
bool edge_allows_press(const touch_dev& d) { return !d.prof->edge_scroll || !edge_holds_touch(d.edge.state); }

// The pointer is put back at the hold point before move suppression ends. Then momentum_check may
// start a coast.
void edge_lifted(touch_dev& d, double now) {
    if (d.prof->hold_pointer) {
        hold_at(d.hold_x, d.hold_y);
        set_suppress(0, now);
    }
    momentum_check(d, now);
}

}  // namespace padlark::engine
