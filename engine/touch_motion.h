// The continuous behaviours of a touch: pointer motion, ring and edge scrolling, momentum.
// Called by the gesture state machine with the frame's pad position and time.
#pragma once

#include "engine/engine_state.h"

namespace padlark::engine {

void pointer_step(touch_dev& d, double x, double y, double now);
void ring_step(touch_dev& d, double x, double y, double now);
void edge_step(touch_dev& d, double x, double y, double now);
void edge_scroll_end(touch_dev& d, double now);
void momentum_check(touch_dev& d, double now);
void post_scroll_px(int n);
// Posts the whole pixels of a scroll remainder and keeps the fraction.
void post_whole_pixels(double& remainder);

// Moves the pointer to (x, y) unless it is already within half a point of it on both axes.
void hold_at(double x, double y);

}  // namespace padlark::engine
