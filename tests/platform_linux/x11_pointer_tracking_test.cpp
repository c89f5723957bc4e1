// The pointer position the X11 desktop keeps between frames: it must follow our own motions and
// notice when something else moves the pointer, on a real server with a second client.
// gtest comes before Xlib, whose macros (None, Bool) clash with its names.
#include "tests/platform_linux/x11_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <poll.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

namespace padlark::testing {
namespace {

using platform::Point;
using platform::Rect;
using platform::linux_os::X11PointerTracker;

// Where the server has the pointer, asked on another connection once `ours` has been carried
// out (the server serves its clients in no particular order).
Point server_pointer(Display* dpy, Display* ours) {
    XSync(ours, False);
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &x, &y, &wx, &wy, &mask);
    return Point{static_cast<double>(x), static_cast<double>(y)};
}

// Another client switches the only output to a smaller mode, as a user picking a lower
// resolution would; the original mode comes back when it goes out of scope.
class SmallerMode {
public:
    SmallerMode(Display* dpy, unsigned width, unsigned height) : dpy_(dpy) {
        Window root = DefaultRootWindow(dpy_);
        res_ = XRRGetScreenResources(dpy_, root);
        if (!res_ || res_->noutput < 1 || res_->ncrtc < 1) return;
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy_, res_, res_->crtcs[0]);
        if (!crtc) return;
        original_ = crtc->mode;
        XRRFreeCrtcInfo(crtc);
        char name[32];
        std::snprintf(name, sizeof name, "padlark-%ux%u", width, height);
        XRRModeInfo info{};
        info.width = width;
        info.height = height;
        info.dotClock = 40000000;
        info.hTotal = width + 256;
        info.vTotal = height + 28;
        info.name = name;
        info.nameLength = static_cast<unsigned>(std::strlen(name));
        mode_ = XRRCreateMode(dpy_, root, &info);
        XRRAddOutputMode(dpy_, res_->outputs[0], mode_);
        ok_ = XRRSetCrtcConfig(dpy_, res_, res_->crtcs[0], CurrentTime, 0, 0, mode_, RR_Rotate_0, &res_->outputs[0],
                               1) == Success;
        XSync(dpy_, False);
    }
    ~SmallerMode() {
        if (res_ && original_)
            XRRSetCrtcConfig(dpy_, res_, res_->crtcs[0], CurrentTime, 0, 0, original_, RR_Rotate_0,
                             &res_->outputs[0], 1);
        if (mode_) {
            XRRDeleteOutputMode(dpy_, res_->outputs[0], mode_);
            XRRDestroyMode(dpy_, mode_);
        }
        XSync(dpy_, False);
        if (res_) XRRFreeScreenResources(res_);
    }
    SmallerMode(const SmallerMode&) = delete;
    SmallerMode& operator=(const SmallerMode&) = delete;
    bool ok() const { return ok_; }

private:
    Display* dpy_;
    XRRScreenResources* res_ = nullptr;
    RRMode original_ = 0;
    RRMode mode_ = 0;
    bool ok_ = false;
};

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

// Nothing of ours reads the connection between two frames: with a main queue the loop takes the
// server's news when the socket turns readable, without one the frame reads the socket itself.
TEST_F(X11Test, MotionByAnotherClientReachesTheNextFrameThroughTheLoopOrTheFramesOwnRead) {
    Display* other = XOpenDisplay(display());
    ASSERT_NE(other, nullptr);
    platform::linux_os::X11Connection own(display());
    ASSERT_TRUE(own.ok());
    platform::linux_os::X11Desktop queueless(own, nullptr);
    const struct {
        const char* name;
        platform::linux_os::X11Connection& x;
        platform::linux_os::X11Desktop& desktop;
        bool run_loop;
    } cases[] = {
        {"watched by the main queue", *x_, *desktop_, true},
        {"without a main queue", own, queueless, false},
    };
    for (const auto& c : cases) {
        c.desktop.post_mouse_move(Point{400, 300}, false, 0, 0);
        ASSERT_EQ(c.desktop.pointer().x, 400) << c.name;
        XSync(c.x.display(), False);  // ours reached the server before the other client's
        XTestFakeMotionEvent(other, -1, 700, 500, CurrentTime);
        XSync(other, False);
        // The server's raw motion event sits in our socket, unread.
        pollfd readable{c.x.fd(), POLLIN, 0};
        ASSERT_EQ(::poll(&readable, 1, 2000), 1) << c.name << ": the server sent nothing";
        if (c.run_loop) loop_.run_once(0);
        const Point got = c.desktop.pointer();
        EXPECT_EQ(got.x, 700) << c.name;
        EXPECT_EQ(got.y, 500) << c.name;
    }
    XCloseDisplay(other);
}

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

