// The desktop on X11: the pointer, the monitors, the cursor and posted input through XTest.
// The pointer position is followed from our own motions and the server's events (see
// x11_pointer_tracker.h) rather than asked for on every frame.
// Every posted event is flushed to the server at once, so events arrive in the order posted.
//
// With a main queue, the connection's socket is watched there and what the server sends is taken
// when it arrives, so a frame reads only what Xlib already holds: no system call of its own to
// learn that nothing came. Without a queue each frame reads the socket.
#pragma once

#include <chrono>

#include "platform/linux/keysym_binder.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_keyboard.h"
#include "platform/linux/x11_pointer_tracker.h"
#include "platform/platform.h"

namespace padlark::platform::linux_os {

class X11Desktop final : public Desktop {
public:
    // queue: where typing schedules giving back its borrowed keycodes (may be nullptr).
    X11Desktop(X11Connection& connection, MainQueue* queue);
    ~X11Desktop() override;

    Point pointer() override;
    void warp(Point to) override;
    bool display_containing(Point p, Rect* out) override;
    Rect main_display() override;
    void hide_cursor() override;
    void show_cursor() override;
    void post_key(int virtual_key, bool down, std::uint64_t flags) override;
    void post_mouse_button(MouseButton button, bool down, Point at, int clicks, std::uint64_t flags) override;
    void post_mouse_move(Point to, bool dragging, int dx, int dy) override;
    void post_scroll(int pixels) override;
    void post_media(int type, bool down) override;
    void type_text(const char* utf8) override;
    bool can_post_events() override;

    // Scroll pixels per wheel step.
    static constexpr int kPixelsPerStep = 40;
    // The most wheel steps one call posts; a larger request is cut to this.
    static constexpr int kMaxStepsPerCall = 200;
    // Monitors defined by hand (RandR 1.5 SetMonitor) change without any event, so while the
    // list is in use a timer reads it again this often, in a turn of its own; a change RandR
    // reports is read at the next use. The timer's re-read waits while the remote is moving the
    // pointer; kMonitorIdleMs after the last use the timer stops.
    static constexpr int kMonitorRefreshMs = 1000;
    static constexpr int kMonitorIdleMs = 3000;
    static constexpr int kMonitorSlackMs = 200;

    int scroll_remainder() const { return scroll_rem_; }
    bool cursor_hidden() const { return cursor_hidden_; }
    KeysymBinder& binder() { return binder_; }
    X11PointerTracker& pointer_tracker() { return pointer_; }
    X11Keyboard& keyboard() { return keyboard_; }

private:
    void drain_events(bool read_socket);
    // Hands what Xlib has buffered to the server.
    void send_now();
    static void on_connection_readable(void* self, std::uint64_t);
    void load_monitors();
    void refresh_monitors(bool read_socket);
    static void on_monitor_timer(void* self, std::uint64_t);
    // Whether (x, y) lies on a monitor of the list loaded last.
    bool on_monitor(int x, int y);
    // Our absolute motion to `to` is the next request.
    void moving_to(Point to);

    static constexpr int kMaxMonitors = 16;
    X11Connection& x_;
    MainQueue* queue_;
    KeysymBinder binder_;
    X11Keyboard keyboard_;
    X11PointerTracker pointer_;
    Rect monitors_[kMaxMonitors];
    int monitor_count_ = 0;
    int main_monitor_ = 0;
    bool monitors_stale_ = true;
    // When the list was last loaded, or kept as it is by the timer during a motion.
    std::chrono::steady_clock::time_point monitors_checked_;
    std::chrono::steady_clock::time_point monitors_used_;
    TimerId monitor_timer_ = 0;
    TimerId connection_watch_ = 0;
    int scroll_rem_ = 0;
    bool cursor_hidden_ = false;
    unsigned media_down_[32] = {};  // the keycode each media type went down on (0: the binder)
};

}  // namespace padlark::platform::linux_os
