/*
 * Simulates the platform. A virtual-clock queue fires timers, and the desktop, workspace, touch,
 * button and voice fakes stand in for devices. Each observable action becomes an Effect passed to
 * SimPlatform::record, which stamps it with the queue's current time, keeps it when keep_effects
 * is set, and hands it to sink when one is set. install gives platform::install pointers to these
 * members. A driver then advances time with run_until and feeds input through SimTouch::deliver
 * and SimButtons::press.
 */
#include "platform/sim/sim_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace padlark::platform::sim {

// ---- virtual clock and queue ----

void SimQueue::post(Task task) { timers_.add(now_, 0, task); }

// A negative delay is clamped to zero, so a timer never falls due before the current time.
TimerId SimQueue::after(double delay_ms, Task task) { return timers_.add(now_ + std::max(0.0, delay_ms), 0, task); }

TimerId SimQueue::repeat(double first_ms, double interval_ms, double, Task task) {
    // The third argument is ignored. The interval is at least 0.001 ms.
    return timers_.add(now_ + std::max(0.0, first_ms), std::max(interval_ms, 0.001), task);
}

void SimQueue::cancel(TimerId id) { timers_.cancel(id); }

// File descriptors are not watched: the task is dropped and 0 is returned.
TimerId SimQueue::watch_fd(int, Task) { return 0; }

int SimQueue::pending() const { return timers_.live(); }

// Fires every task take_due yields for time t, including tasks added during the loop, and moves
// now_ to each task's due time before calling it. Tasks and the effects they record therefore see
// that time, and now_ never moves backward. For example, from time 0 with timers at 50 and 120,
// run_until(100) fires the first timer at 50 and then leaves now_ at 100.
void SimQueue::run_until(double t) {
    Task task;
    double due = 0;
    while (timers_.take_due(t, &task, &due)) {
        now_ = std::max(now_, due);
        ++fired_;
        task();  // may add or cancel timers
    }
    now_ = std::max(now_, t);
}

// ---- desktop ----

Point SimDesktop::pointer() {
    // Counts queries so a driver can check how often the pointer is read.
    ++pointer_queries;
    return position;
}

// A warp moves the simulated pointer, so later pointer() calls return the new position.
void SimDesktop::warp(Point to) {
    position = to;
    Effect e;
    e.kind = EffectKind::Warp;
    e.at = to;
    owner_.record(e);
}

bool SimDesktop::display_containing(Point p, Rect* out) {
    for (const Rect& r : displays) {
        if (r.contains(p)) {
            // out may be null when the caller only needs to know whether some display contains the
            // point.
            if (out) *out = r;
            return true;
        }
    }
    return false;
}

// The first display in the list counts as the main one. With no displays, an empty Rect is
// returned.
Rect SimDesktop::main_display() { return displays.empty() ? Rect{} : displays.front(); }

void SimDesktop::hide_cursor() {
    Effect e;
    e.kind = EffectKind::CursorHide;
    owner_.record(e);
}

void SimDesktop::show_cursor() {
    Effect e;
    e.kind = EffectKind::CursorShow;
    owner_.record(e);
}

void SimDesktop::post_key(int virtual_key, bool down, std::uint64_t flags) {
    Effect e;
    e.kind = EffectKind::Key;
    e.code = virtual_key;
    e.down = down;
    e.flags = flags;
    owner_.record(e);
}

void SimDesktop::post_mouse_button(MouseButton button, bool down, Point at, int clicks, std::uint64_t flags) {
    position = at;  // a posted click happens where the pointer is
    Effect e;
    e.kind = EffectKind::MouseButton;
    e.button = button;
    e.down = down;
    e.at = at;
    e.clicks = clicks;
    e.flags = flags;
    owner_.record(e);
}

void SimDesktop::post_mouse_move(Point to, bool dragging, int dx, int dy) {
    position = to;
    Effect e;
    e.kind = EffectKind::MouseMove;
    e.at = to;
    e.dragging = dragging;
    e.dx = dx;
    e.dy = dy;
    owner_.record(e);
}

