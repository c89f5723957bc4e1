// Scheduling the engine's later work on its deadline table, and the tick that runs it. The host
// learns the next deadline from every entry and calls the tick when it comes.
#pragma once

#include "engine/deadline_table.h"

namespace padlark::engine {

// Runs work.run(work, now) delay_ms after `now` (the time of the entry that schedules it).
// Returns 0, with a logged fault and the work dropped, when the table is full.
DeadlineId schedule(double now, double delay_ms, const delayed& work);
// The same, first after first_ms and then every interval_ms until cancelled.
DeadlineId schedule_every(double now, double first_ms, double interval_ms, const delayed& work);
// Cancels the work (an id of 0 is none) and clears the id.
void cancel_work(DeadlineId& id);

// The tick: runs, in order, all work due by `now` (work it schedules for `now` too) and returns
// the next deadline.
double tick(double now);
// The earliest time the engine must be called again, or kNoDeadline.
double next_deadline();

}  // namespace padlark::engine
