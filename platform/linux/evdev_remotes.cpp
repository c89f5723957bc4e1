/*
 * Manages the vendor's evdev input nodes, serving both touch surfaces and remote buttons. The node
 * table is filled by refresh, which matches a full listing by device number, and by
 * process_changes, which handles monitor events. A node is opened only when a touch listener
 * (start) or the button source (open) wants it, and maybe_close closes it once neither does. When
 * a descriptor becomes readable, read_node passes its events to TouchDecoder and ButtonDecoder and
 * delivers frames and buttons. Listeners may remove the node during a callback, so after each
 * delivery the code checks the node again with still or find before touching it.
 */
#include "platform/linux/evdev_remotes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "platform/hid_usage.h"
#include "platform/linux/node_lookup.h"

namespace padlark::platform::linux_os {

// The monitor is watched before the first refresh, and the task's argument is unused.
EvdevRemotes::EvdevRemotes(DeviceDirectory& directory, EvdevAccess& access, MainQueue& queue)
    : directory_(directory), access_(access), queue_(queue) {
    const int fd = directory_.monitor_fd();
    if (fd >= 0) monitor_watch_ = queue_.watch_fd(fd, Task{on_monitor, this, 0});
    refresh();
}

// Clearing listener and buttons_on lets maybe_close close every open node; no listener is called.
EvdevRemotes::~EvdevRemotes() {
    if (monitor_watch_) queue_.cancel(monitor_watch_);
    for (Node& n : nodes_) {
        if (!n.used) continue;
        n.listener = nullptr;
        n.buttons_on = false;
        maybe_close(n);
    }
}

EvdevRemotes::Node* EvdevRemotes::find(DeviceHandle handle) { return node_by_handle(nodes_, handle); }

// Reuses the non-const lookup through const_cast.
const EvdevRemotes::Node* EvdevRemotes::find(DeviceHandle handle) const {
    return const_cast<EvdevRemotes*>(this)->find(handle);
}

EvdevRemotes::Node* EvdevRemotes::find_devnum(std::uint64_t devnum) { return node_by_devnum(nodes_, devnum); }

// Returns 0 when no node has that device number.
DeviceHandle EvdevRemotes::handle_of(std::uint64_t devnum) const {
    const Node* n = const_cast<EvdevRemotes*>(this)->find_devnum(devnum);
    return n ? n->handle : 0;
}

bool EvdevRemotes::is_open(DeviceHandle handle) const {
    const Node* n = find(handle);
    return n && n->fd >= 0;
}

bool EvdevRemotes::is_grabbed(DeviceHandle handle) const {
    const Node* n = find(handle);
    return n && n->grabbed;
}

bool EvdevRemotes::matches(std::int32_t product) const {
    for (int i = 0; i < product_count_; ++i)
        if (products_[i] == product) return true;
    return false;
}

// Buttons are taken only while open is in effect, from nodes with keys whose product is in the
// list given to open.
bool EvdevRemotes::wants_buttons(const Node& n) const {
    return buttons_open_ && n.info.keys && matches(n.info.product);
}

bool EvdevRemotes::has_touch(std::int32_t product) const {
    for (const Node& n : nodes_)
        if (n.used && n.info.product == product && n.info.multitouch) return true;
    return false;
}

bool EvdevRemotes::has_keys(std::int32_t product) const {
    for (const Node& n : nodes_)
        if (n.used && n.info.product == product && n.info.keys) return true;
    return false;
}

// ---- the directory ----

bool EvdevRemotes::available() { return directory_.available(); }

// Known nodes missing from the listing are removed first, then listed nodes not yet known are
// added; both are matched by devnum. At most kMaxNodes nodes are listed, and the touch hook runs
// once if a touch node came or went.
void EvdevRemotes::refresh() {
    NodeInfo present[kMaxNodes];
    const int count = directory_.list(NodeKind::Input, kVendor, present, kMaxNodes);
    bool touch_changed = false;
    for (Node& n : nodes_) {
        if (!n.used) continue;
        bool found = false;
        for (int i = 0; i < count && !found; ++i) found = present[i].devnum == n.info.devnum;
        if (found) continue;
        touch_changed = touch_changed || n.info.multitouch;
        remove_node(n);
    }
    for (int i = 0; i < count; ++i) {
        if (find_devnum(present[i].devnum)) continue;
        touch_changed = touch_changed || present[i].multitouch;
        add_node(present[i]);
    }
    if (touch_changed) notify_touch_change();
}

// Drains every pending change. Hidraw changes are only passed on, with a single hidraw_hook_ call
// at the end. Removals of unknown nodes are ignored.
void EvdevRemotes::process_changes() {
    NodeChange change;
    bool touch_changed = false, hidraw_changed = false;
    while (directory_.next_change(&change)) {
        if (change.node.kind != NodeKind::Input) {
            hidraw_changed = true;
            continue;
        }
        Node* existing = find_devnum(change.node.devnum);
        if (change.action == NodeAction::Removed) {
            if (!existing) continue;
            touch_changed = touch_changed || existing->info.multitouch;
            remove_node(*existing);
        } else {
            // Already known: enumerated while its arrival was still on its way. (A node that went
            // away unseen fails its next read and is removed then.)
            if (change.node.vendor != kVendor || existing) continue;
            touch_changed = touch_changed || change.node.multitouch;
            add_node(change.node);
        }
    }
    if (touch_changed) notify_touch_change();
    if (hidraw_changed) hidraw_hook_();
}

void EvdevRemotes::on_monitor(void* self, std::uint64_t) { static_cast<EvdevRemotes*>(self)->process_changes(); }

void EvdevRemotes::notify_touch_change() { touch_hook_(); }

// Every added node gets a new handle from next_handle_, so a handle kept from a removed node finds
// nothing. Buttons are taken at once if open is in effect.
void EvdevRemotes::add_node(const NodeInfo& info) {
    Node* slot = nullptr;
    for (Node& n : nodes_) {
        if (!n.used) {
            slot = &n;
            break;
        }
    }
    if (!slot) return;  // sixteen remote nodes at once: the rest wait for a free place
    *slot = Node{};
    slot->used = true;
    slot->info = info;
    slot->handle = next_handle_++;
    if (wants_buttons(*slot)) take_buttons(*slot);
}

void EvdevRemotes::remove_node(Node& n) {
    const DeviceHandle handle = n.handle;
    // A surface being touched gets a final frame with every contact lifted and a count of 0.
    if (n.listener && n.touch.touching()) {
        n.touch.lift_all();
        ContactListener* listener = n.listener;
        listener->on_contacts(handle, n.touch.contacts(), 0);
    }
    if (n.buttons_on) {
        ButtonChange releases[16];
        const int count = n.buttons.release_all(releases, 16);
        // Each delivery may lead a listener to remove this node, so the loop stops as soon as the
        // handle is gone.
        for (int i = 0; i < count && find(handle); ++i) deliver_button(n, releases[i]);
        if (find(handle) && n.buttons_on && button_listener_) {
            n.buttons_on = false;
            button_listener_->on_button_device_removed(handle, n.info.product);
        }
    }
    if (!find(handle)) return;  // a listener already took it away
    n.listener = nullptr;
    n.buttons_on = false;
    maybe_close(n);
    // Clears the slot, which frees it for add_node.
    n = Node{};
}

// ---- opening, grabbing ----

int EvdevRemotes::ensure_open(Node& n) {
    // Returns a positive errno on failure. The watch carries the handle rather than the node, so
    // on_readable looks the node up again.
    if (n.fd >= 0) return 0;
    EvdevCaps caps;
    const int fd = access_.open(n.info, &caps);
    if (fd < 0) return -fd;
    n.fd = fd;
    n.caps = caps;
    n.touch.reset(caps);
    // A finger may already rest on the surface: start from the device's state, not from nothing.
    SlotSnapshot present;
    if (caps.slots > 0 && access_.read_slots(fd, caps, &present)) n.touch.resync(&present);
    // A fresh button decoder ensures no press from an earlier opening is waiting for its release.
    n.buttons = ButtonDecoder{};
    n.grabbed = false;
    n.watch = queue_.watch_fd(fd, Task{on_readable, this, n.handle});
    return 0;
}

void EvdevRemotes::maybe_close(Node& n) {
    // The node stays open while either a touch listener or the buttons still use it.
    if (n.listener || n.buttons_on) return;
    if (n.fd < 0) return;
    // The watch is cancelled and the grab given back before the descriptor is closed.
    if (n.watch) queue_.cancel(n.watch);
    n.watch = 0;
    if (n.grabbed) access_.grab(n.fd, false);
    n.grabbed = false;
    access_.close(n.fd);
    n.fd = -1;
}

int EvdevRemotes::update_grab(Node& n) {
    if (n.fd < 0) return 0;
    // Buttons are taken from the system. So is a surface that has no buttons on its node,
    // so the desktop's own touchpad driver does not move the pointer as well; a node that
    // carries both follows its buttons, which a disabled engine gives back.
    const bool want = n.buttons_on || (n.listener && !n.info.keys);
    // grabbed changes only on success, so a failed grab is tried again on the next update.
    if (want == n.grabbed) return 0;
    const int status = access_.grab(n.fd, want);
    if (status == 0) n.grabbed = want;
    return status;
}

int EvdevRemotes::take_buttons(Node& n) {
    int status = ensure_open(n);
    if (status == 0) {
        n.buttons_on = true;
        status = update_grab(n);
        // If the grab fails, buttons_on is cleared and maybe_close shuts the node unless a touch
        // listener still holds it.
        if (status != 0) n.buttons_on = false;
    }
    if (status != 0) {
        std::fprintf(stderr, "padlark: couldn't take the buttons of remote %d (%s): %s\n", n.info.product,
                     n.info.devnode, std::strerror(status));
        maybe_close(n);
        return status;
    }
    // The button listener hears of the device only after the node is open and grabbed.
    if (button_listener_) button_listener_->on_button_device_added(n.handle, n.info.product);
    return 0;
}

// ---- TouchSource ----

int EvdevRemotes::list(TouchDeviceInfo* out, int cap) {
    // Refreshes first so the list is current. Only multitouch nodes are listed, and the handle
    // also serves as the id.
    refresh();
    int written = 0;
    for (const Node& n : nodes_) {
        if (!n.used || !n.info.multitouch || written >= cap || !out) continue;
        out[written].handle = n.handle;
        out[written].id = n.handle;
        out[written].product_id = n.info.product;
        ++written;
    }
    return written;
}

bool EvdevRemotes::start(DeviceHandle device, ContactListener* listener) {
    Node* n = find(device);
    if (!n || !n->info.multitouch || !listener) return false;
    const int status = ensure_open(*n);
    if (status != 0) {
        std::fprintf(stderr, "padlark: couldn't open the touch surface of remote %d (%s): %s\n", n->info.product,
                     n->info.devnode, std::strerror(status));
        return false;
    }
    // A node without slots cannot give contacts, so it is closed again unless its buttons hold it.
    if (n->caps.slots <= 0) {
        maybe_close(*n);
        return false;
    }
    n->listener = listener;
    // A failed grab is only logged, and the surface still starts.
    if (update_grab(*n) != 0)
        std::fprintf(stderr, "padlark: the touch surface of remote %d is shared with the desktop\n", n->info.product);
    return true;
}

void EvdevRemotes::stop(DeviceHandle device) {
    Node* n = find(device);
    if (!n || !n->listener) return;
    n->listener = nullptr;
    update_grab(*n);
    maybe_close(*n);
}

// ---- ButtonSource ----

int EvdevRemotes::open(const std::int32_t* product_ids, int count, ButtonListener* listener) {
    // Each call replaces the product list and the listener, and ids beyond kMaxProducts are
    // dropped.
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
        // Only the first error is returned, and the remaining nodes are still tried.
        if (s != 0 && status == 0) status = s;
    }
    return status;
}