void SimDesktop::post_scroll(int pixels) {
    Effect e;
    e.kind = EffectKind::Scroll;
    e.code = pixels;
    owner_.record(e);
}

void SimDesktop::post_media(int type, bool down) {
    Effect e;
    e.kind = EffectKind::Media;
    e.code = type;
    e.down = down;
    owner_.record(e);
}

void SimDesktop::type_text(const char* utf8) {
    Effect e;
    e.kind = EffectKind::TypeText;
    // A null string is recorded as empty text, and longer text is cut to fit the 256-byte buffer.
    std::snprintf(e.text, sizeof e.text, "%s", utf8 ? utf8 : "");
    owner_.record(e);
}

// ---- workspace ----

bool SimWorkspace::frontmost_app(char* out, std::size_t cap) {
    ++front_queries;
    // With no frontmost app set, or no room for output, false is returned and out is left
    // unchanged.
    if (front.empty() || cap == 0) return false;
    std::snprintf(out, cap, "%s", front.c_str());
    return true;
}

void SimWorkspace::run_shell(const char* command_line) {
    Effect e;
    e.kind = EffectKind::Shell;
    std::snprintf(e.text, sizeof e.text, "%s", command_line ? command_line : "");
    owner_.record(e);
}

// ---- touch surfaces ----

int SimTouch::list(TouchDeviceInfo* out, int cap) {
    int n = 0;
    for (const Device& d : devices_) {
        if (n >= cap) break;
        out[n++] = d.info;
    }
    return n;
}

// Binds the listener to the device whose handle matches; an unknown handle returns false.
bool SimTouch::start(DeviceHandle device, ContactListener* listener) {
    for (Device& d : devices_) {
        if (d.info.handle == device) {
            d.listener = listener;
            return true;
        }
    }
    return false;
}

void SimTouch::stop(DeviceHandle device) {
    for (Device& d : devices_)
        if (d.info.handle == device) d.listener = nullptr;
}

// Detaching first means that re-attaching an id replaces the old device and drops its listener, so
// start must be called again.
void SimTouch::attach(std::uint64_t id, std::int32_t product_id) {
    detach(id);
    Device d;
    d.info.handle = id;  // handles and ids coincide in the simulation
    d.info.id = id;
    d.info.product_id = product_id;
    devices_.push_back(d);
}

void SimTouch::detach(std::uint64_t id) {
    devices_.erase(std::remove_if(devices_.begin(), devices_.end(), [id](const Device& d) { return d.info.id == id; }),
                   devices_.end());
}

// Returns false when no device has this id or the device has not been started, so the contacts are
// dropped.
bool SimTouch::deliver(std::uint64_t id, const Contact* contacts, int count) {
    for (Device& d : devices_) {
        if (d.info.id == id && d.listener) {
            d.listener->on_contacts(d.info.handle, contacts, count);
            return true;
        }
    }
    return false;
}

// ---- buttons ----

int SimButtons::open(const std::int32_t* product_ids, int count, ButtonListener* listener) {
    // The product list and the listener are stored even when open_status makes the open fail. In
    // that case is_open stays false and nothing is announced. A negative count is treated as 0.
    ++opens;
    matched.assign(product_ids, product_ids + std::max(count, 0));
    listener_ = listener;
    if (open_status != 0) return open_status;
    is_open = true;
    // Opening announces the interfaces that are already there.
    for (std::int32_t pid : attached_)
        if (matches(pid) && listener_) listener_->on_button_device_added(static_cast<DeviceHandle>(pid), pid);
    return 0;
}

int SimButtons::close() {
    ++closes;
    is_open = false;
    return 0;
}

bool SimButtons::matches(std::int32_t product_id) const {
    return std::find(matched.begin(), matched.end(), product_id) != matched.end();
}

