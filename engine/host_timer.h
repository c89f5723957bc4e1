// The host's one timer. Every way into the engine (a frame, a button, a device coming or going,
// a call of the C interface) hands back the engine's next deadline; the host arms this timer for
// it, and when the timer fires, the engine's tick runs what is due and hands back the next one.
// The timer lives on the platform's main queue: Qt's event loop in the application, the virtual
// clock in tests and replays.
#pragma once

namespace padlark::engine {

// Arms the timer for `deadline` (kNoDeadline: none); `now` is the entry's time. A deadline
// already armed leaves the timer as it is.
void host_timer_arm(double deadline, double now);
// Tests only: forgets the timer (it is gone with the test's queue).
void host_timer_reset();

}  // namespace padlark::engine
