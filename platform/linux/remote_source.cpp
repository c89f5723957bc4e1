#include "platform/linux/remote_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "platform/hid_usage.h"
#include "platform/linux/node_lookup.h"
#include "platform/remote_table.h"

namespace padlark::platform::linux_os {

RemoteSource::RemoteSource(DeviceDirectory& directory, EvdevAccess& evdev, HidrawAccess& hidraw, MainQueue& queue,
                           DeviceHandle first_handle)
    : directory_(directory), evdev_(evdev), hidraw_(hidraw), queue_(queue), first_handle_(first_handle),
      next_handle_(first_handle) {
    const int fd = directory_.monitor_fd();
    if (fd >= 0) monitor_watch_ = queue_.watch_fd(fd, Task{on_monitor, this, 0});
    refresh();
}

RemoteSource::~RemoteSource() {
    if (monitor_watch_) queue_.cancel(monitor_watch_);
    for (Node& n : nodes_) {
        if (!n.used) continue;
        if (n.info.kind == NodeKind::Input) {
            n.listener = nullptr;
            n.buttons_on = false;
            maybe_close(n);
            continue;
        }
        if (n.watch) queue_.cancel(n.watch);
        if (n.fd >= 0) hidraw_.close(n.fd);
    }
}

// ---- looking nodes up ----

RemoteSource::Node* RemoteSource::find(DeviceHandle handle) { return node_by_handle(nodes_, handle); }

const RemoteSource::Node* RemoteSource::find(DeviceHandle handle) const {
    return const_cast<RemoteSource*>(this)->find(handle);
}

RemoteSource::Node* RemoteSource::find_devnum(NodeKind kind, std::uint64_t devnum) {
    for (Node& n : nodes_)
        if (n.used && n.info.kind == kind && n.info.devnum == devnum) return &n;
    return nullptr;
}

DeviceHandle RemoteSource::handle_of(std::uint64_t devnum) const {
    const Node* n = node_by_devnum(const_cast<RemoteSource*>(this)->nodes_, devnum);
    return n ? n->handle : 0;
}

bool RemoteSource::is_open(DeviceHandle handle) const {
    const Node* n = find(handle);
    return n && n->fd >= 0;
}

bool RemoteSource::is_grabbed(DeviceHandle handle) const {
    const Node* n = find(handle);
    return n && n->grabbed;
}

const ReportCounts* RemoteSource::counts(DeviceHandle handle) const {
    const Node* n = find(handle);
    return n && n->info.kind == NodeKind::Hidraw ? &n->reports.counts() : nullptr;
}

bool RemoteSource::matches(std::int32_t product) const {
    for (int i = 0; i < product_count_; ++i)
        if (products_[i] == product) return true;
    return false;
}

bool RemoteSource::has_surface(const Node& n) const {
    return n.info.kind == NodeKind::Input ? n.info.multitouch : n.hid_touch;
}

bool RemoteSource::touching(const Node& n) const {
    return n.info.kind == NodeKind::Input ? n.touch.touching() : n.reports.touching();
}

const Contact* RemoteSource::contacts(const Node& n) const {
    return n.info.kind == NodeKind::Input ? n.touch.contacts() : n.reports.contacts();
}

bool RemoteSource::evdev_has(std::int32_t product, bool NodeInfo::*what) const {
    for (const Node& n : nodes_)
        if (n.used && n.info.kind == NodeKind::Input && n.info.product == product && n.info.*what) return true;
    return false;
}

// The kernel's own decoding wins where it has one: a remote whose surface has an evdev
// multitouch node is read there and its hidraw surface is not offered; its buttons come from
// hidraw's bit field only while no evdev node carries its keys.
bool RemoteSource::serves_touch(const Node& n) const {
    if (!has_surface(n)) return false;
    return n.info.kind == NodeKind::Input || !evdev_has(n.info.product, &NodeInfo::multitouch);
}

bool RemoteSource::serves_buttons(const Node& n) const {
    return n.info.kind == NodeKind::Input || !evdev_has(n.info.product, &NodeInfo::keys);
}

bool RemoteSource::wants_buttons(const Node& n) const {
    if (!buttons_open_ || !matches(n.info.product)) return false;
    return n.info.kind == NodeKind::Hidraw || n.info.keys;
}

// ---- the directory ----

void RemoteSource::refresh() {
    const bool input_changed = refresh_kind(NodeKind::Input);
    const bool hidraw_changed = refresh_kind(NodeKind::Hidraw);
    if (input_changed || hidraw_changed) touch_hook_();
}

// Takes in the present nodes of one kind; true when a surface came or went.
bool RemoteSource::refresh_kind(NodeKind kind) {
    NodeInfo present[kMaxNodes];
    const int count = directory_.list(kind, kVendor, present, kMaxNodes);
    bool changed = false;
    for (Node& n : nodes_) {
        if (!n.used || n.info.kind != kind) continue;
        bool found = false;
        for (int i = 0; i < count && !found; ++i) found = present[i].devnum == n.info.devnum;
        if (found) continue;
        changed = has_surface(n) || changed;
        remove_node(n);
    }
    for (int i = 0; i < count; ++i) {
        if (find_devnum(kind, present[i].devnum)) continue;
        changed = add_node(present[i]) || changed;
    }
    return changed;
}

void RemoteSource::process_changes() {
    NodeChange change;
    bool changed = false, hidraw_changed = false;
    while (directory_.next_change(&change)) {
        if (change.node.kind != NodeKind::Input) {
            hidraw_changed = true;
            continue;
        }
        Node* existing = find_devnum(NodeKind::Input, change.node.devnum);
        if (change.action == NodeAction::Removed) {
            if (!existing) continue;
            changed = has_surface(*existing) || changed;
            remove_node(*existing);
        } else {
            // Already known: enumerated while its arrival was still on its way. (A node that went
            // away unseen fails its next read and is removed then.)
            if (change.node.vendor != kVendor || existing) continue;
            changed = add_node(change.node) || changed;
        }
    }
    // A hidraw node is opened as soon as it is found, and one that could not be opened is tried
    // again: read the directory's hidraw nodes as a whole.
    if (hidraw_changed) changed = refresh_kind(NodeKind::Hidraw) || changed;
    if (changed) touch_hook_();
}

void RemoteSource::on_monitor(void* self, std::uint64_t) { static_cast<RemoteSource*>(self)->process_changes(); }

// Adds a node; true when it brings a surface.
bool RemoteSource::add_node(const NodeInfo& info) {
    Node* slot = nullptr;
    for (Node& n : nodes_) {
        if (!n.used) {
            slot = &n;
            break;
        }
    }
    if (!slot) return false;  // this many remote nodes at once: the rest wait for a free place
    if (info.kind == NodeKind::Hidraw) return add_hidraw(*slot, info);
    *slot = Node{};
    slot->used = true;
    slot->info = info;
    slot->handle = next_handle_++;
    if (wants_buttons(*slot)) take_buttons(*slot);
    return info.multitouch;
}

bool RemoteSource::add_hidraw(Node& slot, const NodeInfo& info) {
    const RemoteModel* model = remote_table().find(info.product);
    if (!model || (model->layout == TouchLayout::NoTouch && model->buttons.empty())) return false;
    const int fd = hidraw_.open(info);
    if (fd < 0) {
        std::fprintf(stderr, "padlark: couldn't open %s of remote %d: %s\n", info.devnode, info.product,
                     std::strerror(-fd));
        return false;  // tried again at the next refresh
    }
    slot = Node{};
    slot.used = true;
    slot.info = info;
    slot.handle = next_handle_++;
    slot.fd = fd;
    slot.reports.reset(*model);
    std::uint8_t descriptor[4096];
    const int length = hidraw_.report_descriptor(fd, descriptor, sizeof descriptor);
    if (length > 0) {
        InputReport inputs[32];
        const int count = input_reports(descriptor, static_cast<std::size_t>(length), inputs, 32);
        slot.reports.declare_inputs(inputs, std::min(count, 32));
    }
    slot.hid_touch = model->layout != TouchLayout::NoTouch;
    for (const auto& report : model->enable_reports) {
        const int status = hidraw_.set_feature(fd, report.data(), report.size());
        if (status != 0)
            std::fprintf(stderr, "padlark: remote %d refused its enable report: %s\n", info.product,
                         std::strerror(status));
    }
    slot.watch = queue_.watch_fd(fd, Task{on_readable, this, slot.handle});
    if (wants_buttons(slot)) take_buttons(slot);
    return slot.hid_touch;
}

void RemoteSource::remove_node(Node& n) {
    const DeviceHandle handle = n.handle;
    if (n.listener && touching(n)) {
        if (n.info.kind == NodeKind::Input)
            n.touch.lift_all();
        else
            n.reports.lift_all();
        n.listener->on_contacts(handle, contacts(n), 0);
    }
    if (find(handle) && n.buttons_on) {
        release_buttons(n);
        if (find(handle) && n.buttons_on && button_listener_) {
            n.buttons_on = false;
            button_listener_->on_button_device_removed(handle, n.info.product);
        }
    }
    if (!find(handle)) return;  // a listener already took it away
    n.listener = nullptr;
    n.buttons_on = false;
    if (n.info.kind == NodeKind::Input) {
        maybe_close(n);
    } else {
        if (n.watch) queue_.cancel(n.watch);
        if (n.fd >= 0) hidraw_.close(n.fd);
    }
    n = Node{};
}

// Releases every button of the node that is down.
void RemoteSource::release_buttons(Node& n) {
    if (n.info.kind == NodeKind::Hidraw) {
        deliver_bits(n, 0);
        return;
    }
    const DeviceHandle handle = n.handle;
    ButtonChange releases[16];
    const int count = n.keys.release_all(releases, 16);
    for (int i = 0; i < count && find(handle); ++i) deliver_key(n, releases[i]);
}

// ---- opening and grabbing evdev nodes ----

int RemoteSource::ensure_open(Node& n) {
    if (n.fd >= 0) return 0;
    EvdevCaps caps;
    const int fd = evdev_.open(n.info, &caps);
    if (fd < 0) return -fd;
    n.fd = fd;
    n.caps = caps;
    n.touch.reset(caps);
    // A finger may already rest on the surface: start from the device's state, not from nothing.
    SlotSnapshot present;
    if (caps.slots > 0 && evdev_.read_slots(fd, caps, &present)) n.touch.resync(&present);
    n.keys = ButtonDecoder{};
    n.grabbed = false;
    n.watch = queue_.watch_fd(fd, Task{on_readable, this, n.handle});
    return 0;
}

void RemoteSource::maybe_close(Node& n) {
    if (n.listener || n.buttons_on) return;
    if (n.fd < 0) return;
    if (n.watch) queue_.cancel(n.watch);
    n.watch = 0;
    if (n.grabbed) evdev_.grab(n.fd, false);
    n.grabbed = false;
    evdev_.close(n.fd);
    n.fd = -1;
}

int RemoteSource::update_grab(Node& n) {
    if (n.fd < 0) return 0;
    // Buttons are taken from the system. So is a surface that has no buttons on its node,
    // so the desktop's own touchpad driver does not move the pointer as well; a node that
    // carries both follows its buttons, which a disabled engine gives back.
    const bool want = n.buttons_on || (n.listener && !n.info.keys);
    if (want == n.grabbed) return 0;
    const int status = evdev_.grab(n.fd, want);
    if (status == 0) n.grabbed = want;
    return status;
}

int RemoteSource::take_buttons(Node& n) {
    if (n.buttons_on) return 0;
    if (n.info.kind == NodeKind::Hidraw) {
        n.buttons_on = true;
        n.delivered_buttons = 0;
        n.passed_buttons = 0;
        n.queued_buttons = 0;
    } else {
        int status = ensure_open(n);
        if (status == 0) {
            n.buttons_on = true;
            status = update_grab(n);
            if (status != 0) n.buttons_on = false;
        }
        if (status != 0) {
            std::fprintf(stderr, "padlark: couldn't take the buttons of remote %d (%s): %s\n", n.info.product,
                         n.info.devnode, std::strerror(status));
            maybe_close(n);
            return status;
        }
    }
    if (button_listener_) button_listener_->on_button_device_added(n.handle, n.info.product);
    return 0;
}

// ---- TouchSource ----

int RemoteSource::list(TouchDeviceInfo* out, int cap) {
    refresh();
    int written = 0;
    for (const Node& n : nodes_) {
        if (!n.used || !serves_touch(n) || written >= cap || !out) continue;
        out[written].handle = n.handle;
        out[written].id = n.handle;
        out[written].product_id = n.info.product;
        ++written;
    }
    return written;
}

bool RemoteSource::start(DeviceHandle device, ContactListener* listener) {
    Node* n = find(device);
    if (!n || !has_surface(*n) || !listener) return false;
    if (n->info.kind == NodeKind::Hidraw) {
        n->listener = listener;
        return true;
    }
    const int status = ensure_open(*n);
    if (status != 0) {
        std::fprintf(stderr, "padlark: couldn't open the touch surface of remote %d (%s): %s\n", n->info.product,
                     n->info.devnode, std::strerror(status));
        return false;
    }
    if (n->caps.slots <= 0) {
        maybe_close(*n);
        return false;
    }
    n->listener = listener;
    if (update_grab(*n) != 0)
        std::fprintf(stderr, "padlark: the touch surface of remote %d is shared with the desktop\n", n->info.product);
    return true;
}

void RemoteSource::stop(DeviceHandle device) {
    Node* n = find(device);
    if (!n || !n->listener) return;
    n->listener = nullptr;
    if (n->info.kind == NodeKind::Hidraw) return;
    update_grab(*n);
    maybe_close(*n);
}

// ---- ButtonSource ----

int RemoteSource::open(const std::int32_t* product_ids, int count, ButtonListener* listener) {
    product_count_ = 0;
    for (int i = 0; i < count && product_ids && product_count_ < kMaxProducts; ++i)
        products_[product_count_++] = product_ids[i];
    button_listener_ = listener;
    buttons_open_ = true;
    refresh();
    int status = 0;
    for (Node& n : nodes_) {
        if (!n.used || n.buttons_on || !wants_buttons(n)) continue;
        const int s = take_buttons(n);
        if (s != 0 && status == 0) status = s;
    }
    return status;
}

int RemoteSource::close() {
    int status = 0;
    for (Node& n : nodes_) {
        if (!n.used || !n.buttons_on) continue;
        if (n.info.kind == NodeKind::Hidraw) {
            deliver_bits(n, 0);
            n.buttons_on = false;
            n.passed_buttons = 0;
            n.queued_buttons = 0;
            continue;
        }
        n.buttons_on = false;
        const int s = update_grab(n);
        if (s != 0 && status == 0) status = s;
        maybe_close(n);
    }
    buttons_open_ = false;
    return status;
}

// ---- reading ----

void RemoteSource::on_readable(void* self, std::uint64_t handle) {
    auto* source = static_cast<RemoteSource*>(self);
    Node* n = source->find(handle);
    if (!n) return;
    if (n->info.kind == NodeKind::Input)
        source->read_evdev(*n);
    else
        source->read_hidraw(*n);
}

// The device is gone (ENODEV, or the end of a recording). Its directory removal may follow; it
// will find nothing left to do.
void RemoteSource::gone(Node& n) {
    const bool had_surface = has_surface(n);
    remove_node(n);
    if (had_surface) touch_hook_();
}

bool RemoteSource::still(const Node& n, DeviceHandle handle, int fd) const {
    return n.used && n.handle == handle && n.fd == fd;
}

// One frame for each packet the device sends, and none of our own. evdev passes on only
// packets that change something, so a finger resting on a surface that stamps every packet
// (MSC_TIMESTAMP) keeps arriving, while on one that does not it goes quiet; either way the
// engine's watchdog alone decides that a quiet touch has ended.
void RemoteSource::deliver_frame(Node& n) {
    if (!n.listener) return;
    n.listener->on_contacts(n.handle, n.touch.contacts(), n.touch.count());
}

void RemoteSource::deliver_key(Node& n, const ButtonChange& change) {
    if (!n.buttons_on || !button_listener_) return;
    button_listener_->on_button(n.handle, n.info.product, change.button, change.down);
}

void RemoteSource::read_evdev(Node& n) {
    const DeviceHandle handle = n.handle;
    const int fd = n.fd;
    input_event events[kReadBatch];
    for (;;) {
        const ssize_t got = ::read(fd, events, sizeof events);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;
        if (got <= 0) return gone(n);
        const int count = static_cast<int>(static_cast<std::size_t>(got) / sizeof(input_event));
        for (int i = 0; i < count; ++i) {
            const input_event& e = events[i];
            if (n.caps.slots > 0) {
                switch (n.touch.feed(e)) {
                    case TouchDecoder::Result::Frame: deliver_frame(n); break;
                    case TouchDecoder::Result::NeedsResync: {
                        SlotSnapshot snapshot;
                        const bool ok = evdev_.read_slots(fd, n.caps, &snapshot);
                        n.touch.resync(ok ? &snapshot : nullptr);
                        deliver_frame(n);
                        break;
                    }
                    case TouchDecoder::Result::Nothing: break;
                }
                if (!still(n, handle, fd)) return;
            }
            ButtonChange change;
            switch (n.keys.feed(e, &change)) {
                case ButtonDecoder::Result::Button: deliver_key(n, change); break;
                case ButtonDecoder::Result::Unmapped:
                    if (n.buttons_on) {
                        const std::uint32_t usage = n.keys.unmapped_usage();
                        log_unmapped_usage(n.info.product, usage >> 16, usage & 0xFFFF);
                    }
                    break;
                case ButtonDecoder::Result::NeedsResync: {
                    std::uint8_t keys[ButtonDecoder::kKeyBytes];
                    const bool ok = evdev_.read_keys(fd, keys, sizeof keys);
                    ButtonChange releases[16];
                    const int released = n.keys.resync(ok ? keys : nullptr, releases, 16);
                    for (int k = 0; k < released && still(n, handle, fd); ++k) deliver_key(n, releases[k]);
                    break;
                }
                case ButtonDecoder::Result::Nothing: break;
            }
            if (!still(n, handle, fd)) return;
        }
        if (static_cast<std::size_t>(got) < sizeof events) return;  // drained
    }
}

void RemoteSource::read_hidraw(Node& n) {
    const DeviceHandle handle = n.handle;
    std::uint8_t report[kMaxReport];
    // hidraw hands over one report per read; a few per wake-up keep one busy remote from
    // holding the queue.
    for (int i = 0; i < 32; ++i) {
        const ssize_t got = ::read(n.fd, report, sizeof report);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;
        if (got <= 0) return gone(n);
        feed(handle, report, static_cast<std::size_t>(got));
        if (!find(handle)) return;
    }
}

void RemoteSource::feed(DeviceHandle handle, const std::uint8_t* report, std::size_t length) {
    Node* n = find(handle);
    if (!n || n->info.kind != NodeKind::Hidraw) return;
    const HidReportDecoder::Result r = n->reports.feed(report, length);
    const bool framed = r.frame && n->listener;
    if (framed) n->listener->on_contacts(n->handle, n->reports.contacts(), n->reports.count());
    if (!r.buttons || !find(handle) || !n->buttons_on) return;
    const std::uint32_t bits = n->reports.buttons();
    const bool changed = bits != n->passed_buttons;
    n->passed_buttons = bits;
    if ((!framed || !changed) && n->queued_buttons == 0) {
        deliver_bits(*n, bits);
        return;
    }
    // A change behind the frame just handed over (or behind changes already waiting): the bits
    // travel with the task, since later reports may change the decoder's before it runs. Handles
    // count up from first_handle_, so their low 32 bits name the node while it exists.
    ++n->queued_buttons;
    const std::uint64_t arg = (static_cast<std::uint64_t>(handle & 0xFFFFFFFFu) << 32) | bits;
    queue_.post(Task{on_buttons_due, this, arg});
}

void RemoteSource::on_buttons_due(void* self, std::uint64_t handle_and_bits) {
    auto* source = static_cast<RemoteSource*>(self);
    const std::uint64_t low = handle_and_bits >> 32;
    for (Node& n : source->nodes_) {
        if (!n.used || (n.handle & 0xFFFFFFFFu) != low) continue;
        if (n.queued_buttons <= 0 || !n.buttons_on) return;  // closed meanwhile: dropped with the rest
        --n.queued_buttons;
        source->deliver_bits(n, static_cast<std::uint32_t>(handle_and_bits & 0xFFFFFFFFu));
        return;
    }
}

// A hidraw node's button bits as they now are: a press or release for each that changed.
void RemoteSource::deliver_bits(Node& n, std::uint32_t bits) {
    const DeviceHandle handle = n.handle;
    const std::int32_t product = n.info.product;
    const RemoteModel* model = remote_table().find(product);
    if (!model || !button_listener_) {
        n.delivered_buttons = bits;
        return;
    }
    // Presses an evdev node carries are left to it; releases of what was delivered here
    // always go out, so nothing stays down.
    const std::uint32_t before = n.delivered_buttons;
    const std::uint32_t after = serves_buttons(n) ? bits : (bits & before);
    for (const ButtonBit& b : model->buttons) {
        const bool was = (before & b.mask) != 0, is = (after & b.mask) != 0;
        if (was == is) continue;
        button_listener_->on_button(handle, product, b.button, is);
        if (!find(handle)) return;
    }
    n.delivered_buttons = after;
}

}  // namespace padlark::platform::linux_os
