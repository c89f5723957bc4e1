// The operating-system services the remote engine and the application ask for.
//
// Everything here is an interface; platform/linux/ holds the real forms and platform/sim/ a
// simulated form with a virtual clock for tests and padlark-replay. The engine never talks to
// the OS except through these, and it reaches them through padlark::platform::current().
//
// Conventions shared by every interface:
//   - times are milliseconds of the wall clock, as doubles;
//   - screen positions are global display points, origin top-left, y down;
//   - key codes, modifier flag bits, mouse click states and media key types keep the values the
//     action-string language uses (virtual key codes of the ANSI layout, flag bits such as
//     0x100000 for the primary modifier); mapping them to the OS is the backend's job;
//   - nothing here allocates per call on the hot paths (frames, events, timers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/remote_button.h"

namespace padlark::platform {

struct Point {
    double x = 0;
    double y = 0;
};

struct Rect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool contains(Point p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
};

// A unit of work for the main queue: a plain function with a context pointer and one integer,
// so posting never needs a heap-allocated closure.
struct Task {
    void (*fn)(void* ctx, std::uint64_t arg) = nullptr;
    void* ctx = nullptr;
    std::uint64_t arg = 0;
    void operator()() const {
        if (fn) fn(ctx, arg);
    }
};

using TimerId = std::uint64_t;  // 0 means "no timer"

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now_ms() = 0;
};

// The main thread's queue: everything the engine does runs here, in order.
class MainQueue {
public:
    virtual ~MainQueue() = default;
    // Runs the task soon, after work already queued. Safe to call from any thread.
    virtual void post(Task task) = 0;
    // Runs the task once, delay_ms from now.
    virtual TimerId after(double delay_ms, Task task) = 0;
    // Runs the task first_ms from now and then every interval_ms until cancelled.
    virtual TimerId repeat(double first_ms, double interval_ms, double leeway_ms, Task task) = 0;
    // Cancels a timer or fd watch; unknown or already finished ids are ignored.
    virtual void cancel(TimerId id) = 0;
    // Runs the task on the main thread whenever fd is readable, until cancelled.
    virtual TimerId watch_fd(int fd, Task on_readable) = 0;
};

enum class MouseButton : std::uint8_t { Left, Right, Middle };

// Pointer, displays and posted input.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual Point pointer() = 0;
    virtual void warp(Point to) = 0;
    // The bounds of a display containing p; false when no display does.
    virtual bool display_containing(Point p, Rect* out) = 0;
    virtual Rect main_display() = 0;
    virtual void hide_cursor() = 0;
    virtual void show_cursor() = 0;

    // flags: the action language's modifier bits (cmd 0x100000, shift 0x20000, alt 0x80000,
    // ctrl 0x40000, plus 0x800000 | 0x200000 on arrow keys).
    virtual void post_key(int virtual_key, bool down, std::uint64_t flags) = 0;
    // clicks: the click state (1 single, 2 double, ...).
    virtual void post_mouse_button(MouseButton button, bool down, Point at, int clicks,
                                   std::uint64_t flags) = 0;
    // A pointer motion to `to`; dragging while the left button is held. dx, dy: the motion in
    // whole points.
    virtual void post_mouse_move(Point to, bool dragging, int dx, int dy) = 0;
    // Pixel scroll: positive scrolls up (content moves down), negative scrolls down.
    virtual void post_scroll(int pixels) = 0;
    // Media keys by the action language's type numbers (0 volup, 1 voldown, 2 brightup,
    // 3 brightdown, 7 mute, 16 playpause, 19 next, 20 prev).
    virtual void post_media(int type, bool down) = 0;
    // Types Unicode text (UTF-8) into the focused window.
    virtual void type_text(const char* utf8) = 0;

    // Whether posted input will be accepted.
    virtual bool can_post_events() = 0;
    // Asks the desktop to let this process post input, where the backend itself can ask (the
    // portal's consent dialog). False when the backend has nothing to ask, so the caller opens
    // the desktop's settings instead. Never waits for the answer.
    virtual bool request_permission() { return false; }
};

// The desktop's own commands that an action can ask for by name ("desktop:left"), pressed with
// whatever key the running desktop binds to them.
enum class DesktopCommand { WorkspaceLeft, WorkspaceRight, Overview, AppWindows };
inline constexpr int kDesktopCommandCount = 4;

// The command an action names ("left", "right", "overview", "apps"); false for other names.
bool desktop_command_named(const char* name, DesktopCommand* out);

// The key a desktop that says nothing about its bindings most likely uses: a key action
// ("key:ctrl+alt+left"), or "" when there is no usual key.
const char* default_desktop_shortcut(DesktopCommand command);

class DesktopShortcuts {
public:
    virtual ~DesktopShortcuts() = default;
    // The key action the running desktop binds to the command, or "" when it binds none.
    // Constant work, no allocation: asked on the hot path.
    virtual const char* shortcut(DesktopCommand command) = 0;
};

// An application with a window in the session.
struct RunningApplication {
    std::string id;        // its id, found the way the frontmost application's id is found
    std::int64_t pid = 0;  // the process that says it owns the window, 0 when it does not say
};

