// The pointer position kept without the desktop's help: clamped to the outputs, moved by our
// own motions.
#include "platform/linux/pointer_estimate.h"

#include <gtest/gtest.h>

namespace padlark::testing {
namespace {

using platform::Point;
using platform::Rect;
using platform::linux_os::OutputLayout;
using platform::linux_os::PointerEstimate;

// A 1920x1080 output with a taller 1280x1440 one to its right, and a gap below the first.
OutputLayout two_outputs() {
    OutputLayout layout;
    layout.add(Rect{1920, 0, 1280, 1440});
    layout.add(Rect{0, 0, 1920, 1080});
    return layout;
}

TEST(OutputLayout, BoundsMainAndClamping) {
    const OutputLayout layout = two_outputs();
    EXPECT_EQ(layout.main().x, 0) << "the output at the origin is the main one";
    EXPECT_EQ(layout.main().w, 1920);
    const Rect b = layout.bounds();
    EXPECT_EQ(b.w, 3200);
    EXPECT_EQ(b.h, 1440);
    const struct {
        Point in, out;
    } cases[] = {
        {{100, 100}, {100, 100}},      // inside
        {{-50, 500}, {0, 500}},        // left of everything
        {{5000, 200}, {3199, 200}},    // right of everything: the last whole point
        {{500, 1300}, {500, 1079}},    // in the gap below the first output
        {{1900, 1300}, {1920, 1300}},  // nearer to the second output than to the first
        {{2500, 9000}, {2500, 1439}},
    };
    for (const auto& c : cases) {
        const Point p = layout.clamp(c.in);
        EXPECT_EQ(p.x, c.out.x) << c.in.x << "," << c.in.y;
        EXPECT_EQ(p.y, c.out.y) << c.in.x << "," << c.in.y;
    }
    Rect r;
    EXPECT_TRUE(layout.containing(Point{2000, 1200}, &r));
    EXPECT_EQ(r.x, 1920);
    EXPECT_FALSE(layout.containing(Point{500, 1300}, nullptr));
}

TEST(OutputLayout, IgnoresEmptyOutputsAndKeepsTheFirstWhenNoneIsAtTheOrigin) {
    OutputLayout layout;
    layout.add(Rect{100, 0, 0, 768});
    layout.add(Rect{1024, 0, 800, 600});
    layout.add(Rect{3000, 0, 800, 600});
    EXPECT_EQ(layout.count(), 2);
    EXPECT_EQ(layout.main().x, 1024);
}

TEST(PointerEstimate, StartsInTheMiddleAndReportsTheMotionReallyMade) {
    const OutputLayout layout = two_outputs();
    PointerEstimate estimate(layout);
    EXPECT_FALSE(estimate.placed());
    estimate.settle();
    EXPECT_EQ(estimate.position().x, 960);
    EXPECT_EQ(estimate.position().y, 540);
    const Point moved = estimate.move_by(-2000, 10);
    EXPECT_EQ(moved.x, -960) << "stopped at the left edge";
    EXPECT_EQ(moved.y, 10);
    const Point to = estimate.motion_to(Point{-10, -10});
    EXPECT_EQ(to.x, 0);
    EXPECT_EQ(to.y, -550);
    estimate.move_to(Point{2500, 1400});
    EXPECT_EQ(estimate.position().y, 1400);
}

}  // namespace
}  // namespace padlark::testing
