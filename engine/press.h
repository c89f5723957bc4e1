// The press-click, pressing the surface harder to hold the left button; its states and
// transitions are in press_state.h.
#pragma once

#include "engine/press_state.h"

namespace padlark::engine {

void press_touch_down(touch_dev& d, double now);
// A one-finger frame of a touch that may press (x, y: where the finger is).
void press_update(touch_dev& d, double x, double y, double now);
// The touch ended (lift, or the surface went away): a held press lets go.
void press_release(touch_dev& d);
// The engine was disabled: forget a held press without reporting it.
void press_drop(touch_dev& d);
inline bool press_held(const touch_press& press) { return press.state == PressState::pressed; }

}  // namespace padlark::engine
