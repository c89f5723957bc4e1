// The ring scroll: a finger going round the pad's rim scrolls by the angle it turns, and a fast
// one coasts on after the lift. Its states and transitions are in ring_state.h.
#pragma once

namespace padlark::engine {

struct touch_dev;

// Touch-down at (x, y): the ring has the touch from the start when it lands on the rim.
void ring_touch_down(touch_dev& d, double x, double y);
// The fingers came or went: the angle starts again from the next frame.
void ring_restart(touch_dev& d);
// A one-finger frame while ring scrolling is on; returns whether the ring has the touch.
bool ring_follow(touch_dev& d, double x, double y, double now);
// The lift of a touch that scrolled the ring.
void ring_lifted(touch_dev& d, double now);

}  // namespace padlark::engine
