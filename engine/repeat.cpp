// Auto-repeat of a held button; its states are in repeat.h.
#include "engine/repeat.h"

#include "engine/engine_state.h"
#include "engine/scheduled_work.h"

namespace padlark::engine {

namespace {

// Delay before the first repeat and gap between later ones: a button held for 1000 ms repeats at
// 400, 510, 620, 730, 840 and 950 ms.
constexpr double kRepeatDelayMs = 400, kRepeatIntervalMs = 110;

// Reads the remote's state on every tick, so it repeats whatever start_repeat last stored; the
// volume states choose the step's direction and the action runs at the pointer's position at that
// tick.
void repeat_tick(const delayed& work, double) {
    const held_repeat& repeat = g.remotes[work.dev].repeat;
    switch (repeat.state) {
        case RepeatState::volume_up:
        case RepeatState::volume_down:
            volume_step(repeat.state == RepeatState::volume_up);
            return;
        case RepeatState::action: {
            Point at = pointer();
            run_action(repeat.action, at.x, at.y);
            return;
        }
        case RepeatState::idle:
            break;
    }
    log_bug("[%d] repeat: a tick while idle\n", g.remotes[work.dev].pid);  // stopping cancels the work
}

}  // namespace

void start_repeat(remote& r, RepeatState state, const typed_action* action, double now) {
    stop_repeat(r);
    r.repeat.state = state;
    r.repeat.action = action;
    delayed work;
    work.run = repeat_tick;
    // The remote's index in g.remotes, which the tick uses to find the remote again, so r must be
    // an element of that array.
    work.dev = static_cast<int>(&r - g.remotes);
    r.repeat.timer = schedule_every(now, kRepeatDelayMs, kRepeatIntervalMs, work);
}

void stop_repeat(remote& r) {
    r.repeat.state = RepeatState::idle;
    cancel_work(r.repeat.timer);
}

void stop_all_repeats() {
    for (remote& r : g.remotes) stop_repeat(r);
}

}  // namespace padlark::engine
