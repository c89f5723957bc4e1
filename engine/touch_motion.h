// The continuous motion of a touch: pointer motion, the scroll steps of ring and edge scrolling,
// momentum. Called with the frame's pad position and time.
#pragma once

#include "engine/engine_state.h"

namespace padlark::engine {

void pointer_step(touch_dev& d, double x, double y, double now);
// Scrolls by px pad-scaled pixels, keeping the speed momentum starts from.
void scroll_step(touch_dev& d, double px, double now);
void momentum_check(touch_dev& d, double now);
void post_scroll_px(int n);
// Posts the whole pixels of a scroll remainder and keeps the fraction.
void post_whole_pixels(double& remainder);

// Moves the pointer to (x, y) unless it is already within half a point of it on both axes.
void hold_at(double x, double y);

}  // namespace padlark::engine