class Workspace {
public:
    virtual ~Workspace() = default;
    // Copies the frontmost application's id (NUL-terminated, truncated to fit) and returns true;
    // false when there is none.
    virtual bool frontmost_app(char* out, std::size_t cap) = 0;
    // Runs a command line with the system shell; does not wait for background commands.
    virtual void run_shell(const char* command_line) = 0;
    // The session's application windows, in the window manager's order, one entry per window
    // that names its application: no docks, panels, desktops, splash screens or windows kept
    // off the taskbar. Empty where the backend cannot list windows. Allocates: for the settings
    // window, never for a hot path.
    virtual std::vector<RunningApplication> running_applications() { return {}; }
};

// One contact of a touch frame, as the touch surface reports it. A contact that is not touching
// (a finger hovering, arriving or leaving) is reported but is no finger on the surface. x, y run
// 0..1 with y upward; size grows with area and pressure.
struct Contact {
    bool touching = false;
    float x = 0;
    float y = 0;
    float size = 0;
};

using DeviceHandle = std::uint64_t;  // 0 means "none"

class ContactListener {
public:
    virtual ~ContactListener() = default;
    // A frame of contacts for a started surface. May be called on any thread.
    virtual void on_contacts(DeviceHandle device, const Contact* contacts, int count) = 0;
};

struct TouchDeviceInfo {
    DeviceHandle handle = 0;
    std::uint64_t id = 0;     // stable while the device is present
    std::int32_t product_id = 0;  // 0 when unknown
};

// The touch surfaces of remotes (and any other multitouch devices).
class TouchSource {
public:
    virtual ~TouchSource() = default;
    // Whether touch surfaces can be reached at all on this machine.
    virtual bool available() = 0;
    // Fills out with up to cap devices and returns how many were written.
    virtual int list(TouchDeviceInfo* out, int cap) = 0;
    // Starts delivering frames of the device to listener; returns false when it cannot.
    virtual bool start(DeviceHandle device, ContactListener* listener) = 0;
    virtual void stop(DeviceHandle device) = 0;
    // Runs `on_change` on the main queue whenever surfaces may have come or gone, for sources
    // that notice at once; others leave it to the caller's periodic rescan.
    virtual void set_change_hook(Task on_change) { (void)on_change; }
    // Whether this source runs that hook for every surface that comes or goes, so the caller's
    // periodic rescan is only a safety net and may be slow.
    virtual bool notices_changes() { return false; }
};

class ButtonListener {
public:
    virtual ~ButtonListener() = default;
    virtual void on_button_device_added(DeviceHandle device, std::int32_t product_id) = 0;
    virtual void on_button_device_removed(DeviceHandle device, std::int32_t product_id) = 0;
    // A button of the remote went down or came up. Every press is followed by its release,
    // at the latest just before the device is reported removed.
    virtual void on_button(DeviceHandle device, std::int32_t product_id, RemoteButton button, bool down) = 0;
};

// The remotes' buttons, taken from the system for exclusive use.
class ButtonSource {
public:
    virtual ~ButtonSource() = default;
    // Matches remotes of vendor 76 with these product ids and seizes them. Returns 0 on success,
    // otherwise a platform status code.
    virtual int open(const std::int32_t* product_ids, int count, ButtonListener* listener) = 0;
    // Releases the buttons to the system; returns 0 or a status code.
    virtual int close() = 0;
};

struct VoiceInterfaceInfo {
    DeviceHandle handle = 0;
    std::int32_t product_id = 0;
};

// The remote's vendor interface that takes the voice feature reports.
class VoiceInterfaces {
public:
    virtual ~VoiceInterfaces() = default;
    virtual int list(VoiceInterfaceInfo* out, int cap) = 0;
    // Sends a feature report; returns 0 when the device accepted it, else a status code.
    virtual int set_feature(DeviceHandle device, std::uint8_t report_id, const std::uint8_t* bytes,
                            std::size_t length) = 0;
};

// Whether this login session is the one in front of the seat now. While another user's session
// is in front (a fast user switch) or the greeter has taken the screen, what the microphones
// hear is not ours to type, so voice input waits.
class SessionActivity {
public:
    virtual ~SessionActivity() = default;
    virtual bool active() = 0;
    // Runs on the main thread after active() may have changed; an empty task removes the hook.
    virtual void set_change_hook(Task on_change) = 0;
};

struct Platform {
    Clock* clock = nullptr;
    MainQueue* queue = nullptr;
    Desktop* desktop = nullptr;
    Workspace* workspace = nullptr;
    TouchSource* touch = nullptr;
    ButtonSource* buttons = nullptr;
    VoiceInterfaces* voice = nullptr;
    // The desktop's own shortcuts; nullptr: the usual ones (default_desktop_shortcut).
    DesktopShortcuts* shortcuts = nullptr;
    // Whether our login session is in front; nullptr: taken to be always.
    SessionActivity* session_activity = nullptr;
    // Which desktop backend posts input ("x11", "wlroots", "portal", "none"; nullptr when
    // simulated) and why, in a sentence for the user.
    const char* session = nullptr;
    const char* session_reason = nullptr;
};

// The platform the process runs on. Set once at start-up (tests set a simulated one).
Platform& current();
void install(const Platform& platform);

}  // namespace padlark::platform
