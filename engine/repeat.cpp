// Auto-repeat of a held button; its states are in repeat.h.
#include "engine/repeat.h"

#include "engine/engine_state.h"
#include "engine/scheduled_work.h"

namespace padlark::engine {

namespace {

constexpr double kRepeatDelayMs = 400, kRepeatIntervalMs = 110;

void repeat_tick(const delayed&, double) {
    switch (g.repeat.state) {
        case RepeatState::volume_up:
        case RepeatState::volume_down:
            volume_step(g.repeat.state == RepeatState::volume_up);
            return;
        case RepeatState::action: {
            Point at = pointer();
            run_action(g.repeat.action, at.x, at.y);
            return;
        }
        case RepeatState::idle:
            break;
    }
    log_bug("repeat: a tick while idle\n");  // stopping cancels the work
}

}  // namespace

void start_repeat(RepeatState state, const char* action, double now) {
    stop_repeat();
    g.repeat.state = state;
    g.repeat.action = action;
    delayed work;
    work.run = repeat_tick;
    g.repeat.timer = schedule_every(now, kRepeatDelayMs, kRepeatIntervalMs, work);
}

void stop_repeat() {
    g.repeat.state = RepeatState::idle;
    cancel_work(g.repeat.timer);
}

}  // namespace padlark::engine
