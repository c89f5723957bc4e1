// The Menu button's double press; its states and transitions are in menu_button.h.
#include "engine/menu_button.h"

#include "engine/engine_state.h"
#include "engine/scheduled_work.h"

namespace padlark::engine {

namespace {

const char* menu_event_name(MenuEvent event) {
    switch (event) {
        case MenuEvent::pressed: return "pressed";
        case MenuEvent::window_closed: return "window_closed";
        case MenuEvent::disabled: return "disabled";
    }
    return "?";
}

// Applies the event; returns whether it acts. An event the state cannot meet is logged as a
// fault of the engine and changes nothing.
bool advance(remote& r, MenuEvent event) {
    const MenuStep step = menu_transition(r.menu.state, event);
    if (step.fault) {
        log_bug("[%d] menu button: %s while %s\n", r.pid, menu_event_name(event),
                r.menu.state == MenuState::idle ? "idle" : "awaiting_second");
        return false;
    }
    r.menu.state = step.next;
    return step.acts;
}

void run_at_pointer(Action action) {
    Point at = pointer();
    run_action(action, at.x, at.y);
}

void window_closed(const delayed& w, double) {
    remote& r = g.remotes[w.dev];
    if (r.menu.seq != w.seq) return;  // a second press or disabling came first
    if (!advance(r, MenuEvent::window_closed)) return;
    if (w.action && w.action->kind != ActionKind::none) run_at_pointer(w.action);
}

}  // namespace

void menu_pressed(remote& r, const profile& p, Action single_action, Action double_action, double now) {
    ++r.menu.seq;
    if (advance(r, MenuEvent::pressed)) {
        log_debug("[%d] menu double -> %s\n", p.pid, double_action->text);
        run_at_pointer(double_action);
        return;
    }
    delayed work;
    work.run = window_closed;
    work.dev = static_cast<int>(&r - g.remotes);
    work.seq = r.menu.seq;
    work.action = single_action;
    schedule(now, p.menu_double_ms, work);
}

void menu_disable() {
    for (remote& r : g.remotes) {
        if (r.menu.state == MenuState::idle) continue;
        ++r.menu.seq;
        advance(r, MenuEvent::disabled);
    }
}

}  // namespace padlark::engine
