// Pointer motion with acceleration, the scroll steps ring and edge scrolling post, and scroll
// suppression.
#include <cmath>

#include "engine/engine_state.h"
#include "engine/scheduled_work.h"
#include "engine/touch_motion.h"

namespace padlark::engine {

namespace {

// Speeds above this add no more acceleration: with move_accel 0.8 and move_speed 900 the gain runs
// from 900 at rest up to (6 × 0.8 + 1) × 900 = 5220 pixels per pad unit.
constexpr double kSpeedCap = 6;            // pad units per second, in the acceleration term
// A gap longer than this between scroll steps zeroes the velocity estimate, so the next one starts
// from zero rather than an old speed.
constexpr double kVelocityResetS = 0.1;
constexpr double kSuppressReleaseMs = 150;

double seconds_since(double then_ms, double now) { return (now - then_ms) / 1000.0; }

}  // namespace

// A hand-edited file can make speeds absurd or infinite; such a remainder is dropped rather than
// turned into an out-of-range int.
void post_whole_pixels(double& remainder) {
    constexpr double kMaxStep = 1e6;
    // Infinite or NaN remainders are dropped; finite ones are clamped to ±1e6 and truncated toward
    // zero, and only the posted part is subtracted: 2.7 posts 2 and keeps 0.7, -2.7 posts -2 and
    // keeps -0.7.
    if (!std::isfinite(remainder)) {
        remainder = 0;
        return;
    }
    double n = std::trunc(std::fmax(-kMaxStep, std::fmin(kMaxStep, remainder)));
    if (n == 0) return;
    post_scroll_px(static_cast<int>(n));
    remainder -= n;
}

void scroll_step(touch_dev& d, double px, double now) {
    double dt = seconds_since(d.coast.scroll_last_ms, now);
    // Velocity is smoothed as 0.6 old + 0.4 new: from 0, a 12 px step after 10 ms gives 0.4 × 1200
    // = 480 px/s; steps under 1 ms apart keep the old velocity but still add their pixels.
    if (dt > kVelocityResetS)
        d.coast.scroll_vel = 0;
    else if (dt > 0.001)
        d.coast.scroll_vel = 0.6 * d.coast.scroll_vel + 0.4 * px / dt;
    d.coast.scroll_last_ms = now;
    d.coast.scroll_rem += px;
    post_whole_pixels(d.coast.scroll_rem);
}

namespace {

void end_suppress(const delayed& w, double) {
    if (g.suppressSeq != w.seq) return;  // a newer suppression began meanwhile
    g.suppressMoves = false;
    if (g.cursorHidden && g.hideWhileScrolling) {
        os().desktop->show_cursor();
        g.cursorHidden = false;
    }
}

}  // namespace

void hold_at(double x, double y) {
    Point now = pointer();
    // Within half a pixel on both axes the pointer counts as already there and no warp is posted.
    if (std::fabs(now.x - x) <= 0.5 && std::fabs(now.y - y) <= 0.5) return;
    os().desktop->warp(Point{x, y});
}

void post_scroll_px(int n) { os().desktop->post_scroll(n); }

void pointer_step(touch_dev& d, double x, double y, double now) {
    const profile& p = *d.prof;
    if (d.mode != touch_mode::pointer) {
        // Before pointer mode the finger must leave its anchor by the threshold (a positive
        // override, set after a press, wins over move_start); the crossing frame only seeds the
        // last position, so no jump is posted.
        double threshold = d.move.move_start_override > 0 ? d.move.move_start_override : p.move_start;
        if (std::hypot(x - d.move.anchor_x, y - d.move.anchor_y) < threshold) return;
        d.mode = after(d.mode, touch_event::moved);
        d.move.move_last_x = x;
        d.move.move_last_y = y;
        d.move.move_last_ms = now;
        return;
    }
    double dt = seconds_since(d.move.move_last_ms, now);
    // Frames with no usable time gap are treated as 8 ms apart.
    if (dt <= 0.001) dt = 0.008;
    double dx = x - d.move.move_last_x, dy = y - d.move.move_last_y;
    d.move.move_last_x = x;
    d.move.move_last_y = y;
    d.move.move_last_ms = now;

    double speed = std::hypot(dx, dy) / dt;
    double gain = (std::fmin(speed, kSpeedCap) * p.move_accel + 1) * p.move_speed;
    d.move.move_acc_x += gain * dx;
    d.move.move_acc_y += gain * (p.flip_y ? dy : -dy);  // pad y grows upward, screen y downward
    if (!std::isfinite(d.move.move_acc_x) || !std::isfinite(d.move.move_acc_y)) {
        d.move.move_acc_x = d.move.move_acc_y = 0;  // absurd speeds from a hand-edited file
        return;
    }
    // Only whole pixels move the pointer; the fractions stay in the accumulators for later frames.
    double ix = std::trunc(d.move.move_acc_x), iy = std::trunc(d.move.move_acc_y);
    if (ix == 0 && iy == 0) return;
    d.move.move_acc_x -= ix;
    d.move.move_acc_y -= iy;

    auto& desk = *os().desktop;
    Point from = pointer();
    Point to{from.x + ix, from.y + iy};
    platform::Rect bounds;
    // A target off every display is clamped into the display holding the start point, or the main
    // display, one pixel inside the far edges.
    if (!desk.display_containing(to, nullptr)) {
        if (!desk.display_containing(from, &bounds)) bounds = desk.main_display();
        to.x = std::fmax(bounds.x, std::fmin(bounds.x + bounds.w - 1, to.x));
        to.y = std::fmax(bounds.y, std::fmin(bounds.y + bounds.h - 1, to.y));
    }
    desk.post_mouse_move(to, g.mouseHeld, static_cast<int>(to.x - from.x), static_cast<int>(to.y - from.y));
}

void set_suppress(int on, double now) {
    // Each suppression bumps suppressSeq, which voids any end_suppress already scheduled; turning
    // it off schedules the end 150 ms later under the current number.
    if (on) {
        ++g.suppressSeq;
        g.suppressMoves = true;
        if (!g.cursorHidden && g.hideWhileScrolling) {
            os().desktop->hide_cursor();
            g.cursorHidden = true;
        }
        return;
    }
    delayed work;
    work.run = end_suppress;
    work.seq = g.suppressSeq;
    schedule(now, kSuppressReleaseMs, work);
}

}  // namespace padlark::engine
