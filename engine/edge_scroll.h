// The edge scroll: a finger that lands in the strip along the pad's right edge and travels along
// it scrolls, holding the pointer still (and hidden) while it does. Its states and transitions
// are in edge_state.h.
#pragma once

namespace padlark::engine {

struct touch_dev;

// Touch-down at (x, y).
void edge_touch_down(touch_dev& d, double x, double y);
// The fingers came or went: travel is measured again from y.
void edge_restart(touch_dev& d, double y);
// A frame while edge scrolling is on. Returns whether the frame is the strip's: a one-finger
// frame of a touch the strip holds, and any frame of more than one finger (which then moves
// nothing else).
bool edge_follow(touch_dev& d, int fingers, double x, double y, double now);
// Whether a press-click may start: not while the strip holds the touch.
bool edge_allows_press(const touch_dev& d);
// The lift of a touch that edge-scrolled.
void edge_lifted(touch_dev& d, double now);

}  // namespace padlark::engine
