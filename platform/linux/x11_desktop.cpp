#include "platform/linux/x11_desktop.h"

#include <cmath>
#include <cstdlib>

#include <X11/Xlibint.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include "platform/key_table.h"

namespace padlark::platform::linux_os {

namespace {
int to_pixel(double v) { return static_cast<int>(std::lround(v)); }

unsigned x_button(MouseButton button) {
    switch (button) {
        case MouseButton::Right: return 3;
        case MouseButton::Middle: return 2;
        case MouseButton::Left: break;
    }
    return 1;
}
}  // namespace

X11Desktop::X11Desktop(X11Connection& connection, MainQueue* queue)
    : x_(connection), queue_(queue), binder_(connection, queue), keyboard_(connection, &binder_), pointer_(connection, queue) {
    if (x_.ok() && x_.has_randr())
        XRRSelectInput(x_.display(), x_.root(),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    // Watched before any device is, so that in a turn where both are readable the server's news
    // is taken before the frame that may need it.
    if (x_.ok() && queue_) connection_watch_ = queue_->watch_fd(x_.fd(), Task{on_connection_readable, this, 0});
}

X11Desktop::~X11Desktop() {
    if (monitor_timer_) queue_->cancel(monitor_timer_);
    if (connection_watch_) queue_->cancel(connection_watch_);
    if (!x_.ok()) return;
    keyboard_.release_all();
    if (cursor_hidden_) show_cursor();
}

void X11Desktop::send_now() {
    Display* dpy = x_.display();
    // Xlib's flush reads the socket after writing, to see what has come meanwhile. With the
    // socket watched that is a system call per frame that learns nothing the watch will not.
    if (!connection_watch_) {
        XFlush(dpy);
        return;
    }
    LockDisplay(dpy);
    _XSend(dpy, nullptr, 0);
    UnlockDisplay(dpy);
}

void X11Desktop::on_connection_readable(void* self, std::uint64_t) {
    // Reads until the socket is empty, so a level-triggered watch does not fire again for it.
    static_cast<X11Desktop*>(self)->drain_events(true);
}

void X11Desktop::drain_events(bool read_socket) {
    Display* dpy = x_.display();
    // Only what has already arrived: this never waits for the server. Reading the socket is a
    // system call even when it is empty, so frames leave it to the watch when there is one (or
    // to the pointer read without one); the monitor look-ups of a frame take what Xlib holds.
    while (XEventsQueued(dpy, read_socket ? QueuedAfterReading : QueuedAlready) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (pointer_.handle(event)) continue;
        if (x_.has_randr() && event.type >= x_.randr_event_base() &&
                   event.type <= x_.randr_event_base() + RRNotify) {
            XRRUpdateConfiguration(&event);
            monitors_stale_ = true;
            pointer_.forget();  // the server may have moved the pointer onto what is left
        }
    }
}

void X11Desktop::refresh_monitors(bool read_socket) {
    drain_events(read_socket);
    const auto now = std::chrono::steady_clock::now();
    monitors_used_ = now;
    if (queue_ && !monitor_timer_)
        monitor_timer_ = queue_->after(kMonitorRefreshMs, Task{on_monitor_timer, this, 0});
    // With the timer keeping the list fresh, only a change RandR reported is read here, unless
    // the loop has been too busy to run the timer.
    const int fresh_ms = monitor_timer_ ? kMonitorRefreshMs + kMonitorSlackMs : kMonitorRefreshMs;
    if (monitors_stale_ || monitor_count_ == 0 || now - monitors_checked_ > std::chrono::milliseconds(fresh_ms))
        load_monitors();
}

void X11Desktop::on_monitor_timer(void* self, std::uint64_t) {
    auto* d = static_cast<X11Desktop*>(self);
    d->monitor_timer_ = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - d->monitors_used_ > std::chrono::milliseconds(kMonitorIdleMs)) {
        d->monitors_stale_ = true;  // hand-made changes meanwhile went unseen
        return;
    }
    d->drain_events(true);
    // Not in the middle of a motion: the re-read waits for the remote's next rest.
    if (d->pointer_.driving(now)) {
        d->monitors_checked_ = now;
        d->monitor_timer_ = d->queue_->after(X11PointerTracker::kTrustMs, Task{on_monitor_timer, d, 0});
        return;
    }
    d->load_monitors();
    d->monitor_timer_ = d->queue_->after(kMonitorRefreshMs, Task{on_monitor_timer, d, 0});
}

void X11Desktop::load_monitors() {
    Display* dpy = x_.display();
    monitors_stale_ = false;
    monitors_checked_ = std::chrono::steady_clock::now();
    monitor_count_ = 0;
    main_monitor_ = 0;
    if (x_.has_randr()) {
        int n = 0;
        XRRMonitorInfo* list = XRRGetMonitors(dpy, x_.root(), True, &n);
        for (int i = 0; list && i < n && monitor_count_ < kMaxMonitors; ++i) {
            if (list[i].primary && main_monitor_ == 0) main_monitor_ = monitor_count_;
            monitors_[monitor_count_++] = Rect{static_cast<double>(list[i].x), static_cast<double>(list[i].y),
                                               static_cast<double>(list[i].width),
                                               static_cast<double>(list[i].height)};
        }
        if (list) XRRFreeMonitors(list);
    }
    if (monitor_count_ == 0) {
        // No RandR monitors: the whole screen is one display.
        const int screen = DefaultScreen(dpy);
        monitors_[0] = Rect{0, 0, static_cast<double>(DisplayWidth(dpy, screen)),
                            static_cast<double>(DisplayHeight(dpy, screen))};
        monitor_count_ = 1;
    }
}

Point X11Desktop::pointer() {
    if (!x_.ok()) return Point{};
    // Whoever follows the pointer soon asks which monitor it is on: the list is kept fresh from
    // here too, so that the first frame of a gesture does not wait for it. With the socket
    // watched, what arrived before this turn has been taken already; what arrives during it
    // counts for the next frame, as it would after a read here.
    refresh_monitors(!connection_watch_);
    return pointer_.position();
}

bool X11Desktop::on_monitor(int x, int y) {
    // The server keeps the pointer on the monitors; where it lands off them is its choice, so
    // such a motion leaves the position to be asked for. The list is the one loaded last: a
    // stale one costs at most a query.
    if (monitor_count_ == 0) load_monitors();
    const Point p{static_cast<double>(x), static_cast<double>(y)};
    for (int i = 0; i < monitor_count_; ++i)
        if (monitors_[i].contains(p)) return true;
    return false;
}

void X11Desktop::moving_to(Point to) {
    const int x = to_pixel(to.x), y = to_pixel(to.y);
    pointer_.moving_to(x, y, on_monitor(x, y));
}

void X11Desktop::warp(Point to) {
    Display* dpy = x_.display();
    if (!dpy) return;
    const int x = to_pixel(to.x), y = to_pixel(to.y);
    pointer_.warping_to(x, y, on_monitor(x, y));
    XWarpPointer(dpy, None, x_.root(), 0, 0, 0, 0, x, y);
    send_now();
}

bool X11Desktop::display_containing(Point p, Rect* out) {
    if (!x_.ok()) return false;
    refresh_monitors(false);
    for (int i = 0; i < monitor_count_; ++i) {
        if (monitors_[i].contains(p)) {
            if (out) *out = monitors_[i];
            return true;
        }
    }
    return false;
}

Rect X11Desktop::main_display() {
    if (!x_.ok()) return Rect{};
    refresh_monitors(false);
    return monitors_[main_monitor_];
}

void X11Desktop::hide_cursor() {
    // XFixes counts hides per client, so only the first of repeated hides is sent.
    if (!x_.ok() || !x_.has_xfixes() || cursor_hidden_) return;
    XFixesHideCursor(x_.display(), x_.root());
    XFlush(x_.display());
    cursor_hidden_ = true;
}

void X11Desktop::show_cursor() {
    if (!x_.ok() || !x_.has_xfixes() || !cursor_hidden_) return;
    XFixesShowCursor(x_.display(), x_.root());
    XFlush(x_.display());
    cursor_hidden_ = false;
}

void X11Desktop::post_key(int virtual_key, bool down, std::uint64_t flags) {
    if (!x_.ok()) return;
    keyboard_.post_key(virtual_key, down, flags);
}

void X11Desktop::post_mouse_button(MouseButton button, bool down, Point at, int, std::uint64_t flags) {
    // X has no click count: clients count clicks by time and place, as they do for a mouse.
    Display* dpy = x_.display();
    if (!dpy) return;
    moving_to(at);
    XTestFakeMotionEvent(dpy, -1, to_pixel(at.x), to_pixel(at.y), CurrentTime);
    pointer_.moved();
    keyboard_.post_button(x_button(button), down, flags);  // flushes
}

void X11Desktop::post_mouse_move(Point to, bool, int, int) {
    // A held button turns the motion into a drag by itself.
    Display* dpy = x_.display();
    if (!dpy) return;
    moving_to(to);
    XTestFakeMotionEvent(dpy, -1, to_pixel(to.x), to_pixel(to.y), CurrentTime);
    pointer_.moved();
    send_now();
}

void X11Desktop::post_scroll(int pixels) {
    Display* dpy = x_.display();
    if (!dpy) return;
    // Wheel steps are coarse; the remainder keeps slow scrolling moving.
    const long total = static_cast<long>(scroll_rem_) + pixels;
    long steps = total / kPixelsPerStep;
    scroll_rem_ = static_cast<int>(total - steps * kPixelsPerStep);
    const unsigned button = steps > 0 ? 4 : 5;  // 4 scrolls up
    steps = std::labs(steps);
    if (steps > kMaxStepsPerCall) steps = kMaxStepsPerCall;
    for (long i = 0; i < steps; ++i) {
        XTestFakeButtonEvent(dpy, button, True, CurrentTime);
        XTestFakeButtonEvent(dpy, button, False, CurrentTime);
    }
    if (steps) send_now();
}

void X11Desktop::post_media(int type, bool down) {
    Display* dpy = x_.display();
    if (!dpy) return;
    const unsigned long sym = media_keysym(type);
    if (!sym || type < 0 || type >= 32) return;
    // A release goes to the key the press went to, whatever the keymap did meanwhile.
    const unsigned code = down ? unshifted_keycode(dpy, sym) : media_down_[type];
    if (down) media_down_[type] = code;
    if (code) {
        XTestFakeKeyEvent(dpy, code, down ? True : False, CurrentTime);
        XFlush(dpy);
        return;
    }
    binder_.post_keysym(sym, down);  // no key carries it: borrow a spare keycode
}

void X11Desktop::type_text(const char* utf8) {
    if (!x_.ok()) return;
    drain_events(true);
    binder_.type(utf8);
}

bool X11Desktop::can_post_events() { return x_.ok() && x_.has_xtest(); }

}  // namespace padlark::platform::linux_os
