/*
 * Tracks the hidraw nodes of known remote models in a fixed table of slots, opening each one as it
 * appears in the device directory and closing it when it goes. Each open node's descriptor is
 * watched on the main queue, and reads pass every report to feed(). feed() runs the node's
 * decoder, hands contact frames to the listener set by start() and routes button bits through
 * deliver_buttons() to the listener set by open(). A button change that follows a delivered frame
 * is posted as a queue task so that it arrives after the frame. Listener callbacks may remove a
 * node re-entrantly, so methods check find(handle) after each callback before touching the slot
 * again.
 */
#include "platform/linux/hidraw_remotes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/remote_table.h"
#include "platform/linux/node_lookup.h"

namespace padlark::platform::linux_os {

// ---- the system's hidraw ----

int SystemHidrawAccess::open(const NodeInfo& node) {
    const int fd = ::open(node.devnode, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return fd < 0 ? -errno : fd;
}

int SystemHidrawAccess::set_feature(int fd, const std::uint8_t* bytes, std::size_t length) {
    std::uint8_t buffer[256];
    if (!bytes || length == 0 || length > sizeof buffer) return EINVAL;
    std::memcpy(buffer, bytes, length);
    return ioctl(fd, HIDIOCSFEATURE(length), buffer) < 0 ? errno : 0;
}

int SystemHidrawAccess::report_descriptor(int fd, std::uint8_t* out, std::size_t cap) {
    int size = 0;
    if (ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0) return -errno;
    hidraw_report_descriptor descriptor{};
    descriptor.size = static_cast<std::uint32_t>(std::clamp(size, 0, HID_MAX_DESCRIPTOR_SIZE));
    if (ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) return -errno;
    const std::size_t n = std::min<std::size_t>(descriptor.size, cap);
    std::memcpy(out, descriptor.value, n);
    return static_cast<int>(n);
}

void SystemHidrawAccess::close(int fd) { ::close(fd); }

// ---- the source ----

HidrawRemotes::HidrawRemotes(DeviceDirectory& directory, HidrawAccess& access, MainQueue& queue,
                             DeviceHandle first_handle)
    : directory_(directory), access_(access), queue_(queue), first_handle_(first_handle), next_handle_(first_handle) {
    // Nodes already present are opened at construction, so list() and open() find them at once.
    refresh();
}

// Teardown cancels watches and closes descriptors without telling any listener, so held contacts
// or buttons are not released here.
HidrawRemotes::~HidrawRemotes() {
    for (Node& n : nodes_) {
        if (!n.used) continue;
        if (n.watch) queue_.cancel(n.watch);
        if (n.fd >= 0) access_.close(n.fd);
    }
}

HidrawRemotes::Node* HidrawRemotes::find(DeviceHandle handle) { return node_by_handle(nodes_, handle); }

const HidrawRemotes::Node* HidrawRemotes::find(DeviceHandle handle) const {
    return const_cast<HidrawRemotes*>(this)->find(handle);
}

HidrawRemotes::Node* HidrawRemotes::find_devnum(std::uint64_t devnum) { return node_by_devnum(nodes_, devnum); }

// 0 stands for "no node"; handles start at first_handle_, whose default is 1.
DeviceHandle HidrawRemotes::handle_of(std::uint64_t devnum) const {
    const Node* n = const_cast<HidrawRemotes*>(this)->find_devnum(devnum);
    return n ? n->handle : 0;
}

// Only the handle range is checked: a handle that was given out stays owned after its node is
// removed, because handles are never reused.
bool HidrawRemotes::owns(DeviceHandle handle) const { return handle >= first_handle_ && handle < next_handle_; }

const ReportCounts* HidrawRemotes::counts(DeviceHandle handle) const {
    const Node* n = find(handle);
    return n ? &n->decoder.counts() : nullptr;
}

// True only while a ButtonSource is open and the node's product is among the ids passed to open().
bool HidrawRemotes::wants_buttons(const Node& n) const {
    if (!buttons_open_) return false;
    for (int i = 0; i < product_count_; ++i)
        if (products_[i] == n.info.product) return true;
    return false;
}

// ---- the directory ----

void HidrawRemotes::refresh() {
    // Removal runs before addition, so slots freed by vanished nodes are available to new ones in
    // the same pass.
    NodeInfo present[kMaxNodes];
    const int count = directory_.list(NodeKind::Hidraw, kVendor, present, kMaxNodes);
    bool changed = false;
    for (Node& n : nodes_) {
        if (!n.used) continue;
        bool found = false;
        for (int i = 0; i < count && !found; ++i) found = present[i].devnum == n.info.devnum;
        if (found) continue;
        // n.touch is read before remove_node resets the slot; the hook fires only when the set of
        // touch surfaces changed.
        changed = changed || n.touch;
        remove_node(n);
    }
    for (int i = 0; i < count; ++i) {
        if (find_devnum(present[i].devnum)) continue;
        // add_node returns true only for a touch node, so a buttons-only remote that is added does
        // not fire the hook.
        changed = add_node(present[i]) || changed;
    }
    if (changed) touch_hook_();
}

bool HidrawRemotes::add_node(const NodeInfo& info) {
    const RemoteModel* model = remote_table().find(info.product);
    // A product not in the table, or a model with neither a touch layout nor buttons, is left
    // unopened.
    if (!model || (model->layout == TouchLayout::None && model->buttons.empty())) return false;
    Node* slot = nullptr;
    for (Node& n : nodes_) {
        if (!n.used) {
            slot = &n;
            break;
        }
    }
    // With all slots taken the node is skipped, and it is tried again on a later refresh because
    // find_devnum still misses it.
    if (!slot) return false;
    const int fd = access_.open(info);
    if (fd < 0) {
        std::fprintf(stderr, "padlark: couldn't open %s of remote %d: %s\n", info.devnode, info.product,
                     std::strerror(-fd));
        return false;  // tried again at the next refresh
    }
    *slot = Node{};
    slot->used = true;
    slot->info = info;
    // Handles only count up, so a reconnected remote gets a new handle and stale tasks carrying
    // the old one find nothing.
    slot->handle = next_handle_++;
    slot->fd = fd;
    slot->decoder.reset(*model);
    std::uint8_t descriptor[4096];
    const int length = access_.report_descriptor(fd, descriptor, sizeof descriptor);
    // Without a descriptor (for example -ENOENT from the default access), the decoder keeps only
    // what reset() gave it; at most 32 input reports are declared.
    if (length > 0) {
        InputReport inputs[32];
        const int count = input_reports(descriptor, static_cast<std::size_t>(length), inputs, 32);
        slot->decoder.declare_inputs(inputs, std::min(count, 32));
    }
    slot->touch = model->layout != TouchLayout::None;
    for (const auto& report : model->enable_reports) {
        const int status = access_.set_feature(fd, report.data(), report.size());
        // A refused enable report is logged but does not drop the node.
        if (status != 0)
            std::fprintf(stderr, "padlark: remote %d refused its enable report: %s\n", info.product,
                         std::strerror(status));
    }
    // The task argument is the handle rather than the slot, so on_readable finds nothing once the
    // slot is freed or reused.
    slot->watch = queue_.watch_fd(fd, Task{on_readable, this, slot->handle});
    if (wants_buttons(*slot)) take_buttons(*slot);
    return slot->touch;
}

void HidrawRemotes::remove_node(Node& n) {
    const DeviceHandle handle = n.handle;
    // A node leaving mid-touch sends one last frame with zero contacts, so no finger stays down.
    if (n.listener && n.decoder.touching()) {
        n.decoder.lift_all();
        n.listener->on_contacts(handle, n.decoder.contacts(), 0);
    }
    // Buttons are released through deliver_buttons before the removal notice; each callback may
    // already have removed this node, hence the repeated find checks.
    if (find(handle) && n.buttons_on) {
        deliver_buttons(n, 0);
        if (find(handle) && button_listener_) button_listener_->on_button_device_removed(handle, n.info.product);
    }
    if (!find(handle)) return;
    if (n.watch) queue_.cancel(n.watch);
    if (n.fd >= 0) access_.close(n.fd);
    // Resetting the slot marks it unused and zeroes its handle, which is what later find(handle)
    // calls rely on.
    n = Node{};
}

void HidrawRemotes::take_buttons(Node& n) {
    // Idempotent: open() and add_node() may both reach the same node.
    if (n.buttons_on) return;
    n.buttons_on = true;
    n.delivered_buttons = 0;
    n.passed_buttons = 0;
    n.queued_buttons = 0;
    if (button_listener_) button_listener_->on_button_device_added(n.handle, n.info.product);
}

// ---- TouchSource ----

int HidrawRemotes::list(TouchDeviceInfo* out, int cap) {
    // Directory changes are picked up before answering; out may be null, in which case 0 is
    // returned.
    refresh();
    int written = 0;
    for (const Node& n : nodes_) {
        if (!n.used || !n.touch || written >= cap || !out) continue;
        out[written].handle = n.handle;
        out[written].id = n.handle;
        out[written].product_id = n.info.product;
        ++written;
    }
    return written;
}

bool HidrawRemotes::start(DeviceHandle device, ContactListener* listener) {
    Node* n = find(device);
    // Only touch nodes accept a listener; a null listener is refused rather than treated as stop.
    if (!n || !n->touch || !listener) return false;
    n->listener = listener;
    return true;
}

void HidrawRemotes::stop(DeviceHandle device) {
    Node* n = find(device);
    if (n) n->listener = nullptr;
}

// ---- ButtonSource ----

int HidrawRemotes::open(const std::int32_t* product_ids, int count, ButtonListener* listener) {
    product_count_ = 0;
    // Ids beyond kMaxProducts are ignored; a null product_ids gives an empty list, so no node
    // wants buttons.
    for (int i = 0; i < count && product_ids && product_count_ < kMaxProducts; ++i)
        products_[product_count_++] = product_ids[i];
    button_listener_ = listener;
    buttons_open_ = true;
    refresh();
    // Nodes added during the refresh above were already taken by add_node; take_buttons ignores
    // repeats.
    for (Node& n : nodes_)
        if (n.used && wants_buttons(n)) take_buttons(n);
    return 0;
}

int HidrawRemotes::close() {
    for (Node& n : nodes_) {
        if (!n.used || !n.buttons_on) continue;
        // Delivering 0 releases whatever was sent; zeroing queued_buttons makes pending
        // on_buttons_due tasks drop their bits.
        deliver_buttons(n, 0);
        n.buttons_on = false;
        n.passed_buttons = 0;
        n.queued_buttons = 0;
    }
    buttons_open_ = false;
    return 0;
}

// ---- reports ----

void HidrawRemotes::on_readable(void* self, std::uint64_t handle) {
    auto* remotes = static_cast<HidrawRemotes*>(self);
    // The node may have been removed between the watch firing and this task running.
    if (Node* n = remotes->find(handle)) remotes->read_node(*n);
}

void HidrawRemotes::read_node(Node& n) {
    const DeviceHandle handle = n.handle;
    std::uint8_t report[kMaxReport];
    // hidraw hands over one report per read; a few per wake-up keep one busy remote from
    // holding the queue.
    for (int i = 0; i < 32; ++i) {
        const ssize_t got = ::read(n.fd, report, sizeof report);
        // EINTR retries but still counts against the 32 reads of this wake-up.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;
        // End of file or any other error means the node is gone: it is removed, and the touch hook
        // fires if it was a surface.
        if (got <= 0) {
            const bool was_touch = n.touch;
            remove_node(n);
            if (was_touch) touch_hook_();
            return;
        }
        feed(handle, report, static_cast<std::size_t>(got));
        // A listener called from feed may have removed the node, and n would then refer to an
        // emptied slot.
        if (!find(handle)) return;
    }
}

void HidrawRemotes::feed(DeviceHandle handle, const std::uint8_t* report, std::size_t length) {
    Node* n = find(handle);
    if (!n) return;
    const HidReportDecoder::Result r = n->decoder.feed(report, length);
    // Contacts are handed over before any buttons from the same report, keeping the device's
    // order.
    const bool framed = r.frame && n->listener;
    if (framed) n->listener->on_contacts(n->handle, n->decoder.contacts(), n->decoder.count());
    if (!r.buttons || !find(handle) || !n->buttons_on) return;
    const std::uint32_t bits = n->decoder.buttons();
    const bool changed = bits != n->passed_buttons;
    n->passed_buttons = bits;
    // Delivery is immediate when no frame went out or the bits did not change, and nothing is
    // already queued; otherwise it queues behind the earlier changes to keep their order.
    if ((!framed || !changed) && n->queued_buttons == 0) {
        deliver_buttons(*n, bits);
        return;
    }
    // A change behind the frame just handed over (or behind changes already waiting): the bits
    // travel with the task, since later reports may change the decoder's before it runs. Node
    // handles count up from first_handle_, so their low 32 bits name the node while it exists.
    ++n->queued_buttons;
    // Handle 5 with bits 0x3 packs as (5 << 32) | 3; on_buttons_due shifts the top half back down
    // to find the node.
    const std::uint64_t arg = (static_cast<std::uint64_t>(handle & 0xFFFFFFFFu) << 32) | bits;
    queue_.post(Task{on_buttons_due, this, arg});
}

void HidrawRemotes::on_buttons_due(void* self, std::uint64_t handle_and_bits) {
    auto* remotes = static_cast<HidrawRemotes*>(self);
    // Despite its name, low holds the upper 32 bits of the argument, which carry the handle.
    const std::uint64_t low = handle_and_bits >> 32;
    for (Node& n : remotes->nodes_) {
        if (!n.used || (n.handle & 0xFFFFFFFFu) != low) continue;
        // A removed node matches no slot and the loop ends with nothing delivered.
        if (n.queued_buttons <= 0 || !n.buttons_on) return;  // closed meanwhile: dropped with the rest
        --n.queued_buttons;
        remotes->deliver_buttons(n, static_cast<std::uint32_t>(handle_and_bits & 0xFFFFFFFFu));
        return;
    }
}

void HidrawRemotes::deliver_buttons(Node& n, std::uint32_t bits) {
    const DeviceHandle handle = n.handle;
    const std::int32_t product = n.info.product;
    const RemoteModel* model = remote_table().find(product);
    const bool ours = !filter_ || filter_(filter_ctx_, product);
    // Without a model or listener the bits are recorded as delivered, so a later listener sees
    // only later changes.
    if (!model || !button_listener_) {
        n.delivered_buttons = bits;
        return;
    }
    // Presses the evdev side carries are left to it; releases of what was delivered here
    // always go out, so nothing stays down.
    const std::uint32_t before = n.delivered_buttons;
    // For a product the filter gives to evdev, presses are masked out but releases still pass:
    // before 0b01 and bits 0b10 give after 0, so bit 0's release goes out and bit 1's press does
    // not.
    std::uint32_t after = ours ? bits : (bits & before);
    for (const ButtonBit& b : model->buttons) {
        const bool was = (before & b.mask) != 0, is = (after & b.mask) != 0;
        if (was == is) continue;
        button_listener_->on_button(handle, product, b.button, is);
        // A callback may have removed the node; delivered_buttons is then left alone.
        if (!find(handle)) return;
    }
    n.delivered_buttons = after;
}

}  // namespace padlark::platform::linux_os
