/*
 * Work for later is kept in the engine's deadline table: it is added with a delay bounded to a
 * day, run by tick in due order, and cancelled by an id that is then cleared. Repeating work
 * always keeps an interval of at least 0.001 ms.
 */
#include "engine/scheduled_work.h"

#include <cmath>

#include "engine/engine_state.h"

namespace padlark::engine {

namespace {

// Delays come from the file and may be negative, NaN or huge: keep them to what a day holds.
double bounded(double delay_ms) {
    constexpr double kLongest = 24 * 3600 * 1000.0;
    // NaN and -5 both become 0, and 1e12 becomes 86400000.
    return std::isnan(delay_ms) ? 0 : std::fmax(0, std::fmin(kLongest, delay_ms));
}

DeadlineId add(double due, double interval, const delayed& work) {
    DeadlineId id = g.deadlines.add(due, interval, work);
    if (!id)
        log_bug("deadline table full (%d pieces of work pending): work due at %.0f dropped\n",
                g.deadlines.pending(), due);
    return id;
}

}  // namespace

DeadlineId schedule(double now, double delay_ms, const delayed& work) {
    return add(now + bounded(delay_ms), 0, work);
}

DeadlineId schedule_every(double now, double first_ms, double interval_ms, const delayed& work) {
    return add(now + bounded(first_ms), std::fmax(bounded(interval_ms), 0.001), work);
}

void cancel_work(DeadlineId& id) {
    g.deadlines.cancel(id);
    id = 0;
}

double tick(double now) {
    delayed work;
    while (g.deadlines.take_due(now, &work)) work.run(work, now);
    return g.deadlines.next_due();
}

double next_deadline() { return g.deadlines.next_due(); }

}  // namespace padlark::engine
