// Auto-repeat of a held button; its states are in repeat.h.
#include "engine/repeat.h"

#include "engine/engine_state.h"

namespace padlark::engine {

namespace {

constexpr double kRepeatDelayMs = 400, kRepeatIntervalMs = 110, kRepeatLeewayMs = 10;

void repeat_tick(void*, std::uint64_t) {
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
    log_bug("repeat: a tick while idle\n");  // stopping cancels the timer
}

}  // namespace

void start_repeat(RepeatState state, const char* action) {
    stop_repeat();
    g.repeat.state = state;
    g.repeat.action = action;
    g.repeat.timer = os().queue->repeat(kRepeatDelayMs, kRepeatIntervalMs, kRepeatLeewayMs,
                                        platform::Task{repeat_tick, nullptr, 0});
}

void stop_repeat() {
    g.repeat.state = RepeatState::idle;
    if (!g.repeat.timer) return;
    os().queue->cancel(g.repeat.timer);
    g.repeat.timer = 0;
}

}  // namespace padlark::engine