TEST_F(X11Test, ARestIsReadInATurnOfItsOwnNotByTheNextFrame) {
    Display* other = XOpenDisplay(display());
    ASSERT_NE(other, nullptr);
    desktop_->post_mouse_move(Point{400, 300}, false, 0, 0);
    desktop_->pointer();
    XSync(x_->display(), False);  // ours reached the server before the other client's (a test's order)
    XWarpPointer(other, 0, DefaultRootWindow(other), 0, 0, 0, 0, 150, 620);
    XSync(other, False);

    // The remote rests while the main loop runs, until the rest has been read; then a frame
    // asks where the pointer is.
    const unsigned long at_rest = desktop_->pointer_tracker().queries();
    for (int i = 0; i < 100 && desktop_->pointer_tracker().queries() == at_rest; ++i) loop_.run_once(50);
    const unsigned long before = desktop_->pointer_tracker().queries();
    ASSERT_GT(before, at_rest) << "the rest was never read";
    const Point got = desktop_->pointer();
    EXPECT_EQ(got.x, 150);
    EXPECT_EQ(got.y, 620);
    EXPECT_EQ(desktop_->pointer_tracker().queries(), before) << "the frame after the rest waited for the server";
    XCloseDisplay(other);
}

TEST_F(X11Test, OwnWarpsAreKnownOnAMonitorAndReadBackOffIt) {
    Display* other = XOpenDisplay(display());
    ASSERT_NE(other, nullptr);
    const struct {
        Point to;
        Point want;
        bool on_monitor;  // then the position needs no query
    } cases[] = {
        {Point{900, 600}, Point{900, 600}, true},
        {Point{0, 0}, Point{0, 0}, true},
        {Point{1279, 799}, Point{1279, 799}, true},
        {Point{-50, 300}, Point{0, 300}, false},
        {Point{1500, 900}, Point{1279, 799}, false},
    };
    for (const auto& c : cases) {
        desktop_->post_mouse_move(Point{640, 400}, false, 0, 0);
        desktop_->pointer();
        const unsigned long before = desktop_->pointer_tracker().queries();
        desktop_->warp(c.to);
        const Point got = desktop_->pointer();
        const Point real = server_pointer(other, x_->display());
        EXPECT_EQ(real.x, c.want.x) << c.to.x << "," << c.to.y;
        EXPECT_EQ(real.y, c.want.y) << c.to.x << "," << c.to.y;
        EXPECT_EQ(got.x, real.x) << c.to.x << "," << c.to.y;
        EXPECT_EQ(got.y, real.y) << c.to.x << "," << c.to.y;
        EXPECT_EQ(desktop_->pointer_tracker().queries() == before, c.on_monitor) << c.to.x << "," << c.to.y;
    }
    XCloseDisplay(other);
}

TEST_F(X11Test, AModeChangeIsSeenByTheNextFrameWithoutWaiting) {
    Display* other = XOpenDisplay(display());
    ASSERT_NE(other, nullptr);
    desktop_->post_mouse_move(Point{1000, 700}, false, 0, 0);
    EXPECT_EQ(desktop_->main_display().w, 1280);
    {
        SmallerMode mode(other, 800, 600);
        ASSERT_TRUE(mode.ok()) << "the server refused the mode";
        XSync(x_->display(), False);  // RandR's notices have reached us; no timer has run

        const Rect main = desktop_->main_display();
        EXPECT_EQ(main.w, 800);
        EXPECT_EQ(main.h, 600);
        EXPECT_FALSE(desktop_->display_containing(Point{1000, 700}, nullptr));
        // Where the server put the pointer, and where a motion off the new monitor lands.
        Point got = desktop_->pointer();
        Point real = server_pointer(other, x_->display());
        EXPECT_EQ(got.x, real.x);
        EXPECT_EQ(got.y, real.y);
        desktop_->post_mouse_move(Point{1100, 750}, false, 0, 0);
        got = desktop_->pointer();
        real = server_pointer(other, x_->display());
        EXPECT_EQ(got.x, real.x);
        EXPECT_EQ(got.y, real.y);
    }
    XSync(x_->display(), False);
    EXPECT_EQ(desktop_->main_display().w, 1280);
    EXPECT_TRUE(desktop_->display_containing(Point{1000, 700}, nullptr));
    XCloseDisplay(other);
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