int EvdevRemotes::close() {
    buttons_open_ = false;
    int status = 0;
    // Every node with buttons gets back its grab or is closed. The first error is returned.
    for (Node& n : nodes_) {
        if (!n.used || !n.buttons_on) continue;
        n.buttons_on = false;
        const int s = update_grab(n);
        if (s != 0 && status == 0) status = s;
        maybe_close(n);
    }
    return status;
}

// ---- reading ----

bool EvdevRemotes::still(const Node& n, DeviceHandle handle, int fd) const {
    // A callback may have removed, closed or reopened the node, and then this descriptor must not
    // be read any longer.
    return n.used && n.handle == handle && n.fd == fd;
}

void EvdevRemotes::on_readable(void* self, std::uint64_t handle) {
    auto* remotes = static_cast<EvdevRemotes*>(self);
    // An event for a node already removed finds nothing and does nothing.
    if (Node* n = remotes->find(handle)) remotes->read_node(*n);
}

// One frame for each report the device sends, and none of our own. evdev passes on only
// packets that change something, so a finger resting on a surface that stamps every packet
// (MSC_TIMESTAMP) keeps arriving, while on one that does not it goes quiet; either way the
// engine's watchdog alone decides that a quiet touch has ended.
void EvdevRemotes::deliver_frame(Node& n) {
    if (!n.listener) return;
    n.listener->on_contacts(n.handle, n.touch.contacts(), n.touch.count());
}

