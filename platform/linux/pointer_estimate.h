// Where the pointer is believed to be, for desktops that never say (Wayland): the outputs'
// layout in global points and a position moved by our own motions and clamped to the layout.
// The user's own mouse moves the real pointer without telling us, so this is an estimate.
#pragma once

#include "platform/platform.h"

namespace padlark::platform::linux_os {

class OutputLayout {
public:
    static constexpr int kMaxOutputs = 16;

    void clear() { count_ = 0; main_ = 0; }
    // Adds an output; empty rectangles and outputs past kMaxOutputs are ignored. The first one
    // added at the origin is the main one (else the first one added).
    void add(Rect r);
    int count() const { return count_; }
    const Rect& output(int i) const { return outputs_[i]; }
    Rect main() const { return count_ ? outputs_[main_] : Rect{}; }
    // The smallest rectangle holding every output.
    Rect bounds() const;
    // The output containing p; false when none does.
    bool containing(Point p, Rect* out) const;
    // The point of the layout nearest to p (p itself when an output contains it).
    Point clamp(Point p) const;

private:
    Rect outputs_[kMaxOutputs];
    int count_ = 0;
    int main_ = 0;
};

class PointerEstimate {
public:
    explicit PointerEstimate(const OutputLayout& layout) : layout_(layout) {}

    Point position() const { return position_; }
    // Whether the position has ever been set (before that it is the main output's centre).
    bool placed() const { return placed_; }
    // Moves to an absolute point, clamped to the layout.
    void move_to(Point p);
    // Moves by a relative motion, clamped; returns the motion really made.
    Point move_by(double dx, double dy);
    // The relative motion that takes the estimate to p (clamped), without moving it.
    Point motion_to(Point p) const;
    // Puts the estimate in the main output's centre unless it was placed.
    void settle();

private:
    const OutputLayout& layout_;
    Point position_;
    bool placed_ = false;
};

}  // namespace padlark::platform::linux_os
