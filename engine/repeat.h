// Auto-repeat of a held button; its states are in repeat_state.h.
#pragma once

#include "engine/repeat_state.h"

namespace padlark::engine {

struct remote;

void start_repeat(remote& r, RepeatState state, const typed_action* action, double now);
void stop_repeat(remote& r);
// Every remote's (the engine is disabled).
void stop_all_repeats();

}  // namespace padlark::engine
