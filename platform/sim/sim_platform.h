// A simulated platform: a virtual clock and main queue, one or more displays, a pointer, and
// touch, button and voice devices that tests and padlark-replay create by hand. Every effect is
// recorded in order with its virtual time and can also be handed to a sink as it happens.
//
// Single-threaded: post() from another thread is not supported here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/effect.h"
#include "platform/timer_table.h"

namespace padlark::platform::sim {

// The virtual clock reads kEpochMs at virtual time 0, so that "time zero" never occurs in the
// engine (which treats zero times as "never").
inline constexpr double kEpochMs = 1'000'000.0;

class SimPlatform;

class SimQueue final : public Clock, public MainQueue {
public:
    double now_ms() override { return kEpochMs + now_; }
    void post(Task task) override;
    TimerId after(double delay_ms, Task task) override;
    TimerId repeat(double first_ms, double interval_ms, double leeway_ms, Task task) override;
    void cancel(TimerId id) override;
    TimerId watch_fd(int fd, Task on_readable) override;

    // Virtual milliseconds since the simulation began.
    double now() const { return now_; }
    // Runs everything due up to and including t (virtual ms), in time order, and leaves the clock
    // at t. Work scheduled at the same time runs in the order it was scheduled.
    void run_until(double t);
    // Runs what is due now.
    void run_pending() { run_until(now_); }
    // Number of live timers (one-shot, repeating and posted work).
    int pending() const;
    // Number of timer firings so far (a measure of wake-ups).
    long fired() const { return fired_; }

private:
    double now_ = 0;
    long fired_ = 0;
    // Stepping the clock over a stretch runs a repeat once per interval it covers.
    TimerTable timers_{TimerTable::Missed::FireEach};
};

class SimDesktop final : public Desktop {
public:
    explicit SimDesktop(SimPlatform& owner) : owner_(owner) {}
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
    bool can_post_events() override { return can_post; }

    // Displays; the first is the main display. Default: one 1920 x 1080 display.
    std::vector<Rect> displays{Rect{0, 0, 1920, 1080}};
    Point position{960, 540};
    bool can_post = true;
    long pointer_queries = 0;

private:
    SimPlatform& owner_;
};

class SimWorkspace final : public Workspace {
public:
    explicit SimWorkspace(SimPlatform& owner) : owner_(owner) {}
    bool frontmost_app(char* out, std::size_t cap) override;
    void run_shell(const char* command_line) override;
    std::vector<RunningApplication> running_applications() override { return running; }

    std::string front;      // empty: no frontmost application
    long front_queries = 0;  // how often the frontmost application was asked for
    std::vector<RunningApplication> running;  // the session's application windows, in order

private:
    SimPlatform& owner_;
};

class SimTouch final : public TouchSource {
public:
    bool available() override { return is_available; }
    int list(TouchDeviceInfo* out, int cap) override;
    bool start(DeviceHandle device, ContactListener* listener) override;
    void stop(DeviceHandle device) override;

    // A surface appears (the engine notices at its next scan) or vanishes.
    void attach(std::uint64_t id, std::int32_t product_id);
    void detach(std::uint64_t id);
    // Delivers one frame of contacts to the listener of a started surface; false when the
    // surface is unknown or not started.
    bool deliver(std::uint64_t id, const Contact* contacts, int count);

    bool is_available = true;

private:
    struct Device {
        TouchDeviceInfo info;
        ContactListener* listener = nullptr;
    };
    std::vector<Device> devices_;
};

class SimButtons final : public ButtonSource {
public:
    int open(const std::int32_t* product_ids, int count, ButtonListener* listener) override;
    int close() override;

    // A remote's button interface appears or goes away; values arrive only while open.
    void attach(std::int32_t product_id);
    void detach(std::int32_t product_id);
    // Whether a button of this remote reaches the listener now (open, asked for, attached).
    bool reaches(std::int32_t product_id) const;
    // A button of the remote with this product id goes down or up; false when it reaches nobody.
    bool press(std::int32_t product_id, RemoteButton button, bool down);

    int open_status = 0;  // what open() returns
    bool is_open = false;
    std::vector<std::int32_t> matched;  // product ids asked for at the last open
    int opens = 0;
    int closes = 0;

private:
    bool matches(std::int32_t product_id) const;
    ButtonListener* listener_ = nullptr;
    std::vector<std::int32_t> attached_;
};

class SimVoice final : public VoiceInterfaces {
public:
    explicit SimVoice(SimPlatform& owner) : owner_(owner) {}
    int list(VoiceInterfaceInfo* out, int cap) override;
    int set_feature(DeviceHandle device, std::uint8_t report_id, const std::uint8_t* bytes,
                    std::size_t length) override;

    // A voice interface of a remote; status is what its feature reports return.
    void add(std::int32_t product_id, int status = 0);

private:
    SimPlatform& owner_;
    struct Iface {
        VoiceInterfaceInfo info;
        int status = 0;
    };
    std::vector<Iface> ifaces_;
};

// A login session whose turn at the seat the test decides; set_active runs the hook at once, as
// the real watcher does when it reads a change on the main thread.
class SimSessionActivity final : public SessionActivity {
public:
    bool active() override { return active_; }
    void set_change_hook(Task on_change) override { hook_ = on_change; }
    void set_active(bool active) {
        active_ = active;
        hook_();
    }
    bool hooked() const { return hook_.fn != nullptr; }

private:
    bool active_ = true;
    Task hook_;
};

class SimPlatform {
public:
    SimPlatform();
    // Makes this the current platform (padlark::platform::current()).
    void install();

    // Records an effect at the current virtual time and hands it to the sink.
    void record(Effect effect);

    SimQueue queue;
    SimDesktop desktop{*this};
    SimWorkspace workspace{*this};
    SimTouch touch;
    SimButtons buttons;
    SimVoice voice{*this};
    SimSessionActivity session_activity;

    std::vector<Effect> effects;  // everything recorded so far, in order
    bool keep_effects = true;     // false: only the sink sees them (no growth)
    std::function<void(const Effect&)> sink;

    // Effects as text lines (see describe()), optionally only from index `from`.
    std::vector<std::string> lines(std::size_t from = 0) const;
};

}  // namespace padlark::platform::sim
