// The tap's life, from the lift that qualifies it to the action it runs or the event that voids
// it; its states and transitions are in tap_state.h.
#pragma once

#include "engine/tap_state.h"

namespace padlark::engine {

const char* tap_state_name(TapState state);
const char* tap_event_name(TapEvent event);

// Touch-down: forgets an earlier click and says whether this touch is the second of a double
// tap (it began within double_tap_ms of a centre tap that waits).
bool tap_touch_down(touch_dev& d, double now);
// The lift of a touch that drove no scroll: a tap when short, still, one-fingered and unclicked.
void tap_lifted(touch_dev& d, double now);
// The second touch of a double tap swiped sideways, or lifted.
void tap_second_swiped(touch_dev& d);
void tap_second_lifted(touch_dev& d, double now);
// The click button went down: the touch under way is no tap, and a settling tap will not run.
void tap_clicked(touch_dev& d);
// Whatever tap waits is void: the click button acts as a tap itself, a press-click began, or
// the engine was disabled.
void tap_give_way(touch_dev& d);
// A freed or re-used surface slot: timers of the old surface must not act on the new one.
void tap_forget(touch_dev& d);

}  // namespace padlark::engine