void SimButtons::attach(std::int32_t product_id) {
    // Attaching while the fake is closed only records the device. It is announced at the next
    // successful open if it matches.
    attached_.push_back(product_id);
    if (is_open && matches(product_id) && listener_)
        listener_->on_button_device_added(static_cast<DeviceHandle>(product_id), product_id);
}

// Removes one occurrence, and announces the removal only while the fake is open and the product
// matches.
void SimButtons::detach(std::int32_t product_id) {
    auto it = std::find(attached_.begin(), attached_.end(), product_id);
    if (it == attached_.end()) return;
    attached_.erase(it);
    if (is_open && matches(product_id) && listener_)
        listener_->on_button_device_removed(static_cast<DeviceHandle>(product_id), product_id);
}

// A press is delivered only when all four conditions hold: the fake is open, a listener is set,
// the product matches and the device is attached.
bool SimButtons::reaches(std::int32_t product_id) const {
    return is_open && listener_ && matches(product_id) &&
           std::find(attached_.begin(), attached_.end(), product_id) != attached_.end();
}

bool SimButtons::press(std::int32_t product_id, RemoteButton button, bool down) {
    if (!reaches(product_id)) return false;
    listener_->on_button(static_cast<DeviceHandle>(product_id), product_id, button, down);
    return true;
}

// ---- voice interfaces ----

int SimVoice::list(VoiceInterfaceInfo* out, int cap) {
    int n = 0;
    for (const Iface& i : ifaces_) {
        if (n >= cap) break;
        out[n++] = i.info;
    }
    return n;
}

// Uses the first interface with this handle. The bytes are recorded as text like "af,00", stopping
// before the text buffer would overflow, and the interface's configured status is returned. An
// unknown handle returns -1.
int SimVoice::set_feature(DeviceHandle device, std::uint8_t report_id, const std::uint8_t* bytes,
                          std::size_t length) {
    for (const Iface& i : ifaces_) {
        if (i.info.handle != device) continue;
        Effect e;
        e.kind = EffectKind::Feature;
        e.product_id = i.info.product_id;
        e.code = report_id;
        std::size_t used = 0;
        for (std::size_t k = 0; k < length && used + 4 < sizeof e.text; ++k)
            used += static_cast<std::size_t>(
                std::snprintf(e.text + used, sizeof e.text - used, k ? ",%02x" : "%02x", bytes[k]));
        e.clicks = i.status;
        owner_.record(e);
        return i.status;
    }
    return -1;
}

void SimVoice::add(std::int32_t product_id, int status) {
    Iface i;
    // Handles count up from 0x10001 in the order interfaces are added.
    i.info.handle = 0x10000 + ifaces_.size() + 1;
    i.info.product_id = product_id;
    i.status = status;
    ifaces_.push_back(i);
}

// ---- the whole platform ----

SimPlatform::SimPlatform() { effects.reserve(4096); }

// Points every platform service at this object's members, so the object must outlive any use of
// the installed platform.
void SimPlatform::install() {
    Platform p;
    p.clock = &queue;
    p.queue = &queue;
    p.desktop = &desktop;
    p.workspace = &workspace;
    p.touch = &touch;
    p.buttons = &buttons;
    p.voice = &voice;
    p.session_activity = &session_activity;
    platform::install(p);
}

void SimPlatform::record(Effect effect) {
    // Overwrites any time the caller set with the queue's current virtual time.
    effect.t = queue.now();
    if (keep_effects) effects.push_back(effect);
    if (sink) sink(effect);
}

// Starts at index from, so a driver can ask only for effects recorded after a mark. A from past
// the end gives an empty list.
std::vector<std::string> SimPlatform::lines(std::size_t from) const {
    std::vector<std::string> out;
    for (std::size_t i = from; i < effects.size(); ++i) out.push_back(describe(effects[i]));
    return out;
}

}  // namespace padlark::platform::sim
