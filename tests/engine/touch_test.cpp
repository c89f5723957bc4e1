/*
 * Checks how the engine reads touch frames: the pad's zones, taps, the per-frame summary sent to
 * padlark_on_touch, circle scrolling with momentum, and that extreme config values still yield
 * bounded scrolls and pointer moves. RingTest starts a profile with circle scrolling and attaches
 * one surface. Its ring_at puts one finger on a circle of radius 0.4 about the centre, outside the
 * 0.28 minimum.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/engine_fixture.h"

namespace padlark::testing {
namespace {

class TouchTest : public EngineTest {};

TEST_F(TouchTest, ZonesOfThePad) {
    struct Case {
        double x, y, radius;
        int square, flip;
        int zone;
    } cases[] = {
        {0.50, 0.90, 0.25, 0, 0, engine::kUp},
        {0.75, 0.75, 0.25, 0, 0, engine::kUp},  // |dx| == |dy| goes to up/down
        {0.25, 0.25, 0.10, 0, 0, engine::kDown},
        {0.20, 0.50, 0.25, 0, 0, engine::kLeft},
        {0.90, 0.55, 0.25, 0, 0, engine::kRight},
        {0.70, 0.70, 0.22, 1, 0, engine::kCenter},  // square: |dx| = |dy| = 0.2 < 0.22
        {0.70, 0.70, 0.22, 0, 0, engine::kUp},      // disc: distance 0.283
        {0.50, 0.90, 0.25, 0, 1, engine::kDown},    // flipped
        {0.50, 0.50, 0.00, 0, 0, engine::kDown},    // no centre at all: ties go down
    };
    engine::profile p;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Defaults are restored for each case, so settings from one case never carry into the
        // next.
        engine::profile_defaults(p, 788);
        p.center_radius = c.radius;
        p.square_center = c.square;
        p.flip_y = c.flip;
        // For (0.70, 0.70) with radius 0.22, dx = dy = 0.2, so the square test puts it in the
        // centre. The disc distance sqrt(0.08) = 0.283 lies outside, and the tie goes to up
        // because y is above 0.5.
        EXPECT_EQ(engine::zone_of(p, c.x, c.y), c.zone);
    }
}

TEST_F(TouchTest, TwoFingersNeverTap) {
    ASSERT_EQ(start("[788]\ncenter = key:return\n"), 0);
    static int taps = 0;
    taps = 0;
    padlark_on_tap = [](int, int) { ++taps; };
    attach(1, 788);
    // Two fingers go down and lift with a centre action set, and neither padlark_on_tap nor any
    // effect follows.
    frame(1, 2, 0.5, 0.5);
    at(50);
    frame(1, 0, 0, 0);
    at(500);
    EXPECT_EQ(taps, 0);
    EXPECT_TRUE(effects().empty());
}

TEST_F(TouchTest, FrameSummaryCountsOnlyTouchingContacts) {
    ASSERT_EQ(start("[788]\n"), 0);
    struct Seen {
        int fingers;
        double x, y, size;
    };
    static std::vector<Seen> seen;
    seen.clear();
    padlark_on_touch = [](int, int f, double x, double y, double s) { seen.push_back({f, x, y, s}); };
    attach(1, 788);
    platform::Contact two[] = {{true, 0.25f, 0.75f, 0.5f}, {true, 0.5f, 0.5f, 1.5f}};
    sim.touch.deliver(1, two, 2);
    platform::Contact hovering[] = {{false, 0.2f, 0.2f, 0.9f}, {false, 0.3f, 0.3f, 0.9f}, {false, 0.1f, 0.1f, 2.0f}};
    sim.touch.deliver(1, hovering, 3);
    // Both frames are queued before this one run, and each yields its own callback.
    sim.queue.run_pending();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].fingers, 2);
    EXPECT_DOUBLE_EQ(seen[0].x, 0.25);
    EXPECT_DOUBLE_EQ(seen[0].y, 0.75);
    // Position comes from the first touching contact and size is the largest, 1.5. The frame where
    // every contact hovers counts 0 fingers and size 0.
    EXPECT_DOUBLE_EQ(seen[0].size, 1.5);
    EXPECT_EQ(seen[1].fingers, 0);
    EXPECT_EQ(seen[1].size, 0);
}

class RingTest : public TouchTest {
protected:
    // A frame at `deg` on a circle of radius 0.4 about the pad's centre.
    void ring_at(double deg) {
        double a = deg * M_PI / 180;
        platform::Contact c{true, float(0.5 + 0.4 * std::cos(a)), float(0.5 + 0.4 * std::sin(a)), 1.0f};
        sim.touch.deliver(1, &c, 1);
        sim.queue.run_pending();
    }
    void SetUp() override {
        TouchTest::SetUp();
        ASSERT_EQ(start("[788]\ncircle_scroll = 1\ncircle_min_radius = 0.28\ncircle_speed = 6\n"
                        "circle_start_deg = 5\nmomentum_decay_ms = 325\nmomentum_max = 8000\n"),
                  0);
        attach(1, 788);
    }
    // The first surface attached sits in slot 0.
    engine::touch_dev& dev() { return engine::g.devs[0]; }
};

TEST_F(RingTest, StartsAfterFiveDegreesThenScrollsSixPixelsPerDegree) {
    double t = 100;
    for (double deg : {10.0, 10.0, 8.0, 6.0}) {  // down, reference, 2 and 4 degrees clockwise
        at(t += 10);
        ring_at(deg);
    }
    // Clockwise means falling angles here: going from 10 to 6 degrees is only 4 degrees, under the
    // 5-degree start.
    EXPECT_NE(dev().mode, engine::touch_mode::ring_scroll);
    at(t += 10);
    ring_at(4.0);  // 6 degrees in all: starts, scrolls nothing yet
    EXPECT_EQ(dev().mode, engine::touch_mode::ring_scroll);
    EXPECT_TRUE(effects().empty());
    at(t += 10);
    ring_at(3.0);
    // One degree clockwise: -6 px, of which the whole pixels are posted and the rest kept.
    double posted = 0;
    for (const auto& e : sim.effects) posted += e.code;
    // At circle_speed 6, one degree is -6 px. Whole pixels are posted as scroll codes and the
    // fraction stays in scroll_rem, so together they make -6.
    EXPECT_NEAR(posted + dev().coast.scroll_rem, -6.0, 1e-3);
    EXPECT_GE(posted, -6);
    EXPECT_LE(posted, -5);
}

TEST_F(RingTest, CrossingTheBackOfTheCircleIsASmallStep) {
    double t = 100;
    for (double deg : {175.0, 175.0, 179.0, -179.0, -175.0}) {
        at(t += 10);
        ring_at(deg);
    }
    // Steps of 4, then 2 across the ±180 seam, then 4 add up to 10 degrees instead of a near-360
    // jump.
    EXPECT_NEAR(dev().ring.ring_total_deg, 10.0, 1e-3);
}

TEST_F(RingTest, MomentumCoastsDecaysAndStopsOnANewTouch) {
    double t = 100;
    double deg = 0;
    at(t);
    ring_at(deg);
    for (int i = 0; i < 10; ++i) {  // 5 degrees per 10 ms: 3000 px/s
        at(t += 10);
        ring_at(deg -= 5);
    }
    at(t += 10);
    frame(1, 0, 0, 0);
    ASSERT_NE(dev().coast.coast_timer, 0u);
    double v0 = dev().coast.scroll_vel;
    // 5 degrees per 10 ms is 500 degrees/s, and times 6 px that is 3000 px/s, negative for
    // clockwise, as the coast's starting velocity.
    EXPECT_LT(v0, -2500);
    at(t + 325);
    // After momentum_decay_ms (325 ms) the velocity has fallen to about 1/e of its start, as in an
    // exponential decay with that time constant.
    EXPECT_NEAR(dev().coast.scroll_vel / v0, std::exp(-1.0), 0.03);
    ring_at(0);  // a new touch ends the coast at once
    EXPECT_EQ(dev().coast.coast_timer, 0u);
}

TEST_F(RingTest, NoMomentumAfterAPauseAndVelocityIsCapped) {
    double t = 100;
    at(t);
    ring_at(0);
    for (double deg = -5; deg >= -50; deg -= 5) {
        at(t += 10);
        ring_at(deg);
    }
    at(t += 100);  // the finger rested before lifting
    frame(1, 0, 0, 0);
    // A 100 ms rest before lifting leaves no coast.
    EXPECT_EQ(dev().coast.coast_timer, 0u);

    // Editing the live profile caps the next coast: 10 degrees per 10 ms would be 6000 px/s, but
    // the velocity stays at or above -1000.
    engine::profile_for(788, 0)->momentum_max = 1000;
    at(t += 1000);
    ring_at(0);
    for (double deg = -10; deg >= -100; deg -= 10) {
        at(t += 10);
        ring_at(deg);
    }
    at(t += 5);
    frame(1, 0, 0, 0);
    ASSERT_NE(dev().coast.coast_timer, 0u);
    EXPECT_GE(dev().coast.scroll_vel, -1000);
}

}  // namespace
}  // namespace padlark::testing

namespace padlark::testing {
namespace {

// Hand-edited files can hold any number; the engine must stay defined (the sanitizer build
// checks every conversion) and post nothing absurd.
TEST_F(TouchTest, AbsurdSpeedsAndDelaysFromTheFileStayHarmless) {
    const char* configs[] = {
        "[788]\npointer_move = 1\nmove_speed = 1e999\nedge_scroll = 1\nedge_scroll_x = 0.9\n"
        "edge_scroll_speed = 1e308\ncircle_scroll = 1\ncircle_speed = -1e999\nsettle_ms = -5\n"
        "momentum_max = 1e999\nmomentum_decay_ms = 0\nup = key:up\n",
        "[788]\npointer_move = 1\nmove_speed = 1e300\nmove_accel = 1e300\nsettle_ms = 1e300\n"
        "circle_scroll = 1\ncircle_speed = 1e300\nmomentum_min = -1\nmomentum_decay_ms = 1e-300\nup = key:up\n",
    };
    for (const char* config : configs) {
        SCOPED_TRACE(config);
        engine::engine_reset_for_tests();
        sim.effects.clear();
        // The comma operator writes the file before the path is taken. Each config starts after a
        // reset because a started engine ignores another start.
        ASSERT_EQ(padlark_engine_start((write_config(config), config_path()).c_str()), 0);
        attach(1, 788);
        double t = sim.queue.now();
        // pointer motion, an edge scroll, a ring scroll with a coast, and a tap
        for (double x : {0.30, 0.32, 0.40, 0.55}) at(t += 10), frame(1, 1, x, 0.5);
        frame(1, 0, 0, 0);
        for (double y : {0.30, 0.40, 0.50, 0.60}) at(t += 10), frame(1, 1, 0.95, y);
        frame(1, 0, 0, 0);
        for (double deg : {0.0, -10.0, -20.0, -30.0, -40.0}) {
            double a = deg * M_PI / 180;
            at(t += 10);
            frame(1, 1, 0.5 + 0.4 * std::cos(a), 0.5 + 0.4 * std::sin(a));
        }
        frame(1, 0, 0, 0);
        at(t += 10);
        frame(1, 1, 0.5, 0.9);
        frame(1, 0, 0, 0);
        // Waiting 5 s lets any coast and settling run out before the effects are checked.
        at(t += 5000);
        for (const auto& e : sim.effects) {
            if (e.kind == platform::sim::EffectKind::Scroll) {
                // Whatever the file held, every scroll stays within a million and every pointer x
                // within the range checked below.
                EXPECT_LE(std::abs(e.code), 1'000'000);
            }
            if (e.kind == platform::sim::EffectKind::MouseMove) {
                EXPECT_GE(e.at.x, 0);
                EXPECT_LT(e.at.x, 1920);
            }
        }
    }
}

}  // namespace
}  // namespace padlark::testing
