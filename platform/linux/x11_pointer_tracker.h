// Where the X pointer is, without asking the server on every frame.
//
// Our own motions are absolute, so after each one the position is the one we asked for; so is
// a warp of ours to a point on a monitor. Other motion reaches us as XInput2 raw motion events
// on the master pointers (a mouse, a touchpad, another client's XTest input); any of those that
// is not our own motion makes the next read a query. The selection is dropped around each
// motion of ours, so the server sends us nothing for it: a frame costs neither a round trip nor
// an event to read (and Xlib allocates for each).
//
// Warps by other clients produce no raw events (nor any other event we could select on the
// root window for certain), so a position that nothing of ours has confirmed for kTrustMs is
// read again. That read runs from a timer on the main queue, in a turn of its own, so the first
// frame after a rest finds the position fresh instead of waiting for the server: a warp while
// the remote rests shows at the next frame, one in the middle of a drag is overridden by the
// drag, as a mouse would override it. Without a queue, or when the timer is late, the read
// happens where the position is asked for.
//
// Raw events are selected only while the position is being used: a connection nobody reads must
// not collect every mouse motion of the desktop, so kIdleMs after the last use the selection is
// dropped (through a one-shot timer on the main queue), the rest reads stop, and the next use
// starts with a query.
#pragma once

#include <chrono>

#include <X11/Xlib.h>

#include "platform/linux/x11_connection.h"
#include "platform/platform.h"

namespace padlark::platform::linux_os {

class X11PointerTracker {
public:
    // queue: where the idle timer runs (nullptr: the selection stays until destruction).
    X11PointerTracker(X11Connection& connection, MainQueue* queue);
    ~X11PointerTracker();
    X11PointerTracker(const X11PointerTracker&) = delete;
    X11PointerTracker& operator=(const X11PointerTracker&) = delete;

    // Whether the server has XInput 2; without it every read is a query.
    bool tracking() const { return xi_opcode_ >= 0; }

    // The pointer position, from what is known or from a query. Call after handing over the
    // events that have arrived (handle()).
    Point position();
    // An absolute motion of ours to (x, y) is about to be sent as the next request;
    // on_screen: whether the point lies on a monitor (else the server moves it elsewhere).
    // Raw events are not selected while the server carries it out, so our own motion costs no
    // event to read; moved() selects them again once the motion request is queued.
    void moving_to(int x, int y, bool on_screen);
    void moved();
    // A warp of ours to (x, y) is about to be sent as the next request; on_screen as above.
    void warping_to(int x, int y, bool on_screen);
    // The position changed in a way we cannot follow (a screen change).
    void forget() { known_ = false; }
    // Takes an event from the connection's queue; true when it was one of ours.
    bool handle(XEvent& event);

    // Whether a motion of ours was sent within the last kTrustMs: the pointer is being driven.
    bool driving(std::chrono::steady_clock::time_point now) const {
        return now - moved_at_ < std::chrono::milliseconds(kTrustMs);
    }

    // Positions read from the server so far (each a round trip).
    unsigned long queries() const { return queries_; }

    static constexpr int kTrustMs = 100;
    // How late the rest timer may be before a read of the position queries by itself.
    static constexpr int kTimerSlackMs = 20;
    static constexpr int kIdleMs = 3000;

private:
    using Clock = std::chrono::steady_clock;
    void engage();
    void disengage();
    void select(bool on);
    void query();
    // The position is ours from the next request on (a motion or warp to an on-screen point).
    void settle_at(int x, int y, bool on_screen, Clock::time_point now);
    void arm_rest_timer(double delay_ms);
    static void on_idle_timer(void* self, std::uint64_t);
    static void on_rest_timer(void* self, std::uint64_t);

    X11Connection& x_;
    MainQueue* queue_;
    int xi_opcode_ = -1;
    bool engaged_ = false;
    TimerId idle_timer_ = 0;
    TimerId rest_timer_ = 0;
    Clock::time_point last_use_{};
    Clock::time_point moved_at_{};  // our latest motion

    bool known_ = false;
    Point position_{};
    Clock::time_point confirmed_{};  // when position_ was last queried or set by our motion or warp
    // Events older than this request describe motion that a later query or absolute motion of
    // ours has superseded.
    unsigned long settled_serial_ = 0;
    // Our latest motion: its request's serial and the raw values its event will carry.
    unsigned long motion_serial_ = 0;
    int motion_x_ = 0, motion_y_ = 0;
    unsigned long queries_ = 0;
};

}  // namespace padlark::platform::linux_os
