#include "platform/linux/x11_pointer_tracker.h"

#include <cstring>

#include <X11/Xlibint.h>
#include <X11/extensions/XI2proto.h>
#include <X11/extensions/XInput2.h>

namespace padlark::platform::linux_os {

X11PointerTracker::X11PointerTracker(X11Connection& connection, MainQueue* queue) : x_(connection), queue_(queue) {
    Display* dpy = x_.display();
    if (!dpy) return;
    int opcode = 0, event_base = 0, error_base = 0;
    if (!XQueryExtension(dpy, "XInputExtension", &opcode, &event_base, &error_base)) return;
    int major = 2, minor = 0;
    if (XIQueryVersion(dpy, &major, &minor) != Success || major < 2) return;
    xi_opcode_ = opcode;
}

X11PointerTracker::~X11PointerTracker() {
    if (idle_timer_ && queue_) queue_->cancel(idle_timer_);
    if (rest_timer_ && queue_) queue_->cancel(rest_timer_);
    if (engaged_) disengage();
}

void X11PointerTracker::select(bool on) {
    // Raw events of the master pointers: one per motion, whichever device caused it. The
    // request is written straight into Xlib's buffer (the library's own call allocates a
    // copy), as this runs twice per motion of ours.
    Display* dpy = x_.display();
    LockDisplay(dpy);
    xXISelectEventsReq* req = nullptr;
    GetReqExtra(XISelectEvents, sizeof(xXIEventMask) + 4, req);
    req->reqType = static_cast<CARD8>(xi_opcode_);
    req->ReqType = X_XISelectEvents;
    req->win = static_cast<CARD32>(x_.root());
    req->num_masks = 1;
    auto* mask = reinterpret_cast<xXIEventMask*>(req + 1);
    mask->deviceid = XIAllMasterDevices;
    mask->mask_len = 1;  // in 4-byte units
    const CARD32 bits = on ? CARD32{1} << XI_RawMotion : 0;
    std::memcpy(mask + 1, &bits, sizeof bits);
    UnlockDisplay(dpy);
    SyncHandle();
}

void X11PointerTracker::engage() {
    select(true);
    engaged_ = true;
    known_ = false;  // motion before the selection went unseen
    if (queue_ && !idle_timer_) idle_timer_ = queue_->after(kIdleMs, Task{on_idle_timer, this, 0});
    arm_rest_timer(kTrustMs);
}

void X11PointerTracker::disengage() {
    select(false);
    XFlush(x_.display());
    engaged_ = false;
    known_ = false;
    if (rest_timer_) queue_->cancel(rest_timer_);
    rest_timer_ = 0;
}

void X11PointerTracker::arm_rest_timer(double delay_ms) {
    if (queue_ && !rest_timer_) rest_timer_ = queue_->after(delay_ms, Task{on_rest_timer, this, 0});
}

void X11PointerTracker::on_rest_timer(void* self, std::uint64_t) {
    auto* t = static_cast<X11PointerTracker*>(self);
    t->rest_timer_ = 0;
    if (!t->engaged_) return;
    // While our motions keep confirming the position this only moves itself along.
    const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t->confirmed_).count();
    if (t->known_ && age < kTrustMs) {
        t->arm_rest_timer(static_cast<double>(kTrustMs - age));
        return;
    }
    t->query();
    t->arm_rest_timer(kTrustMs);
}

void X11PointerTracker::on_idle_timer(void* self, std::uint64_t) {
    auto* t = static_cast<X11PointerTracker*>(self);
    t->idle_timer_ = 0;
    if (!t->engaged_) return;
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t->last_use_).count();
    if (idle >= kIdleMs) {
        t->disengage();
        return;
    }
    t->idle_timer_ = t->queue_->after(static_cast<double>(kIdleMs - idle), Task{on_idle_timer, t, 0});
}

void X11PointerTracker::query() {
    Display* dpy = x_.display();
    Window root_return = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned mask = 0;
    settled_serial_ = NextRequest(dpy);
    XQueryPointer(dpy, x_.root(), &root_return, &child, &root_x, &root_y, &win_x, &win_y, &mask);
    ++queries_;
    position_ = Point{static_cast<double>(root_x), static_cast<double>(root_y)};
    known_ = true;
    confirmed_ = Clock::now();
}

Point X11PointerTracker::position() {
    if (!x_.display()) return Point{};
    const Clock::time_point now = Clock::now();
    last_use_ = now;
    if (!tracking()) {
        query();
        return position_;
    }
    if (!engaged_) engage();  // selected before the query, so nothing slips between
    // With the rest timer running the position is read again at rests; it is only late when
    // the loop was kept busy.
    const int trust_ms = rest_timer_ ? kTrustMs + kTimerSlackMs : kTrustMs;
    if (!known_ || now - confirmed_ > std::chrono::milliseconds(trust_ms)) query();
    return position_;
}

void X11PointerTracker::moving_to(int x, int y, bool on_screen) {
    Display* dpy = x_.display();
    if (!dpy || !tracking()) return;
    const Clock::time_point now = Clock::now();
    last_use_ = now;
    if (!engaged_) engage();
    select(false);
    motion_serial_ = NextRequest(dpy);
    motion_x_ = x;
    motion_y_ = y;
    moved_at_ = now;
    settle_at(x, y, on_screen, now);
}

void X11PointerTracker::warping_to(int x, int y, bool on_screen) {
    // A warp makes no raw event, so the selection may stay; the server carries it out before
    // it reads our next request, and a query would see it done.
    Display* dpy = x_.display();
    if (!dpy || !tracking()) return;
    const Clock::time_point now = Clock::now();
    last_use_ = now;
    if (!engaged_) engage();
    settle_at(x, y, on_screen, now);
}

void X11PointerTracker::settle_at(int x, int y, bool on_screen, Clock::time_point now) {
    // Whatever moved the pointer before this request is overridden by it.
    settled_serial_ = NextRequest(x_.display());
    known_ = on_screen;
    if (!on_screen) return;
    position_ = Point{static_cast<double>(x), static_cast<double>(y)};
    confirmed_ = now;
}

void X11PointerTracker::moved() {
    if (engaged_) select(true);
}

bool X11PointerTracker::handle(XEvent& event) {
    if (xi_opcode_ < 0 || event.type != GenericEvent || event.xcookie.extension != xi_opcode_) return false;
    if (event.xcookie.evtype != XI_RawMotion || !known_ || event.xcookie.serial < settled_serial_) return true;
    // Our own motion is processed while its request is, so its event carries that request's
    // serial and the absolute values we sent; anything else moved the pointer.
    bool ours = false;
    if (event.xcookie.serial == motion_serial_ && XGetEventData(x_.display(), &event.xcookie)) {
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        if (raw->valuators.mask_len > 0 && XIMaskIsSet(raw->valuators.mask, 0) &&
            XIMaskIsSet(raw->valuators.mask, 1))
            ours = raw->raw_values[0] == motion_x_ && raw->raw_values[1] == motion_y_;
        XFreeEventData(x_.display(), &event.xcookie);
    }
    if (!ours) known_ = false;
    return true;
}

}  // namespace padlark::platform::linux_os
