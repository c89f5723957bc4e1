// The pointer position the X11 desktop keeps between frames: it must follow our own motions and
// notice when something else moves the pointer, on a real server with a second client.
// gtest comes before Xlib, whose macros (None, Bool) clash with its names.
#include "tests/platform_linux/x11_fixture.h"

#include <chrono>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace padlark::testing {
namespace {

using platform::Point;
using platform::linux_os::X11PointerTracker;

enum class Mover { XTestAbsolute, XTestRelative, Warp };

struct OtherClientCase {
    const char* name;
    Mover how;
    int x, y;            // where (or by how much, for relative motion) the other client moves it
    int want_x, want_y;  // where the pointer ends, seen from our own motion to (400, 300)
    bool after_rest;     // the next frame comes after the remote rested (warps are seen then)
};

class X11PointerTrackingTest : public X11Test, public ::testing::WithParamInterface<OtherClientCase> {};

TEST_P(X11PointerTrackingTest, AnotherClientMovingThePointerBetweenFramesIsSeen) {
    const OtherClientCase& c = GetParam();
    Display* other = XOpenDisplay(display());
    ASSERT_NE(other, nullptr);

    // A drag in progress: our own motions, each read back as the next frame would.
    for (Point p : {Point{380, 290}, Point{390, 295}, Point{400, 300}}) {
        desktop_->post_mouse_move(p, false, 0, 0);
        const Point got = desktop_->pointer();
        EXPECT_EQ(got.x, p.x) << c.name;
        EXPECT_EQ(got.y, p.y) << c.name;
    }

    XSync(x_->display(), False);  // ours reached the server before the other client's (a test's order)
    switch (c.how) {
        case Mover::XTestAbsolute: XTestFakeMotionEvent(other, -1, c.x, c.y, CurrentTime); break;
        case Mover::XTestRelative: XTestFakeRelativeMotionEvent(other, c.x, c.y, CurrentTime); break;
        case Mover::Warp: XWarpPointer(other, 0, DefaultRootWindow(other), 0, 0, 0, 0, c.x, c.y); break;
    }
    XSync(other, False);
    XSync(x_->display(), False);  // what the server sent us about it has arrived
    if (c.after_rest)
        std::this_thread::sleep_for(std::chrono::milliseconds(X11PointerTracker::kTrustMs + 50));

    const Point got = desktop_->pointer();
    EXPECT_EQ(got.x, c.want_x) << c.name;
    EXPECT_EQ(got.y, c.want_y) << c.name;

    // The drag goes on from where the pointer really is.
    desktop_->post_mouse_move(Point{got.x + 5, got.y + 5}, false, 5, 5);
    const Point next = desktop_->pointer();
    EXPECT_EQ(next.x, c.want_x + 5) << c.name;
    EXPECT_EQ(next.y, c.want_y + 5) << c.name;
    XCloseDisplay(other);
}

INSTANTIATE_TEST_SUITE_P(
    Movers, X11PointerTrackingTest,
    ::testing::Values(OtherClientCase{"another client's XTest motion", Mover::XTestAbsolute, 700, 500, 700, 500, false},
                      OtherClientCase{"another client's relative motion", Mover::XTestRelative, -30, 12, 370, 312, false},
                      OtherClientCase{"another client's motion to where we are", Mover::XTestAbsolute, 400, 300, 400,
                                      300, false},
                      OtherClientCase{"another client's warp, then the remote rests", Mover::Warp, 100, 650, 100, 650,
                                      true}),
    [](const auto& info) { return std::string("Case") + std::to_string(info.index); });

TEST_F(X11Test, MotionOffTheScreenIsReadBackWhereTheServerPutIt) {
    const struct {
        Point to;
        Point want;
    } cases[] = {
        {Point{-40, 300}, Point{0, 300}},
        {Point{1500, 900}, Point{1279, 799}},
        {Point{640, -1}, Point{640, 0}},
    };
    for (const auto& c : cases) {
        desktop_->post_mouse_move(Point{640, 400}, false, 0, 0);
        desktop_->post_mouse_move(c.to, false, 0, 0);
        const Point got = desktop_->pointer();
        EXPECT_EQ(got.x, c.want.x) << c.to.x << "," << c.to.y;
        EXPECT_EQ(got.y, c.want.y) << c.to.x << "," << c.to.y;
    }
}

TEST_F(X11Test, OwnWarpIsReadBackEvenWhenTheServerMovesItLater) {
    // A warp is carried out after its request, so no estimate may stand in for it.
    desktop_->post_mouse_move(Point{10, 10}, false, 0, 0);
    desktop_->warp(Point{900, 600});
    const Point got = desktop_->pointer();
    EXPECT_EQ(got.x, 900);
    EXPECT_EQ(got.y, 600);
}

}  // namespace
}  // namespace padlark::testing
