/*
 * OutputLayout holds up to kMaxOutputs rectangles and marks one as main. PointerEstimate reads a
 * layout by reference and keeps a position that it clamps into that layout. Until something places
 * it, settle sets the position to the main output's centre. move_by settles first, move_to places
 * the position directly, and motion_to only computes a motion.
 */
#include "platform/linux/pointer_estimate.h"

#include <algorithm>
#include <cmath>

namespace padlark::platform::linux_os {

void OutputLayout::add(Rect r) {
    if (r.w <= 0 || r.h <= 0 || count_ >= kMaxOutputs) return;
    // Adding (1920,0) and then (0,0): the first becomes main because count_ is 0, and the second
    // replaces it because it sits at the origin while the current main does not. A third output at
    // the origin leaves main alone.
    if (r.x == 0 && r.y == 0 && (count_ == 0 || outputs_[main_].x != 0 || outputs_[main_].y != 0)) main_ = count_;
    outputs_[count_++] = r;
}

Rect OutputLayout::bounds() const {
    if (count_ == 0) return Rect{};
    double x0 = outputs_[0].x, y0 = outputs_[0].y;
    double x1 = x0 + outputs_[0].w, y1 = y0 + outputs_[0].h;
    for (int i = 1; i < count_; ++i) {
        x0 = std::min(x0, outputs_[i].x);
        y0 = std::min(y0, outputs_[i].y);
        x1 = std::max(x1, outputs_[i].x + outputs_[i].w);
        y1 = std::max(y1, outputs_[i].y + outputs_[i].h);
    }
    // For outputs (0,0,1920,1080) and (1920,-200,1280,1024) the bounds are (0,-200,3200,1280).
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

bool OutputLayout::containing(Point p, Rect* out) const {
    for (int i = 0; i < count_; ++i) {
        if (outputs_[i].contains(p)) {
            if (out) *out = outputs_[i];
            return true;
        }
    }
    return false;
}

Point OutputLayout::clamp(Point p) const {
    // An empty layout has nothing to clamp to, so p is returned unchanged.
    if (count_ == 0 || containing(p, nullptr)) return p;
    // The nearest point over all outputs, so a gap between outputs of different sizes is never
    // a place the pointer can rest. The right and bottom edges are outside a Rect; the last
    // whole point inside stands for them.
    Point best = p;
    double best_d = -1;
    for (int i = 0; i < count_; ++i) {
        const Rect& r = outputs_[i];
        // With r=(0,0,1920,1080) and p=(2000,-5), q becomes (1919,0). The strict < below keeps the
        // earlier output on a tie.
        const Point q{std::clamp(p.x, r.x, r.x + r.w - 1), std::clamp(p.y, r.y, r.y + r.h - 1)};
        const double d = std::hypot(q.x - p.x, q.y - p.y);
        if (best_d < 0 || d < best_d) {
            best_d = d;
            best = q;
        }
    }
    return best;
}

void PointerEstimate::settle() {
    if (placed_) return;
    const Rect m = layout_.main();
    position_ = Point{m.x + m.w / 2, m.y + m.h / 2};
    placed_ = true;
}

void PointerEstimate::move_to(Point p) {
    position_ = layout_.clamp(p);
    placed_ = true;
}

Point PointerEstimate::motion_to(Point p) const {
    const Point to = layout_.clamp(p);
    return Point{to.x - position_.x, to.y - position_.y};
}

Point PointerEstimate::move_by(double dx, double dy) {
    settle();
    const Point before = position_;
    // At x=1910 on a single output 1920 wide, dx=30 clamps to 1919, so the returned motion is 9.
    position_ = layout_.clamp(Point{position_.x + dx, position_.y + dy});
    return Point{position_.x - before.x, position_.y - before.y};
}

}  // namespace padlark::platform::linux_os
