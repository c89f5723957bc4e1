// Delayed engine work (tap settling, the double-tap window, the Menu double press, the end of
// scroll suppression) as small records in a reusable pool, so scheduling needs no allocation in
// steady state. Each record carries the sequence number it checks when it runs.
#pragma once

#include "engine/engine_state.h"

namespace padlark::engine {

struct delayed {
    void (*run)(const delayed& work);
    int dev = -1;           // device slot, when the work belongs to one
    std::int64_t seq = 0;   // the sequence number the work was scheduled under
    int zone = 0;
    Action action = nullptr;
    double x = 0, y = 0;    // where the work acts
    double t = 0;           // a time it refers to (the touch-down of a tap)
};

// Runs work.run(work) after delay_ms on the main queue.
void schedule(double delay_ms, const delayed& work);

// Tests only: forgets all pending work (its timers are gone with the test's queue).
void delayed_reset();

}  // namespace padlark::engine