void EvdevRemotes::deliver_button(Node& n, const ButtonChange& change) {
    if (!n.buttons_on || !button_listener_) return;
    button_listener_->on_button(n.handle, n.info.product, change.button, change.down);
}

void EvdevRemotes::read_node(Node& n) {
    const DeviceHandle handle = n.handle;
    const int fd = n.fd;
    input_event events[kReadBatch];
    // Reads batches until EAGAIN; a batch shorter than the buffer means the descriptor is drained.
    for (;;) {
        const ssize_t got = ::read(fd, events, sizeof events);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;
        if (got <= 0) {
            // ENODEV, or the end of a recording: the device is gone. Its directory removal
            // may follow; it will find nothing left to do.
            const bool was_touch = n.info.multitouch;
            remove_node(n);
            if (was_touch) notify_touch_change();
            return;
        }
        // The kernel returns whole input_event records, so the division leaves no remainder.
        const int count = static_cast<int>(static_cast<std::size_t>(got) / sizeof(input_event));
        for (int i = 0; i < count; ++i) {
            const input_event& e = events[i];
            // Nodes without slots skip touch decoding, but every event still goes to the button
            // decoder.
            if (n.caps.slots > 0) {
                switch (n.touch.feed(e)) {
                    case TouchDecoder::Result::Frame: deliver_frame(n); break;
                    case TouchDecoder::Result::NeedsResync: {
                        SlotSnapshot snapshot;
                        const bool ok = access_.read_slots(fd, n.caps, &snapshot);
                        // If the slots cannot be read, the decoder resyncs from nothing, and a
                        // frame is delivered either way.
                        n.touch.resync(ok ? &snapshot : nullptr);
                        deliver_frame(n);
                        break;
                    }
                    case TouchDecoder::Result::Nothing: break;
                }
                if (!still(n, handle, fd)) return;
            }
            ButtonChange change;
            switch (n.buttons.feed(e, &change)) {
                case ButtonDecoder::Result::Button: deliver_button(n, change); break;
                case ButtonDecoder::Result::Unmapped:
                    // Unmapped keys are logged only while the buttons are taken.
                    if (n.buttons_on) {
                        const std::uint32_t usage = n.buttons.unmapped_usage();
                        log_unmapped_usage(n.info.product, usage >> 16, usage & 0xFFFF);
                    }
                    break;
                case ButtonDecoder::Result::NeedsResync: {
                    std::uint8_t keys[ButtonDecoder::kKeyBytes];
                    const bool ok = access_.read_keys(fd, keys, sizeof keys);
                    ButtonChange releases[16];
                    // If the key state cannot be read, every held button is released.
                    const int released = n.buttons.resync(ok ? keys : nullptr, releases, 16);
                    for (int k = 0; k < released && still(n, handle, fd); ++k) deliver_button(n, releases[k]);
                    break;
                }
                case ButtonDecoder::Result::Nothing: break;
            }
            if (!still(n, handle, fd)) return;
        }
        // A full batch may leave more events waiting, so the loop reads again.
        if (static_cast<std::size_t>(got) < sizeof events) return;  // drained
    }
}

}  // namespace padlark::platform::linux_os
