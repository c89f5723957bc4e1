#include "engine/host_timer.h"

#include <cmath>

#include "engine/engine_state.h"
#include "engine/scheduled_work.h"

namespace padlark::engine {

namespace {

TimerId timer = 0;
double armed = kNoDeadline;

void fire(void*, std::uint64_t) {
    timer = 0;
    const double due = armed;
    armed = kNoDeadline;
    // A timer that rounds its delay to whole milliseconds may come a little early: the work it
    // was armed for is due all the same.
    const double now = std::fmax(clock_now(), due);
    host_timer_arm(tick(now), now);
}

}  // namespace

void host_timer_arm(double deadline, double now) {
    if (timer && deadline == armed) return;
    auto& queue = *os().queue;
    if (timer) queue.cancel(timer);
    timer = 0;
    armed = deadline;
    if (deadline == kNoDeadline) return;
    timer = queue.after(deadline - now, platform::Task{fire, nullptr, 0});
}

void host_timer_reset() {
    if (timer && os().queue) os().queue->cancel(timer);
    timer = 0;
    armed = kNoDeadline;
}

}  // namespace padlark::engine
