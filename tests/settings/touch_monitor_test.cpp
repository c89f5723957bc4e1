// The touch monitor fed through the engine's callback slots, as the engine would call them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "engine/padlark_engine.h"
#include "settings/touch_monitor.h"
#include "tests/settings/qt_test_support.h"

namespace padlark::settings {
namespace {

// sendPostedEvents delivers events already posted without waiting. The callbacks only post work,
// so each helper flushes the queue before the test looks at the monitor.
void runQueued() { QCoreApplication::sendPostedEvents(); }

class Monitor : public ::testing::Test {
protected:
    // Starting in SetUp points the engine's slots at this monitor. Stopping in TearDown clears
    // them before the next test builds its own monitor.
    void SetUp() override { monitor.start(); }
    void TearDown() override { monitor.stop(); }

    // Calls the engine's global slot with the same arguments the engine would pass, then flushes
    // the queue so the monitor's state is current.
    void frame(int pid, int fingers, double x, double y, double size) {
        padlark_on_touch(pid, fingers, x, y, size);
        runQueued();
    }
    void tap(int pid, int zone) {
        padlark_on_tap(pid, zone);
        runQueued();
    }
    void button(int pid, int b, int down) {
        padlark_on_button(pid, b, down);
        runQueued();
    }

    TouchMonitor monitor;
};

TEST(TouchMonitorInitial, CentredAndEmptyBeforeTheFirstStart) {
    TouchMonitor m;
    EXPECT_EQ(m.pid(), 0);
    EXPECT_EQ(m.fingers(), 0);
    // Before any report arrives, the position sits at the centre, 0.5 on both axes, and not at a
    // corner.
    EXPECT_EQ(m.x(), 0.5);
    EXPECT_EQ(m.y(), 0.5);
    EXPECT_EQ(m.size(), 0);
    EXPECT_EQ(m.tapZone(), 0);
    EXPECT_EQ(m.tapTick(), 0);
    EXPECT_TRUE(m.pressed().isEmpty());
    EXPECT_FALSE(m.isStarted());
}

// Only the touch, tap and button slots belong to the monitor. The status and voice slots set by
// others must survive stop(), and a second start() in a row still leaves the monitor started.
TEST_F(Monitor, StartAndStopOwnOnlyTheThreeSlots) {
    auto status = [](int, int) {};
    auto voice = [](int, int) {};
    padlark_on_status = status;
    padlark_on_voice = voice;
    EXPECT_NE(padlark_on_touch, nullptr);
    EXPECT_NE(padlark_on_tap, nullptr);
    EXPECT_NE(padlark_on_button, nullptr);
    EXPECT_TRUE(monitor.isStarted());
    monitor.stop();
    EXPECT_EQ(padlark_on_touch, nullptr);
    EXPECT_EQ(padlark_on_tap, nullptr);
    EXPECT_EQ(padlark_on_button, nullptr);
    // A unary plus turns a lambda with no captures into a plain function pointer, so it can be
    // compared with the slot.
    EXPECT_EQ(padlark_on_status, +status);
    EXPECT_EQ(padlark_on_voice, +voice);
    monitor.start();
    monitor.start();
    EXPECT_TRUE(monitor.isStarted());
    padlark_on_status = nullptr;
    padlark_on_voice = nullptr;
}

// Right after the calls, nothing has changed yet. The values appear only once the queued events
// run, so the callbacks never write to the monitor directly.
TEST_F(Monitor, CallbacksOnlyQueueTheirWork) {
    padlark_on_touch(788, 1, 0.2, 0.7, 1.1);
    padlark_on_tap(788, 3);
    padlark_on_button(788, 2, 1);
    EXPECT_EQ(monitor.pid(), 0);
    EXPECT_EQ(monitor.fingers(), 0);
    EXPECT_EQ(monitor.tapTick(), 0);
    EXPECT_TRUE(monitor.pressed().isEmpty());
    runQueued();
    EXPECT_EQ(monitor.fingers(), 1);
    EXPECT_EQ(monitor.tapZone(), 3);
    EXPECT_EQ(monitor.pressed(), QSet<int>{2});
}

// When fingers is 0 or below, x and y keep the last contact's place and size reads 0. The finger
// count itself is stored exactly as given, even −1.
TEST_F(Monitor, ContactFrames) {
    struct Step {
        int pid, fingers;
        double x, y, size;
        int wantFingers;
        double wantX, wantY, wantSize;
    } steps[] = {
        {614, 1, 0.2, 0.7, 1.3, 1, 0.2, 0.7, 1.3},
        {614, 2, 0.3, 0.6, 1.8, 2, 0.3, 0.6, 1.8},
        {614, 0, 0, 0, 0, 0, 0.3, 0.6, 0},        // the finger lifted: its last place stays
        {614, 0, 0.9, 0.9, 5, 0, 0.3, 0.6, 0},    // no finger, whatever the numbers say
        {614, -1, 0.9, 0.9, 5, -1, 0.3, 0.6, 0},
        {614, 1, 0.0, 1.0, 0.4, 1, 0.0, 1.0, 0.4},
    };
    for (const Step& s : steps) {
        frame(s.pid, s.fingers, s.x, s.y, s.size);
        EXPECT_EQ(monitor.fingers(), s.wantFingers);
        EXPECT_EQ(monitor.x(), s.wantX);
        EXPECT_EQ(monitor.y(), s.wantY);
        EXPECT_EQ(monitor.size(), s.wantSize);
    }
}

// Change signals fire on each assignment, even when the value is the same. Across three frames, x
// is assigned only on the two that have a finger, while size and pid are assigned on all three.
TEST_F(Monitor, EveryAssignmentNotifies) {
    QSignalSpy x(&monitor, &TouchMonitor::xChanged);
    QSignalSpy size(&monitor, &TouchMonitor::sizeChanged);
    QSignalSpy pid(&monitor, &TouchMonitor::pidChanged);
    frame(614, 1, 0.5, 0.5, 0);  // same values as before
    frame(614, 1, 0.5, 0.5, 0);
    frame(614, 0, 0.5, 0.5, 0);
    EXPECT_EQ(x.count(), 2);
    EXPECT_EQ(size.count(), 3);
    EXPECT_EQ(pid.count(), 3);
}

// The tick goes up on every tap, so two taps in zone 0 still give two notifications. The tick
// keeps counting across remotes: the third tap, from pid 788, makes it 3.
TEST_F(Monitor, TapsCountEvenInTheSameZone) {
    QSignalSpy tick(&monitor, &TouchMonitor::tapTickChanged);
    tap(614, 0);
    tap(614, 0);
    EXPECT_EQ(monitor.tapTick(), 2);
    EXPECT_EQ(monitor.tapZone(), 0);
    EXPECT_EQ(tick.count(), 2);
    tap(788, 4);
    EXPECT_EQ(monitor.tapZone(), 4);
    EXPECT_EQ(monitor.tapTick(), 3);
}

// A non-zero down value adds the button to the set and zero removes it. Releasing a button that is
// not held, or pressing one that already is, leaves the set unchanged.
TEST_F(Monitor, ButtonsHeldAndReleased) {
    struct Step {
        int pid, button, down;
        QSet<int> pressed;
    } steps[] = {
        {614, 2, 1, {2}},
        {614, 6, 1, {2, 6}},  // press-click of the pad
        {614, 6, 0, {2}},
        {614, 4, 0, {2}},  // releasing what is not held changes nothing
        {614, 2, 5, {2}},  // any non-zero is down
        {614, 2, 0, {}},
    };
    for (const Step& s : steps) {
        button(s.pid, s.button, s.down);
        EXPECT_EQ(monitor.pressed(), s.pressed) << s.button << " " << s.down;
    }
}

// pid follows whichever remote reported last, whether the report was a frame, a tap or a button.
TEST_F(Monitor, ReportsFromTwoRemotesInterleave) {
    frame(614, 1, 0.1, 0.1, 1);
    EXPECT_EQ(monitor.pid(), 614);
    tap(788, 1);
    EXPECT_EQ(monitor.pid(), 788);
    button(621, 3, 1);
    EXPECT_EQ(monitor.pid(), 621);
    frame(788, 0, 0, 0, 0);
    EXPECT_EQ(monitor.pid(), 788);
}

// stop() clears only the fingers and the held buttons. A later start() does not bring the buttons
// back, so no button stays stuck down after a restart.
TEST_F(Monitor, StopClearsFingersAndButtonsAndKeepsTheRest) {
    frame(788, 1, 0.2, 0.7, 1.4);
    tap(788, 2);
    button(788, 2, 1);  // play/pause held while the window closes
    monitor.stop();
    EXPECT_EQ(monitor.fingers(), 0);
    EXPECT_TRUE(monitor.pressed().isEmpty());
    EXPECT_EQ(monitor.pid(), 788);
    EXPECT_EQ(monitor.x(), 0.2);
    EXPECT_EQ(monitor.y(), 0.7);
    EXPECT_EQ(monitor.size(), 1.4);
    EXPECT_EQ(monitor.tapZone(), 2);
    EXPECT_EQ(monitor.tapTick(), 1);
    monitor.start();
    EXPECT_TRUE(monitor.pressed().isEmpty());
}

// Reports posted before stop() are dropped, even if the event loop delivers them after a restart.
// The position therefore stays at its initial 0.5.
TEST_F(Monitor, ReportsQueuedBeforeStopAreDropped) {
    padlark_on_button(788, 2, 1);
    padlark_on_touch(788, 1, 0.9, 0.9, 2);
    monitor.stop();
    monitor.start();
    runQueued();
    EXPECT_TRUE(monitor.pressed().isEmpty());
    EXPECT_EQ(monitor.fingers(), 0);
    EXPECT_EQ(monitor.x(), 0.5);
    // Reports after the new start arrive as usual.
    button(788, 2, 1);
    EXPECT_EQ(monitor.pressed(), QSet<int>{2});
}

// Destroying a started monitor clears its slots. The event already queued for it must then run
// without reaching the destroyed object.
TEST(TouchMonitorLifetime, AStartedMonitorClearsTheSlotsWhenDestroyed) {
    {
        TouchMonitor m;
        m.start();
        padlark_on_touch(614, 1, 0.1, 0.1, 1);  // queued to an object about to go away
    }
    EXPECT_EQ(padlark_on_touch, nullptr);
    runQueued();  // must not reach the destroyed monitor
    TouchMonitor& shared = TouchMonitor::shared();
    EXPECT_EQ(&shared, &TouchMonitor::shared());
}

}  // namespace
}  // namespace padlark::settings
