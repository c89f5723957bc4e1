/*
 * Shows, live, what the engine reports from the remote: finger count, position and size, the last
 * tap zone and the held buttons. start() puts static handlers into the engine's global touch, tap
 * and button slots and records this monitor in the file-level active pointer. Each handler queues
 * the real update onto the monitor through the Qt event loop, tagged with the current stopCount_.
 * stop() bumps that count, so an update still waiting in the queue finds a different count and is
 * dropped.
 */
#include "settings/touch_monitor.h"

#include <QMetaObject>

#include "engine/padlark_engine.h"

namespace padlark::settings {

namespace {
// The monitor whose handlers are installed; the engine's slots carry no context pointer.
TouchMonitor* active = nullptr;
}  // namespace

// The engine may call these while its own code is running, so they only queue the update.
struct TouchMonitorSlots {
    template <typename Update>
    static void queue(Update update) {
        // Read when the engine calls, not when the update runs, so a report that arrives with no
        // monitor installed is discarded at once.
        TouchMonitor* m = active;
        if (!m) return;
        // Snapshot of the stop count: a report queued when the count is 3 is dropped if stop() has
        // made it 4 by the time the event loop runs it.
        const unsigned stops = m->stopCount_;
        QMetaObject::invokeMethod(
            m,
            [m, stops, update] {
                if (m->stopCount_ == stops) update(*m);
            },
            Qt::QueuedConnection);
    }

    static void onTouch(int pid, int fingers, double x, double y, double size) {
        queue([=](TouchMonitor& m) { m.touch(pid, fingers, x, y, size); });
    }
    static void onTap(int pid, int zone) {
        queue([=](TouchMonitor& m) { m.tap(pid, zone); });
    }
    static void onButton(int pid, int button, int down) {
        queue([=](TouchMonitor& m) { m.button(pid, button, down != 0); });
    }
};

TouchMonitor& TouchMonitor::shared() {
    // Created on the first call and never freed by this code; every caller after that gets the
    // same monitor.
    static TouchMonitor* monitor = new TouchMonitor;
    return *monitor;
}

TouchMonitor::TouchMonitor(QObject* parent) : QObject(parent) {}

TouchMonitor::~TouchMonitor() {
    // Clears the engine's slots only when this monitor is the installed one, so destroying an idle
    // monitor leaves another's handlers alone.
    if (active == this) stop();
}

void TouchMonitor::start() {
    active = this;
    padlark_on_touch = &TouchMonitorSlots::onTouch;
    padlark_on_tap = &TouchMonitorSlots::onTap;
    padlark_on_button = &TouchMonitorSlots::onButton;
}

void TouchMonitor::stop() {
    // A monitor that is not installed leaves another monitor's handlers in place, but it still
    // resets its own state below.
    if (active == this || active == nullptr) {
        padlark_on_touch = nullptr;
        padlark_on_tap = nullptr;
        padlark_on_button = nullptr;
        active = nullptr;
    }
    ++stopCount_;
    fingers_ = 0;
    emit fingersChanged();
    pressed_.clear();
    emit pressedChanged();
}

// Both checks must hold, so this reads false if other code has since replaced the touch slot, even
// while active still points here.
bool TouchMonitor::isStarted() const { return active == this && padlark_on_touch == &TouchMonitorSlots::onTouch; }

void TouchMonitor::setPid(int pid) {
    pid_ = pid;
    emit pidChanged();
}

void TouchMonitor::touch(int pid, int fingers, double x, double y, double size) {
    setPid(pid);
    fingers_ = fingers;
    emit fingersChanged();
    // Fewer than one finger means lifted: x and y keep their last values, and only the size drops
    // to zero.
    if (fingers < 1) {
        // The picture keeps showing where the finger was last.
        size_ = 0;
        emit sizeChanged();
        return;
    }
    x_ = x;
    emit xChanged();
    y_ = y;
    emit yChanged();
    size_ = size;
    emit sizeChanged();
}

void TouchMonitor::tap(int pid, int zone) {
    setPid(pid);
    tapZone_ = zone;
    emit tapZoneChanged();
    ++tapTick_;
    emit tapTickChanged();
}

void TouchMonitor::button(int pid, int button, bool down) {
    setPid(pid);
    if (down)
        pressed_.insert(button);
    else
        pressed_.remove(button);
    emit pressedChanged();
}

}  // namespace padlark::settings
